// What only the shader renderer does, on a real OpenGL context: its
// connected lines, frame buffer, texture records, vertex buffers and
// shaders. What both renderers draw alike is in RendererPixelTests.cpp.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "RendererFixture.h"

using namespace vqtest;

namespace {

// Fixture over RendererFixture<GLESDrawer> whose two helpers let tests look inside the shader
// renderer's image records. Both rely on the fixture's drawer and current GL context, so call them
// only while the fixture is set up.
class GLESDrawerTest : public RendererFixture<GLESDrawer> {
protected:
    // getImage returns the base DrawerImage. The static_cast exposes the GLES fields (texture,
    // vertexBuffer, firstVertex, u, v, du, dv). A missing name stays a null pointer after the
    // cast, so callers ASSERT_NE before using it.
    GLESDrawerImage* image(const std::wstring& name) {
        return static_cast<GLESDrawerImage*>(drawer->getImage(name));
    }
    // Reads one image's quad back from its vertex buffer. There are four vertices of four floats
    // each (x, y, u, v), that is 16 bytes per vertex and 64 bytes per quad. For example, Region18
    // has firstVertex 72, so its quad starts at byte 72 × 16 = 1152.
    std::vector<float> quad(const GLESDrawerImage* img) {
        std::vector<float> out(16);
        glBindBuffer(GL_ARRAY_BUFFER, img->vertexBuffer);
        glGetBufferSubData(GL_ARRAY_BUFFER, img->firstVertex * 16, 64, out.data());
        return out;
    }
};

// [SECTION] Lines

TEST_F(GLESDrawerTest, DrawConnectedLinesRunsThroughAllButTheLastTwoPoints) {
    // Five points 10 apart from x 30 on row 50. The strip runs through all but the last two
    // points, so it spans x 30 to 50.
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
    // One pixel beyond each end (x 29, x 50) and beyond each side (rows 47, 52) must stay black.
    // This bounds the strip to exactly 20 × 4 pixels.
    EXPECT_EQ(grey(29, 49), 0);
    EXPECT_EQ(grey(50, 49), 0);
    EXPECT_EQ(grey(40, 47), 0);
    EXPECT_EQ(grey(40, 52), 0);
}

TEST_F(GLESDrawerTest, DrawConnectedLinesGrowsItsBuffersForLongTrails) {
    // The line buffers start with room for 64 vertices and 32 texture-coordinate pairs, so a trail
    // of 70 points must make them grow.
    EXPECT_EQ(drawer->getLineVertexRoom(), 64u);
    EXPECT_EQ(drawer->getLineTexCoordPairs(), 32u);
    Strip s = straightStrip(70, 10, 2, 100);
    begin();
    drawer->drawConnectedLines(L"", s.points, s.halfWidths, s.colours, s.alphas);
    read();
    // The room grows to exactly the point count (70), and the pair count follows at half of it (70
    // / 2 = 35, as 64 / 2 = 32 before).
    EXPECT_EQ(drawer->getLineVertexRoom(), 70u);
    EXPECT_EQ(drawer->getLineTexCoordPairs(), 35u);
    // Point k sits at x 10 + 2k. With 70 points the strip stops at point 67 (x 144), so column 143
    // is lit and column 145 is black.
    EXPECT_NEAR(grey(12, 99), 223, 2);
    EXPECT_NEAR(grey(143, 99), 223, 2);  // up to point 67 at x 144
    EXPECT_EQ(grey(145, 99), 0);
    // A shorter trail afterwards keeps the room.
    Strip shorter = straightStrip(10, 10, 2, 100);
    drawer->drawConnectedLines(L"", shorter.points, shorter.halfWidths, shorter.colours, shorter.alphas);
    // The room only grows: ten points after seventy leave it at 70.
    EXPECT_EQ(drawer->getLineVertexRoom(), 70u);
}

TEST_F(GLESDrawerTest, DrawConnectedLinesUsesEachPointsColourAndStopsAtTheShortestVector) {
    // Eight points 10 apart from x 20 on row 60. Points 0 and 1 are made red and the rest keep
    // white.
    Strip s = straightStrip(8, 20, 10, 60);
    s.colours[0] = ThreeFloats(1, 0, 0);
    s.colours[1] = ThreeFloats(1, 0, 0);
    s.alphas.resize(5);  // only five points are complete
    begin();
    drawer->drawConnectedLines(L"", s.points, s.halfWidths, s.colours, s.alphas);
    read();
    // Near point 0 the colour is pure red at the bright row 59: red near 223 and green 0.
    EXPECT_NEAR(at(22, 59).r, 223, 2);
    EXPECT_EQ(at(22, 59).g, 0);
    // Close to point 2 the vertex colours blend from red towards white, so green climbs well above
    // zero.
    EXPECT_GT(at(38, 59).g, 150);  // towards point 2's white
    EXPECT_EQ(grey(41, 59), 0);    // five points: the strip ends at point 2 (x 40)
}

// The expected output is the strip drawn alone. Every other case must reproduce it byte for byte
// in rows 180 to 219.
TEST_F(GLESDrawerTest, ConnectedLinesLookTheSameWhateverWasDrawnBeforeThem) {
    // The lines take the sprite's texture and their own vertex colours; a
    // fill, gradient or image drawn before them (above them, away from the
    // strip) must leave nothing behind that changes them. Each case draws on
    // a fresh renderer and the strip's rows must equal, byte for byte, those
    // of the strip drawn with nothing before it.
    const ThreeFloats orange(0.9f, 0.5f, 0.1f), blue(0.2f, 0.6f, 0.9f);
    // Each case pairs a label for SCOPED_TRACE with a drawing done before the strip. cases[0]
    // draws nothing and must stay first, because it supplies the reference bytes.
    const struct {
        const char* name;
        std::function<void(GLESDrawer&)> before;
    } cases[] = {
        {"nothing", [](GLESDrawer&) {}},
        {"an opaque fill of whole pixels",
         [&](GLESDrawer& d) { d.fillRect(TwoFloats(20, 20), TwoFloats(60, 40), orange, 1.0f); }},
        {"a translucent fill", [&](GLESDrawer& d) { d.fillRect(TwoFloats(20, 20), TwoFloats(60, 40), blue, 0.6f); }},
        {"an opaque fill off the pixel grid",
         [&](GLESDrawer& d) { d.fillRect(TwoFloats(20.25f, 20.5f), TwoFloats(60.5f, 40.25f), orange, 1.0f); }},
        {"a gradient fill",
         [&](GLESDrawer& d) { d.fillGradientRect(TwoFloats(20, 20), TwoFloats(60, 40), orange, blue, 1.0f, 0.5f); }},
        {"an image",
         [&](GLESDrawer& d) { d.drawImage(L"Halves", TwoFloats(20, 20), TwoFloats(2, 4), blue, 0.8f); }},
        {"a sub-image",
         [&](GLESDrawer& d) {
             // Takes the right half of the 16 × 4 "Halves" image (u from 0.5, width 0.5, full
             // height), scaled 4 × 4. This gives a 32 × 16 block from (20, 20), which covers (40,
             // 30).
             d.drawSubImage(L"Halves", TwoFloats(20, 20), TwoFloats(0.5f, 0), TwoFloats(0.5f, 1), TwoFloats(4, 4),
                            white, 1.0f);
         }},
    };
    // Twelve points at x 20 to 240, with y swaying within ±8 of 200. Half-widths run from 4 to
    // 9.5. The worst case, 208 + 9.5 = 217.5 and 192 − 9.5 = 182.5, stays inside rows 180 to 219.
    Strip s;
    for (int i = 0; i < 12; ++i) {
        s.points.emplace_back(20.0f + 20.0f * i, 200.0f + 8.0f * std::sin(i * 0.7f));
        s.halfWidths.push_back(4.0f + 0.5f * i);
        // Colour runs from red towards blue along the strip, and alpha alternates 1 and 0.7.
        // Per-point colour and alpha are therefore both exercised.
        s.colours.emplace_back(1.0f - i / 12.0f, 0.3f, i / 12.0f);
        s.alphas.push_back(i % 2 ? 0.7f : 1.0f);
    }
    // Rows 180 to 219 hold the strip and nothing else.
    const size_t rowBytes = 256 * 3, firstByte = (256 - 220) * rowBytes, endByte = (256 - 180) * rowBytes;
    // Filled from the first case's strip bytes and used as the reference by every later case.
    std::vector<unsigned char> alone;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh renderer per case (per the comment above). "Halves" must be loaded again each
        // time, since it belongs to that renderer.
        open(256);
        drawer->loadSingleImage(halves(), 16, 4, L"Halves");
        begin();
        c.before(*drawer);
        drawer->drawConnectedLines(L"", s.points, s.halfWidths, s.colours, s.alphas);
        read();
        // The address comparison is false only for cases[0]. So every other case must have lit
        // (40, 30), proving its drawing happened at all.
        EXPECT_EQ(lit(40, 30), &c != &cases[0]) << "what is drawn before lies above the strip";
        // The read-back rows run bottom first. Byte 27648 (36 × 768) is drawing row 219 (255 − 219
        // = 36), and byte 58368 (76 × 768) is just past drawing row 180.
        const std::vector<unsigned char> strip(pixels.begin() + firstByte, pixels.begin() + endByte);
        // Only the first case finds the reference empty. It stores its bytes, checks the profile
        // and moves on without comparing.
        if (alone.empty()) {
            alone = strip;
            // The sprite's soft profile across the strip (green is 0.3 of
            // the alpha along it): faint edges and a bright middle.
            int faintest = 255, brightest = 0;
            // Starting at byte 1 and stepping 3 visits the green byte of each RGB pixel. Zero
            // bytes are background and are skipped, so only strip pixels set the extremes.
            for (size_t i = 1; i < strip.size(); i += 3)
                if (strip[i] != 0) {
                    faintest = std::min<int>(faintest, strip[i]);
                    brightest = std::max<int>(brightest, strip[i]);
                }
            EXPECT_LT(faintest, 20);
            EXPECT_GT(brightest, 60);
            continue;
        }
        // strip.size() serves as "no difference found yet", so only the first differing byte is
        // reported.
        size_t differing = 0, first = strip.size();
        for (size_t i = 0; i < strip.size(); ++i)
            if (strip[i] != alone[i]) {
                ++differing;
                if (first == strip.size()) first = i;
            }
        if (differing == 0) continue;
        // first / 3 % 256 is the pixel's column. 219 − first / rowBytes turns the bottom-first
        // buffer row into the drawing row counted from the top.
        ADD_FAILURE() << differing << " bytes differ, the first at pixel " << first / 3 % 256 << ", "
                      << 219 - first / rowBytes << " (from the top): " << int(strip[first]) << " against "
                      << int(alone[first]);
    }
}

