// The ball and the players drawn by the shader renderer with the game's own
// images, read back from a real window: where the ball, its tint, squash and
// flame land, and how a player's body, flame and trail are laid out.

#include <SDL_image.h>

#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "AppSettings.h"
#include "Ball.h"
#include "GLTestWindow.h"
#include "GameImages.h"
#include "Player.h"
#include "SDL2.0Backend/SDL2.0ImageLoader.h"
#include "drawing/GLESDrawer.h"

using vqtest::Rgb;

namespace {

const ThreeFloats kRed(1.0f, 0.45f, 0.45f);
const ThreeFloats kBlue(0.53f, 0.45f, 1.0f);
const float kPi = 3.1415927f;

class ActorsDrawingTest : public ::testing::Test {
protected:
    static constexpr int width = 1280;
    static constexpr int height = 720;

    void SetUp() override {
        window = &vqtest::GLTestWindow::shared(width, height);
        ASSERT_TRUE(window->ok()) << window->error();
        ASSERT_NE(IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG, 0);
        settings.designWidth = width;
        settings.designHeight = height;
        settings.ratioMode = 1;
        drawer = std::make_unique<GLESDrawer>();
        drawer->initialise(width, height, settings);

        MainAtlas atlas;
        LoadedImage image = SDL2_0ImageLoader().loadFromMemory(atlas.data, atlas.dataSize);
        ASSERT_NE(image.pixels, nullptr);
        drawer->loadTextureAtlas(image.pixels, static_cast<int>(image.width), static_cast<int>(image.height), &atlas);
        PlayerTrail trail;
        LoadedImage strip = SDL2_0ImageLoader().loadFromMemory(trail.data, trail.dataSize);
        ASSERT_NE(strip.pixels, nullptr);
        drawer->loadSingleImage(strip.pixels, static_cast<int>(strip.width), static_cast<int>(strip.height),
                                trail.getName());
        ASSERT_NE(drawer->getImage(L"Ball"), nullptr);
    }

    // A frame on black; the first fill brings the fresh program's texture
    // flag up, as the loading screen does in the game.
    void begin() {
        drawer->clear();
        drawer->fillRect(TwoFloats(0, 0), TwoFloats(0, 0), ThreeFloats(1, 1, 1), 1.0f);
    }
    void read() { drawer->readScreenPixels(pixels); }
    Rgb at(int x, int y) const { return vqtest::pixelAt(pixels, width, height, x, y); }
    bool lit(int x, int y) const {
        Rgb p = at(x, y);
        return p.r + p.g + p.b > 24;
    }
    // Lit pixels in a rectangle.
    int litIn(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += lit(x, y) ? 1 : 0;
        return n;
    }

