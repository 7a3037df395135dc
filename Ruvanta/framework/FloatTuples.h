#pragma once
// Plain float pairs and triples: positions, sizes, velocities, directions and
// red-green-blue colours. Sums, differences, lengths and dot products are
// written out where they are needed.

struct TwoFloats {
    float x = 0.0f;
    float y = 0.0f;
    TwoFloats() = default;
    TwoFloats(float x_, float y_) : x(x_), y(y_) {}

    // The vector scaled to length 1; the zero vector gives (0, 0).
    TwoFloats normalised() const;
};

struct ThreeFloats {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    ThreeFloats() = default;
    ThreeFloats(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
};

// Each component times the scalar.
ThreeFloats operator*(float s, const ThreeFloats& v);
TwoFloats operator*(float s, const TwoFloats& v);
// The scalar added to both components.
TwoFloats operator+(float s, const TwoFloats& v);
