// GLImmediateDrawer: set-up, state, shaders, blending and the per-frame calls.
#include <GL/glew.h>

#include "drawing/GLImmediateDrawer.h"

#include <GL/glu.h>

#include "AppSettings.h"
#include "SDL2.0Backend/SDL2.0ImageLoader.h"
#include "drawing/DrawingArea.h"
#include "drawing/FreetypeFontAtlas.h"
#include "helper/DebugFile.h"
#include "helper/UTF8File.h"

namespace {

// The OpenGL 2.0 entry points loadShader, useShader and setUniform call.
bool hasShaderEntryPoints() {
    // Each pointer is non-null only when GLEW found that entry point.
    return glCreateShader && glShaderSource && glCompileShader && glGetShaderiv && glCreateProgram &&
           glAttachShader && glLinkProgram && glGetProgramiv && glGetUniformLocation && glUseProgram &&
           glUniform1i && glUniform1f && glDeleteProgram;
}

}  // namespace

// [SECTION] Construction

GLImmediateDrawer::GLImmediateDrawer()
    : fontAtlasCreator(&FreetypeFontAtlas::creator), lineSpriteSize(rvtDefaultLineSpriteSize) {
    // Stores the fixed-function pipeline as a shader with the empty name and program 0.
    shaders.emplace(L"", DrawerShader());
}

GLImmediateDrawer::~GLImmediateDrawer() = default;

// [SECTION] initialise

void GLImmediateDrawer::initialise(int windowWidth, int windowHeight, AppSettings& settings) {
    const DrawingAreaFit fit = fitAndLogDrawingArea(windowWidth, windowHeight, settings, L"GLImmediateDrawer");
    windowSize = fit.windowSize;
    drawingAreaSize = fit.drawingSize;

    // Every initialise reports the process's GLEW set-up.
    logGlewSetUp(L"GLImmediateDrawer", setUpGlew());

    maxTextureSize = 0;
    // Read for loadFont, which refuses font atlases larger than this.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    RVT_LOG(L"GLImmediateDrawer: GL_MAX_TEXTURE_SIZE = " << maxTextureSize);
    GLint proxyWidth = 0;
    // A proxy query allocates nothing. GL reports width 0 when it cannot take a 2048 by 2048 RGBA
    // texture.
    glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA, 2048, 2048, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &proxyWidth);
    RVT_LOG(L"GLImmediateDrawer: GL_TEXTURE_WIDTH = " << proxyWidth);

    setFittedViewport(fit, L"GLImmediateDrawer");
    // Kept so resetViewport and setViewport can return to, or map into, this pixel rectangle.
    viewport.x = fit.viewportX;
    viewport.y = fit.viewportY;
    viewport.width = fit.viewportWidth;
    viewport.height = fit.viewportHeight;

    // The extension's entry points (GLESDrawer takes OpenGL 3.0's); without
    // them there is no frame buffer, and binding it later does nothing.
    if (glGenFramebuffersEXT && glBindFramebufferEXT && glGenRenderbuffersEXT && glBindRenderbufferEXT &&
        glRenderbufferStorageEXT && glFramebufferRenderbufferEXT && glFramebufferTexture2DEXT &&
        glCheckFramebufferStatusEXT) {
        const FrameBufferObjects made = makeFrameBuffer(drawingAreaSize, true, L"GLImmediateDrawer");
        frameBuffer = made.frameBuffer;
        images.emplace(getFrameBufferImageName(), made.image);
        // Clears the cache so the next draw binds again, rather than trusting a binding the
        // creation could have changed.
        boundTexture = 0;
    } else {
        RVT_LOG(L"GLImmediateDrawer: Could not create frame buffer.");
    }

    setProjection(drawingAreaSize.x, drawingAreaSize.y);
    // setProjection leaves the model-view current, so this resets the model-view.
    glLoadIdentity();

    glShadeModel(GL_SMOOTH);
    glClearDepth(1.0);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    // The source factor 1 expects premultiplied colours, which is what setColour sends.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    // images persists across initialise calls, so the default line sprite is loaded only the first
    // time.
    if (images.find(L"-default-line-") == images.end()) {
        SDL2_0ImageLoader loader;
        LoadedImage sprite = loader.loadFromMemory(rvtDefaultLineSprite, lineSpriteSize);
        loadSingleImage(sprite.pixels, static_cast<int>(sprite.width), static_cast<int>(sprite.height),
                        L"-default-line-");
    }
}

// Projection: origin top left, y down, width x height units; the model-view
// stays the current matrix.
void GLImmediateDrawer::setProjection(float width, float height) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Top and bottom are swapped, so y grows downward from the top-left corner.
    gluOrtho2D(0.0, width, height, 0.0);
    glMatrixMode(GL_MODELVIEW);
}

// Features not listed in the switch answer false.
bool GLImmediateDrawer::canSupport(Feature feature) {
    bool answer = false;
    switch (feature) {
    case Shaders:
        answer = glUniform1iARB != nullptr;
        RVT_LOG(L"GLImmediateDrawer: canSupport(Shaders): " << (answer ? L"1" : L"0"));
        break;
    case FrameBuffer:
        answer = true;
        RVT_LOG(L"GLImmediateDrawer: canSupport(FrameBuffer): 1");
        break;
    case VertexArrayObjects:
        answer = true;
        RVT_LOG(L"GLImmediateDrawer: canSupport(VertexArrayObjects): 1");
        break;
    default:
        break;
    }
    return answer;
}

