#include "sound/Voice.h"

#include <algorithm>
#include <cstring>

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
    readFrame = 0;
    playFrame = 0;
    // A fade-in starts from the same near-silent level as a streamed one, so
    // a voice whose last fade-out ended a little below 0 still starts.
    if (fadeIn) {
        stopping.store(false, std::memory_order_relaxed);
        fade.store(0.00001f, std::memory_order_release);
    } else {
        fade.store(1.0f, std::memory_order_release);
    }
}

void Voice::playStream(std::shared_ptr<SoundFileLoader> loader) {
    clock = 0.0f;
    nextCue = cues.lower_bound(0.0f);
    preloadedData = nullptr;
    preloadedSamples = 0;
    source = loader;
    streamName = loader ? loader->getName() : std::wstring();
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
    readFrame = static_cast<int64_t>(bufferCount) * bufferFrames;
    playFrame = 0;
    if (fadeIn) {
        stopping.store(false, std::memory_order_relaxed);
        fade.store(0.00001f, std::memory_order_release);
    } else {
        fade.store(1.0f, std::memory_order_release);
    }
}

// [SECTION] audio thread: mixing

const std::wstring& Voice::cueName() const { return source ? streamName : name; }

void Voice::fireEndCues() {
    auto range = cues.equal_range(-1.0f);
    for (auto it = range.first; it != range.second; ++it) it->second->onCue(cueName(), -1.0f);
}

// One output frame from the sound frame (left, right). False when the voice
// has ended with this frame.
inline bool Voice::step(float* o, float left, float right, float& level, float leftPan, float rightPan,
                        int64_t total) {
    o[0] += 0.5f * left * level * gain * leftPan;
    o[1] += 0.5f * right * level * gain * rightPan;
    ++playFrame;
    if (stopping.load(std::memory_order_relaxed)) {
        if (level > 0.0f) level -= 0.00001f;
        if (level <= 0.0f) return false;
    } else if (level < 1.0f) {
        level += 0.00001f;
    }
    if (targetGain > gain) {
        gain += 0.001f;
        if (gain > targetGain) gain = targetGain;
    } else if (targetGain < gain) {
        gain -= 0.001f;
        if (gain < targetGain) gain = targetGain;
    }
    clock += 1.0f / sampleRate;
    while (nextCue != cues.end() && nextCue->first < clock) {
        nextCue->second->onCue(cueName(), nextCue->first);
        ++nextCue;
    }
    if (playFrame >= total) {
        fireEndCues();
        if (!loop) {
            level = 0.0f;
            return false;
        }
        playFrame = 0;
    }
    return true;
}

void Voice::mix(float* out, uint32_t frames) {
    float level = fade.load(std::memory_order_acquire);
    if (!(level > 0.0f)) return;
    const float leftPan = pan < 0.5f ? 1.0f : 2.0f - 2.0f * pan;
    const float rightPan = pan < 0.5f ? 2.0f * pan : 1.0f;

    if (!source) {
        const int64_t total = preloadedSamples / 2;
        if (total <= 0 || !preloadedData) {
            fireEndCues();
            fade.store(0.0f, std::memory_order_release);
            return;
        }
        for (uint32_t k = 0; k < frames; ++k) {
            const float* s = preloadedData + 2 * playFrame;
            if (!step(out + 2 * k, s[0], s[1], level, leftPan, rightPan, total)) break;
        }
        fade.store(level, std::memory_order_release);
        return;
    }

    const int64_t total = source->getTotalFrames();
    if (total <= 0) {
        fireEndCues();
        fade.store(0.0f, std::memory_order_release);
        return;
    }
    uint32_t done = 0;
    bool playing = true;
    while (playing && done < frames) {
        const int b = currentBuffer;
        const uint32_t count = std::min<uint32_t>(frames - done, static_cast<uint32_t>(bufferFrames - bufferFrame));
        float* o = out + 2 * done;
        uint32_t k = 0;
        if (needsRefill[b].load(std::memory_order_acquire) == noRefill) {
            const float* s = buffers[b] + 2 * bufferFrame;
            for (; k < count && playing; ++k) playing = step(o + 2 * k, s[2 * k], s[2 * k + 1], level, leftPan, rightPan, total);
        } else {
            // Still waiting for its refill: never read it, keep time.
            for (; k < count && playing; ++k) playing = step(o + 2 * k, 0.0f, 0.0f, level, leftPan, rightPan, total);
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
    fade.store(level, std::memory_order_release);
}

// [SECTION] engine's thread: refilling

void Voice::fill(int b, int64_t pass) {
    const int64_t total = source->getTotalFrames();
    readFrame = pass * bufferFrames;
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
