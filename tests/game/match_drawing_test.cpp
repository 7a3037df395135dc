// The match's picture on the shader renderer, read back from a real window:
// arena colours, the clock and score labels, which power bars each way to
// play shows, and a shake that is undone before the frame goes on.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "FontTestSupport.h"
#include "GLTestWindow.h"
#include "SDL2.0Backend/SDL2.0ImageLoader.h"
#include "TestSupport.h"
#include "drawing/GLESDrawer.h"
#include "helper/FilePath.h"
#include "match_support.h"

using vqmatch::MatchRig;
using vqtest::Rgb;

namespace {

constexpr int W = 1280;
constexpr int H = 720;

// One window for the suite; every resource of the game's manifest but the
// sounds loaded into a fresh renderer for each test.
class MatchDrawing : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The renderer finds the game's faces in the user's font folder first.
        if (!vqtest::copyGameFontsTo(FilePath::getSystemFontDirs().at(0).toSystemPath())) return;
        IMG_Init(IMG_INIT_PNG);
    }

    void SetUp() override {
        window = &vqtest::GLTestWindow::shared(W, H);
        ASSERT_TRUE(window->ok()) << window->error();
        VQ_REQUIRE_GAME_FONTS();
        settings.designWidth = W;
        settings.designHeight = H;
        settings.ratioMode = 1;
        auto gles = std::make_shared<GLESDrawer>();
        gles->initialise(W, H, settings);
        drawer = gles;
        ResourceList& list = resources;
        for (auto& atlas : list.atlases) {
            LoadedImage image = SDL2_0ImageLoader().loadFromMemory(atlas->data, atlas->dataSize);
            drawer->loadTextureAtlas(image.pixels, int(image.width), int(image.height), atlas.get());
        }
        for (auto& single : list.images) {
            LoadedImage image = SDL2_0ImageLoader().loadFromMemory(single->data, single->dataSize);
            drawer->loadSingleImage(image.pixels, int(image.width), int(image.height), single->getName());
        }
        for (auto& font : list.fonts)
            drawer->loadFont(FilePath(font->path).getNameWithoutExtension(), font->size, font->name);
        ASSERT_NE(drawer->getImage(L"GoalGradient"), nullptr);
        ASSERT_NE(drawer->getImage(L"VertLine"), nullptr);
    }

    // Draws one frame of the match and reads it back.
    void frame(GamePlayState& match) {
        drawer->clear();
        match.draw(drawer, 0.0f);
        drawer->readScreenPixels(pixels);
    }
    Rgb at(int x, int y) const { return vqtest::pixelAt(pixels, W, H, x, y); }
    // Pixels of the rectangle [x0, x1) x [y0, y1) that the test picks.
    template <class Pick>
    int count(int x0, int y0, int x1, int y1, Pick pick) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += pick(at(x, y)) ? 1 : 0;
        return n;
    }
    static bool near(const Rgb& p, int r, int g, int b, int tolerance = 2) {
        return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
    }
    // Neither the border's grey nor the background's.
    static bool drawnOver(const Rgb& p) { return !near(p, 48, 48, 48) && !near(p, 32, 32, 32); }

    vqtest::GLTestWindow* window = nullptr;
    AppSettings settings;
    ResourceList resources;
    std::shared_ptr<Drawer> drawer;
    std::vector<unsigned char> pixels;
};

}  // namespace

TEST_F(MatchDrawing, ArenaClockAndScoresOfAFreshMatch) {
    MatchRig rig;
    frame(*rig.match);
    EXPECT_TRUE(near(at(300, 250), 32, 32, 32)) << "field in the background colour";
    EXPECT_TRUE(near(at(700, 30), 48, 48, 48)) << "top band in the border colour";
    EXPECT_TRUE(near(at(640, 710), 48, 48, 48)) << "bottom band";
    EXPECT_TRUE(near(at(30, 200), 48, 48, 48)) << "left band above the goal";

    // The clock "5:00", centred above the field, lit in the accents' mean
    // (1, 0.665, 0.33) over its black shadow.
    auto clockLit = [](const Rgb& p) { return p.r > 200 && p.g > 120 && p.g < 210 && p.b < 120; };
    EXPECT_GT(count(560, 0, 720, 58, clockLit), 200);
    EXPECT_EQ(count(330, 0, 560, 58, clockLit), 0);
    EXPECT_EQ(count(720, 0, 950, 58, clockLit), 0);
    EXPECT_GT(count(560, 0, 720, 58, [](const Rgb& p) { return p.r < 10 && p.g < 10 && p.b < 10; }), 50);

    // "0" in red, right-aligned to the middle; "0" in blue left of the middle.
    auto redLit = [](const Rgb& p) { return p.r > 200 && p.g < 150 && p.b < 150; };
    auto blueLit = [](const Rgb& p) { return p.b > 200 && p.r < 170 && p.g < 150; };
    // (Below the top outline, which runs from one accent to the other.)
    EXPECT_GT(count(540, 70, 630, 180, redLit), 300);
    EXPECT_GT(count(650, 70, 740, 180, blueLit), 300);
    EXPECT_EQ(count(650, 70, 740, 180, redLit), 0);
    EXPECT_EQ(count(540, 70, 630, 180, blueLit), 0);
    EXPECT_FALSE(rig.match->redScoreLayout.empty());
    EXPECT_FALSE(rig.match->blueScoreLayout.empty());

    // After a goal the scorer's kept layout is laid out anew, once.
    rig.stepToPlay();
    rig.ball().reset(TwoFloats(63.9f, rig.cy()));
    rig.step();
    ASSERT_EQ(rig.match->blueScore, 1);
    EXPECT_TRUE(rig.match->blueScoreLayout.empty());
    frame(*rig.match);
    ASSERT_EQ(rig.match->blueScoreLayout.size(), 1u);
    EXPECT_EQ(rig.match->blueScoreLayout[0].character, L'1');
    EXPECT_EQ(rig.match->redScoreLayout[0].character, L'0');
}

