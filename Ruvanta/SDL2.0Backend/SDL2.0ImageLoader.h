#pragma once
// Decodes encoded images (PNG, and whatever else SDL_image recognises) into
// plain premultiplied RGBA buffers for the renderers. Every step goes to the
// debug log. Main thread only.

#include <cstdint>
#include <string>

// A decoded image: width x height x 4 bytes, rows from the top without gaps,
// colours premultiplied by alpha. On failure pixels is null and both sizes 0.
// Whoever receives it frees pixels with delete[] (the renderers' loads take
// the buffer over).
struct LoadedImage {
    unsigned char* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
};

class SDL2_0ImageLoader {
public:
    SDL2_0ImageLoader() {}

    // Decodes size bytes at data; the bytes are only read.
    LoadedImage loadFromMemory(const unsigned char* data, int size);
    // Decodes the file at the wide path.
    LoadedImage loadFromFile(const std::wstring& path);
};
