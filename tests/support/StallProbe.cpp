// A probe for the report of a stalled game (StallReportTest.cpp), never
// registered as a test: its one case starts the game with its sound start
// stalled inside ALSA's snd_pcm_open (stall_in_sound_open.c), lets a bound
// of the test support run out, then waits for the game's quit, which never
// comes, until the program's own limit (VQ_TEST_TIMEOUT) stops it. It says
// whether the game reached the stall, went past its sound start, or ended
// before. With VQ_PROBE_AS_ORDINARY_USER set, the game runs as the ordinary
// user (startGameAsOrdinaryUser).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

TEST(StallProbe, GameThatStallsInItsSoundStart) {
    SCOPED_TRACE("the probe's own label");
    const std::string home = vqtest::makeTempDir("stalled-game");
    // In the game's home, which the game may write as whichever user it runs.
    const std::string stallFile = home + "/stalled";
    const std::vector<std::string> args = {"--window", "--width", "640", "--height", "360", "--debug"};
    const std::vector<std::string> env = {vqtest::preloadFirst(VQ_STALL_IN_SOUND_OPEN),
                                          "VQ_STALL_SOUND_OPEN=" + stallFile};
    const bool asOrdinaryUser = std::getenv("VQ_PROBE_AS_ORDINARY_USER") != nullptr;
    ASSERT_TRUE(!asOrdinaryUser || vqtest::handToOrdinaryUser(home));
    vqtest::StartedGame game = asOrdinaryUser ? vqtest::startGameAsOrdinaryUser(args, home, env)
                                              : vqtest::startGame(args, home, env);
    bool wentPast = false;
    const bool stalled = vqtest::pollWhileRunning(game, 600000, [&] {
        if (vqtest::fileExists(stallFile)) return true;
        wentPast = vqtest::readDebugLog(home).find("Using PortAudioDevice for sound") != std::string::npos;
        return wentPast;
    });
    if (stalled)
        std::printf(wentPast ? "the probe's game went past its sound start without stalling\n"
                             : "the probe's game stalled in snd_pcm_open\n");
    std::fflush(stdout);
    if (!stalled) {
        const vqtest::GameRun run = vqtest::finishGame(game);
        std::printf("the probe's game ended before its stall, with exit code %d; its output:\n%s\n", run.exitCode,
                    run.output.c_str());
        std::fflush(stdout);
        FAIL() << "the game ended before its stall";
    }
    EXPECT_TRUE(vqtest::pollWhileRunning(game, 1000, [] { return false; }));
    vqtest::finishGame(game, SIGTERM, 3600000);
}
