#pragma once
// The text tests' fixture for either renderer: a real window, a renderer of
// type D, and the box test face (and the game's faces, where fetched) in the
// user's font folder, where the font lookup looks first. The box face's
// glyphs are plain boxes: at 50 points each is 20 x 35 pixels of solid ink
// standing on the baseline, 25 pixels apart.

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "FontTestSupport.h"
#include "RendererFixture.h"

namespace vqtest {

template <class D>
class TextFixture : public ::testing::Test {
protected:
    using Traits = RendererTraits<D>;
    static constexpr int W = 640, H = 360;

    static void SetUpTestSuite() {
        fontDir() = FilePath::getSystemFontDirs().at(0).toSystemPath();
        const std::string box = FilePath(vqfont::boxFont()).toSystemPath();
        fontsReady() = copyGameFontsTo(fontDir()) && copyFile(box, fontDir() + "/BoxFont.ttf");
    }
    void SetUp() override {
        ASSERT_TRUE(fontsReady()) << "could not fill the font folder " << fontDir();
        window = &GLTestWindow::shared(W, H);
        ASSERT_TRUE(window->ok()) << "no OpenGL context: " << window->error();
        settings.designWidth = W;
        settings.designHeight = H;
        settings.ratioMode = 1;
        drawer = std::make_unique<D>();
        drawer->initialise(W, H, settings);
    }
    void TearDown() override {
        drawer.reset();
        unbindEverything();
    }

    static std::string entry(const std::string& text) { return std::string(Traits::name) + ": " + text; }

    void begin() { Traits::begin(*drawer); }
    // The red channel of every pixel, rows from the top.
    std::vector<int> grab() {
        std::vector<unsigned char> rgb;
        drawer->readScreenPixels(rgb);
        std::vector<int> red(std::size_t(W) * H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) red[std::size_t(y) * W + x] = rgb[(std::size_t(H - 1 - y) * W + x) * 3];
        return red;
    }
    // The texels of a square texture. Leaves texture 0 bound behind the
    // renderer's back.
    std::vector<unsigned char> texels(unsigned int texture, int& side) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &side);
        std::vector<unsigned char> out(std::size_t(side) * side * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return out;
    }
    // Pixel boxes of the laid-out glyphs drawn at p.
    struct Box {
        int x0, y0, x1, y1;
    };
    std::vector<Box> boxes(const TextLayout& layout, TwoFloats p) {
        std::vector<Box> out;
        for (const LayoutGlyph& g : layout) {
            const DrawerImage* im = drawer->getImage(g.imageName);
            if (!im || im->width <= 0) continue;
            out.push_back({int(std::floor(p.x + g.x)), int(std::floor(p.y + g.y)),
                           int(std::ceil(p.x + g.x + im->width)), int(std::ceil(p.y + g.y + im->height))});
        }
        return out;
    }

    static std::string& fontDir() {
        static std::string dir;
        return dir;
    }
    static bool& fontsReady() {
        static bool ready = false;
        return ready;
    }
    AppSettings settings;
    GLTestWindow* window = nullptr;
    std::unique_ptr<D> drawer;
};

}  // namespace vqtest
