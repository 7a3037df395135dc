// The title and options screens drawn by the shader renderer in a real
// window, after the loading screen has loaded the game's manifest. Set
// VQ_SCREENSHOT_DIR to keep a picture of each screen. Each case starts the
// game's application, as the game does once a process, in a process of its
// own.
#include <gtest/gtest.h>

#include <cstdlib>

#include "FontTestSupport.h"
#include "GLTestWindow.h"
#include "OptionsScreen.h"
#include "QuorrelApplication.h"
#include "TestSupport.h"
#include "TitleScreen.h"
#include "drawing/Drawer.h"

namespace {

// The window size in pixels; every box and pixel read below assumes the command line in SetUp asks
// for exactly this size.
constexpr int W = 1280, H = 720;
// Expected both under the full fade cover and on plain background, so counting pixels that differ
// from it measures how much was drawn.
const vqtest::Rgb cover{32, 32, 32};

// A half-open pixel rectangle: count() visits x0 up to x1 - 1 and y0 up to y1 - 1.
struct Box {
    int x0, y0, x1, y1;
};

class MenusOnScreen : public ::testing::Test {
protected:
    // Starts a windowed 1280x720 game, then runs up to 1000 frames until the loading screen has
    // handed over to the title screen; the title image being present shows the manifest was
    // loaded.
    void SetUp() override {
        VQ_RUN_CASE_IN_OWN_PROCESS();
        VQ_REQUIRE_GAME_FONTS();  // the screens are mostly text
        params = std::make_unique<CmdLineParams>(
            std::vector<std::wstring>{L"--window", L"--width", L"1280", L"--height", L"720"});
        app.init(*params);
        ASSERT_TRUE(app.getWindow()) << "needs an X server";
        for (int i = 0; i < 1000 && current() != L"TitleScreen"; ++i) app.runFrame();
        ASSERT_EQ(current(), L"TitleScreen");
        ASSERT_NE(app.getDrawer()->getImage(L"TitleText0"), nullptr);
    }
    std::wstring current() { return app.getCurrentScreen() ? app.getCurrentScreen()->getName() : L""; }
    // Draws the current screen once and reads the picture back.
    void draw() {
        std::shared_ptr<GameState> screen = app.getCurrentScreen();
        app.getDrawer()->clear();
        screen->draw(app.getDrawer(), 0.0f);
        app.getDrawer()->readScreenPixels(pixels);
        app.getDrawer()->endFrame();
    }
    void updates(int n) {
        for (int i = 0; i < n; ++i) app.getCurrentScreen()->update();
    }
    vqtest::Rgb at(int x, int y) { return vqtest::pixelAt(pixels, W, H, x, y); }
    // Each channel may differ by at most the tolerance: {32, 34, 30} is near the cover colour,
    // {32, 35, 32} is not.
    static bool near(const vqtest::Rgb& a, const vqtest::Rgb& b, int tolerance = 2) {
        return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
    }
    // Counts pixels in the box that match the colour, or with same false those that differ from
    // it; count(box, cover, false) is the amount drawn over the background.
    int count(const Box& box, const vqtest::Rgb& colour, bool same = true) {
        int n = 0;
        for (int y = box.y0; y < box.y1; ++y)
            for (int x = box.x0; x < box.x1; ++x) n += near(at(x, y), colour) == same ? 1 : 0;
        return n;
    }
    // The copy in the temporary directory must succeed; the one in VQ_SCREENSHOT_DIR is written
    // only when the variable is set and its result is not checked.
    void keep(const std::string& name) {
        ASSERT_TRUE(vqtest::saveScreenshot(pixels, W, H, vqtest::makeTempDir("menus") + "/" + name));
        if (const char* dir = std::getenv("VQ_SCREENSHOT_DIR")) vqtest::saveScreenshot(pixels, W, H, std::string(dir) + "/" + name);
    }
    // Asks the app for the current screen on each press, since an action may change screens.
    void press(const std::wstring& action) { app.getCurrentScreen()->actionPressed(action, L"", 0); }

