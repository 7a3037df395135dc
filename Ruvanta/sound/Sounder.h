#pragma once
// The game's sound engine as the rest of the system sees it: the application
// hands it every audio buffer, the loading screen every sound file's loader.

#include <cstdint>
#include <memory>

class SoundFileLoader;

class Sounder {
public:
    virtual ~Sounder() = default;
    // Audio thread, once per buffer, in the device's format: input holds
    // frames x input channels floats (null without input), output two
    // channels per frame. Must not allocate, lock, log or decode.
    virtual void process(const float* input, float* output, uint32_t frames) = 0;
    // Main thread, once per sound file while resources load. The loader may
    // be empty (no loader for the file's extension); its reads give
    // interleaved stereo frames whatever the file's channel count.
    virtual void addSound(std::shared_ptr<SoundFileLoader> loader) = 0;
};
