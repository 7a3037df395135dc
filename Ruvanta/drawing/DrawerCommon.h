#pragma once
// What both OpenGL renderers share: the fitted viewport of initialise, the
// font record and the steps of font and glyph uploads, padding images to
// power-of-two textures and uploading them, atlas region records, building
// shader programs, and screen read-back. Where a step logs, `who` names the
// renderer at the start of its messages. Main thread, with the renderer's
// context current.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "drawing/FontAtlas.h"
#include "drawing/TextureAtlas.h"
#include "framework/FloatTuples.h"

class AppSettings;
class Drawer;
struct DrawingAreaFit;

// The built-in 8 x 8 line sprite "-default-line-" (assets/art/default-line.png).
extern const unsigned char rvtDefaultLineSprite[];
extern const int rvtDefaultLineSpriteSize;

// [SECTION] GLEW

// GLEW's set-up, the one policy of both renderers and their probes: glewInit
// runs until it has once succeeded in this process. GLEW_ERROR_NO_GLX_DISPLAY
// counts as success: on SDL's EGL context GLEW loads every entry point and
// only then misses a GLX display. Answers GLEW's code of the run that
// counts (GLEW_OK, GLEW_ERROR_NO_GLX_DISPLAY, or the latest failure).
unsigned int setUpGlew();
// Whether GLEW's code leaves the entry points usable.
bool glewUsable(unsigned int code);
// Logs the set-up as `who`: "GLEW initalised. Using version: " and GLEW's
// version, or "Could not initialise GLEW: " and the code's error text.
void logGlewSetUp(const wchar_t* who, unsigned int code);

// [SECTION] Set-up

// Initialise's first step: the window and drawing sizes fitted by the
// settings' ratio mode, logged as `who`.
DrawingAreaFit fitAndLogDrawingArea(int windowWidth, int windowHeight, const AppSettings& settings,
                                    const wchar_t* who);

// Initialise's viewport steps: the whole window, cleared to opaque black,
// then the KeepRatio viewport when the fit has bars (logged).
void setFittedViewport(const DrawingAreaFit& fit, const wchar_t* who);

// Initialise's off-screen frame buffer of width x height pixels: a depth
// render buffer and a colour texture (RGBA8, linear, clamped) on colour
// attachment 0, made through the EXT_framebuffer_object entry points when
// `extension` is set and OpenGL 3.0's otherwise (the same signatures and
// values). Logs as `who` whether it is complete; leaves texture 0 and frame
// buffer 0 bound. The image is "-frame-buffer-image-"'s record: the whole
// colour texture at the given size.
struct FrameBufferObjects {
    unsigned int frameBuffer = 0;
    DrawerImage image;
};
FrameBufferObjects makeFrameBuffer(const TwoFloats& size, bool extension, const wchar_t* who);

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

// Uploads an image as a texture of its own, padded first (and logged as
// `who`) when its sides are not powers of two: each row continued with its
// last byte, the last row repeated below. Frees the buffer; fit receives the
// texture's sides and the image's part of it. Texture 0 is bound afterwards.
unsigned int uploadImage(unsigned char* pixels, int width, int height, bool linearFiltering, const wchar_t* who,
                         TextureFit& fit);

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

// [SECTION] Image loads

// The first steps of both renderers' loadSingleImage and loadTextureAtlas,
// which then make what they draw with and store the records. Each logs the
// load as `who`. A buffer without pixels or sides is freed and refused: `who`
// + refusal + the name + " No data passed in!" is logged and the answer is
// false. Otherwise the image is uploaded as a texture of its own (padded to
// powers of two where needed; texture 0 is bound afterwards).

// The record receives the texture, its rectangle on it and the image's size.
bool uploadSingleImage(unsigned char* pixels, int width, int height, const std::wstring& name,
                       bool linearFiltering, const wchar_t* who, const wchar_t* refusal, DrawerImage& record);

struct UploadedAtlas {
    std::wstring name;  // the first region's atlas name; empty without regions
    unsigned int texture = 0;
    std::vector<DrawerImage> regions;  // one record per region, in table order
};
bool uploadAtlas(unsigned char* pixels, int width, int height, const TextureAtlas* atlas, bool linearFiltering,
                 const wchar_t* who, const wchar_t* refusal, UploadedAtlas& uploaded);

// [SECTION] Fonts

// loadFont of both renderers: finds the face's file, renders its atlas and
// uploads it through the drawer's loadTextureAtlas; a name already stored
// keeps its font. An atlas with sides above largestTexture (the renderer's
// GL_MAX_TEXTURE_SIZE, read once at its initialise) is refused.
void loadDrawerFont(Drawer& drawer, std::map<std::wstring, DrawerFont>& fonts, FontAtlas::Creator& creator,
                    int largestTexture, const std::wstring& face, float size, const std::wstring& name,
                    const wchar_t* who);
// releaseFont of both renderers: releases (through the drawer) the font's
// first atlas texture with all its images and removes the font.
void releaseDrawerFont(Drawer& drawer, std::map<std::wstring, DrawerFont>& fonts, const std::wstring& name,
                       const wchar_t* who);
// The shared steps of loadMissingGlyph: renders the character through the
// font's atlas and uploads it, as a whole new atlas texture (which becomes
// the font's current one) or into the current one at the region's place.
// On success fills the glyph's image record and name and answers true; the
// caller stores the record. Texture 0 is bound afterwards.
bool renderMissingGlyph(std::map<std::wstring, DrawerFont>& fonts, wchar_t character, GlyphMap& glyphs,
                        const std::wstring& fontName, bool linearFiltering, const wchar_t* who,
                        DrawerImage& record, std::wstring& imageName);

// [SECTION] Shaders and read-back

// A vertex attribute bound to a fixed location before linking.
struct AttributeLocation {
    unsigned int location;
    const char* name;
};

// How a shader build logs: as `who` (failures, then the three info logs),
// with the info logs only on OpenGL 2.0 or later when infoLogsFromGL2.
struct ShaderBuildLog {
    const wchar_t* who;
    bool infoLogsFromGL2;
};

struct BuiltProgram {
    unsigned int program = 0;  // 0: no program object could be made
    bool built = false;        // both shaders compiled and the program linked
};

// Compiles both sources (as UTF-8) and links them into a program with the
// attributes bound first, then detaches and deletes both shader objects,
// whatever the outcome: the program keeps what it needs of them. A program
// that failed to build is returned all the same; whoever does not want it
// deletes it. With a log the failures and info logs are written, without
// one nothing is.
BuiltProgram buildShaderProgram(const std::wstring& vertexSource, const std::wstring& fragmentSource,
                                const std::wstring& name, const std::vector<AttributeLocation>& attributes,
                                const ShaderBuildLog* log);

// Window pixels, 3 bytes each, rows packed, bottom row first.
void readWindowPixels(const TwoFloats& windowSize, std::vector<unsigned char>& pixels);