// [SECTION] Frame buffer

TEST_F(GLESDrawerTest, FrameBufferTakesTheDrawingInsteadOfTheWindow) {
    begin();
    // From here drawing goes to the frame buffer's texture. The clear and the red square land
    // there, and the window stays black after the unbind.
    drawer->bindFrameBuffer();
    glClear(GL_COLOR_BUFFER_BIT);
    drawer->fillRect(TwoFloats(10, 20), TwoFloats(5, 5), ThreeFloats(1, 0, 0), 1.0f);
    drawer->unbindFrameBuffer();
    read();
    EXPECT_TRUE(allBlack());

    // The frame buffer is exposed as an ordinary image record. It has the window's width of 256
    // and no vertex array of its own (0).
    GLESDrawerImage* fb = image(drawer->getFrameBufferImageName());
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(fb->width, 256.0f);
    EXPECT_EQ(fb->vertexArray, 0u);
    int tw = 0, th = 0;
    std::vector<unsigned char> t = texels(fb->texture, tw, th);
    ASSERT_EQ(tw, 256);
    // Bottom row first: drawing row 20 is texture row 235.
    auto texel = [&](int x, int y) { return &t[(static_cast<size_t>(th - 1 - y) * tw + x) * 4]; };
    // The 5 × 5 square from (10, 20) covers columns 10–14 and rows 20–24. Column 15 and row 25 are
    // the first outside it.
    EXPECT_EQ(texel(10, 20)[0], 255);
    EXPECT_EQ(texel(14, 24)[0], 255);
    EXPECT_EQ(texel(15, 20)[0], 0);
    EXPECT_EQ(texel(10, 25)[0], 0);
    // The window's viewport is back.
    drawer->fillRect(TwoFloats(100, 100), TwoFloats(4, 4), white, 1.0f);
    read();
    EXPECT_EQ(grey(101, 101), 255);
}

