// The playback voice mixing into buffers the test owns. Streams here come
// from a ramp loader whose every sample names its frame, so a gap or a
// repeated frame shows at once; the Vorbis stream with a real refill thread
// is in the loader tests.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sound/SoundFileLoader.h"
#include "sound/Voice.h"

namespace {

// Frame f holds (f + 1, -(f + 1)): exact in single precision.
class RampLoader : public SoundFileLoader {
public:
    explicit RampLoader(int64_t frames) : frames(frames) {
        for (int b = 0; b < 3; ++b) {
            startBuffers.emplace_back(new float[Voice::bufferSamples]);
            int64_t position = b * Voice::bufferFrames;
            read(startBuffers.back().get(), position, Voice::bufferSamples, 0);
        }
        reads.clear();
    }
    static float left(int64_t frame) { return static_cast<float>(frame + 1); }
    int32_t read(float* out, int64_t& position, int32_t sampleCount, int32_t offset) override {
        reads.push_back(position);
        const int32_t end = sampleCount / 2;
        while (offset < end) {
            if (position >= frames) {
                position = 0;
                return offset;
            }
            out[2 * offset] = left(position);
            out[2 * offset + 1] = -left(position);
            ++offset;
            ++position;
        }
        return offset;
    }
    int64_t getTotalFrames() override { return frames; }
    float getSampleRate() override { return 44100.0f; }
    int32_t getChannels() override { return 2; }
    std::wstring getName() override { return L"Ramp"; }

    int64_t frames;
    std::vector<int64_t> reads;
};

struct Mixed {
    std::vector<float> out;
    float left(size_t frame) const { return out[2 * frame]; }
    float right(size_t frame) const { return out[2 * frame + 1]; }
};

// Mixes `frames` frames in calls of `chunk`, with the refill run after every
// call when asked.
Mixed mixAll(Voice& voice, size_t frames, size_t chunk, bool refillAfterEachCall = false) {
    Mixed m;
    m.out.assign(2 * frames, 0.0f);
    for (size_t at = 0; at < frames; at += chunk) {
        voice.mix(m.out.data() + 2 * at, static_cast<uint32_t>(std::min(chunk, frames - at)));
        if (refillAfterEachCall && voice.isPlaying()) voice.refill();
    }
    return m;
}

std::unique_ptr<Voice> preloaded(const std::vector<float>& data, float gain, float pan) {
    auto voice = std::make_unique<Voice>();
    voice->setGain(gain, false);
    voice->setPan(pan);
    voice->playPreloaded(data.data(), static_cast<int32_t>(data.size()), L"Test");
    return voice;
}

}  // namespace

// [SECTION] preloaded sounds

TEST(Voice, GainAndPanShareTheSampleBetweenTheSides) {
    const std::vector<float> data = {0.8f, -0.4f, 0.2f, 0.6f};
    struct Case {
        float gain, pan, leftFactor, rightFactor;
    };
    for (Case c : {Case{1.0f, 0.5f, 0.5f, 0.5f}, Case{1.0f, 0.0f, 0.5f, 0.0f}, Case{1.0f, 0.25f, 0.5f, 0.25f},
                   Case{1.0f, 1.0f, 0.0f, 0.5f}, Case{0.5f, 0.5f, 0.25f, 0.25f}}) {
        SCOPED_TRACE(testing::Message() << "gain " << c.gain << " pan " << c.pan);
        auto voice = preloaded(data, c.gain, c.pan);
        Mixed m = mixAll(*voice, 2, 2);
        for (size_t f = 0; f < 2; ++f) {
            EXPECT_FLOAT_EQ(m.left(f), c.leftFactor * data[2 * f]);
            EXPECT_FLOAT_EQ(m.right(f), c.rightFactor * data[2 * f + 1]);
        }
    }
}

