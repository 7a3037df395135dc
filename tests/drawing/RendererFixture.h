#pragma once
// The pixel tests' fixture for either renderer: a real window, a renderer of
// type D drawing into it one unit per pixel, and look-ups in what was read
// back. RendererTraits<D> holds the little that differs between renderers.

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GLTestWindow.h"
#include "TestSupport.h"
#include "drawing/GLESDrawer.h"
#include "drawing/GLImmediateDrawer.h"

namespace vqtest {

const ThreeFloats white(1, 1, 1);
const float pi = 3.14159265358979f;

template <class D>
struct RendererTraits;

// Both renderers share one context in a test process: after each test the
// context is left as a fresh one for the next renderer.
inline void unbindEverything() {
    glUseProgram(0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

template <>
struct RendererTraits<GLESDrawer> {
    static constexpr const char* name = "GLESDrawer";
    static constexpr bool fixedFunction = false;
    // A first fill brings rvtTextureExists to 1 on the freshly linked
    // program, as the loading screen's grid does in the game.
    static void begin(GLESDrawer& drawer) {
        drawer.clear();
        drawer.fillRect(TwoFloats(0, 0), TwoFloats(0, 0), white, 1.0f);
    }
};

template <>
struct RendererTraits<GLImmediateDrawer> {
    static constexpr const char* name = "GLImmediateDrawer";
    static constexpr bool fixedFunction = true;
    static void begin(GLImmediateDrawer& drawer) { drawer.clear(); }
};

// Names the typed tests by renderer: "Suite/GLESDrawer.Case".
struct RendererName {
    template <class D>
    static std::string GetName(int) {
        return RendererTraits<D>::name;
    }
};

template <class D>
class RendererFixture : public ::testing::Test {
protected:
    using Traits = RendererTraits<D>;

    // A window of w x h pixels showing a drawing area of the same size, so
    // one drawing unit is one pixel.
    void open(int w, int h = 256, int ratioMode = 1) {
        width = w;
        height = h;
        window = &GLTestWindow::shared(w, h);
        ASSERT_TRUE(window->ok()) << window->error();
        settings.designWidth = w;
        settings.designHeight = h;
        settings.ratioMode = ratioMode;
        drawer = std::make_unique<D>();
        drawer->initialise(w, h, settings);
    }
    void SetUp() override { open(256); }
    void TearDown() override {
        drawer.reset();
        unbindEverything();
    }

    // The renderer's log entry prefix, e.g. "GLESDrawer: ".
    static std::string entry(const std::string& text) { return std::string(Traits::name) + ": " + text; }

    void begin() { Traits::begin(*drawer); }
    void read() { drawer->readScreenPixels(pixels); }
    Rgb at(int x, int y) const { return pixelAt(pixels, width, height, x, y); }
    int grey(int x, int y) const { return at(x, y).r; }
    bool lit(int x, int y) const {
        Rgb p = at(x, y);
        return p.r + p.g + p.b > 0;
    }
    bool allBlack() const {
        for (unsigned char c : pixels)
            if (c) return false;
        return true;
    }
    void loadSolid(const std::wstring& name, int w, int h, unsigned char r, unsigned char g, unsigned char b,
                   unsigned char a = 255) {
        drawer->loadSingleImage(solidImage(w, h, r, g, b, a), w, h, name);
    }
    // The texture's texels as OpenGL holds them. Leaves texture 0 bound
    // behind the renderer's back.
    std::vector<unsigned char> texels(unsigned int texture, int& tw, int& th) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &th);
        std::vector<unsigned char> out(static_cast<size_t>(tw) * th * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return out;
    }

    int width = 0, height = 0;
    AppSettings settings;
    GLTestWindow* window = nullptr;
    std::unique_ptr<D> drawer;
    std::vector<unsigned char> pixels;
};

// 4 x 16, the upper 8 rows opaque white, the lower 8 transparent: a dash.
inline unsigned char* dash() {
    unsigned char* p = solidImage(4, 16, 255, 255, 255);
    std::memset(p + 4 * 8 * 4, 0, 4 * 8 * 4);
    return p;
}

// 16 x 4: left half red, right half green.
inline unsigned char* halves() {
    unsigned char* p = solidImage(16, 4, 255, 0, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 8; x < 16; ++x) {
            p[(y * 16 + x) * 4 + 0] = 0;
            p[(y * 16 + x) * 4 + 1] = 255;
        }
    return p;
}

// The per-point vectors of drawConnectedLines.
struct Strip {
    std::vector<TwoFloats> points;
    std::vector<float> halfWidths;
    std::vector<ThreeFloats> colours;
    std::vector<float> alphas;
    void add(float x, float y) {
        points.emplace_back(x, y);
        halfWidths.push_back(2.0f);
        colours.push_back(white);
        alphas.push_back(1.0f);
    }
};

inline Strip straightStrip(int count, float x0, float step, float y) {
    Strip s;
    for (int i = 0; i < count; ++i) s.add(x0 + step * i, y);
    return s;
}

}  // namespace vqtest
