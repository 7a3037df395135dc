// GLESDrawer: set-up, state, shaders, blending and the per-frame calls.
#include <GL/glew.h>

#include "drawing/GLESDrawer.h"

#include <algorithm>
#include <cstring>

#include "AppSettings.h"
#include "SDL2.0Backend/SDL2.0ImageLoader.h"
#include "drawing/DrawingArea.h"
#include "drawing/FreetypeFontAtlas.h"
#include "helper/DebugFile.h"
#include "helper/UTF8File.h"

namespace {

// Set once a usable GLEW set-up has been logged: until then isSupported,
// canSupport and initialise log each attempt. Main thread only.
bool glewReported = false;

// The position here is what clearInsteadOfFill computes for the corners of
// a fill; the plain twin's vertex shader below is the same.
const wchar_t* const defaultVertexShader =
    L"#version 120\n"
    L"attribute vec4 rvtVertexPosition;\n"
    L"attribute vec4 rvtVertexColour;\n"
    L"attribute vec2 rvtBaseTexCoords;\n"
    L"attribute vec2 rvtSecondTexCoords;\n"
    L"uniform mat4 rvtProjectionMatrix;\n"
    L"uniform mat4 rvtModelviewMatrix;\n"
    L"varying vec2 rvtFragBaseTexCoords;\n"
    L"varying vec2 rvtFragSecondTexCoords;\n"
    L"varying vec4 rvtFragVertexColour;\n"
    L"void main() {\n"
    L"    rvtFragBaseTexCoords = rvtBaseTexCoords;\n"
    L"    rvtFragSecondTexCoords = rvtSecondTexCoords;\n"
    L"    rvtFragVertexColour = rvtVertexColour;\n"
    L"    gl_Position = rvtModelviewMatrix * rvtVertexPosition * rvtProjectionMatrix;\n"
    L"}\n";

// With rvtUseVertexColour 0 the colour is rvtColour, with 1 the vertex colour; with
// rvtTextureExists 1 it is multiplied by the texel, with 0 it is passed through. A premultiplied
// glyph texel of coverage 0.5 under rvtColour (1, 0, 0, 1) gives (0.5, 0, 0, 0.5).
const wchar_t* const defaultFragmentShader =
    L"#version 120\n"
    L"uniform sampler2D rvtBaseTexture;\n"
    L"uniform sampler2D rvtSecondTexture;\n"
    L"uniform vec4 rvtColour;\n"
    L"uniform float rvtTextureExists;\n"
    L"uniform float rvtUseVertexColour;\n"
    L"varying vec2 rvtFragBaseTexCoords;\n"
    L"varying vec2 rvtFragSecondTexCoords;\n"
    L"varying vec4 rvtFragVertexColour;\n"
    L"void main() {\n"
    L"    vec4 base = texture2D(rvtBaseTexture, rvtFragBaseTexCoords);\n"
    L"    vec4 second = texture2D(rvtSecondTexture, rvtFragSecondTexCoords);\n"
    L"    vec4 colour = mix(rvtColour, rvtFragVertexColour, rvtUseVertexColour);\n"
    L"    gl_FragColor = mix(colour, colour * base, rvtTextureExists);\n"
    L"}\n";

// The built-in pair's twin for untextured fills: the same position and the
// same colour expression, without the texture lookup; with rvtTextureExists
// 0 the built-in program's output is exactly this colour.
const wchar_t* const plainVertexShader =
    L"#version 120\n"
    L"attribute vec4 rvtVertexPosition;\n"
    L"attribute vec4 rvtVertexColour;\n"
    L"uniform mat4 rvtProjectionMatrix;\n"
    L"uniform mat4 rvtModelviewMatrix;\n"
    L"varying vec4 rvtFragVertexColour;\n"
    L"void main() {\n"
    L"    rvtFragVertexColour = rvtVertexColour;\n"
    L"    gl_Position = rvtModelviewMatrix * rvtVertexPosition * rvtProjectionMatrix;\n"
    L"}\n";

// It declares no sampler and no rvtTextureExists, so the record built for this program finds -1 at
// those locations, and uploadUniforms never sends them.
const wchar_t* const plainFragmentShader =
    L"#version 120\n"
    L"uniform vec4 rvtColour;\n"
    L"uniform float rvtUseVertexColour;\n"
    L"varying vec4 rvtFragVertexColour;\n"
    L"void main() {\n"
    L"    gl_FragColor = mix(rvtColour, rvtFragVertexColour, rvtUseVertexColour);\n"
    L"}\n";

// The key the built-in pair is stored under; useShader maps an empty name to it.
const wchar_t* const defaultShaderName = L"-default-shader-";

// The attribute locations every program is linked with, which the vertex
// arrays feed.
const std::vector<AttributeLocation> attributeLocations = {{GLESDrawer::positionAttribute, "rvtVertexPosition"},
                                                           {GLESDrawer::texCoordAttribute, "rvtBaseTexCoords"},
                                                           {GLESDrawer::colourAttribute, "rvtVertexColour"}};

// What clear clears to: the opaque black initialise sets.
const float frameClearColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// Four x, y corners in triangle-strip order: (0,0), (0,1), (1,0), (1,1). They serve as the
// rectangles' positions and as texture coordinates covering the whole texture.
const float unitSquare[8] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f};

}  // namespace

