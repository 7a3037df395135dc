#pragma once
// One sound played into the audio output: either decoded whole (preloaded) or
// streamed from its loader through three buffers of 11025 stereo frames, with
// gain, optional glide, pan, optional fade-in, loop and time cues.
//
// Threads: the setters and play operations run on the main thread on a free
// voice, the fade level written last; mix runs on the audio thread, refill on
// the sound engine's thread. They hand the voice over through the fade level
// and the per-buffer refill words, which are atomic. The engine keeps a refill
// and a new start of the same voice apart with a lock of its own; mix takes
// none, allocates nothing and never decodes.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

class SoundFileLoader;

class VoiceCueListener {
public:
    virtual ~VoiceCueListener() = default;
    // Audio thread. time is the cue's time in seconds, -1 for the end.
    virtual void onCue(const std::wstring& soundName, float time) = 0;
};

class Voice {
public:
    static constexpr int32_t bufferFrames = 11025;
    static constexpr int32_t bufferSamples = 2 * bufferFrames;
    static constexpr int bufferCount = 3;

    Voice();

    // false also ends a running fade-out.
    void setFadeIn(bool on);
    // Without glide the gain changes at once; with it by 0.001 per frame.
    void setGain(float gain, bool glide);
    // 0 left, 0.5 centre, 1 right.
    void setPan(float pan) { this->pan = pan; }
    void setLoop(bool on) { loop = on; }
    // A listener called when the clock passes time (seconds), or at the end
    // for time -1. Main thread, on a free voice.
    void addCue(float time, VoiceCueListener* listener);

    // data holds samples interleaved stereo floats, owned by the caller while
    // the voice plays; name is the name cues report.
    void playPreloaded(const float* data, int32_t samples, const std::wstring& name);
    // Starts from the loader's three start buffers.
    void playStream(std::shared_ptr<SoundFileLoader> loader);

    // Audio thread: adds the voice into `frames` interleaved stereo frames.
    // The frames of a stream buffer whose refill is still pending pass as
    // silence (the stream keeps its time), so a call of any length is safe;
    // a stream plays every frame while calls span at most two buffers.
    void mix(float* out, uint32_t frames);
    // Audio thread, on a playing voice: asks the processor to fetch the sound
    // frames the next mix of `frames` frames reads. Changes nothing.
    void prefetch(uint32_t frames) const;
    // Engine's thread: decodes into the buffers the mix has left.
    void refill();

    // Any thread: a positive fade level means the voice is playing.
    bool isPlaying() const { return fade.load(std::memory_order_acquire) > 0.0f; }

private:
    // needsRefill value of a buffer that holds what the mix will play next.
    static constexpr int64_t noRefill = -1;
    // The rate of the cue clock; the device's actual rate does not reach the
    // voice.
    static constexpr float sampleRate = 44100.0f;

    // What one mix call works on: the voice's moving values copied out of the
    // object, so the per-frame step keeps them in registers (the output buffer
    // could otherwise alias them), and written back when the call ends.
    struct MixState {
        float level;
        float gain;
        float clock;
        int64_t playFrame;
        float targetGain;
        float tick;  // seconds per frame
        float leftPan;
        float rightPan;
        int64_t total;
    };
    bool step(float* o, float left, float right, MixState& st);
    // Mixes up to count frames of interleaved sound s into o; returns the
    // frames done and clears playing when the voice ended.
    uint32_t mixRun(float* o, const float* s, uint32_t count, MixState& st, bool& playing);
    void startFade();
    void fireEndCues();
    void fill(int buffer, int64_t pass);

    std::shared_ptr<SoundFileLoader> source;
    float buffers[bufferCount][bufferSamples];
    int32_t currentBuffer = 0;
    int32_t bufferFrame = 0;
    // Per buffer: noRefill, or the pass (the count of buffer entries since the
    // start, 0 for the first start buffer) whose frames it must be filled
    // with. Written by the mix as it leaves the buffer, set back to noRefill
    // by the refill once the buffer holds that pass.
    std::atomic<int64_t> needsRefill[bufferCount];
    int64_t bufferPass = 0;  // the pass the mix is playing; audio thread
    const float* preloadedData = nullptr;
    int32_t preloadedSamples = 0;
    // The name cues report: the preloaded sound's, or the loader's, taken on
    // the main thread when the stream starts.
    std::wstring name;
    int64_t playFrame = 0;
    bool loop = false;
    float gain = 1.0f;
    float targetGain = 1.0f;
    float pan = 0.5f;
    std::multimap<float, VoiceCueListener*> cues;
    float clock = 0.0f;
    std::multimap<float, VoiceCueListener*>::iterator nextCue;
    bool fadeIn = false;
    std::atomic<float> fade{0.0f};
    std::atomic<bool> stopping{false};
};
