// What both renderers draw alike, on a real OpenGL context: every case runs
// on the shader renderer and on the fixed-function one, drawings are read
// back from the window and compared pixel by pixel. What truly differs per
// renderer lives in GLESDrawerTest.cpp and immediate_drawer_test.cpp.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "RendererFixture.h"

using namespace vqtest;

namespace {

// An empty subclass of RendererFixture gives the typed tests a template to instantiate, so each
// TYPED_TEST below runs once with GLESDrawer and once with GLImmediateDrawer; RendererName
// supplies the name that tells the two runs apart.
template <class D>
class Renderer : public RendererFixture<D> {};

using Renderers = ::testing::Types<GLESDrawer, GLImmediateDrawer>;
TYPED_TEST_SUITE(Renderer, Renderers, RendererName);

}  // namespace

// [SECTION] Images

TYPED_TEST(Renderer, DrawImageCoversItsScaledSizeFromItsCorner) {
    // A 64 x 8 image at scale (2, 1) should cover 128 x 8 pixels: x from 100 to 227 and y from 50
    // to 57.
    this->loadSolid(L"Trail", 64, 8, 255, 255, 255);
    this->begin();
    this->drawer->drawImage(L"Trail", TwoFloats(100, 50), TwoFloats(2, 1), white, 1.0f);
    this->read();
    // The first four checks pin both far corners from the inside and the outside. The last two
    // catch a one-pixel shift in y.
    EXPECT_EQ(this->grey(100, 50), 255);
    EXPECT_EQ(this->grey(227, 57), 255);
    EXPECT_EQ(this->grey(99, 50), 0);
    EXPECT_EQ(this->grey(228, 50), 0);
    EXPECT_EQ(this->grey(100, 49), 0);
    EXPECT_EQ(this->grey(100, 58), 0);
}

TYPED_TEST(Renderer, DrawRotatedImageTurnsClockwiseAboutItsCentre) {
    // Top-left texel red, the rest blue.
    unsigned char* p = solidImage(8, 8, 0, 0, 255);
    // Bytes 0 and 2 are the first texel's red and blue, so setting them turns that texel from blue
    // to red and leaves a marker for which corner went where.
    p[0] = 255;
    p[2] = 0;
    this->drawer->loadSingleImage(p, 8, 8, L"Marked");
    this->begin();
    // The rotation centre (4, 4) lies in image units, so the 8 x 8 square turns about (104, 104).
    // A quarter turn maps the square onto itself: the three unlit checks fail if the centre were
    // taken as the corner.
    this->drawer->drawRotatedImage(L"Marked", TwoFloats(100, 100), pi / 2, TwoFloats(4, 4), TwoFloats(1, 1), white,
                                   1.0f);
    this->read();
    // The corner that was at (100, 100) now lies at (108, 100).
    Rgb corner = this->at(107, 100);
    EXPECT_EQ(corner.r, 255);
    EXPECT_EQ(corner.b, 0);
    EXPECT_EQ(this->at(100, 100).b, 255);
    EXPECT_EQ(this->at(100, 107).b, 255);
    // Column 108 and row 108 lie just past the square's 100 to 107 span, and column 99 just before
    // it.
    EXPECT_FALSE(this->lit(108, 100));
    EXPECT_FALSE(this->lit(99, 100));
    EXPECT_FALSE(this->lit(100, 108));
}

TYPED_TEST(Renderer, DrawSubImageShowsTheChosenPartAtItsOwnSize) {
    this->drawer->loadSingleImage(halves(), 16, 4, L"PowerBarFront");
    this->begin();
    // The part is given as texture fractions: offset (0, 0) and size (0.5, 1) pick the left 8 x 4
    // texels. At scale 1 they cover x 20 to 27 and y 20 to 23.
    this->drawer->drawSubImage(L"PowerBarFront", TwoFloats(20, 20), TwoFloats(0, 0), TwoFloats(0.5f, 1),
                               TwoFloats(1, 1), white, 1.0f);
    // The right half starts at fraction 0.5. At scale (2, 1) it is 16 pixels wide, from x 60 to
    // 75, which is why column 76 must stay dark.
    this->drawer->drawSubImage(L"PowerBarFront", TwoFloats(60, 20), TwoFloats(0.5f, 0), TwoFloats(0.5f, 1),
                               TwoFloats(2, 1), white, 1.0f);
    this->read();
    EXPECT_EQ(this->at(20, 20).r, 255);
    EXPECT_EQ(this->at(27, 23).r, 255);
    EXPECT_EQ(this->at(27, 23).g, 0);
    EXPECT_FALSE(this->lit(28, 20));
    EXPECT_FALSE(this->lit(20, 24));
    EXPECT_EQ(this->at(62, 20).g, 255);  // (60 blends with the red texel beside the part)
    EXPECT_EQ(this->at(75, 23).g, 255);
    EXPECT_EQ(this->at(75, 23).r, 0);
    EXPECT_FALSE(this->lit(76, 20));
}

