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
                                          1000, 120000, SIGTERM, "QuorrelApplication: New state created: TitleScreen");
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

// The user's font folder is looked in first, so a damaged face there takes
// the place of the game's own. This one's advances are all 65535 units: both
// atlases of the regular face would need more than the largest side. The game
// refuses both fonts, naming them, and runs on to the title screen (given
// time for it on a busy machine).
TEST(GameLoading, AFaceTooWideForAnyAtlasIsRefusedAndTheGameRunsOn) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    std::string home = vqtest::makeTempDir("widefont");
    ASSERT_EQ(0, std::system(("mkdir -p '" + home + "/.local/share/fonts'").c_str()));
    vqtest::writeFile(home + "/.local/share/fonts/LeagueGothic-Regular.ttf",
                      vqtest::readFile(std::string(VQ_SOURCE_DIR) + "/tests/drawing/data/BoxFontWide.ttf"));
    vqtest::GameRun run = vqtest::runGame({"--window", "--width", "1280", "--height", "720", "--debug"}, home, {},
                                          0, 120000, SIGTERM, "QuorrelApplication: New state created: TitleScreen");
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::string log = vqtest::readDebugLog(home);
    for (const char* size : {"64", "128"})
        EXPECT_EQ(count(log, std::string("FreetypeFontAtlas: Font LeagueGothic-Regular.ttf:") + size +
                                 " needs an atlas of "),
                  1u)
            << size;
    EXPECT_EQ(count(log, "GLESDrawer: Could not load font file: "), 2u);
    EXPECT_EQ(count(log, "GLESDrawer: Font TimeFont loaded."), 0u);
    EXPECT_EQ(count(log, "GLESDrawer: Font ScoreFont loaded."), 0u);
    EXPECT_EQ(count(log, "QuorrelApplication: New state created: TitleScreen\r\n"), 1u) << log;
}

}  // namespace
