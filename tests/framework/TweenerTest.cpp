// The four easing templates over float, TwoFloats and ThreeFloats.
#include <gtest/gtest.h>

#include <memory>

#include "framework/FloatTuples.h"
#include "framework/Tweener.h"

namespace {

// One tag for each easing template, so that a test can loop over all four.
enum class Curve { Linear, Cosine, Log, ArcCosine };

// All four are returned as Tweener<float>, the base of the other three, and the tests use only its
// members. The final return is reached only for a value outside the enum.
std::unique_ptr<Tweener<float>> make(Curve curve, float* target, float speed) {
    switch (curve) {
        case Curve::Linear: return std::make_unique<Tweener<float>>(target, speed);
        case Curve::Cosine: return std::make_unique<STweener<float>>(target, speed);
        case Curve::Log: return std::make_unique<LogTweener<float>>(target, speed);
        case Curve::ArcCosine: return std::make_unique<RotSTweener<float>>(target, speed);
    }
    return nullptr;
}

const Curve allCurves[] = {Curve::Linear, Curve::Cosine, Curve::Log, Curve::ArcCosine};

}  // namespace

TEST(Tweener, FirstStepAndEndOfATenStepMove) {
    struct Case {
        Curve curve;
        float afterOne;
        float tolerance;  // the values are known to six significant digits
        float atHalf;     // after five updates, p = 0.5
    } cases[] = {
        {Curve::Linear, 1.0f, 0.0f, 5.0f},
        {Curve::Cosine, 0.244717f, 1e-6f, 5.0f},
        {Curve::Log, 2.4999998f, 0.0f, 7.5f},
        {Curve::ArcCosine, 2.04833f, 5e-6f, 5.0f},
    };
    for (const Case& c : cases) {
        float value = 0.0f;
        auto tweener = make(c.curve, &value, 0.1f);
        // restart only records the start and end of the move; the target is first written by the
        // next update.
        tweener->restart(10.0f);
        EXPECT_EQ(value, 0.0f) << "restart writes nothing";
        tweener->update(1.0f);
        EXPECT_NEAR(value, c.afterOne, c.tolerance) << static_cast<int>(c.curve);
        for (int i = 1; i < 5; ++i) tweener->update(1.0f);
        EXPECT_NEAR(value, c.atHalf, 2e-6f) << static_cast<int>(c.curve);
        for (int i = 5; i < 10; ++i) tweener->update(1.0f);
        // After ten updates progress is exactly 1 and the value is exactly the target, and extra
        // updates keep it there.
        EXPECT_EQ(tweener->progress, 1.0f);
        EXPECT_EQ(value, 10.0f) << static_cast<int>(c.curve);
        tweener->update(1.0f);
        tweener->update(1.0f);
        EXPECT_EQ(value, 10.0f) << static_cast<int>(c.curve);
    }
}

// Progress adds speed once per update in single precision. Summing 0.01 in float falls just short
// of 1 after 100 steps, so 101 are needed; 0.0075 takes 134 (133.3 rounded up). The counts are the
// same for every curve, and the cap of 1000 stops a move that never ends.
TEST(Tweener, StepCountsFollowTheSinglePrecisionSum) {
    struct Case {
        float speed;
        int steps;
    } cases[] = {{0.05f, 20}, {0.1f, 10}, {0.2f, 5}, {0.0075f, 134}, {0.02f, 51}, {0.01f, 101}};
    for (Curve curve : allCurves) {
        for (const Case& c : cases) {
            float value = 3.0f;
            auto tweener = make(curve, &value, c.speed);
            tweener->restart(-7.0f);
            int steps = 0;
            while (tweener->progress < 1.0f && steps < 1000) {
                tweener->update(1.0f);
                ++steps;
            }
            EXPECT_EQ(steps, c.steps) << c.speed;
            EXPECT_EQ(value, -7.0f) << c.speed;
        }
    }
}

// restart takes the target's current value as the new start and resets progress, so an owner's
// change made after a move counts. At speed 0.5 the new move takes two updates.
TEST(Tweener, RestartStartsFromTheCurrentValue) {
    for (Curve curve : allCurves) {
        float value = 0.0f;
        auto tweener = make(curve, &value, 0.5f);
        tweener->restart(10.0f);
        tweener->update(1.0f);
        tweener->update(1.0f);
        ASSERT_EQ(value, 10.0f);
        value = 4.0f;  // the owner moved the value after the move ended
        tweener->restart(20.0f);
        EXPECT_EQ(tweener->from, 4.0f);
        EXPECT_EQ(tweener->progress, 0.0f);
        tweener->update(1.0f);
        EXPECT_GT(value, 4.0f);
        EXPECT_LT(value, 20.0f);
        tweener->update(1.0f);
        EXPECT_EQ(value, 20.0f);
    }
}

