#include "framework/RandomGenerator.h"

#include <ctime>

RandomGenerator::RandomGenerator()
    : counter(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(std::time(nullptr))))) {}

RandomGenerator& RandomGenerator::instance() {
    static RandomGenerator generator;
    return generator;
}

float RandomGenerator::nextFloat() {
    // Unsigned arithmetic gives the 32-bit wrap-around without overflow.
    uint32_t c = static_cast<uint32_t>(counter) + 1u;
    counter = static_cast<int32_t>(c);
    uint32_t b = c ^ (c << 13);
    uint32_t h = (b * (b * b * 15731u + 789221u) + 1376312589u) & 0x7fffffffu;
    // h * 2^-30 and 1 minus it are exact in double; each result is rounded
    // to single precision once.
    float r = static_cast<float>(1.0 - static_cast<double>(h) / 1073741824.0);
    float u = (r + 1.0f) * 0.5f;
    return u;
}

int RandomGenerator::nextBelow(int n) {
    float u = nextFloat();
    // The exact product: in single precision n - 0.0001 rounds to n once n
    // reaches a few thousand, and u = 1 would then return n.
    double scaled = static_cast<double>(u) * (static_cast<double>(n) - static_cast<double>(0.0001f));
    return static_cast<int>(scaled);
}