TYPED_TEST(Renderer, DrawTiledImageRepeatsTheWholeTexture) {
    this->drawer->loadSingleImage(dash(), 4, 16, L"VertLine");
    this->begin();
    // A size of 4 x 160 with a tile count of (1, 10) means ten copies of the 16-texel-high dash
    // stacked from y = 10. Each tile starts at 10 + 16 * tile.
    this->drawer->drawTiledImage(L"VertLine", TwoFloats(10, 10), TwoFloats(4, 160), TwoFloats(0, 0),
                                 TwoFloats(1, 10), white, 1.0f);
    this->read();
    for (int tile = 0; tile < 10; ++tile) {
        const int top = 10 + tile * 16;
        // Rows 1 and 6 of each tile must be lit and rows 9 and 14 dark. Every tile, not only the
        // first, must therefore show the whole texture rather than a stretched or clamped part of
        // it.
        EXPECT_EQ(this->grey(11, top + 1), 255) << "tile " << tile;
        EXPECT_EQ(this->grey(12, top + 6), 255) << "tile " << tile;
        EXPECT_EQ(this->grey(11, top + 9), 0) << "tile " << tile;
        EXPECT_EQ(this->grey(12, top + 14), 0) << "tile " << tile;
    }
    // x = 14 lies just right of the 4-pixel strip (10 to 13), and y = 171 just below its end at 10
    // + 160.
    EXPECT_FALSE(this->lit(14, 12));
    EXPECT_FALSE(this->lit(11, 171));
}

TYPED_TEST(Renderer, DrawTiledImageSetsRepeatOnlyWhenItBindsTheTexture) {
    auto& drawer = this->drawer;
    drawer->loadSingleImage(dash(), 4, 16, L"Fresh");
    drawer->loadSingleImage(dash(), 4, 16, L"AlreadyBound");
    this->begin();
    // "Fresh" has never been bound, so drawTiledImage binds it here, and that is when the repeat
    // wrap is set.
    drawer->drawTiledImage(L"Fresh", TwoFloats(10, 10), TwoFloats(4, 64), TwoFloats(0, 0), TwoFloats(1, 4), white,
                           1.0f);
    // Drawing "AlreadyBound" as a plain image leaves it bound. The tiled draw that follows then
    // finds it already bound and, per the test name, sets no repeat.
    drawer->drawImage(L"AlreadyBound", TwoFloats(200, 200), TwoFloats(1, 1), white, 1.0f);
    drawer->drawTiledImage(L"AlreadyBound", TwoFloats(30, 10), TwoFloats(4, 64), TwoFloats(0, 0),
                           TwoFloats(1, 4), white, 1.0f);
    this->read();
    // Row 28 = 10 + 16 + 2 is row 2 of the second tile, a lit row of the dash. It shows there only
    // because the texture repeats.
    EXPECT_EQ(this->grey(11, 10 + 16 + 2), 255);
    EXPECT_EQ(this->grey(31, 10 + 2), 255);
    EXPECT_EQ(this->grey(31, 10 + 16 + 2), 0) << "the second tile shows only where the texture repeats";
    if constexpr (TestFixture::Traits::fixedFunction) {
        // Once another texture was bound in between, the next tiling repeats.
        drawer->fillRect(TwoFloats(0, 0), TwoFloats(0, 0), white, 1.0f);
        drawer->drawTiledImage(L"AlreadyBound", TwoFloats(50, 10), TwoFloats(4, 64), TwoFloats(0, 0),
                               TwoFloats(1, 4), white, 1.0f);
        this->read();
        EXPECT_EQ(this->grey(51, 10 + 16 + 2), 255);
    } else {
        // The shader renderer's result is checked on the textures themselves: "Fresh" must hold
        // GL_REPEAT and "AlreadyBound" GL_CLAMP_TO_EDGE.
        int tw = 0, th = 0;
        GLint freshWrap = 0, boundWrap = 0;
        this->texels(drawer->getImage(L"Fresh")->texture, tw, th);
        glBindTexture(GL_TEXTURE_2D, drawer->getImage(L"Fresh")->texture);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &freshWrap);
        glBindTexture(GL_TEXTURE_2D, drawer->getImage(L"AlreadyBound")->texture);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &boundWrap);
        EXPECT_EQ(freshWrap, GL_REPEAT);
        EXPECT_EQ(boundWrap, GL_CLAMP_TO_EDGE);
    }
}

TYPED_TEST(Renderer, NamesThatAreNotLoadedDrawNothing) {
    auto& drawer = this->drawer;
    this->begin();
    // Every image call with an unknown name, across all four kinds of image draw, must leave the
    // screen black and must not create an entry for the name.
    drawer->drawImage(L"Nothing", TwoFloats(10, 10), TwoFloats(1, 1), white, 1.0f);
    drawer->drawRotatedImage(L"Nothing", TwoFloats(10, 10), 1.0f, TwoFloats(4, 4), TwoFloats(1, 1), white, 1.0f);
    drawer->drawSubImage(L"Nothing", TwoFloats(10, 10), TwoFloats(0, 0), TwoFloats(1, 1), TwoFloats(1, 1), white,
                         1.0f);
    drawer->drawTiledImage(L"Nothing", TwoFloats(10, 10), TwoFloats(40, 40), TwoFloats(0, 0), TwoFloats(2, 2),
                           white, 1.0f);
    // The shader renderer's frame-buffer image has no vertex array to draw.
    if constexpr (!TestFixture::Traits::fixedFunction)
        drawer->drawImage(drawer->getFrameBufferImageName(), TwoFloats(0, 0), TwoFloats(1, 1), white, 1.0f);
    this->read();
    EXPECT_TRUE(this->allBlack());
    EXPECT_EQ(drawer->getImage(L"Nothing"), nullptr);
}

