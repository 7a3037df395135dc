// The real executable: its window, its loop and its exit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <regex>
#include <thread>

#include "GameProgress.h"
#include "GameWatch.h"
#include "GameWindow.h"
#include "OwnXServer.h"
#include "TestSupport.h"
#include "game_run_support.h"

namespace {

using vqtest::capture;
using vqtest::endedByItself;
using vqtest::expectTheUsersFilesSaved;
using vqtest::homeWithTwoOptions;
using vqtest::OwnXServer;
using vqtest::pollWhileGoingOn;
using vqtest::whyNotThere;

const std::string bom = "\xEF\xBB\xBF";

TEST(GameExecutable, OpensACentredWindowAndEndsCleanlyOnQuit) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    std::string home = vqtest::makeTempDir("e2e-window");
    std::string geometry;
    vqtest::StartedGame game =
        vqtest::startGame({"--window", "--width", "800", "--height", "600", "--debug"}, home);
    // A loaded or sanitized start can take long before the window shows.
    vqtest::pollWhileRunning(game, 120000, [&] {
        std::string tree = capture("xwininfo -root -tree 2>/dev/null");
        // Other display tests may show windows of the same title meanwhile.
        std::regex window("\"Vyrant Quorrel\".*?(\\d+x\\d+\\+-?\\d+\\+-?\\d+)");
        for (std::sregex_iterator it(tree.begin(), tree.end(), window), end; it != end; ++it)
            if ((*it)[1].str().rfind("800x600", 0) == 0) geometry = (*it)[1];
        return !geometry.empty();
    });
    vqtest::GameRun run = vqtest::finishGame(game, SIGTERM, 60000);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.output;

    // Xvfb's screen is 1280 x 720: centred means 240, 60.
    EXPECT_EQ(geometry, "800x600+240+60");

    std::string log = vqtest::readDebugLog(home);
    for (const char* line : {"QuorrelApplication: Window constructed.", "QuorrelApplication: OpenGL context created.",
                             "QuorrelApplication: Screen width = 800; Screen height = 600",
                             "QuorrelApplication: Event loop started.", "QuorrelApplication: Event loop finished.",
                             "QuorrelMain: Quitting."})
        EXPECT_NE(log.find(std::string(line) + "\r\n"), std::string::npos) << line;
}

