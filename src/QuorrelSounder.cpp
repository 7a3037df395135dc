#include "QuorrelSounder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "helper/DebugFile.h"
#include "sound/SoundFileLoader.h"

namespace {

const float echoRise = 0.02f;
const float echoFall = -0.0002f;
const float levelFall = 0.00001f;
const unsigned int refillPauseMs = 62;
const unsigned int stopPauseMs = 300;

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

// The peak follower: jumps up to a louder sample, else falls by 0.00001 a
// frame down to 0.
inline void follow(float& level, float sample) {
    const float magnitude = std::fabs(sample);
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
        envelope.level = 0.0f;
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
            const float r = hasRed ? frame[red] : 0.0f;
            const float b = hasBlue ? frame[blue] : 0.0f;
            follow(redPeak, r);
            follow(bluePeak, b);
            redRing[slot] = r;
            blueRing[slot] = b;
            if (++slot == ringFrames) slot = 0;
        }
        redLevel.store(redPeak, std::memory_order_relaxed);
        blueLevel.store(bluePeak, std::memory_order_relaxed);
    }

    std::memset(output, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
    for (Voice& voice : voices)
        if (voice.isPlaying()) voice.mix(output, frames);

    // Without immediate echo the slot replayed was recorded one second less
    // the buffer and one frame earlier; with it, the frame just recorded.
    int32_t j = immediateEcho.load(std::memory_order_relaxed)
                    ? ringPos
                    : static_cast<int32_t>((static_cast<int64_t>(ringPos) + frames + 1) % ringFrames);
    for (uint32_t k = 0; k < frames; ++k) {
        float sumL = 0.0f, sumR = 0.0f;
        for (EchoEnvelope& envelope : echoEnvelopes) {
            float rate = envelope.rate.load(std::memory_order_acquire);
            if (rate == 0.0f) continue;
            float level = envelope.level + rate;
            bool idle = false;
            if (level >= 1.0f) {
                level = 1.0f;
                envelope.rate.store(echoFall, std::memory_order_relaxed);
            } else if (level <= 0.0f) {
                level = 0.0f;
                idle = true;
            }
            envelope.level = level;
            // 3 level / (2 level + 1): 0 at 0, 0.5 at 0.25, 1 at 1.
            const float shaped = level / (level + (level - 1.0f) * (-0.33333337f));
            sumL += shaped * envelope.volume * envelope.leftGain;
            sumR += shaped * envelope.volume * envelope.rightGain;
            // Idle again: the main thread may claim it from here on.
            if (idle) envelope.rate.store(0.0f, std::memory_order_release);
        }
        output[2 * k] += redRing[j] * std::min(sumL, 1.0f);
        output[2 * k + 1] += blueRing[j] * std::min(sumR, 1.0f);
        if (++ringPos == ringFrames) ringPos = 0;
        if (++j == ringFrames) j = 0;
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
