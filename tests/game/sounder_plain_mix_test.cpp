// The engine's output against the mix written out plainly, one frame at a
// time in the order the engine is described in: the input measured and
// recorded, each playing voice in slot order adding 0.5 x sample x fade x
// gain x pan, the echo envelopes stepped and summed in their order, the
// replayed rings, then the delay. Random runs of one-shots, echoes, buffer
// sizes, input layouts and echo modes; every output float and both levels
// must be identical, bit for bit, so a faster mix cannot drift.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "sounder_probe.h"

namespace {

// The model's sizes come from the engine itself, so its voice slots, envelope slots and ring
// length always match the engine's.
const int voiceCount = QuorrelSounder::voiceCount;
const int echoCount = QuorrelSounder::echoCount;
const int32_t ringFrames = QuorrelSounder::ringFrames;

// A frame is (value, -value), as the loader writes it, so the model reads samples straight from
// the loader with no buffering or refill.
struct Sound {
    std::shared_ptr<SequenceLoader> loader;
    float left(int64_t f) const { return loader->value(f); }
    float right(int64_t f) const { return -loader->value(f); }
};

class PlainEngine {
public:
    // Takes the first idle slot in slot order. When every slot plays, the start is dropped, as the
    // burst of 140 tests.
    void playOneShot(const Sound& sound, float volume, float pan) {
        for (PlainVoice& v : voices) {
            if (v.playing) continue;
            v = PlainVoice{&sound, 0, volume, pan, true};
            return;
        }
    }

    void playVoiceEcho(float volume, float pan) {
        for (Envelope& e : envelopes) {
            if (e.rate != 0.0f) continue;
            e.level = 0.0f;
            e.volume = volume;
            // Pan 0 gives gains 1 and 0, 0.5 gives 1 and 1, 1 gives 0 and 1. A slot counts as free
            // only while its rate is 0.
            e.leftGain = pan < 0.5f ? 1.0f : 1.0f - (pan - 0.5f) * 2.0f;
            e.rightGain = pan < 0.5f ? 2.0f * pan : 1.0f;
            e.rate = 0.02f;
            return;
        }
    }

    // Input is read only with a positive stride and a non-null buffer. A red or blue index outside
    // [0, stride) reads 0, and that 0 still moves the level and fills the ring.
    void process(const float* in, float* out, uint32_t frames, int stride, int red, int blue, bool immediate) {
        if (stride > 0 && in) {
            for (uint32_t i = 0; i < frames; ++i) {
                const float r = red >= 0 && red < stride ? in[i * stride + red] : 0.0f;
                const float b = blue >= 0 && blue < stride ? in[i * stride + blue] : 0.0f;
                follow(redLevel, r);
                follow(blueLevel, b);
                redRing[(ringPos + i) % ringFrames] = r;
                blueRing[(ringPos + i) % ringFrames] = b;
            }
        }
        // The caller's buffer is overwritten, not added to. The test fills it with 1.0 first to
        // check this.
        std::fill(out, out + 2 * frames, 0.0f);
        for (PlainVoice& v : voices) {
            const int64_t total = v.playing ? v.sound->loader->getTotalFrames() : 0;
            // A sound of zero frames stops here and adds nothing.
            if (v.playing && total <= 0) v.playing = false;
            const float leftPan = v.pan < 0.5f ? 1.0f : 2.0f - 2.0f * v.pan;
            const float rightPan = v.pan < 0.5f ? 2.0f * v.pan : 1.0f;
            // Fade stays in the product at 1 because each extra multiply, and its order, changes
            // the rounding that the bitwise check sees.
            const float fade = 1.0f;
            for (uint32_t k = 0; k < frames && v.playing; ++k) {
                out[2 * k] += 0.5f * v.sound->left(v.frame) * fade * v.gain * leftPan;
                out[2 * k + 1] += 0.5f * v.sound->right(v.frame) * fade * v.gain * rightPan;
                // A voice that ends mid-buffer adds nothing to the frames after it.
                if (++v.frame >= total) v.playing = false;
            }
        }
        // In immediate mode frame k replays ring slot ringPos + k, which this call just recorded.
        // Otherwise the read starts frames + 1 slots past the write. For example, with ringPos 0
        // and 512 frames it starts at slot 513, so each frame hears what was recorded ringFrames -
        // 513 frames earlier.
        int32_t j = immediate ? ringPos : static_cast<int32_t>((ringPos + frames + 1) % ringFrames);
        for (uint32_t k = 0; k < frames; ++k) {
            float sumL = 0.0f, sumR = 0.0f;
            for (Envelope& e : envelopes) {
                if (e.rate == 0.0f) continue;
                // The rate is added before the checks, so the first frame already sits at 0.02.
                // The frame that reaches 0 frees the slot and adds shaped(0), which is 0.
                e.level += e.rate;
                if (e.level >= 1.0f) {
                    e.level = 1.0f;
                    e.rate = -0.0002f;
                } else if (e.level <= 0.0f) {
                    e.level = 0.0f;
                    e.rate = 0.0f;
                }
                // The shape maps 0 to 0 and 1 to 1 and lifts the middle: level 0.5 gives 0.5 /
                // (0.5 + 0.1666667), about 0.75.
                const float shaped = e.level / (e.level + (e.level - 1.0f) * (-0.33333337f));
                sumL += shaped * e.volume * e.leftGain;
                sumR += shaped * e.volume * e.rightGain;
            }
            // The cap applies to the summed envelopes, not to the product. The red ring goes only
            // to the left channel and the blue ring only to the right.
            out[2 * k] += redRing[j] * std::min(sumL, 1.0f);
            out[2 * k + 1] += blueRing[j] * std::min(sumR, 1.0f);
            // The ring position advances on every frame, even with no input, so the replay stays
            // aligned with time rather than with what was recorded.
            ringPos = (ringPos + 1) % ringFrames;
            j = (j + 1) % ringFrames;
        }
        delay(out, frames);
    }

