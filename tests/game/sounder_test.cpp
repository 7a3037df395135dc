// The sound engine driven through process on buffers the test owns: the
// players' levels and rings, the echoes and their envelopes, the one-shots on
// the 128 voices, the filing of sounds, and the refill thread's lifetime.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "SoundTestSupport.h"
#include "TestSupport.h"
#include "sound/VorbisfileLoader.h"
#include "sounder_probe.h"

namespace {

// The dry share of the delay: what a voice or echo adds comes out at 7/8
// until the delay line returns it 11024 frames later.
const float dry = 0.875f;

// Gives the input sample for an absolute frame of the whole run and one channel; runFrames asks it
// for every channel of every frame before each buffer is processed.
typedef std::function<float(int64_t frame, int channel)> InputFn;
// Called with the run's frame index at the start of each buffer, after that buffer's input is
// filled and before process sees it, so a test can act on an exact buffer boundary.
typedef std::function<void(int64_t firstFrame)> BeforeFn;

// Runs `frames` frames through process in buffers of `chunk` frames with the
// given input (stride channels per frame) and returns the output.
std::vector<float> runFrames(QuorrelSounder& s, int64_t frames, uint32_t chunk, int stride, const InputFn& input,
                             const BeforeFn& before = BeforeFn()) {
    // Output is interleaved stereo, two floats a frame, starting at zero; each buffer writes only
    // its own slice starting at float 2 * at.
    std::vector<float> out(2 * frames, 0.0f);
    std::vector<float> in;
    for (int64_t at = 0; at < frames; at += chunk) {
        // The last buffer may be short: 1000 frames in chunks of 512 run as 512 and then 488.
        const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(chunk, frames - at));
        // With a stride of zero or less the buffer still holds n floats, so process gets a
        // non-null pointer; the channel loop then never runs and the floats stay zero.
        in.assign(static_cast<size_t>(n) * (stride > 0 ? stride : 1), 0.0f);
        for (uint32_t i = 0; i < n; ++i)
            for (int c = 0; c < stride; ++c) in[i * stride + c] = input(at + i, c);
        if (before) before(at);
        s.process(in.data(), out.data() + 2 * at, n);
    }
    return out;
}

// Zero on every channel of every frame, in the shape of an InputFn.
float silence(int64_t, int) { return 0.0f; }

// A wide path with backslashes, as the game hands paths around.
std::wstring widePath(const std::string& path) {
    std::wstring wide;
    // Each slash becomes a backslash; every other byte widens through unsigned char, so bytes
    // above 127 do not turn into negative wide values.
    for (char c : path) wide += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    return wide;
}

std::wstring gameSound(const std::string& name) {
    // For "Whisper00" this is the build directory's bin/sounds/Whisper00.ogg, with every slash
    // turned into a backslash.
    return widePath(std::string(VQ_BINARY_DIR) + "/bin/sounds/" + name + ".ogg");
}

// The level a peak follower holds `frames` frames after `start` in silence.
float fallen(float start, int64_t frames) {
    // The tests compare the engine's levels to this with exact equality, so the steps must match
    // the follower float for float: take 0.00001 each frame, clamp at zero, and stop once zero is
    // reached.
    float level = start;
    for (int64_t i = 0; i < frames; ++i) {
        if (level <= 0.0f) return 0.0f;
        level -= 0.00001f;
        if (level < 0.0f) level = 0.0f;
    }
    return level;
}

}  // namespace

// [SECTION] Levels and rings

TEST(SounderLevels, AFreshEngineIsSilentAndStartsFromItsDefaults) {
    auto s = makeSounder();
    EXPECT_EQ(s->getName(), "QuorrelSounder");
    EXPECT_EQ(s->inputChannelCount.load(), 2);
    EXPECT_FALSE(s->immediateEcho.load());
    // The output starts at 0.7, so every sample of every call must be written with zero for the
    // checks to pass.
    std::vector<float> in(2 * 512, 0.0f), out(2 * 512, 0.7f);
    for (int i = 0; i < 10; ++i) {
        s->process(in.data(), out.data(), 512);
        for (float v : out) ASSERT_EQ(v, 0.0f);
    }
    EXPECT_EQ(s->redLevel.load(), 0.0f);
    EXPECT_EQ(s->blueLevel.load(), 0.0f);
}

