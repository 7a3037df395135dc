// The options screen without a window: rows, sliders and value labels, the
// values written through to options.txt, the input-channel and host-API rows
// on scripted devices, and the stick.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "GamePlayState.h"
#include "NullDrawer.h"
#include "OptionsScreen.h"
#include "menus_support.h"

using namespace menutest;

namespace {

// The labels cut this name: the selected label keeps 19 characters, the plain one 22.
const std::wstring longName = L"Thirty Character Input Device!";  // 30 characters

// Three host APIs: Alpha with a 2-channel and a 3-channel input device, Beta with no input device,
// Gamma with one 4-channel device.
ScriptedDevice* scripted() {
    return new ScriptedDevice({{L"Alpha", {longName, L"USB Headset"}, {2, 3}},
                               {L"Beta", {}, {}},
                               {L"Gamma", {L"Line In"}, {4}}});
}

class OptionsTest : public ::testing::Test {
protected:
    // The stored text is read as options.txt; empty means every option keeps its default.
    explicit OptionsTest(const std::string& stored = std::string()) : menus(scripted(), stored) {}
    void SetUp() override { makeScreen(); }
    // Emptying the journal after the screen is built leaves each test only the stream calls caused
    // by its own presses.
    void makeScreen() {
        screen = std::make_shared<OptionsScreen>(&menus.app, menus.sounder);
        menus.device->takeJournal();
    }
    void press(const std::wstring& action, int times = 1) {
        for (int i = 0; i < times; ++i) screen->actionPressed(action, L"", 0);
    }
    // Relies on P2Down wrapping from row 7 to row 0, so any row from 0 to 7 is reached from
    // anywhere; a row outside that range would loop for ever.
    void select(int row) {
        while (screen->getSelection() != row) press(L"P2Down");
    }
    void updates(int n) {
        for (int i = 0; i < n; ++i) screen->update();
    }
    // The screen holds the game options too; both must go for options.txt to be written.
    std::string writtenOptions() {
        screen.reset();
        return menus.writtenOptions();
    }
    // Where the slider's tween is heading, which is checked right after a press before any update
    // has moved it.
    float sliderTarget(int i) { return screen->getSlider(i).positionTween.to.y; }
    float labelTarget(int row) { return screen->getValueLabel(row).tween.to.y; }

    MenuApp menus;
    std::shared_ptr<OptionsScreen> screen;
};

TEST_F(OptionsTest, OpensOnTheFirstRowWithStoredValuesAndPlainLabels) {
    EXPECT_EQ(screen->getSelection(), 0);
    EXPECT_EQ(screen->getMenuItem(0, 0).fontName, L"ScoreFont");
    EXPECT_EQ(screen->getMenuItem(0, 7).text, L"Back");
    EXPECT_EQ(screen->getEntryPosition(7).y, 652.0f);
    EXPECT_TRUE(screen->getSlider(0).highlighted);
    EXPECT_FALSE(screen->getSlider(1).highlighted);
    // The fourth default is the 5-minute match on a track from 1 to 15 minutes: (5 - 1) / 14.
    const float values[4] = {0.1f, 0.0f, 1.0f, 4.0f / 14.0f};  // the defaults, 5 minutes
    const float y[4] = {160, 232, 302, 372};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(screen->getSlider(i).value, values[i]);
        EXPECT_EQ(screen->getSlider(i).position.y, y[i]);
    }
    EXPECT_EQ(screen->getValueLabel(4).text, L"Alpha");
    EXPECT_EQ(screen->getValueLabel(5).text, L"Thirty Character Input 1");
    EXPECT_EQ(screen->getValueLabel(6).text, L"Thirty Character Input 1");
    EXPECT_EQ(screen->getValueLabel(6).position.y, 582.0f);
    EXPECT_EQ(screen->getMinutesText(), L"5 mins");
    EXPECT_EQ(writtenOptions(), "") << "opening the screen stores nothing";
}

