#pragma once
// The process-wide random generator: a counter passed through an integer
// hash, started from the clock. Every draw, by any operation, advances the
// counter by exactly one, so draws are consumed in call order and the
// sequence depends only on the start second and the draws before.
// Main thread only.

#include <cstdint>

class RandomGenerator {
public:
    // The one generator, built on the first call with the counter at the
    // current time in whole seconds since 1970 (low 32 bits).
    static RandomGenerator& instance();

    // Advances the counter and returns a float in [0, 1].
    float nextFloat();
    // An int in [0, n - 1] for n >= 1 (0 for n = 0): the whole part of
    // nextFloat() * (n - 0.0001).
    int nextBelow(int n);

    // Signed 32 bits, wrapping round on overflow.
    int32_t counter = 0;

private:
    RandomGenerator();
};