// [SECTION] Set-up

TEST_F(GLESDrawerTest, InitialiseLogsItsStepsAndLoadsTheLineSprite) {
    // A second, independent GLESDrawer is initialised so its whole start-up sequence is logged
    // inside this watch.
    LogWatch log;
    GLESDrawer d;
    d.initialise(256, 256, settings);
    // The GL_MAX_TEXTURE_SIZE entry stops at "= " so it matches whatever size the context reports.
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
    // Each of the 8 rows holds the same 8-texel profile across its width, symmetric about the
    // middle.
    const unsigned char profile[8] = {2, 33, 192, 255, 255, 192, 33, 2};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const unsigned char* p = &t[(y * 8 + x) * 4];
            EXPECT_EQ(p[3], profile[x]);
            EXPECT_EQ(p[0], profile[x]);  // white, premultiplied
        }
}

// [SECTION] Textures and image records

TEST_F(GLESDrawerTest, ImagesOfOtherSidesArePaddedToPowersOfTwo) {
    // 3 x 2: every byte distinct, so each row's last byte is known.
    unsigned char* p = new unsigned char[3 * 2 * 4];
    // Bytes 10 to 33 are all distinct, so any byte copied into the padding can be told apart.
    for (int i = 0; i < 24; ++i) p[i] = static_cast<unsigned char>(10 + i);
    LogWatch log;
    drawer->loadSingleImage(p, 3, 2, L"ThreeByTwo");
    EXPECT_TRUE(log.contains("GLESDrawer: Image is not power-of-two. Making it so."));
    EXPECT_TRUE(log.contains("GLESDrawer: Updated image dimensions: 3x2(image) : 4x2(texture)"));
    GLESDrawerImage* img = image(L"ThreeByTwo");
    ASSERT_NE(img, nullptr);
    // The texture is 4 wide but the image 3, so du = 3 / 4 = 0.75. The height is already a power
    // of two, so dv stays 1.
    EXPECT_FLOAT_EQ(img->du, 0.75f);
    EXPECT_FLOAT_EQ(img->dv, 1.0f);
    int tw = 0, th = 0;
    std::vector<unsigned char> t = texels(img->texture, tw, th);
    ASSERT_EQ(tw, 4);
    ASSERT_EQ(th, 2);
    std::vector<unsigned char> expected;
    // Each 12-byte image row is followed by one padding texel. All four of its bytes equal the
    // row's final byte (10 + 12r + 11).
    for (int r = 0; r < 2; ++r) {
        for (int i = 0; i < 12; ++i) expected.push_back(static_cast<unsigned char>(10 + r * 12 + i));
        for (int i = 0; i < 4; ++i) expected.push_back(static_cast<unsigned char>(10 + r * 12 + 11));
    }
    EXPECT_EQ(t, expected);
    const std::vector<float> q = quad(img);
    // The quad is the image's own 3 × 2 pixels. u stops at du (0.75), so the padding column is
    // never sampled.
    const std::vector<float> expectedQuad = {0, 0, 0, 0, 0, 2, 0, 1, 3, 0, 0.75f, 0, 3, 2, 0.75f, 1};
    EXPECT_EQ(q, expectedQuad);
}

