/*
 * Keeps live sparks in one vector: burst appends eight with a random direction and speed, update
 * moves, bends and ages them and removes spent ones, and draw renders the rest, shrinking,
 * recolouring and fading each one with its life.
 */
#include "ParticleSystem.h"

#include <cmath>

#include "drawing/Drawer.h"
#include "framework/RandomGenerator.h"
#include "framework/Tweener.h"

ParticleSystem::ParticleSystem() = default;

void ParticleSystem::setColour(const ThreeFloats& colour) { startColour = colour; }

void ParticleSystem::burst(const TwoFloats& point) {
    RandomGenerator& random = RandomGenerator::instance();
    for (int i = 0; i < 8; ++i) {
        Particle spark;
        spark.position = point;
        float angle = random.nextFloat() * 2.0f * tween::pi;
        // Angle 0 gives (0, 1), the same facing as a player's heading 0; sin and cos make it a
        // unit vector.
        spark.direction = TwoFloats(static_cast<float>(std::sin(static_cast<double>(angle))),
                                    static_cast<float>(std::cos(static_cast<double>(angle))));
        float range = maxSpeed - minSpeed;
        spark.speed = minSpeed + random.nextFloat() * range;
        spark.life = 1.0f;
        particles.push_back(spark);
    }
}

void ParticleSystem::update() {
    float maxSquared = maxSpeed * maxSpeed;
    // Counting down lets erase remove the current spark without skipping the next one.
    for (size_t i = particles.size(); i-- > 0;) {
        Particle& spark = particles[i];
        spark.position.x += spark.direction.x * spark.speed;
        spark.position.y += spark.direction.y * spark.speed;
        TwoFloats turned(spark.direction.x + gravity.x, spark.direction.y + gravity.y);
        spark.direction = turned.normalised();
        // speed / 48 at the fixed range: every spark travels about 48 units.
        spark.life -= spark.speed / maxSquared * 0.75f;
        // Travel is maxSpeed² / 0.75 units whatever the spark's speed, so maxSpeed 8 gives about
        // 85.
        if (spark.life <= 0.0f) particles.erase(particles.begin() + static_cast<long>(i));
    }
}

void ParticleSystem::draw(Drawer& drawer, float /*fraction*/) {
    for (const Particle& spark : particles) {
        float life = spark.life;
        float size = 0.5f * life;
        // Life 1 gives startColour and 0.5 the midpoint towards endColour; the alpha is life too.
        ThreeFloats colour(endColour.x + (startColour.x - endColour.x) * life,
                           endColour.y + (startColour.y - endColour.y) * life,
                           endColour.z + (startColour.z - endColour.z) * life);
        drawer.drawImage(L"Blob", TwoFloats(spark.position.x - 8.0f * life, spark.position.y - 8.0f * life),
                         TwoFloats(size, size), colour, life);
    }
}
