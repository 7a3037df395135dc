// The real executable: its window, its loop and its exit.
#include <gtest/gtest.h>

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

TEST(GameExecutable, WithoutADisplayLogsAndExitsZero) {
    std::string home = vqtest::makeTempDir("e2e-nodisplay");
    vqtest::GameRun run = vqtest::runGame({"--window", "--debug"}, home,
                                          {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=x11"}, 0, 60000);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::string log = vqtest::readDebugLog(home);
    bool failedCleanly = log.find("QuorrelApplication: Could not initialise SDL.") != std::string::npos ||
                         log.find("QuorrelApplication: Could not create window: ") != std::string::npos;
    EXPECT_TRUE(failedCleanly) << log;
    EXPECT_NE(log.find("QuorrelApplication: quit() called."), std::string::npos);
    EXPECT_NE(log.find("QuorrelMain: Quitting."), std::string::npos);
}

}  // namespace
