#pragma once
// PLACEHOLDER sound engine: plays nothing. Stands in until the game's sound
// engine exists.

#include "sound/Sounder.h"

class QuorrelSounder : public Sounder {
public:
    void process(const float*, float*, uint32_t) override {}
    void addSound(std::shared_ptr<SoundFileLoader>) override {}
};
