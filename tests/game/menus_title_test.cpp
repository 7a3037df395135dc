// The title screen without a window: its menu, the stick, the fades, what
// each entry does and how the first title screen reopens the audio device.
#include <gtest/gtest.h>

#include "TitleScreen.h"
#include "menus_support.h"

using namespace menutest;

namespace {

// Drives a TitleScreen directly, with no window, through presses, axis moves and update steps, and
// checks its selection, entry layout, fade, the screen it opens and whether it asks the program to
// quit. Each test builds its screens on a MenuApp whose scripted device offers two host APIs:
// Alpha, with inputs of 2 and 3 channels, and Beta, with none. TitleTest clears the static
// first-screen flag, so no device calls happen and no cover shows. FirstTitleTest sets that flag
// and an engine input count of 7, then reads the device journal; the bracketed counts show when
// the engine took the stored device's count.
ScriptedDevice* twoHostApis() {
    return new ScriptedDevice({{L"Alpha", {L"Built-in Microphone", L"USB Headset"}, {2, 3}}, {L"Beta", {}, {}}});
}

class TitleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The flag is static and outlives each screen; if it were left set, constructing would
        // reopen the device and start under a full cover.
        TitleScreen::firstTitleScreen = false;
        screen = std::make_shared<TitleScreen>(&menus.app, menus.sounder);
    }
    void press(const std::wstring& action) { screen->actionPressed(action, L"", 0); }
    void updates(int n) {
        for (int i = 0; i < n; ++i) screen->update();
    }

    // The JournalDevice takes ownership of the new ScriptedDevice through its inner pointer, so
    // the test never deletes it.
    MenuApp menus{twoHostApis()};
    std::shared_ptr<TitleScreen> screen;
};

TEST_F(TitleTest, UpAndDownWrapAndTheMenuGlidesIntoTheNewLayoutOverTenSteps) {
    EXPECT_EQ(screen->getSelection(), 0);
    // With five entries, the fifth press wraps back to 0 (i % 5 gives 1, 2, 3, 4, 0).
    for (int i = 1; i <= 5; ++i) {
        press(L"P2Down");
        EXPECT_EQ(screen->getSelection(), i % 5);
    }
    press(L"P2Up");
    EXPECT_EQ(screen->getSelection(), 4) << "up from the first entry selects Quit";
    // Ten steps let the glide from the previous moves settle, so the half-glide check below starts
    // from a finished layout.
    updates(10);
    press(L"P2Up");
    ASSERT_EQ(screen->getSelection(), 3);
    // Drawing takes font and text from the new selection's row at once.
    EXPECT_EQ(screen->getMenuItem(3, 3).fontName, L"ScoreFont");
    EXPECT_EQ(screen->getMenuItem(3, 4).fontName, L"TimeFont");
    EXPECT_EQ(screen->getMenuItem(3, 4).text, L"Quit");
    updates(5);
    // The selected entry ends at 582, so after 5 of 10 steps it must lie strictly between its old
    // place and that target.
    EXPECT_GT(screen->getEntryPosition(3).y, 542.0f);
    EXPECT_LT(screen->getEntryPosition(3).y, 582.0f) << "halfway through the glide";
    updates(5);
    // Unselected entries sit 70 apart; the selected one is pushed further from its neighbours (472
    // to 582, then 582 to 664).
    const float expected[5] = {332, 402, 472, 582, 664};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(screen->getEntryPosition(i).x, 70.0f);
        EXPECT_EQ(screen->getEntryPosition(i).y, expected[i]) << "entry " << i;
    }
    // Keys of the other player and unbound presses leave the menu alone.
    for (const wchar_t* other : {L"P1Up", L"P1Down", L"P2Left", L"", L"Restart"}) press(other);
    EXPECT_EQ(screen->getSelection(), 3);
    EXPECT_EQ(menus.currentScreen(), L"");
    EXPECT_FALSE(menus.app.isQuitRequested());
}

TEST_F(TitleTest, EachWayToPlaySetsTheModeFlagsAndOptionsOpensTheOptionsScreen) {
    struct Case {
        int entry;
        bool whisper, shout;
        const wchar_t* action;
        const wchar_t* next;
    };
    // Entry 3 opens the options screen (Recording2) and keeps both flags as set; entries 0 to 2
    // start play (Recording1) and set the flags each case expects. P1Kick also confirms.
    for (const Case& c : {Case{0, false, false, L"Action", L"Recording1"}, Case{1, false, true, L"P1Kick", L"Recording1"},
                          Case{2, true, false, L"Action", L"Recording1"},
                          Case{3, true, true, L"Action", L"Recording2"}}) {
        SCOPED_TRACE(c.entry);
        // Both flags are forced on first, so a game entry that left one untouched would fail its
        // case.
        menus.data().setWhisperMode(true);
        menus.data().setShoutMode(true);
        // A fresh screen per case starts the selection at 0 again.
        screen = std::make_shared<TitleScreen>(&menus.app, menus.sounder);
        for (int i = 0; i < c.entry; ++i) press(L"P2Down");
        press(c.action);
        EXPECT_EQ(menus.currentScreen(), c.next);
        EXPECT_EQ(menus.data().whisperMode, c.whisper);
        EXPECT_EQ(menus.data().shoutMode, c.shout);
    }
    screen.reset();
    // Releasing the options writes the file; an empty result means nothing was stored.
    EXPECT_EQ(menus.writtenOptions(), "") << "the mode flags are not stored";
}