TEST(SounderLevels, PeakJumpsUpAtOnceThenFallsByOneHundredThousandthAFrameToZero) {
    auto s = makeSounder();
    // Red reads channel 0 unless told otherwise; blue moves to channel 1 here, which is where the
    // -0.5 goes.
    s->setBlueChannel(1);
    std::vector<float> in = {0.8f, -0.5f}, out(2);
    s->process(in.data(), out.data(), 1);
    EXPECT_EQ(s->redLevel.load(), 0.8f);
    EXPECT_EQ(s->blueLevel.load(), 0.5f);  // the magnitude; the ring keeps the sign
    QuorrelSounderProbe probe(*s);
    EXPECT_EQ(probe.blueRing(0), -0.5f);

    int64_t zeroAfter = 0;
    // Steps one frame at a time until the level reaches zero; from 0.8 at 0.00001 a frame that is
    // about 80000 frames, near 80000 / 44100 = 1.81 s.
    for (float level = 0.8f; level > 0.0f; ++zeroAfter) level = fallen(level, 1);
    // About 1.8 s at 44100 Hz.
    EXPECT_NEAR(static_cast<double>(zeroAfter) / 44100.0, 1.81, 0.01);

    int64_t done = 0;
    // Runs a further second past zero to show the level stays there.
    while (done < zeroAfter + 44100) {
        runFrames(*s, 512, 512, 2, silence);
        done += 512;
        // Checked at every 512-frame boundary against the same fall computed in one go from the
        // start level.
        ASSERT_EQ(s->redLevel.load(), fallen(0.8f, done)) << "after " << done << " frames";
        ASSERT_EQ(s->blueLevel.load(), fallen(0.5f, done));
    }
    EXPECT_EQ(s->redLevel.load(), 0.0f);

    // A louder sample in the middle of a fall lifts the level again.
    in = {0.25f, 0.0f};
    // From zero, 0.25 lifts the level at once; the next sample, 0.1, is lower, so the level only
    // falls one step, to 0.25 - 0.00001.
    s->process(in.data(), out.data(), 1);
    in = {0.1f, 0.0f};
    s->process(in.data(), out.data(), 1);
    EXPECT_EQ(s->redLevel.load(), 0.25f - 0.00001f);
}

TEST(SounderLevels, RingsRecordTheRawSamplesOfEachPlayersChannelAndWrapAfterOneSecond) {
    auto s = makeSounder();
    // Three input channels: red reads 2 and blue reads 0, while channel 1 carries 7.0, which
    // neither ring may show.
    s->setInputChannelCount(3);
    s->setRedChannel(2);
    s->setBlueChannel(0);
    QuorrelSounderProbe probe(*s);
    auto input = [](int64_t f, int c) {
        // Values run from 0.001 to 1.0 and repeat every 1000 frames, so frame 999 and every
        // thousandth frame after it is a peak of 1.
        const float v = static_cast<float>(f % 1000 + 1) / 1000.0f;
        return c == 2 ? v : c == 0 ? -v : 7.0f;
    };
    runFrames(*s, 700, 700, 3, input);
    for (int i = 0; i < 700; ++i) {
        ASSERT_EQ(probe.redRing(i), input(i, 2));
        ASSERT_EQ(probe.blueRing(i), input(i, 0));
    }
    // The write position counts the slots filled so far, one per frame.
    EXPECT_EQ(probe.ringPos(), 700);
    // Carries the same sequence on from frame 700 in 500-frame buffers, 44700 frames in all.
    runFrames(*s, 44000, 500, 3, [&](int64_t f, int c) { return input(f + 700, c); });
    // 44700 frames wrap once: 44700 - 44100 leaves the position at 600.
    EXPECT_EQ(probe.ringPos(), (700 + 44000) % 44100);
    // Slots 0..599 now hold frames 44100..44699 of the run.
    for (int slot = 0; slot < 600; ++slot) ASSERT_EQ(probe.redRing(slot), input(44100 + slot, 2));
    // The last peak of 1 was 700 frames before the end.
    EXPECT_NEAR(s->redLevel.load(), 1.0f - 700 * 0.00001f, 1e-5f);
}

TEST(SounderLevels, WithNoInputChannelsNothingIsMeasuredOrRecordedButTheRingsStillReplay) {
    auto s = makeSounder();
    s->setBlueChannel(1);
    QuorrelSounderProbe probe(*s);
    // Records 100 frames, red hearing 0.5 on channel 0 and blue 0.25 on channel 1, and keeps the
    // levels those leave.
    runFrames(*s, 100, 100, 2, [](int64_t, int c) { return c == 0 ? 0.5f : 0.25f; });
    const float red = s->redLevel.load(), blue = s->blueLevel.load();

    // Both zero and a negative count mean there is no input to read.
    for (int stride : {0, -1}) {
        s->setInputChannelCount(stride);
        // Input of 0.9 would raise either level if any sample were read.
        std::vector<float> loud(2 * 256, 0.9f), out(2 * 256);
        s->process(loud.data(), out.data(), 256);
        EXPECT_EQ(s->redLevel.load(), red);
        EXPECT_EQ(s->blueLevel.load(), blue);
    }
    for (int slot = 0; slot < 100; ++slot) ASSERT_EQ(probe.redRing(slot), 0.5f);
    // The slots past the recorded 100 all hold zero, whatever the no-input buffers did to them.
    for (int slot = 100; slot < 1000; ++slot) ASSERT_EQ(probe.redRing(slot), 0.0f);

    // What the rings hold is still played back: slot 0 replays at once.
    s->setInputChannelCount(0);
    s->setImmediateEcho(true);
    while (probe.ringPos() != 0) runFrames(*s, std::min(512, 44100 - probe.ringPos()), 512, 0, silence);
    // Full volume with pan 0.5 gives both sides a gain of 1, so left replays red's 0.5 and right
    // blue's 0.25.
    s->playVoiceEcho(1.0f, 0.5f);
    std::vector<float> out = runFrames(*s, 200, 200, 0, silence);
    EXPECT_GT(out[0], 0.0f);
    EXPECT_GT(out[1], 0.0f);
    // Frame 150 replays slot 150, which was never recorded, though the envelope is still open
    // then.
    EXPECT_EQ(out[2 * 150], 0.0f);  // past what was recorded
}

