/*
 * Decodes images with SDL_image, from a memory block or a file, into LoadedImage buffers. Each
 * load gets an SDL surface, then finishLoad locks it, lets convertSurface copy it into a fresh
 * premultiplied RGBA buffer, and frees the surface, so no surface outlives the call. A failed
 * decode or an unsupported depth leaves the result empty. Sizes above 1024 on either side are only
 * logged.
 */
#include "SDL2.0Backend/SDL2.0ImageLoader.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

#include "helper/DebugFile.h"
#include "helper/FilePath.h"

namespace {

// Copies the surface row by row into a packed RGBA buffer, premultiplying
// 32-bit pixels and giving 24-bit ones alpha 255. False for other depths.
bool convertSurface(SDL_Surface* surface, LoadedImage& result) {
    const int bytesPerPixel = surface->format->BytesPerPixel;
    // Only 4 and 3 bytes per pixel are handled; any other depth returns false before anything is
    // allocated, so the result stays empty.
    if (bytesPerPixel != 4 && bytesPerPixel != 3) return false;
    if (bytesPerPixel == 3) RVT_LOG(L"SDL2.0ImageLoader: Image 24bit.  Assuming 24bit RGB format.");

    // The output is allocated with new[], which matches the delete[] that receivers of LoadedImage
    // use.
    const size_t width = static_cast<size_t>(surface->w), height = static_cast<size_t>(surface->h);
    unsigned char* out = new unsigned char[width * height * 4];
    const unsigned char* base = static_cast<const unsigned char*>(surface->pixels);
    for (size_t y = 0; y < height; ++y) {
        // Rows are stepped by the surface pitch, which can exceed width times bytes per pixel,
        // while the output rows are packed at width times 4.
        const unsigned char* row = base + y * static_cast<size_t>(surface->pitch);
        unsigned char* dest = out + y * width * 4;
        if (bytesPerPixel == 4) {
            std::memcpy(dest, row, width * 4);
            for (size_t x = 0; x < width; ++x) {
                unsigned char* p = dest + x * 4;
                const unsigned alpha = p[3];
                // Art is mostly opaque or clear: both need no arithmetic.
                if (alpha == 255) continue;
                // Fully clear pixels get zero colour, so premultiplied blending adds nothing from
                // them.
                if (alpha == 0) {
                    p[0] = p[1] = p[2] = 0;
                    continue;
                }
                // The integer premultiply truncates: a red of 200 at alpha 128 becomes 200 * 128 /
                // 255 = 100.
                for (int c = 0; c < 3; ++c) p[c] = static_cast<unsigned char>(p[c] * alpha / 255);
            }
        } else {
            for (size_t x = 0; x < width; ++x) {
                dest[x * 4 + 0] = row[x * 3 + 0];
                dest[x * 4 + 1] = row[x * 3 + 1];
                dest[x * 4 + 2] = row[x * 3 + 2];
                dest[x * 4 + 3] = 255;
            }
        }
    }
    result.pixels = out;
    result.width = static_cast<uint32_t>(surface->w);
    result.height = static_cast<uint32_t>(surface->h);
    return true;
}

// Steps 3 to 5 shared by both loads: convert, release, log the outcome.
void finishLoad(SDL_Surface* surface, LoadedImage& result, const wchar_t* failed, const wchar_t* loaded) {
    // Locking makes pixels readable for surfaces that need it. The surface is freed on both
    // outcomes, so callers must not use it afterwards.
    SDL_LockSurface(surface);
    bool converted = convertSurface(surface, result);
    SDL_UnlockSurface(surface);
    SDL_FreeSurface(surface);
    if (converted) {
        RVT_LOG(loaded);
    } else {
        RVT_LOG(L"SDL2.0ImageLoader: Could not load image. Image neither 32- or 24-bits.");
        RVT_LOG(failed);
    }
}

// A check for logging only: oversized images are still returned, and an empty result never
// triggers it.
bool oversized(const LoadedImage& image) { return image.width > 1024 || image.height > 1024; }

}  // namespace

LoadedImage SDL2_0ImageLoader::loadFromMemory(const unsigned char* data, int size) {
    LoadedImage result;
    RVT_LOG(L"SDL2.0ImageLoader: Loading image from memory.");
    SDL_Surface* surface = nullptr;
    // A null block or a non-positive size skips decoding. Passing 1 to IMG_Load_RW makes SDL_image
    // close the stream whether or not decoding succeeds.
    if (data && size > 0) {
        SDL_RWops* stream = SDL_RWFromConstMem(data, size);
        if (stream) surface = IMG_Load_RW(stream, 1);
    }
    if (!surface) {
        RVT_LOG(L"SDL2.0ImageLoader: Could not load image from memory.");
    } else {
        finishLoad(surface, result, L"SDL2.0ImageLoader: Could not load image from memory.",
                   L"SDL2.0ImageLoader: Image loaded from memory.");
    }
    if (oversized(result))
        RVT_LOG(L"SDL2.0ImageLoader: Warning: image dimensions greater than 1024 (" << result.width << L"x"
                                                                                    << result.height << L")");
    return result;
}

LoadedImage SDL2_0ImageLoader::loadFromFile(const std::wstring& path) {
    LoadedImage result;
    RVT_LOG(L"SDL2.0ImageLoader: Loading image from file: " << path);
    const std::string systemPath = FilePath(path).toSystemPath();
    // An empty converted path is never passed to SDL_image and counts as a failed load.
    SDL_Surface* surface = systemPath.empty() ? nullptr : IMG_Load(systemPath.c_str());
    if (!surface) {
        RVT_LOG(L"SDL2.0ImageLoader: Could not load image from file.");
    } else {
        finishLoad(surface, result, L"SDL2.0ImageLoader: Could not load image from file.",
                   L"SDL2.0ImageLoader: Image loaded from file.");
    }
    if (oversized(result))
        RVT_LOG(L"SDL2.0ImageLoader: Warning: image (" << path << L") dimensions greater than 1024 ("
                                                        << result.width << L"x" << result.height << L")");
    return result;
}
