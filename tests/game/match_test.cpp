// The match stepped update by update on a clock the test moves: countdown,
// clock, goals and their pause, power, the shouting and whispering games, the
// end and its result, flashes, shake, accent colours and input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "GLTestWindow.h"
#include "TestSupport.h"
#include "framework/GameState.h"
#include "match_support.h"

using vqmatch::MatchRig;
using vqmatch::soundsIn;
using Sounds = std::vector<std::string>;

namespace {

// The tests compare announcement colours against these exactly, through same(), so a change of a
// single channel in the match shows up as a failure here.
const ThreeFloats red(1.0f, 0.45f, 0.45f);
const ThreeFloats blue(0.53f, 0.45f, 1.0f);
const ThreeFloats drawColour(1.0f, 0.69f, 0.45f);
// These are the resting greys: 0.1875 and 0.125 of full scale come out as the 48 and 32 that the
// drawing test reads back from the screen.
const ThreeFloats borderAtRest(0.1875f, 0.1875f, 0.1875f);
const ThreeFloats backgroundAtRest(0.125f, 0.125f, 0.125f);

// Exact float comparison with no tolerance; this holds because the expected values are ones the
// match sets or copies, not ones it computes.
bool same(const ThreeFloats& a, const ThreeFloats& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
bool same(const TwoFloats& a, const TwoFloats& b) { return a.x == b.x && a.y == b.y; }

// Used only to make failure messages readable.
std::string show(const ThreeFloats& c) {
    return "(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ", " + std::to_string(c.z) + ")";
}

// Returns an empty string when there are no lines, so a test that expects a line fails on the
// comparison instead of calling back() on an empty vector.
std::wstring lastAnnounced(GamePlayState& match) {
    return match.announcer.lines.empty() ? L"" : match.announcer.lines.back().text;
}

}  // namespace

// [SECTION] Countdown and clock

TEST(MatchCountdown, FourTextsWithBeepsWhileNothingMovesAndTheClockStands) {
    MatchRig rig;
    vqtest::LogWatch log;
    GamePlayState& match = *rig.match;
    // A fresh match holds one announcer line, the lead-in to the countdown.
    ASSERT_EQ(match.announcer.lines.size(), 1u);
    EXPECT_EQ(match.announcer.lines[0].text, L"Match starts in...");
    EXPECT_TRUE(same(match.announcer.lines[0].colour, ThreeFloats(1.0f, 0.95f, 0.45f)));

    // Input reaches the players during the countdown; they only move in play.
    match.actionPressed(L"P1Right", L"CursorRight", 0);
    match.actionPressed(L"P2Up", L"w", 0);
    EXPECT_TRUE(rig.red().rightHeld);
    EXPECT_TRUE(rig.blue().upHeld);
    const TwoFloats redStart = rig.red().position();
    const TwoFloats blueStart = rig.blue().position();
    const TwoFloats ballStart = rig.ball().position();
    // The y of 376 is rig.cy(): (720 - 96) / 2 + 64 = 312 + 64.
    EXPECT_TRUE(same(redStart, TwoFloats(384.0f, 376.0f)));
    EXPECT_TRUE(same(blueStart, TwoFloats(896.0f, 376.0f)));
    EXPECT_TRUE(same(ballStart, TwoFloats(640.0f, 376.0f)));

    std::vector<int> when;
    std::vector<std::wstring> texts;
    std::vector<ThreeFloats> colours;
    // 544 steps is four countdown texts of 136 steps each. A step counts as an announcement when
    // the size of countdownTexts changes on it, and the loop records the text and colour that step
    // added.
    for (int step = 1; step <= 544; ++step) {
        const size_t before = match.countdownTexts.size();
        rig.step();
        if (match.countdownTexts.size() != before) {
            when.push_back(step);
            texts.push_back(match.announcer.lines.back().text);
            colours.push_back(match.announcer.lines.back().colour);
        }
        // On step 544 play has already begun, so the still checks stop one step short. The clock
        // text is checked on all 544 steps, because that first step of play starts the clock
        // without taking time off it.
        if (step < 544) {
            ASSERT_TRUE(same(rig.red().position(), redStart)) << "step " << step;
            ASSERT_TRUE(same(rig.blue().position(), blueStart)) << "step " << step;
            ASSERT_TRUE(same(rig.ball().position(), ballStart)) << "step " << step;
            ASSERT_EQ(match.clockTicks, 0u) << "step " << step;
        }
        ASSERT_EQ(GamePlayState::clockText(match.timeLeft), L"5:00") << "step " << step;
    }
    // The steps are evenly spaced, 136 apart; at 16 ms a step that is 2176 ms per text.
    EXPECT_EQ(when, (std::vector<int>{136, 272, 408, 544}));
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"3...", L"2...", L"1...", L"Play ball!"}));
    ASSERT_EQ(colours.size(), 4u);
    EXPECT_TRUE(same(colours[0], red));
    EXPECT_TRUE(same(colours[1], ThreeFloats(1.0f, 0.45f, 0.8f)));
    EXPECT_TRUE(same(colours[2], blue));
    EXPECT_TRUE(same(colours[3], drawColour));
    // Three low beeps and one high beep, read from the log because the shared engine has no sounds
    // filed.
    EXPECT_EQ(soundsIn(log.text()), (Sounds{"BeepLo", "BeepLo", "BeepLo", "BeepHi"}));

    // The step that announces "Play ball!" already plays: the clock starts
    // and the players move; the clock shows 4:59 from the second step on.
    EXPECT_EQ(match.clockTicks, rig.app.ticks);
    EXPECT_GT(rig.red().position().x, redStart.x);
    EXPECT_LT(rig.blue().position().y, blueStart.y);
    rig.step();
    // One step is 16 ms, so 0.016 s comes off the 300.
    EXPECT_FLOAT_EQ(match.timeLeft, 300.0f - 0.016f);
    EXPECT_EQ(GamePlayState::clockText(match.timeLeft), L"4:59");
}