TEST_F(MatchDrawing, EachWayToPlayShowsItsPowerBars) {
    struct Case {
        bool whisper, shout;
        bool redBar, blueBar;
    };
    const Case cases[] = {{false, false, true, true}, {false, true, true, false}, {true, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.whisper) + std::to_string(c.shout));
        MatchRig rig(c.whisper, c.shout);
        frame(*rig.match);
        // The bars lie in the top band: red from x 62, blue from 961, 259 long.
        const int red = count(70, 10, 315, 48, drawnOver);
        const int blue = count(968, 10, 1213, 48, drawnOver);
        if (c.redBar) {
            EXPECT_GT(red, 2000);
        } else {
            EXPECT_EQ(red, 0);
        }
        if (c.blueBar) {
            EXPECT_GT(blue, 2000);
        } else {
            EXPECT_EQ(blue, 0);
        }
    }
}

TEST_F(MatchDrawing, ShakeMovesTheFieldAndIsUndoneAfterIt) {
    MatchRig rig;
    rig.app.options().setScreenShake(1.0f);
    GamePlayState& match = *rig.match;
    // The left side line, a 4-wide strip from x 60 in the left accent.
    auto sideLineAt = [&](int x) { return drawnOver(at(x, 150)) && at(x, 150).r > 200; };
    frame(match);
    EXPECT_TRUE(sideLineAt(61));
    EXPECT_FALSE(sideLineAt(66));

    // Phase 0.25 at full strength: 8 units to the right, turned 0.008 about
    // the middle.
    match.shakeAmount = 2.0f;
    match.shakePhase = 0.25f;
    drawer->clear();
    match.draw(drawer, 0.0f);
    drawer->fillRect(TwoFloats(200.0f, 600.0f), TwoFloats(20.0f, 20.0f), ThreeFloats(0.0f, 1.0f, 0.0f), 1.0f);
    drawer->readScreenPixels(pixels);
    EXPECT_FALSE(sideLineAt(61));
    int shiftedLine = 0;
    for (int x = 64; x < 76; ++x) shiftedLine += sideLineAt(x) ? 1 : 0;
    EXPECT_GE(shiftedLine, 3);
    // What is drawn after the match sits where it is drawn.
    auto green = [](const Rgb& p) { return p.g > 250 && p.r < 5 && p.b < 5; };
    EXPECT_TRUE(green(at(200, 600)));
    EXPECT_TRUE(green(at(219, 619)));
    EXPECT_FALSE(green(at(199, 610)));
    EXPECT_FALSE(green(at(220, 610)));
    EXPECT_FALSE(green(at(210, 599)));
    EXPECT_FALSE(green(at(210, 620)));
}

// Not a check: a frame of a running match for looking at,
// build/match-frame.png.
TEST_F(MatchDrawing, FrameOfARunningMatch) {
    MatchRig rig;
    GamePlayState& match = *rig.match;
    rig.quorrel->redLevel.store(1.0f);
    rig.stepToPlay();
    match.actionPressed(L"P1Right", L"d", 0);
    match.actionPressed(L"P1Down", L"s", 0);
    match.actionPressed(L"P2Up", L"CursorUp", 0);
    rig.step(60);
    match.actionReleased(L"P1Down", L"s", 0);
    rig.step(280);
    match.redScore = 2;
    match.blueScore = 1;
    match.redScoreLayout.clear();
    match.blueScoreLayout.clear();
    match.announcer.announce(L"Red point!", ThreeFloats(1.0f, 0.45f, 0.45f));
    rig.step(50);
    frame(match);
    const std::string path = std::string(VQ_BINARY_DIR) + "/match-frame.png";
    EXPECT_TRUE(vqtest::saveScreenshot(pixels, W, H, path)) << path;
    EXPECT_GT(count(0, 0, W, H, drawnOver), 20000);
}
