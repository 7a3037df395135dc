/*
 * Out-of-line tuple arithmetic. Normalising guards against a zero length, and both scalar
 * operators take the scalar as their left operand.
 */
#include "framework/FloatTuples.h"

#include <cmath>

TwoFloats TwoFloats::normalised() const {
    float squared = x * x + y * y;
    float length = std::sqrt(squared);
    // Example: (3, 4) has length 5 and gives (0.6, 0.8).
    if (length > 0.0f) return TwoFloats(x / length, y / length);
    return TwoFloats(0.0f, 0.0f);
}

ThreeFloats operator*(float s, const ThreeFloats& v) { return ThreeFloats(s * v.x, s * v.y, s * v.z); }

TwoFloats operator*(float s, const TwoFloats& v) { return TwoFloats(s * v.x, s * v.y); }

TwoFloats operator+(float s, const TwoFloats& v) { return TwoFloats(v.x + s, v.y + s); }
