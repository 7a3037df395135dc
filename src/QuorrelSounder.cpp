#include "QuorrelSounder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "helper/DebugFile.h"
#include "sound/FourFloats.h"
#include "sound/SoundFileLoader.h"

namespace {

const float echoRise = 0.02f;
const float echoFall = -0.0002f;
const float levelFall = 0.00001f;
// Frames of echo sums kept on the audio thread's stack at a time.
const uint32_t echoStretch = 256;
const unsigned int refillPauseMs = 62;
const unsigned int stopPauseMs = 300;

// Every echo envelope starts at level 0 with rate 0.02, so all take the same
// path, worked out here once with the single-precision steps of the
// envelope: each frame the level moves by the rate; at 1 or more it is 1 and
// the rate becomes -0.0002; at 0 or less it is 0 and the envelope is idle.
// The shaped value is 3 level / (2 level + 1).
struct EchoPath {
    static const int32_t maxSteps = 8192;
    float shaped[maxSteps];
    int32_t peak = 0;  // the first step at level 1
    int32_t end = 0;   // the step at which the envelope is idle again

    EchoPath() {
        float l = 0.0f, rate = echoRise;
        shaped[0] = 0.0f;
        for (int32_t t = 1; t < maxSteps; ++t) {
            l += rate;
            if (l >= 1.0f) {
                l = 1.0f;
                rate = echoFall;
                if (!peak) peak = t;
            } else if (l <= 0.0f) {
                l = 0.0f;
            }
            shaped[t] = l / (l + (l - 1.0f) * (-0.33333337f));
            if (l == 0.0f) {
                end = t;
                return;
            }
        }
    }
};
const EchoPath echoPath;

// One active envelope over a stretch of frames: frame k of the stretch adds
// shaped[k] x volume x gain, for the frames before `heard`. Each factor is
// held four times over for the vector sums; the frame-by-frame sums take its
// first lane.
struct EchoShare {
    FourFloats volume, leftGain, rightGain;
    const float* shaped;
    int32_t heard;
};

// Frames summed per pass over the shares, and the FourFloats that hold them.
// A block always loads and stores all its sums, also at the end of a shorter
// stretch, so a stretch's sum arrays hold whole blocks.
const int32_t echoBlock = 16;
const int blockVectors = echoBlock / 4;
static_assert(echoStretch % echoBlock == 0, "a stretch is whole blocks");

// The echo sums of one block of frames, kept in registers while a share
// covers the whole block: the loops over the vectors are unrolled, which lets
// the compiler keep each vector in a register of its own.
struct EchoBlock {
    FourFloats left[blockVectors], right[blockVectors];

