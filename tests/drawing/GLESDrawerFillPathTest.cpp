// The shader renderer's cheaper ways to fill (a plain program without the
// texture lookup, and a scissored clear for opaque axis-aligned fills) must
// reach exactly the pixels of the built-in program. Each scene is drawn once
// with the built-in shader current and once with a copy of it under another
// name, which the renderer draws like any user program; the two read-backs
// must be equal byte for byte. A scene that switches programs is handed the
// name that selects the program under test ("" or the copy's).
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "GLTestWindow.h"

namespace {

const ThreeFloats white(1, 1, 1);

// The built-in pair's sources, for a copy of it under another name.
const wchar_t* const referenceVertex = GLESDrawer::builtInVertexSource();
const wchar_t* const referenceFragment = GLESDrawer::builtInFragmentSource();

using Scene = std::function<void(GLESDrawer&)>;
using SwitchingScene = std::function<void(GLESDrawer&, const std::wstring& self)>;

class GLESDrawerFillPath : public ::testing::Test {
protected:
    // The scene on a fresh renderer of a w x h window showing a drawing area
    // of dw x dh, with the built-in shader or with its copy.
    std::vector<unsigned char> render(const SwitchingScene& scene, bool reference, int w = 256, int h = 256,
                                      int dw = 256, int dh = 256, int ratioMode = 2) {
        vqtest::GLTestWindow& window = vqtest::GLTestWindow::shared(w, h);
        EXPECT_TRUE(window.ok()) << window.error();
        AppSettings settings;
        settings.designWidth = dw;
        settings.designHeight = dh;
        settings.ratioMode = ratioMode;
        GLESDrawer drawer;
        drawer.initialise(w, h, settings);
        drawer.loadSingleImage(checker(), 16, 16, L"Checker");
        // Another user program for scenes that switch away and back.
        EXPECT_TRUE(drawer.loadShader(referenceVertex, referenceFragment, L"Other"));
        if (reference) {
            EXPECT_TRUE(drawer.loadShader(referenceVertex, referenceFragment, L"Reference"));
            drawer.useShader(L"Reference");
            drawer.resetViewport();
        }
        drawer.clear();
        scene(drawer, reference ? L"Reference" : L"");
        drawer.endFrame();
        std::vector<unsigned char> pixels;
        drawer.readScreenPixels(pixels);
        return pixels;
    }

    void expectSamePixels(const Scene& scene, int w = 256, int h = 256, int dw = 256, int dh = 256,
                          int ratioMode = 2) {
        expectSamePixels([&](GLESDrawer& d, const std::wstring&) { scene(d); }, w, h, dw, dh, ratioMode);
    }

    void expectSamePixels(const SwitchingScene& scene, int w = 256, int h = 256, int dw = 256, int dh = 256,
                          int ratioMode = 2) {
        expectEqualPixels(render(scene, false, w, h, dw, dh, ratioMode), render(scene, true, w, h, dw, dh, ratioMode),
                          w, h);
    }

    static void expectEqualPixels(const std::vector<unsigned char>& pixels, const std::vector<unsigned char>& reference,
                                  int w, int h) {
        ASSERT_EQ(pixels.size(), reference.size());
        size_t differing = 0, first = pixels.size();
        for (size_t i = 0; i < pixels.size(); ++i)
            if (pixels[i] != reference[i]) {
                ++differing;
                if (first == pixels.size()) first = i;
            }
        EXPECT_EQ(differing, 0u) << "first at pixel " << first / 3 % static_cast<size_t>(w) << ", "
                                 << h - 1 - static_cast<int>(first / 3 / static_cast<size_t>(w))
                                 << " (from the top): " << int(pixels[first]) << " against "
                                 << int(reference[first]);
        bool anyLit = false;
        for (unsigned char c : reference) anyLit |= c != 0;
        EXPECT_TRUE(anyLit) << "the scene drew nothing";
    }