// Progress is a public field. At 1, each update writes the end value and overwrites any change by
// the owner. Below 0, the target is not written and progress still advances by speed times the
// step, so -3 + 0.1 gives -2.9.
TEST(Tweener, ProgressSetByTheOwner) {
    for (Curve curve : allCurves) {
        float value = 1.0f;
        auto tweener = make(curve, &value, 0.1f);
        tweener->restart(5.0f);
        // Stopped: each update writes the end value.
        tweener->progress = 1.0f;
        tweener->update(1.0f);
        EXPECT_EQ(value, 5.0f);
        value = 8.0f;
        tweener->update(1.0f);
        EXPECT_EQ(value, 5.0f);
        // Waiting: the target keeps what its owner wrote.
        tweener->progress = -3.0f;
        value = 42.0f;
        tweener->update(1.0f);
        EXPECT_EQ(value, 42.0f);
        EXPECT_FLOAT_EQ(tweener->progress, -2.9f);
    }
}

// The delay is subtracted from progress at restart, so speed 0.5 with delay 1 gives -1. The third
// update reaches 0.5, which on the linear curve is halfway from 0 to 2, so the value is 1.
TEST(Tweener, DelayHoldsTheMoveBack) {
    float value = 0.0f;
    Tweener<float> tweener(&value, 0.5f);
    tweener.delay = 1.0f;
    tweener.restart(2.0f);
    EXPECT_EQ(tweener.progress, -1.0f);
    tweener.update(1.0f);  // -0.5
    EXPECT_EQ(value, 0.0f);
    tweener.update(1.0f);  // 0: writes the start value
    EXPECT_EQ(value, 0.0f);
    tweener.update(1.0f);
    EXPECT_EQ(value, 1.0f);
}

// Every curve maps 0 to 0 and 1 to 1. At the middle only the log curve is ahead of linear, at
// 0.75.
TEST(Tweener, CurvesAtTheEndsAndTheMiddle) {
    struct Case {
        float (*curve)(float);
        float atHalf;
    } cases[] = {
        {tween::linear, 0.5f}, {tween::cosine, 0.5f}, {tween::logCurve, 0.75f}, {tween::arcCosine, 0.5f}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.curve(0.0f), 0.0f);
        EXPECT_EQ(c.curve(1.0f), 1.0f);
        EXPECT_NEAR(c.curve(0.5f), c.atHalf, 1e-6f);
    }
    // The log curve stays within 1e-7 of 3p / (2p + 1).
    for (int i = 0; i <= 100; ++i) {
        float p = static_cast<float>(i) / 100.0f;
        // The reference is computed in double, and the tolerance is 2e-7.
        EXPECT_NEAR(tween::logCurve(p), 3.0 * p / (2.0 * p + 1.0), 2e-7) << p;
    }
}

TEST(Tweener, TuplesMoveComponentByComponent) {
    TwoFloats position(0.0f, 100.0f);
    STweener<TwoFloats> move(&position, 0.1f);
    move.restart(TwoFloats(10.0f, 0.0f));
    move.update(1.0f);
    EXPECT_NEAR(position.x, 0.244717f, 1e-6f);
    EXPECT_NEAR(position.y, 97.55283f, 1e-4f);
    for (int i = 0; i < 9; ++i) move.update(1.0f);
    EXPECT_EQ(position.x, 10.0f);
    EXPECT_EQ(position.y, 0.0f);

    ThreeFloats colour(1.0f, 0.0f, 0.5f);
    Tweener<ThreeFloats> fade(&colour, 0.25f);
    fade.restart(ThreeFloats(0.0f, 1.0f, 0.5f));
    fade.update(1.0f);
    EXPECT_EQ(colour.x, 0.75f);
    EXPECT_EQ(colour.y, 0.25f);
    EXPECT_EQ(colour.z, 0.5f);

    TwoFloats slide(0.0f, 0.0f);
    LogTweener<TwoFloats> announce(&slide, 0.1f);
    announce.restart(TwoFloats(10.0f, -10.0f));
    announce.update(1.0f);
    EXPECT_EQ(slide.x, 2.4999998f);
    EXPECT_EQ(slide.y, -2.4999998f);
}

// The constructor reads the target as both start and end, with progress and delay at 0, so an
// update writes the same value back. Destruction does not write the target.
TEST(Tweener, NewTweenerHoldsTheTargetAndDestructionLeavesIt) {
    float value = 7.0f;
    {
        RotSTweener<float> tweener(&value, 0.2f);
        EXPECT_EQ(tweener.from, 7.0f);
        EXPECT_EQ(tweener.to, 7.0f);
        EXPECT_EQ(tweener.progress, 0.0f);
        EXPECT_EQ(tweener.delay, 0.0f);
        tweener.update(1.0f);
        EXPECT_EQ(value, 7.0f);
        value = 3.0f;
    }
    EXPECT_EQ(value, 3.0f);
}