TEST_F(GLESDrawerTest, PaddingRepeatsTheLastRowBelowTheImage) {
    unsigned char* p = new unsigned char[5 * 3 * 4];
    for (int i = 0; i < 60; ++i) p[i] = static_cast<unsigned char>(i * 3 + 1);
    drawer->loadSingleImage(p, 5, 3, L"FiveByThree");
    GLESDrawerImage* img = image(L"FiveByThree");
    ASSERT_NE(img, nullptr);
    // 5 → 8 and 3 → 4, so du = 5 / 8 and dv = 3 / 4.
    EXPECT_FLOAT_EQ(img->du, 5.0f / 8.0f);
    EXPECT_FLOAT_EQ(img->dv, 0.75f);
    int tw = 0, th = 0;
    std::vector<unsigned char> t = texels(img->texture, tw, th);
    ASSERT_EQ(tw, 8);
    ASSERT_EQ(th, 4);
    std::vector<unsigned char> expected;
    for (int r = 0; r < 3; ++r) {
        for (int i = 0; i < 20; ++i) expected.push_back(static_cast<unsigned char>((r * 20 + i) * 3 + 1));
        // Each texture row is 32 bytes: 20 image bytes, then 12 bytes repeating the row's byte 19.
        for (int i = 0; i < 12; ++i) expected.push_back(static_cast<unsigned char>((r * 20 + 19) * 3 + 1));
    }
    // The fourth texture row, below the image, repeats the third row's 32 bytes (bytes 64 to 95).
    expected.insert(expected.end(), expected.begin() + 2 * 32, expected.begin() + 3 * 32);
    EXPECT_EQ(t, expected);
}

