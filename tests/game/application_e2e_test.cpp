// The real executable: its window, its loop and its exit.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <thread>

#include "TestSupport.h"

namespace {

std::string capture(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
    return out;
}

TEST(GameExecutable, OpensACentredWindowAndEndsCleanlyOnQuit) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    std::string home = vqtest::makeTempDir("e2e-window");
    std::string geometry;
    std::thread probe([&] {
        // Look for the window while the game runs.
        for (int i = 0; i < 100 && geometry.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::string tree = capture("xwininfo -root -tree 2>/dev/null");
            // Other display tests may show windows of the same title meanwhile.
            std::regex window("\"Vyrant Quorrel\".*?(\\d+x\\d+\\+-?\\d+\\+-?\\d+)");
            for (std::sregex_iterator it(tree.begin(), tree.end(), window), end; it != end; ++it)
                if ((*it)[1].str().rfind("800x600", 0) == 0) geometry = (*it)[1];
        }
    });
    vqtest::GameRun run = vqtest::runGame({"--window", "--width", "800", "--height", "600", "--debug"}, home,
                                          {}, 4000, 60000);
    probe.join();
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

// A size stored in config.txt on the first start applies to every later start
// without arguments: each of them must say why it cannot open its window.
TEST(GameExecutable, AWindowThatCannotBeMadeIsReportedOnEveryStart) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    std::string home = vqtest::makeTempDir("e2e-toolarge");
    const std::string config = home + "/.config/Vyrant Quorrel/config.txt";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--window", "--width", "20000"}, std::vector<std::string>{}}) {
        vqtest::GameRun run = vqtest::runGame(args, home, {}, 0, 60000);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find("Vyrant Quorrel: Could not create window: Window is too large."),
                  std::string::npos)
            << run.output;
        EXPECT_NE(vqtest::readFile(config).find("-w 20000\r\n"), std::string::npos) << "written once, kept";
    }
}

// Closing the terminal (SIGHUP) quits like SIGTERM and SIGINT: the options
// and the first keyconfig.txt are written and the game exits 0.
TEST(GameExecutable, QuitSignalsEndCleanlyAndSaveTheUsersFiles) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    const std::string bom = "\xEF\xBB\xBF";
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        std::string home = vqtest::makeTempDir("e2e-signal");
        const std::string dir = home + "/.config/Vyrant Quorrel";
        mkdir((home + "/.config").c_str(), 0777);
        mkdir(dir.c_str(), 0777);
        vqtest::writeFile(dir + "/options.txt", bom + "screenShake:0.5\nborderFlash:0.25\n");
        vqtest::GameRun run = vqtest::runGame({"--window", "--width", "640", "--height", "360"}, home, {}, 2500,
                                              60000, signal);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        // Rewritten at exit, in key order.
        EXPECT_EQ(vqtest::readFile(dir + "/options.txt"), bom + "borderFlash:0.25\r\nscreenShake:0.5\r\n");
        EXPECT_TRUE(vqtest::fileExists(dir + "/keyconfig.txt"));
    }
}

}  // namespace
