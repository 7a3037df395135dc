#pragma once
// One of the two avatars of the match: it steers towards the direction its
// player presses or pushes, walks with swinging arms and drags a trail that
// blocks the ball and the opponent. Power makes it faster and its trail
// longer; above 0.87 it also grows, burns and throws sparks. Headings are in
// radians, 0 facing down the screen. Main thread only.

#include <array>
#include <string>
#include <vector>

#include "Collidable.h"
#include "ParticleSystem.h"

class Drawer;

// At this power and above a player is fully powered: fastest and largest
// (and, strictly above, burning), and the opponent's trail blinks and stops
// blocking.
constexpr float powerThreshold = 0.87f;

class Player : public Collidable {
public:
    // Standing at the position with the heading; trail of 96 points on it.
    Player(const TwoFloats& position, float heading, const ThreeFloats& colour);

    // A direction action without its player prefix: "Up", "Down", "Left" or
    // "Right" sets (pressed) or clears (released) its held flag. Every action,
    // known or not, then sets the input direction from the four flags.
    void actionPressed(const std::wstring& action);
    void actionReleased(const std::wstring& action);
    // An analogue axis bound to a direction action, value -1..1 (dead zone
    // 0.1): "Left"/"Right" set the input's x, "Up"/"Down" its y, unnormalised.
    void axisMoved(const std::wstring& action, float value);

    // One fixed step: apply last pass's pushes, steer, walk, drag the trail,
    // blink, burn, age the sparks.
    void update();
    // The body (and flame, and sparks); fraction reaches only the sparks.
    void draw(Drawer& drawer, float fraction);
    // The trail, when it has at least 5 points.
    void drawTrail(Drawer& drawer, float fraction);

    // Speed factor and trail length (96 + 256 * power points) from the power
    // (0..1), then the power itself.
    void setPower(float power);
    // Grows (count > 0) or shrinks (count < 0) the trail at its oldest end;
    // it never falls below 12 points.
    void resizeTrail(int count);
    // Whether the trail blinks between full and half colour every 8 steps.
    void setTrailFlashing(bool on);
    // Back to a start point, standing, trail collapsed onto it; trail length,
    // input, power and speed factor stay.
    void reset(const TwoFloats& point, float heading);

    // True for every name.
    bool collidesWith(const std::wstring& otherName) const override;
    // Pushes the next position out of other by the overlap; false.
    bool collide(const std::shared_ptr<Collidable>& other, CollisionMatch& match) override;
    const TwoFloats& position() const override;
    // Length of velocity times the speed factor.
    float speed() const override;
    // 28 at power 0.87 or more, else 20.5.
    float radius() const override;
    bool isGhost() const override;

    ThreeFloats colour;
    // The trail, oldest first; the four lists always have the same length, at
    // least 12.
    std::vector<TwoFloats> trailPoints;
    // Facing angle; 0 faces +y.
    float heading;
    // Units per step before the speed factor.
    TwoFloats velocity{0.0f, 0.0f};
    // Where the player wants to go.
    TwoFloats inputDirection{0.0f, 0.0f};
    float speedFactor = 4.0f;
    float power = 0.0f;
    // 0..1, drives the arm swing.
    float walkPhase = 0.0f;
    // Where the next update puts the player before it moves; contacts push it.
    TwoFloats nextPos;
    std::vector<float> trailWidths;
    std::vector<ThreeFloats> trailColours;
    std::vector<float> trailAlphas;
    bool trailFlashing = false;
    // Steps until the next blink.
    int flashCounter = 1;
    // Flame animation with each frame's vertical offset.
    std::array<std::wstring, 6> flameFrames;
    std::array<float, 6> flameOffsets;
    int flameFrame = 0;
    int flameCounter = 7;
    // Flame and spark colour swings between B (sparkMix 0) and A (1); B starts
    // as the opponent's colour.
    ThreeFloats sparkColourA{1.0f, 0.75f, 0.45f};
    ThreeFloats sparkColourB;
    float sparkMix = 0.0f;
    ParticleSystem sparks;
    bool upHeld = false;
    bool downHeld = false;
    bool leftHeld = false;
    bool rightHeld = false;

private:
    // Sets or clears the held flag the action names, then the input direction
    // from the four flags.
    void setHeld(const std::wstring& action, bool held);
    // Widths 0..4 and alphas 0..3 at 0, widths 5..11 rising to full width.
    void writeTaper();
};