TEST_F(TitleTest, QuitAndEscapeFadeOutOverFiftyOneStepsThenEndTheProgram) {
    for (bool viaQuit : {true, false}) {
        SCOPED_TRACE(viaQuit);
        // The first pass left quit requested, and the second must see it set anew.
        menus.app.quitRequested = false;
        screen = std::make_shared<TitleScreen>(&menus.app, menus.sounder);
        EXPECT_EQ(screen->getFade(), 0.0f) << "later title screens show no cover";
        if (viaQuit) {
            press(L"P2Up");
            press(L"Action");
        } else {
            press(L"Escape");
        }
        updates(25);
        const float halfway = screen->getFade();
        EXPECT_GT(halfway, 0.3f);
        EXPECT_LT(halfway, 0.7f);
        press(L"P2Down");
        EXPECT_EQ(screen->getSelection(), viaQuit ? 0 : 1) << "the menu still reacts during the fade";
        updates(25);
        EXPECT_FALSE(menus.app.isQuitRequested()) << "50 steps of 0.02 stay short of 1 in single precision";
        updates(1);
        EXPECT_EQ(screen->getFade(), 1.0f);
        EXPECT_TRUE(menus.app.isQuitRequested());
    }
    EXPECT_EQ(menus.currentScreen(), L"");
}

TEST_F(TitleTest, AFadeOutStartedAgainContinuesFromTheCoversOpacity) {
    // Thirty steps bring the cover to about 0.6 before the second Escape.
    press(L"Escape");
    updates(30);
    const float before = screen->getFade();
    press(L"Escape");
    updates(1);
    EXPECT_GE(screen->getFade(), before);
    EXPECT_LT(screen->getFade(), before + 0.01f) << "no jump back to a clear screen";
    // The step count restarts at the second press while the opacity carries on, so quitting still
    // takes the full 51 steps.
    updates(49);
    EXPECT_FALSE(menus.app.isQuitRequested());
    updates(1);
    EXPECT_TRUE(menus.app.isQuitRequested()) << "51 steps from the restart";
}

TEST_F(TitleTest, AHeldStickMovesAtOnceAndThenEveryFifteenSteps) {
    // Moves on P1Left and on P2Up are ignored.
    screen->axisMoved(L"P1Left", -1.0f, 0, 0);
    screen->axisMoved(L"P2Up", -1.0f, 1, 1);
    updates(1);
    EXPECT_EQ(screen->getSelection(), 0) << "only P1Up and P1Down steer the menu";

    // A push moves once at once, wrapping from Quit's neighbour 0 to 4, then repeats only after 15
    // more steps.
    screen->axisMoved(L"P1Up", -0.5f, 0, 1);
    updates(1);
    EXPECT_EQ(screen->getSelection(), 4);
    updates(14);
    EXPECT_EQ(screen->getSelection(), 4);
    updates(1);
    EXPECT_EQ(screen->getSelection(), 3) << "15 steps after the first move";

    // Inside the dead zone the stick counts as released, so the next push
    // moves at once.
    screen->axisMoved(L"P1Up", 0.2f, 0, 1);
    updates(1);
    EXPECT_EQ(screen->getSelection(), 3);
    screen->axisMoved(L"P1Down", 0.25f, 0, 1);
    updates(1);
    EXPECT_EQ(screen->getSelection(), 4);
    // A negative value on P1Down moved nothing over 40 steps; the selection stays at 4.
    screen->axisMoved(L"P1Down", -0.24f, 0, 1);
    updates(40);
    EXPECT_EQ(screen->getSelection(), 4);
}

// [SECTION] The first title screen of a run

class FirstTitleTest : public ::testing::Test {
protected:
    // Resetting the static flag keeps the next test from reopening the device.
    void TearDown() override { TitleScreen::firstTitleScreen = false; }
    // Makes the first title screen of a run on the scripted host APIs with
    // the stored options, and returns the device calls it made.
    std::vector<std::wstring> open(MenuApp& menus) {
        // Count 7 marks journal entries made before the engine took the stored device's count.
        menus.engine->setInputChannelCount(7);
        TitleScreen::firstTitleScreen = true;
        screen = std::make_shared<TitleScreen>(&menus.app, menus.sounder);
        return menus.device->takeJournal();
    }
    std::shared_ptr<TitleScreen> screen;
};