// A stored channel the input frame does not have reads as silence: nothing
// past the frame is read, the other player is measured as usual. The rows
// share one engine, their levels back at 0, each looking at its own stretch
// of the rings.
TEST(SounderLevels, AChannelAtOrAboveTheInputsChannelCountReadsAsSilence) {
    struct Case {
        int red, blue;
        bool redHeard, blueHeard;
    };
    auto s = makeSounder();
    QuorrelSounderProbe probe(*s);
    // Rows: red 2 and blue 7 are both past a two-channel frame; red 1 is heard while blue 2 is
    // not; red -1 is silent while blue 0 is heard.
    for (const Case& c : {Case{2, 7, false, false}, Case{1, 2, true, false}, Case{-1, 0, false, true}}) {
        s->setRedChannel(c.red);
        s->setBlueChannel(c.blue);
        // Levels are reset so each row measures from zero on the same engine.
        s->redLevel = 0.0f;
        s->blueLevel = 0.0f;
        // The ring slot where this row's 64 frames begin.
        const int32_t first = probe.ringPos();
        // 64 frames of (0.5, 0.25) followed by samples that must never be read.
        std::vector<float> in(2 * 64 + 64, 0.9f), out(2 * 64);
        for (int i = 0; i < 64; ++i) {
            // Channel 0 carries 0.25 and channel 1 carries 0.5.
            in[2 * i] = 0.25f;
            in[2 * i + 1] = 0.5f;
        }
        s->process(in.data(), out.data(), 64);
        // Red is heard only in the row that puts it on channel 1, where it reads 0.5.
        const float heard = c.red == 1 ? 0.5f : 0.25f;
        EXPECT_EQ(s->redLevel.load(), c.redHeard ? heard : 0.0f) << c.red;
        // Blue is heard only on channel 0, which reads 0.25.
        EXPECT_EQ(s->blueLevel.load(), c.blueHeard ? 0.25f : 0.0f) << c.blue;
        for (int slot = first; slot < first + 64; ++slot) {
            ASSERT_EQ(probe.redRing(slot), c.redHeard ? heard : 0.0f);
            ASSERT_EQ(probe.blueRing(slot), c.blueHeard ? 0.25f : 0.0f);
        }
    }
}

TEST(SounderLevels, AStreamWithoutInputGivesANullBufferThatIsNeverRead) {
    auto s = makeSounder();
    std::vector<float> out(2 * 512, 1.0f);
    // A null input with 512 frames must still clear the output, which starts at 1.0, and leave the
    // levels at zero.
    s->process(nullptr, out.data(), 512);
    for (float v : out) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(s->redLevel.load(), 0.0f);
}

// [SECTION] Echoes

// A red impulse comes back on the left one second less the buffer and one
// frame later, when an envelope is active then.
TEST(SounderEchoes, ARedImpulseReturnsOnTheLeftOneSecondLessTheBufferAndOneFrameLater) {
    // Two buffer sizes show the return time depends on the buffer length.
    for (uint32_t chunk : {512u, 64u}) {
        auto s = makeSounder();
        s->setBlueChannel(1);
        const int64_t impulse = 1000;
        // For 512-frame buffers that is 1000 + 44100 - 512 - 1 = 44587; for 64-frame buffers,
        // 45035.
        const int64_t echoAt = impulse + 44100 - chunk - 1;
        bool started = false;
        std::vector<float> out = runFrames(
            *s, echoAt + 3000, chunk, 2,
            [&](int64_t f, int c) { return f == impulse && c == 0 ? 1.0f : 0.0f; },
            [&](int64_t first) {
                // The echo starts in the first buffer that reaches within 2000 frames of the
                // return; the envelope lasts 5052 frames, so it is still open then, and it begins
                // well after the impulse, so it replays only the impulse and silence.
                if (!started && first + chunk > echoAt - 2000) {
                    s->playVoiceEcho(1.0f, 0.0f);
                    started = true;
                }
            });
        for (int64_t f = 0; f < echoAt + 3000; ++f) {
            if (f == echoAt)
                ASSERT_GT(out[2 * f], 0.0f) << chunk;
            else
                ASSERT_EQ(out[2 * f], 0.0f) << "frame " << f << " chunk " << chunk;
            // Blue's channel 1 is silent throughout, so the right side never sounds.
            ASSERT_EQ(out[2 * f + 1], 0.0f);
        }
    }
}

TEST(SounderEchoes, WithImmediateEchoTheImpulseReturnsInTheSameFrame) {
    auto s = makeSounder();
    s->setBlueChannel(1);
    s->setImmediateEcho(true);
    const int64_t impulse = 700;  // inside the second buffer
    // Started before any buffer, so its 5052 frames of envelope cover the impulse at frame 700.
    s->playVoiceEcho(1.0f, 0.5f);
    std::vector<float> out = runFrames(*s, 2048, 512, 2, [&](int64_t f, int c) {
        return f == impulse ? (c == 0 ? 1.0f : -1.0f) : 0.0f;
    });
    for (int64_t f = 0; f < 2048; ++f) {
        // Nonzero on both sides at exactly the impulse frame; the delay line's return of it would
        // come 11024 frames later, past the 2048 run here.
        ASSERT_EQ(out[2 * f] != 0.0f, f == impulse) << f;
        ASSERT_EQ(out[2 * f + 1] != 0.0f, f == impulse) << f;
    }
    EXPECT_GT(out[2 * impulse], 0.0f);
    EXPECT_LT(out[2 * impulse + 1], 0.0f);  // blue is replayed with its sign
}

