// options.txt across real runs of the game: kept byte for byte (unknown keys
// included) when it exists, never created by a run that set nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "TestSupport.h"

using namespace vqtest;

TEST(OptionsGame, RunWithoutOptionsWritesNoneAndStoredOptionsSurviveUnchanged) {
    std::string home = makeTempDir("options-game");
    std::string folder = home + "/.config/Vyrant Quorrel";
    mkdir((home + "/.config").c_str(), 0777);  // the per-user base folder; ours is made by the game
    const std::vector<std::string> args = {"--window", "-w", "640", "-h", "360"};
    GameRun first = runGame(args, home, {}, 1500);
    EXPECT_EQ(first.exitCode, 0) << first.output;
    EXPECT_TRUE(fileExists(folder + "/config.txt"));
    EXPECT_FALSE(fileExists(folder + "/options.txt"));

    const std::string stored = "\xEF\xBB\xBF" "audioAPI:JACK Audio Connection Kit\r\nmatchLength:12:30\r\n"
                               "volume:3\r\n";
    writeFile(folder + "/options.txt", stored);
    GameRun second = runGame(args, home, {}, 1500);
    EXPECT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(readFile(folder + "/options.txt"), stored);
    EXPECT_EQ(listFiles(folder, "options.txt").size(), 1u) << "no temporary file left behind";
}
