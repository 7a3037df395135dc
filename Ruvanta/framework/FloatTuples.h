#pragma once
// Plain float pairs and triples: positions, sizes, velocities, colours.

struct TwoFloats {
    float x = 0.0f;
    float y = 0.0f;
    TwoFloats() = default;
    TwoFloats(float x_, float y_) : x(x_), y(y_) {}
};

struct ThreeFloats {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    ThreeFloats() = default;
    ThreeFloats(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
};