// With a constant input of 1 the left output traces the envelope: 51 frames
// up to 1 (7/8 after the delay's dry share), 5001 frames down to 0.
TEST(SounderEchoes, EnvelopeRisesOverFiftyOneFramesAndFallsOverFiveThousandAndOne) {
    auto s = makeSounder();
    s->setBlueChannel(1);
    s->setImmediateEcho(true);
    QuorrelSounderProbe probe(*s);
    s->playVoiceEcho(1.0f, 0.5f);
    // Rising by 0.02 a frame takes 50 steps from 0 to 1.
    EXPECT_EQ(probe.envelopeRate(0), 0.02f);
    auto one = [](int64_t, int) { return 1.0f; };
    std::vector<float> out = runFrames(*s, 50, 512, 2, one);
    EXPECT_EQ(probe.envelopeRate(0), 0.02f);
    // The 51st frame brings the level to 1 and turns the rate to -0.0002, so the fall takes 5000
    // frames.
    std::vector<float> more = runFrames(*s, 1, 1, 2, one);
    out.insert(out.end(), more.begin(), more.end());
    EXPECT_EQ(probe.envelopeLevel(0), 1.0f);
    EXPECT_EQ(probe.envelopeRate(0), -0.0002f);
    more = runFrames(*s, 5000, 512, 2, one);
    out.insert(out.end(), more.begin(), more.end());
    EXPECT_LT(probe.envelopeRate(0), 0.0f);
    // One frame past those 5000 the level reaches zero and the rate stops, leaving the envelope
    // idle.
    more = runFrames(*s, 1, 1, 2, one);
    out.insert(out.end(), more.begin(), more.end());
    EXPECT_EQ(probe.envelopeRate(0), 0.0f);
    EXPECT_EQ(probe.envelopeLevel(0), 0.0f);
    // An idle envelope adds nothing: these 1000 frames must all be silent.
    more = runFrames(*s, 1000, 512, 2, one);
    out.insert(out.end(), more.begin(), more.end());

    // Left replays red's constant 1, so it shows the envelope's shape times the dry share.
    auto left = [&](int k) { return out[2 * k]; };
    EXPECT_GT(left(0), 0.0f);
    for (int k = 1; k <= 50; ++k) ASSERT_GT(left(k), left(k - 1)) << k;
    // At the peak, 3 * 1 / (2 + 1) = 1, so the output is exactly the dry share.
    EXPECT_EQ(left(50), dry);
    for (int k = 51; k <= 5051; ++k) ASSERT_LT(left(k), left(k - 1)) << k;
    EXPECT_EQ(left(5051), 0.0f);
    for (int k = 5051; k < 6052; ++k) ASSERT_EQ(left(k), 0.0f);

    // The shape is 3 level / (2 level + 1): half at a quarter, 3/4 at a half.
    float level = 0.0f;
    for (int k = 0; k < 5052; ++k) {
        // Rebuilds the level: 0.02 at frame 0, climbing 0.02 a frame, set to exactly 1 at frame
        // 50, then falling 0.0002 and clamping at zero. At frame 0 that gives 0.875 * 0.06 / 1.04,
        // about 0.0505.
        level = k < 50 ? level + 0.02f : k == 50 ? 1.0f : std::max(level - 0.0002f, 0.0f);
        ASSERT_NEAR(left(k), dry * 3.0f * level / (2.0f * level + 1.0f), 2e-6f) << k;
    }
}

TEST(SounderEchoes, PanSetsTheGainsOfEachSide) {
    struct Case {
        float pan, left, right;
    };
    // The rows fit a left gain of min(1, 2 * (1 - pan)) and a right gain of min(1, 2 * pan): pan
    // 0.25 gives 1 and 0.5.
    for (const Case& c : {Case{0.25f, 1.0f, 0.5f}, Case{0.5f, 1.0f, 1.0f}, Case{1.0f, 0.0f, 1.0f},
                          Case{0.0f, 1.0f, 0.0f}}) {
        auto s = makeSounder();
        s->setBlueChannel(1);
        s->setImmediateEcho(true);
        QuorrelSounderProbe probe(*s);
        s->playVoiceEcho(0.5f, c.pan);
        EXPECT_EQ(probe.leftGain(0), c.left) << c.pan;
        EXPECT_EQ(probe.rightGain(0), c.right) << c.pan;
        EXPECT_EQ(probe.envelopeVolume(0), 0.5f);
        std::vector<float> out = runFrames(*s, 51, 512, 2, [](int64_t, int) { return 1.0f; });
        // At the envelope's peak the output is the dry share times volume times gain: for pan 0.25
        // the right side is 0.875 * 0.5 * 0.5 = 0.21875.
        EXPECT_EQ(out[2 * 50], dry * 0.5f * c.left) << c.pan;
        EXPECT_EQ(out[2 * 50 + 1], dry * 0.5f * c.right) << c.pan;
    }
}

