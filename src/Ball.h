#pragma once
// The match's ball: it rolls with friction, bounces off the border, the goal
// mouths, the trails and the players, squashes on every bounce, leaves a short
// tapered trail and, when fast (the shouting game), burns with a flame and
// throws sparks. Radius 12. Main thread only.

#include <array>
#include <string>
#include <vector>

#include "Collidable.h"
#include "ParticleSystem.h"
#include "framework/Tweener.h"

class Drawer;

class Ball : public Collidable {
public:
    // At rest at the position, speed factor 1, trail of 32 points on it.
    explicit Ball(const TwoFloats& position);
    // squashTween points into the object.
    Ball(const Ball&) = delete;
    Ball& operator=(const Ball&) = delete;

    // One fixed step: move and slow down, shift the trail, relax the squash,
    // burn when fast, age the sparks.
    void update();
    // Trail, flame, sparks and ball, tinted between the match's two accent
    // colours by the ball's x; fraction reaches only the sparks. Shifts the
    // trail's colours once per call.
    void draw(Drawer& drawer, float fraction, const ThreeFloats& leftAccent, const ThreeFloats& rightAccent);

    // True for every name.
    bool collidesWith(const std::wstring& otherName) const override;
    // Bounces off other (along the contact normal off a trail, mirrored off a
    // wall or standing player, at speed 6 off a moving player), asks the match
    // for the bounce sound and squashes; true.
    bool collide(const std::shared_ptr<Collidable>& other, CollisionMatch& match) override;
    const TwoFloats& position() const override;
    // Length of velocity.
    float speed() const override;
    // 12.
    float radius() const override;
    bool isGhost() const override;

    // Clamps the centre into the arena of the drawing-area size; only inside
    // the goal band may it pass the side borders.
    void keepInArena(const TwoFloats& size);
    // Speed factor 0.25 until the next reset.
    void slowAfterGoal();
    // Speed factor 2 * level + 1 (level 0..1).
    void setSpeedFromLevel(float level);
    // At rest at the point with speed factor 1, trail collapsed onto it;
    // squash, flame, colour swing and sparks stay.
    void reset(const TwoFloats& point);

    // Units per step before the speed factor.
    TwoFloats velocity{0.0f, 0.0f};
    float speedFactor = 1.0f;
    // Drawing scale of the ball image; squashTween brings it back to (1, 1).
    TwoFloats squash{1.0f, 1.0f};
    LogTweener<TwoFloats> squashTween;
    // The trail, oldest first; always 32 entries each.
    std::vector<TwoFloats> trailPoints;
    std::vector<float> trailWidths;
    std::vector<ThreeFloats> trailColours;
    std::vector<float> trailAlphas;
    // Flame animation, played forwards and back, with each frame's offset.
    std::array<std::wstring, 6> flameFrames;
    std::array<float, 6> flameOffsets;
    int flameFrame = 0;
    // Steps left until the next flame frame.
    int flameCounter = 7;
    // Flame and spark colour swings between B (sparkMix 0) and A (1).
    ThreeFloats sparkColourA{1.0f, 0.75f, 0.45f};
    ThreeFloats sparkColourB{0.53f, 0.45f, 1.0f};
    float sparkMix = 0.0f;
    ParticleSystem sparks;
};