    // A 16 x 16 image of bright and dim squares with partly clear texels.
    static unsigned char* checker() {
        unsigned char* p = new unsigned char[16 * 16 * 4];
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                unsigned char* t = p + (y * 16 + x) * 4;
                const bool bright = ((x / 4) + (y / 4)) % 2 == 0;
                const unsigned char a = x < 2 ? 128 : 255;
                t[0] = static_cast<unsigned char>((bright ? 250 : 40) * a / 255);
                t[1] = static_cast<unsigned char>((bright ? 200 : 90) * a / 255);
                t[2] = static_cast<unsigned char>((bright ? 30 : 160) * a / 255);
                t[3] = a;
            }
        return p;
    }

    // Textured ground under the fills, so a fill that blends where it
    // should replace (or the reverse) shows.
    static void ground(GLESDrawer& d) {
        d.drawImage(L"Checker", TwoFloats(0, 0), TwoFloats(16, 16), white, 1.0f);
    }

    // One of each kind of drawing in a 120 x 18 row at (x, y): an opaque
    // fill (a clear where it can be), a translucent fill and a gradient (the
    // plain program where it can be), an image and a strip of lines, whose
    // colours show the uniforms the fills leave behind.
    static void probe(GLESDrawer& d, float x, float y) {
        d.fillRect(TwoFloats(x, y), TwoFloats(18, 18), ThreeFloats(0.9f, 0.5f, 0.1f), 1.0f);
        d.fillRect(TwoFloats(x + 22, y), TwoFloats(18, 18), ThreeFloats(0.2f, 0.6f, 0.9f), 0.6f);
        d.fillGradientRect(TwoFloats(x + 44, y), TwoFloats(18, 18), ThreeFloats(1, 0, 0.5f), ThreeFloats(0, 1, 0),
                           1.0f, 0.5f);
        d.drawImage(L"Checker", TwoFloats(x + 66, y), TwoFloats(1, 1), ThreeFloats(0.5f, 1, 0.8f), 1.0f);
        const std::vector<TwoFloats> points = {TwoFloats(x + 88, y + 9), TwoFloats(x + 100, y + 9),
                                               TwoFloats(x + 112, y + 9), TwoFloats(x + 124, y + 9)};
        d.drawConnectedLines(L"", points, {6, 6, 6, 6}, {white, white, white, white}, {1, 1, 1, 1});
    }
};

// A blend the renderer cannot see into: it must not assume an opaque fill
// replaces what lies below.
struct MultiplyBlend : CustomBlendMode {
    void apply() override {
        glBlendFunc(GL_DST_COLOR, GL_ZERO);
        glBlendEquation(GL_FUNC_ADD);
    }
};

TEST_F(GLESDrawerFillPath, OpaqueFillsOfEveryLevelMatchTheBuiltInProgram) {
    // Levels k / 255 and the ties between them, (2k + 1) / 510, where the
    // conversion to 8 bits must round the same way on every path.
    expectSamePixels([](GLESDrawer& d) {
        ground(d);
        for (int k = 0; k < 256; ++k) {
            const float level = static_cast<float>(k) / 255.0f;
            const float tie = static_cast<float>(2 * k + 1) / 510.0f;
            d.fillRect(TwoFloats(static_cast<float>(k), 0), TwoFloats(1, 100), ThreeFloats(level, tie, 1 - level),
                       1.0f);
            d.fillRect(TwoFloats(static_cast<float>(k), 100), TwoFloats(1, 100), ThreeFloats(tie, 1 - tie, level),
                       1.0f);
        }
        // Out of range colours clamp alike.
        d.fillRect(TwoFloats(0, 200), TwoFloats(64, 20), ThreeFloats(1.5f, -0.5f, 0.25f), 1.0f);
    });
}

