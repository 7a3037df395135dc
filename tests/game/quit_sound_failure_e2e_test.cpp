// The real game whose sound library fails at the quit: PortAudio's stream
// close or its terminate aborts the process or never returns
// (sound_fails_at_quit.c). The player's files are saved before the sound is
// released, so they are kept whatever the library does; a call that never
// returns is given up on after a bound, and a second quit signal ends the
// game at once. What the game did is told by its files, its log and how it
// ended; the time bounds only catch a game that never ends.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "GameWindow.h"
#include "OwnXServer.h"
#include "SoundTestSupport.h"
#include "TestSupport.h"
#include "game_run_support.h"

namespace {

const std::string bom = "\xEF\xBB\xBF";
// From the start to the title screen's stream: a loaded or sanitized start
// takes long.
const int startBoundMs = 180000;
// From the quit to the end of a game held in the library: well above the
// game's own bound of 20 s.
const int endBoundMs = 90000;
const char* const gaveUp = "QuorrelMain: The shut-down did not end within";
const char* const signalledAfterSaving = "QuorrelMain: A quit signal came after the player's files were saved";

// The stored options: LF lines without a BOM, as the game never writes them,
// so a rewrite shows. The stored host API keeps the title screen's stream on
// JACK.
const char* const storedOptions = "screenShake:0.5\naudioAPI:JACK Audio Connection Kit\n";
const std::string rewrittenOptions = bom + "audioAPI:JACK Audio Connection Kit\r\nscreenShake:0.5\r\n";

enum class How { aborts, hangs };

struct Row {
    const char* call;  // the PortAudio call that fails,
    int nth;           // at its nth call: the start-up stream's close at the first title screen is the first
    How how;
    bool secondSignal;  // a second SIGTERM once the game is held in the call
};

std::string describe(const Row& row) {
    return std::string(row.call) + " " + (row.how == How::aborts ? "aborts" : "never returns") +
           (row.secondSignal ? ", a second SIGTERM while held" : ", one SIGTERM");
}

// The module's line on standard error when it fails the call.
std::string firedLine(const Row& row) {
    return std::string("sound_fails_at_quit: ") + row.call + " call " + std::to_string(row.nth) +
           (row.how == How::aborts ? " aborts" : " holds");
}

std::string tail(const std::string& text) { return text.substr(text.size() > 4000 ? text.size() - 4000 : 0); }

struct Ending {
    bool ended = false;
    int exitCode = -1;  // when it exited
    int signal = 0;     // when a signal ended it
    std::string output;
};

// Waits until the game ends, at most boundMs, and tells how it ended; one
// still running then is killed.
Ending waitForEnd(const vqtest::StartedGame& game, int boundMs) {
    Ending ending;
    vqtest::pollWhileRunning(game, boundMs, [] { return false; });
    siginfo_t info{};
    if (game.pid > 0 && waitid(P_PID, game.pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == game.pid) {
        ending.ended = true;
        if (info.si_code == CLD_EXITED)
            ending.exitCode = info.si_status;
        else
            ending.signal = info.si_status;
    }
    ending.output = vqtest::finishGame(game, 0, ending.ended ? 60000 : 0).output;
    return ending;
}

// Starts the game in `home` on the JACK server of JACK_DEFAULT_SERVER, with
// the stored options and the sound library's call failing as `row` says, and
// waits for the title screen's stream (the test fails when it never came).
vqtest::StartedGame startWithFailingSound(const std::string& home, const Row& row) {
    const std::string folder = home + "/.config/Vyrant Quorrel";
    EXPECT_TRUE(vqtest::makeFolders(folder));
    vqtest::writeFile(folder + "/options.txt", storedOptions);
    // ALSA's default device, which PortAudio probes, is the server too.
    const std::string alsaConfig = home + "/default-on-jack.conf";
    vqtest::writeFile(alsaConfig, "pcm.!default { type plug slave.pcm \"jack\" }\n");
    const std::string failure = std::string(row.call) + ":" + std::to_string(row.nth) + ":" +
                                (row.how == How::aborts ? "abort" : "hang");
    vqtest::StartedGame game = vqtest::startGame(
        {"--window", "--width", "640", "--height", "360", "--audio-api", "JACK", "--debug"}, home,
        {vqtest::preloadFirst(VQ_SOUND_FAILS_AT_QUIT), "VQ_SOUND_FAILURE=" + failure, "JACK_NO_AUDIO_RESERVATION=1",
         "ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf:" + alsaConfig});
    // The start-up stream, then the title screen's.
    EXPECT_TRUE(vqtest::pollWhileRunning(game, startBoundMs, [&] {
        return vqtest::countOf(vqtest::readDebugLog(home), "PortAudioDevice: Stream started successfully") >= 2;
    })) << "the title screen's stream did not start\n"
        << tail(vqtest::readDebugLog(home)) << vqtest::readFile(game.outPath);
    return game;
}

TEST(QuitSoundFailure, ThePlayersFilesAreKeptAndTheQuitEnds) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    const Row rows[] = {
        {"Pa_CloseStream", 2, How::aborts, false}, {"Pa_CloseStream", 2, How::hangs, false},
        {"Pa_CloseStream", 2, How::hangs, true},   {"Pa_Terminate", 1, How::aborts, false},
        {"Pa_Terminate", 1, How::hangs, false},    {"Pa_Terminate", 1, How::hangs, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(describe(row));
        const std::string home = vqtest::makeTempDir("quit-sound-failure");
        const std::string folder = home + "/.config/Vyrant Quorrel";
        // The game finds the server through JACK_DEFAULT_SERVER.
        soundtest::JackServer server(44100, 2, 2);
        ASSERT_TRUE(server.running()) << server.failure();
        vqtest::StartedGame game = startWithFailingSound(home, row);

        vqtest::signalChild(game.pid, SIGTERM);
        const std::string fired = firedLine(row);
        if (row.secondSignal) {
            EXPECT_TRUE(vqtest::pollWhileRunning(game, endBoundMs, [&] {
                return vqtest::readFile(game.outPath).find(fired) != std::string::npos;
            })) << "the game was never held in " << row.call;
            vqtest::signalChild(game.pid, SIGTERM);
        }
        const Ending ending = waitForEnd(game, endBoundMs);
        const std::string log = vqtest::readDebugLog(home);

        EXPECT_NE(ending.output.find(fired), std::string::npos)
            << "the failure was never planted, so this row checked nothing\n"
            << ending.output;
        EXPECT_TRUE(ending.ended) << "the quit did not end within " << endBoundMs << " ms\n" << tail(log);
        EXPECT_EQ(vqtest::readFile(folder + "/options.txt"), rewrittenOptions) << "options.txt was not saved";
        const std::string keys = vqtest::readFile(folder + "/keyconfig.txt");
        EXPECT_NE(keys.find("P1Up w\r\n"), std::string::npos) << "keyconfig.txt was not saved: " << keys;
        EXPECT_EQ(vqtest::countOf(keys, "\r\n"), 28u) << keys;
        if (!ending.ended) continue;
        if (row.how == How::aborts) {
            EXPECT_EQ(ending.signal, SIGABRT) << "exit status " << ending.exitCode << ", signal " << ending.signal
                                              << "\n" << ending.output;
            continue;
        }
        EXPECT_EQ(ending.exitCode, 0) << "signal " << ending.signal << "\n" << ending.output;
        if (row.secondSignal) {
            EXPECT_NE(log.find(signalledAfterSaving), std::string::npos) << tail(log);
            EXPECT_EQ(log.find(gaveUp), std::string::npos) << "the second signal did not end the game\n" << tail(log);
        } else {
            EXPECT_NE(log.find(gaveUp), std::string::npos) << tail(log);
            EXPECT_EQ(log.find(signalledAfterSaving), std::string::npos) << tail(log);
        }
    }
}

// Another client destroys the game's window, or kills its connection while
// the X server stays, in play: no quit has saved the files, so the end
// without the display saves them itself before its shut-down, which then
// never returns from the sound library's close. The bound ends the game, with
// the end's status.
TEST(QuitSoundFailure, AnEndWithoutTheDisplayHeldInTheSoundLibrarySavesAndEndsAtTheBound) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    const struct Case {
        const char* what;
        const char* command;  // of the other X client, on the game's window
        const char* ending;   // the end's log entry
    } cases[] = {
        {"the window destroyed", "destroy", "QuorrelMain: The game's window was destroyed; shutting down."},
        {"the connection killed", "kill-client", "QuorrelMain: The connection to the display broke; shutting down."},
    };
    const Row row = {"Pa_CloseStream", 2, How::hangs, false};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string home = vqtest::makeTempDir("end-sound-failure");
        const std::string folder = home + "/.config/Vyrant Quorrel";
        soundtest::JackServer server(44100, 2, 2);
        ASSERT_TRUE(server.running()) << server.failure();
        vqtest::StartedGame game = startWithFailingSound(home, row);
        vqtest::GameWindow window(game.pid);
        const vqtest::ClientRun client = vqtest::runOtherXClient({c.command, vqtest::windowArgument(window.id())});
        EXPECT_EQ(client.status, 0) << client.output;
        const Ending ending = waitForEnd(game, endBoundMs);
        const std::string log = vqtest::readDebugLog(home);

        EXPECT_NE(ending.output.find(firedLine(row)), std::string::npos)
            << "the end was never held in the sound library, so this case checked nothing\n"
            << ending.output;
        EXPECT_TRUE(ending.ended) << "the end did not end within " << endBoundMs << " ms\n" << tail(log);
        EXPECT_EQ(ending.exitCode, 1) << "signal " << ending.signal << "\n" << ending.output;
        EXPECT_EQ(vqtest::readFile(folder + "/options.txt"), rewrittenOptions) << "options.txt was not saved";
        const std::string keys = vqtest::readFile(folder + "/keyconfig.txt");
        EXPECT_EQ(vqtest::countOf(keys, "\r\n"), 28u) << "keyconfig.txt was not saved: " << keys;
        // The end's own save, and the bound after it; no quit came.
        const size_t ended = log.find(c.ending);
        const size_t saved = log.find("QuorrelApplication: Saved the player's files.");
        const size_t bound = log.find(gaveUp);
        EXPECT_NE(ended, std::string::npos) << tail(log);
        EXPECT_TRUE(saved != std::string::npos && saved > ended) << tail(log);
        EXPECT_TRUE(bound != std::string::npos && bound > saved) << tail(log);
        EXPECT_EQ(log.find("QuorrelMain: Quitting."), std::string::npos) << tail(log);
    }
}

}  // namespace
