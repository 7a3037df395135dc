#include "sound/Voice.h"

#include <algorithm>
#include <cstring>

#include "sound/FourFloats.h"
#include "sound/SoundFileLoader.h"

// [SECTION] main thread: settings and starts

Voice::Voice() : nextCue(cues.end()) {
    std::memset(buffers, 0, sizeof(buffers));
    for (auto& word : needsRefill) word.store(noRefill, std::memory_order_relaxed);
}

void Voice::setFadeIn(bool on) {
    fadeIn = on;
    if (!on) stopping.store(false, std::memory_order_relaxed);
}

void Voice::setGain(float newGain, bool glide) {
    targetGain = newGain;
    if (!glide) gain = newGain;
}

void Voice::addCue(float time, VoiceCueListener* listener) {
    cues.emplace(time, listener);
    nextCue = cues.end();
}

void Voice::playPreloaded(const float* data, int32_t samples, const std::wstring& soundName) {
    source.reset();
    clock = 0.0f;
    nextCue = cues.lower_bound(0.0f);
    preloadedSamples = samples;
    preloadedData = data;
    name = soundName;
    playFrame = 0;
    startFade();
}

void Voice::playStream(std::shared_ptr<SoundFileLoader> loader) {
    clock = 0.0f;
    nextCue = cues.lower_bound(0.0f);
    preloadedData = nullptr;
    preloadedSamples = 0;
    source = loader;
    name = loader ? loader->getName() : std::wstring();
    currentBuffer = 0;
    for (int b = 0; b < bufferCount; ++b) {
        if (loader && b < static_cast<int>(loader->startBuffers.size()) && loader->startBuffers[b]) {
            std::memcpy(buffers[b], loader->startBuffers[b].get(), sizeof(buffers[b]));
            needsRefill[b].store(noRefill, std::memory_order_relaxed);
        } else {
            // No start buffer: the refill decodes it, silence until then.
            needsRefill[b].store(b, std::memory_order_relaxed);
        }
    }
    bufferPass = 0;
    bufferFrame = 0;
    playFrame = 0;
    startFade();
}

// Last of a start: the fade level hands the voice to the mix. A fade-in
// starts from 0.00001 for both kinds of sound, so a voice whose last fade-out
// ended a little below 0 still starts.
void Voice::startFade() {
    if (fadeIn) {
        stopping.store(false, std::memory_order_relaxed);
        fade.store(0.00001f, std::memory_order_release);
    } else {
        fade.store(1.0f, std::memory_order_release);
    }
}

// [SECTION] audio thread: mixing

namespace {

// out += 0.5 x in x level x gain x pan over `frames` interleaved stereo
// frames, each product in the per-frame step's order, so every sum is the
// step's own; two frames to a FourFloats.
void addVoice(float* out, const float* in, uint32_t frames, float level, float gain, float leftPan,
              float rightPan) {
    const FourFloats half = FourFloats::all(0.5f), levels = FourFloats::all(level), gains = FourFloats::all(gain);
    const FourFloats pans = FourFloats::of(leftPan, rightPan, leftPan, rightPan);
    const uint32_t samples = 2 * frames;
    uint32_t i = 0;
    for (; i + 8 <= samples; i += 8) {
        const FourFloats a = half * FourFloats::load(in + i) * levels * gains * pans;
        const FourFloats b = half * FourFloats::load(in + i + 4) * levels * gains * pans;
        (FourFloats::load(out + i) + a).store(out + i);
        (FourFloats::load(out + i + 4) + b).store(out + i + 4);
    }
    for (; i < samples; ++i) out[i] += 0.5f * in[i] * level * gain * ((i & 1) ? rightPan : leftPan);
}

}  // namespace

void Voice::fireEndCues() {
    auto range = cues.equal_range(-1.0f);
    for (auto it = range.first; it != range.second; ++it) it->second->onCue(name, -1.0f);
}

// One output frame from the sound frame (left, right). False when the voice
// has ended with this frame.
inline bool Voice::step(float* o, float left, float right, MixState& st) {
    o[0] += 0.5f * left * st.level * st.gain * st.leftPan;
    o[1] += 0.5f * right * st.level * st.gain * st.rightPan;
    ++st.playFrame;
    if (stopping.load(std::memory_order_relaxed)) {
        if (st.level > 0.0f) st.level -= 0.00001f;
        if (st.level <= 0.0f) return false;
    } else if (st.level < 1.0f) {
        st.level += 0.00001f;
    }
    if (st.targetGain > st.gain) {
        st.gain += 0.001f;
        if (st.gain > st.targetGain) st.gain = st.targetGain;
    } else if (st.targetGain < st.gain) {
        st.gain -= 0.001f;
        if (st.gain < st.targetGain) st.gain = st.targetGain;
    }
    st.clock += st.tick;
    while (nextCue != cues.end() && nextCue->first < st.clock) {
        nextCue->second->onCue(name, nextCue->first);
        ++nextCue;
    }
    if (st.playFrame >= st.total) {
        fireEndCues();
        if (!loop) {
            st.level = 0.0f;
            return false;
        }
        st.playFrame = 0;
    }
    return true;
}

