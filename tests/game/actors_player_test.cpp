// The player on its own: digital and analogue steering, the walk, the speed
// factor and trail length from power, the trail's taper, growth, shrinking
// and blinking, the flame, the push-out and the reset.

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "Player.h"
#include "Wall.h"
#include "actors_recording_match.h"
#include "framework/RandomGenerator.h"

namespace {

const ThreeFloats kRed(1.0f, 0.45f, 0.45f);
const ThreeFloats kBlue(0.53f, 0.45f, 1.0f);
const TwoFloats kRedStart(384.0f, 376.0f);

// Starting heading and position shared by every test that needs a plain red player; any test
// comparing against the start uses the same constants.
Player redPlayer() { return Player(kRedStart, 4.712389f, kRed); }

void expectTaper(const Player& player) {
    // Each width equals 48·(i−4)/i for the first twelve points (i = 5 gives 48/5 = 9.6, i = 11
    // gives 336/11), so the taper meets the full 32 at i = 12 without a jump, and the first five
    // points are zero wide.
    const float widths[] = {0, 0, 0, 0, 0, 9.5999994f, 15.999999f, 20.571428f, 24, 26.666666f, 28.8f, 30.545454f};
    ASSERT_GE(player.trailWidths.size(), 12u);
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(player.trailWidths[i], widths[i]) << "width " << i;
    // Past the twelfth point the trail must be at full width, however long power or resizing has
    // made it.
    for (size_t i = 12; i < player.trailWidths.size(); ++i) ASSERT_EQ(player.trailWidths[i], 32.0f) << i;
    // Only the four oldest points are invisible; every later one is fully opaque, whatever the
    // trail's length.
    for (size_t i = 0; i < player.trailAlphas.size(); ++i)
        ASSERT_EQ(player.trailAlphas[i], i < 4 ? 0.0f : 1.0f) << "alpha " << i;
}

// Points, widths, colours and alphas are parallel vectors; a resize that touches only some of them
// would break this check.
void expectSameLengths(const Player& player) {
    EXPECT_EQ(player.trailWidths.size(), player.trailPoints.size());
    EXPECT_EQ(player.trailColours.size(), player.trailPoints.size());
    EXPECT_EQ(player.trailAlphas.size(), player.trailPoints.size());
}

TEST(PlayerTest, StartsStandingWithATaperedTrailOfNinetySixPoints) {
    Player red = redPlayer();
    EXPECT_EQ(red.name, L"Player");
    EXPECT_EQ(red.speedFactor, 4.0f);
    EXPECT_EQ(red.radius(), 20.5f);
    EXPECT_EQ(red.speed(), 0.0f);
    EXPECT_EQ(red.heading, 4.712389f);
    EXPECT_EQ(red.nextPos.x, kRedStart.x);
    // At zero power the trail holds 96 points, the base that setPower adds to.
    ASSERT_EQ(red.trailPoints.size(), 96u);
    expectSameLengths(red);
    expectTaper(red);
    EXPECT_EQ(red.trailColours[50].y, 0.45f);
    // The flame swings towards the opponent's colour.
    EXPECT_EQ(red.sparkColourB.x, kBlue.x);
    Player blue(TwoFloats(896.0f, 376.0f), 1.5707964f, kBlue);
    EXPECT_EQ(blue.sparkColourB.x, kRed.x);
    EXPECT_EQ(blue.sparkColourB.z, kRed.z);
}

// Each case starts a fresh player so that no held flag carries over from the last one.
TEST(PlayerTest, DigitalInputGivesAUnitDirectionFromTheHeldFlags) {
    struct Case {
        std::vector<std::wstring> held;
        TwoFloats expected;
    };
    // Opposite flags cancel on their axis, and a diagonal is normalised to length 1 (0.70710677 ≈
    // 1/√2).
    const Case cases[] = {
        {{L"Right"}, {1.0f, 0.0f}},
        {{L"Up"}, {0.0f, -1.0f}},
        {{L"Left", L"Right"}, {0.0f, 0.0f}},
        {{L"Up", L"Right"}, {0.70710677f, -0.70710677f}},
        {{L"Down", L"Left"}, {-0.70710677f, 0.70710677f}},
        {{L"Up", L"Down", L"Left"}, {-1.0f, 0.0f}},
        {{L"P1Up", L"up"}, {0.0f, 0.0f}},  // only the bare, exact names count
    };
    for (const Case& c : cases) {
        Player player = redPlayer();
        for (const std::wstring& action : c.held) player.actionPressed(action);
        EXPECT_EQ(player.inputDirection.x, c.expected.x) << c.held.size();
        EXPECT_EQ(player.inputDirection.y, c.expected.y) << c.held.size();
    }

    // Releasing one flag recomputes the direction from the flags still held.
    Player player = redPlayer();
    player.actionPressed(L"Up");
    player.actionPressed(L"Right");
    player.actionReleased(L"Up");
    EXPECT_EQ(player.inputDirection.x, 1.0f);
    EXPECT_EQ(player.inputDirection.y, 0.0f);
    EXPECT_FALSE(player.upHeld);
    EXPECT_TRUE(player.rightHeld);
}

TEST(PlayerTest, AnalogueInputIsRawAndAnyActionBringsTheDigitalStateBack) {
    Player player = redPlayer();
    // 0.05 lies inside the dead zone, so it is read as no push at all.
    player.axisMoved(L"Left", 0.05f);
    EXPECT_EQ(player.inputDirection.x, 0.0f);
    // The value is taken as it comes, sign included, not mirrored for the axis's name.
    player.axisMoved(L"Right", -0.7f);
    EXPECT_EQ(player.inputDirection.x, -0.7f);
    player.axisMoved(L"Down", -0.1f);  // the dead zone ends below 0.1
    EXPECT_EQ(player.inputDirection.y, -0.1f);
    // An axis the player does not know leaves the direction and all four held flags untouched.
    player.axisMoved(L"Kick", 0.9f);
    EXPECT_EQ(player.inputDirection.x, -0.7f);
    EXPECT_EQ(player.inputDirection.y, -0.1f);
    EXPECT_FALSE(player.leftHeld || player.rightHeld || player.upHeld || player.downHeld);

    // An action the player has no use for still resets the direction.
    player.axisMoved(L"Left", 0.5f);
    player.axisMoved(L"Up", 0.0f);
    EXPECT_EQ(player.inputDirection.x, 0.5f);
    // Any action, known or not, rebuilds the direction from the held flags, which are all false
    // here, so the analogue values are dropped.
    player.actionPressed(L"Kick");
    EXPECT_EQ(player.inputDirection.x, 0.0f);
    EXPECT_EQ(player.inputDirection.y, 0.0f);

    // A stick pushed into the corner is longer than 1 and makes a faster player.
    Player stick = redPlayer();
    stick.axisMoved(L"Right", 0.8f);
    stick.axisMoved(L"Down", 0.8f);
    for (int i = 0; i < 40; ++i) stick.update();
    EXPECT_EQ(stick.velocity.x, 0.8f);
    EXPECT_GT(stick.speed(), 4.0f * 1.1f);
}

// Velocity closes a fifth of the gap to the input direction each step, so after n steps it is 1 −
// 0.8ⁿ: 0.2 after one step, which moves the player 0.2 × speedFactor 4 = 0.8 units.
TEST(PlayerTest, SteersAFifthOfTheWayEachStepAndSnapsOnTheTwentyFirst) {
    Player player = redPlayer();
    player.actionPressed(L"Right");
    player.update();
    EXPECT_FLOAT_EQ(player.velocity.x, 0.2f);
    EXPECT_FLOAT_EQ(player.pos.x, kRedStart.x + 0.8f);
    EXPECT_EQ(player.nextPos.x, player.pos.x);
    // The heading is derived from the velocity, so moving along +x gives −π/2 here.
    EXPECT_FLOAT_EQ(player.heading, -1.5707964f);  // facing +x
    EXPECT_EQ(player.trailPoints.back().x, player.pos.x);
    // After 20 steps 0.8²⁰ is still above zero, so only the 21st step's snap reaches exactly 1.
    for (int i = 2; i <= 20; ++i) player.update();
    EXPECT_LT(player.velocity.x, 1.0f);
    player.update();
    EXPECT_EQ(player.velocity.x, 1.0f);
    EXPECT_FLOAT_EQ(player.speed(), 4.0f);

    // Full speed: speedFactor units per step, heading unchanged.
    const float x = player.pos.x;
    // At full speed the step does not derive the heading from the velocity, so a heading set by
    // hand survives it.
    player.heading = 1.0f;
    player.update();
    EXPECT_EQ(player.pos.x, x + 4.0f);
    EXPECT_EQ(player.heading, 1.0f);

    // Released: shrinks by a fifth each step, stops on the 21st.
    player.actionReleased(L"Right");
    // With no input the velocity is multiplied by 0.8 each step and set to zero on the 21st,
    // mirroring the speed-up.
    for (int i = 1; i <= 20; ++i) player.update();
    EXPECT_GT(player.velocity.x, 0.0f);
    player.update();
    EXPECT_EQ(player.velocity.x, 0.0f);
    EXPECT_EQ(player.velocity.y, 0.0f);
    const float stopped = player.heading;
    // Once stopped, an update neither moves the player nor changes its heading.
    const float at = player.pos.x;
    player.update();
    EXPECT_EQ(player.pos.x, at);
    EXPECT_EQ(player.heading, stopped);
}

TEST(PlayerTest, AStoppingPlayerFinishesItsHalfStride) {
    struct Case {
        float phase;
        float expected;
    };
    // Standing or stopping, the phase advances by 0.033 a step until it reaches 0.5 or 1, where it
    // is set to 0; 0.48 + 0.033 passes 0.5 and 0.98 + 0.033 passes 1.
    const Case cases[] = {
        {0.0f, 0.0f},    // standing: stays
        {0.3f, 0.333f},  // still before the half stride
        {0.48f, 0.0f},   // reaches 0.5: arms level
        {0.6f, 0.633f},
        {0.98f, 0.0f},   // passes 1
    };
    for (const Case& c : cases) {
        Player player = redPlayer();
        player.walkPhase = c.phase;
        player.update();
        EXPECT_FLOAT_EQ(player.walkPhase, c.expected) << c.phase;
    }

    // Walking wraps the phase round.
    Player walker = redPlayer();
    walker.actionPressed(L"Down");
    walker.walkPhase = 0.98f;
    walker.update();
    // While walking the phase wraps instead: 0.98 + 0.033 = 1.013 becomes 0.013.
    EXPECT_NEAR(walker.walkPhase, 0.013f, 1e-6f);
}

TEST(PlayerTest, PowerSetsSpeedFactorRadiusAndTrailLength) {
    struct Case {
        float power;
        float speedFactor;
        float radius;
        size_t trail;
    };
    // Below 0.87 the speed factor is 4 + 2·power and the radius stays 20.5; from 0.87 up they jump
    // to 8 and 28. The trail length is 96 + 256·power, truncated: 0.86 gives 316.16 → 316 and 0.2
    // gives 147.2 → 147.
    const Case cases[] = {
        {0.0f, 4.0f, 20.5f, 96},     {0.5f, 5.0f, 20.5f, 224},  {0.86f, 5.72f, 20.5f, 316},
        {0.87f, 8.0f, 28.0f, 318},   {1.0f, 8.0f, 28.0f, 352},  {0.2f, 4.4f, 20.5f, 147},
    };
    for (const Case& c : cases) {
        Player player = redPlayer();
        player.setPower(c.power);
        EXPECT_FLOAT_EQ(player.speedFactor, c.speedFactor) << c.power;
        EXPECT_EQ(player.radius(), c.radius) << c.power;
        EXPECT_EQ(player.trailPoints.size(), c.trail) << c.power;
        EXPECT_EQ(player.power, c.power);
        expectSameLengths(player);
        expectTaper(player);
    }

    // Down again: the trail shrinks from its oldest end.
    Player player = redPlayer();
    player.setPower(1.0f);
    player.setPower(0.1f);
    EXPECT_EQ(player.trailPoints.size(), 121u);
    EXPECT_FLOAT_EQ(player.speedFactor, 4.2f);
    expectTaper(player);
}

TEST(PlayerTest, TrailGrowsAtItsOldestEndAndNeverFallsBelowTwelve) {
    Player player = redPlayer();
    // 96 − 68 leaves 28 points.
    player.resizeTrail(-68);
    ASSERT_EQ(player.trailPoints.size(), 28u);
    // 28 − 32 would be −4, so the length is clamped at the twelve points the taper needs.
    player.resizeTrail(-32);
    EXPECT_EQ(player.trailPoints.size(), 12u);
    expectSameLengths(player);
    expectTaper(player);
    player.resizeTrail(-24);
    EXPECT_EQ(player.trailPoints.size(), 12u);
    expectTaper(player);

    // Make the trail's points distinct, then grow it by 24.
    for (size_t i = 0; i < 12; ++i) player.trailPoints[i] = TwoFloats(static_cast<float>(i), 0.0f);
    player.trailPoints[0] = TwoFloats(-5.0f, 7.0f);
    // Growth inserts copies of the oldest point at the front: the 24 new points and the old first
    // one make 25 copies of (−5, 7), followed by the old points 1 to 11 at indices 25 to 35.
    player.resizeTrail(24);
    ASSERT_EQ(player.trailPoints.size(), 36u);
    expectSameLengths(player);
    for (size_t i = 0; i < 25; ++i) {
        EXPECT_EQ(player.trailPoints[i].x, -5.0f) << i;
        EXPECT_EQ(player.trailPoints[i].y, 7.0f) << i;
    }
    for (size_t i = 25; i < 36; ++i) EXPECT_EQ(player.trailPoints[i].x, static_cast<float>(i - 24)) << i;
    expectTaper(player);

    player.resizeTrail(0);
    EXPECT_EQ(player.trailPoints.size(), 36u);

    // Shrinking drops the oldest points and keeps the newest in order.
    player.resizeTrail(-20);
    ASSERT_EQ(player.trailPoints.size(), 16u);
    EXPECT_EQ(player.trailPoints[0].x, -5.0f);
    EXPECT_EQ(player.trailPoints[15].x, 11.0f);
    EXPECT_EQ(player.trailPoints[4].x, -5.0f);
    EXPECT_EQ(player.trailPoints[5].x, 1.0f);
}

TEST(PlayerTest, FlashingTrailBlinksOnTheFirstStepThenEveryEight) {
    Player player = redPlayer();
    const ThreeFloats half = 0.5f * kRed;
    player.setTrailFlashing(true);
    // The first update after switching on darkens every trail colour to half.
    player.update();
    EXPECT_EQ(player.trailColours[0].x, half.x);
    EXPECT_EQ(player.trailColours[95].y, half.y);
    for (int i = 0; i < 7; ++i) player.update();
    EXPECT_EQ(player.trailColours[0].x, half.x);
    // The ninth update turns the colours back; the eighth after that darkens them again.
    player.update();
    EXPECT_EQ(player.trailColours[0].x, kRed.x);
    EXPECT_EQ(player.trailColours[40].y, kRed.y);
    for (int i = 0; i < 8; ++i) player.update();
    EXPECT_EQ(player.trailColours[0].x, half.x);

    // Switching on again while on changes nothing.
    player.setTrailFlashing(true);
    EXPECT_EQ(player.flashCounter, 8);

    // Switching off restores the full colour at once and sets the counter to 1, so a later
    // switch-on blinks on its first update again.
    player.setTrailFlashing(false);
    EXPECT_EQ(player.trailColours[0].x, kRed.x);
    EXPECT_EQ(player.trailColours[95].z, kRed.z);
    EXPECT_EQ(player.flashCounter, 1);
    for (int i = 0; i < 10; ++i) player.update();
    EXPECT_EQ(player.trailColours[0].x, kRed.x);
    player.setTrailFlashing(true);
    player.update();
    EXPECT_EQ(player.trailColours[0].x, half.x);
}

TEST(PlayerTest, BurnsOnlyStrictlyAbovePointEightSeven) {
    RandomGenerator& random = RandomGenerator::instance();
    Player fast = redPlayer();
    // At exactly 0.87 the speed and radius switch to 8 and 28 but no flame burns: no random draw,
    // no particle, and flameCounter stays at 7.
    fast.setPower(0.87f);
    // The shared generator's counter is zeroed so that only this player's draws are counted.
    random.counter = 0;
    for (int i = 0; i < 30; ++i) fast.update();
    EXPECT_EQ(random.counter, 0);
    EXPECT_TRUE(fast.sparks.particles.empty());
    EXPECT_EQ(fast.flameCounter, 7);
    EXPECT_EQ(fast.speedFactor, 8.0f);
    EXPECT_EQ(fast.radius(), 28.0f);

    Player burning = redPlayer();
    burning.setPower(0.9f);
    random.counter = 0;
    // One burst adds 8 particles for 16 draws, two per particle.
    burning.update();  // flame counter 6: the first burst, in colour B
    EXPECT_EQ(random.counter, 16);
    EXPECT_EQ(burning.sparks.particles.size(), 8u);
    EXPECT_EQ(burning.sparks.startColour.x, kBlue.x);
    // Six more steps bring the counter through 3 (another 16 draws) and down to 0, which fires no
    // burst.
    for (int i = 0; i < 6; ++i) burning.update();
    EXPECT_EQ(random.counter, 32);  // and at 3; none at 0
    EXPECT_EQ(burning.flameFrame, 1);
    for (int i = 0; i < 3; ++i) burning.update();
    EXPECT_EQ(burning.sparkMix, 0.0f);
    EXPECT_EQ(burning.sparkColourA.x, kBlue.x);
}

TEST(PlayerTest, PushesAddUpAndActAtTheStartOfTheNextStep) {
    RecordingMatch match;
    auto player = std::make_shared<Player>(TwoFloats(80.0f, 200.0f), 0.0f, kRed);
    // The border wall 34 units to the left (overlap 4.5), and a stretch of
    // trail 30 units below (overlap 10.5).
    auto wall = std::make_shared<Wall>(TwoFloats(46.0f, 200.0f), L"Wall");
    auto tail = std::make_shared<Wall>(TwoFloats(80.0f, 230.0f), L"TailWall");
    tail->setRadius(20.0f);
    EXPECT_FALSE(player->collide(wall, match));
    EXPECT_FALSE(player->collide(tail, match));
    EXPECT_EQ(player->pos.x, 80.0f);
    // Both pushes go into nextPos and add up: +4.5 along x from the wall, −10.5 along y from the
    // tail, whose overlap is 20.5 + 20 − 30; pos stays put until the next update.
    EXPECT_FLOAT_EQ(player->nextPos.x, 84.5f);
    EXPECT_FLOAT_EQ(player->nextPos.y, 189.5f);
    // The update moves the player to nextPos; pushing the player out asks the match for no flash
    // and no sound.
    player->update();
    EXPECT_FLOAT_EQ(player->pos.x, 84.5f);
    EXPECT_FLOAT_EQ(player->pos.y, 189.5f);
    EXPECT_TRUE(match.flashes.empty());
    EXPECT_TRUE(match.sounds.empty());

    // A contact on the very centre gives no direction and no push.
    auto onTop = std::make_shared<Wall>(player->pos, L"Wall");
    player->collide(onTop, match);
    EXPECT_FLOAT_EQ(player->nextPos.x, 84.5f);
}

TEST(PlayerTest, ResetMovesEveryTrailPointHomeAndKeepsTheRest) {
    Player player = redPlayer();
    player.setPower(0.5f);
    player.actionPressed(L"Up");
    for (int i = 0; i < 30; ++i) player.update();
    // Reset puts the player, nextPos and every trail point at the given start and zeroes the
    // velocity, but it keeps the trail length, the power, the speed factor, the held input and the
    // taper.
    player.reset(kRedStart, 4.712389f);
    EXPECT_EQ(player.pos.x, kRedStart.x);
    EXPECT_EQ(player.nextPos.y, kRedStart.y);
    EXPECT_EQ(player.heading, 4.712389f);
    EXPECT_EQ(player.velocity.x, 0.0f);
    EXPECT_EQ(player.velocity.y, 0.0f);
    EXPECT_EQ(player.trailPoints.size(), 224u);
    for (const TwoFloats& p : player.trailPoints) ASSERT_EQ(p.y, kRedStart.y);
    EXPECT_EQ(player.inputDirection.y, -1.0f);
    EXPECT_EQ(player.power, 0.5f);
    EXPECT_EQ(player.speedFactor, 5.0f);
    expectTaper(player);
}

}  // namespace
