// A probe for the report of a stalled game (StallReportTest.cpp), never
// registered as a test: its one case starts the game with its sound start
// stalled inside ALSA's snd_pcm_open (stall_in_sound_open.c), lets a bound
// of the test support run out, then waits for the game's quit, which never
// comes, until the program's own limit (VQ_TEST_TIMEOUT) stops it. It says
// whether the game reached the stall, or went past its sound start.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"

TEST(StallProbe, GameThatStallsInItsSoundStart) {
    const char* stallFile = std::getenv("VQ_PROBE_STALL_FILE");
    ASSERT_NE(stallFile, nullptr) << "VQ_PROBE_STALL_FILE names the file the stall writes";
    SCOPED_TRACE("the probe's own label");
    const std::string home = vqtest::makeTempDir("stalled-game");
    vqtest::StartedGame game = vqtest::startGame(
        {"--window", "--width", "640", "--height", "360", "--debug"}, home,
        {vqtest::preloadFirst(VQ_STALL_IN_SOUND_OPEN), std::string("VQ_STALL_SOUND_OPEN=") + stallFile});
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
    EXPECT_TRUE(vqtest::pollWhileRunning(game, 1000, [] { return false; }));
    vqtest::finishGame(game, SIGTERM, 3600000);
}