TEST(MatchClock, TextOfTheTimeLeft) {
    struct Case {
        float seconds;
        const wchar_t* text;
    };
    // The clock shows whole seconds with the fraction dropped, so 299.984 reads 4:59 and 9.5 reads
    // 0:09. The capped case is INT_MAX = 2147483647 seconds: 35791394 x 60 = 2147483640, leaving
    // 7. NaN shows 0:00.
    const Case cases[] = {{300.0f, L"5:00"}, {299.984f, L"4:59"}, {65.0f, L"1:05"}, {9.5f, L"0:09"},
                          {30.0f, L"0:30"},  {0.0f, L"0:00"},     {600.0f, L"10:00"}, {59.999f, L"0:59"},
                          // Beyond int range (a hand-edited match length) the
                          // clock stops at the largest whole second an int holds.
                          {std::numeric_limits<float>::infinity(), L"35791394:07"},
                          {1e30f, L"35791394:07"},
                          {2147483648.0f, L"35791394:07"},
                          {std::nanf(""), L"0:00"}};
    for (const Case& c : cases) EXPECT_EQ(GamePlayState::clockText(c.seconds), c.text) << c.seconds;

    // A length of 1e38 minutes is kept as read; the match plays the 15
    // minutes the options screen shows.
    MatchRig huge(false, false, 1e38f);
    // The options keep the value exactly as given, while the running match's clock reads 15:00.
    EXPECT_EQ(huge.app.options().matchLength, 1e38f);
    EXPECT_EQ(GamePlayState::clockText(huge.match->timeLeft), L"15:00");

    struct Length {
        float minutes, seconds;
    };
    // Half a minute plays 60 seconds and 15 minutes plays 900, so lengths are turned into seconds
    // with a floor of one minute.
    for (const Length& l : {Length{5.0f, 300.0f}, Length{0.5f, 60.0f}, Length{15.0f, 900.0f}, Length{1.0f, 60.0f}}) {
        MatchRig rig(false, false, l.minutes);
        EXPECT_EQ(rig.match->timeLeft, l.seconds) << l.minutes;
    }
}

TEST(MatchClock, CountsRealMillisecondsOfPlayAcrossTheTickWrap) {
    MatchRig rig;
    // Play starts 100 ms before the 32-bit tick counter wraps.
    rig.app.ticks = 0xFFFFFF9Cu - 544u * 16u;
    ASSERT_EQ(rig.stepToPlay(), 544);
    ASSERT_EQ(rig.match->clockTicks, 0xFFFFFF9Cu);
    // The uint32_t ticks wrap to 60. The clock must still lose exactly 0.16 s, not a value near
    // 2^32 ms.
    rig.step(10);  // 160 ms, across the wrap
    EXPECT_NEAR(rig.match->timeLeft, 300.0f - 0.16f, 1e-4f);
    // Real time, not steps: a slow frame of 250 ms counts 250 ms.
    rig.msPerStep = 250;
    rig.step();
    // 0.16 + 0.25 = 0.41: a single step of 250 ms is counted in full.
    EXPECT_NEAR(rig.match->timeLeft, 300.0f - 0.41f, 1e-4f);
}

// [SECTION] Goals

