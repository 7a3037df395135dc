// The match's widgets drawn by the shader renderer on a real OpenGL context
// (Xvfb) with the game's main atlas: what the power bars, a burst of sparks
// and an announcement look like when read back, and how the announcer's kept
// layout is filled and renewed by the renderer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "AppSettings.h"
#include "Announcer.h"
#include "GLTestWindow.h"
#include "GameImages.h"
#include "ParticleSystem.h"
#include "PowerBar.h"
#include "SDL2.0Backend/SDL2.0ImageLoader.h"
#include "TestSupport.h"
#include "drawing/GLESDrawer.h"
#include "framework/RandomGenerator.h"
#include "helper/FilePath.h"

namespace {

const int W = 1280, H = 720;

class ObjectsOnScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The box test face stands in for the announcement font: the lookup
        // finds it in the user's font folder.
        const std::string fontDir = FilePath::getSystemFontDirs().at(0).toSystemPath();
        const std::string cmd = "mkdir -p '" + fontDir + "' && cp '" + VQ_SOURCE_DIR +
                                "/tests/drawing/data/BoxFont.ttf' '" + fontDir + "'";
        fontCopied = std::system(cmd.c_str()) == 0;
    }

    void SetUp() override {
        vqtest::GLTestWindow& window = vqtest::GLTestWindow::shared(W, H);
        ASSERT_TRUE(window.ok()) << "no OpenGL context: " << window.error();
        settings.designWidth = W;
        settings.designHeight = H;
        settings.ratioMode = 1;
        drawer = std::make_unique<GLESDrawer>();
        drawer->initialise(W, H, settings);
        LoadedImage image = SDL2_0ImageLoader().loadFromMemory(atlas.data, atlas.dataSize);
        ASSERT_NE(nullptr, image.pixels);
        ASSERT_EQ(1024u, image.width);
        atlasPixels.assign(image.pixels, image.pixels + image.width * image.height * 4);
        drawer->loadTextureAtlas(image.pixels, int(image.width), int(image.height), &atlas);
        ASSERT_NE(nullptr, drawer->getImage(L"PowerBarFront"));
    }

    // A premultiplied texel of an atlas image, x and y from its top-left corner.
    vqtest::Rgb texel(const std::wstring& name, int x, int y) const {
        for (int i = 0; i < atlas.regionCount; ++i) {
            const TextureAtlas::Region& r = atlas.regions[i];
            if (r.imageName != name) continue;
            const size_t at = (size_t(r.y * 256 + y) * 1024 + size_t(r.x * 1024 + x)) * 4;
            return vqtest::Rgb{atlasPixels[at], atlasPixels[at + 1], atlasPixels[at + 2]};
        }
        ADD_FAILURE() << "no region";
        return vqtest::Rgb{};
    }

    void begin(const ThreeFloats& background) {
        drawer->clear();
        drawer->fillRect(TwoFloats(0, 0), TwoFloats(W, H), background, 1.0f);
    }
    std::vector<unsigned char> grab() {
        std::vector<unsigned char> pixels;
        drawer->readScreenPixels(pixels);
        drawer->endFrame();
        return pixels;
    }

    static bool fontCopied;
    AppSettings settings;
    MainAtlas atlas;  // outlives the renderer that points at its regions
    std::vector<unsigned char> atlasPixels;
    std::unique_ptr<GLESDrawer> drawer;
};

bool ObjectsOnScreen::fontCopied = false;

void expectNear(const vqtest::Rgb& expected, const vqtest::Rgb& actual, int tolerance, const std::string& what) {
    EXPECT_NEAR(expected.r, actual.r, tolerance) << what;
    EXPECT_NEAR(expected.g, actual.g, tolerance) << what;
    EXPECT_NEAR(expected.b, actual.b, tolerance) << what;
}

vqtest::Rgb scaled(const vqtest::Rgb& c, float f) {
    return vqtest::Rgb{int(c.r * f + 0.5f), int(c.g * f + 0.5f), int(c.b * f + 0.5f)};
}

}  // namespace

TEST_F(ObjectsOnScreen, HalfFullBarsFillFromTheirOuterEnds) {
    PowerBar red(TwoFloats(62, 8), 1.0f);
    PowerBar blue(TwoFloats(961, 8), -1.0f);
    red.setValue(0.5f);
    blue.setValue(0.5f);
    begin(ThreeFloats(0, 0, 0));
    red.draw(*drawer);
    blue.draw(*drawer);
    const std::vector<unsigned char> pixels = grab();

    // Near the bars' bottom, where the wedge is full height. Screen column x
    // samples image column x + 0.5 - 62 of the normal bar, and 1220 - x - 0.5
    // of the mirrored one.
    const int row = 8 + 37;
    for (int column : {20, 100, 128}) {
        const vqtest::Rgb front = texel(L"PowerBarFront", column, 37);
        expectNear(front, vqtest::pixelAt(pixels, W, H, 62 + column, row), 8, "red front " + std::to_string(column));
        expectNear(front, vqtest::pixelAt(pixels, W, H, 1219 - column, row), 8,
                   "blue front " + std::to_string(column));
    }
    for (int column : {131, 200, 250}) {
        const vqtest::Rgb back = scaled(texel(L"PowerBarBack", column, 37), 0.75f);
        expectNear(back, vqtest::pixelAt(pixels, W, H, 62 + column, row), 8, "red back " + std::to_string(column));
        expectNear(back, vqtest::pixelAt(pixels, W, H, 1219 - column, row), 8,
                   "blue back " + std::to_string(column));
    }
    // The shadow peeks out below both bars, and nothing lies between them.
    const vqtest::Rgb shadow = texel(L"PowerBarShadow", 200, 40);
    expectNear(shadow, vqtest::pixelAt(pixels, W, H, 62 + 204, 8 + 43), 8, "red shadow");
    expectNear(vqtest::Rgb{0, 0, 0}, vqtest::pixelAt(pixels, W, H, 640, row), 0, "between the bars");
}