TEST_F(GLESDrawerFillPath, FillsOfEveryShapeAndStateMatchTheBuiltInProgram) {
    // Each row: a fill that may become a clear and ones that must be drawn:
    // fractional edges, translucent, additive blending, turned and scaled
    // model-views, edges beyond the window, negative sizes, empty sizes.
    expectSamePixels([](GLESDrawer& d) {
        ground(d);
        const ThreeFloats teal(0.1f, 0.7f, 0.6f), rose(0.9f, 0.3f, 0.4f);
        d.fillRect(TwoFloats(-30, -20), TwoFloats(80, 50), teal, 1.0f);
        d.fillRect(TwoFloats(60.25f, 4.5f), TwoFloats(20.5f, 10.75f), rose, 1.0f);
        d.fillRect(TwoFloats(90, 4), TwoFloats(30, 30), rose, 0.5f);
        d.fillRect(TwoFloats(130, 34), TwoFloats(-30, -30), teal, 1.0f);
        d.fillRect(TwoFloats(140, 4), TwoFloats(0, 30), white, 1.0f);
        d.fillRect(TwoFloats(230, 240), TwoFloats(100, 100), teal, 1.0f);
        d.setBlendMode(1);
        d.fillRect(TwoFloats(150, 4), TwoFloats(30, 30), rose, 1.0f);
        d.setBlendMode(0);
        d.fillRect(TwoFloats(190, 4), TwoFloats(30, 30), rose, 1.0f);
        d.fillGradientRect(TwoFloats(0, 60), TwoFloats(250, 20), teal, rose, 1.0f, 0.5f);
        d.translate(TwoFloats(10, 90));
        d.fillRect(TwoFloats(0, 0), TwoFloats(40, 20), rose, 1.0f);
        d.drawImage(L"Checker", TwoFloats(50, 0), TwoFloats(2, 2), white, 0.75f);
        d.scale(TwoFloats(2, 1.5f));
        d.fillRect(TwoFloats(40, 0), TwoFloats(10, 10), teal, 1.0f);
        d.fillRect(TwoFloats(60, 0), TwoFloats(10.3f, 10), rose, 1.0f);
        d.rotate(0.3f, TwoFloats(20, 40));
        d.fillRect(TwoFloats(0, 30), TwoFloats(30, 20), teal, 1.0f);
        d.fillGradientRect(TwoFloats(40, 30), TwoFloats(30, 20), rose, teal, 1.0f, 1.0f);
        d.drawLine(L"", TwoFloats(0, 60), TwoFloats(60, 70), white, 1.0f);
    });
}

TEST_F(GLESDrawerFillPath, FillsMatchInsideViewportsAndAFittedDrawingArea) {
    const Scene scene = [](GLESDrawer& d) {
        ground(d);
        d.fillRect(TwoFloats(0, 0), TwoFloats(400, 300), ThreeFloats(0.2f, 0.3f, 0.9f), 1.0f);
        d.setViewport(TwoFloats(20, 20), TwoFloats(100, 60));
        d.fillRect(TwoFloats(-10, -10), TwoFloats(300, 300), ThreeFloats(0.8f, 0.8f, 0.1f), 1.0f);
        d.fillRect(TwoFloats(10, 10), TwoFloats(20, 20), ThreeFloats(0.1f, 0.1f, 0.1f), 1.0f);
        d.drawImage(L"Checker", TwoFloats(40, 10), TwoFloats(1, 1), white, 1.0f);
        d.resetViewport();
        d.fillRect(TwoFloats(150, 100), TwoFloats(37, 19), ThreeFloats(0.6f, 0.1f, 0.5f), 1.0f);
    };
    expectSamePixels(scene);
    // Drawing units larger than pixels, and bars beside a kept ratio.
    expectSamePixels(scene, 320, 200, 256, 256, 2);
    expectSamePixels(scene, 320, 200, 256, 256, 0);
}

TEST_F(GLESDrawerFillPath, FillsIntoTheFrameBufferMatch) {
    // The frame buffer's picture, drawn back onto the window.
    expectSamePixels([](GLESDrawer& d) {
        d.bindFrameBuffer();
        d.clear();
        ground(d);
        d.fillRect(TwoFloats(20, 30), TwoFloats(100, 50), ThreeFloats(0.3f, 0.9f, 0.2f), 1.0f);
        d.fillRect(TwoFloats(40, 40), TwoFloats(100, 50), ThreeFloats(0.9f, 0.2f, 0.2f), 0.5f);
        d.unbindFrameBuffer();
        d.clear();
        d.drawSubImage(d.getFrameBufferImageName(), TwoFloats(0, 0), TwoFloats(0, 0), TwoFloats(1, 1),
                       TwoFloats(1, 1), white, 1.0f);
    });
}

