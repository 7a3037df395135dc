// The fixed-function renderer on a real OpenGL context (Mesa's compatibility
// profile): drawings are read back from the window and compared pixel by
// pixel. Where both renderers agree the cases follow the shader renderer's
// tests; where they differ (connected lines, lines, the frame buffer's
// orientation, shaders) the fixed-function behaviour is pinned down.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "GLTestWindow.h"
#include "TestSupport.h"
#include "drawing/GLImmediateDrawer.h"

using vqtest::LogWatch;
using vqtest::Rgb;

namespace {

const ThreeFloats white(1, 1, 1);
const float pi = 3.14159265358979f;

class ImmediateDrawerTest : public ::testing::Test {
protected:
    // A window of w x h pixels showing a drawing area of the same size, so
    // one drawing unit is one pixel.
    void open(int w, int h = 256, int ratioMode = 1) {
        width = w;
        height = h;
        window = &vqtest::GLTestWindow::shared(w, h);
        ASSERT_TRUE(window->ok()) << window->error();
        settings.designWidth = w;
        settings.designHeight = h;
        settings.ratioMode = ratioMode;
        drawer = std::make_unique<GLImmediateDrawer>();
        drawer->initialise(w, h, settings);
    }
    void SetUp() override { open(256); }

    void begin() { drawer->clear(); }
    void read() { drawer->readScreenPixels(pixels); }
    Rgb at(int x, int y) const { return vqtest::pixelAt(pixels, width, height, x, y); }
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
        drawer->loadSingleImage(vqtest::solidImage(w, h, r, g, b, a), w, h, name);
    }
    std::vector<unsigned char> texels(unsigned int texture, int& tw, int& th) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &th);
        std::vector<unsigned char> out(static_cast<size_t>(tw) * th * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        drawer->endFrame();  // the renderer's binding cache no longer holds
        return out;
    }

    int width = 0, height = 0;
    AppSettings settings;
    vqtest::GLTestWindow* window = nullptr;
    std::unique_ptr<GLImmediateDrawer> drawer;
    std::vector<unsigned char> pixels;
};

// [SECTION] Images

TEST_F(ImmediateDrawerTest, DrawImageCoversItsScaledSizeFromItsCorner) {
    loadSolid(L"Trail", 64, 8, 255, 255, 255);
    begin();
    drawer->drawImage(L"Trail", TwoFloats(100, 50), TwoFloats(2, 1), white, 1.0f);
    read();
    EXPECT_EQ(grey(100, 50), 255);
    EXPECT_EQ(grey(227, 57), 255);
    EXPECT_EQ(grey(99, 50), 0);
    EXPECT_EQ(grey(228, 50), 0);
    EXPECT_EQ(grey(100, 49), 0);
    EXPECT_EQ(grey(100, 58), 0);
}

TEST_F(ImmediateDrawerTest, DrawRotatedImageTurnsClockwiseAboutItsCentre) {
    // Top-left texel red, the rest blue.
    unsigned char* p = vqtest::solidImage(8, 8, 0, 0, 255);
    p[0] = 255;
    p[2] = 0;
    drawer->loadSingleImage(p, 8, 8, L"Marked");
    begin();
    drawer->drawRotatedImage(L"Marked", TwoFloats(100, 100), pi / 2, TwoFloats(4, 4), TwoFloats(1, 1), white,
                             1.0f);
    read();
    // The corner that was at (100, 100) now lies at (108, 100).
    Rgb corner = at(107, 100);
    EXPECT_EQ(corner.r, 255);
    EXPECT_EQ(corner.b, 0);
    EXPECT_EQ(at(100, 100).b, 255);
    EXPECT_EQ(at(100, 107).b, 255);
    EXPECT_FALSE(lit(108, 100));
    EXPECT_FALSE(lit(99, 100));
    EXPECT_FALSE(lit(100, 108));
}

TEST_F(ImmediateDrawerTest, DrawSubImageShowsTheChosenPartAtItsOwnSize) {
    // 16 x 4: left half red, right half green.
    unsigned char* p = vqtest::solidImage(16, 4, 255, 0, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 8; x < 16; ++x) {
            p[(y * 16 + x) * 4 + 0] = 0;
            p[(y * 16 + x) * 4 + 1] = 255;
        }
    drawer->loadSingleImage(p, 16, 4, L"PowerBarFront");
    begin();
    drawer->drawSubImage(L"PowerBarFront", TwoFloats(20, 20), TwoFloats(0, 0), TwoFloats(0.5f, 1), TwoFloats(1, 1),
                         white, 1.0f);
    drawer->drawSubImage(L"PowerBarFront", TwoFloats(60, 20), TwoFloats(0.5f, 0), TwoFloats(0.5f, 1),
                         TwoFloats(2, 1), white, 1.0f);
    read();
    EXPECT_EQ(at(20, 20).r, 255);
    EXPECT_EQ(at(27, 23).r, 255);
    EXPECT_EQ(at(27, 23).g, 0);
    EXPECT_FALSE(lit(28, 20));
    EXPECT_FALSE(lit(20, 24));
    EXPECT_EQ(at(62, 20).g, 255);  // (60 blends with the red texel beside the part)
    EXPECT_EQ(at(75, 23).g, 255);
    EXPECT_EQ(at(75, 23).r, 0);
    EXPECT_FALSE(lit(76, 20));
}