TEST(MatchGoals, ABallPastAGoalLineScoresPausesAndResets) {
    struct Case {
        float x;
        int red, blue;
        const wchar_t* text;
        ThreeFloats colour;
        const char* sound;
    };
    // A ball at x 63.9 lies in the left goal and gives Blue the point; at 1280 - 63.9 it gives Red
    // the point. Each case holds the expected scores, text, colour and sound.
    const Case cases[] = {{63.9f, 0, 1, L"Blue point!", blue, "PointScoredBlue"},
                          {1280.0f - 63.9f, 1, 0, L"Red point!", red, "PointScoredRed"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sound);
        MatchRig rig;
        GamePlayState& match = *rig.match;
        rig.stepToPlay();
        // The players walk off their start points first.
        match.actionPressed(L"P1Down", L"s", 0);
        match.actionPressed(L"P2Down", L"CursorDown", 0);
        rig.step(20);
        match.actionReleased(L"P1Down", L"s", 0);
        match.actionReleased(L"P2Down", L"CursorDown", 0);
        rig.step(25);
        // This makes sure Red has left its start point, so the reset at the end of the pause can
        // be seen.
        ASSERT_GT(rig.red().position().y, rig.cy() + 30.0f);
        const float clockBefore = match.timeLeft;

        // The watch is made only after the walk, so it catches the goal's sound and nothing
        // earlier.
        vqtest::LogWatch log;
        rig.ball().reset(TwoFloats(c.x, rig.cy()));
        rig.step();
        EXPECT_EQ(match.redScore, c.red);
        EXPECT_EQ(match.blueScore, c.blue);
        // The pause lasts 120 steps, and the ball runs at a quarter speed through it.
        EXPECT_EQ(match.goalPause, 120);
        EXPECT_FLOAT_EQ(rig.ball().speedFactor, 0.25f);
        EXPECT_EQ(lastAnnounced(match), c.text);
        EXPECT_TRUE(same(match.announcer.lines.back().colour, c.colour));
        EXPECT_EQ(soundsIn(log.text()), Sounds{c.sound});
        // The scoring step still counts its 16 ms; the clock only stands still from the next step
        // on.
        EXPECT_NEAR(match.timeLeft, clockBefore - 0.016f, 1e-4f);

        // During the pause the ball moves at a quarter of its speed, nobody
        // scores again, the players stand and the clock stands still.
        rig.ball().velocity = TwoFloats(0.0f, 2.0f);
        const float y0 = rig.ball().position().y;
        const TwoFloats redStood = rig.red().position();
        const float clockInPause = match.timeLeft;
        match.actionPressed(L"P1Up", L"w", 0);
        rig.step();
        // A velocity of 2 at factor 0.25 moves the ball 0.5 in one step. Red holds Up but does not
        // move.
        EXPECT_FLOAT_EQ(rig.ball().position().y, y0 + 0.5f);
        // That is 118 more steps, 119 pause steps in all, taking goalPause from 120 down to 1, one
        // per step.
        for (int i = 2; i < 120; ++i) rig.step();
        EXPECT_EQ(match.goalPause, 1);
        EXPECT_EQ(match.redScore + match.blueScore, 1);
        EXPECT_TRUE(same(rig.red().position(), redStood));
        EXPECT_FLOAT_EQ(match.timeLeft, clockInPause);

        // The pause's last step puts everybody back and restarts the clock.
        rig.step();
        EXPECT_EQ(match.goalPause, 0);
        EXPECT_TRUE(same(rig.red().position(), TwoFloats(384.0f, rig.cy())));
        EXPECT_TRUE(same(rig.blue().position(), TwoFloats(896.0f, rig.cy())));
        EXPECT_TRUE(same(rig.ball().position(), TwoFloats(640.0f, rig.cy())));
        EXPECT_FLOAT_EQ(rig.ball().speedFactor, 1.0f);
        EXPECT_EQ(match.clockTicks, rig.app.ticks);
        // On the reset step clockTicks is set to the current ticks, so none of the pause's time is
        // counted.
        EXPECT_FLOAT_EQ(match.timeLeft, clockInPause);
        rig.step();
        EXPECT_NEAR(match.timeLeft, clockInPause - 0.016f, 1e-4f);
        EXPECT_EQ(match.redScore + match.blueScore, 1);
        // A single sound across the whole case: the goal's, and none at the reset.
        EXPECT_EQ(soundsIn(log.text()).size(), 1u);
    }
}

TEST(MatchGoals, TrailsFollowTheGoalsOnlyInTheShoutingAndWhisperingGames) {
    struct Case {
        bool whisper, shout;
        float x;
        size_t red, blue;
    };
    const float left = 63.9f, right = 1280.0f - 63.9f;
    // All trails start at 96 points. In the shouting and whispering games the scorer's trail
    // shrinks and the opponent's grows by the same amount: 32 when Red scores (64 and 128), 24
    // when Blue scores (72 and 120). The total stays at 192.
    const Case cases[] = {
        {false, false, right, 96, 96}, {false, false, left, 96, 96},  // trails follow the power
        {true, false, right, 64, 128}, {true, false, left, 120, 72},   // Red scores: 32; Blue: 24
        {false, true, right, 64, 128}, {false, true, left, 120, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.whisper) + std::to_string(c.shout) + " x " + std::to_string(c.x));
        MatchRig rig(c.whisper, c.shout);
        rig.stepToPlay();
        ASSERT_EQ(rig.red().trailPoints.size(), 96u);
        rig.ball().reset(TwoFloats(c.x, rig.cy()));
        rig.step();
        EXPECT_EQ(rig.match->redScore + rig.match->blueScore, 1);
        EXPECT_EQ(rig.red().trailPoints.size(), c.red);
        EXPECT_EQ(rig.blue().trailPoints.size(), c.blue);
    }
}

// [SECTION] End of the match

