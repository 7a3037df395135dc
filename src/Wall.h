#pragma once
// An invisible circle that stands for the arena border ("Wall") or a stretch
// of trail ("TailWall") at the moment of a contact; the match moves it to each
// contact point. It never moves by itself and reacts to nothing.
// Main thread only.

#include "Collidable.h"

class Wall : public Collidable {
public:
    // Radius 18.
    Wall(const TwoFloats& position, const std::wstring& name);

    void setPosition(const TwoFloats& point);
    void setRadius(float radius);

    // True unless otherName is "Wall".
    bool collidesWith(const std::wstring& otherName) const override;
    // Nothing moves; true when other is the ball.
    bool collide(const std::shared_ptr<Collidable>& other, CollisionMatch& match) override;
    const TwoFloats& position() const override;
    // Always 0.
    float speed() const override;
    float radius() const override;
    bool isGhost() const override;

    float wallRadius = 18.0f;
};
