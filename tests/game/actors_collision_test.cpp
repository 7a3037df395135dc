// The collision pass: border contacts with their goal mouths and corners,
// trails, the pairwise test with its order and flashes, and which trails
// block in which way to play.

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Ball.h"
#include "Player.h"
#include "Wall.h"
#include "actors_recording_match.h"

namespace {

const TwoFloats kArena(1280.0f, 720.0f);
const float kGoalTop = 312.0f;
const float kGoalBottom = 440.0f;
const ThreeFloats kRed(1.0f, 0.45f, 0.45f);
const ThreeFloats kBlue(0.53f, 0.45f, 1.0f);

// A match's collidables: red and blue far apart in mid-field, the ball in the
// centre, and the two walls parked at the origin.
struct Scene {
    std::shared_ptr<Player> red = std::make_shared<Player>(TwoFloats(384.0f, 376.0f), 4.712389f, kRed);
    std::shared_ptr<Player> blue = std::make_shared<Player>(TwoFloats(896.0f, 376.0f), 1.5707964f, kBlue);
    std::shared_ptr<Ball> ball = std::make_shared<Ball>(TwoFloats(640.0f, 376.0f));
    std::shared_ptr<Wall> arenaWall = std::make_shared<Wall>(TwoFloats(0.0f, 0.0f), L"Wall");
    std::shared_ptr<Wall> tailWall = std::make_shared<Wall>(TwoFloats(0.0f, 0.0f), L"TailWall");
    std::vector<std::weak_ptr<Collidable>> collidables{red, blue, ball};
    std::vector<std::shared_ptr<Player>> players{red, blue};
    RecordingMatch match;

    Scene() { tailWall->setRadius(20.0f); }