TYPED_TEST(Renderer, ColoursAndAlphaArePremultipliedAndBlendedOverWhatIsThere) {
    auto& drawer = this->drawer;
    this->loadSolid(L"White", 8, 8, 255, 255, 255);
    // The colour bytes are already multiplied by the alpha of 128. Over black, a correct draw
    // gives about 128, not 64.
    this->loadSolid(L"HalfWhite", 8, 8, 128, 128, 128, 128);  // premultiplied alpha 0.5
    this->begin();
    // The blue band across y 100 to 119 is the background for the last draw, which checks blending
    // over existing colour rather than over black.
    drawer->fillRect(TwoFloats(0, 100), TwoFloats(256, 20), ThreeFloats(0, 0, 1), 1.0f);
    drawer->drawImage(L"White", TwoFloats(10, 10), TwoFloats(1, 1), white, 0.5f);
    drawer->drawImage(L"HalfWhite", TwoFloats(30, 10), TwoFloats(1, 1), white, 1.0f);
    drawer->drawImage(L"White", TwoFloats(50, 10), TwoFloats(1, 1), ThreeFloats(1, 0.5f, 0), 1.0f);
    drawer->fillRect(TwoFloats(70, 10), TwoFloats(8, 8), white, 0.5f);
    drawer->drawImage(L"White", TwoFloats(90, 105), TwoFloats(1, 1), ThreeFloats(1, 0, 0), 0.5f);
    this->read();
    // White at alpha 0.5 over black: 255 * 0.5 = 127.5, so 128 within one. The blue check confirms
    // all three channels scale, not just grey.
    EXPECT_NEAR(this->grey(13, 13), 128, 1);
    EXPECT_NEAR(this->at(13, 13).b, 128, 1);
    EXPECT_NEAR(this->grey(33, 13), 128, 1);
    // The tint (1, 0.5, 0) multiplies the white texels: red stays 255, green becomes 127.5 and
    // blue 0.
    EXPECT_EQ(this->at(53, 13).r, 255);
    EXPECT_NEAR(this->at(53, 13).g, 128, 1);
    EXPECT_EQ(this->at(53, 13).b, 0);
    EXPECT_NEAR(this->grey(73, 13), 128, 1);
    // Half red over blue: one, one-minus-source-alpha.
    EXPECT_NEAR(this->at(93, 108).r, 128, 1);
    EXPECT_NEAR(this->at(93, 108).b, 128, 1);
}

// [SECTION] Lines

TYPED_TEST(Renderer, DrawLineSpansTheLineSpriteEightUnitsWideAlongTheSegment) {
    this->begin();
    // The empty image name falls back to the line sprite. The vertical segment runs from y 20 to
    // 120 and is centred on x = 50.
    this->drawer->drawLine(L"", TwoFloats(50, 20), TwoFloats(50, 120), white, 1.0f);
    // An unknown image draws the line sprite too.
    this->drawer->drawLine(L"NoSuchImage", TwoFloats(100, 40), TwoFloats(200, 40), white, 1.0f);
    this->read();
    // Across the stroke: the sprite's alpha profile, centred on the segment.
    const int profile[8] = {2, 33, 192, 255, 255, 192, 33, 2};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(this->grey(46 + i, 70), profile[i], 1) << "column " << 46 + i;
        EXPECT_NEAR(this->grey(46 + i, 25), profile[i], 1) << "column " << 46 + i;
        EXPECT_NEAR(this->grey(150, 36 + i), profile[i], 1) << "row " << 36 + i;
    }
    // The stroke stops exactly at the segment's ends, with no caps. Row 19 and row 120 stay dark
    // while row 119 is lit, and columns 99 and 200 of the horizontal line stay dark.
    EXPECT_EQ(this->grey(45, 70), 0);
    EXPECT_EQ(this->grey(54, 70), 0);
    EXPECT_EQ(this->grey(50, 19), 0);
    EXPECT_EQ(this->grey(50, 120), 0);
    EXPECT_EQ(this->grey(50, 119), 255);
    EXPECT_EQ(this->grey(150, 35), 0);
    EXPECT_EQ(this->grey(150, 44), 0);
    EXPECT_EQ(this->grey(99, 40), 0);
    EXPECT_EQ(this->grey(200, 40), 0);
}

TYPED_TEST(Renderer, DrawLineOfZeroLengthDrawsNothing) {
    this->drawer->loadSingleImage(halves(), 16, 4, L"Halves");
    this->begin();
    // Equal ends make a zero-length segment. The three calls cover the sprite fallback, an unknown
    // name and a loaded image, and none of them may draw anything.
    this->drawer->drawLine(L"", TwoFloats(10, 10), TwoFloats(10, 10), white, 1.0f);
    this->drawer->drawLine(L"NoSuchImage", TwoFloats(60, 10), TwoFloats(60, 10), white, 1.0f);
    this->drawer->drawLine(L"Halves", TwoFloats(110, 10), TwoFloats(110, 10), white, 1.0f);
    this->read();
    EXPECT_TRUE(this->allBlack());
}

TYPED_TEST(Renderer, DrawConnectedLinesWithFewerThanFourPointsDrawsNothing) {
    this->begin();
    // Counts 0 to 3 are all below four points, the smallest count the test name allows to draw.
    for (int count : {0, 1, 2, 3}) {
        Strip s = straightStrip(count, 30, 10, 50);
        this->drawer->drawConnectedLines(L"", s.points, s.halfWidths, s.colours, s.alphas);
    }
    this->read();
    EXPECT_TRUE(this->allBlack());
}