// Up from row 0 wraps to Back, row 7, and every slider and label heads to its place above the
// selection.
TEST_F(OptionsTest, WrappingToBackAndBackToTheTopMovesSlidersAndLabelsTogether) {
    press(L"P2Up");
    EXPECT_EQ(screen->getSelection(), 7);
    const float above[4] = {126, 184, 254, 324};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(screen->getSlider(i).highlighted);
        EXPECT_EQ(sliderTarget(i), above[i]) << "slider " << i;
    }
    EXPECT_EQ(labelTarget(4), 394.0f);
    EXPECT_EQ(labelTarget(5), 464.0f);
    EXPECT_EQ(labelTarget(6), 534.0f);
    // Ten updates finish the tweens, as the positions then equal the targets.
    updates(10);
    EXPECT_EQ(screen->getSlider(0).position.y, 126.0f);
    EXPECT_EQ(screen->getValueLabel(6).position.y, 534.0f);
    EXPECT_EQ(screen->getEntryPosition(7).y, 644.0f);
    EXPECT_EQ(screen->getEntryPosition(0).y, 120.0f);

    // Down from Back wraps to row 0, which puts every slider back at its place below the
    // selection.
    press(L"P2Down");
    EXPECT_EQ(screen->getSelection(), 0);
    EXPECT_TRUE(screen->getSlider(0).highlighted);
    EXPECT_EQ(sliderTarget(0), 160.0f);
    const float below[4] = {160, 232, 302, 372};
    for (int i = 1; i < 4; ++i) EXPECT_EQ(sliderTarget(i), below[i]);
    EXPECT_EQ(labelTarget(4), 442.0f);
    EXPECT_EQ(labelTarget(5), 512.0f);
    EXPECT_EQ(labelTarget(6), 582.0f);
    EXPECT_EQ(screen->getValueLabel(4).text, L"Alpha") << "the wrap keeps the plain texts";
}

TEST_F(OptionsTest, WalkingDownHighlightsEachRowsValueAndShowsTheSelectedLabelText) {
    // Row by row: the slider or label of the selected row is at its selected
    // place, the one of the row just left is above.
    const float sliderSelected[4] = {160, 224, 294, 364};
    const float sliderAbove[4] = {126, 184, 254, 324};
    // After each press the newly selected slider (rows 0 to 3) must be at its selected place and
    // the slider just left above; rows 4 to 7 have no slider.
    for (int row = 1; row < 8; ++row) {
        SCOPED_TRACE(row);
        press(L"P2Down");
        ASSERT_EQ(screen->getSelection(), row);
        if (row <= 3) {
            EXPECT_TRUE(screen->getSlider(row).highlighted);
            EXPECT_EQ(sliderTarget(row), sliderSelected[row]);
        }
        if (row - 1 <= 3) {
            EXPECT_FALSE(screen->getSlider(row - 1).highlighted);
            EXPECT_EQ(sliderTarget(row - 1), sliderAbove[row - 1]);
        }
        // Lets the tweens finish before the next press.
        updates(10);
    }
    // From row 7 this wraps round to row 4, the host API row.
    select(4);
    EXPECT_EQ(screen->getValueLabel(4).text, L"< Alpha >");
    EXPECT_EQ(labelTarget(4), 410.0f);
    press(L"P2Down");
    EXPECT_EQ(screen->getValueLabel(4).text, L"Alpha");
    EXPECT_EQ(labelTarget(4), 394.0f);
    EXPECT_EQ(screen->getValueLabel(5).text, L"< Thirty Character In 1 >") << "19 characters of the name";
    EXPECT_EQ(labelTarget(5), 480.0f);
    press(L"P2Up");
    EXPECT_EQ(screen->getValueLabel(5).text, L"Thirty Character Input 1") << "22 characters of the name";
    EXPECT_EQ(labelTarget(5), 512.0f);
}