// [SECTION] Shaders

bool GLImmediateDrawer::loadShader(const std::wstring& vertexSource, const std::wstring& fragmentSource,
                                   const std::wstring& name) {
    RVT_LOG(L"GLImmediateDrawer: Loading shader " << name);
    // The extension's entry point alone does not make the OpenGL 2.0 calls
    // below callable.
    if (!canSupport(Shaders) || !hasShaderEntryPoints()) {
        RVT_LOG(L"GLImmediateDrawer: System does not support shaders. Shader " << name << L" not loaded.");
        return false;
    }
    // No attribute is bound: the fixed-function inputs feed the program.
    const ShaderBuildLog log{L"GLImmediateDrawer", true};
    // Program 0 means the build failed; nothing is stored and the call returns false.
    const GLuint program = buildShaderProgram(vertexSource, fragmentSource, name, {}, &log).program;
    if (program == 0) return false;
    DrawerShader record;
    record.program = program;
    // GL gives -1 when "base" is not an active uniform, and glUniform1i ignores location -1.
    record.baseLocation = glGetUniformLocation(program, "base");

    // A name already stored keeps its program; the new one is not needed.
    if (!shaders.emplace(name, record).second) glDeleteProgram(program);
    RVT_LOG(L"GLImmediateDrawer: Shader " << name << L" loaded.");
    return true;
}

// Acts on the current shader only. An unknown uniform is still stored with location -1, which
// glUniform1f ignores.
void GLImmediateDrawer::registerUniform(const std::wstring& name) {
    auto found = shaders.find(currentShader);
    if (found == shaders.end() || found->second.program == 0) return;
    std::string utf8;
    UTF8File::wstringToChar(name, utf8, true);
    found->second.uniforms[name] = glGetUniformLocation(found->second.program, utf8.c_str());
}

void GLImmediateDrawer::releaseShader(const std::wstring& name) {
    RVT_LOG(L"GLImmediateDrawer: Releasing shader " << name);
    auto found = shaders.find(name);
    if (found == shaders.end()) {
        RVT_LOG(L"GLImmediateDrawer: Could not find shader " << name << L" to release.");
        return;
    }
    // currentShader is left as it is. After releasing the current shader, setUniform and
    // bindTexture find nothing for it.
    if (found->second.program != 0) glDeleteProgram(found->second.program);
    shaders.erase(found);
    RVT_LOG(L"GLImmediateDrawer: Shader " << name << L" released.");
}

void GLImmediateDrawer::useShader(const std::wstring& name) {
    // Remembered even when no shader has this name; the program is then 0.
    currentShader = name;
    auto found = shaders.find(name);
    const GLuint program = found == shaders.end() ? 0 : found->second.program;
    if (glUseProgram) glUseProgram(program);
}

void GLImmediateDrawer::setUniform(const std::wstring& name, float value) {
    auto shader = shaders.find(currentShader);
    if (shader == shaders.end() || shader->second.program == 0) return;
    auto found = shader->second.uniforms.find(name);
    if (found != shader->second.uniforms.end()) glUniform1f(found->second, value);
}

// [SECTION] Blending

void GLImmediateDrawer::setBlendMode(int mode) {
    // Mode 0 is alpha blending and mode 1 is additive. Both reset the equation to addition when
    // the entry point exists.
    if (mode == 0 || mode == 1) {
        glBlendFunc(GL_SRC_ALPHA, mode == 0 ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
        if (glBlendEquation) glBlendEquation(GL_FUNC_ADD);
        return;
    }
    auto found = customBlendModes.find(mode);
    // A missing id and a null pointer both log and leave the blending unchanged.
    if (found == customBlendModes.end() || !found->second)
        RVT_LOG(L"GLImmediateDrawer: Could not find custom blend mode: " << mode);
    else
        found->second->apply();
}

// A duplicate id keeps the mode registered first.
void GLImmediateDrawer::addCustomBlendMode(int id, CustomBlendMode* mode) { customBlendModes.emplace(id, mode); }

// [SECTION] Frames and sizes

void GLImmediateDrawer::clear() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Resets the model-view each frame, so translate, scale and rotate calls do not pile up across
    // frames.
    glLoadIdentity();
}

// The next frame's first draw binds its texture even if it is the same one.
void GLImmediateDrawer::endFrame() { boundTexture = 0; }

void GLImmediateDrawer::readScreenPixels(std::vector<unsigned char>& pixels) { readWindowPixels(windowSize, pixels); }

void GLImmediateDrawer::reservedHook(uint32_t) {}

std::wstring GLImmediateDrawer::getFrameBufferImageName() { return L"-frame-buffer-image-"; }

TwoFloats& GLImmediateDrawer::getDrawingAreaSize() { return drawingAreaSize; }

TwoFloats& GLImmediateDrawer::getWindowSize() { return windowSize; }