    AppSettings settings;
    vqtest::GLTestWindow* window = nullptr;
    std::unique_ptr<GLESDrawer> drawer;
    std::vector<unsigned char> pixels;
};

TEST_F(ActorsDrawingTest, BallIsTintedBetweenTheAccentsByItsPosition) {
    // At x = W / 4 the tint is a quarter of the way from the right accent to
    // the left one, lightened by 0.15.
    Ball ball(TwoFloats(320.0f, 300.0f));
    const ThreeFloats left(0.85f, 0.05f, 0.05f);
    const ThreeFloats right(0.05f, 0.05f, 0.85f);
    begin();
    ball.draw(*drawer, 0.0f, left, right);
    read();
    Rgb centre = at(320, 300);
    // Tint (0.4, 0.2, 0.8): blue leads red, red leads green.
    EXPECT_GT(centre.b, centre.r + 40) << centre.r << " " << centre.g << " " << centre.b;
    EXPECT_GT(centre.r, centre.g + 20) << centre.r << " " << centre.g << " " << centre.b;
    EXPECT_TRUE(lit(312, 300));
    EXPECT_FALSE(lit(334, 300));
    EXPECT_FALSE(lit(306, 300));
    // The newest trail colour is the tint of this frame.
    EXPECT_FLOAT_EQ(ball.trailColours.back().x, 0.4f);
    EXPECT_FLOAT_EQ(ball.trailColours.back().z, 0.8f);

    // Near the right edge it takes the left accent: red leads.
    Ball other(TwoFloats(1200.0f, 300.0f));
    begin();
    other.draw(*drawer, 0.0f, left, right);
    read();
    Rgb there = at(1200, 300);
    EXPECT_GT(there.r, there.b + 40) << there.r << " " << there.g << " " << there.b;
}

TEST_F(ActorsDrawingTest, SquashShrinksTheBallTowardsItsTopLeftCorner) {
    Ball ball(TwoFloats(400.0f, 400.0f));
    const ThreeFloats accent(0.85f, 0.85f, 0.85f);
    ball.squash = TwoFloats(0.5f, 0.5f);
    begin();
    ball.draw(*drawer, 0.0f, accent, accent);
    read();
    // Drawn from (388, 388) at half its 24 units.
    EXPECT_TRUE(lit(394, 394));
    EXPECT_EQ(litIn(401, 388, 420, 420), 0);
    EXPECT_EQ(litIn(388, 401, 420, 420), 0);
}

TEST_F(ActorsDrawingTest, TheFlameTrailsBehindTheFastBall) {
    struct Case {
        TwoFloats velocity;
        int dx, dy;  // direction the flame must lie in
    };
    const Case cases[] = {{{3.0f, 0.0f}, -1, 0}, {{-3.0f, 0.0f}, 1, 0}, {{0.0f, 3.0f}, 0, -1}};
    const ThreeFloats accent(0.5f, 0.5f, 0.5f);
    for (const Case& c : cases) {
        Ball ball(TwoFloats(640.0f, 360.0f));
        ball.setSpeedFromLevel(1.0f);
        ball.velocity = c.velocity;
        // The flame's round head wraps the ball up to 30 units out: compare a
        // stretch 36 to 70 units behind the ball with the same stretch ahead.
        begin();
        ball.draw(*drawer, 0.0f, accent, accent);
        read();
        auto band = [&](int sign) {
            int n = 0;
            for (int d = 36; d < 70; ++d)
                for (int s = -10; s <= 10; ++s) {
                    int x = 640 + sign * c.dx * d + (c.dx == 0 ? s : 0);
                    int y = 360 + sign * c.dy * d + (c.dy == 0 ? s : 0);
                    n += lit(x, y) ? 1 : 0;
                }
            return n;
        };
        EXPECT_GT(band(1), 100) << c.velocity.x << ", " << c.velocity.y;
        EXPECT_EQ(band(-1), 0) << c.velocity.x << ", " << c.velocity.y;
    }

    // A ball of speed factor 2.74 has no flame.
    Ball calm(TwoFloats(640.0f, 360.0f));
    calm.setSpeedFromLevel(0.87f);
    calm.velocity = TwoFloats(3.0f, 0.0f);
    begin();
    calm.draw(*drawer, 0.0f, accent, accent);
    read();
    EXPECT_EQ(litIn(560, 340, 620, 380), 0);
}

TEST_F(ActorsDrawingTest, PlayerBodyTurnsWithItsHeading) {
    // Heading 0 faces down the screen: the arms lie left and right of the
    // body; a quarter turn puts them above and below.
    Player player(TwoFloats(400.0f, 300.0f), 0.0f, kRed);
    begin();
    player.draw(*drawer, 0.0f);
    read();
    // White parts under the player's colour: red leads over the body.
    int red = 0, green = 0;
    for (int y = 286; y < 314; ++y)
        for (int x = 386; x < 414; ++x) {
            red += at(x, y).r;
            green += at(x, y).g;
        }
    EXPECT_GT(red, green + green / 4);
    auto across = [&] { return litIn(374, 292, 384, 306) + litIn(416, 292, 426, 306); };
    auto along = [&] { return litIn(392, 274, 408, 284) + litIn(392, 316, 408, 326); };
    EXPECT_GT(across(), 60);
    EXPECT_EQ(along(), 0);

    player.heading = kPi / 2.0f;
    begin();
    player.draw(*drawer, 0.0f);
    read();
    EXPECT_GT(along(), 60);
    EXPECT_EQ(across(), 0);

    // Nothing of the player is left translated or turned afterwards.
    begin();
    player.draw(*drawer, 0.0f);
    drawer->fillRect(TwoFloats(10.0f, 10.0f), TwoFloats(4.0f, 4.0f), ThreeFloats(1, 1, 1), 1.0f);
    read();
    EXPECT_TRUE(lit(11, 11));
    EXPECT_FALSE(lit(16, 11));
}

TEST_F(ActorsDrawingTest, PoweredPlayerBurnsBehindItself) {
    // Heading 0 faces +y; the flame lies behind, above the body.
    for (float power : {0.87f, 0.9f}) {
        Player player(TwoFloats(640.0f, 400.0f), 0.0f, kBlue);
        player.setPower(power);
        begin();
        player.draw(*drawer, 0.0f);
        read();
        const int flame = litIn(620, 330, 660, 375);
        if (power > 0.87f)
            EXPECT_GT(flame, 200);
        else
            EXPECT_EQ(flame, 0);
    }
}

TEST_F(ActorsDrawingTest, TrailIsDrawnAlongItsPointsOnlyFromFivePoints) {
    Player player(TwoFloats(300.0f, 500.0f), 0.0f, kBlue);
    player.actionPressed(L"Right");
    for (int i = 0; i < 120; ++i) player.update();
    ASSERT_GT(player.pos.x, 700.0f);
    begin();
    player.drawTrail(*drawer, 0.0f);
    read();
    // Along the newest part of the trail, in the player's colour.
    Rgb mid = at(static_cast<int>(player.pos.x) - 60, 500);
    EXPECT_GT(mid.b, mid.r) << mid.r << " " << mid.g << " " << mid.b;
    EXPECT_TRUE(lit(static_cast<int>(player.pos.x) - 200, 500));
    EXPECT_FALSE(lit(static_cast<int>(player.pos.x) - 60, 560));
    // The clear tail: the oldest points have no width.
    EXPECT_FALSE(lit(static_cast<int>(player.trailPoints[0].x) + 4, 500));

    player.trailPoints.resize(4);
    player.trailWidths.resize(4, 32.0f);
    player.trailColours.resize(4);
    player.trailAlphas.assign(4, 1.0f);
    begin();
    player.drawTrail(*drawer, 0.0f);
    read();
    EXPECT_EQ(litIn(0, 440, width, 560), 0);
}

}  // namespace