TEST_F(GLESDrawerFillPath, AProgramKeepsTheMatricesItWasGivenWhileAnotherIsCurrent) {
    // The program under test had the whole area's projection and the
    // identity model-view; what is changed while another program (or none)
    // is current must not reach it.
    const struct {
        const char* name;
        SwitchingScene change;
    } cases[] = {
        {"viewport set under another program",
         [](GLESDrawer& d, const std::wstring& self) {
             d.useShader(L"Other");
             d.setViewport(TwoFloats(0, 0), TwoFloats(128, 128));
             d.useShader(self);
         }},
        {"viewport set with no program",
         [](GLESDrawer& d, const std::wstring& self) {
             d.useShader(L"NotLoaded");
             d.setViewport(TwoFloats(16, 32), TwoFloats(128, 64));
             d.useShader(self);
         }},
        {"viewport reset under another program",
         [](GLESDrawer& d, const std::wstring& self) {
             d.setViewport(TwoFloats(0, 0), TwoFloats(128, 128));
             d.useShader(L"Other");
             d.resetViewport();
             d.useShader(self);
         }},
        {"frame buffer bound and unbound under another program",
         [](GLESDrawer& d, const std::wstring& self) {
             d.setViewport(TwoFloats(64, 0), TwoFloats(512, 512));
             d.translate(TwoFloats(5, 7));
             d.useShader(L"Other");
             d.bindFrameBuffer();
             d.unbindFrameBuffer();
             d.useShader(self);
         }},
        {"model-view moved under another program",
         [](GLESDrawer& d, const std::wstring& self) {
             d.useShader(L"Other");
             d.translate(TwoFloats(30, 20));
             d.scale(TwoFloats(2, 2));
             d.useShader(self);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectSamePixels([&](GLESDrawer& d, const std::wstring& self) {
            ground(d);
            c.change(d, self);
            probe(d, 10, 10);
            d.fillRect(TwoFloats(10, 40), TwoFloats(40, 40), ThreeFloats(0.3f, 0.8f, 0.3f), 1.0f);
        });
    }
}

TEST_F(GLESDrawerFillPath, ViewportsOpenGLRefusesOrClampsMatch) {
    // A negative side is refused (the viewport stays as it was); sides
    // beyond GL_MAX_VIEWPORT_DIMS are clamped to it.
    const TwoFloats sizes[] = {TwoFloats(-100, 50),    TwoFloats(50, -100),    TwoFloats(100000, 50),
                               TwoFloats(50, 100000), TwoFloats(100000, 100000)};
    for (const TwoFloats& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
        expectSamePixels([&](GLESDrawer& d) {
            ground(d);
            d.setViewport(TwoFloats(0, 0), TwoFloats(128, 128));
            d.setViewport(TwoFloats(20, 10), size);
            d.fillRect(TwoFloats(0, 0), TwoFloats(80, 80), ThreeFloats(0.2f, 0.3f, 0.9f), 1.0f);
            // Where a negative side's projection puts what is seen.
            d.fillRect(TwoFloats(-60, 0), TwoFloats(60, 40), ThreeFloats(0.1f, 0.9f, 0.4f), 1.0f);
            d.fillRect(TwoFloats(0, -60), TwoFloats(40, 60), ThreeFloats(0.9f, 0.1f, 0.4f), 1.0f);
            d.fillRect(TwoFloats(2000, 0), TwoFloats(6000, 30), ThreeFloats(0.8f, 0.3f, 0.1f), 1.0f);
            probe(d, 10, 100);
            d.resetViewport();
            d.fillRect(TwoFloats(200, 200), TwoFloats(30, 30), ThreeFloats(0.9f, 0.9f, 0.2f), 1.0f);
        });
    }
}

TEST_F(GLESDrawerFillPath, FillsOfColoursAndPlacesThatAreNotFiniteMatch) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    expectSamePixels([&](GLESDrawer& d) {
        ground(d);
        d.fillRect(TwoFloats(10, 10), TwoFloats(40, 40), ThreeFloats(inf, 0.5f, -inf), 1.0f);
        d.fillRect(TwoFloats(60, 10), TwoFloats(40, 40), ThreeFloats(0.5f, nan, inf), 1.0f);
        d.fillRect(TwoFloats(110, 10), TwoFloats(40, 40), ThreeFloats(0.5f, 0.5f, 0.5f), inf);
        d.fillRect(TwoFloats(160, 10), TwoFloats(40, 40), ThreeFloats(0.5f, 0.5f, 0.5f), nan);
        // Finite colours whose premultiplied product overflows.
        d.fillRect(TwoFloats(210, 10), TwoFloats(40, 40), ThreeFloats(3e38f, 0.5f, -3e38f), 1e10f);
        d.fillGradientRect(TwoFloats(10, 60), TwoFloats(40, 40), ThreeFloats(inf, 0, 1), ThreeFloats(0, nan, 1),
                           1.0f, 1.0f);
        // The gradient mixes in the colour the last fill left in rvtColour.
        d.fillRect(TwoFloats(60, 60), TwoFloats(40, 40), ThreeFloats(-inf, 0.5f, 0.5f), 0.5f);
        d.fillGradientRect(TwoFloats(110, 60), TwoFloats(40, 40), ThreeFloats(1, 0, 1), ThreeFloats(0, 1, 1),
                           1.0f, 1.0f);
        d.fillRect(TwoFloats(nan, 110), TwoFloats(40, 40), white, 1.0f);
        d.fillRect(TwoFloats(60, 110), TwoFloats(nan, 40), white, 1.0f);
        d.fillRect(TwoFloats(110, 110), TwoFloats(inf, 40), white, 1.0f);
        d.translate(TwoFloats(nan, 0));
        d.fillRect(TwoFloats(160, 110), TwoFloats(40, 40), white, 1.0f);
    });
}

TEST_F(GLESDrawerFillPath, AFillLooksTheSameWhateverGradientWasDrawnBeforeIt) {
    // The same fills and gradient on their own pixels, the gradient first
    // or last: a gradient's colours, even ones that are not finite, never
    // reach a later fill, which mixes its vertex colours in at weight 0.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto fills = [](GLESDrawer& d) {
        d.fillRect(TwoFloats(10, 10), TwoFloats(40, 40), ThreeFloats(0.9f, 0.5f, 0.1f), 1.0f);
        d.fillRect(TwoFloats(60, 10), TwoFloats(40, 40), ThreeFloats(0.2f, 0.6f, 0.9f), 0.6f);
        d.fillRect(TwoFloats(110.5f, 10), TwoFloats(40, 40), ThreeFloats(0.4f, 0.8f, 0.3f), 1.0f);
    };
    const auto gradient = [&](GLESDrawer& d) {
        d.fillGradientRect(TwoFloats(10, 150), TwoFloats(80, 40), ThreeFloats(nan, 0.5f, 0.5f),
                           ThreeFloats(0.5f, inf, 0.5f), 1.0f, 1.0f);
    };
    for (bool reference : {false, true}) {
        SCOPED_TRACE(reference ? "a copy of the built-in shader" : "the built-in shader");
        const auto last = render([&](GLESDrawer& d, const std::wstring&) { fills(d); gradient(d); }, reference);
        const auto first = render([&](GLESDrawer& d, const std::wstring&) { gradient(d); fills(d); }, reference);
        expectEqualPixels(first, last, 256, 256);
    }
}

