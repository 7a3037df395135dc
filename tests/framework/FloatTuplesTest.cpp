// Tuple operations and the process-wide random generator.
#include <gtest/gtest.h>

#include <cstdint>

#include "framework/FloatTuples.h"
#include "framework/RandomGenerator.h"

// Each case is divided by its length, so (3, 4) becomes (0.6, 0.8) because its length is 5, and
// (0, -2) becomes (0, -1). The zero vector must come back as (0, 0) rather than NaN.
TEST(FloatTuples, NormalisedCases) {
    struct Case {
        TwoFloats in;
        TwoFloats out;
    } cases[] = {
        {{3.0f, 4.0f}, {0.6f, 0.8f}},
        {{0.0f, 0.0f}, {0.0f, 0.0f}},
        {{0.0f, -2.0f}, {0.0f, -1.0f}},
        {{-5.0f, 0.0f}, {-1.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        TwoFloats n = c.in.normalised();
        // EXPECT_FLOAT_EQ allows a few units in the last place, because 0.6 and 0.8 are not exact
        // in float; the streamed input identifies the failing case.
        EXPECT_FLOAT_EQ(n.x, c.out.x) << c.in.x << "," << c.in.y;
        EXPECT_FLOAT_EQ(n.y, c.out.y) << c.in.x << "," << c.in.y;
    }
    // Tiny vectors whose squared length underflows to 0 give (0, 0), not NaN.
    TwoFloats tiny = TwoFloats(1e-30f, 1e-30f).normalised();
    EXPECT_EQ(tiny.x, 0.0f);
    EXPECT_EQ(tiny.y, 0.0f);
}

// A scalar on the left is applied to every component, and all of these results are exact in
// binary, so EXPECT_EQ is used.
TEST(FloatTuples, ScalarOperators) {
    TwoFloats sum = 1.5f + TwoFloats(1.0f, 2.0f);
    EXPECT_EQ(sum.x, 2.5f);
    EXPECT_EQ(sum.y, 3.5f);
    TwoFloats scaled = 2.0f * TwoFloats(1.5f, -3.0f);
    EXPECT_EQ(scaled.x, 3.0f);
    EXPECT_EQ(scaled.y, -6.0f);
    ThreeFloats colour = 0.5f * ThreeFloats(1.0f, 0.5f, 0.25f);
    EXPECT_EQ(colour.x, 0.5f);
    EXPECT_EQ(colour.y, 0.25f);
    EXPECT_EQ(colour.z, 0.125f);
}

// The generator is a single process-wide object and every test here overwrites its counter, so the
// counter is saved before each test and put back after it.
class RandomGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override { saved = RandomGenerator::instance().counter; }
    void TearDown() override { RandomGenerator::instance().counter = saved; }
    int32_t saved = 0;
};

TEST_F(RandomGeneratorTest, WorkedValues) {
    RandomGenerator& random = RandomGenerator::instance();
    struct Case {
        int32_t before;  // the counter becomes before + 1
        float u;
        int below10;
        int below6;
    } cases[] = {
        {0, 0.38681346f, 3, 2},
        {1, 0.64681643f, 6, 3},
        {999, 0.97805291f, 9, 5},
    };
    for (const Case& c : cases) {
        // The counter is set back before each operation, so all three operations in a case work
        // from the same draw.
        random.counter = c.before;
        EXPECT_EQ(random.nextFloat(), c.u) << c.before;
        EXPECT_EQ(random.counter, c.before + 1);
        random.counter = c.before;
        EXPECT_EQ(random.nextBelow(10), c.below10) << c.before;
        random.counter = c.before;
        EXPECT_EQ(random.nextBelow(6), c.below6) << c.before;
    }
}

TEST_F(RandomGeneratorTest, ThreeDrawsFromZeroAndCounterSharedByAllOperations) {
    RandomGenerator& random = RandomGenerator::instance();
    random.counter = 0;
    EXPECT_EQ(random.nextFloat(), 0.38681346f);
    EXPECT_EQ(random.nextFloat(), 0.64681643f);
    EXPECT_EQ(random.nextFloat(), 0.37140739f);
    EXPECT_EQ(random.counter, 3);
    // nextBelow draws from the same counter, one step per call, n = 0 too.
    random.nextBelow(10);
    random.nextBelow(0);
    EXPECT_EQ(random.counter, 5);
    EXPECT_EQ(&random, &RandomGenerator::instance());
}

// Stepping past INT32_MAX wraps the counter to INT32_MIN, and the draw there still lies within [0,
// 1].
TEST_F(RandomGeneratorTest, CounterWrapsRound) {
    RandomGenerator& random = RandomGenerator::instance();
    random.counter = INT32_MAX;
    float u = random.nextFloat();
    EXPECT_EQ(random.counter, INT32_MIN);
    EXPECT_GE(u, 0.0f);
    EXPECT_LE(u, 1.0f);
}

// Finds a counter value whose draw is exactly 1 (the hash gives 0) by
// searching the counter space once; the hash is cheap.
static bool findCounterForOne(int32_t& found) {
    RandomGenerator& random = RandomGenerator::instance();
    // The loop variable is 64-bit so that it can reach INT32_MAX and then stop; a 32-bit variable
    // would overflow on the last increment. The loop can take up to 2^32 draws.
    for (int64_t start = INT32_MIN; start <= INT32_MAX; ++start) {
        random.counter = static_cast<int32_t>(start);
        if (random.nextFloat() == 1.0f) {
            found = static_cast<int32_t>(start);
            return true;
        }
    }
    return false;
}

// nextBelow(1) must give 0 on every draw. For each larger n, every result must lie in [0, n), and
// n - 1 must appear at least once in 20000 draws.
TEST_F(RandomGeneratorTest, NextBelowNeverReturnsN) {
    RandomGenerator& random = RandomGenerator::instance();
    random.counter = 12345;
    for (int i = 0; i < 20000; ++i) EXPECT_EQ(random.nextBelow(1), 0);
    for (int n : {2, 6, 10, 1000}) {
        random.counter = -777;
        int seenHigh = 0;
        for (int i = 0; i < 20000; ++i) {
            int v = random.nextBelow(n);
            ASSERT_GE(v, 0);
            ASSERT_LT(v, n);
            if (v == n - 1) ++seenHigh;
        }
        EXPECT_GT(seenHigh, 0) << n;
    }
    EXPECT_EQ(random.nextBelow(0), 0);

    int32_t one = 0;
    ASSERT_TRUE(findCounterForOne(one));
    // When the draw is exactly 1, the result is n - 1 and not n, up to INT32_MAX. The list
    // includes 16777217 (2^24 + 1), the first integer that float cannot hold exactly.
    for (int n : {1, 2, 6, 10, 4096, 100000, 16777217, INT32_MAX}) {
        random.counter = one;
        EXPECT_EQ(random.nextBelow(n), n - 1) << n;
    }
}