TEST(GameExecutable, WithoutADisplaySaysWhyAndExitsNonZero) {
    std::string home = vqtest::makeTempDir("e2e-nodisplay");
    vqtest::GameRun run = vqtest::runGame({"--window", "--debug"}, home,
                                          {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=x11"}, 0, 60000);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    std::string log = vqtest::readDebugLog(home);
    bool failedCleanly = log.find("QuorrelApplication: Could not initialise SDL.") != std::string::npos ||
                         log.find("QuorrelApplication: Could not create window: ") != std::string::npos;
    EXPECT_TRUE(failedCleanly) << log;
    EXPECT_NE(log.find("QuorrelApplication: quit() called."), std::string::npos);
    EXPECT_NE(log.find("QuorrelMain: Quitting."), std::string::npos);
    bool said = run.output.find("Vyrant Quorrel: Could not initialise SDL: ") != std::string::npos ||
                run.output.find("Vyrant Quorrel: Could not create window: ") != std::string::npos;
    EXPECT_TRUE(said) << run.output;
}

// The user's case: no display variable at all, or one naming a display where
// no server runs. SDL then falls back to its off-screen driver, which must not
// leave the game running invisibly.
TEST(GameExecutable, WithoutAnyDisplayTheUserMeetsSaysSoAndExitsNonZero) {
    // A display number with no server behind it.
    int dead = 4321;
    while (vqtest::fileExists("/tmp/.X11-unix/X" + std::to_string(dead))) ++dead;
    struct Case {
        std::vector<std::string> env;  // a name without "=" removes the variable
        std::string reason;
    };
    const Case cases[] = {
        {{"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, "DISPLAY is not set"},
        {{"DISPLAY=:" + std::to_string(dead), "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
         "no X server answers at DISPLAY=:" + std::to_string(dead)},
        // An empty driver variable asks for no driver: the same as none.
        {{"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER="}, "DISPLAY is not set"},
    };
    for (const Case& c : cases) {
        std::string env;
        for (const std::string& e : c.env) env += " " + e;
        SCOPED_TRACE("environment:" + env);
        std::string home = vqtest::makeTempDir("e2e-nodisplay");
        vqtest::GameRun run = vqtest::runGame({"--window", "--debug"}, home, c.env, 0, 60000);
        EXPECT_FALSE(run.timedOut) << "ran on without a display until killed";
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find("Vyrant Quorrel: Could not open a display: " + c.reason), std::string::npos)
            << run.output;
        const std::string log = vqtest::readDebugLog(home);
        EXPECT_NE(log.find("QuorrelApplication: Could not open a display: "), std::string::npos) << log;
        EXPECT_EQ(log.find("QuorrelApplication: Window constructed."), std::string::npos);
        EXPECT_NE(log.find("QuorrelMain: Quitting."), std::string::npos);
    }
}

// A size stored in config.txt on the first start applies to every later start
// without arguments: each of them must say why it cannot open its window, and
// a start that took the size from config.txt says where to change it, naming
// where each part of the size came from when the command line gave the other.
TEST(GameExecutable, AWindowThatCannotBeMadeIsReportedOnEveryStart) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    const std::string remedy =
        ": edit that file or delete it (the next start then uses the desktop's size), or give --width and --height.";
    struct Start {
        const char* what;
        bool sameHome;       // the home of the start before; else a fresh one
        std::string config;  // written into a fresh home before the start ("" for none)
        std::vector<std::string> args;
        std::string source;  // where the message says the size comes from ("" for nothing said)
    };
    const Start starts[] = {
        {"first start, width on the command line", false, "", {"--window", "--width", "20000"}, ""},
        {"the next start takes it from config.txt", true, "", {}, "20000 x 720 comes from CONFIG"},
        {"both from config.txt", false, "-h 20000\r\n-w 20000\r\n-win 1\r\n", {}, "20000 x 20000 comes from CONFIG"},
        {"width on the command line, height from config.txt", false, "-h 720\r\n-w 1280\r\n",
         {"--window", "--width", "20000"}, "20000 x 720 comes from the command line (width) and from CONFIG (height)"},
        {"width from config.txt, height on the command line", false, "-h 720\r\n-w 20000\r\n",
         {"--window", "--height", "600"}, "20000 x 600 comes from CONFIG (width) and from the command line (height)"},
        {"both on the command line", false, "-h 720\r\n-w 1280\r\n",
         {"--window", "--width", "20000", "--height", "600"}, ""},
    };
    std::string home;
    for (const Start& start : starts) {
        SCOPED_TRACE(start.what);
        if (!start.sameHome) home = vqtest::makeTempDir("e2e-toolarge");
        const std::string dir = home + "/.config/Vyrant Quorrel";
        const std::string config = dir + "/config.txt";
        if (!start.config.empty()) {
            ASSERT_TRUE(vqtest::makeFolders(dir));
            vqtest::writeFile(config, bom + start.config);
        }
        const std::string before = vqtest::readFile(config);
        vqtest::GameRun run = vqtest::runGame(start.args, home, {}, 0, 60000);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find("Vyrant Quorrel: Could not create window: Window is too large."),
                  std::string::npos)
            << run.output;
        if (start.source.empty()) {
            EXPECT_EQ(run.output.find("comes from"), std::string::npos) << run.output;
        } else {
            std::string source = start.source;
            source.replace(source.find("CONFIG"), 6, config);
            EXPECT_NE(run.output.find("\nThe window size " + source + remedy + "\n"), std::string::npos)
                << run.output;
        }
        if (before.empty())
            EXPECT_NE(vqtest::readFile(config).find("-w 20000\r\n"), std::string::npos) << "written on the first start";
        else
            EXPECT_EQ(vqtest::readFile(config), before) << "never rewritten";
    }
}

// Closing the terminal (SIGHUP) quits like SIGTERM and SIGINT: the options
// and the first keyconfig.txt are written and the game exits 0.
TEST(GameExecutable, QuitSignalsEndCleanlyAndSaveTheUsersFiles) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const std::string home = homeWithTwoOptions("e2e-signal");
        vqtest::GameRun run = vqtest::runGame({"--window", "--width", "640", "--height", "360"}, home, {}, 2500,
                                              60000, signal);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        expectTheUsersFilesSaved(home);
    }
}