TEST_F(ObjectsOnScreen, TintedSparksShowAtTheBurstAndFadeAway) {
    ParticleSystem sparks;
    sparks.setColour(ThreeFloats(0, 1, 0));
    RandomGenerator::instance().counter = 0;
    sparks.burst(TwoFloats(640, 360));

    begin(ThreeFloats(0, 0, 0));
    sparks.draw(*drawer, 0.0f);
    std::vector<unsigned char> pixels = grab();
    const vqtest::Rgb centre = vqtest::pixelAt(pixels, W, H, 640, 360);
    EXPECT_GT(centre.g, 200) << "eight opaque green sparks on top of each other";
    EXPECT_LT(centre.r, 10);
    EXPECT_LT(centre.b, 10);
    expectNear(vqtest::Rgb{0, 0, 0}, vqtest::pixelAt(pixels, W, H, 640, 340), 0, "half the image: 16 units across");

    // Four steps on, the sparks have left the centre, each dimmer than at
    // birth and paler: they fade towards white.
    for (int i = 0; i < 4; ++i) sparks.update();
    ASSERT_FALSE(sparks.particles.empty());
    begin(ThreeFloats(0, 0, 0));
    sparks.draw(*drawer, 0.0f);
    pixels = grab();
    for (const Particle& p : sparks.particles) {
        if (std::abs(p.position.x - 640.0f) + std::abs(p.position.y - 360.0f) < 12.0f) continue;
        const vqtest::Rgb c = vqtest::pixelAt(pixels, W, H, int(p.position.x), int(p.position.y));
        EXPECT_GT(c.g, 40) << "a spark where it flew";
        EXPECT_LT(c.g, 250) << "faded";
        EXPECT_GT(c.r, 10) << "turning white";
        EXPECT_LT(c.r, c.g);
        EXPECT_NEAR(c.r, c.b, 3);
    }

    while (!sparks.particles.empty()) sparks.update();
    begin(ThreeFloats(0, 0, 0));
    sparks.draw(*drawer, 0.0f);
    pixels = grab();
    int lit = 0;
    for (unsigned char byte : pixels) lit += byte != 0;
    EXPECT_EQ(0, lit) << "spent sparks leave nothing";
}

TEST_F(ObjectsOnScreen, AnnouncementShowsItsStripTextAndShadowThenTheNextLine) {
    ASSERT_TRUE(fontCopied);
    drawer->loadFont(L"BoxFont", 40.0f, L"AnnounceFont");
    Announcer announcer;
    announcer.announce(L"AB", ThreeFloats(1, 0, 0));
    announcer.announce(L"CDE", ThreeFloats(0, 0, 1));
    // Where the first line's strip stands after 60 steps of its slide.
    for (int i = 0; i < 60; ++i) announcer.update();
    const float x = announcer.stripX;
    ASSERT_GT(x, 100.0f);
    ASSERT_LT(x, 900.0f);

    const ThreeFloats grey(0.5f, 0.5f, 0.5f);
    begin(grey);
    announcer.draw(*drawer);
    std::vector<unsigned char> pixels = grab();
    ASSERT_EQ(2u, announcer.layout.size()) << "the renderer laid the first line out into the kept layout";

    // The strip, tinted red: an opaque texel of its top bar.
    const int sx = 80, sy = 6;
    const vqtest::Rgb strip = texel(L"PickupTextLines", sx, sy);
    ASSERT_GT(strip.r, 100);
    expectNear(vqtest::Rgb{strip.r, 0, 0}, vqtest::pixelAt(pixels, W, H, int(x) + sx, H / 2 - 72 + sy), 8, "strip");

    // Each glyph box is red; the part of its shadow 8 units right and down
    // that the text does not cover is black.
    for (const LayoutGlyph& g : announcer.layout) {
        const DrawerImage* image = drawer->getImage(g.imageName);
        ASSERT_NE(nullptr, image);
        const float left = x + 118 + g.x, top = H / 2 + 32 + g.y;
        const vqtest::Rgb inside =
            vqtest::pixelAt(pixels, W, H, int(left + image->width / 2), int(top + image->height / 2));
        expectNear(vqtest::Rgb{255, 0, 0}, inside, 8, "text");
        const vqtest::Rgb shadow =
            vqtest::pixelAt(pixels, W, H, int(left + image->width + 4), int(top + image->height + 4));
        expectNear(vqtest::Rgb{0, 0, 0}, shadow, 8, "shadow");
    }

    // The step that drops the first line empties the layout; the next draw
    // lays out the second line, in its own colour.
    while (announcer.lines.size() == 2) announcer.update();
    EXPECT_TRUE(announcer.layout.empty());
    announcer.update();
    begin(grey);
    announcer.draw(*drawer);
    grab();
    EXPECT_EQ(3u, announcer.layout.size());
    EXPECT_EQ(L'C', announcer.layout[0].character);
}