TEST_F(GLESDrawerTest, PowerOfTwoImagesLoadUnpadded) {
    LogWatch log;
    // Sizes 1 × 1, 64 × 8 and 4 × 16 are all powers of two, so no padding message may appear.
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
    // A 1 × 1 image at scale 1 lights just pixel (5, 5), with the 1 × 1 image's red of 9.
    drawer->drawImage(L"One", TwoFloats(5, 5), TwoFloats(1, 1), white, 1.0f);
    read();
    EXPECT_EQ(at(5, 5).r, 9);
}

TEST_F(GLESDrawerTest, AtlasRegionsShareOneTextureAndOneBuffer) {
    std::vector<TextureAtlas::Region> regions;
    // Eighteen regions fill an 8 × 4 grid of 1/8 × 1/4 cells (column k % 8, row k / 8).
    for (int k = 0; k < 19; ++k)
        regions.emplace_back(L"Region" + std::to_wstring(k), L"MainAtlas", TwoFloats((k % 8) / 8.0f, (k / 8) / 4.0f),
                             TwoFloats(1 / 8.0f, 1 / 4.0f));
    // Region 18 is replaced by a quarter-by-quarter square. This gives one region whose size
    // differs from the grid cells.
    regions[18] = TextureAtlas::Region(L"Region18", L"MainAtlas", TwoFloats(0.5f, 0.75f), TwoFloats(0.25f, 0.25f));
    TextureAtlas atlas;
    atlas.regionCount = 19;
    atlas.regions = regions.data();
    LogWatch log;
    // 1024 × 256 is already a power of two, so region coordinates stay as given.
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
        // Regions share one buffer and take consecutive quads in their order, region k starting at
        // vertex 4k.
        EXPECT_EQ(r->firstVertex, 4 * k);
    }
    GLESDrawerImage* r18 = image(L"Region18");
    EXPECT_FLOAT_EQ(r18->u, 0.5f);
    EXPECT_FLOAT_EQ(r18->du, 0.25f);
    // Pixel size is the fraction times the atlas: 0.25 × 1024 = 256 wide and 0.25 × 256 = 64 high.
    EXPECT_FLOAT_EQ(r18->width, 256.0f);
    EXPECT_FLOAT_EQ(r18->v, 0.75f);
    EXPECT_FLOAT_EQ(r18->height, 64.0f);
    const std::vector<float> expectedQuad = {0, 0, 0.5f, 0.75f, 0, 64, 0.5f, 1, 256, 0, 0.75f, 0.75f,
                                             256, 64, 0.75f, 1};
    EXPECT_EQ(quad(r18), expectedQuad);
    // Regions draw from the shared buffer.
    begin();
    // Region 5 is 128 × 64 pixels, so from (10, 10) it covers up to (137, 73). Column 138 must
    // stay dark.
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
    // 768 × 6 is padded to 1024 × 8, which rescales the region's texture coordinates but not its
    // pixel size.
    drawer->loadTextureAtlas(vqtest::solidImage(768, 6, 1, 1, 1), 768, 6, &atlas);
    GLESDrawerImage* r = image(L"Half");
    ASSERT_NE(r, nullptr);
    // u = 0.5 × 768 / 1024 = 0.375 and du = 0.25 × 768 / 1024 = 0.1875. The width stays 0.25 × 768
    // = 192, and dv = 6 / 8 = 0.75.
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
    // The atlas texture name is kept so the test can check that GL deleted it.
    const unsigned int texture = image(L"Part2")->texture;
    begin();
    // Drawing a region first leaves the atlas texture and array as the last ones used before the
    // release.
    drawer->drawImage(L"Part1", TwoFloats(0, 0), TwoFloats(1, 1), white, 1.0f);
    LogWatch log;
    drawer->releaseImage(L"Part2");
    EXPECT_TRUE(log.contains("GLESDrawer: Releasing image Part2"));
    EXPECT_TRUE(log.contains("GLESDrawer: Image Part2 released."));
    // All four regions go with Part2, while an unrelated image and the line sprite survive.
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
    // A second release of the same name finds nothing and only logs.
    drawer->releaseImage(L"Part2");
    EXPECT_TRUE(missing.contains("GLESDrawer: Could not find image Part2 to release."));
}

