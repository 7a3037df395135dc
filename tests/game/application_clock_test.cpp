// The fixed-step clock and screen switching, without a window.
#include <gtest/gtest.h>

#include <cstdint>

#include "QuorrelApplication.h"
#include "RecordingScreen.h"
#include "TestSupport.h"
#include "helper/DebugFile.h"

namespace {

// Feeds frames of a fixed length; returns the updates each frame ran.
std::vector<int> runFrames(QuorrelApplication& app, uint32_t start, uint32_t frameMs, int frames) {
    std::vector<int> updates;
    uint32_t now = start;
    for (int i = 0; i < frames; ++i) {
        now += frameMs;
        app.advanceClock(now);
        int n = 0;
        while (app.takeUpdateStep()) ++n;
        updates.push_back(n);
    }
    return updates;
}

TEST(ApplicationClock, AverageMovesOneThirtySecondOfTheWayAndAccumulatorIsCapped) {
    QuorrelApplication app;
    // The average starts at one sixtieth of a second, the length of one update step that the later
    // tests count in.
    EXPECT_FLOAT_EQ(app.averageFrameTime, 0.016666668f);
    app.advanceClock(100);  // a 0.1 s frame
    // Each frame moves the average one thirty-second of the way to that frame's length:
    // 0.016666668 + 0.083333332 / 32 gives about 0.0192708.
    float expected = 0.016666668f + (0.1f - 0.016666668f) * 0.03125f;
    EXPECT_FLOAT_EQ(app.averageFrameTime, expected);
    // The accumulator gains the smoothed average rather than the raw 0.1 s.
    EXPECT_FLOAT_EQ(app.accumulator, expected);  // below the cap still

    // With the average forced to 0.5, the next 0.1 s frame gives an average of 0.4875. The
    // accumulator's sum of about 0.507 is then cut to 0.020833334, one and a quarter steps of 1/60
    // s.
    app.averageFrameTime = 0.5f;
    app.advanceClock(200);
    EXPECT_FLOAT_EQ(app.accumulator, 0.020833334f);
    // One step leaves about 0.0042 s, less than another step.
    EXPECT_TRUE(app.takeUpdateStep());
    EXPECT_FALSE(app.takeUpdateStep()) << "the cap lies below two steps";
}

// Both runs skip their early frames so the average has settled; after 200 frames only (31/32)^200,
// under 0.2 %, of the starting value is left.
TEST(ApplicationClock, SteadyFrameRates) {
    {
        QuorrelApplication app;  // 30 frames per second: one update every frame
        // Frames of 33 ms hold about two steps, but the cap of 1.25 steps allows only one per
        // frame.
        std::vector<int> updates = runFrames(app, 0, 33, 400);
        for (size_t i = 200; i < updates.size(); ++i) ASSERT_EQ(updates[i], 1) << "frame " << i;
    }
    {
        QuorrelApplication app;  // 120 frames per second: about every second frame
        // An 8 ms frame adds about half a step, so updates run on roughly every second frame and
        // never two in one frame.
        std::vector<int> updates = runFrames(app, 0, 8, 2000);
        int total = 0;
        for (size_t i = 1000; i < updates.size(); ++i) {
            ASSERT_LE(updates[i], 1);
            total += updates[i];
        }
        // 1000 frames of 8 ms hold 480 steps of real time; the cap drops a little.
        EXPECT_GE(total, 440);
        EXPECT_LE(total, 480);
    }
}

TEST(ApplicationClock, TickCounterWrapsWithoutAJump) {
    QuorrelApplication app;
    app.advanceClock(4294967290u);
    app.averageFrameTime = 0.016666668f;
    app.accumulator = 0.0f;
    // 4294967290 + 16 wraps to 10, and unsigned subtraction still yields 16 ms rather than a huge
    // negative jump.
    app.advanceClock(10u);  // 16 ms later, across the wrap
    EXPECT_FLOAT_EQ(app.averageFrameTime, 0.016666668f + (0.016f - 0.016666668f) * 0.03125f);
}

class ScreenSwitching : public ::testing::Test {
protected:
    void SetUp() override {
        Journal::get().reset();
        // The debug log is switched on so the tests can search it for the application's messages.
        DebugFile::instance().setEnabled(true);
    }
    GameStateCreator<RecordingScreen<1>> first;
    GameStateCreator<RecordingScreen<2>> second;
};

TEST_F(ScreenSwitching, RegistrationFirstWinsAndStartNameFollowsIsStart) {
    QuorrelApplication app;
    // The second registration under the same name is dropped, yet its start flag still records
    // "Title" as the start name.
    app.registerGameStateCreator(L"Title", &first, false);
    app.registerGameStateCreator(L"Title", &second, true);
    EXPECT_EQ(app.startStateName, L"Title");
    // The name "-start state-" resolves to the recorded start name, and the first creator builds
    // the screen.
    app.changeState(L"-start state-", L"ignored");
    ASSERT_TRUE(app.getCurrentScreen());
    EXPECT_EQ(app.getCurrentScreen()->getName(), L"Recording1");
}

TEST_F(ScreenSwitching, UnknownNameIsLoggedAndChangesNothing) {
    QuorrelApplication app;
    // With no start name recorded yet, the lookup uses an empty name, which shows in the log as
    // "for " followed directly by the line end.
    app.changeState(L"-start state-", L"");  // no start screen registered yet
    app.registerGameStateCreator(L"A", &first, false);
    app.changeState(L"A", L"");
    auto before = app.getCurrentScreen();
    app.accumulator = 0.01f;
    app.averageFrameTime = 0.03f;
    app.changeState(L"Nowhere", L"");
    EXPECT_EQ(app.getCurrentScreen(), before);
    EXPECT_FLOAT_EQ(app.accumulator, 0.01f);
    EXPECT_FLOAT_EQ(app.averageFrameTime, 0.03f);
    std::string log = vqtest::readDebugLog(vqtest::testHome());
    EXPECT_NE(log.find("QuorrelApplication: Could not find a GameStateCreator for \r\n"), std::string::npos);
    EXPECT_NE(log.find("QuorrelApplication: Could not find a GameStateCreator for Nowhere\r\n"),
              std::string::npos);
}

TEST_F(ScreenSwitching, CreatorThatMakesNoScreenKeepsTheCurrentOne) {
    QuorrelApplication app;
    // A bare base creator returns no screen, so nothing is swapped and no creation message is
    // logged.
    GameStateCreatorBase makesNothing;
    app.registerGameStateCreator(L"A", &first, false);
    app.registerGameStateCreator(L"Empty", &makesNothing, false);
    app.changeState(L"A", L"");
    auto before = app.getCurrentScreen();
    ASSERT_TRUE(before);
    app.averageFrameTime = 0.03f;
    app.changeState(L"Empty", L"");
    EXPECT_EQ(app.getCurrentScreen(), before);
    EXPECT_FLOAT_EQ(app.averageFrameTime, 0.03f);
    std::string log = vqtest::readDebugLog(vqtest::testHome());
    EXPECT_EQ(log.find("QuorrelApplication: New state created: Empty\r\n"), std::string::npos);
    EXPECT_NE(log.find("QuorrelApplication: The GameStateCreator for Empty made no state.\r\n"), std::string::npos);
}

// Only a successful switch resets the average to one step; the accumulator carries over to the new
// screen.
TEST_F(ScreenSwitching, SwitchResetsTheAverageAndKeepsTheAccumulator) {
    QuorrelApplication app;
    app.registerGameStateCreator(L"A", &first, false);
    app.accumulator = 0.012f;
    app.averageFrameTime = 0.05f;
    app.changeState(L"A", L"");
    EXPECT_FLOAT_EQ(app.averageFrameTime, 0.016666668f);
    EXPECT_FLOAT_EQ(app.accumulator, 0.012f);
    std::string log = vqtest::readDebugLog(vqtest::testHome());
    EXPECT_NE(log.find("QuorrelApplication: New state created: A\r\n"), std::string::npos);
}

TEST(CommandLineHandler, IntegerReading) {
    struct Case {
        const wchar_t* value;
        int expected;
    } cases[] = {{L"abc", -1}, {L"", -1}, {L"800", 800}, {L"  42px", 42}, {L"-5", -5}, {L"+7", 7}, {L"0", 0}, {L"3000000000", -1}, {L"-3000000000", -1}};
    for (const Case& c : cases) {
        // A fresh application for each case keeps one case's result from leaking into the next.
        QuorrelApplication app;
        app.handleParam(L"width", c.value);
        app.handleParam(L"height", c.value);
        EXPECT_EQ(app.getWidth(), c.expected) << "width " << std::string(c.value, c.value + wcslen(c.value));
        EXPECT_EQ(app.getHeight(), c.expected);
    }
}

TEST(CommandLineHandler, FlagsAndValues) {
    QuorrelApplication app;
    EXPECT_EQ(app.getAudioAPIName(), L"Default");
    // The window flag ignores its value, and an unknown name changes nothing.
    app.handleParam(L"window", L"ignored");
    app.handleParam(L"drawer", L"GLImmediateDrawer");
    app.handleParam(L"audioAPI", L"JACK");
    app.handleParam(L"unknown", L"x");
    EXPECT_TRUE(app.isWindowed());
    EXPECT_EQ(app.getDrawerName(), L"GLImmediateDrawer");
    EXPECT_EQ(app.getAudioAPIName(), L"JACK");
    EXPECT_FALSE(app.isQuitRequested());
    // The help option asks the application to quit.
    app.handleParam(L"help", L"");
    EXPECT_TRUE(app.isQuitRequested());
}

}  // namespace