// 4 x 16, the upper 8 rows opaque white, the lower 8 transparent: a dash.
unsigned char* dash() {
    unsigned char* p = vqtest::solidImage(4, 16, 255, 255, 255);
    std::memset(p + 4 * 8 * 4, 0, 4 * 8 * 4);
    return p;
}

TEST_F(ImmediateDrawerTest, DrawTiledImageRepeatsTheWholeTexture) {
    drawer->loadSingleImage(dash(), 4, 16, L"VertLine");
    begin();
    drawer->drawTiledImage(L"VertLine", TwoFloats(10, 10), TwoFloats(4, 160), TwoFloats(0, 0), TwoFloats(1, 10),
                           white, 1.0f);
    read();
    for (int tile = 0; tile < 10; ++tile) {
        const int top = 10 + tile * 16;
        EXPECT_EQ(grey(11, top + 1), 255) << "tile " << tile;
        EXPECT_EQ(grey(12, top + 6), 255) << "tile " << tile;
        EXPECT_EQ(grey(11, top + 9), 0) << "tile " << tile;
        EXPECT_EQ(grey(12, top + 14), 0) << "tile " << tile;
    }
    EXPECT_FALSE(lit(14, 12));
    EXPECT_FALSE(lit(11, 171));
}

TEST_F(ImmediateDrawerTest, DrawTiledImageRightAfterTheSameTextureClampsInsteadOfRepeating) {
    drawer->loadSingleImage(dash(), 4, 16, L"Fresh");
    drawer->loadSingleImage(dash(), 4, 16, L"AlreadyBound");
    begin();
    drawer->drawTiledImage(L"Fresh", TwoFloats(10, 10), TwoFloats(4, 64), TwoFloats(0, 0), TwoFloats(1, 4), white,
                           1.0f);
    drawer->drawImage(L"AlreadyBound", TwoFloats(200, 200), TwoFloats(1, 1), white, 1.0f);
    drawer->drawTiledImage(L"AlreadyBound", TwoFloats(30, 10), TwoFloats(4, 64), TwoFloats(0, 0),
                           TwoFloats(1, 4), white, 1.0f);
    read();
    EXPECT_EQ(grey(11, 10 + 16 + 2), 255);
    EXPECT_EQ(grey(31, 10 + 2), 255);
    EXPECT_EQ(grey(31, 10 + 16 + 2), 0) << "the second tile shows only where the texture repeats";
    // Once another texture was bound in between, the next tiling repeats.
    drawer->fillRect(TwoFloats(0, 0), TwoFloats(0, 0), white, 1.0f);
    drawer->drawTiledImage(L"AlreadyBound", TwoFloats(50, 10), TwoFloats(4, 64), TwoFloats(0, 0),
                           TwoFloats(1, 4), white, 1.0f);
    read();
    EXPECT_EQ(grey(51, 10 + 16 + 2), 255);
}

TEST_F(ImmediateDrawerTest, NamesThatAreNotLoadedDrawNothing) {
    begin();
    drawer->drawImage(L"Nothing", TwoFloats(10, 10), TwoFloats(1, 1), white, 1.0f);
    drawer->drawRotatedImage(L"Nothing", TwoFloats(10, 10), 1.0f, TwoFloats(4, 4), TwoFloats(1, 1), white, 1.0f);
    drawer->drawSubImage(L"Nothing", TwoFloats(10, 10), TwoFloats(0, 0), TwoFloats(1, 1), TwoFloats(1, 1), white,
                         1.0f);
    drawer->drawTiledImage(L"Nothing", TwoFloats(10, 10), TwoFloats(40, 40), TwoFloats(0, 0), TwoFloats(2, 2),
                           white, 1.0f);
    read();
    EXPECT_TRUE(allBlack());
    EXPECT_EQ(drawer->getImage(L"Nothing"), nullptr);
}

TEST_F(ImmediateDrawerTest, ColoursAndAlphaArePremultipliedAndBlendedOverWhatIsThere) {
    loadSolid(L"White", 8, 8, 255, 255, 255);
    loadSolid(L"HalfWhite", 8, 8, 128, 128, 128, 128);  // premultiplied alpha 0.5
    begin();
    drawer->fillRect(TwoFloats(0, 100), TwoFloats(256, 20), ThreeFloats(0, 0, 1), 1.0f);
    drawer->drawImage(L"White", TwoFloats(10, 10), TwoFloats(1, 1), white, 0.5f);
    drawer->drawImage(L"HalfWhite", TwoFloats(30, 10), TwoFloats(1, 1), white, 1.0f);
    drawer->drawImage(L"White", TwoFloats(50, 10), TwoFloats(1, 1), ThreeFloats(1, 0.5f, 0), 1.0f);
    drawer->fillRect(TwoFloats(70, 10), TwoFloats(8, 8), white, 0.5f);
    drawer->drawImage(L"White", TwoFloats(90, 105), TwoFloats(1, 1), ThreeFloats(1, 0, 0), 0.5f);
    read();
    EXPECT_NEAR(grey(13, 13), 128, 1);
    EXPECT_NEAR(at(13, 13).b, 128, 1);
    EXPECT_NEAR(grey(33, 13), 128, 1);
    EXPECT_EQ(at(53, 13).r, 255);
    EXPECT_NEAR(at(53, 13).g, 128, 1);
    EXPECT_EQ(at(53, 13).b, 0);
    EXPECT_NEAR(grey(73, 13), 128, 1);
    // Half red over blue: one, one-minus-source-alpha.
    EXPECT_NEAR(at(93, 108).r, 128, 1);
    EXPECT_NEAR(at(93, 108).b, 128, 1);
}