TEST_F(GLESDrawerTest, ASecondLoadUnderANameKeepsTheFirst) {
    loadSolid(L"Ball", 2, 2, 255, 0, 0);
    const unsigned int first = image(L"Ball")->texture;
    // The second load of "Ball" is ignored: the texture and the 2-pixel width of the first load
    // stay.
    loadSolid(L"Ball", 4, 4, 0, 255, 0);
    EXPECT_EQ(image(L"Ball")->texture, first);
    EXPECT_EQ(image(L"Ball")->width, 2.0f);
    begin();
    drawer->drawImage(L"Ball", TwoFloats(10, 10), TwoFloats(1, 1), white, 1.0f);
    read();
    // Only the first load's 2 × 2 red square is drawn, so (12, 12) is dark.
    EXPECT_EQ(at(10, 10).r, 255);
    EXPECT_FALSE(lit(12, 12));
}

TEST_F(GLESDrawerTest, LoadsWithoutPixelsStoreNothing) {
    LogWatch log;
    // Three refusals: no pixels for a single image, no pixels for an atlas, and a zero size. None
    // of them leaves a record behind.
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
    // loadShader still returns true and stores the program even though its fragment stage failed.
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
    // Both stages compile, but the fragment shader has no main, so only the link fails.
    EXPECT_TRUE(drawer->loadShader(plainVertex, L"#version 120\nvoid helper() {}\n", L"Unlinked"));
    EXPECT_FALSE(log.contains("Could not compile"));
    EXPECT_TRUE(log.contains("GLESDrawer: loadShader(); Could not link shader Unlinked"));
    const std::string text = log.text();
    // The log must hold the vertex, fragment and program infologs in that order. More than two
    // length entries means each infolog is measured.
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
    // After the failed release, the default program still draws.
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
    // Set-up order: select the program, register the uniform, set it, then reset the viewport.
    // Setting an unregistered name does nothing.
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
    // 0.5 of 255 is 127.5, so the grey is 128 within one.
    EXPECT_NEAR(grey(11, 11), 128, 1);
    EXPECT_EQ(at(31, 11).g, 255);
    EXPECT_EQ(at(31, 11).r, 0);
    // useShader(L"") leaves a real program in use rather than none.
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_NE(program, 0);
}

