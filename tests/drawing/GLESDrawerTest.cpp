// The shader renderer on a real OpenGL context: drawings are read back from
// the window and compared pixel by pixel.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "GLTestWindow.h"
#include "TestSupport.h"

using vqtest::LogWatch;
using vqtest::Rgb;

namespace {

const ThreeFloats white(1, 1, 1);
const float pi = 3.14159265358979f;

class GLESDrawerTest : public ::testing::Test {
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
        drawer = std::make_unique<GLESDrawer>();
        drawer->initialise(w, h, settings);
    }
    void SetUp() override { open(256); }

    // Starts a frame; a first fill brings rvtTextureExists to 1 on the
    // freshly linked program, as the loading screen's grid does in the game.
    void begin() {
        drawer->clear();
        drawer->fillRect(TwoFloats(0, 0), TwoFloats(0, 0), white, 1.0f);
    }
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
    GLESDrawerImage* image(const std::wstring& name) {
        return static_cast<GLESDrawerImage*>(drawer->getImage(name));
    }
    // The texture's texels as OpenGL holds them.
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
    std::vector<float> quad(const GLESDrawerImage* img) {
        std::vector<float> out(16);
        glBindBuffer(GL_ARRAY_BUFFER, img->vertexBuffer);
        glGetBufferSubData(GL_ARRAY_BUFFER, img->firstVertex * 16, 64, out.data());
        return out;
    }

    int width = 0, height = 0;
    AppSettings settings;
    vqtest::GLTestWindow* window = nullptr;
    std::unique_ptr<GLESDrawer> drawer;
    std::vector<unsigned char> pixels;
};

// [SECTION] Images