// [SECTION] Lines

TEST_F(ImmediateDrawerTest, DrawLineSpansAQuadEightUnitsWideOverTheWholeTexture) {
    begin();
    drawer->drawLine(L"", TwoFloats(50, 20), TwoFloats(50, 120), white, 1.0f);
    drawer->drawLine(L"NoSuchImage", TwoFloats(100, 40), TwoFloats(200, 40), white, 1.0f);
    read();
    // Across the stroke: the sprite's alpha profile, centred on the segment.
    const int profile[8] = {2, 33, 192, 255, 255, 192, 33, 2};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(grey(46 + i, 70), profile[i], 1) << "column " << 46 + i;
        EXPECT_NEAR(grey(150, 36 + i), profile[i], 1) << "row " << 36 + i;
    }
    EXPECT_EQ(grey(45, 70), 0);
    EXPECT_EQ(grey(54, 70), 0);
    EXPECT_EQ(grey(50, 19), 0);
    EXPECT_EQ(grey(50, 120), 0);
    EXPECT_EQ(grey(50, 119), 255);
    EXPECT_EQ(grey(150, 35), 0);
    EXPECT_EQ(grey(150, 44), 0);
    EXPECT_EQ(grey(99, 40), 0);
    EXPECT_EQ(grey(200, 40), 0);
}

TEST_F(ImmediateDrawerTest, DrawLineUsesTheWholeTextureOfItsImageWhateverItsSize) {
    // A 16 x 4 image, red on the left half and green on the right: the first
    // texture axis runs across the line, so red lies on one side, green on
    // the other, along the whole length.
    unsigned char* p = vqtest::solidImage(16, 4, 255, 0, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 8; x < 16; ++x) {
            p[(y * 16 + x) * 4 + 0] = 0;
            p[(y * 16 + x) * 4 + 1] = 255;
        }
    drawer->loadSingleImage(p, 16, 4, L"Halves");
    begin();
    drawer->drawLine(L"Halves", TwoFloats(0, 100), TwoFloats(200, 100), white, 1.0f);
    drawer->drawLine(L"Halves", TwoFloats(10, 10), TwoFloats(10, 10), white, 1.0f);
    read();
    for (int x : {2, 100, 197}) {
        EXPECT_EQ(at(x, 102).r, 255) << x;  // (0, 4) side: u 0
        EXPECT_EQ(at(x, 97).g, 255) << x;   // (0, -4) side: u 1
        EXPECT_EQ(at(x, 97).r, 0) << x;
    }
    EXPECT_FALSE(lit(100, 104));
    EXPECT_FALSE(lit(100, 95));
    EXPECT_FALSE(lit(10, 10)) << "a line without length draws nothing";
}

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

Strip straightStrip(int count, float x0, float step, float y) {
    Strip s;
    for (int i = 0; i < count; ++i) s.add(x0 + step * i, y);
    return s;
}

TEST_F(ImmediateDrawerTest, DrawConnectedLinesLeavesOutTheFirstAndLastSegments) {
    // Points at x 30, 40, 50, 60, 70: quads from point 1 to 2 and 2 to 3.
    Strip s = straightStrip(5, 30, 10, 50);
    begin();
    drawer->drawConnectedLines(L"", s.points, s.halfWidths, s.colours, s.alphas);
    read();
    // y 48 to 52; the sprite's profile sampled across 4 rows, u 0 at y 52.
    for (int x : {40, 50, 59}) {
        EXPECT_NEAR(grey(x, 48), 17, 2) << x;
        EXPECT_NEAR(grey(x, 49), 223, 2) << x;
        EXPECT_NEAR(grey(x, 50), 223, 2) << x;
        EXPECT_NEAR(grey(x, 51), 17, 2) << x;
    }
    EXPECT_EQ(grey(39, 49), 0);
    EXPECT_EQ(grey(60, 49), 0);
    EXPECT_EQ(grey(50, 47), 0);
    EXPECT_EQ(grey(50, 52), 0);
}

TEST_F(ImmediateDrawerTest, DrawConnectedLinesWithFewerThanFourPointsDrawsNothing) {
    begin();
    for (int count : {0, 1, 2, 3}) {
        Strip s = straightStrip(count, 30, 10, 50);
        drawer->drawConnectedLines(L"", s.points, s.halfWidths, s.colours, s.alphas);
    }
    read();
    EXPECT_TRUE(allBlack());
    Strip four = straightStrip(4, 30, 10, 50);
    drawer->drawConnectedLines(L"", four.points, four.halfWidths, four.colours, four.alphas);
    read();
    EXPECT_GT(grey(45, 49), 200) << "four points draw the segment from point 1 to point 2";
    EXPECT_EQ(grey(38, 49), 0);
    EXPECT_EQ(grey(51, 49), 0);
}

