// Image decoding through SDL_image. The PNG fixtures are made here with
// SDL_image's own writer, so each test states exactly which pixels it feeds.
#include <SDL.h>
#include <SDL_image.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GLTestWindow.h"
#include "SDL2.0Backend/SDL2.0ImageLoader.h"
#include "TestSupport.h"

namespace {

// Encodes the surface as PNG bytes and frees it.
std::vector<unsigned char> toPng(SDL_Surface* surface) {
    std::vector<unsigned char> out;
    if (!surface) return out;
    // The PNG is written into a fixed 16 MiB buffer. Only the first SDL_RWtell bytes, the encoded
    // length, are kept.
    std::vector<unsigned char> buffer(16 * 1024 * 1024);
    SDL_RWops* rw = SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size()));
    // The 0 argument keeps the RWops open, so it is closed separately below.
    if (IMG_SavePNG_RW(surface, rw, 0) == 0) out.assign(buffer.begin(), buffer.begin() + SDL_RWtell(rw));
    SDL_RWclose(rw);
    // The surface passed in is consumed: callers must not free it again. A null surface gives an
    // empty vector.
    SDL_FreeSurface(surface);
    return out;
}

SDL_Surface* surface(int w, int h, Uint32 format) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, SDL_BITSPERPIXEL(format), format);
    // Zeroing pitch*h bytes clears row padding as well, so the pixels a test does not set read as
    // 0.
    if (s) std::memset(s->pixels, 0, static_cast<size_t>(s->pitch) * h);
    return s;
}

LoadedImage decode(const std::vector<unsigned char>& png) {
    return SDL2_0ImageLoader().loadFromMemory(png.data(), static_cast<int>(png.size()));
}

std::vector<unsigned char> bytes(const LoadedImage& image) {
    // The loader's output is 4 bytes per pixel with no row padding.
    return std::vector<unsigned char>(image.pixels, image.pixels + image.width * image.height * 4);
}

TEST(SDL2_0ImageLoader, ThirtyTwoBitPixelsComeOutPremultiplied) {
    SDL_Surface* s = surface(4, 1, SDL_PIXELFORMAT_RGBA32);  // bytes R, G, B, A
    const unsigned char in[16] = {200, 100, 50, 128, 77, 88, 99, 0, 255, 128, 1, 255, 255, 128, 0, 128};
    std::memcpy(s->pixels, in, sizeof(in));
    std::vector<unsigned char> png = toPng(s);
    ASSERT_FALSE(png.empty());
    vqtest::LogWatch log;
    LoadedImage image = decode(png);
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(image.width, 4u);
    EXPECT_EQ(image.height, 1u);
    // Each colour byte becomes c*a/255, rounded down. For example 200*128/255 = 100.4 gives 100,
    // and 128*128/255 = 64.25 gives 64. The pixel with alpha 0 becomes all zero, and the opaque
    // one is unchanged.
    EXPECT_EQ(bytes(image),
              (std::vector<unsigned char>{100, 50, 25, 128, 0, 0, 0, 0, 255, 128, 1, 255, 128, 64, 0, 128}));
    EXPECT_TRUE(log.contains("SDL2.0ImageLoader: Loading image from memory."));
    EXPECT_TRUE(log.contains("SDL2.0ImageLoader: Image loaded from memory."));
    // The 32-bit path must not log the 24-bit message.
    EXPECT_FALSE(log.contains("24bit"));
    delete[] image.pixels;
}

TEST(SDL2_0ImageLoader, TwentyFourBitRowsArePackedWithOpaqueAlpha) {
    // 5 pixels of 3 bytes: the decoded surface pads its rows to 16 bytes.
    SDL_Surface* s = surface(5, 3, SDL_PIXELFORMAT_RGB24);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 15; ++x)
            static_cast<unsigned char*>(s->pixels)[y * s->pitch + x] = static_cast<unsigned char>(y * 50 + x);
    std::vector<unsigned char> png = toPng(s);
    ASSERT_FALSE(png.empty());
    vqtest::LogWatch log;
    LoadedImage image = decode(png);
    ASSERT_NE(image.pixels, nullptr);
    ASSERT_EQ(image.width, 5u);
    ASSERT_EQ(image.height, 3u);
    std::vector<unsigned char> expected;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            expected.insert(expected.end(), {static_cast<unsigned char>(y * 50 + x * 3),
                                             static_cast<unsigned char>(y * 50 + x * 3 + 1),
                                             static_cast<unsigned char>(y * 50 + x * 3 + 2), 255});
    EXPECT_EQ(bytes(image), expected);
    EXPECT_TRUE(log.contains("SDL2.0ImageLoader: Image 24bit.  Assuming 24bit RGB format."));
    delete[] image.pixels;
}