uint32_t Voice::mixRun(float* o, const float* s, uint32_t count, MixState& st, bool& playing) {
    uint32_t k = 0;
    // The steady stretch: fully faded in, not stopping, no glide, no cue due
    // and not at the sound's last frame. Only the output and the position
    // move, so the step's tests can be left out. The clock stands still: it
    // serves only to fire time cues, none is due, and only a new start, which
    // sets the clock to 0, makes one due again.
    if (!stopping.load(std::memory_order_relaxed) && st.level >= 1.0f && st.gain == st.targetGain &&
        nextCue == cues.end()) {
        const int64_t beforeEnd = st.total - st.playFrame - 1;
        const uint32_t steady = beforeEnd <= 0 ? 0u : static_cast<uint32_t>(std::min<int64_t>(count, beforeEnd));
        addVoice(o, s, steady, st.level, st.gain, st.leftPan, st.rightPan);
        k = steady;
        st.playFrame += steady;
    }
    for (; k < count && playing; ++k) playing = step(o + 2 * k, s[2 * k], s[2 * k + 1], st);
    return k;
}

void Voice::mix(float* out, uint32_t frames) {
    float level = fade.load(std::memory_order_acquire);
    if (!(level > 0.0f)) return;
    const int64_t total = source ? source->getTotalFrames() : preloadedSamples / 2;
    if (total <= 0 || (!source && !preloadedData)) {
        fireEndCues();
        fade.store(0.0f, std::memory_order_release);
        return;
    }
    MixState st{level, gain, clock, playFrame, targetGain, 1.0f / sampleRate,
                pan < 0.5f ? 1.0f : 2.0f - 2.0f * pan, pan < 0.5f ? 2.0f * pan : 1.0f, total};

    if (!source) {
        // A looping sound restarts at frame 0 within the call.
        uint32_t done = 0;
        bool playing = true;
        while (playing && done < frames) {
            const uint32_t count = static_cast<uint32_t>(std::min<int64_t>(frames - done, total - st.playFrame));
            if (count == 0) break;
            done += mixRun(out + 2 * done, preloadedData + 2 * st.playFrame, count, st, playing);
        }
    } else {
        uint32_t done = 0;
        bool playing = true;
        while (playing && done < frames) {
            const int b = currentBuffer;
            const uint32_t count = std::min<uint32_t>(frames - done, static_cast<uint32_t>(bufferFrames - bufferFrame));
            float* o = out + 2 * done;
            uint32_t k = 0;
            if (needsRefill[b].load(std::memory_order_acquire) == noRefill) {
                k = mixRun(o, buffers[b] + 2 * bufferFrame, count, st, playing);
            } else {
                // Still waiting for its refill: never read it, keep time.
                for (; k < count && playing; ++k) playing = step(o + 2 * k, 0.0f, 0.0f, st);
            }
            bufferFrame += static_cast<int32_t>(k);
            done += k;
            if (bufferFrame >= bufferFrames) {
                needsRefill[b].store(bufferPass + bufferCount, std::memory_order_release);
                ++bufferPass;
                bufferFrame = 0;
                currentBuffer = (b + 1) % bufferCount;
            }
        }
    }
    gain = st.gain;
    clock = st.clock;
    playFrame = st.playFrame;
    fade.store(st.level, std::memory_order_release);
}

void Voice::prefetch(uint32_t frames) const {
    if (preloadedData) {
        const int64_t left = preloadedSamples / 2 - playFrame;
        prefetchFloats(preloadedData + 2 * playFrame, 2 * std::min<int64_t>(frames, left));
    } else if (source) {
        const uint32_t here = std::min<uint32_t>(frames, static_cast<uint32_t>(bufferFrames - bufferFrame));
        prefetchFloats(buffers[currentBuffer] + 2 * bufferFrame, 2 * here);
        const uint32_t next = std::min<uint32_t>(frames - here, static_cast<uint32_t>(bufferFrames));
        prefetchFloats(buffers[(currentBuffer + 1) % bufferCount], 2 * next);
    }
}

// [SECTION] engine's thread: refilling

void Voice::fill(int b, int64_t pass) {
    const int64_t total = source->getTotalFrames();
    // The file frame to decode next.
    int64_t readFrame = pass * bufferFrames;
    // A looping stream runs on through the file's start, so pass p holds the
    // frames p * 11025 onwards of the file repeated end to end.
    if (loop && total > 0) readFrame %= total;
    int32_t n = source->read(buffers[b], readFrame, bufferSamples, 0);
    if (n >= bufferFrames) return;
    if (loop && total > 0) {
        while (n < bufferFrames) {
            readFrame = 0;
            const int32_t reached = source->read(buffers[b], readFrame, bufferSamples, n);
            if (reached <= n) break;
            n = reached;
        }
    } else if (fadeIn) {
        stopping.store(true, std::memory_order_relaxed);
    }
}

void Voice::refill() {
    if (!source) return;
    // Oldest pass first: the order the mix will come back to the buffers.
    int order[bufferCount] = {0, 1, 2};
    int64_t pass[bufferCount];
    for (int b = 0; b < bufferCount; ++b) pass[b] = needsRefill[b].load(std::memory_order_acquire);
    std::sort(order, order + bufferCount, [&](int a, int c) { return pass[a] < pass[c]; });
    for (int b : order) {
        int64_t wanted = pass[b];
        while (wanted != noRefill) {
            fill(b, wanted);
            // The mix may have passed the buffer meanwhile and asked for a
            // later pass: fill again for that one.
            if (needsRefill[b].compare_exchange_strong(wanted, noRefill, std::memory_order_acq_rel,
                                                       std::memory_order_acquire))
                break;
        }
    }
}