TEST_F(OptionsTest, SliderStepsClampAndGoStraightIntoOptionsTxt) {
    struct Case {
        int row;
        int rightSteps;
        float reached;
    };
    // Screen shake starts at 0.1: nine steps reach 1, more stay there.
    for (const Case& c : {Case{0, 12, 1.0f}, Case{1, 3, 0.3f}, Case{2, 0, 1.0f}}) {
        select(c.row);
        press(L"P2Right", c.rightSteps);
        EXPECT_NEAR(screen->getSlider(c.row).value, c.reached, 1e-6f) << c.row;
    }
    select(2);
    // Ten steps take border flash from 1 to 0; the last two stay at 0.
    press(L"P2Left", 12);
    EXPECT_EQ(screen->getSlider(2).value, 0.0f) << "P2Left at 0 leaves 0";
    // Every step is written into the game options at once, not when the screen closes.
    EXPECT_EQ(menus.data().screenShake, 1.0f);
    EXPECT_NEAR(menus.data().backgroundFlash, 0.3f, 1e-6f);
    EXPECT_EQ(menus.data().borderFlash, 0.0f);

    select(3);
    // From 5 minutes four steps left give 1 minute, the track's low end, and the fifth stays
    // there.
    press(L"P2Left", 4);
    EXPECT_EQ(screen->getMinutesText(), L"1 mins");
    press(L"P2Left");
    EXPECT_EQ(menus.data().matchLength, 1.0f);
    // Each step right adds one minute up to 15; the following step stays at 15.
    for (int minutes = 2; minutes <= 15; ++minutes) {
        press(L"P2Right");
        EXPECT_EQ(screen->getMinutesText(), std::to_wstring(minutes) + L" mins");
        EXPECT_NEAR(menus.data().matchLength, static_cast<float>(minutes), 1e-4f);
    }
    press(L"P2Right");
    EXPECT_EQ(screen->getMinutesText(), L"15 mins");
    EXPECT_EQ(menus.data().matchLength, 15.0f);
    // Only the options that were changed appear, in this order, after the byte-order mark and with
    // CRLF line ends.
    EXPECT_EQ(writtenOptions(), "\xEF\xBB\xBF" "backgroundFlash:0.3\r\nborderFlash:0\r\nmatchLength:15\r\n"
                                      "screenShake:1\r\n");
}

TEST_F(OptionsTest, RedChannelRunsThroughEveryChannelOfEveryDeviceTakingBlueAlong) {
    select(6);
    // Moving blue off channel 1 first makes it visible later that a device change resets blue.
    press(L"P2Right");  // blue on channel 2 of the first device
    select(5);
    menus.device->takeJournal();
    // Red goes from channel 1 to 2 of the same 2-channel device, so only the engine's channels
    // change: the pair is (red, blue).
    press(L"P2Right");
    EXPECT_EQ(screen->getRedChannel(), 1);
    EXPECT_TRUE(menus.device->takeJournal().empty()) << "a step within the device leaves the stream alone";
    EXPECT_EQ(screen->getValueLabel(5).text, L"< Thirty Character In 2 >");
    EXPECT_EQ(engineChannels(*menus.engine), std::make_pair(1, 1));

    // The bracketed number follows the stream's input channel count, 2 on the first device and 3
    // on USB Headset; the stream is stopped before devices and channels are set and started only
    // after.
    press(L"P2Right");  // past the last channel: the next device
    const std::vector<std::wstring> crossed = {L"stop [2]", L"setDevices USB Headset|Default [3]",
                                               L"setChannels 3,2 [3]", L"start [3]"};
    EXPECT_EQ(menus.device->takeJournal(), crossed);
    EXPECT_EQ(screen->getInputDevice(), 1);
    EXPECT_EQ(screen->getValueLabel(5).text, L"< USB Headset 1 >");
    EXPECT_EQ(screen->getValueLabel(6).text, L"USB Headset 1") << "blue follows to the first channel";
    EXPECT_EQ(engineChannels(*menus.engine), std::make_pair(0, 0));

    // USB Headset is the last input device, so going past its third channel wraps to the first
    // device.
    press(L"P2Right", 3);  // channels 2 and 3, then back to the first device
    EXPECT_EQ(screen->getInputDevice(), 0);
    EXPECT_EQ(screen->getRedChannel(), 0);
    EXPECT_EQ(screen->getValueLabel(5).text, L"< Thirty Character In 1 >");
    EXPECT_EQ(screen->getValueLabel(6).text, L"Thirty Character Input 1");

    menus.device->takeJournal();
    // Down from channel 1 of the first device wraps to the last device's third channel, index 2,
    // and blue again goes to channel 1.
    press(L"P2Left");  // below the first channel: the last channel of the previous device
    EXPECT_EQ(screen->getInputDevice(), 1);
    EXPECT_EQ(screen->getRedChannel(), 2);
    EXPECT_EQ(screen->getBlueChannel(), 0);
    const std::vector<std::wstring> back = {L"stop [2]", L"setDevices USB Headset|Default [3]", L"setChannels 3,2 [3]",
                                            L"start [3]"};
    EXPECT_EQ(menus.device->takeJournal(), back);
    EXPECT_EQ(engineChannels(*menus.engine), std::make_pair(2, 0));
    EXPECT_EQ(writtenOptions(), "\xEF\xBB\xBF" "audioInputDevice:1\r\nblueInputChannel:0\r\nredInputChannel:2\r\n");
}