TEST(Voice, GlideMovesTheGainByAThousandthPerFrame) {
    // Frame k is mixed with the gain after k steps, at 0.5 x gain, both ways.
    const std::vector<float> ones(2 * 2000, 1.0f);
    struct Case {
        float from, to;
        size_t landing;  // the step that lands on the target, in single precision
    };
    for (Case c : {Case{1.0f, 0.5f, 501}, Case{0.5f, 1.0f, 501}, Case{0.0f, 0.25f, 250}}) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " to " << c.to);
        const float direction = c.to > c.from ? 1.0f : -1.0f;
        auto voice = preloaded(ones, c.from, 0.5f);
        voice->setGain(c.to, true);
        Mixed m = mixAll(*voice, 2000, 256);
        EXPECT_EQ(m.left(0), 0.5f * c.from);
        for (size_t f = 1; f < c.landing; ++f) {
            ASSERT_NEAR(m.left(f) - m.left(f - 1), direction * 0.0005f, 1e-6f) << "frame " << f;
            ASSERT_LT(direction * m.left(f), direction * 0.5f * c.to) << "frame " << f << " short of the target";
        }
        EXPECT_EQ(m.left(c.landing), 0.5f * c.to) << "the last step lands on the target";
        for (size_t f = c.landing; f < 2000; ++f) ASSERT_EQ(m.left(f), 0.5f * c.to) << "frame " << f;
    }

    auto immediate = preloaded(ones, 1.0f, 0.5f);
    immediate->setGain(0.5f, false);
    EXPECT_EQ(mixAll(*immediate, 1, 1).left(0), 0.25f);
}

TEST(Voice, PreloadedSoundEndsInsideACall) {
    std::vector<float> data(2 * 1000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = 0.001f * static_cast<float>(i % 700 + 1);
    auto voice = preloaded(data, 1.0f, 0.5f);
    ASSERT_TRUE(voice->isPlaying());
    std::vector<float> out(2 * 4096, 7.0f);
    voice->mix(out.data(), 4096);
    for (size_t i = 0; i < 2000; ++i) ASSERT_FLOAT_EQ(out[i], 7.0f + 0.5f * data[i]);
    for (size_t i = 2000; i < out.size(); ++i) ASSERT_EQ(out[i], 7.0f) << "untouched after the end";
    EXPECT_FALSE(voice->isPlaying());
    voice->mix(out.data(), 16);
    EXPECT_EQ(out[0], 7.0f + 0.5f * data[0]) << "a free voice mixes nothing";
}

TEST(Voice, PreloadedLoopAndEmptySound) {
    std::vector<float> data(2 * 100);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<float>(i);
    auto voice = std::make_unique<Voice>();
    voice->setLoop(true);
    voice->playPreloaded(data.data(), 200, L"Loop");
    Mixed m = mixAll(*voice, 250, 64);
    for (size_t f = 0; f < 250; ++f) ASSERT_EQ(m.left(f), 0.5f * data[2 * (f % 100)]) << f;
    EXPECT_TRUE(voice->isPlaying());

    auto empty = std::make_unique<Voice>();
    empty->setLoop(true);
    empty->playPreloaded(nullptr, 0, L"Empty");
    Mixed e = mixAll(*empty, 8, 8);
    for (float v : e.out) EXPECT_EQ(v, 0.0f);
    EXPECT_FALSE(empty->isPlaying());
}

// Both kinds of start fade in from 0.00001, rising by 0.00001 per frame in
// single precision until the level is 1 or more.
TEST(Voice, FadeInStepsUpFromNearSilence) {
    const size_t frames = 101000;
    const std::vector<float> ones(2 * frames, 1.0f);
    auto ramp = std::make_shared<RampLoader>(200000);
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "preloaded");
        auto voice = std::make_unique<Voice>();
        voice->setFadeIn(true);
        if (stream)
            voice->playStream(ramp);
        else
            voice->playPreloaded(ones.data(), static_cast<int32_t>(ones.size()), L"Ones");
        Mixed m = mixAll(*voice, frames, 4096, stream);
        float level = 0.00001f;
        bool reachedOne = false;
        for (size_t f = 0; f < frames; ++f) {
            const float sample = stream ? RampLoader::left(static_cast<int64_t>(f)) : 1.0f;
            ASSERT_EQ(m.left(f), 0.5f * sample * level) << "frame " << f;
            if (level < 1.0f)
                level += 0.00001f;
            else
                reachedOne = true;
        }
        EXPECT_TRUE(reachedOne);
    }
}