TEST_F(ImmediateDrawerTest, DrawConnectedLinesSkipsAQuadWhoseNormalTurnsFromDownToUp) {
    // Leftward, then back rightward: normals (0, 1) then (0, -1).
    Strip back;
    back.add(100, 50);
    back.add(80, 50);
    back.add(120, 50);
    back.add(130, 50);
    begin();
    drawer->drawConnectedLines(L"", back.points, back.halfWidths, back.colours, back.alphas);
    read();
    EXPECT_TRUE(allBlack());
    // Rightward, then back leftward: normals (0, -1) then (0, 1) are drawn.
    Strip forth;
    forth.add(60, 150);
    forth.add(80, 150);
    forth.add(40, 150);
    forth.add(30, 150);
    drawer->drawConnectedLines(L"", forth.points, forth.halfWidths, forth.colours, forth.alphas);
    read();
    int litPixels = 0;
    for (int x = 40; x < 80; ++x)
        for (int y = 146; y < 155; ++y) litPixels += lit(x, y);
    EXPECT_GT(litPixels, 20);
}

TEST_F(ImmediateDrawerTest, DrawConnectedLinesTakesEachPointsHalfWidthColourAndAlpha) {
    Strip s = straightStrip(4, 20, 100, 60);
    s.halfWidths[1] = 4.0f;
    s.halfWidths[2] = 4.0f;
    s.colours[1] = ThreeFloats(1, 0, 0);
    s.colours[2] = ThreeFloats(0, 0, 1);
    s.alphas[2] = 0.5f;
    s.alphas.push_back(1.0f);  // a longer vector is cut to the shortest
    begin();
    drawer->drawConnectedLines(L"", s.points, s.halfWidths, s.colours, s.alphas);
    read();
    // From (120, 60) red to (220, 60) half-transparent blue, 8 units wide.
    EXPECT_GT(at(122, 60).r, 200);
    EXPECT_LT(at(122, 60).b, 20);
    EXPECT_GT(at(218, 60).b, 100);
    EXPECT_LT(at(218, 60).b, 140);
    EXPECT_LT(at(218, 60).r, 20);
    EXPECT_TRUE(lit(170, 57));
    EXPECT_FALSE(lit(170, 55));
}

// [SECTION] Rectangles

TEST_F(ImmediateDrawerTest, FillRectCoversItsRectangleInThePlainColour) {
    loadSolid(L"Green", 4, 4, 0, 255, 0);
    begin();
    drawer->drawImage(L"Green", TwoFloats(200, 10), TwoFloats(1, 1), white, 1.0f);
    drawer->fillRect(TwoFloats(10, 20), TwoFloats(30, 5), ThreeFloats(1, 0.5f, 0), 1.0f);
    read();
    EXPECT_EQ(at(10, 20).r, 255);
    EXPECT_NEAR(at(39, 24).g, 128, 1);
    EXPECT_EQ(at(39, 24).b, 0);
    EXPECT_FALSE(lit(40, 20));
    EXPECT_FALSE(lit(10, 25));
    EXPECT_FALSE(lit(9, 20));
    // The image drawn next binds its texture again.
    drawer->drawImage(L"Green", TwoFloats(220, 10), TwoFloats(1, 1), white, 1.0f);
    read();
    EXPECT_EQ(at(221, 11).g, 255);
    EXPECT_EQ(at(221, 11).r, 0);
}

TEST_F(ImmediateDrawerTest, FillGradientRectRunsFromTheTopColourToTheBottomColour) {
    begin();
    drawer->fillGradientRect(TwoFloats(0, 0), TwoFloats(64, 200), ThreeFloats(1, 0, 0), ThreeFloats(0, 0, 1), 1.0f,
                             1.0f);
    drawer->fillGradientRect(TwoFloats(100, 0), TwoFloats(64, 200), white, white, 1.0f, 0.0f);
    read();
    EXPECT_GE(at(10, 0).r, 252);
    EXPECT_LE(at(10, 0).b, 3);
    EXPECT_GE(at(10, 199).b, 252);
    EXPECT_NEAR(at(10, 100).r, 127, 3);
    EXPECT_NEAR(at(10, 100).b, 127, 3);
    EXPECT_NEAR(grey(110, 100), 127, 3);
    EXPECT_LE(grey(110, 199), 3);
    EXPECT_FALSE(lit(64, 100));
}

// [SECTION] Transformations

TEST_F(ImmediateDrawerTest, TranslateMovesLaterDrawingsUntilTheNextFrame) {
    loadSolid(L"Dot", 4, 4, 255, 255, 255);
    begin();
    drawer->translate(TwoFloats(30, 40));
    drawer->drawImage(L"Dot", TwoFloats(0, 0), TwoFloats(1, 1), white, 1.0f);
    drawer->fillRect(TwoFloats(10, 0), TwoFloats(4, 4), white, 1.0f);  // the image left the offset alone
    read();
    EXPECT_EQ(grey(31, 41), 255);
    EXPECT_EQ(grey(41, 41), 255);
    EXPECT_EQ(grey(1, 1), 0);
    drawer->endFrame();
    begin();
    drawer->fillRect(TwoFloats(0, 0), TwoFloats(4, 4), white, 1.0f);
    read();
    EXPECT_EQ(grey(1, 1), 255);
    EXPECT_EQ(grey(31, 41), 0);
}

TEST_F(ImmediateDrawerTest, ScaleScalesAboutTheCurrentOrigin) {
    begin();
    drawer->scale(TwoFloats(2, 3));
    drawer->fillRect(TwoFloats(10, 10), TwoFloats(5, 5), white, 1.0f);
    read();
    EXPECT_EQ(grey(20, 30), 255);
    EXPECT_EQ(grey(29, 44), 255);
    EXPECT_EQ(grey(30, 30), 0);
    EXPECT_EQ(grey(20, 45), 0);
    EXPECT_EQ(grey(19, 30), 0);
}