TEST(MatchEnd, TheResultIsAnnouncedAndEverythingButTheColoursFreezes) {
    struct Case {
        int red, blue;
        const wchar_t* text;
        ThreeFloats colour;
        Sounds sounds;
    };
    // A draw plays both point sounds, Red's first; a win plays only the winner's.
    const Case cases[] = {{3, 3, L"Humiliating draw!", drawColour, {"PointScoredRed", "PointScoredBlue"}},
                          {2, 1, L"Red wins!", red, {"PointScoredRed"}},
                          {0, 4, L"Blue wins!", blue, {"PointScoredBlue"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sounds.front());
        MatchRig rig(false, false, 1.0f);
        GamePlayState& match = *rig.match;
        rig.stepToPlay();
        match.redScore = c.red;
        match.blueScore = c.blue;
        // With 0.01 s left, the next 16 ms step runs the clock out, and the time left must end at
        // exactly 0, not below it.
        match.timeLeft = 0.01f;
        vqtest::LogWatch log;
        rig.step();
        EXPECT_EQ(match.timeLeft, 0.0f);
        EXPECT_EQ(GamePlayState::clockText(match.timeLeft), L"0:00");
        EXPECT_EQ(lastAnnounced(match), c.text);
        EXPECT_TRUE(same(match.announcer.lines.back().colour, c.colour));
        EXPECT_EQ(soundsIn(log.text()), c.sounds);

        // Frozen: nobody moves, however long the input is held, and the
        // ball in a goal scores nothing; announcer and colours go on.
        match.actionPressed(L"P1Right", L"d", 0);
        // A full red voice would power Red up in play; here redPower must stay at 0.
        rig.quorrel->redLevel.store(1.0f);
        // A ball in the left goal would give Blue a point in play; here it scores nothing.
        rig.ball().reset(TwoFloats(63.9f, rig.cy()));
        const TwoFloats redAt = rig.red().position();
        const float strip = match.announcer.stripX;
        const ThreeFloats accent = match.rightAccent;
        rig.step(300);
        EXPECT_TRUE(same(rig.red().position(), redAt));
        EXPECT_EQ(match.redScore, c.red);
        EXPECT_EQ(match.blueScore, c.blue);
        EXPECT_EQ(match.redPower, 0.0f);
        EXPECT_EQ(match.timeLeft, 0.0f);
        // The announcer strip and the accents keep moving after the end, and no new sound plays in
        // 300 steps.
        EXPECT_NE(match.announcer.stripX, strip);
        EXPECT_FALSE(same(match.rightAccent, accent));
        EXPECT_EQ(soundsIn(log.text()), c.sounds);

        // It stays until the player leaves.
        match.actionPressed(L"Escape", L"Escape", 0);
        EXPECT_EQ(rig.app.changes, std::vector<std::wstring>{L"TitleScreen"});
    }
}

// A goal on the very step the clock runs out counts, and the result
// announced on that step is that of the final score.
TEST(MatchEnd, AGoalOnTheLastStepCountsInTheResult) {
    struct Case {
        int red, blue;
        float ballX;
        int finalRed, finalBlue;
        const wchar_t* result;
        Sounds sounds;
    };
    const float left = 63.9f, right = 1280.0f - 63.9f;
    // In the second case Blue equalises on the last step: the goal's PointScoredBlue comes first,
    // then the draw's two sounds. That order shows the result is worked out after the goal is
    // counted.
    const Case cases[] = {
        {0, 0, right, 1, 0, L"Red wins!", {"PointScoredRed", "PointScoredRed"}},
        {1, 0, left, 1, 1, L"Humiliating draw!", {"PointScoredBlue", "PointScoredRed", "PointScoredBlue"}},
        {2, 2, left, 2, 3, L"Blue wins!", {"PointScoredBlue", "PointScoredBlue"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.red) + ":" + std::to_string(c.blue) + " ball at " + std::to_string(c.ballX));
        MatchRig rig(false, false, 1.0f);
        GamePlayState& match = *rig.match;
        rig.stepToPlay();
        match.redScore = c.red;
        match.blueScore = c.blue;
        match.timeLeft = 0.01f;
        // The ball is placed before the step, so the goal and the end of the clock fall on the
        // same step.
        rig.ball().reset(TwoFloats(c.ballX, rig.cy()));
        vqtest::LogWatch log;
        rig.step();
        EXPECT_EQ(match.timeLeft, 0.0f);
        EXPECT_EQ(match.redScore, c.finalRed);
        EXPECT_EQ(match.blueScore, c.finalBlue);
        EXPECT_EQ(lastAnnounced(match), c.result);
        EXPECT_EQ(soundsIn(log.text()), c.sounds);
    }
}

// A clock that lands exactly on zero ends the match with its result too;
// otherwise the match would freeze without one.
TEST(MatchEnd, AClockLandingExactlyOnZeroStillAnnouncesTheResult) {
    MatchRig rig(false, false, 1.0f);
    rig.stepToPlay();
    // 1.0 - 1.0 lands exactly on 0, with no overshoot below it, and the result must still be
    // announced.
    rig.match->timeLeft = 1.0f;
    rig.msPerStep = 1000;
    vqtest::LogWatch log;
    rig.step();
    EXPECT_EQ(rig.match->timeLeft, 0.0f);
    EXPECT_EQ(lastAnnounced(*rig.match), L"Humiliating draw!");
    EXPECT_EQ(soundsIn(log.text()), (Sounds{"PointScoredRed", "PointScoredBlue"}));
}

// A hand-edited match length of 0 plays the one minute the options screen
// shows, then ends in a draw.
TEST(MatchEnd, AMatchLengthOfZeroPlaysOneMinuteAndEndsInADraw) {
    MatchRig rig(false, false, 0.0f);
    EXPECT_EQ(GamePlayState::clockText(rig.match->timeLeft), L"1:00");
    rig.stepToPlay();
    // 59000 ms leaves 1 s of the one minute, and the match is still in play.
    rig.msPerStep = 59000;
    rig.step();
    EXPECT_NEAR(rig.match->timeLeft, 1.0f, 1e-4f);
    EXPECT_EQ(lastAnnounced(*rig.match), L"Play ball!");
    // One more second ends it at 0:0, a draw.
    rig.msPerStep = 1000;
    rig.step();
    EXPECT_EQ(rig.match->timeLeft, 0.0f);
    EXPECT_EQ(lastAnnounced(*rig.match), L"Humiliating draw!");
}

// [SECTION] Power in the first way to play

TEST(MatchPower, ALoudVoicePowersItsPlayerUpOnThe311thStepAndSilenceDrainsIt) {
    MatchRig rig;
    GamePlayState& match = *rig.match;
    rig.quorrel->redLevel.store(1.0f);
    rig.quorrel->blueLevel.store(0.2f);  // rises, but too slowly to power up here
    vqtest::LogWatch log;
    rig.stepToPlay();  // the first step of play
    // At level 1, power gains 1 x 0.0033 - 0.0005 = 0.0028 a step. 310 steps reach 0.868 and 311
    // reach 0.8708, which is the first value at or above 0.87.
    EXPECT_FLOAT_EQ(match.redPower, 0.0028f);
    rig.step(309);
    EXPECT_LT(match.redPower, 0.87f);
    // These four sounds are the countdown's beeps only.
    EXPECT_EQ(soundsIn(log.text()).size(), 4u) << "the countdown's beeps only";
    EXPECT_FALSE(rig.blue().trailFlashing);
    rig.step();  // the 311th step of play
    EXPECT_GE(match.redPower, 0.87f);
    Sounds sounds = soundsIn(log.text());
    ASSERT_EQ(sounds.size(), 5u);
    EXPECT_EQ(sounds.back(), "PowerUpRed");
    // Powered, Red moves at factor 8 against 4 at rest, and its radius is 28. The trail has 96 +
    // int(256 x power) points: 256 x 0.8708 truncates to 222, giving 318.
    EXPECT_FLOAT_EQ(rig.red().speedFactor, 8.0f);
    EXPECT_FLOAT_EQ(rig.red().radius(), 28.0f);
    EXPECT_EQ(rig.red().trailPoints.size(), 96u + static_cast<size_t>(256.0f * match.redPower));
    EXPECT_FLOAT_EQ(match.redBar.value, match.redPower);
    EXPECT_FLOAT_EQ(match.blueBar.value, match.bluePower);
    // At level 0.2, blue gains 0.2 x 0.0033 - 0.0005 = 0.00016 a step, about 0.0498 over 311
    // steps.
    EXPECT_NEAR(match.bluePower, 311 * (0.2f * 0.0033f - 0.0005f), 1e-4f);
    // The powered player's opponent's trail blinks; its own does not.
    EXPECT_TRUE(rig.blue().trailFlashing);
    EXPECT_FALSE(rig.red().trailFlashing);

    rig.step(400);
    // 711 steps at 0.0028 would pass 1, yet power reads 0.999, so it is held there.
    EXPECT_NEAR(match.redPower, 0.999f, 1e-5f);
    EXPECT_EQ(soundsIn(log.text()).size(), 5u);

    // Silence: the power falls below 0.87 once, playing "PowerDownRed".
    rig.quorrel->redLevel.store(0.0f);
    int steps = 0;
    while (match.redPower >= 0.87f && steps < 1000) {
        rig.step();
        ++steps;
    }
    // From 0.999, 130 steps to drop under 0.87 is a fall of about 0.001 a step.
    EXPECT_NEAR(steps, 130, 1);
    sounds = soundsIn(log.text());
    ASSERT_EQ(sounds.size(), 6u);
    EXPECT_EQ(sounds.back(), "PowerDownRed");
    // Powering down ends the opponent's blinking and brings Red's radius back to 20.5.
    EXPECT_FALSE(rig.blue().trailFlashing);
    EXPECT_FLOAT_EQ(rig.red().radius(), 20.5f);
    // After a long silence power reaches exactly 0, the trail is back to 96 points, and no further
    // sound plays.
    rig.step(2000);
    EXPECT_EQ(match.redPower, 0.0f);
    EXPECT_EQ(rig.red().trailPoints.size(), 96u);
    EXPECT_EQ(soundsIn(log.text()).size(), 6u);
}

// [SECTION] Shouting and whispering

TEST(MatchModes, TheShoutingGameRunsOnTheRedLoudness) {
    struct Case {
        float level;
        float ballFactor;
        bool flashing;
        bool echo;
    };
    // The ball's factor is 1 + 2 x level: 0.9 gives 2.8 and 0.5 gives 2.0. Trail blinking and
    // echoed bounces show at 0.9 but not at 0.5.
    for (const Case& c : {Case{0.9f, 2.8f, true, true}, Case{0.5f, 2.0f, false, false}}) {
        SCOPED_TRACE(c.level);
        MatchRig rig(false, true);
        GamePlayState& match = *rig.match;
        // MatchRig sets the game type before it makes the match, and the shouting game switches
        // the shared engine to immediate echoes.
        EXPECT_TRUE(rig.quorrel->immediateEcho.load()) << "the shouting game echoes the live voices";
        rig.stepToPlay();
        rig.quorrel->redLevel.store(c.level);
        rig.quorrel->blueLevel.store(1.0f);  // not used
        rig.step();
        EXPECT_FLOAT_EQ(rig.ball().speedFactor, c.ballFactor);
        EXPECT_EQ(rig.red().trailFlashing, c.flashing);
        EXPECT_EQ(rig.blue().trailFlashing, c.flashing);
        // The red bar shows the live level itself, the blue bar stays at 0, and neither power
        // moves.
        EXPECT_FLOAT_EQ(match.redBar.value, c.level);
        EXPECT_EQ(match.blueBar.value, 0.0f);
        EXPECT_EQ(match.redPower, 0.0f);
        EXPECT_EQ(match.bluePower, 0.0f);

        vqtest::LogWatch log;
        // The bounce plays as an echo that occupies one of the engine's echoes, or as a logged
        // Whisper one-shot, never as both.
        match.playBounceSound(0.7f, 0.25f);
        EXPECT_EQ(rig.busyEchoes(), c.echo ? 1 : 0);
        const Sounds sounds = soundsIn(log.text());
        EXPECT_EQ(sounds.size(), c.echo ? 0u : 1u);
        if (!sounds.empty()) {
            EXPECT_EQ(sounds[0].substr(0, 7), "Whisper");
        }

        // A goal slows the ball for the pause whatever the voice does.
        rig.ball().reset(TwoFloats(63.9f, rig.cy()));
        // Two steps: the goal step and the first step of the pause. The pause's quarter speed wins
        // over the voice.
        rig.step(2);
        EXPECT_FLOAT_EQ(rig.ball().speedFactor, 0.25f);
    }
}

TEST(MatchModes, TheWhisperingGameIgnoresTheVoices) {
    MatchRig rig(true, false);
    GamePlayState& match = *rig.match;
    EXPECT_FALSE(rig.quorrel->immediateEcho.load());
    rig.quorrel->redLevel.store(1.0f);
    rig.quorrel->blueLevel.store(1.0f);
    // Full levels on both sides would power both players in the first game; here both powers and
    // bars stay at 0.
    rig.stepToPlay();
    rig.step(400);
    EXPECT_EQ(match.redPower, 0.0f);
    EXPECT_EQ(match.bluePower, 0.0f);
    EXPECT_EQ(match.redBar.value, 0.0f);
    EXPECT_EQ(match.blueBar.value, 0.0f);
    EXPECT_FLOAT_EQ(rig.ball().speedFactor, 1.0f);
    // 4 is the resting speed, half of the powered 8.
    EXPECT_FLOAT_EQ(rig.red().speedFactor, 4.0f);
    EXPECT_FALSE(rig.red().trailFlashing);
    EXPECT_FALSE(rig.blue().trailFlashing);
    vqtest::LogWatch log;
    // Even a loud bounce plays a whisper one-shot, and no echo is started.
    match.playBounceSound(1.0f, 0.5f);
    EXPECT_EQ(rig.busyEchoes(), 0);
    EXPECT_EQ(soundsIn(log.text()).size(), 1u);
}

TEST(MatchModes, RestartMakesANewMatchInTheSameWayToPlay) {
    for (bool shout : {false, true}) {
        MatchRig rig(!shout, shout);
        // Restart only records a change of screen to GamePlayState. The test then builds the new
        // match itself through GameStateCreator, as the application would.
        rig.match->actionPressed(L"Restart", L"r", 0);
        ASSERT_EQ(rig.app.changes, std::vector<std::wstring>{L"GamePlayState"});
        // What the application then makes with the registered factory:
        GameStateCreator<GamePlayState> creator;
        std::shared_ptr<GameState> made = creator.create(&rig.app, rig.sounder);
        auto* again = dynamic_cast<GamePlayState*>(made.get());
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->getName(), L"GamePlayState");
        // The new match is made on the same application, whose options MatchRig set, and it comes
        // out in the same game type with no score.
        EXPECT_EQ(again->shoutMode, shout);
        EXPECT_EQ(again->whisperMode, !shout);
        EXPECT_EQ(again->redScore + again->blueScore, 0);
    }
}

