#pragma once
// Everything in the match that can touch something else is a circle: the two
// players, the ball and the two invisible walls that stand for the arena
// border and for a stretch of trail at the moment of a contact. There is no
// physics engine: a contact with the border or a trail places a wall at the
// contact point and lets the object react to it; a contact between two
// objects lets each react to the other.
//
// Arena lines for a drawing area of W x H: side borders x = 64 and x = W - 64,
// top y = 64, bottom y = H - 32; the goal mouths open the side borders between
// gTop = (H - 96) / 2 and gBot = gTop + 128, and each goal reaches back to
// x = 22 or x = W - 22.
// Main thread only.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "framework/FloatTuples.h"

class Collidable;
class Drawer;
class ParticleSystem;
class Player;
class Wall;

constexpr float pi = 3.1415927f;

// The length of a vector.
inline float length(const TwoFloats& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// What the collidables and the collision pass ask of the match that runs
// them; the match implements it.
class CollisionMatch {
public:
    virtual ~CollisionMatch() = default;
    // The hit flash at a point of contact.
    virtual void flashAt(const TwoFloats& point) = 0;
    // The sound of one ball bounce; volume 0..1, pan 0 (left) to 1 (right).
    virtual void playBounceSound(float volume, float pan) = 0;
};

class Collidable {
public:
    virtual ~Collidable() = default;
    // Whether this object reacts to an object of that name.
    virtual bool collidesWith(const std::wstring& otherName) const = 0;
    // Reacts to a contact with other; the result says whether the contact is
    // worth a flash.
    virtual bool collide(const std::shared_ptr<Collidable>& other, CollisionMatch& match) = 0;
    // The centre.
    virtual const TwoFloats& position() const = 0;
    // Current speed in units per step; 0 means the object stands still.
    virtual float speed() const = 0;
    virtual float radius() const = 0;
    // When true, nobody reacts to the object.
    virtual bool isGhost() const = 0;

    // The object's kind, which the others test: "Ball", "Player", "Wall" or
    // "TailWall". Set by each derived class on construction.
    std::wstring name;
    // Centre of the circle.
    TwoFloats pos;
};

// [SECTION] The collision pass
// The match's handleCollisions, collideWithArena and collideWithTrail are
// these, called with the match's own fields. size is the drawing-area size.
namespace collision {

// The border test of one object: a contact places arenaWall (radius 18) just
// outside the border line touched and lets the object react to it; a contact
// that the object answers with true flashes at the object's centre.
void collideWithArena(const std::shared_ptr<Collidable>& object, const std::shared_ptr<Wall>& arenaWall,
                      const TwoFloats& size, CollisionMatch& match);

// One object against one player's trail (never its own; the 8 oldest points
// never block): tailWall moves to the mean of the touched segment midpoints
// and the object reacts to it. Trail contacts never flash.
void collideWithTrail(const std::shared_ptr<Collidable>& object, const Player& owner,
                      const std::shared_ptr<Wall>& tailWall, CollisionMatch& match);

// The whole pass, once per step between the ball's update and its
// keepInArena. collidables in the order red player, blue player, ball (gone
// entries are skipped); players red first, blue second. Each object meets the
// border, the blue trail unless red is powered (power 0.87 or more), the red
// trail unless blue is powered (both trails always in the whispering game),
// then every later object of the list.
void handleCollisions(const std::vector<std::weak_ptr<Collidable>>& collidables,
                      const std::vector<std::shared_ptr<Player>>& players,
                      const std::shared_ptr<Wall>& arenaWall, const std::shared_ptr<Wall>& tailWall,
                      float redPower, float bluePower, bool whisperMode, const TwoFloats& size,
                      CollisionMatch& match);

}  // namespace collision

// [SECTION] Burning
// The flame and its colour swing, shared by the fast ball and a powered
// player: six flame frames of seven steps each, and a burst of sparks twice
// in every seven steps in the swing's colour, which moves from B to A by a
// tenth per step and then starts again with the two ends swapped.
namespace burning {

// colourB + (colourA - colourB) * mix, channel by channel.
ThreeFloats swingColour(const ThreeFloats& colourA, const ThreeFloats& colourB, float mix);

// One step of a burning object at the point.
void step(const TwoFloats& at, int& flameCounter, int& flameFrame, ThreeFloats& colourA, ThreeFloats& colourB,
          float& mix, ParticleSystem& sparks);

// The flame image of one frame, turned by angle about the point; its
// frame offset moves it along the flame. Leaves no transform behind.
void drawFlame(Drawer& drawer, const TwoFloats& at, float angle, const std::wstring& frame, float offset,
               const ThreeFloats& colour);

}  // namespace burning