TEST_F(ImmediateDrawerTest, RotateTurnsLaterDrawingsClockwiseAboutTheCentre) {
    loadSolid(L"Bar", 10, 2, 255, 255, 255);
    begin();
    drawer->translate(TwoFloats(100, 100));
    drawer->rotate(pi / 2, TwoFloats(0, 0));
    drawer->drawImage(L"Bar", TwoFloats(0, 0), TwoFloats(1, 1), white, 1.0f);
    drawer->rotate(-pi / 2, TwoFloats(0, 0));
    drawer->rotate(pi / 2, TwoFloats(55, -49));
    drawer->drawImage(L"Bar", TwoFloats(50, -50), TwoFloats(1, 1), white, 1.0f);
    read();
    // x -2 to 0, y 0 to 10 about the translated origin.
    EXPECT_EQ(grey(98, 100), 255);
    EXPECT_EQ(grey(99, 109), 255);
    EXPECT_EQ(grey(100, 100), 0);
    EXPECT_EQ(grey(97, 100), 0);
    EXPECT_EQ(grey(99, 110), 0);
    EXPECT_EQ(grey(154, 46), 255);
    EXPECT_EQ(grey(155, 55), 255);
    EXPECT_EQ(grey(152, 50), 0);
}

// [SECTION] Viewports and the frame buffer

TEST_F(ImmediateDrawerTest, SetViewportRestrictsDrawingAndResetViewportRestoresIt) {
    begin();
    drawer->setViewport(TwoFloats(128, 0), TwoFloats(128, 128));
    drawer->fillRect(TwoFloats(32, 32), TwoFloats(500, 500), white, 1.0f);
    read();
    EXPECT_EQ(grey(160, 32), 255);
    EXPECT_EQ(grey(255, 127), 255);
    EXPECT_EQ(grey(159, 32), 0);
    EXPECT_EQ(grey(160, 128), 0);
    EXPECT_EQ(grey(100, 100), 0);
    drawer->resetViewport();
    drawer->fillRect(TwoFloats(200, 200), TwoFloats(10, 10), white, 1.0f);
    read();
    EXPECT_EQ(grey(205, 205), 255);
    EXPECT_EQ(grey(211, 205), 0);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
}

TEST_F(ImmediateDrawerTest, SetViewportCountsFromTheTopOfTheStoredViewport) {
    settings.designWidth = 1280;
    settings.designHeight = 720;
    drawer = std::make_unique<GLImmediateDrawer>();
    drawer->initialise(1920, 1080, settings);
    drawer->setViewport(TwoFloats(0, 0), TwoFloats(640, 360));
    GLint v[4] = {};
    glGetIntegerv(GL_VIEWPORT, v);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[1], 540);
    EXPECT_EQ(v[2], 960);
    EXPECT_EQ(v[3], 540);
    drawer->resetViewport();
    glGetIntegerv(GL_VIEWPORT, v);
    EXPECT_EQ(v[2], 1920);
    EXPECT_EQ(v[3], 1080);
}

TEST_F(ImmediateDrawerTest, FrameBufferTakesTheDrawingAndItsImageShowsItUpright) {
    begin();
    drawer->bindFrameBuffer();
    glClear(GL_COLOR_BUFFER_BIT);
    drawer->fillRect(TwoFloats(10, 20), TwoFloats(5, 5), ThreeFloats(1, 0, 0), 1.0f);
    drawer->unbindFrameBuffer();
    read();
    EXPECT_TRUE(allBlack());

    DrawerImage* fb = drawer->getImage(drawer->getFrameBufferImageName());
    ASSERT_NE(fb, nullptr);
    int tw = 0, th = 0;
    std::vector<unsigned char> t = texels(fb->texture, tw, th);
    ASSERT_EQ(tw, 256);
    // y points up inside the frame buffer: drawing row 20 is texture row 20.
    auto texel = [&](int x, int y) { return &t[(static_cast<size_t>(y) * tw + x) * 4]; };
    EXPECT_EQ(texel(10, 20)[0], 255);
    EXPECT_EQ(texel(14, 24)[0], 255);
    EXPECT_EQ(texel(15, 20)[0], 0);
    EXPECT_EQ(texel(10, 25)[0], 0);

    drawer->drawImage(drawer->getFrameBufferImageName(), TwoFloats(0, 0), TwoFloats(1, 1), white, 1.0f);
    read();
    EXPECT_EQ(at(11, 21).r, 255);
    EXPECT_EQ(at(14, 24).r, 255);
    EXPECT_FALSE(lit(11, 256 - 23));
    EXPECT_FALSE(lit(16, 21));
}

// [SECTION] Set-up and ratio modes

struct RatioCase {
    int windowWidth, windowHeight, mode;
    float drawingWidth, drawingHeight;
    int viewport[4];
    bool logsKeepRatio;
};