// [SECTION] Rectangles

TYPED_TEST(Renderer, FillRectCoversItsRectangleInThePlainColour) {
    auto& drawer = this->drawer;
    this->loadSolid(L"Green", 4, 4, 0, 255, 0);
    this->begin();
    // Drawing an image first leaves a texture bound when fillRect runs. The rectangle must still
    // come out in its plain colour, not tinted green.
    drawer->drawImage(L"Green", TwoFloats(200, 10), TwoFloats(1, 1), white, 1.0f);
    drawer->fillRect(TwoFloats(10, 20), TwoFloats(30, 5), ThreeFloats(1, 0.5f, 0), 1.0f);
    this->read();
    // The rectangle (10, 20) sized 30 x 5 covers x 10 to 39 and y 20 to 24. The unlit checks test
    // the columns and row just outside it, and a green of 0.5 gives 127.5.
    EXPECT_EQ(this->at(10, 20).r, 255);
    EXPECT_NEAR(this->at(39, 24).g, 128, 1);
    EXPECT_EQ(this->at(39, 24).b, 0);
    EXPECT_FALSE(this->lit(40, 20));
    EXPECT_FALSE(this->lit(10, 25));
    EXPECT_FALSE(this->lit(9, 20));
    // The image drawn next binds its texture again.
    drawer->drawImage(L"Green", TwoFloats(220, 10), TwoFloats(1, 1), white, 1.0f);
    this->read();
    EXPECT_EQ(this->at(221, 11).g, 255);
    EXPECT_EQ(this->at(221, 11).r, 0);
}

TYPED_TEST(Renderer, FillGradientRectRunsFromTheTopColourToTheBottomColour) {
    auto& drawer = this->drawer;
    this->begin();
    // Red runs to blue over 200 rows. Row 0 is nearly pure red, row 199 nearly pure blue, and row
    // 100 about half of each (127 within 3).
    drawer->fillGradientRect(TwoFloats(0, 0), TwoFloats(64, 200), ThreeFloats(1, 0, 0), ThreeFloats(0, 0, 1), 1.0f,
                             1.0f);
    // Top alpha 1 and bottom alpha 0 fade white to nothing over black. Row 100 comes out about 127
    // and row 199 at most 3.
    drawer->fillGradientRect(TwoFloats(100, 0), TwoFloats(64, 200), white, white, 1.0f, 0.0f);
    this->read();
    EXPECT_GE(this->at(10, 0).r, 252);
    EXPECT_LE(this->at(10, 0).b, 3);
    EXPECT_GE(this->at(10, 199).b, 252);
    EXPECT_NEAR(this->at(10, 100).r, 127, 3);
    EXPECT_NEAR(this->at(10, 100).b, 127, 3);
    EXPECT_NEAR(this->grey(110, 100), 127, 3);
    EXPECT_LE(this->grey(110, 199), 3);
    EXPECT_FALSE(this->lit(64, 100));
    // A textured draw afterwards still shows its texture.
    this->loadSolid(L"Green", 4, 4, 0, 255, 0);
    // A gradient draw must not leave the renderer drawing untextured. The green texture has to
    // appear in full after it.
    drawer->drawImage(L"Green", TwoFloats(200, 10), TwoFloats(1, 1), white, 1.0f);
    this->read();
    EXPECT_EQ(this->at(201, 11).g, 255);
    EXPECT_EQ(this->at(201, 11).r, 0);
}

// [SECTION] Transformations

TYPED_TEST(Renderer, TranslateMovesLaterDrawingsUntilTheNextFrame) {
    auto& drawer = this->drawer;
    this->loadSolid(L"Dot", 4, 4, 255, 255, 255);
    this->begin();
    drawer->translate(TwoFloats(30, 40));
    drawer->drawImage(L"Dot", TwoFloats(0, 0), TwoFloats(1, 1), white, 1.0f);
    // The rectangle lands at (40, 40) to (43, 43) only if the translation is still in force after
    // drawImage. The image itself covers (30, 40) to (33, 43).
    drawer->fillRect(TwoFloats(10, 0), TwoFloats(4, 4), white, 1.0f);  // the image left the offset alone
    drawer->translate(TwoFloats(-30, -40));
    drawer->fillRect(TwoFloats(200, 200), TwoFloats(4, 4), white, 1.0f);
    this->read();
    EXPECT_EQ(this->grey(31, 41), 255);
    EXPECT_EQ(this->grey(41, 41), 255);
    EXPECT_EQ(this->grey(201, 201), 255);
    EXPECT_EQ(this->grey(1, 1), 0);
    // The translation set in this frame must not carry over. After an end and a new begin, a
    // rectangle at the origin lands at (0, 0) and (31, 41) stays dark.
    drawer->endFrame();
    this->begin();
    drawer->translate(TwoFloats(30, 40));
    drawer->endFrame();
    this->begin();
    drawer->fillRect(TwoFloats(0, 0), TwoFloats(4, 4), white, 1.0f);
    this->read();
    EXPECT_EQ(this->grey(1, 1), 255);
    EXPECT_EQ(this->grey(31, 41), 0);
}