TEST_F(GLESDrawerFillPath, EveryStateChangeLeavesTheFillsExact) {
    // Each call that changes the renderer's state, then one of each kind
    // of drawing, row by row.
    static MultiplyBlend multiply;
    const struct {
        const char* name;
        SwitchingScene change;
    } calls[] = {
        {"useShader of the current program", [](GLESDrawer& d, const std::wstring& self) { d.useShader(self); }},
        {"useShader away and back",
         [](GLESDrawer& d, const std::wstring& self) {
             d.useShader(L"Other");
             d.fillRect(TwoFloats(200, 0), TwoFloats(20, 20), white, 1.0f);
             d.useShader(self);
         }},
        {"setViewport", [](GLESDrawer& d, const std::wstring&) { d.setViewport(TwoFloats(8, 4), TwoFloats(250, 240)); }},
        {"resetViewport", [](GLESDrawer& d, const std::wstring&) { d.resetViewport(); }},
        {"bindFrameBuffer and unbindFrameBuffer",
         [](GLESDrawer& d, const std::wstring&) {
             d.bindFrameBuffer();
             d.fillRect(TwoFloats(0, 0), TwoFloats(20, 20), white, 1.0f);
             d.unbindFrameBuffer();
         }},
        {"setUniform of rvtUseVertexColour",
         [](GLESDrawer& d, const std::wstring&) {
             d.registerUniform(L"rvtUseVertexColour");
             d.setUniform(L"rvtUseVertexColour", 1.0f);
         }},
        {"setUniform of rvtTextureExists",
         [](GLESDrawer& d, const std::wstring&) {
             d.registerUniform(L"rvtTextureExists");
             d.setUniform(L"rvtTextureExists", 0.0f);
         }},
        {"additive blending", [](GLESDrawer& d, const std::wstring&) { d.setBlendMode(1); }},
        {"a custom blend",
         [](GLESDrawer& d, const std::wstring&) {
             d.addCustomBlendMode(5, &multiply);
             d.setBlendMode(5);
         }},
        {"an unknown blend after additive",
         [](GLESDrawer& d, const std::wstring&) {
             d.setBlendMode(1);
             d.setBlendMode(9);
         }},
        {"blending back to normal", [](GLESDrawer& d, const std::wstring&) { d.setBlendMode(0); }},
        {"translate", [](GLESDrawer& d, const std::wstring&) { d.translate(TwoFloats(3, 0)); }},
    };
    // One row after the other in one scene, so each change meets the state
    // the ones before it left.
    expectSamePixels([&](GLESDrawer& d, const std::wstring& self) {
        ground(d);
        float y = 2;
        for (const auto& c : calls) {
            c.change(d, self);
            probe(d, 2, y);
            y += 20;
        }
    });
    // And each on its own, after a first round of drawing.
    for (const auto& c : calls) {
        SCOPED_TRACE(c.name);
        expectSamePixels([&](GLESDrawer& d, const std::wstring& self) {
            ground(d);
            probe(d, 2, 2);
            c.change(d, self);
            probe(d, 2, 30);
        });
    }
}