TEST_F(ImmediateDrawerTest, RatioModesFitTheDrawingAreaIntoTheWindow) {
    const RatioCase cases[] = {
        {1920, 1080, 1, 1280, 720, {0, 0, 1920, 1080}, false},
        {1280, 1024, 1, 1280, 1024, {0, 0, 1280, 1024}, false},
        {1920, 1200, 0, 1280, 720, {0, 60, 1920, 1080}, true},
        {2560, 1080, 0, 1280, 720, {320, 0, 1920, 1080}, true},
        {800, 600, 7, 1280, 720, {0, 0, 800, 600}, false},
    };
    for (const RatioCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.windowWidth << "x" << c.windowHeight << " mode " << c.mode);
        settings.designWidth = 1280;
        settings.designHeight = 720;
        settings.ratioMode = c.mode;
        GLImmediateDrawer d;
        EXPECT_EQ(d.getDrawingAreaSize().y, 720.0f);
        EXPECT_EQ(d.getWindowSize().x, 1280.0f);
        LogWatch log;
        d.initialise(c.windowWidth, c.windowHeight, settings);
        EXPECT_FLOAT_EQ(d.getDrawingAreaSize().x, c.drawingWidth);
        EXPECT_FLOAT_EQ(d.getDrawingAreaSize().y, c.drawingHeight);
        EXPECT_EQ(d.getWindowSize().y, static_cast<float>(c.windowHeight));
        d.resetViewport();
        GLint v[4] = {};
        glGetIntegerv(GL_VIEWPORT, v);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i], c.viewport[i]) << "viewport value " << i;
        EXPECT_EQ(log.contains("GLImmediateDrawer: KeepRatio; setting viewport to: "), c.logsKeepRatio);
        const DrawerImage* fb = d.getImage(L"-frame-buffer-image-");
        ASSERT_NE(fb, nullptr);
        EXPECT_FLOAT_EQ(fb->width, c.drawingWidth);
        EXPECT_FLOAT_EQ(fb->height, c.drawingHeight);
    }
}

TEST_F(ImmediateDrawerTest, InitialiseLogsItsStepsAndMakesTheBuiltInImages) {
    LogWatch log;
    GLImmediateDrawer d;
    d.initialise(256, 256, settings);
    for (const char* entry :
         {"GLImmediateDrawer: Window dimensions: 256x256", "GLImmediateDrawer: Drawing area dimensions: 256x256",
          "GLImmediateDrawer: GLEW initalised. Using version: ", "GLImmediateDrawer: GL_MAX_TEXTURE_SIZE = ",
          "GLImmediateDrawer: GL_TEXTURE_WIDTH = 2048", "GLImmediateDrawer: Frame buffer initialised.",
          "GLImmediateDrawer: Loading single image: -default-line-",
          "GLImmediateDrawer: Single image -default-line- loaded."})
        EXPECT_TRUE(log.contains(entry)) << entry;
    EXPECT_FALSE(log.contains("GLESDrawer"));
    const DrawerImage* fb = d.getImage(L"-frame-buffer-image-");
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(fb->u, 0.0f);
    EXPECT_EQ(fb->v, 0.0f);
    EXPECT_EQ(fb->du, 1.0f);
    EXPECT_EQ(fb->dv, 1.0f);
    const DrawerImage* line = d.getImage(L"-default-line-");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->width, 8.0f);
    EXPECT_EQ(line->height, 8.0f);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    EXPECT_EQ(src, GL_ONE);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
}

TEST_F(ImmediateDrawerTest, CanSupportAnswersEveryFeatureButUnknownOnes) {
    LogWatch log;
    EXPECT_TRUE(drawer->canSupport(Drawer::Shaders));
    EXPECT_TRUE(drawer->canSupport(Drawer::FrameBuffer));
    EXPECT_TRUE(drawer->canSupport(Drawer::VertexArrayObjects));
    for (const char* entry : {"GLImmediateDrawer: canSupport(Shaders): 1", "GLImmediateDrawer: canSupport(FrameBuffer): 1",
                              "GLImmediateDrawer: canSupport(VertexArrayObjects): 1"})
        EXPECT_TRUE(log.contains(entry)) << entry;
    LogWatch quiet;
    EXPECT_FALSE(drawer->canSupport(static_cast<Drawer::Feature>(5)));
    EXPECT_EQ(quiet.text(), "");
}

// [SECTION] Images and atlases

TEST_F(ImmediateDrawerTest, ImagesOfOtherSidesArePaddedAndDrawnAtTheirOwnSize) {
    LogWatch log;
    drawer->loadSingleImage(vqtest::solidImage(3, 2, 255, 255, 255), 3, 2, L"ThreeByTwo");
    EXPECT_TRUE(log.contains("GLImmediateDrawer: Image is not power-of-two. Making it so."));
    EXPECT_TRUE(log.contains("GLImmediateDrawer: Updated image dimensions: 3x2(image) : 4x2(texture)"));
    const DrawerImage* img = drawer->getImage(L"ThreeByTwo");
    ASSERT_NE(img, nullptr);
    EXPECT_FLOAT_EQ(img->du, 0.75f);
    EXPECT_FLOAT_EQ(img->width, 3.0f);
    begin();
    drawer->drawImage(L"ThreeByTwo", TwoFloats(10, 10), TwoFloats(10, 10), white, 1.0f);
    read();
    EXPECT_EQ(grey(10, 10), 255);
    EXPECT_EQ(grey(39, 29), 255);
    EXPECT_FALSE(lit(40, 10));
    EXPECT_FALSE(lit(10, 30));
}

