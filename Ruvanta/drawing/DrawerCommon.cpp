#include <GL/glew.h>

#include "drawing/DrawerCommon.h"

#include <cstring>

#include "drawing/Drawer.h"
#include "helper/DebugFile.h"
#include "helper/UTF8File.h"

namespace {
int powerOfTwo(int n) {
    int p = 1;
    while (p < n) p <<= 1;
    return p;
}
}  // namespace

// [SECTION] Textures

TextureFit fitTexture(int width, int height) {
    TextureFit fit;
    fit.width = powerOfTwo(width);
    fit.height = powerOfTwo(height);
    if (fit.width != width || fit.height != height) {
        fit.du = static_cast<float>(width) / static_cast<float>(fit.width);
        fit.dv = static_cast<float>(height) / static_cast<float>(fit.height);
    }
    return fit;
}

unsigned char* padImage(const unsigned char* pixels, int w, int h, const TextureFit& fit) {
    const size_t rowBytes = static_cast<size_t>(w) * 4, textureRowBytes = static_cast<size_t>(fit.width) * 4;
    unsigned char* padded = new unsigned char[textureRowBytes * static_cast<size_t>(fit.height)]();
    for (int r = 0; r < h; ++r) {
        const unsigned char* src = pixels + rowBytes * r;
        unsigned char* dest = padded + textureRowBytes * r;
        std::memcpy(dest, src, rowBytes);
        std::memset(dest + rowBytes, src[rowBytes - 1], textureRowBytes - rowBytes);
    }
    for (int r = h; r < fit.height; ++r)
        std::memcpy(padded + textureRowBytes * r, padded + textureRowBytes * (h - 1), textureRowBytes);
    return padded;
}

void setTextureSampling(bool linearFiltering) {
    const GLint filter = linearFiltering ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

unsigned int makeRgbaTexture(const unsigned char* pixels, int width, int height, bool linearFiltering) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    setTextureSampling(linearFiltering);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

DrawerImage regionImage(const TextureAtlas::Region& region, float du, float dv, int tw, int th,
                        unsigned int texture) {
    DrawerImage record;
    record.width = region.w * du * static_cast<float>(tw);
    record.height = region.h * dv * static_cast<float>(th);
    record.u = region.x * du;
    record.v = region.y * dv;
    record.du = region.w * du;
    record.dv = region.h * dv;
    record.texture = texture;
    return record;
}

// [SECTION] Fonts

bool uploadFontAtlas(Drawer& drawer, DrawerFont& font, const std::shared_ptr<FontAtlas>& atlas) {
    if (font.glyphs.empty() || !atlas->data || atlas->regionCount <= 0) {
        delete[] atlas->data;
        atlas->data = nullptr;
        return false;
    }
    const int side = atlas->getAtlasSize();
    // The renderer takes the pixel buffer over; the atlas no longer shows it.
    unsigned char* pixels = const_cast<unsigned char*>(atlas->data);
    atlas->data = nullptr;
    atlas->dataSize = 0;
    drawer.loadTextureAtlas(pixels, side, side, atlas.get());
    const DrawerImage* first = drawer.getImage(atlas->regions[0].imageName);
    if (!first) return false;
    font.currentTexture = first->texture;
    font.textures.push_back(first->texture);
    font.atlas = atlas;
    return true;
}

void releaseFirstFontAtlas(Drawer& drawer, const DrawerFont& font) {
    if (font.textures.empty()) return;
    for (const auto& entry : font.glyphs) {
        const DrawerImage* image = drawer.getImage(entry.second.imageName);
        if (image && image->texture == font.textures.front()) {
            drawer.releaseImage(entry.second.imageName);
            return;
        }
    }
}

DrawerImage uploadGlyph(DrawerFont& font, FontAtlas& atlas, const TextureAtlas::Region& region,
                        const unsigned char* pixels, int width, int height, bool newAtlas, bool linearFiltering) {
    const float side = static_cast<float>(atlas.getAtlasSize());
    DrawerImage record;
    if (newAtlas) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        font.currentTexture = texture;
        font.textures.push_back(texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        record.width = side * region.w;
        record.height = side * region.h;
    } else {
        glBindTexture(GL_TEXTURE_2D, font.currentTexture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, GLint(side * region.x), GLint(side * region.y), width, height, GL_RGBA,
                        GL_UNSIGNED_BYTE, pixels);
        record.width = static_cast<float>(width);
        record.height = static_cast<float>(height);
    }
    setTextureSampling(linearFiltering);
    glBindTexture(GL_TEXTURE_2D, 0);
    record.u = region.x;
    record.v = region.y;
    record.du = region.w;
    record.dv = region.h;
    record.texture = font.currentTexture;
    return record;
}

// [SECTION] Shaders

unsigned int compileShaderSource(unsigned int type, const std::wstring& source) {
    std::string utf8;
    UTF8File::wstringToChar(source, utf8, true);
    GLuint object = glCreateShader(type);
    const char* text = utf8.c_str();
    glShaderSource(object, 1, &text, nullptr);
    glCompileShader(object);
    return object;
}

bool shaderCompiled(unsigned int object) {
    GLint status = GL_FALSE;
    glGetShaderiv(object, GL_COMPILE_STATUS, &status);
    return status == GL_TRUE;
}

void logInfoLog(unsigned int object, bool isProgram) {
    GLint length = 0;
    if (isProgram)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    RVT_LOG(L"infologLength = " << length);
    if (length <= 0) return;
    std::string text(static_cast<size_t>(length), '\0');
    GLsizei written = 0;
    if (isProgram)
        glGetProgramInfoLog(object, length, &written, &text[0]);
    else
        glGetShaderInfoLog(object, length, &written, &text[0]);
    std::wstring wide;
    UTF8File::charToWstring(text.c_str(), wide);
    RVT_LOG(wide);
}

// [SECTION] Read-back

void readWindowPixels(const TwoFloats& windowSize, std::vector<unsigned char>& pixels) {
    const int width = static_cast<int>(windowSize.x), height = static_cast<int>(windowSize.y);
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
}