TEST(SDL2_0ImageLoader, PalettePngFailsWithBothMessages) {
    SDL_Surface* s = surface(2, 2, SDL_PIXELFORMAT_INDEX8);
    SDL_Color colours[2] = {{255, 0, 0, 255}, {0, 0, 255, 255}};
    SDL_SetPaletteColors(s->format->palette, colours, 0, 2);
    // Pixel 1 uses palette entry 1 (blue). The zeroed pixels use entry 0 (red).
    static_cast<unsigned char*>(s->pixels)[1] = 1;
    std::vector<unsigned char> png = toPng(s);
    ASSERT_FALSE(png.empty());
    vqtest::LogWatch log;
    LoadedImage image = decode(png);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.width, 0u);
    EXPECT_EQ(image.height, 0u);
    const std::string text = log.text();
    const size_t depth = text.find("SDL2.0ImageLoader: Could not load image. Image neither 32- or 24-bits.");
    const size_t failed = text.find("SDL2.0ImageLoader: Could not load image from memory.");
    ASSERT_NE(depth, std::string::npos);
    ASSERT_NE(failed, std::string::npos);
    // The depth message must be logged before the general failure message.
    EXPECT_LT(depth, failed);
    EXPECT_EQ(text.find("Image loaded"), std::string::npos);
}

TEST(SDL2_0ImageLoader, SidesAbove1024AreLoadedWithAWarning) {
    struct Case {
        int w, h;
        bool warns;
    };
    // 1024 is the largest side that gets no warning. 1025 in either direction warns.
    for (const Case& c : {Case{1024, 1024, false}, Case{1025, 1, true}, Case{1, 1025, true}}) {
        std::vector<unsigned char> png = toPng(surface(c.w, c.h, SDL_PIXELFORMAT_RGBA32));
        ASSERT_FALSE(png.empty());
        vqtest::LogWatch log;
        LoadedImage image = decode(png);
        EXPECT_NE(image.pixels, nullptr);
        EXPECT_EQ(image.width, static_cast<uint32_t>(c.w));
        const std::string warning = "SDL2.0ImageLoader: Warning: image dimensions greater than 1024 (" +
                                    std::to_string(c.w) + "x" + std::to_string(c.h) + ")";
        const std::string text = log.text();
        EXPECT_EQ(text.find(warning) != std::string::npos, c.warns) << c.w << "x" << c.h;
        // find equals rfind only when "Warning" appears at most once. With no warning both return
        // npos.
        EXPECT_EQ(text.find("Warning"), text.rfind("Warning")) << "warned more than once";
        delete[] image.pixels;
    }
}

TEST(SDL2_0ImageLoader, GarbageAndEmptyDataGiveTheEmptyImage) {
    const std::string garbage = "\x89PNG but not really an image at all";
    const unsigned char* data = reinterpret_cast<const unsigned char*>(garbage.data());
    struct Case {
        const unsigned char* data;
        int size;
    };
    // Data that does not decode, a zero size with a pointer, and a zero size with null. All three
    // must give the empty image and the failure message.
    for (const Case& c : {Case{data, static_cast<int>(garbage.size())}, Case{data, 0}, Case{nullptr, 0}}) {
        vqtest::LogWatch log;
        LoadedImage image = SDL2_0ImageLoader().loadFromMemory(c.data, c.size);
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(image.width, 0u);
        EXPECT_EQ(image.height, 0u);
        EXPECT_TRUE(log.contains("SDL2.0ImageLoader: Could not load image from memory."));
        EXPECT_FALSE(log.contains("Warning"));
    }
}

TEST(SDL2_0ImageLoader, FilesLoadByTheirWidePath) {
    const std::string dir = vqtest::makeTempDir("images");
    // Wider than 1024, so the loader's file-path warning, which names the file, is logged.
    SDL_Surface* s = surface(1100, 2, SDL_PIXELFORMAT_RGBA32);
    static_cast<unsigned char*>(s->pixels)[0] = 255;
    // R and A of the first pixel are 255, so premultiplying leaves R at 255.
    static_cast<unsigned char*>(s->pixels)[3] = 255;
    std::vector<unsigned char> png = toPng(s);
    vqtest::writeFile(dir + "/Bild \xc3\xa4.png", std::string(png.begin(), png.end()));
    std::wstring path;
    // The directory is widened byte by byte, and the name is given as the wide U+00E4. The loader
    // must find the file that was written under its UTF-8 name, and it logs that UTF-8 form.
    for (char c : dir) path += static_cast<wchar_t>(c);
    path += L"/Bild \u00e4.png";

    vqtest::LogWatch log;
    LoadedImage image = SDL2_0ImageLoader().loadFromFile(path);
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(image.width, 1100u);
    EXPECT_EQ(image.pixels[0], 255);
    EXPECT_EQ(image.pixels[3], 255);
    EXPECT_TRUE(log.contains("SDL2.0ImageLoader: Loading image from file: " + dir + "/Bild \xc3\xa4.png"));
    EXPECT_TRUE(log.contains("SDL2.0ImageLoader: Image loaded from file."));
    EXPECT_TRUE(log.contains("SDL2.0ImageLoader: Warning: image (" + dir + "/Bild \xc3\xa4.png" +
                        ") dimensions greater than 1024 (1100x2)"));
    delete[] image.pixels;

    vqtest::LogWatch missing;
    // A path that was never written must fail with the file-load message and an empty image.
    LoadedImage none = SDL2_0ImageLoader().loadFromFile(path + L".missing");
    EXPECT_EQ(none.pixels, nullptr);
    EXPECT_EQ(none.width, 0u);
    EXPECT_TRUE(missing.contains("SDL2.0ImageLoader: Could not load image from file."));
}

}  // namespace