// [SECTION] Construction and support probes

GLESDrawer::GLESDrawer() : fontAtlasCreator(&FreetypeFontAtlas::creator), lineSpriteSize(rvtDefaultLineSpriteSize) {
    // The empty-named record has program 0, so currentShader is never null before initialise and
    // hasProgram is false. Elements of a std::map keep their addresses across inserts, so the
    // pointer survives later loadShader calls.
    currentShader = &shaders.emplace(L"", DrawerShader()).first->second;
}

// Needs the program's context to be current. A uniform the program lacks gets -1, which
// uploadUniforms and setUniform treat as absent.
GLESDrawer::DrawerShader::DrawerShader(unsigned int linked)
    : program(linked),
      projectionLocation(glGetUniformLocation(linked, "rvtProjectionMatrix")),
      modelViewLocation(glGetUniformLocation(linked, "rvtModelviewMatrix")),
      colourLocation(glGetUniformLocation(linked, "rvtColour")),
      baseTextureLocation(glGetUniformLocation(linked, "rvtBaseTexture")),
      textureExistsLocation(glGetUniformLocation(linked, "rvtTextureExists")),
      useVertexColourLocation(glGetUniformLocation(linked, "rvtUseVertexColour")) {}

GLESDrawer::~GLESDrawer() = default;

const wchar_t* GLESDrawer::builtInVertexSource() { return defaultVertexShader; }

const wchar_t* GLESDrawer::builtInFragmentSource() { return defaultFragmentShader; }

// setUpGlew runs on every call. The flag takes each attempt's result, so logging stops after a
// usable set-up and would resume if a later attempt were unusable.
bool GLESDrawer::glewReady() {
    const unsigned int code = setUpGlew();
    if (!glewReported) logGlewSetUp(L"GLESDrawer", code);
    glewReported = glewUsable(code);
    return glewReported;
}

// Both are needed: OpenGL 2.0 for the GLSL programs and the extension for the vertex arrays
// initialise builds.
bool GLESDrawer::isSupported() {
    glewReady();
    return GLEW_VERSION_2_0 && glewIsSupported("GL_ARB_vertex_array_object");
}

// Shaders and FrameBuffer both test OpenGL 2.0 alone, and any other feature answers false. Each
// call logs its answer, so every loadShader adds a log line.
bool GLESDrawer::canSupport(Feature feature) {
    glewReady();
    bool answer = false;
    switch (feature) {
    case Shaders:
        answer = GLEW_VERSION_2_0;
        RVT_LOG(L"GLESDrawer: canSupport(Shaders): " << (answer ? L"1" : L"0"));
        break;
    case FrameBuffer:
        answer = GLEW_VERSION_2_0;
        RVT_LOG(L"GLESDrawer: canSupport(FrameBuffer): " << (answer ? L"1" : L"0"));
        break;
    case VertexArrayObjects:
        answer = glewIsSupported("GL_ARB_vertex_array_object");
        RVT_LOG(L"GLESDrawer: canSupport(VertexArrayObjects): " << (answer ? L"1" : L"0"));
        break;
    default:
        break;
    }
    return answer;
}

// [SECTION] initialise