TYPED_TEST(Renderer, ScaleScalesAboutTheCurrentOrigin) {
    this->begin();
    this->drawer->scale(TwoFloats(2, 3));
    // With scale (2, 3), the rectangle (10, 10) of size 5 x 5 maps to x 20 to 29 and y 30 to 44.
    // Column 30, row 45 and column 19 lie just outside.
    this->drawer->fillRect(TwoFloats(10, 10), TwoFloats(5, 5), white, 1.0f);
    this->read();
    EXPECT_EQ(this->grey(20, 30), 255);
    EXPECT_EQ(this->grey(29, 44), 255);
    EXPECT_EQ(this->grey(30, 30), 0);
    EXPECT_EQ(this->grey(20, 45), 0);
    EXPECT_EQ(this->grey(19, 30), 0);
}

TYPED_TEST(Renderer, RotateTurnsLaterDrawingsClockwiseAboutTheCentre) {
    auto& drawer = this->drawer;
    this->loadSolid(L"Bar", 10, 2, 255, 255, 255);
    this->begin();
    drawer->translate(TwoFloats(100, 100));
    // A clockwise quarter turn with y pointing down takes (x, y) to (-y, x). The 10 x 2 bar from
    // the translated origin therefore ends up 2 wide and 10 high, left of x = 100.
    drawer->rotate(pi / 2, TwoFloats(0, 0));
    drawer->drawImage(L"Bar", TwoFloats(0, 0), TwoFloats(1, 1), white, 1.0f);
    drawer->rotate(-pi / 2, TwoFloats(0, 0));
    // About another centre: a bar at (150, 50) turned about (155, 51).
    drawer->rotate(pi / 2, TwoFloats(55, -49));
    drawer->drawImage(L"Bar", TwoFloats(50, -50), TwoFloats(1, 1), white, 1.0f);
    this->read();
    // x -2 to 0, y 0 to 10 about the translated origin.
    EXPECT_EQ(this->grey(98, 100), 255);
    EXPECT_EQ(this->grey(99, 109), 255);
    EXPECT_EQ(this->grey(100, 100), 0);
    EXPECT_EQ(this->grey(97, 100), 0);
    EXPECT_EQ(this->grey(99, 110), 0);
    EXPECT_EQ(this->grey(154, 46), 255);
    EXPECT_EQ(this->grey(155, 55), 255);
    EXPECT_EQ(this->grey(152, 50), 0);
}

// [SECTION] Viewports and read-back

TYPED_TEST(Renderer, SetViewportRestrictsDrawingAndResetViewportRestoresIt) {
    auto& drawer = this->drawer;
    this->begin();
    // The viewport takes drawing coordinates, and 128 drawing units here cover 128 pixels. A
    // rectangle at (32, 32) therefore starts at pixel (160, 32).
    drawer->setViewport(TwoFloats(128, 0), TwoFloats(128, 128));
    // Coordinates 0 to 128 span the top-right quarter; drawing outside is cut.
    drawer->fillRect(TwoFloats(32, 32), TwoFloats(500, 500), white, 1.0f);
    this->read();
    EXPECT_EQ(this->grey(160, 32), 255);
    // The 500-unit rectangle is cut at the viewport's edge. Its lit area ends at pixel (255, 127),
    // and row 128 and column 159 stay dark.
    EXPECT_EQ(this->grey(255, 127), 255);
    EXPECT_EQ(this->grey(159, 32), 0);
    EXPECT_EQ(this->grey(160, 128), 0);
    EXPECT_EQ(this->grey(100, 100), 0);
    drawer->resetViewport();
    drawer->fillRect(TwoFloats(200, 200), TwoFloats(10, 10), white, 1.0f);
    this->read();
    EXPECT_EQ(this->grey(205, 205), 255);
    EXPECT_EQ(this->grey(211, 205), 0);
    if constexpr (TestFixture::Traits::fixedFunction) {
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        // After resetViewport, the fixed-function renderer must leave the matrix mode at
        // GL_MODELVIEW, so that later matrix calls change the model view.
        EXPECT_EQ(mode, GL_MODELVIEW);
    }
}

TYPED_TEST(Renderer, SetViewportCountsFromTheTopOfTheStoredViewport) {
    // 1280 x 720 drawn into a 1920 x 1080 window.
    auto& drawer = this->drawer;
    this->settings.designWidth = 1280;
    this->settings.designHeight = 720;
    // A new drawer is made and initialised with the changed design size. From then on a drawing
    // unit is 1920 / 1280 = 1.5 pixels.
    drawer = std::make_unique<TypeParam>();
    drawer->initialise(1920, 1080, this->settings);
    drawer->setViewport(TwoFloats(0, 0), TwoFloats(640, 360));
    GLint v[4] = {};
    glGetIntegerv(GL_VIEWPORT, v);
    EXPECT_EQ(v[0], 0);
    // OpenGL counts viewport y from the bottom. The 360-unit-high area at the top becomes 540
    // pixels high, starting at 1080 - 360 * 1.5 = 540.
    EXPECT_EQ(v[1], 540);
    EXPECT_EQ(v[2], 960);
    EXPECT_EQ(v[3], 540);
    drawer->setViewport(TwoFloats(640, 360), TwoFloats(640, 360));
    glGetIntegerv(GL_VIEWPORT, v);
    // The lower-right quarter: x = 640 * 1.5 = 960, and y = 1080 - (360 + 360) * 1.5 = 0.
    EXPECT_EQ(v[0], 960);
    EXPECT_EQ(v[1], 0);
    drawer->resetViewport();
    glGetIntegerv(GL_VIEWPORT, v);
    EXPECT_EQ(v[2], 1920);
    EXPECT_EQ(v[3], 1080);
}