// Blue moves only within red's 2-channel device: left from index 0 wraps to 1, right from 1 wraps
// to 0, and neither touches the stream.
TEST_F(OptionsTest, BlueChannelWrapsWithinTheRedPlayersDevice) {
    select(6);
    press(L"P2Left");
    EXPECT_EQ(screen->getBlueChannel(), 1) << "down from channel 1 of two shows channel 2";
    EXPECT_EQ(screen->getValueLabel(6).text, L"< Thirty Character In 2 >");
    EXPECT_EQ(engineChannels(*menus.engine), std::make_pair(0, 1));
    press(L"P2Right");
    EXPECT_EQ(screen->getBlueChannel(), 0);
    EXPECT_EQ(screen->getInputDevice(), 0);
    EXPECT_TRUE(menus.device->takeJournal().empty());
    EXPECT_EQ(writtenOptions(), "\xEF\xBB\xBF" "blueInputChannel:0\r\n");
}

TEST_F(OptionsTest, HostApiSwitchRestartsTheStreamOnTheFirstDeviceAndChannel) {
    select(5);
    press(L"P2Right", 3);  // second device, channel 2
    select(4);
    menus.device->takeJournal();
    // Alpha to Beta: with no input device the stream restarts on the default input with 0 input
    // channels.
    press(L"P2Right");
    // Beta has no input device: output only.
    const std::vector<std::wstring> toBeta = {L"stop [3]", L"setAPI Beta [3]", L"setDevices Default|Default [0]",
                                              L"setChannels 0,2 [0]", L"start [0]"};
    EXPECT_EQ(menus.device->takeJournal(), toBeta);
    EXPECT_EQ(screen->getValueLabel(4).text, L"< Beta >");
    // With no input device the channel label is empty.
    EXPECT_EQ(screen->getValueLabel(5).text, L"");
    // Without input devices the channel rows do nothing.
    select(5);
    press(L"P2Right");
    press(L"P2Left");
    select(6);
    press(L"P2Left");
    // Neither channel row issues a stream call while the host API has no input device.
    EXPECT_TRUE(menus.device->takeJournal().empty());

    select(4);
    // Beta to Gamma restarts on Gamma's only input device, Line In, with its 4 channels, and both
    // players go to channel 1.
    press(L"P2Right");
    const std::vector<std::wstring> toGamma = {L"stop [0]", L"setAPI Gamma [0]", L"setDevices Line In|Default [4]",
                                               L"setChannels 4,2 [4]", L"start [4]"};
    EXPECT_EQ(menus.device->takeJournal(), toGamma);
    EXPECT_EQ(screen->getApiName(), L"Gamma");
    EXPECT_EQ(engineChannels(*menus.engine), std::make_pair(0, 0));
    // Past Gamma, the last host API, wraps to Alpha; the stream calls of these switches are not
    // checked here.
    press(L"P2Right");
    EXPECT_EQ(screen->getApiName(), L"Alpha") << "past the last host API: the first";
    press(L"P2Left");
    EXPECT_EQ(screen->getApiName(), L"Gamma") << "before the first: the last";
    EXPECT_EQ(screen->getValueLabel(5).text, L"Line In 1");
    // Only the audio options were changed, so only they are written.
    EXPECT_EQ(writtenOptions(), "\xEF\xBB\xBF" "audioAPI:Gamma\r\naudioInputDevice:0\r\nblueInputChannel:0\r\n"
                                      "redInputChannel:0\r\n");
}

