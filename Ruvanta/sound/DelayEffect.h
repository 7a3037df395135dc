#pragma once
// A stereo feedback delay applied in place to interleaved stereo frames. All
// arithmetic is single-precision. The setters run on the main thread before
// the audio thread first reaches the effect; process runs on the audio thread
// and allocates nothing.

#include <cstdint>

class DelayEffect {
public:
    static constexpr int lineLength = 88200;

    DelayEffect();

    // Seconds; the length in frames is kept within 1 to lineLength - 1.
    void setDelay(float seconds) { delay = seconds; }
    void setFeedback(float factor) { feedback = factor; }
    // The wet share of the output.
    void setMix(float wetShare) { mix = wetShare; }

    // Replaces every frame by the dry share of itself plus the wet share of
    // the line, read one length minus one frame after it was written.
    void process(float* frames, uint32_t frameCount);

    float getWritePos() const { return writePos; }

private:
    float leftLine[lineLength];
    float rightLine[lineLength];
    float writePos = 0.0f;
    float delay = 0.0f;
    float feedback = 0.0f;
    float mix = 0.5f;
    float sampleRate = 44100.0f;
};