TEST_F(GLESDrawerTest, WithoutAStoredShaderNothingIsDrawn) {
    // With no program in use the fixed-function pipeline would paint the
    // raw unit square over a quarter of the window.
    loadSolid(L"Dot", 4, 4, 255, 255, 255);
    Strip s = straightStrip(6, 10, 10, 100);
    // Every drawing call the renderer offers, with values that would light pixels near (10, 10).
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
    // Asking for a name never loaded leaves no program current (0).
    drawer->useShader(L"NotLoaded");
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
    drawEverything();
    read();
    EXPECT_TRUE(allBlack());

    ASSERT_TRUE(drawer->loadShader(plainVertex, L"#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n",
                                   L"NotLoaded"));
    // Loading under the current name does not by itself put the program in use.
    drawEverything();
    read();
    EXPECT_TRUE(allBlack()) << "loaded under the current name but not yet in use";
    // The program only draws after useShader and a viewport reset hand it its projection.
    drawer->useShader(L"NotLoaded");
    drawer->resetViewport();
    drawer->fillRect(TwoFloats(10, 10), TwoFloats(4, 4), white, 1.0f);
    read();
    EXPECT_EQ(grey(11, 11), 255);
    // Releasing the program in use leaves nothing current again, so the next round draws nothing.
    drawer->releaseShader(L"NotLoaded");
    drawer->clear();
    drawEverything();
    read();
    EXPECT_TRUE(allBlack()) << "after the current shader was released";
}

TEST_F(GLESDrawerTest, AFreshProgramHasTextureExistsZeroUntilTheFirstFillOrBind) {
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    // Reads the uniform straight from the program the fixture's drawer left current after set-up.
    const GLint location = glGetUniformLocation(program, "rvtTextureExists");
    GLfloat value = -1;
    glGetUniformfv(program, location, &value);
    EXPECT_EQ(value, 0.0f);
    drawer->clear();
    drawer->fillRect(TwoFloats(0, 0), TwoFloats(1, 1), white, 1.0f);
    glGetUniformfv(program, location, &value);
    // After a clear and one fill, the same program's rvtTextureExists reads 1.
    EXPECT_EQ(value, 1.0f);
}

// [SECTION] Viewports

// A viewport of no size draws nothing, hands the shaders a finite
// projection, and the next viewport draws as usual.
TEST_F(GLESDrawerTest, AViewportOfNoSizeDrawsNothingAndLeavesAFiniteProjection) {
    begin();
    // Zero width, zero height, and both. Each must give a projection without infinities or NaNs,
    // which a division by a zero size would produce.
    for (TwoFloats size : {TwoFloats(0, 0), TwoFloats(0, 128), TwoFloats(128, 0)}) {
        drawer->setViewport(TwoFloats(64, 64), size);
        GLint program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        GLfloat projection[16] = {};
        glGetUniformfv(program, glGetUniformLocation(program, "rvtProjectionMatrix"), projection);
        for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(projection[i])) << size.x << "x" << size.y << " " << i;
        // A fill far larger than the window still leaves no pixel lit under a zero-size viewport.
        drawer->fillRect(TwoFloats(0, 0), TwoFloats(500, 500), white, 1.0f);
    }
    read();
    EXPECT_TRUE(allBlack());
    // A normal 128 × 128 viewport afterwards draws as usual.
    drawer->setViewport(TwoFloats(0, 0), TwoFloats(128, 128));
    drawer->fillRect(TwoFloats(0, 0), TwoFloats(10, 10), white, 1.0f);
    read();
    EXPECT_EQ(grey(5, 5), 255);
}

}  // namespace