TEST_F(OptionsTest, OnlyBackSelectsAndEscapeLeavesFromAnyRow) {
    // Action and P1Kick on rows 0 to 6 change no screen.
    for (int row = 0; row < 7; ++row) {
        select(row);
        press(L"Action");
        press(L"P1Kick");
    }
    EXPECT_EQ(menus.currentScreen(), L"");
    select(7);
    // Left and right do nothing on Back; P1Kick there leaves the options screen.
    press(L"P2Left");
    press(L"P2Right");
    press(L"P1Kick");
    EXPECT_EQ(menus.currentScreen(), L"Recording3");
    for (int row : {0, 4}) {
        makeScreen();
        // Switching to the game first means the screen reached by Escape can only come from this
        // press.
        menus.app.changeState(L"GamePlayState", L"");
        select(row);
        press(L"Escape");
        EXPECT_EQ(menus.currentScreen(), L"Recording3");
    }
}

TEST_F(OptionsTest, TheStickChangesValuesAndRowsWithTheDominantAxisEveryFifteenSteps) {
    // 0.6 to the right beats 0.5 down, so the first update steps screen shake right from 0.1 to
    // 0.2.
    screen->axisMoved(L"P1Right", 0.6f, 0, 0);
    screen->axisMoved(L"P1Down", 0.5f, 0, 1);
    updates(1);
    EXPECT_NEAR(screen->getSlider(0).value, 0.2f, 1e-6f) << "the larger horizontal value wins";
    EXPECT_EQ(screen->getSelection(), 0);
    // The repeat waits fifteen updates, so these fourteen change nothing.
    updates(14);
    EXPECT_NEAR(screen->getSlider(0).value, 0.2f, 1e-6f);
    // Left at 0.5 ties with down at 0.5 and the vertical axis wins; this fifteenth update since
    // the last step moves down to row 1.
    screen->axisMoved(L"P1Left", -0.5f, 0, 0);
    updates(1);
    EXPECT_EQ(screen->getSelection(), 1) << "a tie goes to the vertical axis";
    EXPECT_TRUE(screen->getSlider(1).highlighted);

    // Releasing one axis while the other is held keeps the repeat going.
    screen->axisMoved(L"P1Down", 0.1f, 0, 1);
    updates(1);
    EXPECT_EQ(screen->getSlider(1).value, 0.0f);
    updates(13);
    EXPECT_EQ(screen->getSlider(1).value, 0.0f) << "backgroundFlash starts at 0 and P2Left keeps it there";
    // Right at 0.9 takes over; this update is the fifteenth since the last step, so the value
    // rises to 0.1.
    screen->axisMoved(L"P1Right", 0.9f, 0, 0);
    updates(1);
    EXPECT_NEAR(screen->getSlider(1).value, 0.1f, 1e-6f);
    // With both axes released the repeat is reset, so a push of -0.3 up moves to row 0 on the next
    // update.
    screen->axisMoved(L"P1Right", 0.0f, 0, 0);
    screen->axisMoved(L"P1Up", -0.3f, 0, 1);
    updates(1);
    EXPECT_EQ(screen->getSelection(), 0) << "both axes released: the next push acts at once";

    // On an audio row the stick steps the value as the keys do.
    select(6);
    screen->axisMoved(L"P1Up", 0.0f, 0, 1);
    screen->axisMoved(L"P1Right", 1.0f, 0, 0);
    updates(1);
    EXPECT_EQ(screen->getBlueChannel(), 1);
    EXPECT_EQ(screen->getValueLabel(6).text, L"< Thirty Character In 2 >");
    // 550 is the label's selected place on row 6, so the row is still selected.
    EXPECT_EQ(labelTarget(6), 550.0f);
}