// [SECTION] Bounce sounds

TEST(MatchBounces, WhispersNeverRepeatAndAMatchNeverStartsWithTheFirst) {
    MatchRig rig(true, false);
    vqtest::LogWatch log;
    // In the whispering game every bounce is logged as one WhisperNN one-shot.
    for (int i = 0; i < 600; ++i) rig.match->playBounceSound(0.5f, 0.5f);
    const Sounds sounds = soundsIn(log.text());
    ASSERT_EQ(sounds.size(), 600u);
    EXPECT_NE(sounds[0], "Whisper00");
    std::set<std::string> distinct;
    for (size_t i = 0; i < sounds.size(); ++i) {
        // Each name is "Whisper" plus two digits, numbered 00 to 29.
        ASSERT_EQ(sounds[i].size(), 9u);
        ASSERT_EQ(sounds[i].substr(0, 7), "Whisper");
        const int index = std::stoi(sounds[i].substr(7));
        ASSERT_TRUE(index >= 0 && index <= 29) << sounds[i];
        if (i > 0) {
            ASSERT_NE(sounds[i], sounds[i - 1]) << "bounce " << i;
        }
        distinct.insert(sounds[i]);
    }
    // Over 600 bounces all 30 whispers are heard, and no two bounces in a row share one.
    EXPECT_EQ(distinct.size(), 30u);

    // Ten fresh matches, and none of their first bounces is Whisper00.
    for (int matchNo = 0; matchNo < 10; ++matchNo) {
        MatchRig fresh(true, false);
        vqtest::LogWatch first;
        fresh.match->playBounceSound(1.0f, 0.5f);
        const Sounds one = soundsIn(first.text());
        ASSERT_EQ(one.size(), 1u);
        EXPECT_NE(one[0], "Whisper00");
    }
}