TYPED_TEST(Renderer, ReadScreenPixelsPacksRowsOfOddWidthsBottomRowFirst) {
    auto& drawer = this->drawer;
    this->open(1366, 768);
    std::vector<unsigned char>& pixels = this->pixels;
    // Seeding the buffer with five bytes of 7 checks that reading resizes it to the full picture
    // rather than writing into what is there.
    pixels.assign(5, 7);
    this->begin();
    drawer->fillRect(TwoFloats(1365, 0), TwoFloats(1, 1), ThreeFloats(1, 0, 0), 1.0f);
    drawer->fillRect(TwoFloats(0, 767), TwoFloats(1, 1), ThreeFloats(0, 1, 0), 1.0f);
    drawer->fillRect(TwoFloats(1, 766), TwoFloats(1, 1), ThreeFloats(0, 0, 1), 1.0f);
    this->read();
    // One row holds 1366 * 3 = 4098 bytes, which is not a multiple of 4. The size check shows the
    // rows come out tightly packed, with no padding.
    ASSERT_EQ(pixels.size(), 1366u * 768u * 3u);
    const size_t row = 1366 * 3;
    // The green pixel was drawn at drawing row 767, the bottom of the window, so it comes first in
    // the buffer. Its green byte is at offset 1.
    EXPECT_EQ(pixels[1], 255);                     // bottom-left: green
    EXPECT_EQ(pixels[row + 3 + 2], 255);           // one row up, one pixel in: blue
    EXPECT_EQ(pixels[767 * row + 1365 * 3], 255);  // top-right: red, last bytes
    // 767 * 4098 + 1365 * 3 + 3 = 3147264 = 1366 * 768 * 3, so the red top-right pixel holds the
    // buffer's last three bytes.
    EXPECT_EQ(pixels.size(), 767 * row + 1365 * 3 + 3);
}

// [SECTION] Set-up and ratio modes

struct RatioCase {
    // The window size in pixels, passed to initialise, and the ratio mode put into the settings.
    int windowWidth, windowHeight, mode;
    // The drawing-area size that initialise must give for a 1280 x 720 design.
    float drawingWidth, drawingHeight;
    // The viewport that resetViewport must set, as OpenGL x, y, width and height.
    int viewport[4];
    // Whether initialise must log the KeepRatio viewport line.
    bool logsKeepRatio;
};

TYPED_TEST(Renderer, RatioModesFitTheDrawingAreaIntoTheWindow) {
    // In mode 0, a window whose shape differs from the design is letterboxed and logged: 1920 x
    // 1200 scales by 1.5 to 1920 x 1080 at y = (1200 - 1080) / 2 = 60, and 800 x 600 scales by
    // 0.625 to 800 x 450 at y = 75. Mode 1 keeps the width of 1280 and follows the window's shape,
    // so 2560 x 1080 gives 1280 * 1080 / 2560 = 540. Mode 7 keeps the design size and fills the
    // window.
    const RatioCase cases[] = {
        {1920, 1080, 0, 1280, 720, {0, 0, 1920, 1080}, false},
        {1920, 1080, 1, 1280, 720, {0, 0, 1920, 1080}, false},
        {1920, 1080, 7, 1280, 720, {0, 0, 1920, 1080}, false},
        {1920, 1200, 1, 1280, 800, {0, 0, 1920, 1200}, false},
        {1920, 1200, 0, 1280, 720, {0, 60, 1920, 1080}, true},
        {1280, 1024, 1, 1280, 1024, {0, 0, 1280, 1024}, false},
        {2560, 1080, 1, 1280, 540, {0, 0, 2560, 1080}, false},
        {2560, 1080, 0, 1280, 720, {320, 0, 1920, 1080}, true},
        {800, 600, 0, 1280, 720, {0, 75, 800, 450}, true},
        {800, 600, 7, 1280, 720, {0, 0, 800, 600}, false},
    };
    AppSettings& settings = this->settings;
    for (const RatioCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.windowWidth << "x" << c.windowHeight << " mode " << c.mode);
        settings.designWidth = 1280;
        settings.designHeight = 720;
        settings.ratioMode = c.mode;
        TypeParam d;
        // Before initialise, the drawing area already reports the 1280 x 720 design and the window
        // width reads 1280.
        EXPECT_EQ(d.getDrawingAreaSize().x, 1280.0f);
        EXPECT_EQ(d.getDrawingAreaSize().y, 720.0f);
        EXPECT_EQ(d.getWindowSize().x, 1280.0f);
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
        EXPECT_EQ(log.contains(TestFixture::entry("KeepRatio; setting viewport to: ")), c.logsKeepRatio);
        // The frame-buffer image is sized to the drawing area, not to the window, so it follows
        // each mode's result.
        const DrawerImage* fb = d.getImage(L"-frame-buffer-image-");
        ASSERT_NE(fb, nullptr);
        EXPECT_FLOAT_EQ(fb->width, c.drawingWidth);
        EXPECT_FLOAT_EQ(fb->height, c.drawingHeight);
    }
}

