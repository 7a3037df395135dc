/*
 * Input calls only set a wanted direction; update turns it into motion by applying last pass's
 * collision pushes through nextPos, easing velocity, advancing the walk cycle, shifting the trail,
 * blinking it and running the burning sparks. The trail's points, widths, colours and alphas are
 * parallel lists that are shifted, resized and tapered together. setPower sets speed and trail
 * length, and radius follows the power too.
 */
#include "Player.h"

#include <algorithm>
#include <cmath>

#include "drawing/Drawer.h"

namespace {

// Equals setPower's base of 96 points, so power 0 needs no resize.
constexpr size_t startTrailLength = 96;
// Five zero widths plus seven taper widths.
constexpr size_t shortestTrail = 12;
constexpr float trailWidth = 32.0f;
// Velocity closes 20% of its gap each step: from rest towards (1, 0) it reads 0.2, 0.36, 0.488,
// and it snaps to the input after 21 steps, once within 0.01.
constexpr float steering = 0.2f;
constexpr float walkStep = 0.033f;
constexpr float deadZone = 0.1f;
constexpr int blinkSteps = 8;

bool sameColour(const ThreeFloats& a, const ThreeFloats& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

const ThreeFloats redColour(1.0f, 0.45f, 0.45f);
const ThreeFloats blueColour(0.53f, 0.45f, 1.0f);

}  // namespace

// The flame frames run 0, 1, 2, 3, 2, 1, so the animation swings back; sparkColourB is blue for an
// exactly red player, else red.
Player::Player(const TwoFloats& position, float startHeading, const ThreeFloats& playerColour)
    : colour(playerColour),
      trailPoints(startTrailLength, position),
      heading(startHeading),
      nextPos(position),
      trailWidths(startTrailLength, trailWidth),
      trailColours(startTrailLength, playerColour),
      trailAlphas(startTrailLength, 1.0f),
      flameFrames{L"PlayerFlame", L"PlayerFlame1", L"PlayerFlame2", L"PlayerFlame3", L"PlayerFlame2", L"PlayerFlame1"},
      flameOffsets{0.0f, 4.0f, 9.0f, 15.0f, 9.0f, 4.0f},
      sparkColourB(sameColour(playerColour, redColour) ? blueColour : redColour) {
    name = L"Player";
    pos = position;
    writeTaper();
}

// [SECTION] Input
void Player::actionPressed(const std::wstring& action) { setHeld(action, true); }

void Player::actionReleased(const std::wstring& action) { setHeld(action, false); }

void Player::setHeld(const std::wstring& action, bool held) {
    if (action == L"Up")
        upHeld = held;
    else if (action == L"Down")
        downHeld = held;
    else if (action == L"Left")
        leftHeld = held;
    else if (action == L"Right")
        rightHeld = held;

    // Every forwarded action, known or not, replaces an analogue value with
    // the digital state.
    float x = rightHeld == leftHeld ? 0.0f : (rightHeld ? 1.0f : -1.0f);
    float y = downHeld == upHeld ? 0.0f : (downHeld ? 1.0f : -1.0f);
    // A diagonal becomes about (0.707, 0.707), no faster than a straight direction; opposite keys
    // cancel.
    inputDirection = TwoFloats(x, y).normalised();
}

void Player::axisMoved(const std::wstring& action, float value) {
    float v = std::fabs(value) < deadZone ? 0.0f : value;
    // The other axis keeps its last value.
    if (action == L"Left" || action == L"Right")
        inputDirection.x = v;
    else if (action == L"Up" || action == L"Down")
        inputDirection.y = v;
}

// [SECTION] Step
void Player::update() {
    // The pushes of the last collision pass.
    if (pos.x != nextPos.x || pos.y != nextPos.y) pos = nextPos;

    if (velocity.x != inputDirection.x || velocity.y != inputDirection.y) {
        if (inputDirection.x != 0.0f || inputDirection.y != 0.0f) {
            velocity.x += (inputDirection.x - velocity.x) * steering;
            velocity.y += (inputDirection.y - velocity.y) * steering;
        } else {
            // Without input, velocity keeps 80% per step until it is under 0.01 long, then snaps
            // to zero.
            velocity.x *= 0.8f;
            velocity.y *= 0.8f;
        }
        // Velocity (0, 1) gives heading 0, and (1, 0) gives −π/2.
        heading = std::atan2(-velocity.x, velocity.y);
        if (length(TwoFloats(inputDirection.x - velocity.x, inputDirection.y - velocity.y)) < 0.01f)
            velocity = inputDirection;
    }

    if (velocity.x != 0.0f || velocity.y != 0.0f) {
        pos.x += velocity.x * speedFactor;
        pos.y += velocity.y * speedFactor;
        // The base that the coming collision pass pushes from.
        nextPos = pos;
        walkPhase += walkStep;
        if (walkPhase > 1.0f) walkPhase -= 1.0f;
    } else if (walkPhase > 0.0f) {
        // A player that stops finishes its half stride with the arms level.
        float before = walkPhase;
        walkPhase += walkStep;
        // From 0.4 the phase goes 0.433, 0.466, 0.499, then 0.532 resets to 0.
        if ((before < 0.5f && walkPhase >= 0.5f) || walkPhase > 1.0f) walkPhase = 0.0f;
    }

    if (!trailPoints.empty()) {
        // Dropping the oldest point and appending the newest keeps the length, so the four lists
        // stay aligned.
        std::rotate(trailPoints.begin(), trailPoints.begin() + 1, trailPoints.end());
        trailPoints.back() = pos;
    }

    if (trailFlashing) {
        flashCounter -= 1;
        if (flashCounter == 0) {
            flashCounter = blinkSteps;
            // The oldest entry's colour decides the toggle, so the whole trail flips every 8
            // steps.
            const bool full = !trailColours.empty() && sameColour(trailColours[0], colour);
            const ThreeFloats shown = full ? 0.5f * colour : colour;
            std::fill(trailColours.begin(), trailColours.end(), shown);
        }
    }

    // Sparks keep updating after burning stops, so the ones already thrown fade out.
    if (power > powerThreshold) burning::step(pos, flameCounter, flameFrame, sparkColourA, sparkColourB, sparkMix, sparks);
    sparks.update();
}

// [SECTION] Power and trail
void Player::setPower(float newPower) {
    // Power 0.5 gives 5, just below 0.87 nearly 5.74, and at or above it 8.
    speedFactor = newPower < powerThreshold ? 4.0f + 2.0f * newPower : 8.0f;
    // Power 0.5 gives 224 points, and power 1 gives 352.
    const int target = 96 + static_cast<int>(256.0f * newPower);
    const int count = static_cast<int>(trailPoints.size());
    if (count != target) resizeTrail(target - count);
    power = newPower;
}

void Player::resizeTrail(int count) {
    if (count > 0) {
        const size_t k = static_cast<size_t>(count);
        // New points copy the oldest one, so the tail grows without a jump.
        const TwoFloats oldest = trailPoints.empty() ? pos : trailPoints.front();
        trailPoints.insert(trailPoints.begin(), k, oldest);
        // The taper stays at the oldest end, now over the new points.
        trailWidths.insert(trailWidths.end(), k, trailWidth);
        trailColours.insert(trailColours.end(), k, colour);
        trailAlphas.insert(trailAlphas.end(), k, 1.0f);
    } else if (count < 0) {
        const size_t n = trailPoints.size();
        if (n > shortestTrail) {
            // A trail of 224 points asked to lose 220 loses only 212, keeping 12.
            const size_t drop = std::min(static_cast<size_t>(-static_cast<long>(count)), n - shortestTrail);
            trailPoints.erase(trailPoints.begin(), trailPoints.begin() + drop);
            trailWidths.erase(trailWidths.begin(), trailWidths.begin() + drop);
            trailColours.erase(trailColours.begin(), trailColours.begin() + drop);
            trailAlphas.erase(trailAlphas.begin(), trailAlphas.begin() + drop);
        }
        // The dropped entries held the taper, so it is rewritten, even when none were dropped.
        writeTaper();
    }
}

void Player::writeTaper() {
    // Lists of fewer than 12 entries get no taper at all.
    if (trailWidths.size() < shortestTrail || trailAlphas.size() < shortestTrail) return;
    for (size_t i = 0; i < 5; ++i) trailWidths[i] = 0.0f;
    // The log easing's curve with its own constant, worked out in double and
    // rounded once: 9.5999994, 15.999999, 20.571428, 24, 26.666666, 28.8,
    // 30.545454.
    const double pull = 0.33333337f;
    for (size_t i = 5; i < shortestTrail; ++i) {
        // t runs from 1/8 to 7/8; i = 5 gives 32 · 0.125 / (0.125 + 0.875 / 3) ≈ 9.6.
        const double t = static_cast<double>(i - 4) / 8.0;
        trailWidths[i] = static_cast<float>(trailWidth * (t / (t + (t - 1.0) * -pull)));
    }
    for (size_t i = 0; i < 4; ++i) trailAlphas[i] = 0.0f;
}

void Player::setTrailFlashing(bool on) {
    // Switching on leaves the colours as they are until update's first blink.
    if (on == trailFlashing) return;
    trailFlashing = on;
    if (!on) {
        std::fill(trailColours.begin(), trailColours.end(), colour);
        // The next switch-on blinks on its first step.
        flashCounter = 1;
    }
}

void Player::reset(const TwoFloats& point, float startHeading) {
    pos = point;
    nextPos = point;
    heading = startHeading;
    velocity = TwoFloats(0.0f, 0.0f);
    // The walk phase and the sparks are left as they were.
    std::fill(trailPoints.begin(), trailPoints.end(), point);
}

// [SECTION] Collidable
bool Player::collidesWith(const std::wstring&) const { return true; }

bool Player::collide(const std::shared_ptr<Collidable>& other, CollisionMatch&) {
    // The push acts at the start of the next step; several contacts add up.
    const TwoFloats& otherPos = other->position();
    // d points at the other, so nextPos moves away: radii of 20.5 each at distance 30 overlap by
    // 11, giving an 11-unit push.
    TwoFloats d(otherPos.x - pos.x, otherPos.y - pos.y);
    float distance = length(d);
    float overlap = other->radius() + radius() - distance;
    TwoFloats n = d.normalised();
    nextPos.x -= n.x * overlap;
    nextPos.y -= n.y * overlap;
    return false;
}

const TwoFloats& Player::position() const { return pos; }

float Player::speed() const { return length(velocity) * speedFactor; }

float Player::radius() const { return power >= powerThreshold ? 28.0f : 20.5f; }

bool Player::isGhost() const { return false; }

// [SECTION] Drawing
void Player::drawTrail(Drawer& drawer, float) {
    if (trailPoints.size() < 5) return;
    drawer.drawConnectedLines(L"PlayerTrail", trailPoints, trailWidths, trailColours, trailAlphas);
}

void Player::draw(Drawer& drawer, float fraction) {
    const TwoFloats origin(0.0f, 0.0f);
    const TwoFloats unscaled(1.0f, 1.0f);
    const ThreeFloats white(1.0f, 1.0f, 1.0f);
    // The arms swing up to 2 units each way, one swing per walk cycle.
    const float swing = std::sin(2.0f * pi * walkPhase) * 2.0f;
    const TwoFloats back(-pos.x, -pos.y);

    // Flame and sparks are drawn in world coordinates before the body's transform, so the body
    // covers them.
    if (power > powerThreshold)
        burning::drawFlame(drawer, pos, heading, flameFrames[flameFrame], flameOffsets[flameFrame],
                           burning::swingColour(sparkColourA, sparkColourB, sparkMix));

    sparks.draw(drawer, fraction);

    // Every part is a white base with the player's colour drawn over it; the
    // arms swing in opposite directions.
    drawer.translate(pos);
    drawer.rotate(heading, origin);
    const TwoFloats rightArm(-25.0f, swing - 11.5f);
    const TwoFloats leftArm(0.0f, -11.5f - swing);
    const TwoFloats body(-14.0f, -15.0f);
    drawer.drawImage(L"PlayerArmBottom", rightArm, unscaled, white, 1.0f);
    drawer.drawImage(L"PlayerRightArmTop", rightArm, unscaled, colour, 1.0f);
    drawer.drawImage(L"PlayerArmBottom", leftArm, unscaled, white, 1.0f);
    drawer.drawImage(L"PlayerLeftArmTop", leftArm, unscaled, colour, 1.0f);
    drawer.drawImage(L"PlayerBodyBottom", body, unscaled, white, 1.0f);
    drawer.drawImage(L"PlayerBodyTop", body, unscaled, colour, 1.0f);
    // Undoes the rotation, then the translation, in reverse of the order they were set.
    drawer.rotate(-heading, origin);
    drawer.translate(back);
}