TEST(MatchBounces, TheFirstWayToPlayEchoesTheRecordedVoices) {
    MatchRig rig;
    EXPECT_FALSE(rig.quorrel->immediateEcho.load()) << "echoes of about a second ago";
    vqtest::LogWatch log;
    for (int i = 0; i < 3; ++i) rig.match->playBounceSound(1.0f, 0.5f);
    // Three loud bounces occupy three echoes. Since no audio device runs, none of them finishes
    // during the test.
    EXPECT_EQ(rig.busyEchoes(), 3);
    EXPECT_TRUE(soundsIn(log.text()).empty());
}

// [SECTION] Flashes, shake and colours

TEST(MatchFlashes, OneColourKickAStepButShakeForEveryHit) {
    struct Case {
        float backgroundFlash, borderFlash;
    };
    // Cases with only the border flash, only the background flash, and half of each.
    for (const Case& c : {Case{0.0f, 1.0f}, Case{1.0f, 0.0f}, Case{0.5f, 0.5f}}) {
        SCOPED_TRACE(std::to_string(c.backgroundFlash) + "/" + std::to_string(c.borderFlash));
        MatchRig rig;
        rig.app.options().setBackgroundFlash(c.backgroundFlash);
        rig.app.options().setBorderFlash(c.borderFlash);
        GamePlayState& match = *rig.match;
        rig.step();
        match.flashAt(TwoFloats(200.0f, 300.0f));
        const ThreeFloats bg = match.background;
        const ThreeFloats bd = match.border;
        // The background brightens in one channel, the border in the two others.
        const float kick = 0.125f;
        const float bgChannels[3] = {bg.x - backgroundAtRest.x, bg.y - backgroundAtRest.y, bg.z - backgroundAtRest.z};
        const float bdChannels[3] = {bd.x - borderAtRest.x, bd.y - borderAtRest.y, bd.z - borderAtRest.z};
        // This finds the kicked channel. With a background flash it is the background channel that
        // changed; with none, it is the border channel left unchanged. For 0.5/0.5, one background
        // channel and the other two border channels each rise by 0.0625.
        int kicked = -1;
        for (int i = 0; i < 3; ++i) {
            if (c.backgroundFlash > 0.0f && bgChannels[i] != 0.0f) kicked = i;
            if (c.backgroundFlash == 0.0f && bdChannels[i] == 0.0f) kicked = i;
        }
        ASSERT_GE(kicked, 0) << show(bg) << " " << show(bd);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(bgChannels[i], i == kicked ? kick * c.backgroundFlash : 0.0f, 1e-6f) << i;
            EXPECT_NEAR(bdChannels[i], i == kicked ? 0.0f : kick * c.borderFlash, 1e-6f) << i;
        }
        // A single hit gives 1 of shake and 8 sparks.
        EXPECT_FLOAT_EQ(match.shakeAmount, 1.0f);
        EXPECT_EQ(match.flashParticles.particles.size(), 8u);

        // A second and third hit in the same step: sparks and shake only.
        match.flashAt(TwoFloats(210.0f, 300.0f));
        match.flashAt(TwoFloats(220.0f, 300.0f));
        EXPECT_TRUE(same(match.background, bg));
        EXPECT_TRUE(same(match.border, bd));
        // Three hits give 24 sparks but only 2 of shake, the same as two hits give in the next
        // test, so shake stops at 2.
        EXPECT_FLOAT_EQ(match.shakeAmount, 2.0f);
        EXPECT_EQ(match.flashParticles.particles.size(), 24u);

        // Back to rest within 5 steps.
        rig.step(4);
        // After four steps the colours are still on their way back, and the border has not yet
        // reached rest.
        EXPECT_FALSE(same(match.background, bg) && same(match.border, bd));
        if (c.borderFlash > 0.0f) {
            EXPECT_FALSE(same(match.border, borderAtRest));
        }
        rig.step();
        // The fifth step lands exactly on rest.
        EXPECT_TRUE(same(match.background, backgroundAtRest)) << show(match.background);
        EXPECT_TRUE(same(match.border, borderAtRest)) << show(match.border);
        // Shake falls by 0.05 a step: 2 - 5 x 0.05 = 1.75.
        EXPECT_NEAR(match.shakeAmount, 2.0f - 5 * 0.05f, 1e-5f);

        // The next step may kick again.
        match.flashAt(TwoFloats(200.0f, 300.0f));
        EXPECT_FALSE(same(match.background, backgroundAtRest) && same(match.border, borderAtRest));
    }
}