TEST_F(GLESDrawerFillPath, UniformsAndTheTextureSwitchStayWithTheBuiltInProgram) {
    vqtest::GLTestWindow& window = vqtest::GLTestWindow::shared(64, 64);
    ASSERT_TRUE(window.ok()) << window.error();
    AppSettings settings;
    settings.designWidth = 64;
    settings.designHeight = 64;
    GLESDrawer drawer;
    drawer.initialise(64, 64, settings);
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    const GLint textureExists = glGetUniformLocation(program, "rvtTextureExists");
    drawer.loadSingleImage(vqtest::solidImage(4, 4, 255, 255, 255), 4, 4, L"White");
    drawer.clear();
    drawer.fillRect(TwoFloats(0, 0), TwoFloats(64, 64), white, 1.0f);
    GLfloat value = -1;
    glGetUniformfv(static_cast<GLuint>(program), textureExists, &value);
    EXPECT_EQ(value, 1.0f) << "an opaque first fill leaves rvtTextureExists at 1";

    // A uniform of the built-in shader set after a fill reaches its program:
    // with rvtUseVertexColour 1 the image takes the vertex colour, which its
    // quad does not feed (OpenGL's (0, 0, 0, 1)), instead of the red.
    drawer.registerUniform(L"rvtUseVertexColour");
    drawer.fillRect(TwoFloats(0, 0), TwoFloats(8, 8), white, 0.5f);
    drawer.setUniform(L"rvtUseVertexColour", 1.0f);
    drawer.drawImage(L"White", TwoFloats(10, 10), TwoFloats(1, 1), ThreeFloats(1, 0, 0), 1.0f);
    std::vector<unsigned char> pixels;
    drawer.readScreenPixels(pixels);
    const vqtest::Rgb p = vqtest::pixelAt(pixels, 64, 64, 11, 11);
    EXPECT_EQ(p.r, 0);
    EXPECT_EQ(p.g, 0);
}

}  // namespace