// The X server dies under the running game (a crash: SIGKILL; a session that
// ends: SIGTERM). The game cannot go on, but what a quit writes must still be
// written, and the exit code must say the game did not end well.
TEST(GameExecutable, LosingTheDisplaySavesTheUsersFilesAndExitsNonZero) {
    for (int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(signal);
        OwnXServer server;
        ASSERT_FALSE(server.display.empty()) << "no Xvfb of this test's own answered:\n" << server.attempts;
        if (!server.attempts.empty())
            std::printf("tries before %s answered:\n%s", server.display.c_str(), server.attempts.c_str());
        const std::string home = homeWithTwoOptions("e2e-lostdisplay");
        vqtest::StartedGame game = vqtest::startGame({"--window", "--width", "640", "--height", "360", "--debug"},
                                                     home, {"DISPLAY=" + server.display});
        const bool looping = pollWhileGoingOn(game, 120000, [&] {
            return vqtest::readDebugLog(home).find("QuorrelApplication: Event loop started.") != std::string::npos;
        });
        ASSERT_TRUE(looping) << whyNotThere(game);
        server.stop(signal);
        const vqtest::GameRun run = endedByItself(game);
        EXPECT_EQ(run.exitCode, 1) << "-1: ended by a signal. " << run.output;
        EXPECT_NE(run.output.find("Vyrant Quorrel: The connection to the display " + server.display + " broke"),
                  std::string::npos)
            << run.output;
        expectTheUsersFilesSaved(home);
    }
}

// Another X client destroys the game's window (a tool, or a window manager
// whose close destroys the window instead of asking): the game's next request
// on it fails. The game cannot go on, but what a quit writes must be written,
// an option just changed included, and the exit code must say the game did
// not end well. On the options screen the change is made, seen taken (back on
// the title screen), and the options screen shown again before the window
// goes.
TEST(GameExecutable, AWindowDestroyedByAnotherClientSavesTheUsersFilesAndExitsNonZero) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_NE(display, nullptr) << "needs an X server";
    const std::string optionsLine = "QuorrelApplication: New state created: OptionsScreen";
    const std::vector<std::string> toOptions = {"Down", "Down", "Down", "Return"};
    struct Step {
        std::vector<std::string> keys;
        std::string logged;  // seen in the log this often after the keys
        size_t times;
    };
    const struct Case {
        const char* what;
        std::vector<Step> steps;  // from the title screen on
        const char* screenShake;  // in options.txt afterwards
    } cases[] = {
        {"on the title screen of a first start", {}, "0.5"},
        {"on the options screen after a change",
         {{toOptions, optionsLine, 1}, {{"Right", "Escape"}, vqtest::titleScreenLine, 2}, {toOptions, optionsLine, 2}},
         "0.6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string home = homeWithTwoOptions("e2e-destroyedwindow");
        vqtest::StartedGame game =
            vqtest::startGame({"--window", "--width", "640", "--height", "360", "--debug"}, home);
        const auto logged = [&](const std::string& line, size_t times) {
            return pollWhileGoingOn(game, 120000,
                                    [&] { return vqtest::countOf(vqtest::readDebugLog(home), line) >= times; });
        };
        ASSERT_TRUE(logged(vqtest::titleScreenLine, 1)) << whyNotThere(game);
        vqtest::GameWindow window(game.pid);
        for (const Step& step : c.steps)
            ASSERT_TRUE(window.press(step.keys) && logged(step.logged, step.times)) << whyNotThere(game);
        ASSERT_TRUE(window.destroy()) << whyNotThere(game);
        const vqtest::GameRun run = endedByItself(game);
        EXPECT_EQ(run.exitCode, 1) << "-1: ended by a signal. " << run.output;
        EXPECT_NE(run.output.find("Vyrant Quorrel: The game's window on the display " + std::string(display) +
                                  " was destroyed; quitting.\n"),
                  std::string::npos)
            << run.output;
        expectTheUsersFilesSaved(home, c.screenShake);
        const std::string log = vqtest::readDebugLog(home);
        const std::string logEnd = log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
        EXPECT_NE(log.find("QuorrelMain: The game's window was destroyed; shutting down.\r\n"), std::string::npos)
            << logEnd;
        // The game's error handler does not return: a request of the shut-down
        // after it would wait for good on the reply the handler's caller is
        // reading, until the shut-down's bound ends the game.
        EXPECT_EQ(log.find("QuorrelMain: The shut-down did not end within "), std::string::npos)
            << "the shut-down after the error was stuck\n" << logEnd;
    }
}

