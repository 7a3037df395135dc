#pragma once
// A horizontal bar 259 units long, filled from one end by a value in [0, 1].
// A bar made with direction -1 is mirrored: it covers the same 259 units to
// the right of its given point and fills from its right-hand end. The match
// shows the players' power with two, the options screen the two inputs'
// loudness. Main thread only.

#include "framework/FloatTuples.h"

class Drawer;

class PowerBar {
public:
    static constexpr float length = 259.0f;

    // direction: 1 normal, -1 mirrored. Value 0.
    PowerBar(const TwoFloats& position, float direction);

    // Stored as given; the drawing shows it within [0, 1].
    void setValue(float value);
    // Shadow, the filled share of "PowerBarFront" and the rest of
    // "PowerBarBack", greyed.
    void draw(Drawer& drawer);

    // Where the images are drawn from; for a mirrored bar its right-hand end.
    TwoFloats position;
    // (direction, 1).
    TwoFloats scale;
    float value = 0.0f;
};
