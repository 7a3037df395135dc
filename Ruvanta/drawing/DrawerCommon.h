#pragma once
// What both OpenGL renderers share: the font record and the steps of font
// and glyph uploads, padding images to power-of-two textures and uploading
// them, atlas region records, shader compiling and info logs, and screen
// read-back. Main thread, with the renderer's context current.

#include <memory>
#include <string>
#include <vector>

#include "drawing/FontAtlas.h"
#include "drawing/TextureAtlas.h"
#include "framework/FloatTuples.h"

class Drawer;

// The built-in 8 x 8 line sprite "-default-line-" (assets/images/default-line.png).
extern const unsigned char rvtDefaultLineSprite[];
extern const int rvtDefaultLineSpriteSize;

// One loaded font: its glyph map, its atlas and the atlas textures it has.
struct DrawerFont {
    GlyphMap glyphs;
    std::shared_ptr<FontAtlas> atlas;
    unsigned int currentTexture = 0;    // newest atlas texture; missing glyphs go here
    std::vector<unsigned int> textures;  // every atlas texture, oldest first
};

// Texture sides for an image of width x height: the smallest powers of two
// not below them, and the image's part of that texture (du, dv).
struct TextureFit {
    int width = 0, height = 0;
    float du = 1.0f, dv = 1.0f;
    bool padded() const { return du != 1.0f || dv != 1.0f; }
};
TextureFit fitTexture(int width, int height);

// A new buffer of fit's size: each image row continued with its last byte,
// the last row repeated below the image. The caller frees both buffers.
unsigned char* padImage(const unsigned char* pixels, int width, int height, const TextureFit& fit);

// A GL_TEXTURE_2D of RGBA bytes with the renderers' filters and edge
// clamping; texture 0 is bound afterwards.
unsigned int makeRgbaTexture(const unsigned char* pixels, int width, int height, bool linearFiltering);
// Filters (linear or nearest) and edge clamping on the bound texture.
void setTextureSampling(bool linearFiltering);

// The record of an atlas region on the atlas's texture (tw x th texels, the
// atlas image covering du x dv of it): its size in the atlas's pixels and its
// texture rectangle.
DrawerImage regionImage(const TextureAtlas::Region& region, float du, float dv, int tw, int th,
                        unsigned int texture);

// [SECTION] Fonts

// Hands a freshly rendered font atlas's pixels to the drawer's
// loadTextureAtlas and makes its texture the font's first and current one.
// False when the atlas holds no glyphs or its images did not load; its
// pixels are freed either way.
bool uploadFontAtlas(Drawer& drawer, DrawerFont& font, const std::shared_ptr<FontAtlas>& atlas);
// Releases, through the drawer, the image of the font's lowest glyph on its
// first atlas texture, and with it every image of that texture.
void releaseFirstFontAtlas(Drawer& drawer, const DrawerFont& font);
// Uploads a missing glyph that the atlas rendered: as a whole new atlas
// texture (which becomes the font's current one) or into the current one at
// the region's place. Returns the glyph's image record; texture 0 is bound
// afterwards. The caller frees the pixels.
DrawerImage uploadGlyph(DrawerFont& font, FontAtlas& atlas, const TextureAtlas::Region& region,
                        const unsigned char* pixels, int width, int height, bool newAtlas, bool linearFiltering);

// [SECTION] Shaders and read-back

// A shader object of the GL type, compiled from the source (as UTF-8).
unsigned int compileShaderSource(unsigned int type, const std::wstring& source);
bool shaderCompiled(unsigned int shader);
// Logs "infologLength = n", then the log text when there is one.
void logInfoLog(unsigned int object, bool isProgram);

// Window pixels, 3 bytes each, rows packed, bottom row first.
void readWindowPixels(const TwoFloats& windowSize, std::vector<unsigned char>& pixels);