TEST_F(GLESDrawerTest, DrawImageCoversItsScaledSizeFromItsCorner) {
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

TEST_F(GLESDrawerTest, DrawRotatedImageTurnsClockwiseAboutItsCentre) {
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

TEST_F(GLESDrawerTest, DrawSubImageShowsTheChosenPartAtItsOwnSize) {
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

TEST_F(GLESDrawerTest, DrawTiledImageRepeatsTheWholeTexture) {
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

TEST_F(GLESDrawerTest, DrawTiledImageSetsRepeatOnlyWhenItBindsTheTexture) {
    drawer->loadSingleImage(dash(), 4, 16, L"Fresh");
    drawer->loadSingleImage(dash(), 4, 16, L"AlreadyBound");
    begin();
    drawer->drawTiledImage(L"Fresh", TwoFloats(10, 10), TwoFloats(4, 64), TwoFloats(0, 0), TwoFloats(1, 4), white,
                           1.0f);
    drawer->drawImage(L"AlreadyBound", TwoFloats(200, 200), TwoFloats(1, 1), white, 1.0f);
    drawer->drawTiledImage(L"AlreadyBound", TwoFloats(30, 10), TwoFloats(4, 64), TwoFloats(0, 0),
                           TwoFloats(1, 4), white, 1.0f);
    read();
    // The second tile shows only where the texture repeats.
    EXPECT_EQ(grey(11, 10 + 16 + 2), 255);
    EXPECT_EQ(grey(31, 10 + 2), 255);
    EXPECT_EQ(grey(31, 10 + 16 + 2), 0);
    int tw = 0, th = 0;
    GLint freshWrap = 0, boundWrap = 0;
    texels(image(L"Fresh")->texture, tw, th);
    glBindTexture(GL_TEXTURE_2D, image(L"Fresh")->texture);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &freshWrap);
    glBindTexture(GL_TEXTURE_2D, image(L"AlreadyBound")->texture);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &boundWrap);
    EXPECT_EQ(freshWrap, GL_REPEAT);
    EXPECT_EQ(boundWrap, GL_CLAMP_TO_EDGE);
}

TEST_F(GLESDrawerTest, NamesThatAreNotLoadedDrawNothing) {
    begin();
    drawer->drawImage(L"Nothing", TwoFloats(10, 10), TwoFloats(1, 1), white, 1.0f);
    drawer->drawRotatedImage(L"Nothing", TwoFloats(10, 10), 1.0f, TwoFloats(4, 4), TwoFloats(1, 1), white, 1.0f);
    drawer->drawSubImage(L"Nothing", TwoFloats(10, 10), TwoFloats(0, 0), TwoFloats(1, 1), TwoFloats(1, 1), white,
                         1.0f);
    drawer->drawTiledImage(L"Nothing", TwoFloats(10, 10), TwoFloats(40, 40), TwoFloats(0, 0), TwoFloats(2, 2),
                           white, 1.0f);
    drawer->drawImage(drawer->getFrameBufferImageName(), TwoFloats(0, 0), TwoFloats(1, 1), white, 1.0f);
    read();
    EXPECT_TRUE(allBlack());
    EXPECT_EQ(drawer->getImage(L"Nothing"), nullptr);
}

TEST_F(GLESDrawerTest, ColoursAndAlphaArePremultipliedAndBlendedOverWhatIsThere) {
    loadSolid(L"White", 8, 8, 255, 255, 255);
    loadSolid(L"HalfWhite", 8, 8, 128, 128, 128, 128);  // premultiplied alpha 0.5
    begin();
    drawer->drawImage(L"White", TwoFloats(10, 10), TwoFloats(1, 1), white, 0.5f);
    drawer->drawImage(L"HalfWhite", TwoFloats(30, 10), TwoFloats(1, 1), white, 1.0f);
    drawer->drawImage(L"White", TwoFloats(50, 10), TwoFloats(1, 1), ThreeFloats(1, 0.5f, 0), 1.0f);
    drawer->fillRect(TwoFloats(70, 10), TwoFloats(8, 8), white, 0.5f);
    read();
    EXPECT_NEAR(grey(13, 13), 128, 1);
    EXPECT_NEAR(at(13, 13).b, 128, 1);
    EXPECT_NEAR(grey(33, 13), 128, 1);
    EXPECT_EQ(at(53, 13).r, 255);
    EXPECT_NEAR(at(53, 13).g, 128, 1);
    EXPECT_EQ(at(53, 13).b, 0);
    EXPECT_NEAR(grey(73, 13), 128, 1);
}

// [SECTION] Lines

TEST_F(GLESDrawerTest, DrawLineStretchesTheLineSpriteAlongTheSegment) {
    begin();
    drawer->drawLine(L"", TwoFloats(50, 20), TwoFloats(50, 120), white, 1.0f);
    read();
    // Across the stroke: the sprite's alpha profile, 8 units wide, centred.
    const int profile[8] = {2, 33, 192, 255, 255, 192, 33, 2};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(grey(46 + i, 70), profile[i], 1) << "column " << 46 + i;
        EXPECT_NEAR(grey(46 + i, 25), profile[i], 1) << "column " << 46 + i;
    }
    EXPECT_EQ(grey(45, 70), 0);
    EXPECT_EQ(grey(54, 70), 0);
    EXPECT_EQ(grey(50, 19), 0);
    EXPECT_EQ(grey(50, 120), 0);
    EXPECT_EQ(grey(50, 119), 255);
}

TEST_F(GLESDrawerTest, DrawLineOfZeroLengthDrawsNothing) {
    begin();
    drawer->drawLine(L"", TwoFloats(10, 10), TwoFloats(10, 10), white, 1.0f);
    drawer->drawLine(L"NoSuchImage", TwoFloats(60, 10), TwoFloats(60, 10), white, 1.0f);
    read();
    EXPECT_TRUE(allBlack());
}

TEST_F(GLESDrawerTest, DrawLineWithAnUnknownImageUsesTheLineSprite) {
    begin();
    drawer->drawLine(L"NoSuchImage", TwoFloats(20, 40), TwoFloats(120, 40), white, 1.0f);
    read();
    // Horizontal: the profile runs down the columns.
    EXPECT_NEAR(grey(70, 36), 2, 1);
    EXPECT_NEAR(grey(70, 39), 255, 1);
    EXPECT_NEAR(grey(70, 42), 33, 1);
    EXPECT_EQ(grey(70, 44), 0);
}

struct Strip {
    std::vector<TwoFloats> points;
    std::vector<float> halfWidths;
    std::vector<ThreeFloats> colours;
    std::vector<float> alphas;
};

Strip straightStrip(int count, float x0, float step, float y) {
    Strip s;
    for (int i = 0; i < count; ++i) {
        s.points.emplace_back(x0 + step * i, y);
        s.halfWidths.push_back(2.0f);
        s.colours.push_back(white);
        s.alphas.push_back(1.0f);
    }
    return s;
}

TEST_F(GLESDrawerTest, DrawConnectedLinesRunsThroughAllButTheLastTwoPoints) {
    Strip s = straightStrip(5, 30, 10, 50);
    begin();
    drawer->drawConnectedLines(L"", s.points, s.halfWidths, s.colours, s.alphas);
    read();
    // x 30 to 50, y 48 to 52; the sprite's profile sampled across 4 rows.
    for (int x : {30, 40, 49}) {
        EXPECT_NEAR(grey(x, 48), 17, 2) << x;
        EXPECT_NEAR(grey(x, 49), 223, 2) << x;
        EXPECT_NEAR(grey(x, 50), 223, 2) << x;
        EXPECT_NEAR(grey(x, 51), 17, 2) << x;
    }
    EXPECT_EQ(grey(29, 49), 0);
    EXPECT_EQ(grey(50, 49), 0);
    EXPECT_EQ(grey(40, 47), 0);
    EXPECT_EQ(grey(40, 52), 0);
}

TEST_F(GLESDrawerTest, DrawConnectedLinesWithFewerThanFourPointsShowsNothing) {
    begin();
    for (int count : {0, 1, 2, 3}) {
        Strip s = straightStrip(count, 30, 10, 50);
        drawer->drawConnectedLines(L"", s.points, s.halfWidths, s.colours, s.alphas);
    }
    read();
    EXPECT_TRUE(allBlack());
}

TEST_F(GLESDrawerTest, DrawConnectedLinesGrowsItsBuffersForLongTrails) {
    EXPECT_EQ(drawer->getLineVertexRoom(), 64u);
    EXPECT_EQ(drawer->getLineTexCoordPairs(), 32u);
    Strip s = straightStrip(70, 10, 2, 100);
    begin();
    drawer->drawConnectedLines(L"", s.points, s.halfWidths, s.colours, s.alphas);
    read();
    EXPECT_EQ(drawer->getLineVertexRoom(), 70u);
    EXPECT_EQ(drawer->getLineTexCoordPairs(), 35u);
    EXPECT_NEAR(grey(12, 99), 223, 2);
    EXPECT_NEAR(grey(143, 99), 223, 2);  // up to point 67 at x 144
    EXPECT_EQ(grey(145, 99), 0);
    // A shorter trail afterwards keeps the room.
    Strip shorter = straightStrip(10, 10, 2, 100);
    drawer->drawConnectedLines(L"", shorter.points, shorter.halfWidths, shorter.colours, shorter.alphas);
    EXPECT_EQ(drawer->getLineVertexRoom(), 70u);
}

TEST_F(GLESDrawerTest, DrawConnectedLinesUsesEachPointsColourAndStopsAtTheShortestVector) {
    Strip s = straightStrip(8, 20, 10, 60);
    s.colours[0] = ThreeFloats(1, 0, 0);
    s.colours[1] = ThreeFloats(1, 0, 0);
    s.alphas.resize(5);  // only five points are complete
    begin();
    drawer->drawConnectedLines(L"", s.points, s.halfWidths, s.colours, s.alphas);
    read();
    EXPECT_NEAR(at(22, 59).r, 223, 2);
    EXPECT_EQ(at(22, 59).g, 0);
    EXPECT_GT(at(38, 59).g, 150);  // towards point 2's white
    EXPECT_EQ(grey(41, 59), 0);    // five points: the strip ends at point 2 (x 40)
}

// [SECTION] Rectangles

TEST_F(GLESDrawerTest, FillRectCoversItsRectangleInTheColour) {
    begin();
    drawer->fillRect(TwoFloats(10, 20), TwoFloats(30, 5), ThreeFloats(1, 0.5f, 0), 1.0f);
    read();
    EXPECT_EQ(at(10, 20).r, 255);
    EXPECT_NEAR(at(39, 24).g, 128, 1);
    EXPECT_EQ(at(39, 24).b, 0);
    EXPECT_FALSE(lit(40, 20));
    EXPECT_FALSE(lit(10, 25));
    EXPECT_FALSE(lit(9, 20));
}

TEST_F(GLESDrawerTest, FillGradientRectRunsFromTheTopColourToTheBottomColour) {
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
    // A textured draw afterwards still shows its texture.
    loadSolid(L"Green", 4, 4, 0, 255, 0);
    drawer->drawImage(L"Green", TwoFloats(200, 10), TwoFloats(1, 1), white, 1.0f);
    read();
    EXPECT_EQ(at(201, 11).g, 255);
    EXPECT_EQ(at(201, 11).r, 0);
}

// [SECTION] Transformations

TEST_F(GLESDrawerTest, TranslateMovesLaterDrawingsUntilTheNextFrame) {
    loadSolid(L"Dot", 4, 4, 255, 255, 255);
    begin();
    drawer->translate(TwoFloats(30, 40));
    drawer->drawImage(L"Dot", TwoFloats(0, 0), TwoFloats(1, 1), white, 1.0f);
    drawer->fillRect(TwoFloats(10, 0), TwoFloats(4, 4), white, 1.0f);  // the image left the offset alone
    drawer->translate(TwoFloats(-30, -40));
    drawer->fillRect(TwoFloats(200, 200), TwoFloats(4, 4), white, 1.0f);
    read();
    EXPECT_EQ(grey(31, 41), 255);
    EXPECT_EQ(grey(41, 41), 255);
    EXPECT_EQ(grey(201, 201), 255);
    EXPECT_EQ(grey(1, 1), 0);
    drawer->endFrame();
    begin();
    drawer->translate(TwoFloats(30, 40));
    drawer->endFrame();
    begin();
    drawer->fillRect(TwoFloats(0, 0), TwoFloats(4, 4), white, 1.0f);
    read();
    EXPECT_EQ(grey(1, 1), 255);
    EXPECT_EQ(grey(31, 41), 0);
}

TEST_F(GLESDrawerTest, ScaleScalesAboutTheCurrentOrigin) {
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

TEST_F(GLESDrawerTest, RotateTurnsLaterDrawingsClockwiseAboutTheCentre) {
    loadSolid(L"Bar", 10, 2, 255, 255, 255);
    begin();
    drawer->translate(TwoFloats(100, 100));
    drawer->rotate(pi / 2, TwoFloats(0, 0));
    drawer->drawImage(L"Bar", TwoFloats(0, 0), TwoFloats(1, 1), white, 1.0f);
    drawer->rotate(-pi / 2, TwoFloats(0, 0));
    // About another centre: a bar at (150, 50) turned about (155, 51).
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

// [SECTION] Viewports, frame buffer and read-back

TEST_F(GLESDrawerTest, SetViewportRestrictsDrawingAndResetViewportRestoresIt) {
    begin();
    drawer->setViewport(TwoFloats(128, 0), TwoFloats(128, 128));
    // Coordinates 0 to 128 span the top-right quarter; drawing outside is cut.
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
}

// A viewport of no size draws nothing, hands the shaders a finite
// projection, and the next viewport draws as usual.
TEST_F(GLESDrawerTest, AViewportOfNoSizeDrawsNothingAndLeavesAFiniteProjection) {
    begin();
    for (TwoFloats size : {TwoFloats(0, 0), TwoFloats(0, 128), TwoFloats(128, 0)}) {
        drawer->setViewport(TwoFloats(64, 64), size);
        GLint program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        GLfloat projection[16] = {};
        glGetUniformfv(program, glGetUniformLocation(program, "rvtProjectionMatrix"), projection);
        for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(projection[i])) << size.x << "x" << size.y << " " << i;
        drawer->fillRect(TwoFloats(0, 0), TwoFloats(500, 500), white, 1.0f);
    }
    read();
    EXPECT_TRUE(allBlack());
    drawer->setViewport(TwoFloats(0, 0), TwoFloats(128, 128));
    drawer->fillRect(TwoFloats(0, 0), TwoFloats(10, 10), white, 1.0f);
    read();
    EXPECT_EQ(grey(5, 5), 255);
}

TEST_F(GLESDrawerTest, SetViewportCountsFromTheTopOfTheStoredViewport) {
    // 1280 x 720 drawn into a 1920 x 1080 window.
    settings.designWidth = 1280;
    settings.designHeight = 720;
    drawer = std::make_unique<GLESDrawer>();
    drawer->initialise(1920, 1080, settings);
    drawer->setViewport(TwoFloats(0, 0), TwoFloats(640, 360));
    GLint v[4] = {};
    glGetIntegerv(GL_VIEWPORT, v);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[1], 540);
    EXPECT_EQ(v[2], 960);
    EXPECT_EQ(v[3], 540);
    drawer->setViewport(TwoFloats(640, 360), TwoFloats(640, 360));
    glGetIntegerv(GL_VIEWPORT, v);
    EXPECT_EQ(v[0], 960);
    EXPECT_EQ(v[1], 0);
    drawer->resetViewport();
    glGetIntegerv(GL_VIEWPORT, v);
    EXPECT_EQ(v[2], 1920);
    EXPECT_EQ(v[3], 1080);
}

TEST_F(GLESDrawerTest, FrameBufferTakesTheDrawingInsteadOfTheWindow) {
    begin();
    drawer->bindFrameBuffer();
    glClear(GL_COLOR_BUFFER_BIT);
    drawer->fillRect(TwoFloats(10, 20), TwoFloats(5, 5), ThreeFloats(1, 0, 0), 1.0f);
    drawer->unbindFrameBuffer();
    read();
    EXPECT_TRUE(allBlack());

    GLESDrawerImage* fb = image(drawer->getFrameBufferImageName());
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(fb->width, 256.0f);
    EXPECT_EQ(fb->vertexArray, 0u);
    int tw = 0, th = 0;
    std::vector<unsigned char> t = texels(fb->texture, tw, th);
    ASSERT_EQ(tw, 256);
    // Bottom row first: drawing row 20 is texture row 235.
    auto texel = [&](int x, int y) { return &t[(static_cast<size_t>(th - 1 - y) * tw + x) * 4]; };
    EXPECT_EQ(texel(10, 20)[0], 255);
    EXPECT_EQ(texel(14, 24)[0], 255);
    EXPECT_EQ(texel(15, 20)[0], 0);
    EXPECT_EQ(texel(10, 25)[0], 0);
    // The window's viewport is back.
    drawer->fillRect(TwoFloats(100, 100), TwoFloats(4, 4), white, 1.0f);
    read();
    EXPECT_EQ(grey(101, 101), 255);
}

TEST_F(GLESDrawerTest, ReadScreenPixelsPacksRowsOfOddWidthsBottomRowFirst) {
    open(1366, 768);
    pixels.assign(5, 7);
    begin();
    drawer->fillRect(TwoFloats(1365, 0), TwoFloats(1, 1), ThreeFloats(1, 0, 0), 1.0f);
    drawer->fillRect(TwoFloats(0, 767), TwoFloats(1, 1), ThreeFloats(0, 1, 0), 1.0f);
    drawer->fillRect(TwoFloats(1, 766), TwoFloats(1, 1), ThreeFloats(0, 0, 1), 1.0f);
    read();
    ASSERT_EQ(pixels.size(), 1366u * 768u * 3u);
    const size_t row = 1366 * 3;
    EXPECT_EQ(pixels[1], 255);                     // bottom-left: green
    EXPECT_EQ(pixels[row + 3 + 2], 255);           // one row up, one pixel in: blue
    EXPECT_EQ(pixels[767 * row + 1365 * 3], 255);  // top-right: red, last bytes
    EXPECT_EQ(pixels.size(), 767 * row + 1365 * 3 + 3);
}

// [SECTION] Set-up and ratio modes

struct RatioCase {
    int windowWidth, windowHeight, mode;
    float drawingWidth, drawingHeight;
    int viewport[4];
    bool logsKeepRatio;
};

TEST_F(GLESDrawerTest, RatioModesFitTheDrawingAreaIntoTheWindow) {
    const RatioCase cases[] = {
        {1920, 1080, 0, 1280, 720, {0, 0, 1920, 1080}, false},
        {1920, 1080, 1, 1280, 720, {0, 0, 1920, 1080}, false},
        {1920, 1080, 7, 1280, 720, {0, 0, 1920, 1080}, false},
        {1920, 1200, 1, 1280, 800, {0, 0, 1920, 1200}, false},
        {1920, 1200, 0, 1280, 720, {0, 60, 1920, 1080}, true},
        {2560, 1080, 1, 1280, 540, {0, 0, 2560, 1080}, false},
        {2560, 1080, 0, 1280, 720, {320, 0, 1920, 1080}, true},
        {800, 600, 0, 1280, 720, {0, 75, 800, 450}, true},
        {800, 600, 7, 1280, 720, {0, 0, 800, 600}, false},
    };
    for (const RatioCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.windowWidth << "x" << c.windowHeight << " mode " << c.mode);
        settings.designWidth = 1280;
        settings.designHeight = 720;
        settings.ratioMode = c.mode;
        GLESDrawer d;
        EXPECT_EQ(d.getDrawingAreaSize().x, 1280.0f);
        EXPECT_EQ(d.getDrawingAreaSize().y, 720.0f);
        LogWatch log;
        d.initialise(c.windowWidth, c.windowHeight, settings);
        EXPECT_FLOAT_EQ(d.getDrawingAreaSize().x, c.drawingWidth);
        EXPECT_FLOAT_EQ(d.getDrawingAreaSize().y, c.drawingHeight);
        EXPECT_EQ(d.getWindowSize().x, static_cast<float>(c.windowWidth));
        EXPECT_EQ(d.getWindowSize().y, static_cast<float>(c.windowHeight));
        d.resetViewport();
        GLint v[4] = {};
        glGetIntegerv(GL_VIEWPORT, v);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i], c.viewport[i]) << "viewport value " << i;
        EXPECT_EQ(log.contains("GLESDrawer: KeepRatio; setting viewport to: "), c.logsKeepRatio);
    }
}