TEST_F(ImmediateDrawerTest, AtlasRegionsShareOneTextureAndReleasingOneReleasesAll) {
    std::vector<TextureAtlas::Region> regions;
    regions.emplace_back(L"Red", L"Small", TwoFloats(0, 0), TwoFloats(0.5f, 1));
    regions.emplace_back(L"Green", L"Small", TwoFloats(0.5f, 0), TwoFloats(0.5f, 1));
    unsigned char* p = vqtest::solidImage(16, 4, 255, 0, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 8; x < 16; ++x) {
            p[(y * 16 + x) * 4 + 0] = 0;
            p[(y * 16 + x) * 4 + 1] = 255;
        }
    TextureAtlas atlas;
    atlas.regionCount = 2;
    atlas.regions = regions.data();
    LogWatch log;
    drawer->loadTextureAtlas(p, 16, 4, &atlas);
    for (const char* entry : {"GLImmediateDrawer: Loading texture atlas: Small", "GLImmediateDrawer: Atlas num images: 2",
                              "GLImmediateDrawer: Atlas dimensions: 16x4",
                              "GLImmediateDrawer: TextureAtlas image Small loaded."})
        EXPECT_TRUE(log.contains(entry)) << entry;
    const DrawerImage* green = drawer->getImage(L"Green");
    ASSERT_NE(green, nullptr);
    EXPECT_EQ(green->texture, drawer->getImage(L"Red")->texture);
    EXPECT_FLOAT_EQ(green->u, 0.5f);
    EXPECT_FLOAT_EQ(green->width, 8.0f);
    begin();
    drawer->drawImage(L"Green", TwoFloats(10, 10), TwoFloats(1, 1), white, 1.0f);
    read();
    EXPECT_EQ(at(11, 11).g, 255);
    EXPECT_EQ(at(11, 11).r, 0);
    EXPECT_FALSE(lit(18, 11));

    const unsigned int texture = green->texture;
    LogWatch release;
    drawer->releaseImage(L"Red");
    EXPECT_TRUE(release.contains("GLImmediateDrawer: Releasing image Red"));
    EXPECT_TRUE(release.contains("GLImmediateDrawer: Image Red released."));
    EXPECT_EQ(drawer->getImage(L"Green"), nullptr);
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_NE(drawer->getImage(L"-default-line-"), nullptr);
    drawer->releaseImage(L"Red");
    EXPECT_TRUE(release.contains("GLImmediateDrawer: Could not find image Red to release."));
    // A texture loaded after the release still draws (the cache was reset).
    loadSolid(L"After", 4, 4, 0, 0, 255);
    drawer->drawImage(L"After", TwoFloats(30, 30), TwoFloats(1, 1), white, 1.0f);
    read();
    EXPECT_EQ(at(31, 31).b, 255);
}

TEST_F(ImmediateDrawerTest, ASecondLoadKeepsTheFirstAndLoadsWithoutPixelsStoreNothing) {
    loadSolid(L"Ball", 2, 2, 255, 0, 0);
    const unsigned int first = drawer->getImage(L"Ball")->texture;
    loadSolid(L"Ball", 4, 4, 0, 255, 0);
    EXPECT_EQ(drawer->getImage(L"Ball")->texture, first);
    EXPECT_EQ(drawer->getImage(L"Ball")->width, 2.0f);

    LogWatch log;
    drawer->loadSingleImage(nullptr, 4, 4, L"Empty");
    TextureAtlas::Region region(L"AtlasPart", L"NoPixels", TwoFloats(0, 0), TwoFloats(1, 1));
    TextureAtlas atlas;
    atlas.regionCount = 1;
    atlas.regions = &region;
    drawer->loadTextureAtlas(nullptr, 4, 4, &atlas);
    EXPECT_TRUE(log.contains("GLImmediateDrawer: loadSingleImage() could not load image << Empty No data passed in!"));
    EXPECT_TRUE(
        log.contains("GLImmediateDrawer: loadTextureAtlas() could not load image << NoPixels No data passed in!"));
    EXPECT_EQ(drawer->getImage(L"Empty"), nullptr);
    EXPECT_EQ(drawer->getImage(L"AtlasPart"), nullptr);
}

// [SECTION] Shaders and blending

// Fixed-function inputs: gl_Vertex, gl_Color, gl_MultiTexCoord0.
const wchar_t* const passVertex =
    L"#version 120\n"
    L"void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
    L"  gl_FrontColor = gl_Color; gl_TexCoord[0] = gl_MultiTexCoord0; }\n";
// Shows the texture's green channel in red: proves the sampler reads unit 0.
const wchar_t* const swapFragment =
    L"#version 120\nuniform sampler2D base;\nuniform float level;\n"
    L"void main() { vec4 t = texture2D(base, gl_TexCoord[0].st);\n"
    L"  gl_FragColor = vec4(t.g, level, 0.0, 1.0); }\n";