TEST_F(OptionsTest, PowerBarsFollowTheEnginesLevelsEveryStep) {
    // The screen copies the engine's levels on its next update.
    menus.engine->redLevel = 0.25f;
    menus.engine->blueLevel = 0.75f;
    updates(1);
    EXPECT_EQ(screen->getRedPowerBar().value, 0.25f);
    EXPECT_EQ(screen->getBluePowerBar().value, 0.75f);
    EXPECT_EQ(screen->getRedPowerBar().position.x, 62.0f);
    // The blue bar is drawn mirrored, with a horizontal scale of -1.
    EXPECT_EQ(screen->getBluePowerBar().scale.x, -1.0f);
}

// [SECTION] Stored settings

class StoredOptionsTest : public OptionsTest {
protected:
    // Gamma is not the scripted device's first host API, device 5 and blue channel 9 are out of
    // range, red channel 3 is the fourth of Line In's four channels.
    StoredOptionsTest()
        : OptionsTest("audioAPI:Gamma\naudioInputDevice:5\nredInputChannel:3\nblueInputChannel:9\nmatchLength:12\n") {}
    // The journal is not emptied, so the test sees the calls the screen made while being built.
    void SetUp() override {
        screen = std::make_shared<OptionsScreen>(&menus.app, menus.sounder);
    }
};

// Device 5 falls back to 0 and blue channel 9 to 0, red channel 3 is kept, and the 12-minute match
// puts its knob at (12 - 1) / 14.
TEST_F(StoredOptionsTest, AStoredHostApiOtherThanTheDevicesReopensItAndOutOfRangeIndicesFallBack) {
    // Only the engine's channel count changes here; the channels are the
    // first title screen's business.
    const std::vector<std::wstring> expected = {L"stop [2]", L"setAPI Gamma [2]", L"setDevices Line In|Default [4]",
                                                L"setChannels 4,2 [4]", L"start [4]"};
    EXPECT_EQ(menus.device->takeJournal(), expected);
    EXPECT_EQ(screen->getApiName(), L"Gamma");
    EXPECT_EQ(screen->getInputDevice(), 0);
    EXPECT_EQ(screen->getRedChannel(), 3);
    EXPECT_EQ(screen->getBlueChannel(), 0) << "channel 9 of a 4-channel device";
    EXPECT_EQ(screen->getValueLabel(5).text, L"Line In 4");
    EXPECT_EQ(screen->getSlider(3).value, 11.0f / 14.0f);

    // The second screen finds the device already on Gamma and makes no stream calls.
    makeScreen();
    EXPECT_TRUE(menus.device->takeJournal().empty()) << "the device already runs the stored host API";
}

// [SECTION] Values outside the sliders' range

// Keeps every rectangle and every text drawn without a kept layout.
class ShapeRecorder : public NullDrawer {
public:
    struct Rect {
        TwoFloats corner, size;
    };
    // Keeps only the corner and size; colour and alpha are dropped.
    void fillRect(const TwoFloats& corner, const TwoFloats& size, const ThreeFloats&, float) override {
        rects.push_back({corner, size});
    }
    // Keeps only the text, in drawing order.
    void drawText(const std::wstring& text, const std::wstring&, const TwoFloats&, float, int, float,
                  const ThreeFloats&, float) override {
        texts.push_back(text);
    }
    std::vector<Rect> rects;
    std::vector<std::wstring> texts;
};

