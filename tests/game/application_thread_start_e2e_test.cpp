// The real game on a machine so busy that every new thread waits 1.5 s for
// its first turn (delay_thread_start.c preloaded): PortAudio's JACK host API
// and ALSA's jack plugin open JACK clients at start-up, and libjack's threads
// must not outlive what they run on, with no server and on a running one.
// Each start reaches the title screen, quits on SIGTERM and exits 0. What the
// game did is told by its log; the time bounds, loose because every thread
// starts late, only catch a hang.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "DelayedThreads.h"
#include "SoundTestSupport.h"
#include "TestSupport.h"

namespace {

const int startBoundMs = 240000;
const int quitBoundMs = 120000;
const int rounds = 2;

struct Case {
    const char* name;
    bool server;  // a JACK dummy server runs (the harness's, else the test's own), and the game asks for JACK
};

TEST(HeldBackThreads, TheGameStartsToTheTitleAndQuits) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    for (const Case& c : {Case{"no JACK server", false}, Case{"JACK on a running server", true}}) {
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            const std::string home = vqtest::makeTempDir("e2e-late-threads");
            std::vector<std::string> args = {"--window", "--width", "640", "--height", "360", "--debug"};
            std::vector<std::string> env = {vqtest::delayedThreadsPreload()};
            std::unique_ptr<soundtest::JackServer> server;
            if (c.server) {
                // The game inherits the server's name through JACK_DEFAULT_SERVER;
                // ALSA's default device reaches the same server through ALSA's
                // jack plugin.
                server = std::make_unique<soundtest::JackServer>(44100, 2, 2, soundtest::JackServer::shareable);
                ASSERT_TRUE(server->running()) << server->failure();
                const std::string config = home + "/default-on-jack.conf";
                vqtest::writeFile(config, "pcm.!default { type plug slave.pcm \"jack\" }\n");
                env.push_back("ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf:" + config);
                env.push_back("JACK_NO_AUDIO_RESERVATION=1");
                args.insert(args.end(), {"--audio-api", "JACK"});
            } else {
                env.push_back("JACK_DEFAULT_SERVER=vq-no-server-" + std::to_string(getpid()));
                env.push_back("JACK_NO_START_SERVER=1");
            }
            vqtest::StartedGame game = vqtest::startGame(args, home, env);
            const bool title = vqtest::pollWhileRunning(game, startBoundMs, [&] {
                return vqtest::readDebugLog(home).find("QuorrelApplication: New state created: TitleScreen") !=
                       std::string::npos;
            });
            const bool endedEarly = vqtest::hasEnded(game);
            vqtest::GameRun run = vqtest::finishGame(game, SIGTERM, quitBoundMs);
            const std::string log = vqtest::readDebugLog(home);
            EXPECT_TRUE(title) << (endedEarly ? "the game ended before the title screen\n" : "no title screen\n")
                               << run.output << log;
            EXPECT_FALSE(run.timedOut) << "no end within " << quitBoundMs << " ms of the quit request";
            EXPECT_EQ(run.exitCode, 0) << "-1: ended by a signal\n" << run.output;
            if (!c.server) continue;
            // ALSA's jack plugin reached the server: PortAudio lists its device.
            EXPECT_NE(log.find("\tOutput: jack:"), std::string::npos) << log;
            EXPECT_NE(log.find("PortAudioDevice: Using JACK API."), std::string::npos) << log;
            EXPECT_NE(log.find("PortAudioDevice: Stream started successfully"), std::string::npos) << log;
        }
    }
}

}  // namespace
