#pragma once
// A stand-in for the match in tests of the collidables: it records the hit
// flashes and bounce sounds that the objects and the collision pass ask for.

#include <vector>

#include "Collidable.h"

struct BounceSound {
    float volume;
    float pan;
};

class RecordingMatch : public CollisionMatch {
public:
    void flashAt(const TwoFloats& point) override { flashes.push_back(point); }
    void playBounceSound(float volume, float pan) override { sounds.push_back({volume, pan}); }

    std::vector<TwoFloats> flashes;
    std::vector<BounceSound> sounds;
};
