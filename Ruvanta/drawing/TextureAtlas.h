#pragma once
// Records that cross the renderer interface: atlases with named regions,
// single embedded images, and a renderer's record of one loaded image.

#include <string>

#include "framework/FloatTuples.h"

class TextureAtlas {
public:
    struct Region {
        Region() = default;
        Region(const std::wstring& image, const std::wstring& atlas, const TwoFloats& corner,
               const TwoFloats& size)
            : imageName(image), atlasName(atlas), x(corner.x), y(corner.y), w(size.x), h(size.y) {}
        std::wstring imageName;
        std::wstring atlasName;
        float x = 0.0f, y = 0.0f;  // top-left corner as fractions of the atlas
        float w = 0.0f, h = 0.0f;  // size as fractions of the atlas
    };

    virtual ~TextureAtlas() = default;

    // Encoded image bytes (embedded atlases) or raw premultiplied RGBA (font
    // atlases); not owned.
    const unsigned char* data = nullptr;
    int dataSize = 0;
    int regionCount = 0;
    Region* regions = nullptr;  // not owned
};

class SingleImage {
public:
    virtual ~SingleImage() = default;
    virtual std::wstring getName() = 0;

    const unsigned char* data = nullptr;  // encoded image bytes, not owned
    int dataSize = 0;
};

struct DrawerImage {
    float width = 0.0f, height = 0.0f;  // pixels
    float u = 0.0f, v = 0.0f;           // top-left corner in texture coordinates
    float du = 0.0f, dv = 0.0f;         // size in texture coordinates
    unsigned int texture = 0;           // OpenGL texture name
};

// A blend state registered with Drawer::addCustomBlendMode; never deleted by
// the renderer.
class CustomBlendMode {
public:
    virtual ~CustomBlendMode() = default;
    virtual void apply() = 0;
};
