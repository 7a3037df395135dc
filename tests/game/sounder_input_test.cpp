// Samples no microphone gives, through the engine's process: JACK hands the
// engine whatever float another client writes. Each case runs on an engine
// of its own: such a sample on both players' channels amid silence, and once
// more one delay length (11025 frames) later, so that it meets its own
// return in the delay line; echoes run all the while, so the rings are heard
// when they replay it; three seconds of output, through several returns.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "sounder_probe.h"

namespace {

const float inf = std::numeric_limits<float>::infinity();
const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float largest = std::numeric_limits<float>::max();
const float tiniest = std::numeric_limits<float>::denorm_min();

// The level a peak follower holds `frames` silent frames after `level`.
float fallen(float level, int64_t frames) {
    for (int64_t i = 0; i < frames && level > 0.0f; ++i) {
        level -= 0.00001f;
        if (level < 0.0f) level = 0.0f;
    }
    return level;
}

// Silent frames until a level falls to 0.
int64_t fallFrames(float level) {
    int64_t frames = 0;
    for (; level > 0.0f; ++frames) level = fallen(level, 1);
    return frames;
}

}  // namespace

TEST(SounderInput, SamplesNoMicrophoneGivesLeaveTheOutputFiniteAndTheLevelFallsBack) {
    struct Case {
        const char* what;
        float sample;
        float level;     // the players' level on the frame of the sample
        float recorded;  // what the rings keep of it
    };
    const Case cases[] = {
        {"NaN", notANumber, 0.0f, 0.0f},
        {"+infinity", inf, 0.0f, 0.0f},
        {"-infinity", -inf, 0.0f, 0.0f},
        // Finite, so heard as they are; the level stays within full scale.
        {"denormal 1e-40", 1e-40f, 1e-40f, 1e-40f},
        {"smallest denormal, negative", -tiniest, tiniest, -tiniest},
        {"2, beyond full scale", 2.0f, 1.0f, 2.0f},
        {"1e30", 1e30f, 1.0f, 1e30f},
        {"-1e30", -1e30f, 1.0f, -1e30f},
        // Beyond an eighth of the largest float the rings keep that bound,
        // which the delay line's feedback cannot take past the largest float.
        {"largest float", largest, 1.0f, largest / 8.0f},
        {"-largest float", -largest, 1.0f, -largest / 8.0f},
    };
    const uint32_t chunk = 512;
    const int64_t at = 100;  // the frame of the first sample, in the first buffer
    const int64_t again = at + 11025;
    const int64_t frames = 3 * 44100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = makeSounder();
        s->setBlueChannel(1);
        QuorrelSounderProbe probe(*s);
        std::vector<float> in(2 * chunk), out(2 * chunk);
        long nonFinite = 0;
        bool levelsFollowed = true;
        for (int64_t first = 0; first < frames; first += chunk) {
            std::fill(in.begin(), in.end(), 0.0f);
            for (int64_t f : {at, again})
                if (f >= first && f < first + chunk) in[2 * (f - first)] = in[2 * (f - first) + 1] = c.sample;
            s->playVoiceEcho(1.0f, 0.5f);
            s->process(in.data(), out.data(), chunk);
            for (float v : out) nonFinite += std::isfinite(v) ? 0 : 1;
            if (first == 0) {
                EXPECT_EQ(probe.redRing(at), c.recorded);
                EXPECT_EQ(probe.blueRing(at), c.recorded);
            }
            // As after silence: frame for frame from the sample's level.
            const int64_t last = first + chunk - 1;
            const float expected = fallen(c.level, last - (last >= again ? again : at));
            if (levelsFollowed && (s->redLevel.load() != expected || s->blueLevel.load() != expected)) {
                ADD_FAILURE() << "after frame " << last << " the levels are " << s->redLevel.load()
                              << " and " << s->blueLevel.load() << ", not " << expected;
                levelsFollowed = false;
            }
        }
        EXPECT_EQ(nonFinite, 0) << "non-finite output samples";
        if (levelsFollowed) {
            EXPECT_LT(again + fallFrames(c.level), frames) << "the level reached 0 within the run";
            EXPECT_EQ(s->redLevel.load(), 0.0f);
            EXPECT_EQ(s->blueLevel.load(), 0.0f);
        }
    }
}