// Stored options are taken as they stand, also values no slider can show and
// no int can hold: each knob stays on its track, the minutes text shows the
// track's end, and options.txt gets the match length back as it was read.
TEST(OptionsOutOfRange, KnobsStayOnTheirTracksAndTheMinutesTextAtItsEnds) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float value;          // every slider's option, the match length in minutes
        float shakeKnob;      // where the three strength knobs stand, 0 to 1
        float minutesKnob;    // where the match-length knob stands
        const wchar_t* text;  // the minutes text
    };
    // Values past either end put the knobs at the track's ends; NaN goes to the low end. 8 minutes
    // put the match-length knob at (8 - 1) / 14 = 0.5 while the strength knobs stop at 1.
    const Case cases[] = {
        {1e38f, 1, 1, L"15 mins"}, {inf, 1, 1, L"15 mins"}, {-inf, 0, 0, L"1 mins"}, {nan, 0, 0, L"1 mins"},
        {-5, 0, 0, L"1 mins"},     {0, 0, 0, L"1 mins"},    {16, 1, 1, L"15 mins"},  {8, 1, 0.5f, L"8 mins"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // A fresh application for each case, so no case sees another's options.
        MenuApp menus(scripted());
        VyrantQuorrelGlobalData& data = menus.data();
        data.screenShake = data.backgroundFlash = data.borderFlash = data.matchLength = c.value;
        auto screen = std::make_shared<OptionsScreen>(&menus.app, menus.sounder);
        // The minutes text is drawn only with the match-length row selected.
        for (int i = 0; i < 3; ++i) screen->actionPressed(L"P2Down", L"", 0);  // the match length's row
        // Ten updates bring the sliders to their final places before drawing.
        for (int i = 0; i < 10; ++i) screen->update();

        auto recorder = std::make_shared<ShapeRecorder>();
        std::shared_ptr<Drawer> drawer = recorder;
        screen->draw(drawer, 0.0f);
        ASSERT_EQ(recorder->rects.size(), 1u + 4 * 4) << "the background, then four rectangles per slider";
        for (const ShapeRecorder::Rect& r : recorder->rects) {
            EXPECT_TRUE(std::isfinite(r.corner.x) && std::isfinite(r.corner.y)) << r.corner.x << "," << r.corner.y;
            EXPECT_TRUE(std::isfinite(r.size.x) && std::isfinite(r.size.y));
        }
        for (int slider = 0; slider < 4; ++slider) {
            SCOPED_TRACE(slider);
            // Of each slider's four rectangles the third is the track and the fourth the knob; the
            // knob's centre must sit at the track's start plus the expected fraction of its width.
            const ShapeRecorder::Rect& track = recorder->rects[1 + slider * 4 + 2];
            const ShapeRecorder::Rect& knob = recorder->rects[1 + slider * 4 + 3];
            const float centre = knob.corner.x + knob.size.x / 2.0f;
            const float expected = slider == 3 ? c.minutesKnob : c.shakeKnob;
            EXPECT_NEAR(centre, track.corner.x + track.size.x * expected, 1e-3f);
        }
        // The text is drawn twice, shadow first, so the second entry is the face.
        ASSERT_EQ(recorder->texts.size(), 2u) << "the minutes text, shadow and face";
        EXPECT_EQ(recorder->texts[1], c.text);
        EXPECT_EQ(screen->getMinutesText(), c.text);
    }
}

TEST(OptionsOutOfRange, AMatchLengthBeyondAnyIntIsWrittenBackAsRead) {
    MenuApp menus(scripted(), "matchLength:1e+38\n");
    ASSERT_EQ(menus.data().matchLength, 1e38f);
    {
        auto screen = std::make_shared<OptionsScreen>(&menus.app, menus.sounder);
        EXPECT_EQ(screen->getSlider(3).value, 1.0f);
        EXPECT_EQ(screen->getMinutesText(), L"15 mins");
    }
    EXPECT_EQ(menus.data().matchLength, 1e38f) << "showing it changes nothing";
    EXPECT_EQ(menus.writtenOptions(), "\xEF\xBB\xBF" "matchLength:1e+38\r\n");
}

// Records how far the match's field is shaken.
class ShakeRecorder : public NullDrawer {
public:
    void translate(const TwoFloats& by) override { shifts.push_back(by.x); }
    std::vector<float> shifts;
};

