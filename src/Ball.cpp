#include "Ball.h"

#include <algorithm>
#include <cmath>

#include "drawing/Drawer.h"

namespace {

constexpr int trailLength = 32;
constexpr float ballRadius = 12.0f;
// Units per step below which a rolling ball stops.
constexpr float restSpeed = 0.1f;
constexpr float friction = 0.99f;
// Speed a moving player gives the ball.
constexpr float kickSpeed = 6.0f;
// Speed factors above this burn: the fast ball of the shouting game.
constexpr float burningSpeedFactor = 2.74f;

// Drops the oldest entry and appends the newest.
template <class T>
void shiftIn(std::vector<T>& list, const T& newest) {
    if (list.empty()) return;
    std::rotate(list.begin(), list.begin() + 1, list.end());
    list.back() = newest;
}

}  // namespace

Ball::Ball(const TwoFloats& position)
    : squashTween(&squash, 0.05f),
      trailPoints(trailLength, position),
      trailColours(trailLength, ThreeFloats(1.0f, 1.0f, 1.0f)),
      flameFrames{L"PlayerFlame", L"PlayerFlame1", L"PlayerFlame2", L"PlayerFlame3", L"PlayerFlame2", L"PlayerFlame1"},
      flameOffsets{0.0f, 4.0f, 9.0f, 15.0f, 9.0f, 4.0f} {
    name = L"Ball";
    pos = position;
    squashTween.progress = 1.0f;
    // Thin and clear at the oldest point, nearly 16 wide and 0.66 opaque at
    // the newest.
    for (int i = 0; i < trailLength; ++i) {
        float grown = tween::logCurve(static_cast<float>(i) / static_cast<float>(trailLength));
        trailWidths.push_back(16.0f * grown);
        trailAlphas.push_back(0.66f * grown);
    }
}

// [SECTION] Step
void Ball::update() {
    if (velocity.x != 0.0f || velocity.y != 0.0f) {
        pos.x += velocity.x * speedFactor;
        pos.y += velocity.y * speedFactor;
        velocity.x *= friction;
        velocity.y *= friction;
        if (length(velocity) < restSpeed) velocity = TwoFloats(0.0f, 0.0f);
    }
    shiftIn(trailPoints, pos);

    if (squashTween.progress < 1.0f) squashTween.update(1.0f);

    if (speedFactor > burningSpeedFactor) burning::step(pos, flameCounter, flameFrame, sparkColourA, sparkColourB, sparkMix, sparks);
    sparks.update();
}

// [SECTION] Bounce
bool Ball::collide(const std::shared_ptr<Collidable>& other, CollisionMatch& match) {
    const TwoFloats& otherPos = other->position();
    TwoFloats normal = TwoFloats(pos.x - otherPos.x, pos.y - otherPos.y).normalised();

    if (other->name == L"TailWall") {
        // Leaves the trail along the normal at unchanged speed.
        float s = length(velocity);
        velocity = TwoFloats(normal.x * s, normal.y * s);
    } else if (other->speed() <= 0.0f) {
        // Mirrored about the contact normal at unchanged speed, whichever way
        // the ball was going.
        float s = length(velocity);
        TwoFloats u = velocity.normalised();
        float t = -(u.x * normal.x + u.y * normal.y);
        TwoFloats mirrored = TwoFloats(u.x + 2.0f * t * normal.x, u.y + 2.0f * t * normal.y).normalised();
        velocity = TwoFloats(mirrored.x * s, mirrored.y * s);
    } else {
        velocity = TwoFloats(kickSpeed * normal.x, kickSpeed * normal.y);
    }

    float volume = std::min(length(velocity), 1.0f);
    float pan = std::min(pos.x / 1280.0f, 1.0f);
    match.playBounceSound(volume, pan);

    squash = TwoFloats(0.66f, 0.66f);
    squashTween.restart(TwoFloats(1.0f, 1.0f));
    return true;
}

bool Ball::collidesWith(const std::wstring&) const { return true; }

const TwoFloats& Ball::position() const { return pos; }

float Ball::speed() const { return length(velocity); }

float Ball::radius() const { return ballRadius; }

bool Ball::isGhost() const { return false; }

// [SECTION] Match control
void Ball::keepInArena(const TwoFloats& size) {
    const float w = size.x;
    const float h = size.y;
    float x = pos.x;
    float y = pos.y;

    if (y < 76.0f)
        y = 76.0f;
    else if (y > h - 44.0f)
        y = h - 44.0f;

    const float goalTop = (h - 96.0f) / 2.0f;
    const float bandTop = goalTop + 12.0f;
    const float bandBottom = goalTop + 128.0f;
    if (bandTop <= y && y <= bandBottom) {
        if (y == bandTop)
            y = bandTop + 0.5f;
        else if (y == bandBottom)
            y = bandBottom - 0.5f;
        if (x < 36.0f)
            x = 36.0f;
        else if (x > w - 36.0f)
            x = w - 36.0f;
    } else {
        if (x < 76.0f)
            x = 76.0f;
        else if (x > w - 76.0f)
            x = w - 76.0f;
    }
    pos = TwoFloats(x, y);
}

void Ball::slowAfterGoal() { speedFactor = 0.25f; }

void Ball::setSpeedFromLevel(float level) { speedFactor = 2.0f * level + 1.0f; }

void Ball::reset(const TwoFloats& point) {
    pos = point;
    velocity = TwoFloats(0.0f, 0.0f);
    speedFactor = 1.0f;
    std::fill(trailPoints.begin(), trailPoints.end(), point);
}

// [SECTION] Drawing
void Ball::draw(Drawer& drawer, float fraction, const ThreeFloats& leftAccent, const ThreeFloats& rightAccent) {
    // The right accent at the left edge, the left accent at the right edge.
    const float across = pos.x / drawer.getDrawingAreaSize().x;
    const ThreeFloats tint(rightAccent.x + (leftAccent.x - rightAccent.x) * across + 0.15f,
                           rightAccent.y + (leftAccent.y - rightAccent.y) * across + 0.15f,
                           rightAccent.z + (leftAccent.z - rightAccent.z) * across + 0.15f);

    // The trail's colours record the last 32 drawn frames.
    shiftIn(trailColours, tint);
    drawer.drawConnectedLines(L"", trailPoints, trailWidths, trailColours, trailAlphas);

    if (speedFactor > burningSpeedFactor) {
        // The flame trails behind the motion.
        const float angle = std::atan2(velocity.x, -velocity.y) + pi;
        burning::drawFlame(drawer, pos, angle, flameFrames[flameFrame], flameOffsets[flameFrame],
                           burning::swingColour(sparkColourA, sparkColourB, sparkMix));
    }

    sparks.draw(drawer, fraction);
    drawer.drawImage(L"Ball", TwoFloats(pos.x - ballRadius, pos.y - ballRadius), squash, tint, 1.0f);
}
