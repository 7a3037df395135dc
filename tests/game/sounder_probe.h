#pragma once
// Shared by the sound-engine tests: a view into the engine's state, a loader
// whose every sample names its frame, and the engine's output worked out
// from what its voices and echoes put in before the delay.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "QuorrelSounder.h"
#include "SDL2.0Backend/SDL2.0Thread.h"
#include "sound/DelayEffect.h"
#include "sound/SoundFileLoader.h"

// The thread back end, installed once per process as the program's entry does.
inline void installThreadBackend() {
    static bool installed = false;
    if (!installed) Thread::setBackendCreator(&SDL2_0Thread::creator);
    installed = true;
}

// Engines for the tests, each constructed fresh and destroyed in full. An
// engine is 34 MB, and touching that much newly mapped memory was most of a
// construction (about 0.4 s of 0.5, more under the sanitizers), so the
// engines are built in place in a few blocks the test program keeps mapped;
// beyond those, on the heap.
struct SounderDeleter {
    void operator()(QuorrelSounder* engine) const;
};
using SounderPtr = std::unique_ptr<QuorrelSounder, SounderDeleter>;

struct SounderBlocks {
    static constexpr int count = 2;
    static SounderBlocks& get() {
        static SounderBlocks* blocks = new SounderBlocks;
        return *blocks;
    }
    QuorrelSounder* at(int i) { return reinterpret_cast<QuorrelSounder*>(bytes[i]); }

    std::mutex lock;
    bool used[count] = {};
    alignas(QuorrelSounder) unsigned char bytes[count][sizeof(QuorrelSounder)];
};

inline SounderPtr makeSounder() {
    installThreadBackend();
    SounderBlocks& blocks = SounderBlocks::get();
    int slot = -1;
    {
        std::lock_guard<std::mutex> hold(blocks.lock);
        for (int i = 0; i < SounderBlocks::count && slot < 0; ++i)
            if (!blocks.used[i]) slot = i;
        if (slot >= 0) blocks.used[slot] = true;
    }
    if (slot < 0) return SounderPtr(new QuorrelSounder());
    return SounderPtr(new (blocks.bytes[slot]) QuorrelSounder());
}

inline void SounderDeleter::operator()(QuorrelSounder* engine) const {
    SounderBlocks& blocks = SounderBlocks::get();
    for (int i = 0; i < SounderBlocks::count; ++i)
        if (engine == blocks.at(i)) {
            engine->~QuorrelSounder();
            std::lock_guard<std::mutex> hold(blocks.lock);
            blocks.used[i] = false;
            return;
        }
    delete engine;
}

class QuorrelSounderProbe {
public:
    explicit QuorrelSounderProbe(QuorrelSounder& s) : s(s) {}
    // The level an envelope has reached after its steps, stepped as the
    // envelope is described: up by 0.02 a frame to 1, then down by 0.0002 a
    // frame to 0, where it is idle.
    float envelopeLevel(int i) const {
        float level = 0.0f, rate = 0.02f;
        for (int32_t t = 0; t < s.echoEnvelopes[i].step; ++t) {
            level += rate;
            if (level >= 1.0f) {
                level = 1.0f;
                rate = -0.0002f;
            } else if (level <= 0.0f) {
                return 0.0f;
            }
        }
        return level;
    }
    float envelopeRate(int i) const { return s.echoEnvelopes[i].rate.load(); }
    float envelopeVolume(int i) const { return s.echoEnvelopes[i].volume; }
    float leftGain(int i) const { return s.echoEnvelopes[i].leftGain; }
    float rightGain(int i) const { return s.echoEnvelopes[i].rightGain; }
    float redRing(int slot) const { return s.redRing[slot]; }
    float blueRing(int slot) const { return s.blueRing[slot]; }
    int32_t ringPos() const { return s.ringPos; }
    int playingVoices() const {
        int n = 0;
        for (const Voice& v : s.voices) n += v.isPlaying() ? 1 : 0;
        return n;
    }
    bool isStreamed(const std::wstring& name) const { return s.streamedSounds.count(name) != 0; }
    std::shared_ptr<SoundFileLoader> streamed(const std::wstring& name) const {
        auto it = s.streamedSounds.find(name);
        return it == s.streamedSounds.end() ? nullptr : it->second;
    }
    // Null when the sound is not decoded whole.
    const float* preloadedData(const std::wstring& name) const {
        auto it = s.preloadedSounds.find(name);
        return it == s.preloadedSounds.end() ? nullptr : it->second.data.get();
    }
    int32_t preloadedSamples(const std::wstring& name) const {
        auto it = s.preloadedSounds.find(name);
        return it == s.preloadedSounds.end() ? -1 : it->second.samples;
    }
    bool isPreloaded(const std::wstring& name) const { return s.preloadedSounds.count(name) != 0; }
    // One refill pass over the playing voices, as the engine's thread makes it.
    void refillAll() {
        for (Voice& v : s.voices) {
            std::lock_guard<std::mutex> hold(s.voiceLock);
            if (v.isPlaying()) v.refill();
        }
    }

private:
    QuorrelSounder& s;
};