TYPED_TEST(Renderer, MatchWindowAspectMapsTheTallerAreaOntoTheWholeWindow) {
    auto& drawer = this->drawer;
    this->open(192, 120);  // 16:10
    this->settings.designWidth = 1280;
    this->settings.designHeight = 720;
    drawer = std::make_unique<TypeParam>();
    drawer->initialise(192, 120, this->settings);
    // 1280 * 120 / 192 = 800. One drawing unit is then 192 / 1280 = 0.15 pixels, so a 20-unit
    // square covers 3 pixels.
    EXPECT_FLOAT_EQ(drawer->getDrawingAreaSize().y, 800.0f);
    this->begin();
    drawer->fillRect(TwoFloats(0, 0), TwoFloats(20, 20), white, 1.0f);
    // The square at (1260, 780) maps to pixels 189 to 191 and 117 to 119, which reaches the
    // window's bottom-right pixel (191, 119).
    drawer->fillRect(TwoFloats(1260, 780), TwoFloats(20, 20), white, 1.0f);
    this->read();
    EXPECT_EQ(this->grey(0, 0), 255);
    EXPECT_EQ(this->grey(191, 119), 255);
    EXPECT_EQ(this->grey(96, 60), 0);
}

TYPED_TEST(Renderer, CanSupportAnswersTheThreeFeaturesAndNothingElse) {
    auto& drawer = this->drawer;
    LogWatch log;
    EXPECT_TRUE(drawer->canSupport(Drawer::Shaders));
    EXPECT_TRUE(drawer->canSupport(Drawer::FrameBuffer));
    EXPECT_TRUE(drawer->canSupport(Drawer::VertexArrayObjects));
    for (const char* feature : {"Shaders", "FrameBuffer", "VertexArrayObjects"})
        EXPECT_TRUE(log.contains(TestFixture::entry("canSupport(" + std::string(feature) + "): 1"))) << feature;
    LogWatch quiet;
    // The value 5 is outside the three features. The answer must be false, and the call must write
    // nothing to the log.
    EXPECT_FALSE(drawer->canSupport(static_cast<Drawer::Feature>(5)));
    EXPECT_EQ(quiet.text(), "");
    if constexpr (!TestFixture::Traits::fixedFunction) {
        EXPECT_TRUE(GLESDrawer::isSupported());
    }
}


// [SECTION] Shaders

// No shader object outlives the linking of its program: not those of the
// programs initialise makes, nor those of loaded ones, whether they built,
// failed to compile or failed to link. Every program is left with none
// attached.
TYPED_TEST(Renderer, ShaderObjectsAreDeletedOnceTheirProgramIsLinked) {
    auto& drawer = this->drawer;
    const wchar_t* const vertex =
        L"#version 120\nattribute vec4 rvtVertexPosition;\nvoid main() { gl_Position = rvtVertexPosition; }\n";
    // loadShader returns true for every program here, including one that fails to compile and one
    // whose fragment shader has no main, so it cannot link.
    ASSERT_TRUE(drawer->loadShader(vertex, L"#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n", L"Built"));
    ASSERT_TRUE(drawer->loadShader(vertex, L"#version 120\nvoid main() { gl_FragColor = nonsense; }\n", L"Broken"));
    ASSERT_TRUE(drawer->loadShader(vertex, L"#version 120\nvoid helper() {}\n", L"Unlinked"));
    // A name already stored: the new program goes, and its shaders with it.
    ASSERT_TRUE(drawer->loadShader(vertex, L"#version 120\nvoid main() { gl_FragColor = vec4(0.5); }\n", L"Built"));
    drawer->useShader(L"Built");
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    ASSERT_NE(current, 0);

    // Every name this process's drawers can have handed out lies far below
    // the bound (a few programs per test).
    size_t livingShaders = 0, programs = 0;
    bool currentSeen = false;
    // The loop probes every name below 65536. A shader object still alive anywhere is counted, and
    // every program found must report no attached shaders.
    for (GLuint name = 1; name < 65536; ++name) {
        if (glIsShader(name)) ++livingShaders;
        if (!glIsProgram(name)) continue;
        ++programs;
        // Finding the program in use during the scan shows that the range covers the names
        // actually handed out.
        currentSeen |= static_cast<GLint>(name) == current;
        GLint attached = -1;
        glGetProgramiv(name, GL_ATTACHED_SHADERS, &attached);
        EXPECT_EQ(attached, 0) << "program " << name;
    }
    EXPECT_TRUE(currentSeen) << "the program in use lies within the names looked at";
    // At least three programs must exist: "Built", "Broken" and "Unlinked" stay stored, and the
    // second "Built" is dropped.
    EXPECT_GE(programs, 3u);
    EXPECT_EQ(livingShaders, 0u);
}
// [SECTION] Blending

class CountingBlend : public CustomBlendMode {
public:
    // apply counts its calls and sets one, one blending, so a test can see both that it ran and
    // that its blend state took effect.
    void apply() override {
        ++calls;
        glBlendFunc(GL_ONE, GL_ONE);
    }
    int calls = 0;
};

TYPED_TEST(Renderer, BlendModesAndUnregisteredCustomModes) {
    auto& drawer = this->drawer;
    GLint src = 0, dst = 0;
    drawer->setBlendMode(1);
    LogWatch log;
    // Mode 7 is not registered yet. The call only logs, and the blend state stays as mode 1 set
    // it: GL_SRC_ALPHA, GL_ONE.
    drawer->setBlendMode(7);
    EXPECT_TRUE(log.contains(TestFixture::entry("Could not find custom blend mode: 7")));
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE);

    CountingBlend first, second;
    drawer->addCustomBlendMode(7, &first);
    // A second registration under the same number does not replace the first. Only `first` is
    // applied, once.
    drawer->addCustomBlendMode(7, &second);
    drawer->setBlendMode(7);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 0);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    EXPECT_EQ(dst, GL_ONE);
    // Mode 0 is ordinary alpha blending: GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA.
    drawer->setBlendMode(0);
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
}

