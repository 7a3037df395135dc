#pragma once
// The renderer of the programmable pipeline: GLSL 1.20 programs, vertex array
// objects and vertex buffers, with its own projection and model-view
// matrices handed to the shaders as uniforms.
//
// Every program it links follows one interface: attributes rvtVertexPosition
// (0), rvtBaseTexCoords (1), rvtVertexColour (2, premultiplied RGBA);
// uniforms rvtProjectionMatrix, rvtModelviewMatrix, rvtColour,
// rvtBaseTexture (texture unit 0), rvtTextureExists and rvtUseVertexColour.
// The position is rvtModelviewMatrix * rvtVertexPosition * rvtProjectionMatrix
// (the projection arrives transposed). Between operations rvtUseVertexColour
// is 0 and rvtTextureExists 1.
//
// Only the interface's differences are documented here; see Drawer.h.
// Sources: GLESDrawer.cpp (set-up, state, shaders), GLESDrawerImages.cpp
// (textures and image records), GLESDrawerDrawing.cpp (drawing, viewports,
// frame buffer), GLESDrawerText.cpp (fonts, missing glyphs, text meshes).

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "drawing/Drawer.h"
#include "drawing/DrawerCommon.h"
#include "drawing/DrawingArea.h"
#include "drawing/FontAtlas.h"
#include "drawing/MatrixStack.h"
#include "drawing/TextLayout.h"

// GLESDrawer's image record: the shared record plus the quad that draws it.
struct GLESDrawerImage : public DrawerImage {
    unsigned int vertexArray = 0;   // draws the quad (0: no quad of its own)
    unsigned int vertexBuffer = 0;  // holds it: 4 vertices of x, y, u, v
    int firstVertex = 0;            // the quad's first vertex in that buffer
};

class GLESDrawer : public Drawer, public TextLayout::MissingGlyphCallback {
public:
    // The attribute locations every program is linked with and the vertex
    // arrays feed.
    static constexpr unsigned int positionAttribute = 0;  // rvtVertexPosition
    static constexpr unsigned int texCoordAttribute = 1;  // rvtBaseTexCoords
    static constexpr unsigned int colourAttribute = 2;    // rvtVertexColour

    // The glyphs of a text mesh that share one texture: one strip, six
    // vertices per glyph.
    struct TextBatch {
        unsigned int texture = 0;
        int firstVertex = 0;
        int vertexCount = 0;
    };

    // The cached drawing of one kept TextLayout: x, y, u, v per vertex.
    struct TextMesh {
        unsigned int vertexArray = 0;
        unsigned int vertexBuffer = 0;
        std::vector<TextBatch> batches;
        int age = 0;  // frames since last drawn; removed above 1800
    };

    // Makes no OpenGL call.
    GLESDrawer();
    // Frees memory only: the OpenGL context is gone by then.
    ~GLESDrawer() override;

    // Whether this context offers OpenGL 2.0 and vertex array objects. Sets
    // GLEW up (once per process, for both renderers). Needs a current
    // context.
    static bool isSupported();

    void initialise(int windowWidth, int windowHeight, AppSettings& settings) override;
    void reservedHook(uint32_t value) override;
    void loadSingleImage(unsigned char* pixels, int width, int height, const std::wstring& name) override;
    void loadTextureAtlas(unsigned char* pixels, int width, int height, TextureAtlas* atlas) override;
    void releaseImage(const std::wstring& name) override;
    // Compile and link errors are logged with the info logs; the program is
    // stored all the same and the answer is true.
    bool loadShader(const std::wstring& vertexSource, const std::wstring& fragmentSource,
                    const std::wstring& name) override;
    void registerUniform(const std::wstring& name) override;
    void releaseShader(const std::wstring& name) override;
    void loadFont(const std::wstring& face, float size, const std::wstring& name) override;
    void releaseFont(const std::wstring& name) override;
    void clear() override;
    void endFrame() override;
    void readScreenPixels(std::vector<unsigned char>& pixels) override;
    // Uploads no matrix; an unknown name leaves no program in use, and
    // drawing operations draw nothing until a stored shader is chosen.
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
    // Lays out at scale 1 (lines wrap at maxWidth x scale on screen) and
    // draws the layout's cached mesh, scaled about the position.
    void drawText(const std::wstring& text, const std::wstring& font, TextLayout& layout,
                  const TwoFloats& position, float maxWidth, int alignment, float scale,
                  const ThreeFloats& colour, float alpha) override;
    // Lays out at the given scale and draws glyph by glyph, without a mesh.
    void drawText(const std::wstring& text, const std::wstring& font, const TwoFloats& position,
                  float maxWidth, int alignment, float scale, const ThreeFloats& colour,
                  float alpha) override;
    // Renders the glyph into the font's newest atlas texture (or a new one)
    // and stores its image; called by text layout while drawText lays out.
    GlyphMap::iterator loadMissingGlyph(wchar_t character, GlyphMap& glyphs,
                                        const std::wstring& fontName) override;
    // The 8 x 8 line sprite spans the segment lengthwise, 8 units wide.
    void drawLine(const std::wstring& name, const TwoFloats& from, const TwoFloats& to,
                  const ThreeFloats& colour, float alpha) override;
    // A strip through points 0 to n - 3 (the last two only steer the last
    // normals), 2 x halfWidth wide at each point; drawn through the current
    // model-view. Fewer than 3 points draw nothing.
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
    void bindFrameBuffer() override;
    void unbindFrameBuffer() override;
    std::wstring getFrameBufferImageName() override;
    bool canSupport(Feature feature) override;
    TwoFloats& getDrawingAreaSize() override;
    TwoFloats& getWindowSize() override;
    DrawerImage* getImage(const std::wstring& name) override;