// A logout: the game is asked to quit and its X server ends a moment later,
// wherever the game's shut-down has got to by then (still in the loop, while
// it closes its window, inside SDL's own quit). Every file a quit writes must
// be written; a shut-down that met the broken display exits 1, one that was
// done with the display first exits 0.
TEST(GameExecutable, ADisplayThatEndsDuringTheQuitStillSavesTheUsersFiles) {
    int broke = 0, runs = 0;
    for (int delayMs : {0, 2, 5, 10, 20}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE("X server ended " + std::to_string(delayMs) + " ms after the quit signal, round " +
                         std::to_string(round));
            OwnXServer server;
            ASSERT_FALSE(server.display.empty()) << "no Xvfb of this test's own answered:\n" << server.attempts;
            if (!server.attempts.empty())
                std::printf("tries before %s answered:\n%s", server.display.c_str(), server.attempts.c_str());
            const std::string home = homeWithTwoOptions("e2e-logout");
            vqtest::StartedGame game = vqtest::startGame(
                {"--window", "--width", "640", "--height", "360", "--debug"}, home, {"DISPLAY=" + server.display});
            ASSERT_GT(game.pid, 0);
            // Quit from the title screen, whose frames are short, as a logout
            // finds the game: the quit then reaches the shut-down at once.
            const bool onTitle = pollWhileGoingOn(game, 120000, [&] {
                return vqtest::readDebugLog(home).find("QuorrelApplication: New state created: TitleScreen") !=
                       std::string::npos;
            });
            ASSERT_TRUE(onTitle) << whyNotThere(game);
            vqtest::signalChild(game.pid, SIGTERM);
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            server.stop(SIGTERM);
            vqtest::GameRun run = vqtest::finishGame(game, 0, 60000);
            ++runs;
            EXPECT_FALSE(run.timedOut);
            const bool lost = run.output.find("The connection to the display " + server.display + " broke") !=
                              std::string::npos;
            broke += lost;
            EXPECT_EQ(run.exitCode, lost ? 1 : 0) << "-1: ended by a signal. " << run.output;
            expectTheUsersFilesSaved(home);
            const std::string log = vqtest::readDebugLog(home);
            if (lost) {
                EXPECT_NE(log.find("QuorrelMain: The connection to the display broke; shutting down."),
                          std::string::npos)
                    << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
            }
        }
    }
    std::printf("%d of %d runs met the broken display\n", broke, runs);
}

}  // namespace