TEST_F(ImmediateDrawerTest, AShaderDrawsOverTheSameQuadsAndTheEmptyNameReturnsToFixedFunction) {
    LogWatch log;
    ASSERT_TRUE(drawer->loadShader(passVertex, swapFragment, L"Swap"));
    EXPECT_TRUE(log.contains("GLImmediateDrawer: Loading shader Swap"));
    EXPECT_TRUE(log.contains("Shader program infolog for Swap"));
    EXPECT_TRUE(log.contains("infologLength = "));
    EXPECT_TRUE(log.contains("GLImmediateDrawer: Shader Swap loaded."));
    loadSolid(L"Green", 4, 4, 0, 255, 0);
    drawer->useShader(L"Swap");
    drawer->registerUniform(L"level");
    drawer->setUniform(L"level", 0.5f);
    drawer->setUniform(L"unregistered", 1.0f);  // ignored
    begin();
    drawer->drawImage(L"Green", TwoFloats(10, 10), TwoFloats(1, 1), white, 1.0f);
    drawer->useShader(L"");
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
    drawer->drawImage(L"Green", TwoFloats(30, 10), TwoFloats(1, 1), white, 1.0f);
    read();
    EXPECT_EQ(at(11, 11).r, 255);
    EXPECT_NEAR(at(11, 11).g, 128, 1);
    EXPECT_EQ(at(31, 11).g, 255);
    EXPECT_EQ(at(31, 11).r, 0);

    // A name without a shader also draws through the fixed-function pipeline.
    drawer->useShader(L"NotLoaded");
    drawer->fillRect(TwoFloats(50, 10), TwoFloats(4, 4), ThreeFloats(0, 0, 1), 1.0f);
    read();
    EXPECT_EQ(at(51, 11).b, 255);
    // ... and loading it later still stores it.
    EXPECT_TRUE(drawer->loadShader(passVertex, swapFragment, L"NotLoaded"));
    LogWatch release;
    drawer->releaseShader(L"NotLoaded");
    drawer->releaseShader(L"NotLoaded");
    EXPECT_TRUE(release.contains("GLImmediateDrawer: Shader NotLoaded released."));
    EXPECT_TRUE(release.contains("GLImmediateDrawer: Could not find shader NotLoaded to release."));
}

TEST_F(ImmediateDrawerTest, AShaderThatDoesNotCompileIsLoggedAndStored) {
    LogWatch log;
    EXPECT_TRUE(drawer->loadShader(passVertex, L"#version 120\nvoid main() { gl_FragColor = nonsense; }\n",
                                   L"Broken"));
    EXPECT_TRUE(log.contains("GLImmediateDrawer: loadShader(); Could not compile Fragment shader Broken"));
    EXPECT_TRUE(log.contains("GLImmediateDrawer: loadShader(); Could not link shader Broken"));
    EXPECT_FALSE(log.contains("Could not compile Vertex shader Broken"));
    EXPECT_TRUE(log.contains("nonsense"));  // the compiler's own message
    EXPECT_TRUE(log.contains("GLImmediateDrawer: Shader Broken loaded."));
}

class CountingBlend : public CustomBlendMode {
public:
    void apply() override {
        ++calls;
        glBlendFunc(GL_ONE, GL_ONE);
    }
    int calls = 0;
};

TEST_F(ImmediateDrawerTest, BlendModesAndUnregisteredCustomModes) {
    GLint src = 0, dst = 0;
    drawer->setBlendMode(1);
    LogWatch log;
    drawer->setBlendMode(7);
    EXPECT_TRUE(log.contains("GLImmediateDrawer: Could not find custom blend mode: 7"));
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE);
    CountingBlend first, second;
    drawer->addCustomBlendMode(7, &first);
    drawer->addCustomBlendMode(7, &second);
    drawer->setBlendMode(7);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 0);
    drawer->setBlendMode(0);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
}

TEST_F(ImmediateDrawerTest, AScreenshotOfAMixedFrame) {
    loadSolid(L"Block", 16, 16, 255, 200, 0);
    drawer->loadSingleImage(dash(), 4, 16, L"VertLine");
    begin();
    drawer->fillGradientRect(TwoFloats(0, 0), TwoFloats(256, 256), ThreeFloats(0.1f, 0.1f, 0.3f),
                             ThreeFloats(0, 0, 0), 1.0f, 1.0f);
    drawer->drawTiledImage(L"VertLine", TwoFloats(126, 0), TwoFloats(4, 256), TwoFloats(0, 0), TwoFloats(1, 16),
                           white, 0.5f);
    Strip s;
    for (int i = 0; i < 40; ++i) {
        s.points.emplace_back(20.0f + i * 5.0f, 200.0f - 60.0f * std::sin(i * 0.2f));
        s.halfWidths.push_back(2.0f + i * 0.2f);
        s.colours.emplace_back(1.0f, 0.3f, 0.3f);
        s.alphas.push_back(i / 40.0f);
    }
    drawer->drawConnectedLines(L"", s.points, s.halfWidths, s.colours, s.alphas);
    drawer->drawRotatedImage(L"Block", TwoFloats(60, 40), 0.4f, TwoFloats(8, 8), TwoFloats(2, 2), white, 1.0f);
    drawer->drawLine(L"", TwoFloats(150, 30), TwoFloats(230, 110), ThreeFloats(0.4f, 1, 0.4f), 1.0f);
    drawer->fillRect(TwoFloats(170, 150), TwoFloats(50, 30), ThreeFloats(0.3f, 0.6f, 1), 0.7f);
    read();
    if (const char* keep = std::getenv("VQ_SCREENSHOT_DIR"))
        vqtest::saveScreenshot(pixels, width, height, std::string(keep) + "/immediate-mixed-frame.png");
    EXPECT_TRUE(lit(150, 30));
    EXPECT_TRUE(lit(64, 44));
}

}  // namespace
