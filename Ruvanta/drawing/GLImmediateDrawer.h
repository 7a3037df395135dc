#pragma once
// The renderer of the fixed-function pipeline, for hardware without OpenGL
// 2.0 and vertex array objects: quads between glBegin and glEnd, colours
// through glColor4f, OpenGL's own model-view and projection matrices,
// textures on unit 0. Shaders are optional extras: a program it links gets
// no attribute bindings and only its sampler uniform "base" set (to unit 0).
//
// Only the differences from the interface (Drawer.h) and from GLESDrawer are
// documented here. Sources: GLImmediateDrawer.cpp (set-up, state, shaders,
// frames), GLImmediateDrawerDrawing.cpp (drawing, transformations,
// viewports, frame buffer), GLImmediateDrawerResources.cpp (images, fonts,
// missing glyphs, text).

#include <map>
#include <string>
#include <vector>

#include "drawing/Drawer.h"
#include "drawing/DrawerCommon.h"
#include "drawing/FontAtlas.h"
#include "drawing/TextLayout.h"

class GLImmediateDrawer : public Drawer, public TextLayout::MissingGlyphCallback {
public:
    // One linked program; empty name and program 0: the fixed-function pipeline.
    struct DrawerShader {
        unsigned int program = 0;
        int baseLocation = -1;                 // the sampler uniform "base"
        std::map<std::wstring, int> uniforms;  // filled by registerUniform
    };

    // Makes no OpenGL call.
    GLImmediateDrawer();
    // Frees memory only: the OpenGL context is gone by then.
    ~GLImmediateDrawer() override;