    // For tests and measurements: the connected-line vertex list's room in
    // points and the texture-coordinate pairs last given to its buffer.
    size_t getLineVertexRoom() const { return lineVertices.size() / 12; }
    size_t getLineTexCoordPairs() const { return lineTexCoordPairs; }
    // For tests: the sources of the built-in pair "-default-shader-".
    static const wchar_t* builtInVertexSource();
    static const wchar_t* builtInFragmentSource();
    // For tests: the stored font and the cached mesh of a layout, or null.
    const DrawerFont* getFont(const std::wstring& name) const;
    const TextMesh* getTextMesh(const TextLayout& layout) const;

private:
    struct Viewport {
        float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    };

    // The values of the shared uniforms (and of those set through
    // setUniform, by location) one program has been given. A newly linked
    // program holds 0 in every uniform.
    struct ProgramUniforms {
        float projection[16] = {};
        float modelView[16] = {};
        float colour[4] = {};
        float textureExists = 0.0f;
        float useVertexColour = 0.0f;
        std::map<int, float> others;
    };

    // One linked program with the locations of the shared uniforms.
    struct DrawerShader {
        DrawerShader() = default;
        // The record of a linked program: its locations looked up.
        explicit DrawerShader(unsigned int linked);
        unsigned int program = 0;
        int projectionLocation = -1;
        int modelViewLocation = -1;
        int colourLocation = -1;
        int baseTextureLocation = -1;
        int textureExistsLocation = -1;
        int useVertexColourLocation = -1;
        std::map<std::wstring, int> uniforms;  // filled by registerUniform
        // What the drawing operations have given the program, and what has
        // reached it: they differ only while another program draws in its
        // place, until it is next in use.
        ProgramUniforms given;
        ProgramUniforms held;
    };

    // What OpenGL holds of the state this renderer sets, as it last set it:
    // a bind or state call that would change nothing is skipped. Nothing
    // outside the renderer changes these.
    struct OpenGLState {
        unsigned int boundTexture = 0;  // on GL_TEXTURE_2D; 0 also after endFrame: bind again
        unsigned int boundArray = 0;    // the vertex array
        // The record whose program is in use (the plain twin's too); null
        // when unknown, after that program was released.
        DrawerShader* programInUse = nullptr;
        int viewport[4] = {};  // asked back: OpenGL refuses negative sides and clamps large ones
        float clearColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        bool opaqueReplaces = true;  // the blending makes an opaque source replace the target
    };

    // GLEW's shared set-up, logged as this renderer's until it is usable
    // (isSupported, canSupport and initialise share the log); true when it is.
    static bool glewReady();
    // With no program in use the fixed-function pipeline would draw the raw
    // vertices: drawing operations then draw nothing.
    bool hasProgram() const { return currentShader->program != 0; }

    // The drawing operations give the current shader's record its uniforms;
    // uploadGiven hands them to its program, and every operation ends with
    // it, so a program in use holds its matrices between operations.
    void giveModelView();
    void giveProjection();
    void giveColour(const ThreeFloats& colour, float alpha);
    // Uploads what the current shader has been given, when OpenGL has its
    // program in use.
    void uploadGiven();
    // Uploads the uniforms of target that differ from wanted.
    void uploadUniforms(DrawerShader& target, const ProgramUniforms& wanted);
    // Puts the program to draw with in use, uploads what the current shader
    // has been given to it and draws a triangle strip. untexturedFill says
    // the draw is an untextured fill whose vertex colours are well inside
    // the float range: with the built-in shader current and its colour
    // likewise, the plain twin then draws it, with the same pixels.
    void drawStrip(int first, int count, bool untexturedFill = false);