TEST(SounderEchoes, EchoesAddUpButNeverPassFullVolume) {
    auto s = makeSounder();
    s->setImmediateEcho(true);
    // Two echoes of 0.75 sum to 1.5 at the peak, yet the left output there is only the dry share,
    // full volume.
    s->playVoiceEcho(0.75f, 0.5f);
    s->playVoiceEcho(0.75f, 0.5f);
    std::vector<float> out = runFrames(*s, 51, 512, 2, [](int64_t, int) { return 1.0f; });
    EXPECT_EQ(out[2 * 50], dry);
    // Frame 10 is on the rise and still sounds.
    EXPECT_GT(out[2 * 10], 0.0f);
}

TEST(SounderEchoes, AHundredAndTwentyNinthEchoIsDropped) {
    auto s = makeSounder();
    s->setBlueChannel(1);
    s->setImmediateEcho(true);
    QuorrelSounderProbe probe(*s);
    // 128 right-only echoes of 1/256 take every envelope; their volumes sum to 0.5.
    for (int i = 0; i < QuorrelSounder::echoCount; ++i) s->playVoiceEcho(1.0f / 256.0f, 1.0f);  // right only
    s->playVoiceEcho(1.0f, 0.0f);                                                               // left only
    for (int i = 0; i < QuorrelSounder::echoCount; ++i) ASSERT_EQ(probe.leftGain(i), 0.0f);
    auto one = [](int64_t, int) { return 1.0f; };
    // Left stays silent for the whole 5052-frame life of the envelopes, so the left-only echo
    // never got one.
    std::vector<float> out = runFrames(*s, 5052, 512, 2, one);
    for (int k = 0; k < 5052; ++k) ASSERT_EQ(out[2 * k], 0.0f) << k;
    // The right peak is the dry share times the 0.5 the 128 volumes add up to.
    EXPECT_EQ(out[2 * 50 + 1], dry * 0.5f);
    // Once they are idle again an envelope is free.
    s->playVoiceEcho(1.0f, 0.0f);
    out = runFrames(*s, 51, 512, 2, one);
    EXPECT_EQ(out[2 * 50], dry);
}

// [SECTION] One-shots

TEST(SounderOneShots, ADecodedSoundPlaysOnceWithItsVolumeAndPan) {
    auto s = makeSounder();
    auto loader = std::make_shared<SequenceLoader>(L"Short", 1000);
    s->addSound(loader);
    // Pan 0.25 gives gains of 1 on the left and 0.5 on the right, as with echoes.
    s->playOneShot(L"Short", 0.5f, 0.25f);
    QuorrelSounderProbe probe(*s);
    EXPECT_EQ(probe.playingVoices(), 1);
    // 12500 frames cover the 1000-frame sound and its return from the delay, which ends by frame
    // 12024.
    std::vector<float> out = runFrames(*s, 12500, 512, 2, silence);
    std::vector<float> drySignal(2 * 12500, 0.0f);
    for (int f = 0; f < 1000; ++f) {
        // The right channel of a SequenceLoader holds the negated value, as the filing test
        // checks; on top of the fixed 0.5 every one-shot expectation here carries come the volume
        // of 0.5 and the gain of each side.
        drySignal[2 * f] = 0.5f * loader->value(f) * 1.0f * 0.5f * 1.0f;
        drySignal[2 * f + 1] = 0.5f * -loader->value(f) * 1.0f * 0.5f * 0.5f;
    }
    // throughDelay turns the expected dry signal into what the delay line outputs, the 7/8 share
    // plus the return.
    EXPECT_EQ(out, throughDelay(drySignal));
    EXPECT_EQ(probe.playingVoices(), 0);
}