TEST_F(GLESDrawerTest, MatchWindowAspectMapsTheTallerAreaOntoTheWholeWindow) {
    open(192, 120);  // 16:10
    settings.designWidth = 1280;
    settings.designHeight = 720;
    drawer = std::make_unique<GLESDrawer>();
    drawer->initialise(192, 120, settings);
    EXPECT_FLOAT_EQ(drawer->getDrawingAreaSize().y, 800.0f);
    begin();
    drawer->fillRect(TwoFloats(0, 0), TwoFloats(20, 20), white, 1.0f);
    drawer->fillRect(TwoFloats(1260, 780), TwoFloats(20, 20), white, 1.0f);
    read();
    EXPECT_EQ(grey(0, 0), 255);
    EXPECT_EQ(grey(191, 119), 255);
    EXPECT_EQ(grey(96, 60), 0);
}

TEST_F(GLESDrawerTest, InitialiseLogsItsStepsAndLoadsTheLineSprite) {
    LogWatch log;
    GLESDrawer d;
    d.initialise(256, 256, settings);
    for (const char* entry :
         {"GLESDrawer: Window dimensions: 256x256", "GLESDrawer: Drawing area dimensions: 256x256",
          "GLESDrawer: GL_MAX_TEXTURE_SIZE = ", "GLESDrawer: Loading default shader.",
          "GLESDrawer: Default shader loaded.", "GLESDrawer: fillRect() VAO initialised.",
          "GLESDrawer: drawSubImage()/drawTiledImage() VAO initialised.",
          "GLESDrawer: Connected line VAO initialised.", "GLESDrawer: canSupport(FrameBuffer): 1",
          "GLESDrawer: Frame buffer initialised.", "GLESDrawer: Single image -default-line- loaded."})
        EXPECT_TRUE(log.contains(entry)) << entry;
    DrawerImage* line = d.getImage(L"-default-line-");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->width, 8.0f);
    EXPECT_EQ(line->height, 8.0f);
    int tw = 0, th = 0;
    std::vector<unsigned char> t = texels(line->texture, tw, th);
    const unsigned char profile[8] = {2, 33, 192, 255, 255, 192, 33, 2};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const unsigned char* p = &t[(y * 8 + x) * 4];
            EXPECT_EQ(p[3], profile[x]);
            EXPECT_EQ(p[0], profile[x]);  // white, premultiplied
        }
}

