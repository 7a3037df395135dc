// The real game asked to quit more than once, as by a second Ctrl-C or a
// second kill while it shuts down: the later signal must not cut the saving
// short; once the files are saved it ends the game at once, with the status
// of the quit. A first start whose options were changed on the options
// screen writes options.txt and keyconfig.txt at exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "GameWindow.h"
#include "TestSupport.h"
#include "game_run_support.h"

namespace {

struct Quit {
    const char* what;
    std::vector<int> signals;  // sent in order,
    int gapMs;                 // this far apart,
    // then, once the game logs that it quits, SIGTERM every 10 ms until it
    // has ended: some land wherever its shut-down is, up to its exit
    bool floodWhileEnding = false;
};

struct SavedFiles {
    bool signalledWhileEnding = false;  // as the game's log says, before or after the save
    std::string options;
    std::string keys;
    std::vector<std::string> names;  // everything in the game's folder, sorted
};

const std::string bom = "\xEF\xBB\xBF";

// A first start: through the title screen onto the options screen, one step
// up for screen shake (its first row, 0.1 by default), back to the title,
// then the quit signals. Returns what the game left in its folder.
SavedFiles quitAFirstStart(const Quit& quit, vqtest::GameRun& run) {
    const std::string home = vqtest::makeTempDir("quit-signals");
    const std::string folder = home + "/.config/Vyrant Quorrel";
    vqtest::StartedGame game =
        vqtest::startGame({"--window", "--width", "640", "--height", "360", "--debug"}, home);
    if (game.pid <= 0) return SavedFiles();  // the failure says why
    const auto logged = [&](const std::string& line, size_t times) {
        return vqtest::pollWhileRunning(game, vqtest::startBound, [&] {
            return vqtest::countOf(vqtest::readDebugLog(home), line) >= times;
        });
    };
    EXPECT_TRUE(logged(vqtest::titleScreenLine, 1)) << vqtest::readFile(game.outPath);
    {
        vqtest::GameWindow window(game.pid);
        EXPECT_TRUE(window.isUp()) << "no window of the game's process";
        if (window.isUp()) {
            EXPECT_TRUE(window.press({"Down", "Down", "Down", "Return"}));
            EXPECT_TRUE(logged("QuorrelApplication: New state created: OptionsScreen", 1));
            EXPECT_TRUE(window.press({"Right", "Escape"}));
            // The keys arrive in order: the change is made once the title
            // screen is back.
            EXPECT_TRUE(logged(vqtest::titleScreenLine, 2));
        }
    }
    for (size_t i = 0; i < quit.signals.size(); ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(quit.gapMs));
        vqtest::signalChild(game.pid, quit.signals[i]);
    }
    if (quit.floodWhileEnding) {
        // Looked for every 5 ms: the shut-down may be short. Only a hang
        // reaches the bounds.
        const auto quitting = [&] {
            return vqtest::readDebugLog(home).find("QuorrelMain: Quitting.") != std::string::npos;
        };
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(vqtest::startBound);
        while (!quitting() && !vqtest::hasEnded(game) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(quitting()) << vqtest::readFile(game.outPath);
        end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!vqtest::hasEnded(game) && std::chrono::steady_clock::now() < end) {
            vqtest::signalChild(game.pid, SIGTERM);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Only a hang reaches the bound.
    run = vqtest::finishGame(game, 0, 60000);
    SavedFiles saved;
    saved.options = vqtest::readFile(folder + "/options.txt");
    saved.keys = vqtest::readFile(folder + "/keyconfig.txt");
    saved.names = vqtest::listFiles(folder, "");
    std::sort(saved.names.begin(), saved.names.end());
    const std::string log = vqtest::readDebugLog(home);
    saved.signalledWhileEnding =
        log.find("QuorrelMain: A quit signal came during the shut-down") != std::string::npos ||
        log.find("QuorrelMain: A quit signal came after the player's files were saved; the game ends now.") !=
            std::string::npos;
    EXPECT_NE(log.find("QuorrelMain: Quitting."), std::string::npos)
        << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    return saved;
}

// Failures recorded so far in the running test.
int failures() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

TEST(QuitSignals, AFurtherSignalEndsTheGameOnlyOnceTheUsersFilesAreSaved) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    // The first case is the single signal the others must match.
    const Quit quits[] = {
        {"one SIGTERM", {SIGTERM}, 0},
        {"two SIGTERMs 20 ms apart", {SIGTERM, SIGTERM}, 20},
        {"two SIGTERMs 100 ms apart", {SIGTERM, SIGTERM}, 100},
        {"two SIGTERMs 200 ms apart", {SIGTERM, SIGTERM}, 200},
        {"two SIGTERMs 300 ms apart", {SIGTERM, SIGTERM}, 300},
        {"SIGINT, then SIGTERM 150 ms later", {SIGINT, SIGTERM}, 150},
        {"SIGTERM, SIGINT, SIGTERM 100 ms apart", {SIGTERM, SIGINT, SIGTERM}, 100},
        {"SIGTERM, then SIGTERM every 10 ms once the game quits", {SIGTERM}, 0, true},
    };
    SavedFiles single;
    int failed = 0, whileEnding = 0;
    for (const Quit& quit : quits) {
        SCOPED_TRACE(quit.what);
        const int failuresBefore = failures();
        vqtest::GameRun run;
        const SavedFiles saved = quitAFirstStart(quit, run);
        EXPECT_FALSE(run.timedOut) << "the shut-down did not end";
        EXPECT_EQ(run.exitCode, 0) << "-1: ended by a signal. " << run.output;
        EXPECT_NE(saved.options.find("screenShake:0.2\r\n"), std::string::npos) << saved.options;
        EXPECT_EQ(saved.options.rfind(bom, 0), 0u) << saved.options;
        // The 28 default bindings, one a line.
        EXPECT_NE(saved.keys.find("P1Up w\r\n"), std::string::npos) << saved.keys;
        EXPECT_EQ(vqtest::countOf(saved.keys, "\n"), 28u) << saved.keys;
        for (const std::string& name : saved.names)
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << "a temporary left behind: " << name;
        if (&quit == &quits[0]) {
            single = saved;
        } else {
            EXPECT_EQ(saved.options, single.options);
            EXPECT_EQ(saved.keys, single.keys);
            EXPECT_EQ(saved.names, single.names);
        }
        // The flood goes on until the exit, so the game must have met some.
        if (quit.floodWhileEnding) {
            EXPECT_TRUE(saved.signalledWhileEnding) << "no signal during the shut-down";
        }
        failed += failures() > failuresBefore;
        whileEnding += saved.signalledWhileEnding;
    }
    std::printf("%d of %zu quits lost the game or its files; in %d a later signal came during the shut-down\n",
                failed, sizeof quits / sizeof quits[0], whileEnding);
}

}  // namespace
