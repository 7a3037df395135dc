// The ball on its own: rolling with friction, the three kinds of bounce, the
// squash, burning when fast, its trail, and keeping it inside the arena.

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "Ball.h"
#include "Wall.h"
#include "Player.h"
#include "actors_recording_match.h"
#include "framework/RandomGenerator.h"

namespace {

// Arena size handed to keepInArena; the pans checked below equal the ball's x over this same width
// of 1280.
const TwoFloats kArena(1280.0f, 720.0f);
// Top of the goal band for a 720-high arena; with the 432 given further down for a 960-high arena,
// both are half the height less 48.
const float kGoalTop = 312.0f;

// Euclidean length, used to check that a wall bounce keeps the ball's speed.
float lengthOf(const TwoFloats& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

TEST(BallTest, StartsAtRestWithATaperedTrailAndAFinishedSquash) {
    Ball ball(TwoFloats(640.0f, 376.0f));
    EXPECT_EQ(ball.name, L"Ball");
    EXPECT_EQ(ball.speedFactor, 1.0f);
    EXPECT_EQ(ball.radius(), 12.0f);
    EXPECT_EQ(ball.speed(), 0.0f);
    EXPECT_EQ(ball.squashTween.progress, 1.0f);
    // All four trail arrays hold 32 entries; the front is the oldest end and starts with zero
    // width and zero alpha.
    ASSERT_EQ(ball.trailPoints.size(), 32u);
    ASSERT_EQ(ball.trailWidths.size(), 32u);
    ASSERT_EQ(ball.trailColours.size(), 32u);
    ASSERT_EQ(ball.trailAlphas.size(), 32u);
    EXPECT_EQ(ball.trailWidths[0], 0.0f);
    EXPECT_EQ(ball.trailAlphas[0], 0.0f);
    // f(t) = 3t / (2t + 1) at t = 16/32: 0.75.
    EXPECT_FLOAT_EQ(ball.trailWidths[16], 12.0f);
    // Both tapers follow that curve: 12 is 16 × 0.75 and 0.495 is 0.66 × 0.75.
    EXPECT_FLOAT_EQ(ball.trailAlphas[16], 0.495f);
    // t = i/32 never reaches 1, so f stays below 1: widths rise strictly yet stay under 16, and
    // alphas stay under 0.66.
    for (int i = 1; i < 32; ++i) {
        EXPECT_GT(ball.trailWidths[i], ball.trailWidths[i - 1]);
        EXPECT_LT(ball.trailWidths[i], 16.0f);
        EXPECT_LT(ball.trailAlphas[i], 0.66f);
        // Every trail point starts on the ball's own position.
        EXPECT_EQ(ball.trailPoints[i].x, 640.0f);
    }
}

TEST(BallTest, RollsWithFrictionAndStopsBelowATenth) {
    Ball ball(TwoFloats(640.0f, 376.0f));
    ball.velocity = TwoFloats(3.0f, 4.0f);
    // A step moves by the velocity first and then applies friction of 0.99: (640, 376) + (3, 4)
    // gives (643, 380), and x velocity becomes 2.97.
    ball.update();
    EXPECT_FLOAT_EQ(ball.pos.x, 643.0f);
    EXPECT_FLOAT_EQ(ball.pos.y, 380.0f);
    EXPECT_EQ(ball.velocity.x, 3.0f * 0.99f);
    // The newest trail point, at the back, is the position after the move.
    EXPECT_EQ(ball.trailPoints.back().x, ball.pos.x);

    // The speed factor scales the move, not the velocity.
    ball.speedFactor = 2.0f;
    const TwoFloats before = ball.pos;
    const TwoFloats v = ball.velocity;
    ball.update();
    // Doubling the factor doubles the distance covered, while friction still takes the plain 0.99.
    EXPECT_FLOAT_EQ(ball.pos.x, before.x + v.x * 2.0f);
    EXPECT_EQ(ball.velocity.y, v.y * 0.99f);

    // 0.1 moves once and falls to 0.099: the ball stops at once.
    ball.speedFactor = 1.0f;
    ball.velocity = TwoFloats(0.1f, 0.0f);
    const float x = ball.pos.x;
    ball.update();
    EXPECT_FLOAT_EQ(ball.pos.x, x + 0.1f);
    // After friction the 0.1 becomes 0.099, below the 0.1 threshold, so both components are zeroed
    // in that same step.
    EXPECT_EQ(ball.velocity.x, 0.0f);
    EXPECT_EQ(ball.velocity.y, 0.0f);

    // At rest the trail still shifts and collapses onto the ball within 32
    // steps.
    const TwoFloats rest = ball.pos;
    // 32 steps, one per trail slot, push every older point out of the trail.
    for (int i = 0; i < 32; ++i) ball.update();
    EXPECT_EQ(ball.pos.x, rest.x);
    for (const TwoFloats& p : ball.trailPoints) {
        EXPECT_EQ(p.x, rest.x);
        EXPECT_EQ(p.y, rest.y);
    }
}

TEST(BallTest, MirrorsOffAWallAtUnchangedSpeedWhicheverWayItMoves) {
    struct Case {
        TwoFloats velocity;
        TwoFloats expected;
    };
    // The wall lies straight above the ball: the normal is (0, 1).
    const Case cases[] = {
        {{2.0f, -2.0f}, {2.0f, 2.0f}},  // towards the wall
        {{2.0f, 2.0f}, {2.0f, -2.0f}},  // already leaving: mirrored all the same
        {{0.0f, -5.0f}, {0.0f, 5.0f}},
        {{3.0f, 0.0f}, {3.0f, 0.0f}},   // along the wall
    };
    for (const Case& c : cases) {
        RecordingMatch match;
        Ball ball(TwoFloats(640.0f, 70.0f));
        auto wall = std::make_shared<Wall>(TwoFloats(640.0f, 46.0f), L"Wall");
        ball.velocity = c.velocity;
        // The normal from wall to ball is (0, 1), and the velocity becomes v − 2(v·n)n: (2, −2)
        // gives v·n = −2 and so (2, 2); along the wall v·n = 0 and nothing changes.
        EXPECT_TRUE(ball.collide(wall, match));
        EXPECT_NEAR(ball.velocity.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(ball.velocity.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(lengthOf(ball.velocity), lengthOf(c.velocity), 1e-5f);
        ASSERT_EQ(match.sounds.size(), 1u);
        // A full-volume sound panned at 640 / 1280 = 0.5; ball.collide on its own records no
        // flash.
        EXPECT_EQ(match.sounds[0].volume, 1.0f);
        EXPECT_EQ(match.sounds[0].pan, 0.5f);
        EXPECT_TRUE(match.flashes.empty());
    }
}

TEST(BallTest, LeavesATrailAlongTheNormalAtItsOwnSpeed) {
    RecordingMatch match;
    Ball ball(TwoFloats(300.0f, 400.0f));
    // From this TailWall the unit normal towards the ball is (3, 4) / 5 = (0.6, 0.8).
    auto tail = std::make_shared<Wall>(TwoFloats(300.0f - 3.0f, 400.0f - 4.0f), L"TailWall");
    ball.velocity = TwoFloats(0.0f, -0.5f);
    EXPECT_TRUE(ball.collide(tail, match));
    // A trail does not mirror: the ball leaves along the normal at its old speed of 0.5, so 0.5 ×
    // (0.6, 0.8) = (0.3, 0.4). A mirror would give (0.48, 0.14).
    EXPECT_FLOAT_EQ(ball.velocity.x, 0.3f);
    EXPECT_FLOAT_EQ(ball.velocity.y, 0.4f);
    ASSERT_EQ(match.sounds.size(), 1u);
    // Volume here is 0.5, against 1 for the faster wall bounces above.
    EXPECT_FLOAT_EQ(match.sounds[0].volume, 0.5f);
    EXPECT_FLOAT_EQ(match.sounds[0].pan, 300.0f / 1280.0f);
}

TEST(BallTest, AMovingPlayerKicksTheBallAtSpeedSix) {
    RecordingMatch match;
    Ball ball(TwoFloats(400.0f, 376.0f));
    // Arguments are position, heading and colour; the player is 30 units left of the ball, so the
    // normal is (1, 0).
    auto player = std::make_shared<Player>(TwoFloats(370.0f, 376.0f), 0.0f, ThreeFloats(1.0f, 0.45f, 0.45f));
    player->velocity = TwoFloats(0.2f, 0.0f);
    ball.velocity = TwoFloats(-9.0f, 3.0f);
    ball.collide(player, match);
    // A moving player discards the incoming (−9, 3) and sends the ball along the normal at speed
    // 6.
    EXPECT_EQ(ball.velocity.x, 6.0f);
    EXPECT_EQ(ball.velocity.y, 0.0f);
    EXPECT_EQ(match.sounds.at(0).volume, 1.0f);

    ball.update();
    EXPECT_FLOAT_EQ(ball.pos.x, 406.0f);
    ball.update();
    // The first step moves the ball by 6 to 406 and leaves 5.94 after friction; the second step
    // moves it by that 5.94.
    EXPECT_FLOAT_EQ(ball.pos.x, 406.0f + 5.94f);
}

TEST(BallTest, AStandingPlayerLeavesARestingBallAtRestButStillSounds) {
    RecordingMatch match;
    Ball ball(TwoFloats(1000.0f, 376.0f));
    auto player = std::make_shared<Player>(TwoFloats(980.0f, 376.0f), 0.0f, ThreeFloats(0.53f, 0.45f, 1.0f));
    // With neither body moving, nothing changes speed, yet collide still reports a contact.
    EXPECT_TRUE(ball.collide(player, match));
    EXPECT_EQ(ball.velocity.x, 0.0f);
    EXPECT_EQ(ball.velocity.y, 0.0f);
    ASSERT_EQ(match.sounds.size(), 1u);
    // The sound is still recorded, at volume 0 and panned at 1000 / 1280.
    EXPECT_EQ(match.sounds[0].volume, 0.0f);
    EXPECT_FLOAT_EQ(match.sounds[0].pan, 1000.0f / 1280.0f);
}

TEST(BallTest, CentresThatCoincideGiveNoNormal) {
    RecordingMatch match;
    Ball ball(TwoFloats(500.0f, 500.0f));
    auto wall = std::make_shared<Wall>(TwoFloats(500.0f, 500.0f), L"Wall");
    ball.velocity = TwoFloats(1.0f, 0.0f);
    // Equal centres give a zero normal, so the wall bounce leaves (1, 0) as it was.
    ball.collide(wall, match);
    EXPECT_FLOAT_EQ(ball.velocity.x, 1.0f);
    EXPECT_EQ(ball.velocity.y, 0.0f);
    auto kicker = std::make_shared<Player>(TwoFloats(500.0f, 500.0f), 0.0f, ThreeFloats(1.0f, 0.45f, 0.45f));
    kicker->velocity = TwoFloats(1.0f, 0.0f);
    // The kick is the zero normal times 6, so the ball stops dead.
    ball.collide(kicker, match);
    EXPECT_EQ(ball.velocity.x, 0.0f);
    EXPECT_EQ(ball.velocity.y, 0.0f);
}

TEST(BallTest, SquashesOnEveryBounceAndRecoversInTwentySteps) {
    RecordingMatch match;
    Ball ball(TwoFloats(640.0f, 70.0f));
    auto wall = std::make_shared<Wall>(TwoFloats(640.0f, 46.0f), L"Wall");
    // Every bounce sets squash to 0.66 and restarts its tween from 0.
    ball.collide(wall, match);
    EXPECT_EQ(ball.squash.x, 0.66f);
    EXPECT_EQ(ball.squash.y, 0.66f);
    EXPECT_EQ(ball.squashTween.progress, 0.0f);

    ball.update();
    // The log easing jumps most of the way early: 0.66 + 0.34 * f(0.05).
    EXPECT_GT(ball.squash.x, 0.66f + 0.34f * 0.05f);
    // Each step adds 0.05 to the tween, so after 19 steps it stands at 0.95.
    for (int i = 1; i < 19; ++i) ball.update();
    EXPECT_LT(ball.squashTween.progress, 1.0f);
    EXPECT_LT(ball.squash.x, 1.0f);
    // The twentieth step reaches exactly 1, and squash lands on exactly 1.
    ball.update();
    EXPECT_EQ(ball.squashTween.progress, 1.0f);
    EXPECT_EQ(ball.squash.x, 1.0f);
    EXPECT_EQ(ball.squash.y, 1.0f);

    // A bounce in mid-recovery squashes afresh.
    ball.collide(wall, match);
    ball.update();
    // One step after a bounce the tween is at 0.05; a second bounce puts it back to 0.
    ball.collide(wall, match);
    EXPECT_EQ(ball.squash.x, 0.66f);
    EXPECT_EQ(ball.squashTween.progress, 0.0f);
}

TEST(BallTest, BurnsAndThrowsSparksOnlyAboveSpeedFactorTwoPointSevenFour) {
    // The shared generator's counter goes up once per draw, so zeroing it lets each check count
    // the values the sparks took.
    RandomGenerator& random = RandomGenerator::instance();

    Ball calm(TwoFloats(640.0f, 376.0f));
    calm.setSpeedFromLevel(0.87f);  // 2.74: not yet burning
    // setSpeedFromLevel maps a level to 1 + 2 × level: 0.87 gives 2.74 here, 0.9 gives 2.8 below,
    // and 1.0 gives 3 in later tests.
    EXPECT_FLOAT_EQ(calm.speedFactor, 2.74f);
    random.counter = 0;
    for (int i = 0; i < 20; ++i) calm.update();
    EXPECT_EQ(random.counter, 0);
    // Without burning, the flame counter never leaves its starting 7 and the colour swing stays at
    // 0.
    EXPECT_EQ(calm.flameCounter, 7);
    EXPECT_EQ(calm.sparkMix, 0.0f);

    Ball ball(TwoFloats(640.0f, 376.0f));
    ball.setSpeedFromLevel(0.9f);
    EXPECT_FLOAT_EQ(ball.speedFactor, 2.8f);
    random.counter = 0;
    ball.update();  // counter 6: a burst of 8 sparks, two draws each
    EXPECT_EQ(ball.flameCounter, 6);
    // Bursts fall only at counter values 6 and 3, each taking 8 sparks × 2 draws = 16.
    EXPECT_EQ(random.counter, 16);
    ASSERT_EQ(ball.sparks.particles.size(), 8u);
    // The first burst is in colour B, the swing's start.
    EXPECT_EQ(ball.sparks.startColour.x, 0.53f);
    ball.update();  // 5
    ball.update();  // 4
    EXPECT_EQ(random.counter, 16);
    ball.update();  // 3: the second burst
    EXPECT_EQ(random.counter, 32);
    for (int i = 0; i < 3; ++i) ball.update();  // 2, 1, then 0: next frame, back to 7
    EXPECT_EQ(ball.flameFrame, 1);
    EXPECT_EQ(ball.flameCounter, 7);
    EXPECT_EQ(random.counter, 32);
    // Seven steps in; the tenth swaps the two colours and starts again.
    EXPECT_NEAR(ball.sparkMix, 0.7f, 1e-6f);
    for (int i = 0; i < 3; ++i) ball.update();
    EXPECT_EQ(ball.sparkMix, 0.0f);
    EXPECT_EQ(ball.sparkColourA.x, 0.53f);
    EXPECT_EQ(ball.sparkColourB.y, 0.75f);

    // The frames run round: six frames of seven steps each.
    for (int i = 0; i < 7 * 5; ++i) ball.update();
    EXPECT_EQ(ball.flameFrame, 0);

    // Sparks still age after the ball has slowed down.
    ball.slowAfterGoal();
    EXPECT_EQ(ball.speedFactor, 0.25f);
    // 200 slow steps are enough for every spark to age out.
    for (int i = 0; i < 200; ++i) ball.update();
    EXPECT_TRUE(ball.sparks.particles.empty());
}

TEST(BallTest, ResetStopsTheBallButKeepsSquashAndFlame) {
    RecordingMatch match;
    Ball ball(TwoFloats(640.0f, 376.0f));
    // At factor 3 and with this velocity the ball burns, so it has sparks before the reset.
    ball.setSpeedFromLevel(1.0f);
    ball.velocity = TwoFloats(4.0f, 1.0f);
    for (int i = 0; i < 5; ++i) ball.update();
    auto wall = std::make_shared<Wall>(TwoFloats(ball.pos.x, ball.pos.y - 20.0f), L"Wall");
    // A wall 20 units straight above sets squash to 0.66, which the reset has to keep.
    ball.collide(wall, match);
    const int frame = ball.flameFrame;
    const int counter = ball.flameCounter;

    ball.reset(TwoFloats(100.0f, 200.0f));
    EXPECT_EQ(ball.pos.x, 100.0f);
    EXPECT_EQ(ball.pos.y, 200.0f);
    EXPECT_EQ(ball.velocity.x, 0.0f);
    EXPECT_EQ(ball.velocity.y, 0.0f);
    EXPECT_EQ(ball.speedFactor, 1.0f);
    for (const TwoFloats& p : ball.trailPoints) EXPECT_EQ(p.y, 200.0f);
    EXPECT_EQ(ball.squash.x, 0.66f);
    EXPECT_EQ(ball.flameFrame, frame);
    EXPECT_EQ(ball.flameCounter, counter);
    EXPECT_FALSE(ball.sparks.particles.empty());
}

TEST(BallTest, KeepInArenaHoldsTheCentreInsideTheBordersAndTheGoalBand) {
    struct Case {
        TwoFloats at;
        TwoFloats expected;
    };
    // Limits traced from these cases: away from the goals the centre is held to x in [76, 1204]
    // and y in [76, 676]. While y lies from kGoalTop + 12 to kGoalTop + 128 inclusive, x may reach
    // 36 and 1244, and y is held within kGoalTop + 12.5 to kGoalTop + 127.5.
    const Case cases[] = {
        {{640.0f, 360.0f}, {640.0f, 360.0f}},
        {{640.0f, 10.0f}, {640.0f, 76.0f}},
        {{640.0f, 700.0f}, {640.0f, 676.0f}},
        {{70.0f, kGoalTop + 50.0f}, {70.0f, kGoalTop + 50.0f}},  // in the goal band
        {{70.0f, kGoalTop + 5.0f}, {76.0f, kGoalTop + 5.0f}},    // above the band
        {{10.0f, kGoalTop + 50.0f}, {36.0f, kGoalTop + 50.0f}},
        {{1275.0f, kGoalTop + 60.0f}, {1244.0f, kGoalTop + 60.0f}},
        {{1230.0f, 200.0f}, {1204.0f, 200.0f}},
        {{30.0f, kGoalTop + 12.0f}, {36.0f, kGoalTop + 12.5f}},  // exactly on the band's edges
        {{30.0f, kGoalTop + 128.0f}, {36.0f, kGoalTop + 127.5f}},
        {{30.0f, kGoalTop + 11.9f}, {76.0f, kGoalTop + 11.9f}},
        {{30.0f, kGoalTop + 128.1f}, {76.0f, kGoalTop + 128.1f}},
        {{0.0f, 0.0f}, {76.0f, 76.0f}},
    };
    for (const Case& c : cases) {
        Ball ball(c.at);
        ball.keepInArena(kArena);
        // Streaming the starting point names the failing case.
        EXPECT_EQ(ball.pos.x, c.expected.x) << c.at.x << ", " << c.at.y;
        EXPECT_EQ(ball.pos.y, c.expected.y) << c.at.x << ", " << c.at.y;
    }

    // Another drawing height moves the goal band with it.
    Ball tall(TwoFloats(40.0f, 500.0f));
    // At 960 high the band starts at 432, so y 500 lies inside it and x 40, beyond 36, stays put;
    // in a 720-high arena the same point would be pushed to x 76.
    tall.keepInArena(TwoFloats(1280.0f, 960.0f));  // gTop 432
    EXPECT_EQ(tall.pos.x, 40.0f);
    EXPECT_EQ(tall.pos.y, 500.0f);
}

}  // namespace
