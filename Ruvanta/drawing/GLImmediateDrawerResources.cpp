// GLImmediateDrawer: textures, single images, atlases, fonts, missing glyphs
// and text. An image record is only its size, texture rectangle and texture.
#include <GL/glew.h>

#include "drawing/GLImmediateDrawer.h"

#include "helper/DebugFile.h"
#include "helper/FilePath.h"

// [SECTION] Textures and images

unsigned int GLImmediateDrawer::uploadTexture(unsigned char* pixels, int w, int h, float& du, float& dv, int& tw,
                                              int& th) {
    const TextureFit fit = fitTexture(w, h);
    tw = fit.width;
    th = fit.height;
    du = fit.du;
    dv = fit.dv;
    if (fit.padded()) {
        RVT_LOG(L"GLImmediateDrawer: Image is not power-of-two. Making it so.");
        unsigned char* padded = padImage(pixels, w, h, fit);
        RVT_LOG(L"GLImmediateDrawer: Updated image dimensions: " << w << L"x" << h << L"(image) : " << tw << L"x"
                                                                 << th << L"(texture)");
        delete[] pixels;
        pixels = padded;
    }
    const GLuint texture = makeRgbaTexture(pixels, tw, th, linearFiltering);
    boundTexture = 0;
    delete[] pixels;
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
    const std::wstring path = findFontFile(face);
    RVT_LOG(L"GLImmediateDrawer: Loading font face " << face << L" to " << name);
    if (!FilePath(path).exists()) {
        RVT_LOG(L"GLImmediateDrawer: Font file " << path << L" doesn't exist.");
        return;
    }
    if (fonts.count(name)) {
        // The name keeps its first font; nothing is rendered for this load.
        RVT_LOG(L"GLImmediateDrawer: Font " << name << L" is already loaded; keeping it.");
        return;
    }
    DrawerFont& font = fonts[name];
    std::shared_ptr<FontAtlas> atlas = fontAtlasCreator->create(path, size, font.glyphs, name);
    if (uploadFontAtlas(*this, font, atlas)) {
        RVT_LOG(L"GLImmediateDrawer: Font " << name << L" loaded.");
        return;
    }
    RVT_LOG(L"GLImmediateDrawer: Could not load font file: " << path);
    fonts.erase(name);
}

void GLImmediateDrawer::releaseFont(const std::wstring& name) {
    RVT_LOG(L"GLImmediateDrawer: Releasing font " << name);
    auto found = fonts.find(name);
    if (found == fonts.end()) {
        RVT_LOG(L"GLImmediateDrawer: Could not find font " << name << L" to release.");
        return;
    }
    releaseFirstFontAtlas(*this, found->second);
    fonts.erase(found);
    RVT_LOG(L"GLImmediateDrawer: Font " << name << L" released.");
}

const DrawerFont* GLImmediateDrawer::getFont(const std::wstring& name) const {
    auto found = fonts.find(name);
    return found == fonts.end() ? nullptr : &found->second;
}

// [SECTION] Missing glyphs

GlyphMap::iterator GLImmediateDrawer::loadMissingGlyph(wchar_t c, GlyphMap& glyphs, const std::wstring& fontName) {
    auto found = fonts.find(fontName);
    if (found == fonts.end() || !found->second.atlas) return glyphs.end();
    DrawerFont& font = found->second;
    const std::shared_ptr<FontAtlas> atlas = font.atlas;  // held for the call
    RVT_LOG(L"GLImmediateDrawer: Loading missing glyph " << c << L" to font " << fontName);

    TextureAtlas::Region* region = nullptr;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    bool newAtlas = false;
    atlas->loadMissingGlyph(c, glyphs, region, pixels, width, height, newAtlas);
    if (!region) {
        delete[] pixels;
        RVT_LOG(L"GLImmediateDrawer: Could not load missing glyph: " << c << L" for font: " << fontName);
        return glyphs.end();
    }
    if (newAtlas)
        RVT_LOG(L"GLImmediateDrawer: Need new atlas to accommodate missing glyph.");
    else
        RVT_LOG(L"GLImmediateDrawer: Inserting glyph into existing atlas.");
    const DrawerImage record = uploadGlyph(font, *atlas, *region, pixels, width, height, newAtlas, linearFiltering);
    boundTexture = 0;
    images.emplace(region->imageName, record);
    delete[] pixels;
    RVT_LOG((newAtlas ? L"GLImmediateDrawer: New atlas initialised."
                      : L"GLImmediateDrawer: Glyph inserted into existing atlas."));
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