// The voice plays the three start buffers, the engine's thread refills the
// one the voice has left, and the frames after them follow without a gap.
TEST(SounderOneShots, AStreamedSoundPlaysOnThroughItsRefills) {
    auto s = makeSounder();
    // 100000 frames is past two seconds, so the sound is streamed.
    auto loader = std::make_shared<SequenceLoader>(L"Long", 100000);
    s->addSound(loader);
    s->playOneShot(L"Long", 1.0f, 0.5f);
    // 46000 frames runs past 44100, four buffers of 11025 frames.
    const int64_t total = 46000;
    std::vector<float> out(2 * total);
    std::vector<float> in(2 * 512, 0.0f);
    for (int64_t at = 0; at < total; at += 512) {
        const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(512, total - at));
        const int before = loader->readsFinished.load();
        s->process(in.data(), out.data() + 2 * at, n);
        // Give the engine's thread each buffer the voice has just left.
        if ((at + n) / 11025 != at / 11025)
            for (int i = 0; i < 100 && loader->readsFinished.load() == before; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<float> drySignal(2 * total);
    for (int64_t f = 0; f < total; ++f) {
        // Volume 1 and pan 0.5 leave the fixed 0.5 and gains of 1 on each side.
        drySignal[2 * f] = 0.5f * loader->value(f);
        drySignal[2 * f + 1] = 0.5f * -loader->value(f);
    }
    EXPECT_EQ(out, throughDelay(drySignal));
    std::vector<SequenceLoader::Read> reads = loader->takeReads();
    ASSERT_GE(reads.size(), 4u);
    // Reads 0 to 2 filled the start buffers at frames 0, 11025 and 22050; the first refill starts
    // at 3 * 11025 and asks for 11025 stereo frames, 22050 floats.
    EXPECT_EQ(reads[3].position, 33075);  // the first refill, after the three start buffers
    EXPECT_EQ(reads[3].sampleCount, 22050);
}

TEST(SounderOneShots, AHundredAndTwentyNinthOneShotIsDroppedUntilAVoiceIsFree) {
    auto s = makeSounder();
    s->addSound(std::make_shared<SequenceLoader>(L"Quiet", 2000, 0.0f));
    s->addSound(std::make_shared<SequenceLoader>(L"Loud", 2000));
    QuorrelSounderProbe probe(*s);
    // 128 plays of the silent sound take every voice.
    for (int i = 0; i < QuorrelSounder::voiceCount; ++i) s->playOneShot(L"Quiet", 1.0f, 0.5f);
    EXPECT_EQ(probe.playingVoices(), 128);
    s->playOneShot(L"Loud", 1.0f, 0.5f);
    std::vector<float> out = runFrames(*s, 1024, 512, 2, silence);
    // The output stays silent for 1024 frames, so the loud one-shot never got a voice.
    for (float v : out) ASSERT_EQ(v, 0.0f);
    // These frames carry the 2000-frame quiet sounds to their end and free their voices.
    runFrames(*s, 1024, 512, 2, silence);  // the quiet ones end
    EXPECT_EQ(probe.playingVoices(), 0);
    s->playOneShot(L"Loud", 1.0f, 0.5f);
    out = runFrames(*s, 512, 512, 2, silence);
    // With a voice free the loud sound starts at once: its first frame, through the dry share, the
    // fixed 0.5, volume 1 and a gain of 1.
    EXPECT_EQ(out[0], dry * 0.5f * SequenceLoader::baseValue(0));
}

TEST(SounderOneShots, AnUnknownNameIsLoggedAndStartsNoVoice) {
    soundtest::enableLog();
    auto s = makeSounder();
    s->addSound(std::make_shared<SequenceLoader>(L"Known", 100));
    // Only log text written after this point is counted.
    const size_t from = soundtest::logText().size();
    s->playOneShot(L"NoSuchSound", 1.0f, 0.5f);
    EXPECT_EQ(soundtest::countInLog("QuorrelSounder: Could not find sound NoSuchSound to play as a one-shot.", from), 1)
        << soundtest::logText().substr(from);
    // The message carries one source location tag.
    EXPECT_EQ(soundtest::countInLog("(src\\QuorrelSounder.cpp  line:", from), 1);
    QuorrelSounderProbe probe(*s);
    EXPECT_EQ(probe.playingVoices(), 0);
    s->playOneShot(L"Known", 1.0f, 0.5f);
    EXPECT_EQ(probe.playingVoices(), 1);
    // A known name logs nothing.
    EXPECT_EQ(soundtest::countInLog("Could not find sound Known", from), 0);
}

// [SECTION] Filing sounds

TEST(SounderFiling, BelowTwoSecondsASoundIsDecodedWholeFromTwoSecondsOnItStreams) {
    struct Case {
        int64_t frames;
        int32_t chunk;  // frames per read before a short read; 0 for none
    };
    // One engine files every row's sound, each under a name of its own.
    auto s = makeSounder();
    QuorrelSounderProbe probe(*s);
    // Rows on each side of 88200 frames, two seconds at 44100 Hz, with and without short reads of
    // 1000 frames.
    for (const Case& c : {Case{88199, 0}, Case{88199, 1000}, Case{88200, 0}, Case{88200, 1000}}) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, chunk " << c.chunk);
        // Each row gets a name of its own because the first sound filed under a name stays.
        const std::wstring name = L"Sound" + std::to_wstring(c.frames) + L"-" + std::to_wstring(c.chunk);
        auto loader = std::make_shared<SequenceLoader>(name, c.frames);
        loader->chunk = c.chunk;
        s->addSound(loader);
        // Every sound is filed with its loader, whether decoded whole or streamed.
        EXPECT_TRUE(probe.isStreamed(name));
        std::vector<SequenceLoader::Read> reads = loader->takeReads();
        if (c.frames < 88200) {
            ASSERT_EQ(probe.preloadedSamples(name), 2 * 88199);
            const float* data = probe.preloadedData(name);
            for (int64_t f = 0; f < c.frames; ++f) {
                ASSERT_EQ(data[2 * f], loader->value(f)) << f;
                ASSERT_EQ(data[2 * f + 1], -loader->value(f)) << f;
            }
            EXPECT_TRUE(loader->startBuffers.empty());
            // With short reads each read asks for the whole 2 * 88199 floats at a position and
            // offset 1000 frames further on.
            for (size_t r = 0; r < reads.size(); ++r) {
                const int32_t offset = c.chunk ? static_cast<int32_t>(r) * c.chunk : 0;
                EXPECT_EQ(reads[r].position, offset);
                EXPECT_EQ(reads[r].sampleCount, 2 * 88199);
                EXPECT_EQ(reads[r].offset, offset);
            }
            // 88 short reads cover 88000 frames and an 89th brings the last 199.
            EXPECT_EQ(reads.size(), c.chunk ? 89u : 1u);
        } else {
            EXPECT_FALSE(probe.isPreloaded(name));
            ASSERT_EQ(loader->startBuffers.size(), 3u);
            for (int b = 0; b < 3; ++b)
                for (int i = 0; i < 11025; ++i) {
                    ASSERT_EQ(loader->startBuffers[b][2 * i], loader->value(11025 * b + i));
                    ASSERT_EQ(loader->startBuffers[b][2 * i + 1], -loader->value(11025 * b + i));
                }
            // Each 11025-frame buffer takes 11 reads of 1000 frames and one of 25, twelve in all.
            const size_t perBuffer = c.chunk ? 12 : 1;
            ASSERT_EQ(reads.size(), 3 * perBuffer);
            for (size_t r = 0; r < reads.size(); ++r) {
                const int32_t offset = static_cast<int32_t>(r % perBuffer) * c.chunk;
                // Read 13, for example, is buffer 1 at offset 1000, position 11025 + 1000 = 12025.
                EXPECT_EQ(reads[r].position, static_cast<int64_t>(11025 * (r / perBuffer)) + offset);
                EXPECT_EQ(reads[r].sampleCount, 22050);
                EXPECT_EQ(reads[r].offset, offset);
            }
        }
    }
}

