#pragma once
// Short-lived sparks: a burst throws eight of them from a point in random
// directions; each flies straight on, shrinks and fades out, and is gone after
// about 48 units of travel. The match, every player and the ball own one by
// value. Main thread only.

#include <vector>

#include "framework/FloatTuples.h"

class Drawer;

// One spark.
struct Particle {
    TwoFloats position;
    TwoFloats direction;  // unit vector of motion
    float speed = 0.0f;   // units per step
    float life = 1.0f;    // 1 at birth; the spark goes at or below 0
};

class ParticleSystem {
public:
    // No sparks; white sparks of speed 0.5 to 6 without gravity.
    ParticleSystem();

    // The colour of later sparks at birth. Owners call it before a burst.
    void setColour(const ThreeFloats& colour);
    // Adds 8 sparks at the point; each takes two draws of the process-wide
    // random generator, its angle first, then its speed.
    void burst(const TwoFloats& point);
    // One fixed step: every spark moves, turns by the gravity and ages; spent
    // sparks are removed.
    void update();
    // Every spark, oldest first, as the image "Blob". The interpolation
    // fraction is not used.
    void draw(Drawer& drawer, float fraction);

    // Live sparks, oldest first.
    std::vector<Particle> particles;
    // Bounds of a new spark's speed; maxSpeed also sets how fast sparks age.
    float minSpeed = 0.5f;
    float maxSpeed = 6.0f;
    // Added to every direction each step before it is normalised again.
    TwoFloats gravity{0.0f, 0.0f};
    // A spark's colour at life 1, fading to endColour as its life runs out.
    ThreeFloats startColour{1.0f, 1.0f, 1.0f};
    ThreeFloats endColour{1.0f, 1.0f, 1.0f};
};
