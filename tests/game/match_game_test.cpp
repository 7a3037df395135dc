// The match inside the real application: loaded by the loading screen with
// the game's sounds and fonts, stepped by the application's real clock and
// driven by key events through the default bindings. The executable sits
// beside fonts/ and sounds/, as the game does.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "GLTestWindow.h"
#include "GamePlayState.h"
#include "QuorrelApplication.h"
#include "TestSupport.h"

namespace {

void pushKey(Uint32 type, SDL_Keycode key) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

template <class Done>
double runUntil(QuorrelApplication& app, Done done, double limitSeconds) {
    const auto start = std::chrono::steady_clock::now();
    double elapsed = 0.0;
    while (!done() && elapsed < limitSeconds) {
        app.runFrame();
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return elapsed;
}

}  // namespace

TEST(MatchInTheGame, CountdownOnTheRealClockThenRestartAndEscapeByKeys) {
    QuorrelApplication app;
    CmdLineParams params(std::vector<std::wstring>{L"--window", L"--width", L"1280", L"--height", L"720"});
    app.init(params);
    ASSERT_TRUE(app.getWindow()) << "needs an X server";
    vqtest::LogWatch log;
    runUntil(app, [&] { return app.getCurrentScreen()->getName() == L"TitleScreen"; }, 60.0);
    ASSERT_EQ(app.getCurrentScreen()->getName(), L"TitleScreen") << "the loading screen did not finish";

    app.changeState(L"GamePlayState", L"");
    auto match = std::dynamic_pointer_cast<GamePlayState>(app.getCurrentScreen());
    ASSERT_TRUE(match);
    ASSERT_TRUE(match->sounder) << "the match plays through the game's sound engine";
    pushKey(SDL_KEYDOWN, SDLK_d);  // "P1Right"
    app.runFrame();
    EXPECT_TRUE(match->players[0]->rightHeld);
    const TwoFloats redStart = match->players[0]->position();

    // "3..." comes 136 steps after the match starts, about 2.3 s.
    runUntil(app, [&] { return match->countdownTexts.size() == 3; }, 10.0);
    ASSERT_EQ(match->countdownTexts.size(), 3u);
    EXPECT_EQ(match->announcer.lines.back().text, L"3...");
    EXPECT_EQ(match->clockTicks, 0u);
    EXPECT_EQ(match->players[0]->position().x, redStart.x);
    EXPECT_EQ(match->players[0]->position().y, redStart.y);
    EXPECT_EQ(log.count("Could not find sound"), 0u) << "the beep is one of the game's sounds";

    pushKey(SDL_KEYDOWN, SDLK_r);  // "Restart": a new match
    app.runFrame();
    auto again = std::dynamic_pointer_cast<GamePlayState>(app.getCurrentScreen());
    ASSERT_TRUE(again);
    EXPECT_NE(again.get(), match.get());
    EXPECT_EQ(again->countdownTexts.size(), 4u);

    pushKey(SDL_KEYDOWN, SDLK_ESCAPE);
    app.runFrame();
    EXPECT_EQ(app.getCurrentScreen()->getName(), L"TitleScreen");
}