// Data that ends before the length the file states: the filling stops at the
// first read that adds nothing, and the rest is silence.
TEST(SounderFiling, DataEndingEarlyLeavesSilenceAndEndsTheFilling) {
    auto s = makeSounder();
    QuorrelSounderProbe probe(*s);
    auto shortOne = std::make_shared<SequenceLoader>(L"Whole", 5000);
    // The loader states 5000 frames but yields data only for the first 3000.
    shortOne->dataEnd = 3000;
    s->addSound(shortOne);
    // One read brings the 3000 frames and at most one more finds nothing and ends the filling.
    EXPECT_LE(shortOne->takeReads().size(), 2u);
    const float* data = probe.preloadedData(L"Whole");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data[2 * 2999], shortOne->value(2999));
    for (int f = 3000; f < 5000; ++f) ASSERT_EQ(data[2 * f], 0.0f);

    auto longOne = std::make_shared<SequenceLoader>(L"Streamed", 100000);
    // Data stops at frame 15000: buffer 0 is full, buffer 1 gets frames 11025 to 14999, 3975
    // frames, and buffer 2 gets none.
    longOne->dataEnd = 15000;
    s->addSound(longOne);
    EXPECT_LE(longOne->takeReads().size(), 6u);
    ASSERT_EQ(longOne->startBuffers.size(), 3u);
    // Index 3974 of buffer 1 is frame 11025 + 3974 = 14999, the last one with data.
    EXPECT_EQ(longOne->startBuffers[1][2 * 3974], longOne->value(14999));
    for (int i = 3975; i < 11025; ++i) ASSERT_EQ(longOne->startBuffers[1][2 * i], 0.0f);
    for (int i = 0; i < 22050; ++i) ASSERT_EQ(longOne->startBuffers[2][i], 0.0f);
}

TEST(SounderFiling, TheFirstSoundOfANameStaysAndEmptyOnesAreFiledHarmlessly) {
    auto s = makeSounder();
    QuorrelSounderProbe probe(*s);
    auto first = std::make_shared<SequenceLoader>(L"Twice", 500);
    // Same name, a longer sound and a different third argument: none of it may be used.
    auto second = std::make_shared<SequenceLoader>(L"Twice", 90000, 0.5f);
    s->addSound(first);
    s->addSound(second);
    // The second loader is never read at all.
    EXPECT_TRUE(second->takeReads().empty());
    EXPECT_TRUE(second->startBuffers.empty());
    EXPECT_EQ(probe.streamed(L"Twice"), first);
    // The first sound's 500 frames give 1000 floats.
    EXPECT_EQ(probe.preloadedSamples(L"Twice"), 1000);
    EXPECT_EQ(probe.preloadedData(L"Twice")[0], first->value(0));

    // A null loader is accepted without effect on what the test checks next.
    s->addSound(nullptr);
    auto empty = std::make_shared<SequenceLoader>(L"Empty", 0);
    // A sound of zero frames is still filed with its loader and holds no decoded floats.
    s->addSound(empty);
    EXPECT_TRUE(probe.isStreamed(L"Empty"));
    EXPECT_EQ(probe.preloadedSamples(L"Empty"), 0);
    s->playOneShot(L"Empty", 1.0f, 0.5f);
    // Playing it gives silence and, after one buffer, leaves no voice playing.
    std::vector<float> out = runFrames(*s, 512, 512, 2, silence);
    for (float v : out) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(probe.playingVoices(), 0);
}

