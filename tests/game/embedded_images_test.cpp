// The images compiled into the program: each is an 8-bit RGBA PNG that
// SDL_image decodes to its stated size; every atlas region holds visible art
// and nothing is drawn between the regions, so no region's neighbour bleeds
// into it; the two single images have the profiles the renderer tiles and
// stretches.

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EmbeddedImages.h"

namespace {

struct Rect {
    const char* name;
    int x, y, w, h;
};

const std::vector<Rect> kMainRegions = {
    {"PowerBarFront", 0, 0, 259, 41},     {"PowerBarBack", 260, 0, 259, 41},
    {"PowerBarShadow", 520, 0, 259, 41},  {"PickupTextLines", 780, 0, 125, 107},
    {"PlayerFlame1", 906, 0, 62, 100},    {"PlayerFlame2", 0, 129, 62, 95},
    {"PlayerFlame", 63, 129, 62, 104},    {"PlayerFlame3", 126, 129, 62, 89},
    {"GoalLine", 969, 0, 44, 128},        {"GoalGradient", 189, 129, 40, 124},
    {"Blob", 230, 129, 32, 32},           {"PlayerBodyTop", 263, 129, 28, 30},
    {"PlayerBodyBottom", 292, 129, 28, 30}, {"PlayerLeftArmTop", 321, 129, 25, 19},
    {"PlayerRightArmTop", 347, 129, 25, 19}, {"PlayerArmBottom", 373, 129, 25, 19},
    {"ArenaCornerBack", 399, 129, 24, 24}, {"Ball", 424, 129, 24, 24},
    {"ArenaCornerLine", 449, 129, 22, 22},
};

const std::vector<Rect> kTitleRegions = {
    {"TitleText0", 0, 0, 586, 192},
    {"TitleText1", 0, 193, 529, 155},
};

struct StoredImage {
    const char* name;
    const unsigned char* data;
    int size;
    int width, height;
    std::vector<Rect> regions;  // empty: the whole image is one picture
};

std::vector<StoredImage> storedImages() {
    return {
        {"MainAtlas", vqMainAtlasPng, vqMainAtlasPngSize, 1024, 256, kMainRegions},
        {"TitleAtlas", vqTitleAtlasPng, vqTitleAtlasPngSize, 1024, 512, kTitleRegions},
        {"PlayerTrail", vqPlayerTrailPng, vqPlayerTrailPngSize, 64, 8, {}},
        {"VertLine", vqVertLinePng, vqVertLinePngSize, 4, 16, {}},
    };
}

// Straight RGBA bytes, rows from the top, as the PNG stores them.
struct Decoded {
    int width = 0;
    int height = 0;
    uint32_t format = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    uint8_t alpha(int x, int y) const { return at(x, y)[3]; }
};

Decoded decode(const StoredImage& image) {
    Decoded out;
    SDL_Surface* surface = IMG_Load_RW(SDL_RWFromConstMem(image.data, image.size), 1);
    if (!surface) {
        ADD_FAILURE() << image.name << ": " << IMG_GetError();
        return out;
    }
    out.width = surface->w;
    out.height = surface->h;
    out.format = surface->format->format;
    if (out.format == SDL_PIXELFORMAT_RGBA32) {
        out.rgba.resize(static_cast<size_t>(surface->w) * surface->h * 4);
        SDL_LockSurface(surface);
        for (int y = 0; y < surface->h; ++y) {
            const auto* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
            std::copy(row, row + surface->w * 4, &out.rgba[static_cast<size_t>(y) * surface->w * 4]);
        }
        SDL_UnlockSurface(surface);
    }
    SDL_FreeSurface(surface);
    return out;
}

uint32_t bigEndian32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

TEST(EmbeddedImages, EachIsAnRgbaPngOfItsSize) {
    for (const auto& image : storedImages()) {
        SCOPED_TRACE(image.name);
        // The file itself: PNG signature, then IHDR with 8 bits per channel
        // and colour type 6 (RGBA).
        ASSERT_GT(image.size, 33);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data), 8), "\x89PNG\r\n\x1a\n");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data) + 12, 4), "IHDR");
        EXPECT_EQ(bigEndian32(image.data + 16), uint32_t(image.width));
        EXPECT_EQ(bigEndian32(image.data + 20), uint32_t(image.height));
        EXPECT_EQ(image.data[24], 8);
        EXPECT_EQ(image.data[25], 6);

        const Decoded d = decode(image);
        EXPECT_EQ(d.width, image.width);
        EXPECT_EQ(d.height, image.height);
        EXPECT_EQ(d.format, uint32_t(SDL_PIXELFORMAT_RGBA32)) << SDL_GetPixelFormatName(d.format);
    }
}

