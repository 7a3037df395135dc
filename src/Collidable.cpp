/*
 * Handles the match's collisions. handleCollisions makes one pass over the weak list of
 * collidables, testing each against the arena border, the two players' trails and every later
 * collidable. A border or trail contact becomes a collision with a shared wall object, moved to
 * the contact point first, so the collidable's own collide decides the reaction. A true answer
 * from a border or pair collision asks the match for a flash. The burning helpers advance and draw
 * a fast object's flame and sparks, keeping their counters and colours in the caller's fields.
 */
#include "Collidable.h"

#include <cmath>
#include <utility>

#include "ParticleSystem.h"
#include "Player.h"
#include "Wall.h"
#include "drawing/Drawer.h"

namespace {

// Radius of the wall placed at a border contact.
constexpr float arenaWallRadius = 18.0f;

float distance(const TwoFloats& a, const TwoFloats& b) {
    float dx = b.x - a.x;
    float dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

namespace collision {

// [SECTION] Arena border
void collideWithArena(const std::shared_ptr<Collidable>& object, const std::shared_ptr<Wall>& arenaWall,
                      const TwoFloats& size, CollisionMatch& match) {
    const TwoFloats centre = object->position();
    const float x = centre.x;
    const float y = centre.y;
    const float r = object->radius();
    const float w = size.x;
    const float h = size.y;
    // With h 720, goalTop is 312 and goalBottom 440. p stays (0, 0) when nothing touches, and the
    // early return below relies on that.
    const float goalTop = (h - 96.0f) / 2.0f;
    const float goalBottom = goalTop + 128.0f;

    // Each contact point is the centre of a wall circle touching the border
    // line from outside.
    TwoFloats p(0.0f, 0.0f);
    if (goalTop < y && y < goalBottom) {
        // Level with the goal mouths: only the goal backs stop the object.
        if (x - r < 22.0f)
            p = TwoFloats(4.0f, y);
        else if (x + r > w - 22.0f)
            p = TwoFloats(w - 4.0f, y);
    } else {
        // 46 is 64 minus the wall radius 18, so the wall circle lies just outside the line at 64.
        // The same holds for 4 against 22 above, and for the vertical points below.
        if (x - r < 64.0f)
            p = TwoFloats(46.0f, y);
        else if (x + r > w - 64.0f)
            p = TwoFloats(w - 46.0f, y);
    }

    bool verticalContact = false;
    if (64.0f <= x && x <= w - 64.0f) {
        if (y - r < 64.0f) {
            p.y = 46.0f;
            verticalContact = true;
        } else if (y + r > h - 32.0f) {
            p.y = h - 14.0f;
            verticalContact = true;
        }
    } else {
        // In a goal or beyond a side border: the goal posts.
        if (y - r < goalTop) {
            p.y = goalTop - 18.0f;
            verticalContact = true;
        } else if (y + r > goalBottom) {
            p.y = goalBottom + 18.0f;
            verticalContact = true;
        }
    }
    // A purely vertical contact takes the object's own x, while a corner keeps both coordinates.
    if (verticalContact && p.x == 0.0f) p.x = x;

    if (p.x == 0.0f && p.y == 0.0f) return;

    // A far corner point is pulled in along the line to the centre so that
    // the contact overlaps by 5 units.
    if (distance(centre, p) > r + arenaWallRadius) {
        // Example: an object of r 12 at (70, 70) touches both the left and top lines, so p is (46,
        // 46). That is about 33.9 away, more than 30, so p moves to 25 units from the centre along
        // the diagonal.
        TwoFloats towards = TwoFloats(p.x - x, p.y - y).normalised();
        float reach = r + 13.0f;
        p = TwoFloats(x + towards.x * reach, y + towards.y * reach);
    }

    arenaWall->setPosition(p);
    // Only a true answer from the object's collide makes a flash.
    if (object->collide(arenaWall, match)) match.flashAt(object->position());
}

// [SECTION] Trails
void collideWithTrail(const std::shared_ptr<Collidable>& object, const Player& owner,
                      const std::shared_ptr<Wall>& tailWall, CollisionMatch& match) {
    // An object never collides with its own owner's trail.
    if (object.get() == static_cast<const Collidable*>(&owner)) return;

    const float limit = object->radius() + tailWall->radius();
    const TwoFloats centre = object->position();
    const std::vector<TwoFloats>& points = owner.trailPoints;
    TwoFloats sum(0.0f, 0.0f);
    int count = 0;
    // The oldest 8 points never block.
    for (size_t i = 8; i < points.size(); ++i) {
        // Midpoints of neighbouring trail points are tested against the sum of radii. All touching
        // ones are averaged, so one wall stands for a whole touching stretch of trail.
        TwoFloats middle((points[i - 1].x + points[i].x) * 0.5f, (points[i - 1].y + points[i].y) * 0.5f);
        if (distance(middle, centre) < limit) {
            sum.x += middle.x;
            sum.y += middle.y;
            ++count;
        }
    }
    if (count == 0) return;

    tailWall->setPosition(TwoFloats(sum.x / static_cast<float>(count), sum.y / static_cast<float>(count)));
    // The answer is not used, so trail contacts never flash.
    object->collide(tailWall, match);
}

// [SECTION] The pass
void handleCollisions(const std::vector<std::weak_ptr<Collidable>>& collidables,
                      const std::vector<std::shared_ptr<Player>>& players,
                      const std::shared_ptr<Wall>& arenaWall, const std::shared_ptr<Wall>& tailWall,
                      float redPower, float bluePower, bool whisperMode, const TwoFloats& size,
                      CollisionMatch& match) {
    // players[0] is red and players[1] blue; a missing player's trail is skipped.
    const Player* red = players.size() > 0 ? players[0].get() : nullptr;
    const Player* blue = players.size() > 1 ? players[1].get() : nullptr;

    for (size_t i = 0; i < collidables.size(); ++i) {
        std::shared_ptr<Collidable> first = collidables[i].lock();
        // Expired entries are skipped, not removed.
        if (!first) continue;
        // Read before the border and trail checks, so the pair tests and the flash midpoint below
        // use this position.
        const TwoFloats firstPos = first->position();
        const float firstRadius = first->radius();

        collideWithArena(first, arenaWall, size, match);
        // A trail stops blocking while its owner's opponent is powered.
        if (blue && (whisperMode || redPower < powerThreshold)) collideWithTrail(first, *blue, tailWall, match);
        if (red && (whisperMode || bluePower < powerThreshold)) collideWithTrail(first, *red, tailWall, match);

        // Each pair once; both react, the earlier first, and the later one's
        // answer decides the flash.
        for (size_t j = i + 1; j < collidables.size(); ++j) {
            std::shared_ptr<Collidable> second = collidables[j].lock();
            if (!second) continue;
            const TwoFloats secondPos = second->position();
            const float secondRadius = second->radius();
            if (!first->collidesWith(second->name)) continue;
            // The distance test is strict, so circles that exactly touch do not collide.
            if (!(distance(firstPos, secondPos) < firstRadius + secondRadius)) continue;

            // A ghost is never reacted to, and a ghost never reacts to the other object.
            if (!second->isGhost()) first->collide(second, match);
            if (!first->isGhost() && second->collidesWith(first->name) && second->collide(first, match)) {
                match.flashAt(TwoFloats(firstPos.x + (secondPos.x - firstPos.x) * 0.5f,
                                        firstPos.y + (secondPos.y - firstPos.y) * 0.5f));
            }
        }
    }
}

}  // namespace collision

// [SECTION] Burning
namespace burning {

// mix 0 gives colourB and 1 gives colourA, linear in between.
ThreeFloats swingColour(const ThreeFloats& colourA, const ThreeFloats& colourB, float mix) {
    return ThreeFloats(colourB.x + (colourA.x - colourB.x) * mix, colourB.y + (colourA.y - colourB.y) * mix,
                       colourB.z + (colourA.z - colourB.z) * mix);
}

void step(const TwoFloats& at, int& flameCounter, int& flameFrame, ThreeFloats& colourA, ThreeFloats& colourB,
          float& mix, ParticleSystem& sparks) {
    flameCounter -= 1;
    if (flameCounter == 0) {
        flameCounter = 7;
        flameFrame = (flameFrame + 1) % 6;
    }
    // The counter runs 6, 5, 4, 3, 2, 1, then is reset to 7. It is a multiple of 3 only at 6 and
    // 3, so there are two bursts every 7 steps.
    if (flameCounter % 3 == 0) {
        sparks.setColour(swingColour(colourA, colourB, mix));
        sparks.burst(at);
    }
    mix += 0.1f;
    // Swapping the colours as mix returns to 0 keeps the colour where it was and sends the swing
    // back the other way. Each sweep takes about ten steps.
    if (mix >= 1.0f) {
        std::swap(colourA, colourB);
        mix = 0.0f;
    }
}

void drawFlame(Drawer& drawer, const TwoFloats& at, float angle, const std::wstring& frame, float offset,
               const ThreeFloats& colour) {
    const TwoFloats origin(0.0f, 0.0f);
    // The rotation turns about the translated point. The two undo calls in reverse order return
    // the drawer's transform to where it was, so later drawing is not moved or turned.
    drawer.translate(at);
    drawer.rotate(angle, origin);
    drawer.drawImage(frame, TwoFloats(-31.0f, offset - 73.0f), TwoFloats(1.0f, 1.0f), colour, 1.0f);
    drawer.rotate(-angle, origin);
    drawer.translate(TwoFloats(-at.x, -at.y));
}

}  // namespace burning