TEST(MatchFlashes, ShakeFadesByAStepAndItsPhaseWraps) {
    MatchRig rig;
    GamePlayState& match = *rig.match;
    // Two hits start the shake at 2.
    match.flashAt(TwoFloats(640.0f, 360.0f));
    match.flashAt(TwoFloats(640.0f, 360.0f));
    int shaking = 0;
    float lastPhase = match.shakePhase;
    int wraps = 0;
    while (match.shakeAmount > 0.0f && shaking < 100) {
        rig.step();
        ++shaking;
        if (match.shakePhase < lastPhase) ++wraps;
        ASSERT_GE(match.shakePhase, 0.0f);
        ASSERT_LE(match.shakePhase, 1.0f);
        lastPhase = match.shakePhase;
    }
    // 2 - 40 x 0.05 is a hair above 0 in single precision: 41 steps; the
    // phase passes 1 on every tenth.
    EXPECT_EQ(shaking, 41);
    // Wraps come at steps 10, 20, 30 and 40, four in all.
    EXPECT_EQ(wraps, 4);
    const float phase = match.shakePhase;
    rig.step(10);
    // Once shake has reached 0, the phase stands still.
    EXPECT_EQ(match.shakePhase, phase) << "no shake, no phase";
}

TEST(MatchColours, AccentsWanderBetweenColoursOfOneAndAThirdNeverWhite) {
    MatchRig rig;
    GamePlayState& match = *rig.match;
    std::vector<int> restarts;
    ThreeFloats previousTarget = match.rightAccentTween.to;
    // Six picks at 202 steps each. A pick is seen as a change of rightAccentTween.to.
    for (int step = 1; step <= 202 * 6; ++step) {
        const ThreeFloats before = match.rightAccent;
        rig.step();
        if (!same(match.rightAccentTween.to, previousTarget)) {
            restarts.push_back(step);
            const ThreeFloats t = match.rightAccentTween.to;
            // Every target channel is either 1 or 0.33, the target is never pure white, and it
            // always differs from where the accent stood.
            for (float channel : {t.x, t.y, t.z}) EXPECT_TRUE(channel == 1.0f || channel == 0.33f) << show(t);
            EXPECT_FALSE(same(t, ThreeFloats(1.0f, 1.0f, 1.0f)));
            EXPECT_FALSE(same(t, before));
            EXPECT_TRUE(same(match.rightAccent, before)) << "the step that picks does not move";
            // The left accent follows: it sets off towards where the right one stood.
            EXPECT_TRUE(same(match.leftAccentTween.to, before)) << show(match.leftAccentTween.to);
            previousTarget = t;
        }
    }
    // A new colour is picked every 202 steps, starting on step 202.
    EXPECT_EQ(restarts, (std::vector<int>{202, 404, 606, 808, 1010, 1212}));
}

