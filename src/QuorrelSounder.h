#pragma once
// The game's sound engine. It measures the two players' voices on the audio
// input (red and blue, one input channel each), records both channels into
// rings of one second and replays them, gated by short envelopes, as the
// sound of the ball's bounces (red on the left, blue on the right), plays the
// game's sounds by name on 128 voices and puts a feedback delay over the
// whole output. Its own thread, "QuorrelSounder", refills streaming voices.
//
// Threads: construction, addSound, the play operations, the setters, reading
// the levels and destruction run on the main thread; process runs on the
// audio thread and takes no lock, allocates nothing and logs nothing; run is
// the engine's own thread. Values shared between threads are single atomic
// words; the voice lock keeps a refill and a new start of one voice apart.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "helper/Thread.h"
#include "sound/DelayEffect.h"
#include "sound/Sounder.h"
#include "sound/Voice.h"

class SoundFileLoader;

class QuorrelSounder : public Sounder, public Thread {
public:
    static constexpr int voiceCount = 128;
    static constexpr int echoCount = 128;
    // One second at 44100 Hz.
    static constexpr int32_t ringFrames = 44100;
    // Sounds of this many frames or more stream; shorter ones are decoded whole.
    static constexpr int64_t streamFrames = 88200;

    // Starts the refill thread, last.
    QuorrelSounder();
    // The audio device is stopped first. Stops the refill thread and waits for
    // it before anything it uses is released.
    ~QuorrelSounder() override;
    QuorrelSounder(const QuorrelSounder&) = delete;
    QuorrelSounder& operator=(const QuorrelSounder&) = delete;

    // While resources load: files the sound under the loader's name (the first
    // loader of a name stays); decodes it whole when shorter than two seconds,
    // else decodes the loader's three start buffers. An empty pointer is ignored.
    void addSound(std::shared_ptr<SoundFileLoader> loader) override;
    // Plays a filed sound once on the first free voice; pan 0 left, 0.5 centre,
    // 1 right. An unknown name is logged; with no free voice nothing plays.
    void playOneShot(const std::wstring& name, float volume, float pan);
    // Starts one echo of the recorded voices on the first idle envelope; with
    // all 128 busy nothing happens.
    void playVoiceEcho(float volume, float pan);
    // The interleave stride of the input buffers; 0 stops measuring and
    // recording. Only while the device is stopped.
    void setInputChannelCount(int count);
    // Each player's input channel. A channel the input does not have reads as
    // silence.
    void setRedChannel(int channel);
    void setBlueChannel(int channel);
    // True: echoes replay the live input; false: the input of about a second ago.
    void setImmediateEcho(bool on);
    // Whether a sound of that name has been filed.
    bool hasSound(const std::wstring& name) const { return streamedSounds.count(name) != 0; }

    // Audio thread: measures and records the input (null when the stream has
    // none), mixes the voices and the echoes, then applies the delay. An input
    // sample that is not finite counts as silence, and the levels stay within
    // 0 to 1, so the output stays finite and a level always falls back.
    void process(const float* input, float* output, uint32_t frames) override;
    // The engine's thread: refills the playing voices every 62 ms until the
    // stop flag is set.
    bool run() override;

private:
    struct PreloadedSound {
        std::unique_ptr<float[]> data;  // interleaved stereo
        int32_t samples = 0;            // 2 x frames
    };
    // Idle exactly when rate is 0. The main thread claims an idle envelope and
    // writes rate last (release); the audio thread owns it from its acquire
    // read of a non-zero rate until it stores 0 again.
    // `step` counts the frames since the start; every envelope follows the
    // same path, so its level and rate follow from the step.
    struct EchoEnvelope {
        std::atomic<float> rate{0.0f};
        float volume = 0.0f;
        float leftGain = 0.0f;
        float rightGain = 0.0f;
        int32_t step = 0;
    };

    // First voice whose fade level is 0 or below; null when all play.
    Voice* freeVoice();

    std::map<std::wstring, std::shared_ptr<SoundFileLoader>> streamedSounds;
    std::map<std::wstring, PreloadedSound> preloadedSounds;
    Voice voices[voiceCount];
    EchoEnvelope echoEnvelopes[echoCount];
    float redRing[ringFrames];
    float blueRing[ringFrames];
    int32_t ringPos = 0;  // audio thread
    std::atomic<bool> stopFlag{false};
    DelayEffect delay;
    std::mutex voiceLock;

public:
    // Read by the audio thread at each buffer.
    std::atomic<int32_t> inputChannelCount{2};

private:
    std::atomic<int32_t> redChannel{0};
    std::atomic<int32_t> blueChannel{0};

public:
    // The players' loudness, written by the audio thread; the match and the
    // options screen read them once per update.
    std::atomic<float> redLevel{0.0f};
    std::atomic<float> blueLevel{0.0f};
    std::atomic<bool> immediateEcho{false};

private:
    // Tests read the internal state through this.
    friend class QuorrelSounderProbe;
};