// Frame f of the sound is (value(f), -value(f)), exact in single precision.
// Reads follow the Vorbis loader's contract: they fill frames from the offset
// up to sampleCount / 2 and, when the data ends, set the position to 0 and
// return the offset reached. `chunk` caps the frames of one read (so short
// reads happen before the end), `dataEnd` is where the data really ends when
// it is shorter than the length reported (a damaged file), and `delayMs`
// makes every read slow.
class SequenceLoader : public SoundFileLoader {
public:
    struct Read {
        int64_t position;
        int32_t sampleCount;
        int32_t offset;
    };

    SequenceLoader(std::wstring name, int64_t frames, float scale = 1.0f)
        : name(std::move(name)), frames(frames), dataEnd(frames), scale(scale) {}

    static float baseValue(int64_t frame) { return static_cast<float>(frame % 4096 + 1) / 4096.0f; }
    float value(int64_t frame) const { return frame < dataEnd ? scale * baseValue(frame) : 0.0f; }

    int32_t read(float* out, int64_t& position, int32_t sampleCount, int32_t offset) override {
        activeReads.fetch_add(1);
        {
            std::lock_guard<std::mutex> hold(readsLock);
            reads.push_back({position, sampleCount, offset});
        }
        if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        const int32_t end = sampleCount / 2;
        int32_t done = 0;
        while (offset < end) {
            if (position >= dataEnd || (chunk > 0 && done == chunk)) {
                position = 0;
                break;
            }
            out[2 * offset] = value(position);
            out[2 * offset + 1] = -value(position);
            ++offset;
            ++position;
            ++done;
        }
        activeReads.fetch_sub(1);
        readsFinished.fetch_add(1);
        return offset;
    }
    int64_t getTotalFrames() override { return frames; }
    float getSampleRate() override { return 44100.0f; }
    int32_t getChannels() override { return 2; }
    std::wstring getName() override { return name; }

    std::vector<Read> takeReads() {
        std::lock_guard<std::mutex> hold(readsLock);
        return reads;
    }

    std::wstring name;
    int64_t frames;
    int64_t dataEnd;
    float scale;
    int32_t chunk = 0;
    int delayMs = 0;
    std::atomic<int> activeReads{0};
    std::atomic<int> readsFinished{0};

private:
    std::mutex readsLock;
    std::vector<Read> reads;
};

// What the engine's output must be for a given dry signal (voices plus
// echoes): the same delay, fed from a fresh line, over the same frames.
inline std::vector<float> throughDelay(std::vector<float> dry) {
    auto effect = std::make_unique<DelayEffect>();
    effect->setDelay(0.25f);
    effect->setFeedback(0.66f);
    effect->setMix(0.125f);
    effect->process(dry.data(), static_cast<uint32_t>(dry.size() / 2));
    return dry;
}