// The match plays with what the options screen shows of each stored option:
// the minutes of the minutes text and the three strengths where their knobs
// stand. options.txt keeps the values as they were read.
TEST(OptionsOutOfRange, TheMatchPlaysWithTheValuesTheScreenShows) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* stored;  // all four options in options.txt; null: `value` set in memory
        float value;
        int minutes;     // the minutes text, and the match's clock
        float strength;  // where the three strength knobs stand
    };
    // The minutes are the stored value cut to a whole number within 1 to 15: 8.7 gives 8, 0.3
    // gives 1; the strengths keep values within 0 to 1 and clamp others, so 0.3 stays 0.3 and 8
    // gives 1.
    const Case cases[] = {
        {"16", 0, 15, 1.0f},      {"1e+38", 0, 15, 1.0f}, {"0", 0, 1, 0.0f},     {"8", 0, 8, 1.0f},
        {"8.7", 0, 8, 1.0f},      {"12:30", 0, 12, 1.0f}, {"0.3", 0, 1, 0.3f},   {"-0.5", 0, 1, 0.0f},
        {"15", 0, 15, 1.0f},      {"1", 0, 1, 1.0f},      {"0.75", 0, 1, 0.75f}, {nullptr, std::nanf(""), 1, 0.0f},
        {nullptr, inf, 15, 1.0f}, {nullptr, -inf, 1, 0.0f}, {nullptr, -5.0f, 1, 0.0f},
    };
    // Each case reads options of its own; the application and its sound
    // engine serve them all.
    MenuApp menus(scripted());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : std::to_string(c.value));
        std::string text;
        if (c.stored)
            for (const char* key : {"backgroundFlash", "borderFlash", "matchLength", "screenShake"})
                text += std::string(key) + ":" + c.stored + "\r\n";
        // With a stored value the options text gets the byte-order mark; without one an empty text
        // is read and the values are set in memory below.
        menus.readOptions(text.empty() ? std::string() : "\xEF\xBB\xBF" + text);
        VyrantQuorrelGlobalData& data = menus.data();
        if (!c.stored) data.screenShake = data.backgroundFlash = data.borderFlash = data.matchLength = c.value;

        auto screen = std::make_shared<OptionsScreen>(&menus.app, menus.sounder);
        EXPECT_EQ(screen->getMinutesText(), std::to_wstring(c.minutes) + L" mins");
        for (int slider = 0; slider < 3; ++slider) EXPECT_NEAR(screen->getSlider(slider).value, c.strength, 1e-6f);
        const float shake = screen->getSlider(0).value;
        const float backgroundFlash = screen->getSlider(1).value;
        const float borderFlash = screen->getSlider(2).value;
        // The screen must be gone before writtenOptions() below, as it holds the game options too.
        screen.reset();

        auto made = std::make_unique<GamePlayState>(&menus.app, menus.sounder);
        GamePlayState& match = *made;
        // The clock starts at whole minutes: 8.7 stored plays 8 minutes, 480 seconds.
        EXPECT_EQ(match.timeLeft, c.minutes * 60.0f);
        EXPECT_EQ(GamePlayState::clockText(match.timeLeft), std::to_wstring(c.minutes) + L":00");
        // A hit kicks one background channel by 0.125 and two border
        // channels by 0.125, each times its strength; the shake of the next
        // step is its sine times 4 x amount x strength.
        match.update();
        // Sums the change in all three colour channels, so a kick on any of them is counted.
        auto kick = [](const ThreeFloats& now, const ThreeFloats& before) {
            return (now.x - before.x) + (now.y - before.y) + (now.z - before.z);
        };
        const ThreeFloats background = match.background, border = match.border;
        match.flashAt(TwoFloats(200.0f, 300.0f));
        EXPECT_NEAR(kick(match.background, background), 0.125f * backgroundFlash, 1e-6f);
        EXPECT_NEAR(kick(match.border, border), 0.25f * borderFlash, 1e-6f);
        match.update();
        auto recorder = std::make_shared<ShakeRecorder>();
        std::shared_ptr<Drawer> drawer = recorder;
        match.draw(drawer, 0.0f);
        ASSERT_FALSE(recorder->shifts.empty());
        // 16 times 0.25 is the 4 of the formula above.
        const float sine = std::sin(2.0f * 3.1415927f * match.shakePhase);
        EXPECT_NEAR(recorder->shifts[0], sine * 16.0f * match.shakeAmount * 0.25f * shake, 1e-5f);

        made.reset();  // the match holds the game options too
        // Whatever was read, such as 8.7 or 12:30, must come back unchanged; nothing is written
        // when nothing was read.
        EXPECT_EQ(menus.writtenOptions(), text.empty() ? "" : "\xEF\xBB\xBF" + text) << "written back as read";
    }
}

}  // namespace
