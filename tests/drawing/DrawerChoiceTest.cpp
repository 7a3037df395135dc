// Which renderer the game makes, and GLESDrawer on contexts other than the
// usual GLX one. Each executable built from this file runs in a process of
// its own, so GLEW's once-per-process set-up is still to come when the test
// starts: VQ_CONTEXT selects the context ("offscreen": SDL's EGL driver
// without X; "gl15": Mesa limited to OpenGL 1.5).
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "GLTestWindow.h"
#include "drawing/GLImmediateDrawer.h"

using vqtest::LogWatch;

namespace {

#if defined(VQ_CONTEXT_OFFSCREEN)

TEST(DrawerChoice, OnAnEglContextGlewFailsToFindGlxAndDrawingStillWorks) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    vqtest::GLTestWindow window(64, 64);
    ASSERT_TRUE(window.ok()) << window.error();
    AppSettings settings;
    settings.designWidth = 64;
    settings.designHeight = 64;

    LogWatch choice;
    std::shared_ptr<Drawer> fixed = settings.createDrawer(L"GLImmediateDrawer");
    EXPECT_NE(std::dynamic_pointer_cast<GLImmediateDrawer>(fixed), nullptr);
    EXPECT_FALSE(choice.contains("GLEW")) << "the fixed-function name skips the support test";
    // GLEW reports no GLX display here but has loaded the entry points: the
    // fixed-function renderer logs that and draws.
    fixed->initialise(64, 64, settings);
    EXPECT_TRUE(choice.contains("GLImmediateDrawer: Could not initialise GLEW: "));
    fixed->clear();
    fixed->fillRect(TwoFloats(8, 8), TwoFloats(16, 16), ThreeFloats(0, 1, 0), 1.0f);
    std::vector<unsigned char> fixedPixels;
    fixed->readScreenPixels(fixedPixels);
    EXPECT_EQ(vqtest::pixelAt(fixedPixels, 64, 64, 10, 10).g, 255);
    EXPECT_EQ(vqtest::pixelAt(fixedPixels, 64, 64, 30, 30).g, 0);
    choice = LogWatch();

    for (const wchar_t* name : {L"", L"0", L"glimmediatedrawer", L"Anything"}) {
        std::shared_ptr<Drawer> drawer = settings.createDrawer(name);
        EXPECT_NE(std::dynamic_pointer_cast<GLESDrawer>(drawer), nullptr);
    }
    EXPECT_TRUE(choice.contains("GLESDrawer: Could not initialise GLEW: "));
    EXPECT_FALSE(choice.contains("GLESDrawer not supported."));

    std::shared_ptr<Drawer> drawer = settings.createDrawer(L"");
    drawer->initialise(64, 64, settings);
    drawer->clear();
    drawer->fillRect(TwoFloats(8, 8), TwoFloats(16, 16), ThreeFloats(0, 1, 0), 1.0f);
    drawer->drawLine(L"", TwoFloats(48, 0), TwoFloats(48, 64), ThreeFloats(1, 1, 1), 1.0f);
    std::vector<unsigned char> pixels;
    drawer->readScreenPixels(pixels);
    EXPECT_EQ(vqtest::pixelAt(pixels, 64, 64, 10, 10).g, 255);
    EXPECT_EQ(vqtest::pixelAt(pixels, 64, 64, 48, 30).r, 255);
    EXPECT_EQ(vqtest::pixelAt(pixels, 64, 64, 30, 30).g, 0);
}

#elif defined(VQ_CONTEXT_GL15)

TEST(DrawerChoice, WithoutOpenGL2TheGameFallsBackAndShadersAreRefused) {
    setenv("MESA_GL_VERSION_OVERRIDE", "1.5", 1);
    vqtest::GLTestWindow window(64, 64);
    ASSERT_TRUE(window.ok()) << window.error();
    AppSettings settings;
    LogWatch log;
    std::shared_ptr<Drawer> drawer = settings.createDrawer(L"");
    EXPECT_NE(std::dynamic_pointer_cast<GLImmediateDrawer>(drawer), nullptr);
    EXPECT_TRUE(log.contains("GLESDrawer not supported. Falling back to GLImmediateDrawer"));

    // The fallback draws on this context: fills, images and lines.
    settings.designWidth = 64;
    settings.designHeight = 64;
    drawer->initialise(64, 64, settings);
    EXPECT_TRUE(log.contains("GLImmediateDrawer: Frame buffer initialised."));
    drawer->loadSingleImage(vqtest::solidImage(8, 8, 0, 0, 255), 8, 8, L"Blue");
    drawer->clear();
    drawer->fillRect(TwoFloats(8, 8), TwoFloats(16, 16), ThreeFloats(0, 1, 0), 1.0f);
    drawer->drawImage(L"Blue", TwoFloats(40, 8), TwoFloats(1, 1), ThreeFloats(1, 1, 1), 1.0f);
    drawer->drawLine(L"", TwoFloats(48, 30), TwoFloats(48, 64), ThreeFloats(1, 1, 1), 1.0f);
    std::vector<unsigned char> pixels;
    drawer->readScreenPixels(pixels);
    EXPECT_EQ(vqtest::pixelAt(pixels, 64, 64, 10, 10).g, 255);
    EXPECT_EQ(vqtest::pixelAt(pixels, 64, 64, 44, 12).b, 255);
    EXPECT_EQ(vqtest::pixelAt(pixels, 64, 64, 48, 40).r, 255);
    EXPECT_EQ(vqtest::pixelAt(pixels, 64, 64, 30, 40).g, 0);
    LogWatch immediateShader;
    EXPECT_FALSE(drawer->loadShader(L"void main() {}", L"void main() {}", L"Tint"));
    EXPECT_TRUE(immediateShader.contains(
        "GLImmediateDrawer: System does not support shaders. Shader Tint not loaded."));
    drawer->useShader(L"");  // no program to leave: nothing is called

    GLESDrawer gles;
    EXPECT_FALSE(gles.canSupport(Drawer::Shaders));
    EXPECT_TRUE(log.contains("GLESDrawer: canSupport(Shaders): 0"));
    LogWatch shader;
    EXPECT_FALSE(gles.loadShader(L"void main() {}", L"void main() {}", L"Tint"));
    EXPECT_TRUE(shader.contains("GLESDrawer: System does not support shaders. Shader Tint not loaded."));
}

#endif

}  // namespace