    EchoBlock() {
#pragma GCC unroll 4
        for (int q = 0; q < blockVectors; ++q) left[q] = right[q] = FourFloats::all(0.0f);
    }
    void load(const float* sumL, const float* sumR) {
#pragma GCC unroll 4
        for (int q = 0; q < blockVectors; ++q) {
            left[q] = FourFloats::load(sumL + 4 * q);
            right[q] = FourFloats::load(sumR + 4 * q);
        }
    }
    void store(float* sumL, float* sumR) const {
#pragma GCC unroll 4
        for (int q = 0; q < blockVectors; ++q) {
            left[q].store(sumL + 4 * q);
            right[q].store(sumR + 4 * q);
        }
    }
    // A share's products in the envelope's own order: shaped x volume, then
    // x gain.
    void add(const EchoShare& e, const float* shaped) {
#pragma GCC unroll 4
        for (int q = 0; q < blockVectors; ++q) {
            const FourFloats s = FourFloats::load(shaped + 4 * q) * e.volume;
            left[q] = left[q] + s * e.leftGain;
            right[q] = right[q] + s * e.rightGain;
        }
    }
};

// The sums of frames first to end - 1 (a block, or the fewer frames left at
// the end of a stretch) over the shares, added in the shares' order. The
// whole block goes four frames at a time; a share that ends inside the block,
// and every share of a shorter one, frame by frame in memory.
void sumEchoes(float* sumL, float* sumR, const EchoShare* shares, int count, int32_t first, int32_t end) {
    EchoBlock sums;
    // Only a whole block goes in vectors: a share must be heard up to its end.
    const int32_t vectorsFrom = end - first == echoBlock ? end : std::numeric_limits<int32_t>::max();
    for (int i = 0; i < count; ++i) {
        const EchoShare& e = shares[i];
        if (e.heard >= vectorsFrom) {
            sums.add(e, e.shaped + first);
        } else if (e.heard > first) {
            sums.store(sumL + first, sumR + first);
            const float volume = e.volume.first(), leftGain = e.leftGain.first(), rightGain = e.rightGain.first();
            for (int32_t k = first; k < std::min(end, e.heard); ++k) {
                const float shaped = e.shaped[k] * volume;
                sumL[k] += shaped * leftGain;
                sumR[k] += shaped * rightGain;
            }
            sums.load(sumL + first, sumR + first);
        }
    }
    sums.store(sumL + first, sumR + first);
}

// Decodes `frames` stereo frames from file frame `first` into out. A short
// read continues at the frame reached; a read that adds nothing ends the
// filling, and the rest of out keeps what it held.
void decodeFrames(SoundFileLoader& loader, float* out, int64_t first, int32_t frames) {
    int32_t reached = 0;
    while (reached < frames) {
        int64_t position = first + reached;
        const int32_t next = loader.read(out, position, 2 * frames, reached);
        if (next <= reached) break;
        reached = next;
    }
}

// A player's sample as the engine hears it. JACK hands over whatever float
// another client writes: a sample that is not finite is silence, and one
// beyond an eighth of the largest float is taken at that bound, so that the
// delay line, which holds at most 1 / (1 - 0.66), about three times what
// enters it, never overflows. Every other sample is kept as it is.
inline float heard(float sample) {
    static const float loudest = std::numeric_limits<float>::max() / 8.0f;
    if (!std::isfinite(sample)) return 0.0f;
    return std::max(-loudest, std::min(sample, loudest));
}

// The peak follower: jumps up to a louder sample, else falls by 0.00001 a
// frame down to 0. The level stays within 0 to 1, full scale, so that it
// falls back from any sample: from a level of 256 or more, 0.00001 is less
// than half a step of the float and the fall would stand still.
inline void follow(float& level, float sample) {
    const float magnitude = std::min(std::fabs(sample), 1.0f);
    if (level <= magnitude) {
        level = magnitude;
    } else {
        level -= levelFall;
        if (level < 0.0f) level = 0.0f;
    }
}

}  // namespace

// [SECTION] Construction and destruction

QuorrelSounder::QuorrelSounder() : Thread("QuorrelSounder") {
    std::fill(redRing, redRing + ringFrames, 0.0f);
    std::fill(blueRing, blueRing + ringFrames, 0.0f);
    delay.setDelay(0.25f);
    delay.setFeedback(0.66f);
    delay.setMix(0.125f);
    // The thread entry takes its data as a Thread: pass that base, not the
    // whole object, whose address differs.
    start(static_cast<Thread*>(this));
}

QuorrelSounder::~QuorrelSounder() {
    stopFlag.store(true, std::memory_order_release);
    Thread::sleep(stopPauseMs);
    // run() uses the voices and the lock: it must have ended before they go.
    waitToFinish();
}

// [SECTION] Loading

