// GLImmediateDrawer: textures, single images, atlases, fonts, missing glyphs
// and text. An image record is only its size, texture rectangle and texture.
#include <GL/glew.h>

#include "drawing/GLImmediateDrawer.h"

#include "helper/DebugFile.h"

// [SECTION] Textures and images

// Deliberate siblings of GLESDrawer's loads, sharing the upload; what
// differs is that no quads are made (and the refusal's wording).

void GLImmediateDrawer::loadSingleImage(unsigned char* pixels, int width, int height, const std::wstring& name) {
    DrawerImage record;
    if (!uploadSingleImage(pixels, width, height, name, linearFiltering, L"GLImmediateDrawer",
                           L": loadSingleImage() could not load image << ", record))
        return;
    boundTexture = 0;
    // The name keeps its first image; drop the texture this load made.
    if (!images.emplace(name, record).second) glDeleteTextures(1, &record.texture);
    RVT_LOG(L"GLImmediateDrawer: Single image " << name << L" loaded.");
}

void GLImmediateDrawer::loadTextureAtlas(unsigned char* pixels, int width, int height, TextureAtlas* atlas) {
    UploadedAtlas uploaded;
    if (!uploadAtlas(pixels, width, height, atlas, linearFiltering, L"GLImmediateDrawer",
                     L": loadTextureAtlas() could not load image << ", uploaded))
        return;
    boundTexture = 0;
    bool anyStored = false;
    for (size_t k = 0; k < uploaded.regions.size(); ++k)
        anyStored |= images.emplace(atlas->regions[k].imageName, uploaded.regions[k]).second;
    // Every name was taken (or the atlas had no region): nothing uses it.
    if (!anyStored) glDeleteTextures(1, &uploaded.texture);
    RVT_LOG(L"GLImmediateDrawer: TextureAtlas image " << uploaded.name << L" loaded.");
}

// GLESDrawer's releaseImage is a deliberate sibling; records here have no
// quads, and there are no text meshes.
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