    float redLevel = 0.0f, blueLevel = 0.0f;

private:
    struct PlainVoice {
        const Sound* sound = nullptr;
        int64_t frame = 0;
        float gain = 1.0f, pan = 0.5f;
        bool playing = false;
    };
    struct Envelope {
        float level = 0.0f, rate = 0.0f, volume = 0.0f, leftGain = 0.0f, rightGain = 0.0f;
    };

    static void follow(float& level, float sample) {
        // A peak follower: it jumps straight up to |sample|, but falls only 0.00001 per frame, and
        // never below 0.
        if (level <= std::fabs(sample)) {
            level = std::fabs(sample);
        } else {
            level -= 0.00001f;
            if (level < 0.0f) level = 0.0f;
        }
    }

    // 0.25 s, feedback 0.66, wet share 0.125; the tap after the ring's last
    // slot reads its first.
    void delay(float* out, uint32_t frames) {
        // writePos wraps when it goes past 11025, not when it reaches it. After the first frame it
        // cycles through slots 1 to 11025. The tap reads the slot due to be overwritten next, the
        // oldest one in the line.
        const float length = 44100.0f * 0.25f;
        for (uint32_t k = 0; k < frames; ++k) {
            const float inL = out[2 * k], inR = out[2 * k + 1];
            const int w = static_cast<int>(writePos);
            // Feedback: the slot's previous content, scaled by 0.66, plus this frame's dry sample.
            // The output then blends 0.875 dry with 0.125 from the tap.
            leftLine[w] = leftLine[w] * 0.66f + inL;
            rightLine[w] = rightLine[w] * 0.66f + inR;
            writePos += 1.0f;
            if (writePos > length) writePos -= length;
            const int tap = w == static_cast<int>(length) ? 1 : w + 1;
            out[2 * k] = (1.0f - 0.125f) * inL + 0.125f * leftLine[tap];
            out[2 * k + 1] = (1.0f - 0.125f) * inR + 0.125f * rightLine[tap];
        }
    }

    PlainVoice voices[voiceCount];
    Envelope envelopes[echoCount];
    std::vector<float> redRing = std::vector<float>(ringFrames, 0.0f);
    std::vector<float> blueRing = std::vector<float>(ringFrames, 0.0f);
    int32_t ringPos = 0;
    // Only slots 0 to 11025 are ever touched at this delay length.
    std::vector<float> leftLine = std::vector<float>(88200, 0.0f);
    std::vector<float> rightLine = std::vector<float>(88200, 0.0f);
    float writePos = 0.0f;
};

// First differing float, or -1.
long firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    // The bits are compared with memcmp rather than ==, so -0.0 against 0.0 counts as a
    // difference. Both vectors must be the same size.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return static_cast<long>(i);
    return -1;
}

}  // namespace