TEST_F(FirstTitleTest, ReopensTheDeviceWithTheStoredInputWhileTheEngineIsStoppedAndFadesIn) {
    MenuApp menus(twoHostApis(),
                  "audioAPI:Alpha\naudioInputDevice:1\nblueInputChannel:1\nredInputChannel:2\n");
    // Stored device 1 is USB Headset with 3 channels; [3] at setDevices shows the engine count
    // changed after stop and before start. Stored red 2 and blue 1 come back as (2, 1).
    const std::vector<std::wstring> expected = {L"stop [7]", L"setAPI Alpha [7]", L"setDevices USB Headset|Default [3]",
                                                L"setChannels 3,2 [3]", L"start [3]"};
    EXPECT_EQ(open(menus), expected);
    EXPECT_FALSE(TitleScreen::firstTitleScreen);
    EXPECT_EQ(engineChannels(*menus.engine), std::make_pair(2, 1));

    EXPECT_EQ(screen->getFade(), 1.0f);
    // The fade-in falls from 1 over 20 steps, so 10 steps leave 0.5.
    for (int i = 0; i < 10; ++i) screen->update();
    EXPECT_NEAR(screen->getFade(), 0.5f, 1e-5f);
    for (int i = 0; i < 9; ++i) screen->update();
    EXPECT_GT(screen->getFade(), 0.0f);
    screen->update();
    EXPECT_EQ(screen->getFade(), 0.0f) << "20 steps of fade-in";

    auto later = std::make_shared<TitleScreen>(&menus.app, menus.sounder);
    EXPECT_TRUE(menus.device->takeJournal().empty()) << "only the first title screen reopens the device";
    EXPECT_EQ(later->getFade(), 0.0f);
    later.reset();
    screen.reset();
    // Written with a byte order mark and CRLF endings, but with the same keys and values as read.
    EXPECT_EQ(menus.writtenOptions(),
              "\xEF\xBB\xBF" "audioAPI:Alpha\r\naudioInputDevice:1\r\nblueInputChannel:1\r\nredInputChannel:2\r\n")
        << "stored values are read, not rewritten";
}

TEST_F(FirstTitleTest, StoredValuesOutsideTheDeviceListsFallBackToTheFirstDeviceAndChannel) {
    struct Case {
        const char* stored;
        const wchar_t* devices;
        const wchar_t* channels;
        std::pair<int, int> engine;
    };
    // Alpha has inputs 0 and 1 only, so device 2 falls back to Built-in Microphone (2 channels).
    // Channels outside the chosen device's count fall back to 0: red 3 on 3 channels, red 2 and
    // blue 99 on 2 channels.
    const Case cases[] = {
        {"audioInputDevice:2\nredInputChannel:1\nblueInputChannel:1\n", L"setDevices Built-in Microphone|Default [2]",
         L"setChannels 2,2 [2]", {1, 1}},
        {"audioInputDevice:1\nredInputChannel:3\nblueInputChannel:2\n", L"setDevices USB Headset|Default [3]",
         L"setChannels 3,2 [3]", {0, 2}},
        {"audioInputDevice:0\nredInputChannel:2\nblueInputChannel:99\n", L"setDevices Built-in Microphone|Default [2]",
         L"setChannels 2,2 [2]", {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        MenuApp menus(twoHostApis(), c.stored);
        const std::vector<std::wstring> calls = open(menus);
        ASSERT_EQ(calls.size(), 5u);
        // An empty name matches no host API, so the scripted device keeps Alpha, its first.
        EXPECT_EQ(calls[1], L"setAPI  [7]") << "no stored host API: the device's default";
        EXPECT_EQ(calls[2], c.devices);
        EXPECT_EQ(calls[3], c.channels);
        EXPECT_EQ(engineChannels(*menus.engine), c.engine);
    }
}

TEST_F(FirstTitleTest, AHostApiWithoutInputDevicesOpensOutputOnly) {
    // Beta lists no inputs: the stored device and red channel go unused, the input stays Default
    // with 0 channels, and the engine reads nothing, giving (-1, -1).
    MenuApp menus(twoHostApis(), "audioAPI:Beta\naudioInputDevice:1\nredInputChannel:1\n");
    const std::vector<std::wstring> expected = {L"stop [7]", L"setAPI Beta [7]", L"setDevices Default|Default [0]",
                                                L"setChannels 0,2 [0]", L"start [0]"};
    EXPECT_EQ(open(menus), expected);
    EXPECT_EQ(engineChannels(*menus.engine), std::make_pair(-1, -1));
}

}  // namespace