// [SECTION] Input

TEST(MatchInput, ActionsReachThePlayersByTheirSecondCharacter) {
    MatchRig rig;
    GamePlayState& match = *rig.match;
    match.actionPressed(L"P1Up", L"w", 0);
    EXPECT_TRUE(rig.red().upHeld);
    EXPECT_FALSE(rig.blue().upHeld);
    match.actionPressed(L"P2Right", L"CursorRight", 0);
    EXPECT_TRUE(rig.blue().rightHeld);
    EXPECT_FALSE(rig.red().rightHeld);
    match.actionReleased(L"P2Right", L"CursorRight", 0);
    EXPECT_FALSE(rig.blue().rightHeld);

    match.axisMoved(L"P1Left", -0.7f, 0, 0);
    // The axis value goes straight into that player's inputDirection, with its sign kept.
    EXPECT_FLOAT_EQ(rig.red().inputDirection.x, -0.7f);
    match.axisMoved(L"P2Down", 0.5f, 1, 1);
    EXPECT_FLOAT_EQ(rig.blue().inputDirection.y, 0.5f);
    // "Kick" has no use, but reaches the blue player and resets its stick.
    match.actionPressed(L"P2Kick", L"Return", 0);
    EXPECT_TRUE(same(rig.blue().inputDirection, TwoFloats(0.0f, 0.0f)));

    // Second character neither '1' nor '2', or too short: nobody.
    const TwoFloats redInput = rig.red().inputDirection;
    // "Action" has 'c' as its second character, "P3Up" has '3', and "", "P" and "X" are too short.
    // None of them may touch a player or change the screen.
    for (const wchar_t* action : {L"Action", L"", L"P", L"P3Up", L"X"}) {
        match.actionPressed(action, L"", 0);
        match.actionReleased(action, L"", 0);
        match.axisMoved(action, 0.9f, 0, 0);
    }
    EXPECT_TRUE(same(rig.red().inputDirection, redInput));
    EXPECT_TRUE(same(rig.blue().inputDirection, TwoFloats(0.0f, 0.0f)));
    EXPECT_TRUE(rig.red().upHeld);
    EXPECT_TRUE(rig.app.changes.empty());
}

TEST(MatchInput, EscapeAndRestartActOnPressOnly) {
    MatchRig rig;
    GamePlayState& match = *rig.match;
    // Releases and axis moves of Escape and Restart must not change the screen.
    match.actionReleased(L"Escape", L"Escape", 0);
    match.actionReleased(L"Restart", L"r", 0);
    match.axisMoved(L"Escape", 1.0f, 0, 0);
    EXPECT_TRUE(rig.app.changes.empty());
    match.actionPressed(L"Escape", L"Escape", 0);
    EXPECT_EQ(rig.app.changes, std::vector<std::wstring>{L"TitleScreen"});
    match.actionPressed(L"Restart", L"r", 0);
    // Changes are recorded in order. Escape goes to the title screen and never asks the
    // application to quit.
    EXPECT_EQ(rig.app.changes, (std::vector<std::wstring>{L"TitleScreen", L"GamePlayState"}));
    EXPECT_FALSE(rig.app.quitAsked);
}

// [SECTION] A whole match

// Red walks the ball into the blue goal while Blue stands aside; then the
// clock runs out on the real step.
TEST(MatchWhole, RedScoresThenTheClockRunsOut) {
    MatchRig rig(false, false, 1.0f);
    GamePlayState& match = *rig.match;
    // A 17 ms step, so the clock's real-time count is not tied to the default 16.
    rig.msPerStep = 17;
    vqtest::LogWatch log;
    rig.stepToPlay();
    // Blue walks up for 25 steps and then stands there.
    match.actionPressed(L"P2Up", L"CursorUp", 0);
    rig.step(25);
    match.actionReleased(L"P2Up", L"CursorUp", 0);
    rig.step(100);  // Blue's trail gathers where it stands
    match.actionPressed(L"P1Right", L"d", 0);
    int steps = 0;
    float shake = 0.0f;
    // Red holds Right for up to 2000 steps, until it has scored, while the highest shake seen is
    // tracked.
    while (match.redScore == 0 && steps < 2000) {
        rig.step();
        ++steps;
        shake = std::max(shake, match.shakeAmount);
    }
    ASSERT_EQ(match.redScore, 1) << "ball at " << rig.ball().position().x;
    EXPECT_EQ(match.blueScore, 0);
    EXPECT_GT(shake, 0.0f) << "the ball flashed against red";
    match.actionReleased(L"P1Right", L"d", 0);

    steps = 0;
    // The rest of the one-minute match runs out, with up to 10000 steps allowed.
    while (match.timeLeft > 0.0f && steps < 10000) {
        rig.step();
        ++steps;
    }
    EXPECT_EQ(match.timeLeft, 0.0f);
    EXPECT_EQ(lastAnnounced(match), L"Red wins!");
    const Sounds sounds = soundsIn(log.text());
    ASSERT_GE(sounds.size(), 6u);
    // Red's sound plays twice, once for the goal and once for the win, which comes last. The four
    // beeps bring the total to at least six.
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "PointScoredRed"), 2);
    EXPECT_EQ(sounds.back(), "PointScoredRed");
}