// A fading-in stream whose refill reaches the file's end fades out from the
// next call on: down by 0.00001 per frame until the level is 0 or below,
// where the voice ends before its last frame and mixes nothing more.
TEST(Voice, StreamThatRunsOutWhileFadingInFadesOutAndEnds) {
    const size_t chunk = 4096, frames = 40000;
    auto ramp = std::make_shared<RampLoader>(static_cast<int64_t>(frames));
    auto voice = std::make_unique<Voice>();
    voice->setFadeIn(true);
    voice->playStream(ramp);
    // The refill after the third call, which leaves buffer 0, reads past the
    // end (frames 33075 on) and starts the fade-out.
    const size_t fadeOutFrom = 3 * chunk;
    Mixed m = mixAll(*voice, frames, chunk, true);
    float level = 0.00001f;
    size_t ended = 0;
    for (size_t f = 0; f < frames && !ended; ++f) {
        ASSERT_EQ(m.left(f), 0.5f * RampLoader::left(static_cast<int64_t>(f)) * level) << "frame " << f;
        if (f < fadeOutFrom) {
            level += 0.00001f;
        } else {
            level -= 0.00001f;
            if (level <= 0.0f) ended = f + 1;
        }
    }
    ASSERT_GT(ended, fadeOutFrom);
    EXPECT_LT(ended, frames) << "the fade-out ends the voice before its last frame";
    for (size_t f = ended; f < frames; ++f) ASSERT_EQ(m.left(f), 0.0f) << "frame " << f;
    EXPECT_FALSE(voice->isPlaying());
}

namespace {
struct CueLog : VoiceCueListener {
    void onCue(const std::wstring& name, float time) override { calls.emplace_back(name, time); }
    std::vector<std::pair<std::wstring, float>> calls;
};
}  // namespace

TEST(Voice, CuesFireOnTheClockAndAtTheEnd) {
    CueLog log;
    const std::vector<float> data(2 * 441, 0.5f);
    auto voice = std::make_unique<Voice>();
    voice->addCue(0.005f, &log);
    voice->addCue(-1.0f, &log);
    voice->playPreloaded(data.data(), static_cast<int32_t>(data.size()), L"Tick");
    std::vector<float> out(2 * 220, 0.0f);
    voice->mix(out.data(), 220);
    ASSERT_EQ(log.calls.size(), 0u);
    voice->mix(out.data(), 220);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].first, L"Tick");
    EXPECT_EQ(log.calls[0].second, 0.005f);
    voice->mix(out.data(), 220);
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[1].second, -1.0f);

    auto ramp = std::make_shared<RampLoader>(500);
    auto streamed = std::make_unique<Voice>();
    streamed->addCue(-1.0f, &log);
    streamed->playStream(ramp);
    mixAll(*streamed, 600, 600);
    ASSERT_EQ(log.calls.size(), 3u);
    EXPECT_EQ(log.calls[2].first, L"Ramp") << "a stream's cues carry the loader's name";
}

// [SECTION] streams

TEST(Voice, StreamPlaysItsStartBuffersThenRefillsFromFrame33075) {
    auto ramp = std::make_shared<RampLoader>(80000);
    auto voice = std::make_unique<Voice>();
    voice->playStream(ramp);
    Mixed first = mixAll(*voice, 11025 + 100, 1000);
    ASSERT_TRUE(ramp->reads.empty()) << "the start buffers need no decoding";
    voice->refill();
    ASSERT_EQ(ramp->reads.size(), 1u);
    EXPECT_EQ(ramp->reads[0], 33075) << "buffer 0 is refilled with the frames after the start buffers";
    voice->refill();
    EXPECT_EQ(ramp->reads.size(), 1u) << "nothing more to refill";
    Mixed rest = mixAll(*voice, 80000 - (11025 + 100) + 500, 1000, true);
    std::vector<float> all = first.out;
    all.insert(all.end(), rest.out.begin(), rest.out.end());
    for (size_t f = 0; f < 80000; ++f) {
        ASSERT_EQ(all[2 * f], 0.5f * RampLoader::left(static_cast<int64_t>(f))) << "frame " << f;
        ASSERT_EQ(all[2 * f + 1], -0.5f * RampLoader::left(static_cast<int64_t>(f))) << "frame " << f;
    }
    for (size_t f = 80000; f < all.size() / 2; ++f) ASSERT_EQ(all[2 * f], 0.0f);
    EXPECT_FALSE(voice->isPlaying()) << "the stream ends at its total";
}

