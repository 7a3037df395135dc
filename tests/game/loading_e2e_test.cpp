// The real game loads its whole manifest and reaches the start screen.
#include <gtest/gtest.h>

#include <cstdlib>

#include "TestSupport.h"

namespace {

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(GameLoading, LogsEveryResourceAndReachesTheStartScreen) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    std::string home = vqtest::makeTempDir("loading");
    // Quits a second into the run, or once the start screen is up on a slower
    // machine.
    vqtest::GameRun run = vqtest::runGame({"--window", "--width", "1280", "--height", "720", "--debug"}, home, {},
                                          1000, 60000, "QuorrelApplication: New state created: TitleScreen");
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::string log = vqtest::readDebugLog(home);

    for (const char* line : {"GLESDrawer: TextureAtlas image TitleAtlas loaded.",
                             "GLESDrawer: TextureAtlas image MainAtlas loaded.",
                             "GLESDrawer: Single image VertLine loaded.", "GLESDrawer: Single image PlayerTrail loaded.",
                             "QuorrelApplication: New state created: TitleScreen"})
        EXPECT_EQ(count(log, std::string(line) + "\r\n"), 1u) << line;
    // The four stored images and the line sprite decode without a warning.
    EXPECT_EQ(count(log, "SDL2.0ImageLoader: Image loaded from memory.\r\n"), 5u);
    EXPECT_EQ(count(log, "SDL2.0ImageLoader: Could not"), 0u);
    // Sounds log only when they fail.
    EXPECT_EQ(count(log, "VorbisfileLoader:"), 0u) << log;
    EXPECT_EQ(count(log, "QuorrelSounder:"), 0u) << log;
    VQ_REQUIRE_GAME_FONTS();
    for (const char* font : {"TimeFont", "ScoreFont", "AnnounceFont"})
        EXPECT_EQ(count(log, "GLESDrawer: Font " + std::string(font) + " loaded.\r\n"), 1u) << font;
}

}  // namespace