TEST_F(GLESDrawerTest, CanSupportAnswersTheThreeFeaturesAndNothingElse) {
    LogWatch log;
    EXPECT_TRUE(drawer->canSupport(Drawer::Shaders));
    EXPECT_TRUE(drawer->canSupport(Drawer::FrameBuffer));
    EXPECT_TRUE(drawer->canSupport(Drawer::VertexArrayObjects));
    EXPECT_TRUE(log.contains("GLESDrawer: canSupport(Shaders): 1"));
    EXPECT_TRUE(log.contains("GLESDrawer: canSupport(VertexArrayObjects): 1"));
    LogWatch quiet;
    EXPECT_FALSE(drawer->canSupport(static_cast<Drawer::Feature>(5)));
    EXPECT_EQ(quiet.text(), "");
    EXPECT_TRUE(GLESDrawer::isSupported());
}

// [SECTION] Textures and image records

TEST_F(GLESDrawerTest, ImagesOfOtherSidesArePaddedToPowersOfTwo) {
    // 3 x 2: every byte distinct, so each row's last byte is known.
    unsigned char* p = new unsigned char[3 * 2 * 4];
    for (int i = 0; i < 24; ++i) p[i] = static_cast<unsigned char>(10 + i);
    LogWatch log;
    drawer->loadSingleImage(p, 3, 2, L"ThreeByTwo");
    EXPECT_TRUE(log.contains("GLESDrawer: Image is not power-of-two. Making it so."));
    EXPECT_TRUE(log.contains("GLESDrawer: Updated image dimensions: 3x2(image) : 4x2(texture)"));
    GLESDrawerImage* img = image(L"ThreeByTwo");
    ASSERT_NE(img, nullptr);
    EXPECT_FLOAT_EQ(img->du, 0.75f);
    EXPECT_FLOAT_EQ(img->dv, 1.0f);
    int tw = 0, th = 0;
    std::vector<unsigned char> t = texels(img->texture, tw, th);
    ASSERT_EQ(tw, 4);
    ASSERT_EQ(th, 2);
    std::vector<unsigned char> expected;
    for (int r = 0; r < 2; ++r) {
        for (int i = 0; i < 12; ++i) expected.push_back(static_cast<unsigned char>(10 + r * 12 + i));
        for (int i = 0; i < 4; ++i) expected.push_back(static_cast<unsigned char>(10 + r * 12 + 11));
    }
    EXPECT_EQ(t, expected);
    const std::vector<float> q = quad(img);
    const std::vector<float> expectedQuad = {0, 0, 0, 0, 0, 2, 0, 1, 3, 0, 0.75f, 0, 3, 2, 0.75f, 1};
    EXPECT_EQ(q, expectedQuad);
}

