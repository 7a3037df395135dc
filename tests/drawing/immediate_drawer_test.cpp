// What only the fixed-function renderer does, on a real OpenGL context
// (Mesa's compatibility profile): its lines, connected lines, the frame
// buffer's orientation, texture records and shaders. What both renderers
// draw alike is in RendererPixelTests.cpp.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include "RendererFixture.h"

using namespace vqtest;

namespace {

class ImmediateDrawerTest : public RendererFixture<GLImmediateDrawer> {
protected:
    // Hides the fixture's two-size texel read, so that every caller in this file also ends the
    // frame after reading back; the frame buffer test depends on this before it draws the frame
    // buffer image again.
    std::vector<unsigned char> texels(unsigned int texture, int& tw, int& th) {
        std::vector<unsigned char> out = RendererFixture::texels(texture, tw, th);
        drawer->endFrame();  // the renderer's binding cache no longer holds
        return out;
    }
};

// [SECTION] Lines

TEST_F(ImmediateDrawerTest, DrawLineUsesTheWholeTextureOfItsImageWhateverItsSize) {
    // A 16 x 4 image, red on the left half and green on the right: the first
    // texture axis runs across the line, so red lies on one side, green on
    // the other, along the whole length.
    unsigned char* p = halves();
    // The 16 x 4 texture sits in its own image, so drawLine stretches u 0 to 1 across the line and
    // v over its length; the test expects no sub-rectangle.
    drawer->loadSingleImage(p, 16, 4, L"Halves");
    begin();
    drawer->drawLine(L"Halves", TwoFloats(0, 100), TwoFloats(200, 100), white, 1.0f);
    // Start and end coincide, so the line has no direction to build a quad from; the check at (10,
    // 10) expects nothing to be drawn.
    drawer->drawLine(L"Halves", TwoFloats(10, 10), TwoFloats(10, 10), white, 1.0f);
    read();
    // x 2 and 197 lie within a few pixels of the ends, so the colours must hold right up to both
    // ends, with no taper.
    for (int x : {2, 100, 197}) {
        EXPECT_EQ(at(x, 102).r, 255) << x;  // (0, 4) side: u 0
        EXPECT_EQ(at(x, 97).g, 255) << x;   // (0, -4) side: u 1
        EXPECT_EQ(at(x, 97).r, 0) << x;
    }
    // Rows 97 and 102 are lit but 95 and 104 are not, so the band reaches about 4 pixels either
    // side of y 100.
    EXPECT_FALSE(lit(100, 104));
    EXPECT_FALSE(lit(100, 95));
    EXPECT_FALSE(lit(10, 10)) << "a line without length draws nothing";
}

TEST_F(ImmediateDrawerTest, DrawConnectedLinesLeavesOutTheFirstAndLastSegments) {
    // Points at x 30, 40, 50, 60, 70: quads from point 1 to 2 and 2 to 3.
    Strip s = straightStrip(5, 30, 10, 50);
    begin();
    drawer->drawConnectedLines(L"", s.points, s.halfWidths, s.colours, s.alphas);
    read();
    // y 48 to 52; the sprite's profile sampled across 4 rows, u 0 at y 52.
    for (int x : {40, 50, 59}) {
        // The strip's default half-width gives four lit rows, 48 to 51; the outer pair is much
        // dimmer than the inner pair.
        EXPECT_NEAR(grey(x, 48), 17, 2) << x;
        EXPECT_NEAR(grey(x, 49), 223, 2) << x;
        EXPECT_NEAR(grey(x, 50), 223, 2) << x;
        EXPECT_NEAR(grey(x, 51), 17, 2) << x;
    }
    // x 39 and x 60 are just outside points 1 and 3, proving the segments 30 to 40 and 60 to 70
    // were left out; y 47 and 52 bound the band vertically.
    EXPECT_EQ(grey(39, 49), 0);
    EXPECT_EQ(grey(60, 49), 0);
    EXPECT_EQ(grey(50, 47), 0);
    EXPECT_EQ(grey(50, 52), 0);
}

TEST_F(ImmediateDrawerTest, DrawConnectedLinesOfFourPointsDrawsTheMiddleSegment) {
    begin();
    // Points at x 30, 40, 50 and 60: only the quad from 40 to 50 should appear, so x 38 and x 51
    // stay dark.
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
    // Four points give one drawn quad, from 80 to 120; the segment before it runs leftward, so the
    // normal flips across that quad and nothing may be drawn.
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
    // No begin() comes before this draw: it adds to the same frame, and the first strip left the
    // screen black, so the count below sees only this strip.
    drawer->drawConnectedLines(L"", forth.points, forth.halfWidths, forth.colours, forth.alphas);
    read();
    // The band from x 40 to 79 and y 146 to 154 surrounds the middle quad (80 to 40); more than 20
    // lit pixels is enough to show that the quad was drawn.
    int litPixels = 0;
    for (int x = 40; x < 80; ++x)
        for (int y = 146; y < 155; ++y) litPixels += lit(x, y);
    EXPECT_GT(litPixels, 20);
}

TEST_F(ImmediateDrawerTest, DrawConnectedLinesTakesEachPointsHalfWidthColourAndAlpha) {
    // Points at x 20, 120, 220 and 320 on y 60. Only the quad from 120 to 220 is drawn, so only
    // points 1 and 2 get new widths, colours and alphas.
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
    // A half-width of 4 covers y 56 to 63; row 57 is inside it and row 55 is outside.
    EXPECT_TRUE(lit(170, 57));
    EXPECT_FALSE(lit(170, 55));
}

// [SECTION] Frame buffer

TEST_F(ImmediateDrawerTest, FrameBufferTakesTheDrawingAndItsImageShowsItUpright) {
    begin();
    // Everything drawn between bind and unbind goes into the frame buffer's texture, so the screen
    // read that follows must stay black.
    drawer->bindFrameBuffer();
    // Clears the frame buffer's own colour buffer, so texels outside the rectangle read 0.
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
    // The 5 x 5 rectangle covers x 10 to 14 and y 20 to 24; texels (15, 20) and (10, 25) lie just
    // past its right and top edges.
    EXPECT_EQ(texel(10, 20)[0], 255);
    EXPECT_EQ(texel(14, 24)[0], 255);
    EXPECT_EQ(texel(15, 20)[0], 0);
    EXPECT_EQ(texel(10, 25)[0], 0);

    // Drawn back at the origin at scale 1, the rectangle should reappear at (10, 20). If the image
    // were flipped, it would land near row 256 - 23 = 233, which is why (11, 233) is checked.
    drawer->drawImage(drawer->getFrameBufferImageName(), TwoFloats(0, 0), TwoFloats(1, 1), white, 1.0f);
    read();
    EXPECT_EQ(at(11, 21).r, 255);
    EXPECT_EQ(at(14, 24).r, 255);
    EXPECT_FALSE(lit(11, 256 - 23));
    EXPECT_FALSE(lit(16, 21));
}

// [SECTION] Set-up

TEST_F(ImmediateDrawerTest, InitialiseLogsItsStepsAndMakesTheBuiltInImages) {
    LogWatch log;
    // A second renderer is built here so that LogWatch sees its whole initialise. The GL state
    // checks below then reflect this renderer's set-up, since it ran last.
    GLImmediateDrawer d;
    d.initialise(256, 256, settings);
    // The log must match these strings exactly, spelling included. Entries that end in ": " or "=
    // " pin only the fixed part of a line whose value varies.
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
    // Blending with GL_ONE and GL_ONE_MINUS_SRC_ALPHA adds the source unscaled and scales the
    // destination by one minus the source alpha.
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    EXPECT_EQ(src, GL_ONE);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
}

// [SECTION] Images and atlases

TEST_F(ImmediateDrawerTest, ImagesOfOtherSidesArePaddedAndDrawnAtTheirOwnSize) {
    LogWatch log;
    // Three pixels are padded to a four-texel row, so du = 3 / 4 = 0.75, while width keeps the
    // image's own 3.
    drawer->loadSingleImage(vqtest::solidImage(3, 2, 255, 255, 255), 3, 2, L"ThreeByTwo");
    EXPECT_TRUE(log.contains("GLImmediateDrawer: Image is not power-of-two. Making it so."));
    EXPECT_TRUE(log.contains("GLImmediateDrawer: Updated image dimensions: 3x2(image) : 4x2(texture)"));
    const DrawerImage* img = drawer->getImage(L"ThreeByTwo");
    ASSERT_NE(img, nullptr);
    EXPECT_FLOAT_EQ(img->du, 0.75f);
    EXPECT_FLOAT_EQ(img->width, 3.0f);
    begin();
    // At scale 10 the 3 x 2 image covers 30 x 20 pixels, x 10 to 39 and y 10 to 29, so x 40 and y
    // 30 must stay dark.
    drawer->drawImage(L"ThreeByTwo", TwoFloats(10, 10), TwoFloats(10, 10), white, 1.0f);
    read();
    EXPECT_EQ(grey(10, 10), 255);
    EXPECT_EQ(grey(39, 29), 255);
    EXPECT_FALSE(lit(40, 10));
    EXPECT_FALSE(lit(10, 30));
}

TEST_F(ImmediateDrawerTest, AtlasRegionsShareOneTextureAndReleasingOneReleasesAll) {
    std::vector<TextureAtlas::Region> regions;
    // Each region gives an image name, its atlas name, and a position and size in texture units:
    // Red takes the left half, Green the right.
    regions.emplace_back(L"Red", L"Small", TwoFloats(0, 0), TwoFloats(0.5f, 1));
    regions.emplace_back(L"Green", L"Small", TwoFloats(0.5f, 0), TwoFloats(0.5f, 1));
    unsigned char* p = halves();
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
    // Green's pixel width is 0.5 x 16 = 8, so drawn at (10, 10) it ends before x 18.
    EXPECT_FLOAT_EQ(green->width, 8.0f);
    begin();
    drawer->drawImage(L"Green", TwoFloats(10, 10), TwoFloats(1, 1), white, 1.0f);
    read();
    EXPECT_EQ(at(11, 11).g, 255);
    EXPECT_EQ(at(11, 11).r, 0);
    EXPECT_FALSE(lit(18, 11));

    const unsigned int texture = green->texture;
    LogWatch release;
    // Releasing one region frees the atlas's shared texture and every region in it; the unrelated
    // built-in line image must survive.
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
    // A second load under an existing name leaves the first texture and its 2 x 2 size in place.
    loadSolid(L"Ball", 4, 4, 0, 255, 0);
    EXPECT_EQ(drawer->getImage(L"Ball")->texture, first);
    EXPECT_EQ(drawer->getImage(L"Ball")->width, 2.0f);

    LogWatch log;
    // Null pixel data is logged and nothing is stored. For the atlas, the log names the atlas, but
    // the region is what goes missing from the image table.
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
    // loadShader returns true once the program is stored; the program infolog and its length are
    // logged even when empty.
    ASSERT_TRUE(drawer->loadShader(passVertex, swapFragment, L"Swap"));
    EXPECT_TRUE(log.contains("GLImmediateDrawer: Loading shader Swap"));
    EXPECT_TRUE(log.contains("Shader program infolog for Swap"));
    EXPECT_TRUE(log.contains("infologLength = "));
    EXPECT_TRUE(log.contains("GLImmediateDrawer: Shader Swap loaded."));
    loadSolid(L"Green", 4, 4, 0, 255, 0);
    drawer->useShader(L"Swap");
    // Only registered uniforms take values, so "level" is registered before it is set.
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
    // Through the shader, red shows the texture's green (255) and green shows level 0.5, which is
    // about 128.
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
    // The first release finds and removes the shader; the second finds nothing and logs that.
    drawer->releaseShader(L"NotLoaded");
    drawer->releaseShader(L"NotLoaded");
    EXPECT_TRUE(release.contains("GLImmediateDrawer: Shader NotLoaded released."));
    EXPECT_TRUE(release.contains("GLImmediateDrawer: Could not find shader NotLoaded to release."));
}

TEST_F(ImmediateDrawerTest, AShaderThatDoesNotCompileIsLoggedAndStored) {
    LogWatch log;
    // Compilation fails in the fragment stage only, yet loadShader still returns true and the
    // shader is logged as loaded.
    EXPECT_TRUE(drawer->loadShader(passVertex, L"#version 120\nvoid main() { gl_FragColor = nonsense; }\n",
                                   L"Broken"));
    EXPECT_TRUE(log.contains("GLImmediateDrawer: loadShader(); Could not compile Fragment shader Broken"));
    EXPECT_TRUE(log.contains("GLImmediateDrawer: loadShader(); Could not link shader Broken"));
    EXPECT_FALSE(log.contains("Could not compile Vertex shader Broken"));
    EXPECT_TRUE(log.contains("nonsense"));  // the compiler's own message
    EXPECT_TRUE(log.contains("GLImmediateDrawer: Shader Broken loaded."));
}

}  // namespace