    // Logs GLEW's set-up on every call; GLEW is set up once per process, for
    // both renderers.
    void initialise(int windowWidth, int windowHeight, AppSettings& settings) override;
    void reservedHook(uint32_t value) override;
    void loadSingleImage(unsigned char* pixels, int width, int height, const std::wstring& name) override;
    void loadTextureAtlas(unsigned char* pixels, int width, int height, TextureAtlas* atlas) override;
    void releaseImage(const std::wstring& name) override;
    // Binds no attribute; keeps only the location of "base". Compile and link
    // errors are logged and the program stored all the same (true).
    bool loadShader(const std::wstring& vertexSource, const std::wstring& fragmentSource,
                    const std::wstring& name) override;
    void registerUniform(const std::wstring& name) override;
    void releaseShader(const std::wstring& name) override;
    void loadFont(const std::wstring& face, float size, const std::wstring& name) override;
    void releaseFont(const std::wstring& name) override;
    void clear() override;
    // Forgets the bound texture; nothing else.
    void endFrame() override;
    void readScreenPixels(std::vector<unsigned char>& pixels) override;
    // The empty name (or a name without a shader) selects program 0, the
    // fixed-function pipeline.
    void useShader(const std::wstring& name) override;
    // A name never registered for the current shader does nothing.
    void setUniform(const std::wstring& name, float value) override;
    void setBlendMode(int mode) override;
    void addCustomBlendMode(int id, CustomBlendMode* mode) override;
    void drawImage(const std::wstring& name, const TwoFloats& position, const TwoFloats& scale,
                   const ThreeFloats& colour, float alpha) override;
    void drawRotatedImage(const std::wstring& name, const TwoFloats& position, float angle,
                          const TwoFloats& centre, const TwoFloats& scale, const ThreeFloats& colour,
                          float alpha) override;
    void drawSubImage(const std::wstring& name, const TwoFloats& position, const TwoFloats& subCorner,
                      const TwoFloats& subSize, const TwoFloats& scale, const ThreeFloats& colour,
                      float alpha) override;
    // Whole-texture repeats; sets GL_REPEAT only when it binds the texture.
    void drawTiledImage(const std::wstring& name, const TwoFloats& position, const TwoFloats& size,
                        const TwoFloats& tileOffset, const TwoFloats& tileCount, const ThreeFloats& colour,
                        float alpha) override;
    // Lays out at the given scale (lines wrap at maxWidth on screen) and
    // draws glyph by glyph; there is no mesh cache.
    void drawText(const std::wstring& text, const std::wstring& font, TextLayout& layout,
                  const TwoFloats& position, float maxWidth, int alignment, float scale,
                  const ThreeFloats& colour, float alpha) override;
    void drawText(const std::wstring& text, const std::wstring& font, const TwoFloats& position,
                  float maxWidth, int alignment, float scale, const ThreeFloats& colour,
                  float alpha) override;
    GlyphMap::iterator loadMissingGlyph(wchar_t character, GlyphMap& glyphs,
                                        const std::wstring& fontName) override;
    // A quad 8 units wide over the whole texture, centred on the segment.
    void drawLine(const std::wstring& name, const TwoFloats& from, const TwoFloats& to,
                  const ThreeFloats& colour, float alpha) override;
    // Quads for the segments from point 1 up to point n - 2 (the first and
    // last segments only steer the offsets); a segment whose normal turns
    // by half a circle is skipped. Fewer than 4 points draw nothing.
    void drawConnectedLines(const std::wstring& name, const std::vector<TwoFloats>& points,
                            const std::vector<float>& halfWidths, const std::vector<ThreeFloats>& colours,
                            const std::vector<float>& alphas) override;
    void fillRect(const TwoFloats& position, const TwoFloats& size, const ThreeFloats& colour,
                  float alpha) override;
    void fillGradientRect(const TwoFloats& position, const TwoFloats& size, const ThreeFloats& topColour,
                          const ThreeFloats& bottomColour, float topAlpha, float bottomAlpha) override;
    void translate(const TwoFloats& offset) override;
    void scale(const TwoFloats& factors) override;
    void rotate(float angle, const TwoFloats& centre) override;
    void setViewport(const TwoFloats& position, const TwoFloats& size) override;
    void resetViewport() override;
    // y points up inside the frame buffer, so its image shows the scene
    // upright when drawn with its rectangle (0, 0, 1, 1).
    void bindFrameBuffer() override;
    void unbindFrameBuffer() override;
    std::wstring getFrameBufferImageName() override;
    // Shaders: glUniform1iARB is there; FrameBuffer and VertexArrayObjects:
    // always true. Does not set GLEW up.
    bool canSupport(Feature feature) override;
    TwoFloats& getDrawingAreaSize() override;
    TwoFloats& getWindowSize() override;
    DrawerImage* getImage(const std::wstring& name) override;

    // For tests: the stored font, or null.
    const DrawerFont* getFont(const std::wstring& name) const;

private:
    struct Viewport {
        float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    };

    // Binds on unit 0 when the texture differs from the bound one (making
    // unit 0 active unless told not to); true when it bound.
    bool bindTexture(unsigned int texture, bool activateUnit = true);
    void unbindTexture();
    DrawerImage* findImage(const std::wstring& name);
    DrawerImage* findLineImage(const std::wstring& name);
    void drawImageQuad(const DrawerImage& image, const ThreeFloats& colour, float alpha);
    void drawGlyphs(const TextLayout& layout, const TwoFloats& position, float scale, const ThreeFloats& colour,
                    float alpha);
    void setProjection(float width, float height);

    TwoFloats drawingAreaSize{1280.0f, 720.0f};
    TwoFloats windowSize{1280.0f, 720.0f};
    Viewport viewport;
    std::map<std::wstring, DrawerImage> images;
    std::map<std::wstring, DrawerShader> shaders;
    std::map<std::wstring, DrawerFont> fonts;
    int maxTextureSize = 0;  // GL_MAX_TEXTURE_SIZE, read at initialise; larger font atlases are refused
    TextLayout scratchLayout;
    unsigned int frameBuffer = 0;
    unsigned int boundTexture = 0;
    std::wstring currentShader;
    FontAtlas::Creator* fontAtlasCreator;
    std::map<int, CustomBlendMode*> customBlendModes;  // not owned
    bool linearFiltering = true;
    int lineSpriteSize;
};
