// The stereo feedback delay on buffers the test owns.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "sound/DelayEffect.h"

namespace {

std::unique_ptr<DelayEffect> engineDelay() {
    auto delay = std::make_unique<DelayEffect>();
    delay->setDelay(0.25f);
    delay->setFeedback(0.66f);
    delay->setMix(0.125f);
    return delay;
}

// Runs frames through the effect in calls of 512 frames.
void run(DelayEffect& delay, std::vector<float>& frames) {
    const uint32_t total = static_cast<uint32_t>(frames.size() / 2);
    for (uint32_t at = 0; at < total; at += 512) delay.process(frames.data() + 2 * at, std::min<uint32_t>(512, total - at));
}

}  // namespace

TEST(DelayEffect, FirstFrameIsDryAndNeverComesBack) {
    auto delay = engineDelay();
    std::vector<float> frames(2 * 4 * 11025, 0.0f);
    frames[0] = 1.0f;
    run(*delay, frames);
    EXPECT_FLOAT_EQ(frames[0], 0.875f);
    EXPECT_EQ(frames[1], 0.0f);
    for (size_t i = 2; i < frames.size(); ++i) ASSERT_EQ(frames[i], 0.0f) << "sample " << i;
}

// An impulse entering at frame k is heard 11024 frames later at 0.125, then
// every 11025 frames, 0.66 times weaker each time. k = 1 is the ring's first
// slot, which the tap after the last slot reads.
TEST(DelayEffect, ImpulseRepeatsEveryCycleWithFeedback) {
    for (long k : {1L, 2L, 5000L, 11025L, 11026L + 300L}) {
        SCOPED_TRACE(k);
        auto delay = engineDelay();
        const long cycles = 4;
        std::vector<float> frames(2 * (k + 11024 + cycles * 11025 + 10), 0.0f);
        frames[2 * k] = 1.0f;
        run(*delay, frames);
        EXPECT_FLOAT_EQ(frames[2 * k], 0.875f);
        float line = 1.0f;
        for (long frame = 0; frame < static_cast<long>(frames.size() / 2); ++frame) {
            ASSERT_EQ(frames[2 * frame + 1], 0.0f) << "right stays silent, frame " << frame;
            if (frame == k) continue;
            const long since = frame - k - 11024;
            if (since >= 0 && since % 11025 == 0) {
                ASSERT_EQ(frames[2 * frame], 0.125f * line) << "frame " << frame;
                line = line * 0.66f;
            } else {
                ASSERT_EQ(frames[2 * frame], 0.0f) << "frame " << frame;
            }
        }
    }
}

TEST(DelayEffect, ZeroFramesChangeNothingAndNoFeedbackIsHeardOnce) {
    auto delay = engineDelay();
    std::vector<float> frames(2 * 600, 0.0f);
    run(*delay, frames);
    const float pos = delay->getWritePos();
    float sentinel[2] = {3.0f, 4.0f};
    delay->process(sentinel, 0);
    EXPECT_EQ(sentinel[0], 3.0f);
    EXPECT_EQ(sentinel[1], 4.0f);
    EXPECT_EQ(delay->getWritePos(), pos);

    auto once = engineDelay();
    once->setFeedback(0.0f);
    std::vector<float> impulse(2 * 40000, 0.0f);
    impulse[2 * 10 + 1] = 1.0f;
    run(*once, impulse);
    int heard = 0;
    for (size_t i = 0; i < impulse.size(); ++i)
        if (i != 2 * 10 + 1 && impulse[i] != 0.0f) ++heard;
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(impulse[2 * (10 + 11024) + 1], 0.125f);
}

// A delay of 0 or beyond the lines is held within them: the write position
// keeps wrapping inside the line.
TEST(DelayEffect, DelayLengthStaysWithinTheLines) {
    for (float seconds : {0.0f, -1.0f, 10.0f, NAN}) {
        SCOPED_TRACE(seconds);
        auto delay = std::make_unique<DelayEffect>();
        delay->setDelay(seconds);
        delay->setFeedback(0.5f);
        std::vector<float> frames(2 * 200000, 0.25f);
        run(*delay, frames);
        EXPECT_GE(delay->getWritePos(), 0.0f);
        EXPECT_LE(delay->getWritePos(), static_cast<float>(DelayEffect::lineLength - 1));
        for (float v : frames) ASSERT_TRUE(std::isfinite(v));
    }
}
