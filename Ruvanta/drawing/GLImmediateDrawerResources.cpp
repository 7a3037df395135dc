// GLImmediateDrawer: textures, single images, atlases, fonts, missing glyphs
// and text. An image record is only its size, texture rectangle and texture.
#include <GL/glew.h>

#include "drawing/GLImmediateDrawer.h"

#include "helper/DebugFile.h"

// [SECTION] Textures and images

unsigned int GLImmediateDrawer::uploadTexture(unsigned char* pixels, int w, int h, float& du, float& dv, int& tw, int& th) {
    TextureFit fit;
    const unsigned int texture = uploadImage(pixels, w, h, linearFiltering, L"GLImmediateDrawer", fit);
    boundTexture = 0;
    tw = fit.width;
    th = fit.height;
    du = fit.du;
    dv = fit.dv;
    return texture;
}

void GLImmediateDrawer::loadSingleImage(unsigned char* pixels, int width, int height, const std::wstring& name) {
    RVT_LOG(L"GLImmediateDrawer: Loading single image: " << name);
    if (!pixels || width < 1 || height < 1) {
        delete[] pixels;
        RVT_LOG(L"GLImmediateDrawer: loadSingleImage() could not load image << " << name << L" No data passed in!");
        return;
    }
    DrawerImage record;
    int textureWidth = 0, textureHeight = 0;
    record.texture = uploadTexture(pixels, width, height, record.du, record.dv, textureWidth, textureHeight);
    record.width = static_cast<float>(width);
    record.height = static_cast<float>(height);
    // The name keeps its first image; drop the texture this load made.
    if (!images.emplace(name, record).second) glDeleteTextures(1, &record.texture);
    RVT_LOG(L"GLImmediateDrawer: Single image " << name << L" loaded.");
}

void GLImmediateDrawer::loadTextureAtlas(unsigned char* pixels, int width, int height, TextureAtlas* atlas) {
    const int regionCount = atlas && atlas->regions ? atlas->regionCount : 0;
    const std::wstring atlasName = regionCount > 0 ? atlas->regions[0].atlasName : std::wstring();
    RVT_LOG(L"GLImmediateDrawer: Loading texture atlas: " << atlasName);
    RVT_LOG(L"GLImmediateDrawer: Atlas num images: " << (atlas ? atlas->regionCount : 0));
    RVT_LOG(L"GLImmediateDrawer: Atlas dimensions: " << width << L"x" << height);
    if (!pixels || width < 1 || height < 1) {
        delete[] pixels;
        RVT_LOG(L"GLImmediateDrawer: loadTextureAtlas() could not load image << " << atlasName
                                                                                 << L" No data passed in!");
        return;
    }
    float atlasDu = 1.0f, atlasDv = 1.0f;
    int textureWidth = 0, textureHeight = 0;
    const GLuint texture = uploadTexture(pixels, width, height, atlasDu, atlasDv, textureWidth, textureHeight);
    bool anyStored = false;
    for (int k = 0; k < regionCount; ++k) {
        const TextureAtlas::Region& region = atlas->regions[k];
        anyStored |= images.emplace(region.imageName,
                                    regionImage(region, atlasDu, atlasDv, textureWidth, textureHeight, texture))
                         .second;
    }
    // Every name was taken (or the atlas had no region): nothing uses it.
    if (!anyStored) glDeleteTextures(1, &texture);
    RVT_LOG(L"GLImmediateDrawer: TextureAtlas image " << atlasName << L" loaded.");
}

void GLImmediateDrawer::releaseImage(const std::wstring& name) {
    RVT_LOG(L"GLImmediateDrawer: Releasing image " << name);
    auto found = images.find(name);
    if (found == images.end()) {
        RVT_LOG(L"GLImmediateDrawer: Could not find image " << name << L" to release.");
        return;
    }
    const GLuint texture = found->second.texture;
    glDeleteTextures(1, &texture);
    images.erase(found);
    for (auto it = images.begin(); it != images.end();) {
        if (it->second.texture == texture)
            it = images.erase(it);
        else
            ++it;
    }
    // Deleting the bound texture leaves texture 0 bound.
    if (texture == boundTexture) boundTexture = 0;
    RVT_LOG(L"GLImmediateDrawer: Image " << name << L" released.");
}

DrawerImage* GLImmediateDrawer::getImage(const std::wstring& name) { return findImage(name); }

DrawerImage* GLImmediateDrawer::findImage(const std::wstring& name) {
    auto found = images.find(name);
    return found == images.end() ? nullptr : &found->second;
}

DrawerImage* GLImmediateDrawer::findLineImage(const std::wstring& name) {
    DrawerImage* image = findImage(name);
    return image ? image : findImage(L"-default-line-");
}

// [SECTION] Fonts

void GLImmediateDrawer::loadFont(const std::wstring& face, float size, const std::wstring& name) {
    loadDrawerFont(*this, fonts, *fontAtlasCreator, maxTextureSize, face, size, name, L"GLImmediateDrawer");
}

void GLImmediateDrawer::releaseFont(const std::wstring& name) {
    releaseDrawerFont(*this, fonts, name, L"GLImmediateDrawer");
}

const DrawerFont* GLImmediateDrawer::getFont(const std::wstring& name) const {
    auto found = fonts.find(name);
    return found == fonts.end() ? nullptr : &found->second;
}

// [SECTION] Missing glyphs

GlyphMap::iterator GLImmediateDrawer::loadMissingGlyph(wchar_t c, GlyphMap& glyphs, const std::wstring& fontName) {
    DrawerImage record;
    std::wstring imageName;
    if (!renderMissingGlyph(fonts, c, glyphs, fontName, linearFiltering, L"GLImmediateDrawer", record, imageName))
        return glyphs.end();
    boundTexture = 0;
    images.emplace(imageName, record);
    return glyphs.find(c);
}

// [SECTION] Text

void GLImmediateDrawer::drawGlyphs(const TextLayout& layout, const TwoFloats& p, float scale,
                                   const ThreeFloats& colour, float alpha) {
    for (const LayoutGlyph& glyph : layout)
        drawImage(glyph.imageName, TwoFloats{p.x + glyph.x, p.y + glyph.y}, TwoFloats{scale, scale}, colour, alpha);
}

void GLImmediateDrawer::drawText(const std::wstring& text, const std::wstring& fontName, TextLayout& layout,
                                 const TwoFloats& position, float maxWidth, int alignment, float scale,
                                 const ThreeFloats& colour, float alpha) {
    auto font = fonts.find(fontName);
    if (font == fonts.end()) return;
    if (layout.empty()) layout.layout(text, font->second.glyphs, maxWidth, scale, alignment, fontName, this);
    drawGlyphs(layout, position, scale, colour, alpha);
}

void GLImmediateDrawer::drawText(const std::wstring& text, const std::wstring& fontName, const TwoFloats& position,
                                 float maxWidth, int alignment, float scale, const ThreeFloats& colour,
                                 float alpha) {
    auto font = fonts.find(fontName);
    if (font == fonts.end()) return;
    scratchLayout.layout(text, font->second.glyphs, maxWidth, scale, alignment, fontName, this);
    drawGlyphs(scratchLayout, position, scale, colour, alpha);
}