// [SECTION] A mixed frame

// One frame of everything the match draws, laid out so that each part lands
// on its own pixels. VQ_SCREENSHOT_DIR keeps the picture.
TYPED_TEST(Renderer, AMixedFrameShowsEachPartOverTheGradient) {
    auto& drawer = this->drawer;
    this->loadSolid(L"Block", 16, 16, 255, 200, 0);
    drawer->loadSingleImage(dash(), 4, 16, L"VertLine");
    this->begin();
    drawer->fillGradientRect(TwoFloats(0, 0), TwoFloats(256, 256), ThreeFloats(0.1f, 0.1f, 0.3f),
                             ThreeFloats(0, 0, 0), 1.0f, 1.0f);
    // Sixteen tiles of the 16-row dash stack at x 126 to 129 at half alpha. Each tile's lit rows
    // are therefore half-white over the gradient.
    drawer->drawTiledImage(L"VertLine", TwoFloats(126, 0), TwoFloats(4, 256), TwoFloats(0, 0), TwoFloats(1, 16),
                           white, 0.5f);
    Strip s;
    // Forty points along a sine wave, with half-widths growing from 2 to 9.8 and alpha rising from
    // 0 to 0.975. The trail fades in along its run.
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
    this->read();
    // The picture is always written to a temporary directory, so every run checks that
    // saveScreenshot succeeds. It is kept only when VQ_SCREENSHOT_DIR is set.
    const std::string path = makeTempDir("screenshot") + "/mixed-frame.png";
    ASSERT_TRUE(saveScreenshot(this->pixels, this->width, this->height, path));
    if (const char* keep = std::getenv("VQ_SCREENSHOT_DIR"))
        saveScreenshot(this->pixels, this->width, this->height,
                       std::string(keep) + "/" + TestFixture::Traits::name + "-mixed-frame.png");

    // The gradient where nothing else lies: (0.1, 0.1, 0.3) fading to black
    // from the top row to the bottom row.
    auto gradient = [](int y, float top) { return 255.0f * top * (1.0f - (y + 0.5f) / 256.0f); };
    // For example, at y = 128 the red is 255 * 0.1 * (1 - 128.5 / 256), about 12.7. Column 4 lies
    // left of every other part.
    for (int y : {2, 60, 128, 250}) {
        EXPECT_NEAR(this->at(4, y).r, gradient(y, 0.1f), 3) << y;
        EXPECT_NEAR(this->at(4, y).b, gradient(y, 0.3f), 3) << y;
    }
    // The dashed line: half-white dashes over the gradient, gaps of gradient.
    const int dashRow = 16 * 5 + 3, gapRow = 16 * 5 + 12;
    // Row 83 is row 3 of tile 5, a lit dash row, so it shows 127.5 of white plus half the gradient
    // below it. Row 92 is row 12 of the same tile, a gap, so it shows only the gradient.
    EXPECT_NEAR(this->at(127, dashRow).r, 127.5f + gradient(dashRow, 0.1f) / 2, 3);
    EXPECT_NEAR(this->at(127, gapRow).r, gradient(gapRow, 0.1f), 3);
    // The block, turned about its centre (76, 56) and twice its size: yellow
    // there, gradient well outside its corners.
    EXPECT_EQ(this->at(76, 56).r, 255);
    EXPECT_EQ(this->at(76, 56).g, 200);
    EXPECT_LE(this->at(76, 56).b, 1);
    EXPECT_EQ(this->at(64, 44).r, 255);
    // (76, 80) lies 24 pixels below the block's centre. The 32-pixel square reaches at most about
    // 22.6 from it, however it is turned.
    EXPECT_NEAR(this->at(76, 80).r, gradient(80, 0.1f), 3);
    // The green line along its middle.
    EXPECT_GE(this->at(190, 70).g, 250);
    // (190, 70) lies on the segment y = x - 120. The sprite's full-alpha middle shows the colour
    // itself: red 0.4 * 255 = 102.
    EXPECT_NEAR(this->at(190, 70).r, 102, 4);
    EXPECT_TRUE(this->lit(150, 30));
    // The rectangle: 0.7 of (0.3, 0.6, 1) over the gradient.
    const int y = 155;
    // For example, red is 255 * 0.7 * 0.3 = 53.6, plus 0.3 of the gradient's 3.0 at row 155, about
    // 56.6.
    EXPECT_NEAR(this->at(175, y).r, 255 * 0.7f * 0.3f + 0.3f * gradient(y, 0.1f), 3);
    EXPECT_NEAR(this->at(175, y).g, 255 * 0.7f * 0.6f + 0.3f * gradient(y, 0.1f), 3);
    EXPECT_NEAR(this->at(175, y).b, 255 * 0.7f + 0.3f * gradient(y, 0.3f), 3);
    // The trail in the middle of its run: red over the gradient, fading in
    // with its points' alpha.
    const Rgb trail = this->at(120, int(200 - 60 * std::sin(20 * 0.2f)));
    // Point 20 lies at x = 120, y = 200 - 60 * sin(4), about 245. Its alpha is 0.5, so red reaches
    // about 127 while green stays near 38.
    EXPECT_GT(trail.r, 100);
    EXPECT_LT(trail.g, trail.r / 2);
}