    void pass(float redPower = 0.0f, float bluePower = 0.0f, bool whisper = false) {
        collision::handleCollisions(collidables, players, arenaWall, tailWall, redPower, bluePower, whisper,
                                    kArena, match);
    }
    // Lays a player's whole trail on one horizontal line, points 2 units apart.
    static void layTrail(Player& player, float x0, float y) {
        for (size_t i = 0; i < player.trailPoints.size(); ++i)
            player.trailPoints[i] = TwoFloats(x0 + 2.0f * static_cast<float>(i), y);
    }
};

TEST(ArenaCollisionTest, ContactPointsLieOnTheWallCircleOutsideTheBorderTouched) {
    struct Case {
        TwoFloats ball;
        TwoFloats contact;
    };
    const Case cases[] = {
        {{70.0f, 200.0f}, {46.0f, 200.0f}},                  // left border
        {{1210.0f, 600.0f}, {1234.0f, 600.0f}},              // right border
        {{640.0f, 70.0f}, {640.0f, 46.0f}},                  // top
        {{640.0f, 680.0f}, {640.0f, 706.0f}},                // bottom
        {{70.0f, 376.0f}, {0.0f, 0.0f}},                     // mid-mouth: open
        {{30.0f, 376.0f}, {4.0f, 376.0f}},                   // left goal back
        {{1260.0f, 376.0f}, {1276.0f, 376.0f}},              // right goal back
        {{40.0f, kGoalTop + 6.0f}, {40.0f, kGoalTop - 18.0f}},        // inside the goal, under the top post
        {{40.0f, kGoalBottom - 6.0f}, {40.0f, kGoalBottom + 18.0f}},  // above the bottom post
        {{70.0f, kGoalTop}, {46.0f, kGoalTop}},              // exactly on gTop: not inside the mouth
        {{640.0f, 360.0f}, {0.0f, 0.0f}},
        // Each threshold with a row on either side (the ball's radius is 12):
        // the goal backs at 22 and W - 22,
        {{33.5f, 376.0f}, {4.0f, 376.0f}},
        {{34.0f, 376.0f}, {0.0f, 0.0f}},
        {{1246.5f, 376.0f}, {1276.0f, 376.0f}},
        {{1246.0f, 376.0f}, {0.0f, 0.0f}},
        // the side borders at 64 and W - 64 beside the mouths,
        {{75.5f, 200.0f}, {46.0f, 200.0f}},
        {{76.0f, 200.0f}, {0.0f, 0.0f}},
        {{1204.5f, 200.0f}, {1234.0f, 200.0f}},
        {{1204.0f, 200.0f}, {0.0f, 0.0f}},
        // the mouths, strictly between gTop and gBot,
        {{70.0f, kGoalTop + 0.5f}, {0.0f, 0.0f}},
        {{70.0f, kGoalBottom - 0.5f}, {0.0f, 0.0f}},
        {{70.0f, kGoalBottom}, {46.0f, kGoalBottom}},
        // the top and bottom lines at 64 and H - 32,
        {{640.0f, 75.5f}, {640.0f, 46.0f}},
        {{640.0f, 76.0f}, {0.0f, 0.0f}},
        {{640.0f, 676.5f}, {640.0f, 706.0f}},
        {{640.0f, 676.0f}, {0.0f, 0.0f}},
        // the goal posts at gTop and gBot inside a goal,
        {{40.0f, kGoalTop + 11.5f}, {40.0f, kGoalTop - 18.0f}},
        {{40.0f, kGoalTop + 12.0f}, {0.0f, 0.0f}},
        {{40.0f, kGoalBottom - 11.5f}, {40.0f, kGoalBottom + 18.0f}},
        {{40.0f, kGoalBottom - 12.0f}, {0.0f, 0.0f}},
        // the field's columns, 64 to W - 64 included, against the goals',
        {{64.0f, 305.0f}, {46.0f, 305.0f}},
        {{63.5f, 305.0f}, {46.0f, kGoalTop - 18.0f}},
        {{1216.0f, 305.0f}, {1234.0f, 305.0f}},
        {{1216.5f, 305.0f}, {1234.0f, kGoalTop - 18.0f}},
        // and a corner point at exactly 12 + 18 from the centre, not pulled in.
        {{64.0f, 70.0f}, {46.0f, 46.0f}},
    };
    for (const Case& c : cases) {
        Scene scene;
        auto ball = std::make_shared<Ball>(c.ball);
        ball->velocity = TwoFloats(1.0f, 1.0f);
        collision::collideWithArena(ball, scene.arenaWall, kArena, scene.match);
        EXPECT_FLOAT_EQ(scene.arenaWall->pos.x, c.contact.x) << c.ball.x << ", " << c.ball.y;
        EXPECT_FLOAT_EQ(scene.arenaWall->pos.y, c.contact.y) << c.ball.x << ", " << c.ball.y;
        const bool touched = c.contact.x != 0.0f;
        EXPECT_EQ(scene.match.sounds.size(), touched ? 1u : 0u);
        ASSERT_EQ(scene.match.flashes.size(), touched ? 1u : 0u);
        if (touched) {
            // A border contact flashes at the ball's centre.
            EXPECT_EQ(scene.match.flashes[0].x, c.ball.x);
            EXPECT_EQ(scene.match.flashes[0].y, c.ball.y);
        }
    }
}

TEST(ArenaCollisionTest, AFarCornerPointIsPulledInToOverlapByFive) {
    Scene scene;
    auto ball = std::make_shared<Ball>(TwoFloats(70.0f, 70.0f));
    ball->velocity = TwoFloats(-1.0f, -1.0f);
    collision::collideWithArena(ball, scene.arenaWall, kArena, scene.match);
    // (46, 46) lies 33.9 away, beyond 12 + 18: pulled along the diagonal to 25.
    const float d = 25.0f / std::sqrt(2.0f);
    EXPECT_NEAR(scene.arenaWall->pos.x, 70.0f - d, 1e-4f);
    EXPECT_NEAR(scene.arenaWall->pos.y, 70.0f - d, 1e-4f);
    // Straight into the corner: the ball comes straight back out.
    EXPECT_NEAR(ball->velocity.x, 1.0f, 1e-5f);
    EXPECT_NEAR(ball->velocity.y, 1.0f, 1e-5f);

    // A near corner point stays where the rules put it.
    auto close = std::make_shared<Ball>(TwoFloats(60.0f, 300.0f));
    collision::collideWithArena(close, scene.arenaWall, kArena, scene.match);
    EXPECT_EQ(scene.arenaWall->pos.x, 46.0f);
    EXPECT_EQ(scene.arenaWall->pos.y, kGoalTop - 18.0f);
}

TEST(ArenaCollisionTest, APlayerIsPushedOutWithoutAFlash) {
    Scene scene;
    auto player = std::make_shared<Player>(TwoFloats(80.0f, 200.0f), 0.0f, kRed);
    collision::collideWithArena(player, scene.arenaWall, kArena, scene.match);
    EXPECT_TRUE(scene.match.flashes.empty());
    EXPECT_TRUE(scene.match.sounds.empty());
    // Wall at 46, radii 18 + 20.5, distance 34: out by 4.5.
    EXPECT_FLOAT_EQ(player->nextPos.x, 84.5f);
    EXPECT_EQ(player->nextPos.y, 200.0f);
}

TEST(TrailCollisionTest, OnlyMidpointsFromTheEighthPointOnBlock) {
    Scene scene;
    Player& owner = *scene.red;
    auto ball = std::make_shared<Ball>(TwoFloats(300.0f, 300.0f));
    ball->velocity = TwoFloats(0.0f, 1.0f);

    // Eight points right under the ball: never a contact.
    owner.trailPoints.assign(8, TwoFloats(300.0f, 300.0f));
    collision::collideWithTrail(ball, owner, scene.tailWall, scene.match);
    EXPECT_TRUE(scene.match.sounds.empty());

    // Nine: only the midpoint of points 7 and 8 counts.
    owner.trailPoints.assign(9, TwoFloats(0.0f, 0.0f));
    owner.trailPoints[7] = TwoFloats(300.0f, 320.0f);
    owner.trailPoints[8] = TwoFloats(300.0f, 322.0f);
    collision::collideWithTrail(ball, owner, scene.tailWall, scene.match);
    EXPECT_EQ(scene.tailWall->pos.x, 300.0f);
    EXPECT_EQ(scene.tailWall->pos.y, 321.0f);
    ASSERT_EQ(scene.match.sounds.size(), 1u);
    // Sent off the trail along the normal, speed kept, and no flash.
    EXPECT_EQ(ball->velocity.x, 0.0f);
    EXPECT_EQ(ball->velocity.y, -1.0f);
    EXPECT_TRUE(scene.match.flashes.empty());
}

TEST(TrailCollisionTest, TheWallSitsOnTheMeanOfTheTouchedMidpoints) {
    Scene scene;
    Player& owner = *scene.blue;
    Scene::layTrail(owner, 200.0f, 400.0f);  // 96 points from x 200 to 390
    auto ball = std::make_shared<Ball>(TwoFloats(300.0f, 420.0f));
    // Limit 12 + 20 = 32: midpoints with |x - 300| < 24 (strictly) at y 400.
    collision::collideWithTrail(ball, owner, scene.tailWall, scene.match);
    EXPECT_NEAR(scene.tailWall->pos.x, 300.0f, 1e-4f);
    EXPECT_EQ(scene.tailWall->pos.y, 400.0f);

    // Exactly at the limit is no contact.
    RecordingMatch quiet;
    auto edge = std::make_shared<Ball>(TwoFloats(201.0f + 2.0f * 7.5f, 432.0f));
    owner.trailPoints.assign(96, TwoFloats(216.0f, 400.0f));
    collision::collideWithTrail(edge, owner, scene.tailWall, quiet);
    EXPECT_TRUE(quiet.sounds.empty());

    // Nobody meets its own trail.
    RecordingMatch own;
    owner.trailPoints.assign(96, owner.pos);
    std::shared_ptr<Collidable> self = scene.blue;
    collision::collideWithTrail(self, owner, scene.tailWall, own);
    EXPECT_EQ(scene.blue->nextPos.x, scene.blue->pos.x);
}

TEST(CollisionPassTest, TwoPlayersEachPushThemselvesOutByTheFullOverlap) {
    Scene scene;
    scene.red->pos = scene.red->nextPos = TwoFloats(600.0f, 200.0f);
    scene.blue->pos = scene.blue->nextPos = TwoFloats(630.0f, 200.0f);
    Scene::layTrail(*scene.red, 100.0f, 600.0f);
    Scene::layTrail(*scene.blue, 700.0f, 600.0f);
    scene.pass();
    EXPECT_FLOAT_EQ(scene.red->nextPos.x, 589.0f);
    EXPECT_FLOAT_EQ(scene.blue->nextPos.x, 641.0f);
    EXPECT_TRUE(scene.match.flashes.empty());
    scene.red->update();
    scene.blue->update();
    EXPECT_FLOAT_EQ(scene.blue->pos.x - scene.red->pos.x, 52.0f);

    // At exactly the sum of the radii nothing happens.
    scene.red->pos = scene.red->nextPos = TwoFloats(600.0f, 200.0f);
    scene.blue->pos = scene.blue->nextPos = TwoFloats(641.0f, 200.0f);
    scene.pass();
    EXPECT_EQ(scene.red->nextPos.x, 600.0f);
    EXPECT_EQ(scene.blue->nextPos.x, 641.0f);
}

TEST(CollisionPassTest, BallAndPlayerBothReactAndFlashAtTheMidpoint) {
    Scene scene;
    Scene::layTrail(*scene.red, 100.0f, 600.0f);
    Scene::layTrail(*scene.blue, 700.0f, 600.0f);
    scene.red->pos = scene.red->nextPos = TwoFloats(600.0f, 376.0f);
    scene.red->velocity = TwoFloats(1.0f, 0.0f);
    scene.ball->pos = TwoFloats(630.0f, 376.0f);
    scene.pass();
    ASSERT_EQ(scene.match.flashes.size(), 1u);
    EXPECT_EQ(scene.match.flashes[0].x, 615.0f);
    EXPECT_EQ(scene.match.flashes[0].y, 376.0f);
    EXPECT_EQ(scene.ball->velocity.x, 6.0f);  // kicked by the moving player
    EXPECT_FLOAT_EQ(scene.red->nextPos.x, 600.0f - 2.5f);
    ASSERT_EQ(scene.match.sounds.size(), 1u);
}

TEST(CollisionPassTest, APoweredOpponentsTrailStopsBlockingExceptInTheWhisperingGame) {
    struct Case {
        float redPower;
        float bluePower;
        bool whisper;
        bool redTrailBlocks;
        bool blueTrailBlocks;
    };
    const Case cases[] = {
        {0.0f, 0.0f, false, true, true},    {0.0f, 0.87f, false, false, true},
        {0.86f, 0.0f, false, true, true},   {0.87f, 0.0f, false, true, false},
        {0.9f, 0.9f, false, false, false},  {0.9f, 0.9f, true, true, true},
    };
    for (const Case& c : cases) {
        // One trail runs through the resting ball; the players stand far away.
        {
            Scene scene;
            Scene::layTrail(*scene.red, 540.0f, 376.0f);
            scene.blue->trailPoints.assign(96, TwoFloats(1000.0f, 600.0f));
            scene.ball->velocity = TwoFloats(0.0f, 2.0f);
            scene.pass(c.redPower, c.bluePower, c.whisper);
            EXPECT_EQ(scene.match.sounds.size(), c.redTrailBlocks ? 1u : 0u)
                << "red trail " << c.redPower << " " << c.bluePower << " " << c.whisper;
        }
        {
            Scene scene;
            Scene::layTrail(*scene.blue, 540.0f, 376.0f);
            scene.red->trailPoints.assign(96, TwoFloats(200.0f, 600.0f));
            scene.ball->velocity = TwoFloats(0.0f, 2.0f);
            scene.pass(c.redPower, c.bluePower, c.whisper);
            EXPECT_EQ(scene.match.sounds.size(), c.blueTrailBlocks ? 1u : 0u)
                << "blue trail " << c.redPower << " " << c.bluePower << " " << c.whisper;
        }
    }

    // The same holds for the opponent: blue walks through red's trail only
    // while blue is powered.
    for (float bluePower : {0.0f, 0.87f}) {
        Scene scene;
        Scene::layTrail(*scene.red, 800.0f, 390.0f);
        scene.pass(0.0f, bluePower);
        EXPECT_EQ(scene.blue->nextPos.x != scene.blue->pos.x || scene.blue->nextPos.y != scene.blue->pos.y,
                  bluePower < 0.87f);
    }
}

TEST(CollisionPassTest, TheBlueTrailIsMetBeforeTheRedOne) {
    // Two trails crossing the resting ball at right angles: the blue one
    // below, the red one to the left. The ball leaves each along its normal,
    // so the second contact decides the way it goes.
    Scene scene;
    scene.ball->velocity = TwoFloats(0.0f, -1.0f);
    scene.blue->trailPoints.assign(96, TwoFloats(640.0f, 396.0f));
    scene.red->trailPoints.assign(96, TwoFloats(620.0f, 376.0f));
    scene.pass();
    ASSERT_EQ(scene.match.sounds.size(), 2u);
    EXPECT_EQ(scene.ball->velocity.x, 1.0f);
    EXPECT_EQ(scene.ball->velocity.y, 0.0f);
}

TEST(CollisionPassTest, GoneObjectsAndAnEmptyListAreSkipped) {
    Scene scene;
    scene.ball->pos = TwoFloats(640.0f, 70.0f);
    scene.ball->velocity = TwoFloats(0.0f, -1.0f);
    std::vector<std::weak_ptr<Collidable>> none;
    collision::handleCollisions(none, scene.players, scene.arenaWall, scene.tailWall, 0.0f, 0.0f, false, kArena,
                                scene.match);
    EXPECT_TRUE(scene.match.sounds.empty());

    {
        auto gone = std::make_shared<Ball>(TwoFloats(640.0f, 70.0f));
        scene.collidables.insert(scene.collidables.begin(), gone);
    }
    scene.pass();
    ASSERT_EQ(scene.match.flashes.size(), 1u);
    EXPECT_EQ(scene.ball->velocity.y, 1.0f);
}

TEST(WallTest, AnswersAsABorderOrTrailStretch) {
    RecordingMatch match;
    auto wall = std::make_shared<Wall>(TwoFloats(3.0f, 4.0f), L"Wall");
    EXPECT_EQ(wall->radius(), 18.0f);
    EXPECT_EQ(wall->speed(), 0.0f);
    EXPECT_FALSE(wall->isGhost());
    EXPECT_FALSE(wall->collidesWith(L"Wall"));
    EXPECT_TRUE(wall->collidesWith(L"TailWall"));
    EXPECT_TRUE(wall->collidesWith(L"Ball"));
    wall->setPosition(TwoFloats(10.0f, 20.0f));
    wall->setRadius(20.0f);
    EXPECT_EQ(wall->position().y, 20.0f);
    EXPECT_EQ(wall->radius(), 20.0f);

    auto ball = std::make_shared<Ball>(TwoFloats(10.0f, 40.0f));
    auto player = std::make_shared<Player>(TwoFloats(10.0f, 40.0f), 0.0f, kRed);
    EXPECT_TRUE(wall->collide(ball, match));
    EXPECT_FALSE(wall->collide(player, match));
    EXPECT_EQ(wall->pos.x, 10.0f);
    EXPECT_TRUE(match.flashes.empty());
}

}  // namespace