// Calls of any length cross the buffer ends without a gap or a repeat, also
// calls longer than a buffer.
TEST(Voice, BufferSwitchesInsideACallKeepEveryFrame) {
    for (size_t chunk : {1u, 511u, 512u, 4096u, 11025u, 22050u}) {
        SCOPED_TRACE(chunk);
        auto ramp = std::make_shared<RampLoader>(70000);
        auto voice = std::make_unique<Voice>();
        voice->playStream(ramp);
        Mixed m = mixAll(*voice, 70000, chunk, true);
        for (size_t f = 0; f < 70000; ++f)
            ASSERT_EQ(m.left(f), 0.5f * RampLoader::left(static_cast<int64_t>(f))) << "frame " << f;
    }
}

// A buffer whose refill is late is never read: its frames pass as silence,
// the stream keeps its time and goes on in place once the refill comes.
TEST(Voice, LateRefillGivesSilenceAndTheStreamResumesInPlace) {
    auto ramp = std::make_shared<RampLoader>(100000);
    auto voice = std::make_unique<Voice>();
    voice->playStream(ramp);
    // No refill while all three start buffers play and 11025 + 100 more.
    Mixed late = mixAll(*voice, 3 * 11025 + 11025 + 100, 512);
    for (size_t f = 0; f < 33075; ++f) ASSERT_EQ(late.left(f), 0.5f * RampLoader::left(static_cast<int64_t>(f)));
    for (size_t f = 33075; f < late.out.size() / 2; ++f) ASSERT_EQ(late.left(f), 0.0f) << "frame " << f;
    voice->refill();
    Mixed rest = mixAll(*voice, 100000 - late.out.size() / 2 + 100, 512, true);
    const size_t offset = late.out.size() / 2;
    for (size_t f = offset; f < 100000; ++f)
        ASSERT_EQ(rest.left(f - offset), 0.5f * RampLoader::left(static_cast<int64_t>(f))) << "frame " << f;
    EXPECT_FALSE(voice->isPlaying());

    // A refill arriving in the middle of a waiting buffer: the rest of that
    // buffer plays.
    auto again = std::make_unique<Voice>();
    again->playStream(ramp);
    Mixed part = mixAll(*again, 33075 + 300, 512);
    EXPECT_EQ(part.left(33075 + 299), 0.0f);
    again->refill();
    Mixed after = mixAll(*again, 1000, 512, true);
    for (size_t f = 0; f < 1000; ++f)
        ASSERT_EQ(after.left(f), 0.5f * RampLoader::left(static_cast<int64_t>(33075 + 300 + f)));
}

// A looping stream follows its last frame with its first, without skipping
// or repeating one.
TEST(Voice, LoopingStreamRunsOnThroughTheStart) {
    auto ramp = std::make_shared<RampLoader>(40000);
    auto voice = std::make_unique<Voice>();
    voice->setLoop(true);
    voice->playStream(ramp);
    Mixed m = mixAll(*voice, 130000, 777, true);
    for (size_t f = 0; f < 130000; ++f)
        ASSERT_EQ(m.left(f), 0.5f * RampLoader::left(static_cast<int64_t>(f % 40000))) << "frame " << f;
    EXPECT_TRUE(voice->isPlaying());
}

// A loader without start buffers: the refill decodes all three, the mix
// keeps time in silence until then.
TEST(Voice, StreamWithoutStartBuffersIsFilledByTheRefill) {
    auto ramp = std::make_shared<RampLoader>(50000);
    ramp->startBuffers.clear();
    auto voice = std::make_unique<Voice>();
    voice->playStream(ramp);
    Mixed before = mixAll(*voice, 100, 100);
    for (float v : before.out) ASSERT_EQ(v, 0.0f);
    voice->refill();
    EXPECT_EQ(ramp->reads, (std::vector<int64_t>{0, 11025, 22050}));
    Mixed after = mixAll(*voice, 40000, 512, true);
    for (size_t f = 0; f < 40000; ++f)
        ASSERT_EQ(after.left(f), 0.5f * RampLoader::left(static_cast<int64_t>(100 + f))) << "frame " << f;
}
