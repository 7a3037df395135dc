// The real game on a JACK server of its own that dies while the game runs:
// the game goes on silent, and a quit still saves the user's files and ends
// with exit code 0.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "SoundTestSupport.h"
#include "TestSupport.h"

namespace {

const std::string bom = "\xEF\xBB\xBF";

size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

struct Case {
    const char* name;
    const char* storedApi;  // options.txt's host API, which the title screen reopens the stream on
    int serverSignal;
};

TEST(AudioServerLoss, QuitAfterTheServerDiedSavesTheFilesAndExitsZero) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    for (const Case& c : {Case{"stream on JACK, server killed", "JACK Audio Connection Kit", SIGKILL},
                          Case{"stream on the default host API, server terminated", nullptr, SIGTERM}}) {
        SCOPED_TRACE(c.name);
        std::string home = vqtest::makeTempDir("e2e-jackloss");
        const std::string dir = home + "/.config/Vyrant Quorrel";
        mkdir((home + "/.config").c_str(), 0777);
        mkdir(dir.c_str(), 0777);
        std::string options = bom + "screenShake:0.5\nborderFlash:0.25\n";
        if (c.storedApi) options += std::string("audioAPI:") + c.storedApi + "\n";
        vqtest::writeFile(dir + "/options.txt", options);

        // The game inherits the server's name through JACK_DEFAULT_SERVER.
        soundtest::JackServer server(44100, 2, 2);
        ASSERT_TRUE(server.running());
        vqtest::StartedGame game = vqtest::startGame(
            {"--window", "--width", "640", "--height", "360", "--audio-api", "JACK", "--debug"}, home,
            {"JACK_NO_AUDIO_RESERVATION=1"});

        // The loading screen starts the stream on JACK, the title screen
        // reopens it on the stored host API.
        std::string log;
        for (int i = 0; i < 300 && countOf(log, "PortAudioDevice: Stream started successfully") < 2; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            log = vqtest::readDebugLog(home);
        }
        EXPECT_EQ(countOf(log, "PortAudioDevice: Stream started successfully"), 2u) << log;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        server.stop(c.serverSignal);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));

        vqtest::GameRun run = vqtest::finishGame(game, SIGTERM, 60000);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::string expected = bom + (c.storedApi ? std::string("audioAPI:") + c.storedApi + "\r\n" : "") +
                               "borderFlash:0.25\r\nscreenShake:0.5\r\n";
        EXPECT_EQ(vqtest::readFile(dir + "/options.txt"), expected) << "rewritten at exit";
        EXPECT_TRUE(vqtest::fileExists(dir + "/keyconfig.txt"));
        log = vqtest::readDebugLog(home);
        EXPECT_NE(log.find("QuorrelMain: Quitting."), std::string::npos);
        EXPECT_NE(log.find("PortAudioDevice: The JACK server has gone"), std::string::npos) << log;
        if (c.storedApi) {
            EXPECT_NE(log.find("PortAudioDevice Error: The stream was lost"), std::string::npos) << log;
        }
    }
}

}  // namespace
