/*
 * Holds a name, a position and a radius and answers each collision query from these or from a
 * constant; the collision hook changes neither object, so a wall moves or resizes only through its
 * two setters.
 */
#include "Wall.h"

Wall::Wall(const TwoFloats& position, const std::wstring& wallName) {
    name = wallName;
    pos = position;
}

void Wall::setPosition(const TwoFloats& point) { pos = point; }

void Wall::setRadius(float radius) { wallRadius = radius; }

bool Wall::collidesWith(const std::wstring& otherName) const { return otherName != L"Wall"; }

bool Wall::collide(const std::shared_ptr<Collidable>& other, CollisionMatch&) { return other->name == L"Ball"; }

const TwoFloats& Wall::position() const { return pos; }

float Wall::speed() const { return 0.0f; }

float Wall::radius() const { return wallRadius; }

bool Wall::isGhost() const { return false; }