// The game's own files: a whisper is decoded whole, a goal sting streams,
// exactly as a loader of its own decodes them.
TEST(SounderFiling, TheGamesSoundsAreDecodedWholeOrStreamedByTheirLength) {
    auto s = makeSounder();
    QuorrelSounderProbe probe(*s);
    auto whisper = std::make_shared<VorbisfileLoader>(gameSound("Whisper00"));
    auto sting = std::make_shared<VorbisfileLoader>(gameSound("PointScoredRed"));
    s->addSound(whisper);
    s->addSound(sting);

    // The whisper is shorter than two seconds, so it is decoded whole.
    const int64_t whisperFrames = whisper->getTotalFrames();
    ASSERT_GT(whisperFrames, 0);
    ASSERT_LT(whisperFrames, 88200);
    ASSERT_EQ(probe.preloadedSamples(L"Whisper00"), 2 * whisperFrames);
    VorbisfileLoader reference(gameSound("Whisper00"));
    std::vector<float> expected(2 * whisperFrames);
    int64_t position = 0;
    // A second loader of the same file decodes every frame from position 0; the whole sound must
    // come back in that one read.
    ASSERT_EQ(reference.read(expected.data(), position, static_cast<int32_t>(expected.size()), 0), whisperFrames);
    EXPECT_EQ(std::vector<float>(probe.preloadedData(L"Whisper00"), probe.preloadedData(L"Whisper00") + expected.size()),
              expected);

    // The sting is at least two seconds long, so it streams from three start buffers.
    ASSERT_GE(sting->getTotalFrames(), 88200);
    EXPECT_FALSE(probe.isPreloaded(L"PointScoredRed"));
    ASSERT_EQ(sting->startBuffers.size(), 3u);
    VorbisfileLoader stingReference(gameSound("PointScoredRed"));
    for (int b = 0; b < 3; ++b) {
        std::vector<float> buffer(22050);
        position = 11025 * b;
        // Each start buffer must match a fresh decode of 11025 frames from position 11025 * b.
        ASSERT_EQ(stingReference.read(buffer.data(), position, 22050, 0), 11025);
        EXPECT_EQ(std::vector<float>(sting->startBuffers[b].get(), sting->startBuffers[b].get() + 22050), buffer) << b;
    }

    s->playOneShot(L"Whisper00", 1.0f, 0.5f);
    s->playOneShot(L"PointScoredRed", 1.0f, 0.5f);
    // Both kinds of sound take a voice.
    EXPECT_EQ(probe.playingVoices(), 2);
}

TEST(SounderFiling, ADamagedOrEmptyFileIsFiledWithoutHarm) {
    const std::string dir = vqtest::makeTempDir("sounder-files");
    // The Ogg page marker followed by 3000 filler bytes; the Missing file is never written.
    vqtest::writeFile(dir + "/Broken.ogg", std::string("OggS") + std::string(3000, '\x5a'));
    vqtest::writeFile(dir + "/Empty.ogg", "");
    auto s = makeSounder();
    QuorrelSounderProbe probe(*s);
    for (const char* name : {"Broken", "Empty", "Missing"}) {
        auto loader = std::make_shared<VorbisfileLoader>(widePath(dir + "/" + name + ".ogg"));
        // Every one of the three reports zero frames.
        ASSERT_EQ(loader->getTotalFrames(), 0) << name;
        s->addSound(loader);
        // Each is filed and played under its bare name.
        std::wstring wide = widePath(name);
        EXPECT_TRUE(probe.isStreamed(wide)) << name;
        EXPECT_EQ(probe.preloadedSamples(wide), 0) << name;
        s->playOneShot(wide, 1.0f, 0.5f);
    }
    std::vector<float> out = runFrames(*s, 1024, 512, 2, silence);
    for (float v : out) ASSERT_EQ(v, 0.0f);
    // None of them sounds or keeps a voice.
    EXPECT_EQ(probe.playingVoices(), 0);
}

// [SECTION] The refill thread

// The destructor waits for a refill that is decoding before it releases
// what the refill uses; no read starts afterwards.
TEST(SounderThread, DestructionWaitsForARunningRefillAndStopsTheThread) {
    auto s = makeSounder();
    auto loader = std::make_shared<SequenceLoader>(L"Slow", 200000);
    s->addSound(loader);
    // The delay is set after filing, so the start buffers load at once and only refills are
    // slowed.
    loader->delayMs = 400;
    s->playOneShot(L"Slow", 1.0f, 0.5f);
    // 11264 frames, 22 buffers of 512, are past the 11025 of the first buffer, so a refill is
    // asked for.
    runFrames(*s, 11264, 512, 2, silence);  // leaves the first buffer
    // Waits up to a second, in 5 ms steps, for that refill to begin.
    for (int i = 0; i < 200 && loader->activeReads.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(loader->activeReads.load(), 1);
    const auto started = std::chrono::steady_clock::now();
    // The engine is destroyed while the refill is inside its 400 ms read.
    s.reset();
    EXPECT_EQ(loader->activeReads.load(), 0);
    const int finished = loader->readsFinished.load();
    // At least 300 ms shows the destructor waited for the read to end.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // After 200 ms more no further read has finished.
    EXPECT_EQ(loader->readsFinished.load(), finished);
    EXPECT_EQ(loader.use_count(), 1);  // the engine and its voices let go of it
}