TEST(SounderPlainMix, RandomRunsMatchTheFrameByFrameMixBitForBit) {
    // Each seed gets a fresh engine and model, so every run starts from silent rings and an empty
    // delay line.
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        auto s = makeSounder();
        QuorrelSounderProbe probe(*s);
        PlainEngine plain;
        s->setBlueChannel(1);

        // Whole sounds (one of them empty) and streamed ones, each at its own
        // loudness so the products round differently.
        const int64_t lengths[] = {0, 1, 97, 5000, 30011, 88199, 88200, 123457};
        std::vector<Sound> sounds;
        for (int64_t frames : lengths) {
            const std::wstring name = L"S" + std::to_wstring(frames);
            // Scales fall in [0.2, 1.2), so some voices exceed full scale.
            sounds.push_back({std::make_shared<SequenceLoader>(name, frames, 0.2f + unit(rng))});
            s->addSound(sounds.back().loader);
        }
        const float pans[] = {0.0f, 0.5f, 1.0f};

        // The model's copy of the input layout, changed together with every setter call on the
        // engine below.
        int stride = 2, red = 0, blue = 1;
        bool immediate = false;
        int64_t played = 0;
        for (int call = 0; call < 140; ++call) {
            // Starts between buffers, now and then a burst past the 128 voices
            // and envelopes.
            const bool burst = rng() % 23 == 0;
            const int starts = burst ? 140 : static_cast<int>(rng() % 6);
            for (int i = 0; i < starts; ++i) {
                const Sound& sound = sounds[rng() % sounds.size()];
                const float volume = 1.2f * unit(rng);
                // A quarter of the pans are exactly 0, 0.5 or 1, the edges of the pan branches.
                const float pan = rng() % 4 == 0 ? pans[rng() % 3] : unit(rng);
                s->playOneShot(sound.loader->name, volume, pan);
                plain.playOneShot(sound, volume, pan);
            }
            const int echoes = burst ? 140 : static_cast<int>(rng() % 4);
            for (int i = 0; i < echoes; ++i) {
                const float volume = unit(rng);
                const float pan = rng() % 4 == 0 ? pans[rng() % 3] : unit(rng);
                s->playVoiceEcho(volume, pan);
                plain.playVoiceEcho(volume, pan);
            }
            if (rng() % 10 == 0) {
                // A new input layout, a channel the input lacks included.
                stride = static_cast<int>(rng() % 5);
                // Red and blue range up to stride + 1, so some indices lie outside the input. A
                // stride of 0 turns input reading off entirely.
                red = static_cast<int>(rng() % (stride + 2));
                blue = static_cast<int>(rng() % (stride + 2));
                s->setInputChannelCount(stride);
                s->setRedChannel(red);
                s->setBlueChannel(blue);
            }
            if (rng() % 7 == 0) {
                immediate = !immediate;
                s->setImmediateEcho(immediate);
            }

            const uint32_t sizes[] = {512, 512, 256, 1, 0, 4096, 1023};
            // A third of the calls take a random 1 to 3000 frames. The rest include the sizes 0
            // and 1.
            const uint32_t frames = rng() % 3 == 0 ? 1 + rng() % 3000 : sizes[rng() % 7];
            // At least one float per frame is allocated, so the vector is not empty even with
            // stride 0.
            std::vector<float> in(static_cast<size_t>(frames) * std::max(stride, 1));
            for (float& v : in) v = 2.0f * unit(rng) - 1.0f;
            // About one call in 15 passes a null input, which leaves the levels and rings
            // untouched.
            const float* input = rng() % 15 == 0 ? nullptr : in.data();
            std::vector<float> got(2 * frames, 1.0f), want(2 * frames, 1.0f);
            s->process(input, got.data(), frames);
            plain.process(input, want.data(), frames, stride, red, blue, immediate);
            // Every buffer a voice has left is refilled before the next call.
            probe.refillAll();

            const long at = firstDifference(got, want);
            ASSERT_EQ(at, -1) << "seed " << seed << ", call " << call << " (" << frames << " frames from frame "
                              << played << "), float " << at << ": " << got[at] << " against " << want[at];
            // The levels are compared with exact float equality too.
            ASSERT_EQ(s->redLevel.load(), plain.redLevel) << "seed " << seed << ", call " << call;
            ASSERT_EQ(s->blueLevel.load(), plain.blueLevel) << "seed " << seed << ", call " << call;
            played += frames;
        }
    }
}