    // Binds the texture unless OpenGL holds it; true when it bound.
    bool bindTexture(unsigned int texture);
    // The image operations' bind: when it binds, the program is also told
    // that a texture multiplies the colour (rvtTextureExists 1).
    bool bindSampledTexture(unsigned int texture);
    void bindArray(unsigned int array);
    void setGLViewport(int x, int y, int width, int height);
    void setClearColour(const float* colour);
    // An opaque fill of whole pixels in an axis-aligned rectangle, while the
    // blending lets an opaque colour replace what lies below, becomes a
    // scissored clear to its colour: the same pixels without shading any.
    // Taken only when the built-in program is current and the rectangle is
    // known exactly from the matrices it holds and the viewport OpenGL
    // holds. False when the fill has to be drawn.
    bool clearInsteadOfFill(const ThreeFloats& colour, float alpha);
    void warmUpPlainProgram();

    // The quad of an image record, appended: top-left, bottom-left,
    // top-right, bottom-right, each x, y, u, v.
    static void appendQuad(const DrawerImage& image, std::vector<float>& out);
    // A vertex array over a new buffer of x, y, u, v vertices (image quads,
    // text meshes); vertex array 0 is bound afterwards.
    void makeQuadArray(const std::vector<float>& vertices, unsigned int usage, unsigned int& array,
                       unsigned int& buffer);
    // Gives the record a quad of its own and stores it under the name. A
    // name already stored keeps its record: what this made goes, and the
    // record's texture too when it is the record's own.
    void storeWithQuad(const std::wstring& name, GLESDrawerImage& record, unsigned int usage, bool ownTexture);
    void drawSubQuad(const float* texCoords);
    void drawImageQuad(const GLESDrawerImage& image, const ThreeFloats& colour, float alpha);
    GLESDrawerImage* findImage(const std::wstring& name);
    GLESDrawerImage* findLineImage(const std::wstring& name);
    void buildTextMesh(const TextLayout& layout);
    void drawTextMesh(TextMesh& mesh, const TwoFloats& position, float scale, const ThreeFloats& colour,
                      float alpha);
    void deleteTextMesh(const TextMesh& mesh);
    // Called when a texture is deleted: the meshes that draw from it go.
    void dropTextMeshesOn(unsigned int texture);
    // Called by endFrame: meshes not drawn for more than 1800 frames go.
    void ageTextMeshes();

    TwoFloats drawingAreaSize{1280.0f, 720.0f};
    TwoFloats windowSize{1280.0f, 720.0f};
    Viewport viewport;
    std::map<std::wstring, GLESDrawerImage> images;
    std::map<std::wstring, DrawerShader> shaders;
    // The stored shader useShader chose, the constructor's empty record
    // before any, or missingShader when the chosen one is not stored.
    DrawerShader* currentShader;
    DrawerShader missingShader;  // program 0
    unsigned int builtInProgram = 0;
    // The built-in program's twin without the texture lookup: for untextured
    // fills it reaches the same pixels with a fraction of the fragment work.
    DrawerShader plainShader;
    OpenGLState gl;
    std::map<std::wstring, DrawerFont> fonts;
    int maxTextureSize = 0;  // GL_MAX_TEXTURE_SIZE, read at initialise; larger font atlases are refused
    std::map<const TextLayout*, TextMesh> textMeshes;  // by the caller's layout
    TextLayout scratchLayout;
    FontAtlas::Creator* fontAtlasCreator;
    MatrixStack projection;
    MatrixStack modelView;
    unsigned int subImageArray = 0;
    unsigned int subImageTexCoordBuffer = 0;
    unsigned int lineArray = 0;
    unsigned int lineVertexBuffer = 0;
    unsigned int lineTexCoordBuffer = 0;
    std::vector<float> lineVertices;
    size_t lineTexCoordPairs = 0;
    unsigned int fillArray = 0;  // the unit square with opaque black vertex colours, never changed
    unsigned int gradientArray = 0;
    unsigned int gradientColourBuffer = 0;  // the gradient's vertex colours, streamed
    unsigned int frameBuffer = 0;
    std::map<int, CustomBlendMode*> customBlendModes;  // not owned
    bool linearFiltering = true;
    int lineSpriteSize;
};
