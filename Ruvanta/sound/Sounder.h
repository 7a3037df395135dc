#pragma once
// The game's sound engine as the rest of the system sees it.

#include <cstdint>
#include <memory>

class SoundFileLoader;

class Sounder {
public:
    virtual ~Sounder() = default;
    // Audio thread: one buffer; the output holds two channels per frame.
    virtual void process(const float* input, float* output, uint32_t frames) = 0;
    // Main thread, while resources load.
    virtual void addSound(std::shared_ptr<SoundFileLoader> loader) = 0;
};