TEST_F(GLESDrawerTest, PaddingRepeatsTheLastRowBelowTheImage) {
    unsigned char* p = new unsigned char[5 * 3 * 4];
    for (int i = 0; i < 60; ++i) p[i] = static_cast<unsigned char>(i * 3 + 1);
    drawer->loadSingleImage(p, 5, 3, L"FiveByThree");
    GLESDrawerImage* img = image(L"FiveByThree");
    ASSERT_NE(img, nullptr);
    EXPECT_FLOAT_EQ(img->du, 5.0f / 8.0f);
    EXPECT_FLOAT_EQ(img->dv, 0.75f);
    int tw = 0, th = 0;
    std::vector<unsigned char> t = texels(img->texture, tw, th);
    ASSERT_EQ(tw, 8);
    ASSERT_EQ(th, 4);
    std::vector<unsigned char> expected;
    for (int r = 0; r < 3; ++r) {
        for (int i = 0; i < 20; ++i) expected.push_back(static_cast<unsigned char>((r * 20 + i) * 3 + 1));
        for (int i = 0; i < 12; ++i) expected.push_back(static_cast<unsigned char>((r * 20 + 19) * 3 + 1));
    }
    expected.insert(expected.end(), expected.begin() + 2 * 32, expected.begin() + 3 * 32);
    EXPECT_EQ(t, expected);
}