void GLESDrawer::initialise(int windowWidth, int windowHeight, AppSettings& settings) {
    // The fitted drawing size becomes the projection's extents below, and the window size is kept
    // for getWindowSize.
    const DrawingAreaFit fit = fitAndLogDrawingArea(windowWidth, windowHeight, settings, L"GLESDrawer");
    windowSize = fit.windowSize;
    drawingAreaSize = fit.drawingSize;

    glewReady();

    // Zeroed first, so a query that writes nothing logs 0 rather than a previous value.
    maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    RVT_LOG(L"GLESDrawer: GL_MAX_TEXTURE_SIZE = " << maxTextureSize);

    setFittedViewport(fit, L"GLESDrawer");
    glGetIntegerv(GL_VIEWPORT, gl.viewport);
    // The float viewport keeps the fitted values, while gl.viewport holds what OpenGL actually
    // accepted.
    viewport.x = fit.viewportX;
    viewport.y = fit.viewportY;
    viewport.width = fit.viewportWidth;
    viewport.height = fit.viewportHeight;

    RVT_LOG(L"GLESDrawer: Loading default shader.");
    // If the built-in pair fails, currentShader stays the constructor's program-0 record and
    // builtInProgram stays 0, so hasProgram is false and nothing is drawn.
    if (loadShader(defaultVertexShader, defaultFragmentShader, defaultShaderName)) {
        RVT_LOG(L"GLESDrawer: Default shader loaded.");
        // builtInProgram lets the fill paths tell when the built-in program is current.
        builtInProgram = shaders[defaultShaderName].program;
        // Without the twin every fill draws with the built-in program.
        const BuiltProgram plain =
            buildShaderProgram(plainVertexShader, plainFragmentShader, L"", attributeLocations, nullptr);
        // The twin is kept out of shaders, so useShader can never choose it. A program that was
        // made but failed to link is deleted, and plainShader stays at program 0, which
        // warmUpPlainProgram and the fill path check.
        if (plain.built)
            plainShader = DrawerShader(plain.program);
        else if (plain.program != 0)
            glDeleteProgram(plain.program);
        useShader(defaultShaderName);
    } else {
        RVT_LOG(L"GLESDrawer: Could not load default shader. Will not be able to draw anything :(");
    }

    // Every GL object below needs OpenGL 2.0 and vertex array objects.
    const bool canBuild = GLEW_VERSION_2_0 && glGenVertexArrays && glGenBuffers;
    // GLEW leaves glGenVertexArrays and glGenBuffers null when the driver lacks them; calling them
    // would crash.
    if (canBuild) {
        // Rectangles: the unit square, with opaque black vertex colours for
        // fills (the plain colour mixes them in at weight 0) and streamed
        // ones for gradients.
        GLuint squareBuffer = 0;
        // No member keeps squareBuffer or blackBuffer; they live on only through the vertex arrays
        // that reference them.
        glGenBuffers(1, &squareBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, squareBuffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof(unitSquare), unitSquare, GL_STATIC_DRAW);
        // Four RGBA vertices of (0, 0, 0, 1). The gradient buffer starts with the same 16 floats
        // and is then streamed over.
        const float black[16] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
        GLuint blackBuffer = 0;
        glGenBuffers(1, &blackBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, blackBuffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof(black), black, GL_STATIC_DRAW);
        glGenBuffers(1, &gradientColourBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, gradientColourBuffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof(black), black, GL_STREAM_DRAW);
        // A vertex attribute pointer records whichever buffer is bound to GL_ARRAY_BUFFER at the
        // call. That is why the square buffer and the colour buffer are bound in turn before each
        // pointer. The strides 8 and 16 are two and four floats.
        for (const auto& rectangle : {std::make_pair(&fillArray, blackBuffer),
                                      std::make_pair(&gradientArray, gradientColourBuffer)}) {
            glGenVertexArrays(1, rectangle.first);
            glBindVertexArray(*rectangle.first);
            glBindBuffer(GL_ARRAY_BUFFER, squareBuffer);
            glVertexAttribPointer(positionAttribute, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
            glBindBuffer(GL_ARRAY_BUFFER, rectangle.second);
            glVertexAttribPointer(colourAttribute, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
            glEnableVertexAttribArray(positionAttribute);
            glEnableVertexAttribArray(colourAttribute);
        }
        // Unbinding the array while resetting the cached boundArray keeps bindArray's skip in step
        // with OpenGL; a stale cache would skip a needed bind.
        glBindVertexArray(0);
        gl.boundArray = 0;
        RVT_LOG(L"GLESDrawer: fillRect() VAO initialised.");

        // Sub-images and tiles: the unit square with streamed texture coordinates.
        glGenVertexArrays(1, &subImageArray);
        // The streamed texture coordinates start as the unit square, which covers the whole
        // texture.
        glBindVertexArray(subImageArray);
        glBindBuffer(GL_ARRAY_BUFFER, squareBuffer);
        glVertexAttribPointer(positionAttribute, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
        glEnableVertexAttribArray(positionAttribute);
        glGenBuffers(1, &subImageTexCoordBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, subImageTexCoordBuffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof(unitSquare), unitSquare, GL_STREAM_DRAW);
        glVertexAttribPointer(texCoordAttribute, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
        glEnableVertexAttribArray(texCoordAttribute);
        glBindVertexArray(0);
        gl.boundArray = 0;
        RVT_LOG(L"GLESDrawer: drawSubImage()/drawTiledImage() VAO initialised.");

        // Connected lines: room for 64 points.
        const size_t points = 64;
        // 64 points give 128 vertices of 6 floats each (x, y, r, g, b, a), or 768 floats.
        // getLineVertexRoom divides by 12 and so gives back 64.
        lineVertices.clear();
        for (size_t i = 0; i < points * 2; ++i)
            lineVertices.insert(lineVertices.end(), {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f});
        std::vector<float> texCoords;
        // 32 pairs of 8 floats each add 4 vertices apiece, (0,0), (1,0), (0,1), (1,1). That is 128
        // texture vertices, one for each line vertex.
        lineTexCoordPairs = points / 2;
        for (size_t i = 0; i < lineTexCoordPairs; ++i)
            texCoords.insert(texCoords.end(), {0, 0, 1, 0, 0, 1, 1, 1});
        glGenVertexArrays(1, &lineArray);
        glBindVertexArray(lineArray);
        glGenBuffers(1, &lineTexCoordBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, lineTexCoordBuffer);
        // The texture coordinates never change, so the buffer is static. The vertex buffer below
        // is streamed, and its colour starts 8 bytes into each 24-byte vertex.
        glBufferData(GL_ARRAY_BUFFER, texCoords.size() * sizeof(float), texCoords.data(), GL_STATIC_DRAW);
        glVertexAttribPointer(texCoordAttribute, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
        glEnableVertexAttribArray(texCoordAttribute);
        glGenBuffers(1, &lineVertexBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, lineVertexBuffer);
        glBufferData(GL_ARRAY_BUFFER, lineVertices.size() * sizeof(float), lineVertices.data(), GL_STREAM_DRAW);
        glVertexAttribPointer(positionAttribute, 2, GL_FLOAT, GL_FALSE, 24, nullptr);
        glVertexAttribPointer(colourAttribute, 4, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(8));
        glEnableVertexAttribArray(positionAttribute);
        glEnableVertexAttribArray(colourAttribute);
        glBindVertexArray(0);
        gl.boundArray = 0;
        RVT_LOG(L"GLESDrawer: Connected line VAO initialised.");
    }

    // The frame buffer takes the drawing-area size, not the window's.
    if (canBuild && canSupport(FrameBuffer)) {
        // OpenGL 3.0's entry points (GLImmediateDrawer takes the extension's).
        const FrameBufferObjects made = makeFrameBuffer(drawingAreaSize, false, L"GLESDrawer");
        frameBuffer = made.frameBuffer;
        GLESDrawerImage image;
        // Only the DrawerImage part is copied; the GLESDrawerImage fields keep their zero
        // defaults.
        static_cast<DrawerImage&>(image) = made.image;  // no quad of its own
        images.emplace(getFrameBufferImageName(), image);
    }

    projection.setOrtho(0.0f, drawingAreaSize.x, drawingAreaSize.y, 0.0f);
    // The projection is given to the current record and then sent by uploadGiven, but only if that
    // record's program is in use.
    giveProjection();
    uploadGiven();

    glDisable(GL_DEPTH_TEST);
    // The sources are premultiplied: the result is the source plus the destination times (1 −
    // source alpha). An opaque source therefore replaces the target, which matches the initial
    // opaqueReplaces.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    // Runs after the blending and depth state are set, so the warm-up draw sees the state the
    // first frame will use.
    warmUpPlainProgram();

    // The line sprite is loaded from bytes held in memory, and only when no image of that name is
    // stored yet.
    if (images.find(L"-default-line-") == images.end()) {
        SDL2_0ImageLoader loader;
        LoadedImage sprite = loader.loadFromMemory(rvtDefaultLineSprite, lineSpriteSize);
        loadSingleImage(sprite.pixels, static_cast<int>(sprite.width), static_cast<int>(sprite.height),
                        L"-default-line-");
    }
}

// A software rasteriser compiles a program for the drawing state at its
// first draw, which would fall into the first frame. One draw of the plain
// twin in the loading screen's state, with its matrices still 0 so that
// every vertex collapses and no pixel is touched, does it here instead
// (under callgrind the loading screen's first frame takes 31 M instructions
// with it, 289 M without).
void GLESDrawer::warmUpPlainProgram() {
    // Without the twin or the fill array there is nothing to warm up.
    if (plainShader.program == 0 || fillArray == 0) return;
    glUseProgram(plainShader.program);
    glBindVertexArray(fillArray);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
    gl.boundArray = 0;
    // The current shader's program is back in use, so gl.programInUse, which was never changed, is
    // correct again.
    glUseProgram(currentShader->program);
}

// [SECTION] Shaders

namespace {

// Bit for bit, so that a NaN given twice is sent once.
bool sameValues(const float* a, const float* b, int n) { return std::memcmp(a, b, sizeof(float) * n) == 0; }

// Skips a location of -1 and a value the program already holds, then records what was sent.
void sendMatrix(int location, float* held, const float* wanted) {
    if (location < 0 || sameValues(held, wanted, 16)) return;
    glUniformMatrix4fv(location, 1, GL_FALSE, wanted);
    std::copy(wanted, wanted + 16, held);
}

void sendFloat(int location, float& held, float wanted) {
    if (location < 0 || sameValues(&held, &wanted, 1)) return;
    glUniform1f(location, wanted);
    held = wanted;
}

}  // namespace

// held caches each program's uniforms, so drawing twice with one colour sends glUniform4f only
// once. A program's held values persist while others are in use.
void GLESDrawer::uploadUniforms(DrawerShader& target, const ProgramUniforms& wanted) {
    ProgramUniforms& held = target.held;
    sendMatrix(target.projectionLocation, held.projection, wanted.projection);
    sendMatrix(target.modelViewLocation, held.modelView, wanted.modelView);
    if (target.colourLocation >= 0 && !sameValues(held.colour, wanted.colour, 4)) {
        glUniform4f(target.colourLocation, wanted.colour[0], wanted.colour[1], wanted.colour[2], wanted.colour[3]);
        std::copy(wanted.colour, wanted.colour + 4, held.colour);
    }
    sendFloat(target.textureExistsLocation, held.textureExists, wanted.textureExists);
    sendFloat(target.useVertexColourLocation, held.useVertexColour, wanted.useVertexColour);
    // The locations of others are the target's own only in its own record.
    if (&wanted != &target.given) return;
    // held.others[location] inserts 0 for a location never sent. A first wanted value of 0 is
    // therefore skipped, which is right because a newly linked program holds 0.
    for (const auto& uniform : wanted.others) sendFloat(uniform.first, held.others[uniform.first], uniform.second);
}

// While the plain twin or no known record is in use, nothing is sent; the given values wait until
// the current program is in use again.
void GLESDrawer::uploadGiven() {
    if (gl.programInUse == currentShader) uploadUniforms(*currentShader, currentShader->given);
}

bool GLESDrawer::loadShader(const std::wstring& vertexSource, const std::wstring& fragmentSource,
                            const std::wstring& name) {
    RVT_LOG(L"GLESDrawer: Loading shader " << name);
    if (!canSupport(Shaders)) {
        RVT_LOG(L"GLESDrawer: System does not support shaders. Shader " << name << L" not loaded.");
        return false;
    }
    const ShaderBuildLog log{L"GLESDrawer", false};
    const GLuint program = buildShaderProgram(vertexSource, fragmentSource, name, attributeLocations, &log).program;
    // Only a program that could not be made at all is refused here.
    if (program == 0) return false;

    // A name already stored keeps its program; the new one is not needed.
    if (!shaders.emplace(name, DrawerShader(program)).second) glDeleteProgram(program);
    RVT_LOG(L"GLESDrawer: Shader " << name << L" loaded.");
    return true;
}

void GLESDrawer::registerUniform(const std::wstring& name) {
    // missingShader has no program to look names up in.
    if (currentShader == &missingShader) return;
    std::string utf8;
    UTF8File::wstringToChar(name, utf8, true);
    // Registering a name again overwrites its location. A location of -1 is stored as well, and
    // setUniform ignores it.
    currentShader->uniforms[name] = glGetUniformLocation(currentShader->program, utf8.c_str());
}

void GLESDrawer::releaseShader(const std::wstring& name) {
    RVT_LOG(L"GLESDrawer: Releasing shader " << name);
    auto found = shaders.find(name);
    if (found == shaders.end()) {
        RVT_LOG(L"GLESDrawer: Could not find shader " << name << L" to release.");
        return;
    }
    // Every reference to the record is cleared before the erase, because the erase ends the
    // record's address. builtInProgram 0 turns off the built-in-only fill shortcuts.
    glDeleteProgram(found->second.program);
    if (found->second.program == builtInProgram) builtInProgram = 0;
    if (gl.programInUse == &found->second) gl.programInUse = nullptr;
    if (currentShader == &found->second) currentShader = &missingShader;
    shaders.erase(found);
    RVT_LOG(L"GLESDrawer: Shader " << name << L" released.");
}

void GLESDrawer::useShader(const std::wstring& name) {
    // An unknown name selects missingShader, and glUseProgram(0) then leaves no program in use.
    auto found = shaders.find(name.empty() ? std::wstring(defaultShaderName) : name);
    currentShader = found == shaders.end() ? &missingShader : &found->second;
    glUseProgram(currentShader->program);
    // programInUse is set before uploadGiven, whose check it satisfies, so the record's given
    // values reach the new program.
    gl.programInUse = currentShader;
    uploadGiven();
}

void GLESDrawer::setUniform(const std::wstring& name, float value) {
    DrawerShader& shader = *currentShader;
    auto found = shader.uniforms.find(name);
    if (found == shader.uniforms.end() || found->second < 0) return;
    const int location = found->second;
    // A registered name at a shared float location writes the given record itself, so
    // uploadUniforms' cache stays right. For example, "rvtTextureExists" ends up in
    // given.textureExists rather than in others.
    if (location == shader.textureExistsLocation)
        shader.given.textureExists = value;
    else if (location == shader.useVertexColourLocation)
        shader.given.useVertexColour = value;
    else if (location == shader.projectionLocation || location == shader.modelViewLocation ||
             location == shader.colourLocation || location == shader.baseTextureLocation)
        return;  // not floats: OpenGL would refuse the value
    else
        shader.given.others[location] = value;
    // Sent at once if the program is in use, otherwise when it is next chosen.
    uploadGiven();
}

// [SECTION] Blending

void GLESDrawer::setBlendMode(int mode) {
    // Mode 0 blends straight alpha, where alpha 1 replaces the target. Mode 1 adds the source, so
    // an opaque fill never replaces the target there.
    if (mode == 0) {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBlendEquation(GL_FUNC_ADD);
        gl.opaqueReplaces = true;
    } else if (mode == 1) {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glBlendEquation(GL_FUNC_ADD);
        gl.opaqueReplaces = false;
    } else {
        auto found = customBlendModes.find(mode);
        // An unknown or null mode is logged and leaves the blending and opaqueReplaces as they
        // were.
        if (found == customBlendModes.end() || !found->second) {
            RVT_LOG(L"GLESDrawer: Could not find custom blend mode: " << mode);
        } else {
            found->second->apply();
            // A custom mode's factors are not known here, so opaqueReplaces is turned off and
            // fills are always drawn.
            gl.opaqueReplaces = false;
        }
    }
}

// emplace keeps the first mode for a repeated id. The pointer is stored as given, null included,
// and setBlendMode reports a null one.
void GLESDrawer::addCustomBlendMode(int id, CustomBlendMode* mode) { customBlendModes.emplace(id, mode); }

// [SECTION] Frames and sizes

void GLESDrawer::clear() {
    // Opaque fills turned into scissored clears change the clear colour, so it is set back each
    // frame.
    setClearColour(frameClearColour);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Each frame starts from the identity model-view, which is given and sent.
    modelView.loadIdentity();
    giveModelView();
    uploadGiven();
}

// Called once a frame, which is what makes a text mesh's age count frames.
void GLESDrawer::endFrame() {
    gl.boundTexture = 0;
    modelView.clear();
    ageTextMeshes();
}

void GLESDrawer::reservedHook(uint32_t) {}

std::wstring GLESDrawer::getFrameBufferImageName() { return L"-frame-buffer-image-"; }

TwoFloats& GLESDrawer::getDrawingAreaSize() { return drawingAreaSize; }

TwoFloats& GLESDrawer::getWindowSize() { return windowSize; }

void GLESDrawer::setClearColour(const float* colour) {
    // The comparison is bitwise against the cache, so glClearColor is skipped when the colour is
    // unchanged.
    if (sameValues(gl.clearColour, colour, 4)) return;
    glClearColor(colour[0], colour[1], colour[2], colour[3]);
    std::copy(colour, colour + 4, gl.clearColour);
}