    QuorrelApplication app;
    std::unique_ptr<CmdLineParams> params;
    std::vector<unsigned char> pixels;
};

TEST_F(MenusOnScreen, TitleFadesInShowsTitleAndMenuAndDrawsTheSelectedEntryLarge) {
    VQ_RUN_CASE_IN_OWN_PROCESS();
    draw();
    EXPECT_EQ(count(Box{0, 0, W, H}, cover, false), 0) << "the first title screen opens under a full cover";

    // Twenty updates are enough for the fade-in to clear the screen, as the corner pixel then
    // shows the background.
    updates(20);
    draw();
    keep("title-screen.png");
    EXPECT_TRUE(near(at(1270, 710), cover));
    EXPECT_GT(count(Box{71, 38, 1240, 260}, cover, false), 5000) << "the title images";
    const vqtest::Rgb first{255, 128, 128}, quit{134, 128, 255};
    const Box firstEntry{70, 250, 900, 372}, quitEntry{70, 530, 400, 672};
    // Kept to compare with the same entry once it is drawn in the small font.
    const int large = count(firstEntry, first);
    EXPECT_GT(large, 1500);
    EXPECT_GT(count(firstEntry, vqtest::Rgb{0, 0, 0}), 500) << "the shadows";
    const int quitSmall = count(quitEntry, quit);
    EXPECT_GT(quitSmall, 200);

    // From the first entry, up wraps to Quit, the last entry.
    press(L"P2Up");
    updates(10);
    draw();
    const int small = count(Box{70, 250, 900, 340}, first);
    EXPECT_GT(small, 200);
    EXPECT_LT(small * 2, large) << "unselected entries use the smaller font";
    EXPECT_GT(count(quitEntry, quit), 2 * quitSmall) << "Quit in the large font";

    // The fade-out covers the screen again.
    press(L"Escape");
    // The fade-out needs these 51 steps before the quit request is seen.
    updates(51);
    EXPECT_TRUE(app.isQuitRequested());
    draw();
    EXPECT_EQ(count(Box{0, 0, W, H}, cover, false), 0);
}

TEST_F(MenusOnScreen, OptionsShowRowsSlidersLabelsMinutesAndPowerBars) {
    VQ_RUN_CASE_IN_OWN_PROCESS();
    // Three steps down from the first entry reach the options entry, which Action opens.
    for (int i = 0; i < 3; ++i) press(L"P2Down");
    press(L"Action");
    ASSERT_EQ(current(), L"OptionsScreen");
    updates(1);
    draw();
    keep("options-screen.png");
    const vqtest::Rgb shake{255, 128, 128}, flash{207, 128, 159}, black{0, 0, 0};
    // Selected slider: a 16-unit track from y 104 with its shadow 3 below,
    // the knob centred on 440 * 0.1 along the track.
    EXPECT_TRUE(near(at(1150, 112), shake));
    EXPECT_TRUE(near(at(1150, 122), black));
    EXPECT_TRUE(near(at(804, 90), shake));
    EXPECT_TRUE(near(at(1150, 199), flash)) << "the next slider's thin track";
    EXPECT_TRUE(near(at(1150, 206), black));
    EXPECT_TRUE(near(at(1150, 209), cover));
    EXPECT_GT(count(Box{70, 60, 600, 165}, shake), 1500) << "the selected row in the large font";
    EXPECT_GT(count(Box{70, 600, 300, 656}, vqtest::Rgb{156, 226, 166}), 150) << "Back";
    EXPECT_GT(count(Box{760, 400, 1200, 446}, vqtest::Rgb{128, 144, 255}), 100) << "the host API's name";
    EXPECT_GT(count(Box{62, 11, 321, 56}, cover, false), 2000) << "the red power bar";
    EXPECT_GT(count(Box{961, 11, 1220, 56}, cover, false), 2000) << "the blue power bar";
    // The minutes text is not drawn in white while another row is selected.
    EXPECT_EQ(count(Box{760, 270, 1200, 345}, vqtest::Rgb{255, 255, 255}), 0);

    // Three more steps select the match-length row.
    for (int i = 0; i < 3; ++i) press(L"P2Down");
    updates(10);
    draw();
    keep("options-match-length.png");
    EXPECT_GT(count(Box{760, 270, 1200, 345}, vqtest::Rgb{255, 255, 255}), 100) << "the minutes";

    press(L"Escape");
    // Escape returns at once, without waiting for updates.
    EXPECT_EQ(current(), L"TitleScreen");
    draw();
    EXPECT_TRUE(near(at(1270, 710), cover));
    EXPECT_GT(count(Box{70, 250, 900, 372}, vqtest::Rgb{255, 128, 128}), 1500) << "no fade-in the second time";
}

}  // namespace