TEST_F(GLESDrawerTest, PowerOfTwoImagesLoadUnpadded) {
    LogWatch log;
    loadSolid(L"One", 1, 1, 9, 8, 7, 255);
    loadSolid(L"PlayerTrail", 64, 8, 1, 2, 3, 255);
    loadSolid(L"VertLine", 4, 16, 1, 2, 3, 255);
    EXPECT_FALSE(log.contains("Making it so."));
    int tw = 0, th = 0;
    std::vector<unsigned char> t = texels(image(L"One")->texture, tw, th);
    EXPECT_EQ(tw, 1);
    EXPECT_EQ(th, 1);
    EXPECT_EQ(t, (std::vector<unsigned char>{9, 8, 7, 255}));
    EXPECT_EQ(image(L"One")->du, 1.0f);
    EXPECT_EQ(image(L"PlayerTrail")->width, 64.0f);
    // After a load the next drawing binds its own texture and array.
    begin();
    drawer->drawImage(L"One", TwoFloats(5, 5), TwoFloats(1, 1), white, 1.0f);
    read();
    EXPECT_EQ(at(5, 5).r, 9);
}

TEST_F(GLESDrawerTest, AtlasRegionsShareOneTextureAndOneBuffer) {
    std::vector<TextureAtlas::Region> regions;
    for (int k = 0; k < 19; ++k)
        regions.emplace_back(L"Region" + std::to_wstring(k), L"MainAtlas", TwoFloats((k % 8) / 8.0f, (k / 8) / 4.0f),
                             TwoFloats(1 / 8.0f, 1 / 4.0f));
    regions[18] = TextureAtlas::Region(L"Region18", L"MainAtlas", TwoFloats(0.5f, 0.75f), TwoFloats(0.25f, 0.25f));
    TextureAtlas atlas;
    atlas.regionCount = 19;
    atlas.regions = regions.data();
    LogWatch log;
    drawer->loadTextureAtlas(vqtest::solidImage(1024, 256, 50, 60, 70), 1024, 256, &atlas);
    EXPECT_TRUE(log.contains("GLESDrawer: Loading texture atlas: MainAtlas"));
    EXPECT_TRUE(log.contains("GLESDrawer: Atlas num images: 19"));
    EXPECT_TRUE(log.contains("GLESDrawer: Atlas dimensions: 1024x256"));
    EXPECT_TRUE(log.contains("GLESDrawer: TextureAtlas image MainAtlas loaded."));
    EXPECT_FALSE(log.contains("Making it so."));
    GLESDrawerImage* first = image(L"Region0");
    ASSERT_NE(first, nullptr);
    for (int k = 0; k < 19; ++k) {
        GLESDrawerImage* r = image(L"Region" + std::to_wstring(k));
        ASSERT_NE(r, nullptr) << k;
        EXPECT_EQ(r->texture, first->texture);
        EXPECT_EQ(r->vertexArray, first->vertexArray);
        EXPECT_EQ(r->vertexBuffer, first->vertexBuffer);
        EXPECT_EQ(r->firstVertex, 4 * k);
    }
    GLESDrawerImage* r18 = image(L"Region18");
    EXPECT_FLOAT_EQ(r18->u, 0.5f);
    EXPECT_FLOAT_EQ(r18->du, 0.25f);
    EXPECT_FLOAT_EQ(r18->width, 256.0f);
    EXPECT_FLOAT_EQ(r18->v, 0.75f);
    EXPECT_FLOAT_EQ(r18->height, 64.0f);
    const std::vector<float> expectedQuad = {0, 0, 0.5f, 0.75f, 0, 64, 0.5f, 1, 256, 0, 0.75f, 0.75f,
                                             256, 64, 0.75f, 1};
    EXPECT_EQ(quad(r18), expectedQuad);
    // Regions draw from the shared buffer.
    begin();
    drawer->drawImage(L"Region5", TwoFloats(10, 10), TwoFloats(1, 1), white, 1.0f);
    read();
    EXPECT_EQ(at(10, 10).g, 60);
    EXPECT_EQ(at(137, 73).b, 70);
    EXPECT_FALSE(lit(138, 10));
}

TEST_F(GLESDrawerTest, AtlasRegionsOfAPaddedAtlasKeepTheirPixelSizes) {
    TextureAtlas::Region region(L"Half", L"Padded", TwoFloats(0.5f, 0), TwoFloats(0.25f, 1));
    TextureAtlas atlas;
    atlas.regionCount = 1;
    atlas.regions = &region;
    drawer->loadTextureAtlas(vqtest::solidImage(768, 6, 1, 1, 1), 768, 6, &atlas);
    GLESDrawerImage* r = image(L"Half");
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(r->u, 0.375f);
    EXPECT_FLOAT_EQ(r->du, 0.1875f);
    EXPECT_FLOAT_EQ(r->width, 192.0f);
    EXPECT_FLOAT_EQ(r->height, 6.0f);
    EXPECT_FLOAT_EQ(r->dv, 0.75f);
}