void QuorrelSounder::addSound(std::shared_ptr<SoundFileLoader> loader) {
    if (!loader) return;
    int64_t total = loader->getTotalFrames();
    if (total < 0) total = 0;
    const std::wstring name = loader->getName();
    // The first loader of a name stays, with what was decoded for it.
    if (!streamedSounds.emplace(name, loader).second) return;

    if (total >= streamFrames) {
        std::vector<std::unique_ptr<float[]>> buffers;
        for (int b = 0; b < Voice::bufferCount; ++b) {
            std::unique_ptr<float[]> buffer(new float[Voice::bufferSamples]());
            decodeFrames(*loader, buffer.get(), static_cast<int64_t>(Voice::bufferFrames) * b, Voice::bufferFrames);
            buffers.push_back(std::move(buffer));
        }
        loader->startBuffers = std::move(buffers);
        return;
    }

    PreloadedSound sound;
    sound.samples = static_cast<int32_t>(2 * total);
    sound.data.reset(new float[sound.samples]());
    decodeFrames(*loader, sound.data.get(), 0, static_cast<int32_t>(total));
    preloadedSounds.emplace(name, std::move(sound));
}

// [SECTION] Playing

Voice* QuorrelSounder::freeVoice() {
    for (Voice& voice : voices)
        if (!voice.isPlaying()) return &voice;
    return nullptr;
}

void QuorrelSounder::playOneShot(const std::wstring& name, float volume, float pan) {
    const auto preloaded = preloadedSounds.find(name);
    std::shared_ptr<SoundFileLoader> stream;
    if (preloaded == preloadedSounds.end()) {
        const auto streamed = streamedSounds.find(name);
        if (streamed == streamedSounds.end()) {
            RVT_LOG(L"QuorrelSounder: Could not find sound " << name << L" to play as a one-shot.");
            return;
        }
        stream = streamed->second;
    }

    // A voice that has just ended may still be refilled: start it only
    // between refills.
    std::lock_guard<std::mutex> hold(voiceLock);
    Voice* voice = freeVoice();
    if (!voice) return;
    voice->setFadeIn(false);
    voice->setLoop(false);
    voice->setGain(volume, false);
    voice->setPan(pan);
    if (stream)
        voice->playStream(stream);
    else
        voice->playPreloaded(preloaded->second.data.get(), preloaded->second.samples, name);
}

void QuorrelSounder::playVoiceEcho(float volume, float pan) {
    for (EchoEnvelope& envelope : echoEnvelopes) {
        if (envelope.rate.load(std::memory_order_acquire) != 0.0f) continue;
        envelope.step = 0;
        envelope.volume = volume;
        if (pan < 0.5f) {
            envelope.leftGain = 1.0f;
            envelope.rightGain = 2.0f * pan;
        } else {
            envelope.leftGain = 1.0f - (pan - 0.5f) * 2.0f;
            envelope.rightGain = 1.0f;
        }
        envelope.rate.store(echoRise, std::memory_order_release);
        return;
    }
}

// [SECTION] Settings

void QuorrelSounder::setInputChannelCount(int count) { inputChannelCount.store(count, std::memory_order_relaxed); }

void QuorrelSounder::setRedChannel(int channel) { redChannel.store(channel, std::memory_order_relaxed); }

void QuorrelSounder::setBlueChannel(int channel) { blueChannel.store(channel, std::memory_order_relaxed); }

void QuorrelSounder::setImmediateEcho(bool on) { immediateEcho.store(on, std::memory_order_relaxed); }

// [SECTION] Audio thread