TEST(EmbeddedImages, AtlasRegionsHoldArtAndNothingLiesBetweenThem) {
    for (const auto& image : storedImages()) {
        if (image.regions.empty()) continue;
        SCOPED_TRACE(image.name);
        const Decoded d = decode(image);
        ASSERT_EQ(d.rgba.size(), size_t(image.width) * image.height * 4);

        std::vector<bool> inside(size_t(image.width) * image.height, false);
        for (const auto& r : image.regions) {
            SCOPED_TRACE(r.name);
            ASSERT_LE(r.x + r.w, image.width);
            ASSERT_LE(r.y + r.h, image.height);
            // The visible art spans most of its rectangle and has a solid part.
            int minX = r.w, maxX = -1, minY = r.h, maxY = -1, maxAlpha = 0;
            for (int y = 0; y < r.h; ++y) {
                for (int x = 0; x < r.w; ++x) {
                    inside[size_t(r.y + y) * image.width + r.x + x] = true;
                    const int a = d.alpha(r.x + x, r.y + y);
                    if (a == 0) continue;
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                    maxAlpha = std::max(maxAlpha, a);
                }
            }
            EXPECT_GE(maxAlpha, 240);
            EXPECT_GE(maxX - minX + 1, r.w / 2);
            EXPECT_GE(maxY - minY + 1, r.h / 2);
        }
        int strayPixels = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (!inside[size_t(y) * image.width + x] && d.alpha(x, y) != 0) ++strayPixels;
        EXPECT_EQ(strayPixels, 0);
    }
}

TEST(EmbeddedImages, SingleImagesHaveTheirProfiles) {
    const auto images = storedImages();

    // Trail strip: every row alike; transparent ends, a two-pixel soft edge
    // each side, an opaque white core. Edge pixels keep their white colour:
    // alpha is stored straight.
    const Decoded trail = decode(images[2]);
    ASSERT_EQ(trail.rgba.size(), size_t(64 * 8 * 4));
    for (int y = 1; y < 8; ++y)
        EXPECT_TRUE(std::equal(trail.at(0, y), trail.at(0, y) + 64 * 4, trail.at(0, 0))) << "row " << y;
    EXPECT_EQ(trail.alpha(0, 0), 0);
    EXPECT_EQ(trail.alpha(63, 0), 0);
    for (int x : {1, 2, 61, 62}) {
        EXPECT_GT(trail.alpha(x, 0), 0) << x;
        EXPECT_LT(trail.alpha(x, 0), 255) << x;
        EXPECT_EQ(trail.at(x, 0)[0], 255) << x;
    }
    EXPECT_LT(trail.alpha(1, 0), trail.alpha(2, 0));
    EXPECT_LT(trail.alpha(62, 0), trail.alpha(61, 0));
    for (int x = 3; x <= 60; ++x) {
        const uint8_t* p = trail.at(x, 0);
        EXPECT_EQ(p[0] + p[1] + p[2] + p[3], 4 * 255) << x;
    }

    // Dash: opaque white over the upper 8 rows with softened corners, the
    // lower 8 rows empty, so tiling it vertically draws dashes with gaps.
    const Decoded dash = decode(images[3]);
    ASSERT_EQ(dash.rgba.size(), size_t(4 * 16 * 4));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool corner = (x == 0 || x == 3) && (y == 0 || y == 7);
            if (y >= 8)
                EXPECT_EQ(dash.alpha(x, y), 0) << x << "," << y;
            else if (corner)
                EXPECT_LT(dash.alpha(x, y), 200) << x << "," << y;
            else
                EXPECT_GE(dash.alpha(x, y), 240) << x << "," << y;
        }
    }
    EXPECT_EQ(dash.at(1, 3)[0], 255);
}

}  // namespace