TEST_F(GLESDrawerTest, ReleasingOneRegionRemovesTheWholeAtlas) {
    std::vector<TextureAtlas::Region> regions;
    for (int k = 0; k < 4; ++k)
        regions.emplace_back(L"Part" + std::to_wstring(k), L"Small", TwoFloats(k / 4.0f, 0), TwoFloats(0.25f, 1));
    TextureAtlas atlas;
    atlas.regionCount = 4;
    atlas.regions = regions.data();
    drawer->loadTextureAtlas(vqtest::solidImage(16, 4, 255, 255, 255), 16, 4, &atlas);
    loadSolid(L"Other", 2, 2, 1, 1, 1);
    const unsigned int texture = image(L"Part2")->texture;
    begin();
    drawer->drawImage(L"Part1", TwoFloats(0, 0), TwoFloats(1, 1), white, 1.0f);
    LogWatch log;
    drawer->releaseImage(L"Part2");
    EXPECT_TRUE(log.contains("GLESDrawer: Releasing image Part2"));
    EXPECT_TRUE(log.contains("GLESDrawer: Image Part2 released."));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(drawer->getImage(L"Part" + std::to_wstring(k)), nullptr) << k;
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_NE(drawer->getImage(L"Other"), nullptr);
    EXPECT_NE(drawer->getImage(L"-default-line-"), nullptr);
    // The caches were reset: a new image on the recycled names still draws.
    drawer->clear();
    loadSolid(L"After", 4, 4, 0, 255, 0);
    drawer->drawImage(L"After", TwoFloats(20, 20), TwoFloats(1, 1), white, 1.0f);
    read();
    EXPECT_EQ(at(21, 21).g, 255);

    LogWatch missing;
    drawer->releaseImage(L"Part2");
    EXPECT_TRUE(missing.contains("GLESDrawer: Could not find image Part2 to release."));
}

TEST_F(GLESDrawerTest, ASecondLoadUnderANameKeepsTheFirst) {
    loadSolid(L"Ball", 2, 2, 255, 0, 0);
    const unsigned int first = image(L"Ball")->texture;
    loadSolid(L"Ball", 4, 4, 0, 255, 0);
    EXPECT_EQ(image(L"Ball")->texture, first);
    EXPECT_EQ(image(L"Ball")->width, 2.0f);
    begin();
    drawer->drawImage(L"Ball", TwoFloats(10, 10), TwoFloats(1, 1), white, 1.0f);
    read();
    EXPECT_EQ(at(10, 10).r, 255);
    EXPECT_FALSE(lit(12, 12));
}

TEST_F(GLESDrawerTest, LoadsWithoutPixelsStoreNothing) {
    LogWatch log;
    drawer->loadSingleImage(nullptr, 4, 4, L"Empty");
    TextureAtlas::Region region(L"AtlasPart", L"NoPixels", TwoFloats(0, 0), TwoFloats(1, 1));
    TextureAtlas atlas;
    atlas.regionCount = 1;
    atlas.regions = &region;
    drawer->loadTextureAtlas(nullptr, 4, 4, &atlas);
    drawer->loadSingleImage(vqtest::solidImage(1, 1, 1, 1, 1), 0, 0, L"NoSize");
    EXPECT_TRUE(log.contains("GLESDrawer: Could not load image Empty No data passed in!"));
    EXPECT_TRUE(log.contains("GLESDrawer: Could not load image << NoPixels No data passed in!"));
    EXPECT_TRUE(log.contains("GLESDrawer: Could not load image NoSize No data passed in!"));
    EXPECT_EQ(drawer->getImage(L"Empty"), nullptr);
    EXPECT_EQ(drawer->getImage(L"AtlasPart"), nullptr);
    EXPECT_EQ(drawer->getImage(L"NoSize"), nullptr);
}

// [SECTION] Shaders and blending

const wchar_t* const plainVertex =
    L"#version 120\nattribute vec4 rvtVertexPosition;\nuniform mat4 rvtProjectionMatrix;\n"
    L"uniform mat4 rvtModelviewMatrix;\n"
    L"void main() { gl_Position = rvtModelviewMatrix * rvtVertexPosition * rvtProjectionMatrix; }\n";

TEST_F(GLESDrawerTest, AFragmentShaderThatDoesNotCompileIsLoggedAndStored) {
    LogWatch log;
    EXPECT_TRUE(drawer->loadShader(plainVertex, L"#version 120\nvoid main() { gl_FragColor = nonsense; }\n",
                                   L"Broken"));
    EXPECT_TRUE(log.contains("GLESDrawer: loadShader(); Could not compile Fragment shader Broken"));
    EXPECT_FALSE(log.contains("Could not compile Vertex shader Broken"));
    EXPECT_TRUE(log.contains("Fragment shader infolog for Broken"));
    EXPECT_TRUE(log.contains("nonsense"));  // the compiler's own message
    EXPECT_TRUE(log.contains("GLESDrawer: Shader Broken loaded."));
    LogWatch release;
    drawer->releaseShader(L"Broken");
    EXPECT_TRUE(release.contains("GLESDrawer: Shader Broken released."));
}

TEST_F(GLESDrawerTest, AProgramThatDoesNotLinkIsLoggedAndStored) {
    LogWatch log;
    EXPECT_TRUE(drawer->loadShader(plainVertex, L"#version 120\nvoid helper() {}\n", L"Unlinked"));
    EXPECT_FALSE(log.contains("Could not compile"));
    EXPECT_TRUE(log.contains("GLESDrawer: loadShader(); Could not link shader Unlinked"));
    const std::string text = log.text();
    const size_t vertex = text.find("Vertex shader infolog for Unlinked");
    const size_t fragment = text.find("Fragment shader infolog for Unlinked");
    const size_t program = text.find("Shader program infolog for Unlinked");
    ASSERT_NE(program, std::string::npos);
    EXPECT_LT(vertex, fragment);
    EXPECT_LT(fragment, program);
    EXPECT_NE(text.find("infologLength = ", program), std::string::npos);
    EXPECT_GT(log.count("infologLength = "), 2u);
    LogWatch release;
    drawer->releaseShader(L"Unlinked");
    EXPECT_TRUE(release.contains("GLESDrawer: Shader Unlinked released."));
}