void QuorrelSounder::process(const float* input, float* output, uint32_t frames) {
    const int32_t stride = inputChannelCount.load(std::memory_order_relaxed);
    if (stride > 0 && input) {
        // A channel the input frame does not have reads as silence, so a
        // stale setting never reads past the frame.
        const int32_t red = redChannel.load(std::memory_order_relaxed);
        const int32_t blue = blueChannel.load(std::memory_order_relaxed);
        const bool hasRed = red >= 0 && red < stride;
        const bool hasBlue = blue >= 0 && blue < stride;
        float redPeak = redLevel.load(std::memory_order_relaxed);
        float bluePeak = blueLevel.load(std::memory_order_relaxed);
        int32_t slot = ringPos;
        const float* frame = input;
        for (uint32_t i = 0; i < frames; ++i, frame += stride) {
            const float r = hasRed ? heard(frame[red]) : 0.0f;
            const float b = hasBlue ? heard(frame[blue]) : 0.0f;
            follow(redPeak, r);
            follow(bluePeak, b);
            redRing[slot] = r;
            blueRing[slot] = b;
            if (++slot == ringFrames) slot = 0;
        }
        redLevel.store(redPeak, std::memory_order_relaxed);
        blueLevel.store(bluePeak, std::memory_order_relaxed);
    }

    std::fill(output, output + 2 * static_cast<size_t>(frames), 0.0f);
    // Each playing voice's frames are asked for two playing voices ahead of
    // its mix, so that memory fetches them while the two before it mix; the
    // voices still mix in slot order. Measured with sounder_benchmark at full
    // load (128 voices, 512 frames): 81 us of CPU per buffer against 106 us
    // without, for 682 k instructions against 642 k.
    const int ahead = 2;
    Voice* waiting[ahead] = {};
    int found = 0;
    for (Voice& voice : voices) {
        if (!voice.isPlaying()) continue;
        voice.prefetch(frames);
        // The slot holds the playing voice found two before this one.
        Voice*& due = waiting[found++ % ahead];
        if (due) due->mix(output, frames);
        due = &voice;
    }
    for (int i = 0; i < ahead; ++i)
        if (Voice* last = waiting[(found + i) % ahead]) last->mix(output, frames);

    // Without immediate echo the slot replayed was recorded one second less
    // the buffer and one frame earlier; with it, the frame just recorded.
    int32_t j = immediateEcho.load(std::memory_order_relaxed)
                    ? ringPos
                    : static_cast<int32_t>((static_cast<int64_t>(ringPos) + frames + 1) % ringFrames);
    // The echoes go over a stretch of frames at a time: first each active
    // envelope's share of the stretch, in the envelopes' order, reading each
    // rate once; then the sums of a block of frames at a time over the shares.
    float sumL[echoStretch], sumR[echoStretch];
    EchoShare shares[echoCount];
    for (uint32_t done = 0; done < frames;) {
        const uint32_t n = std::min<uint32_t>(echoStretch, frames - done);
        int count = 0;
        for (EchoEnvelope& envelope : echoEnvelopes) {
            if (envelope.rate.load(std::memory_order_acquire) == 0.0f) continue;
            // Frame k of the stretch takes the envelope to step + k + 1; the
            // step where it is idle again adds nothing.
            const int32_t step = envelope.step;
            const int32_t heard = std::min<int32_t>(static_cast<int32_t>(n), echoPath.end - step - 1);
            if (heard > 0)
                shares[count++] = {FourFloats::all(envelope.volume), FourFloats::all(envelope.leftGain),
                                   FourFloats::all(envelope.rightGain), echoPath.shaped + step + 1, heard};
            const int32_t next = std::min<int32_t>(step + static_cast<int32_t>(n), echoPath.end);
            envelope.step = next;
            if (next == echoPath.end)
                envelope.rate.store(0.0f, std::memory_order_release);  // idle: the main thread may claim it
            else if (next >= echoPath.peak)
                envelope.rate.store(echoFall, std::memory_order_relaxed);
        }
        for (int32_t first = 0; first < static_cast<int32_t>(n); first += echoBlock)
            sumEchoes(sumL, sumR, shares, count, first, std::min(first + echoBlock, static_cast<int32_t>(n)));
        for (uint32_t k = 0; k < n; ++k, ++done) {
            output[2 * done] += redRing[j] * std::min(sumL[k], 1.0f);
            output[2 * done + 1] += blueRing[j] * std::min(sumR[k], 1.0f);
            if (++ringPos == ringFrames) ringPos = 0;
            if (++j == ringFrames) j = 0;
        }
    }

    delay.process(output, frames);
}

// [SECTION] Refill thread

bool QuorrelSounder::run() {
    while (!stopFlag.load(std::memory_order_acquire)) {
        for (Voice& voice : voices) {
            if (!voice.isPlaying()) continue;
            std::lock_guard<std::mutex> hold(voiceLock);
            if (voice.isPlaying()) voice.refill();
        }
        Thread::sleep(refillPauseMs);
    }
    return true;
}