TEST_F(GLESDrawerTest, ReleasingAnUnknownShaderLogsAndChangesNothing) {
    LogWatch log;
    drawer->releaseShader(L"Missing");
    EXPECT_TRUE(log.contains("GLESDrawer: Releasing shader Missing"));
    EXPECT_TRUE(log.contains("GLESDrawer: Could not find shader Missing to release."));
    begin();
    drawer->fillRect(TwoFloats(0, 0), TwoFloats(4, 4), white, 1.0f);
    read();
    EXPECT_EQ(grey(1, 1), 255);
}

TEST_F(GLESDrawerTest, UseShaderSwitchesProgramsAndTheEmptyNameSelectsTheDefault) {
    // A program that paints everything in its uniform "level".
    ASSERT_TRUE(drawer->loadShader(plainVertex,
                                   L"#version 120\nuniform float level;\n"
                                   L"void main() { gl_FragColor = vec4(level, level, level, 1.0); }\n",
                                   L"Level"));
    drawer->useShader(L"Level");
    drawer->registerUniform(L"level");
    drawer->setUniform(L"level", 0.5f);
    drawer->setUniform(L"unregistered", 1.0f);  // ignored
    drawer->resetViewport();                    // hands the new program its projection
    begin();
    drawer->fillRect(TwoFloats(10, 10), TwoFloats(4, 4), white, 1.0f);
    drawer->useShader(L"");
    drawer->fillRect(TwoFloats(30, 10), TwoFloats(4, 4), ThreeFloats(0, 1, 0), 1.0f);
    read();
    EXPECT_NEAR(grey(11, 11), 128, 1);
    EXPECT_EQ(at(31, 11).g, 255);
    EXPECT_EQ(at(31, 11).r, 0);
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_NE(program, 0);
}

TEST_F(GLESDrawerTest, WithoutAStoredShaderNothingIsDrawn) {
    // With no program in use the fixed-function pipeline would paint the
    // raw unit square over a quarter of the window.
    loadSolid(L"Dot", 4, 4, 255, 255, 255);
    Strip s = straightStrip(6, 10, 10, 100);
    auto drawEverything = [&] {
        drawer->fillRect(TwoFloats(10, 10), TwoFloats(4, 4), white, 1.0f);
        drawer->fillGradientRect(TwoFloats(10, 10), TwoFloats(4, 4), white, white, 1.0f, 1.0f);
        drawer->drawImage(L"Dot", TwoFloats(10, 10), TwoFloats(1, 1), white, 1.0f);
        drawer->drawRotatedImage(L"Dot", TwoFloats(10, 10), 1.0f, TwoFloats(2, 2), TwoFloats(1, 1), white, 1.0f);
        drawer->drawSubImage(L"Dot", TwoFloats(10, 10), TwoFloats(0, 0), TwoFloats(1, 1), TwoFloats(1, 1), white,
                             1.0f);
        drawer->drawTiledImage(L"Dot", TwoFloats(10, 10), TwoFloats(8, 8), TwoFloats(0, 0), TwoFloats(2, 2), white,
                               1.0f);
        drawer->drawLine(L"", TwoFloats(10, 10), TwoFloats(10, 100), white, 1.0f);
        drawer->drawConnectedLines(L"", s.points, s.halfWidths, s.colours, s.alphas);
    };
    begin();
    drawer->useShader(L"NotLoaded");
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
    drawEverything();
    read();
    EXPECT_TRUE(allBlack());

    ASSERT_TRUE(drawer->loadShader(plainVertex, L"#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n",
                                   L"NotLoaded"));
    drawEverything();
    read();
    EXPECT_TRUE(allBlack()) << "loaded under the current name but not yet in use";
    drawer->useShader(L"NotLoaded");
    drawer->resetViewport();
    drawer->fillRect(TwoFloats(10, 10), TwoFloats(4, 4), white, 1.0f);
    read();
    EXPECT_EQ(grey(11, 11), 255);
    drawer->releaseShader(L"NotLoaded");
    drawer->clear();
    drawEverything();
    read();
    EXPECT_TRUE(allBlack()) << "after the current shader was released";
}

TEST_F(GLESDrawerTest, AFreshProgramHasTextureExistsZeroUntilTheFirstFillOrBind) {
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    const GLint location = glGetUniformLocation(program, "rvtTextureExists");
    GLfloat value = -1;
    glGetUniformfv(program, location, &value);
    EXPECT_EQ(value, 0.0f);
    drawer->clear();
    drawer->fillRect(TwoFloats(0, 0), TwoFloats(1, 1), white, 1.0f);
    glGetUniformfv(program, location, &value);
    EXPECT_EQ(value, 1.0f);
}

class CountingBlend : public CustomBlendMode {
public:
    void apply() override {
        ++calls;
        glBlendFunc(GL_ONE, GL_ONE);
    }
    int calls = 0;
};

TEST_F(GLESDrawerTest, BlendModesAndUnregisteredCustomModes) {
    GLint src = 0, dst = 0;
    drawer->setBlendMode(1);
    LogWatch log;
    drawer->setBlendMode(7);
    EXPECT_TRUE(log.contains("GLESDrawer: Could not find custom blend mode: 7"));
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
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    EXPECT_EQ(dst, GL_ONE);
    drawer->setBlendMode(0);
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
}

TEST_F(GLESDrawerTest, AScreenshotOfAMixedFrame) {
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
    const std::string path = vqtest::makeTempDir("screenshot") + "/mixed-frame.png";
    ASSERT_TRUE(vqtest::saveScreenshot(pixels, width, height, path));
    if (const char* keep = std::getenv("VQ_SCREENSHOT_DIR"))
        vqtest::saveScreenshot(pixels, width, height, std::string(keep) + "/gles-mixed-frame.png");
    EXPECT_TRUE(lit(150, 30));
}

}  // namespace
