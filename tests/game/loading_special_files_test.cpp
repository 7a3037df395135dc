// The real game meets files that are not regular files where it expects a
// font or a sound: it takes them for missing files, reaches the title screen
// and quits cleanly. Opening such a file (a FIFO with no writer) would block
// the loading screen for good, so every run has a bound after which the game
// is killed and the test fails.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "TestSupport.h"
#include "game_run_support.h"

namespace {

void expectReachesTheTitleAndQuits(const vqtest::GameRun& run, const std::string& log) {
    EXPECT_FALSE(run.timedOut) << "killed after " << vqtest::startBound << " ms: the loading screen hung\n" << log;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(vqtest::countOf(log, std::string(vqtest::titleScreenLine) + "\r\n"), 1u) << log;
}

std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Copies the files of one folder into another (made here).
void copyFolder(const std::string& from, const std::string& to) {
    ASSERT_TRUE(vqtest::makeFolders(to));
    for (const std::string& name : vqtest::listFiles(from, "")) {
        if (name[0] == '.') continue;
        ASSERT_TRUE(vqtest::copyFile(from + "/" + name, to + "/" + name)) << name;
    }
}

}  // namespace

// The user's font folder is looked in first; a FIFO there named like the
// game's regular face is passed over for the game's own face (or none).
TEST(GameLoadingSpecialFiles, AFifoInTheUsersFontFolderIsPassedOver) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    const std::string home = vqtest::makeTempDir("fontfifo");
    const std::string fonts = home + "/.local/share/fonts";
    ASSERT_TRUE(vqtest::makeFolders(fonts));
    ASSERT_EQ(0, mkfifo((fonts + "/LeagueGothic-Regular.ttf").c_str(), 0644));
    ASSERT_EQ(0, mkfifo((fonts + "/LeagueGothic-Italic.ttf").c_str(), 0644));

    const vqtest::GameRun run = vqtest::runGame({"--window", "--width", "1280", "--height", "720", "--debug"}, home,
                                                {}, 0, vqtest::startBound, SIGTERM, vqtest::titleScreenLine);
    const std::string log = vqtest::readDebugLog(home);
    expectReachesTheTitleAndQuits(run, log);
    EXPECT_EQ(vqtest::countOf(log, "share\\fonts\\LeagueGothic"), 0u) << "the FIFOs are never taken for fonts\n" << log;
}

// Two FIFOs and a link to /dev/null in place of three sounds, in a copy of the
// game's folder: each is logged as a missing file and the others load.
TEST(GameLoadingSpecialFiles, SoundsThatAreNotRegularFilesAreLoggedAsMissing) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    const std::string home = vqtest::makeTempDir("soundfifo");
    const std::string game = vqtest::makeTempDir("soundfifo-game");
    const std::string built = folderOf(vqtest::gameExecutable());
    const std::string exe = game + "/vyrant-quorrel";
    ASSERT_TRUE(vqtest::copyFile(vqtest::gameExecutable(), exe));
    ASSERT_EQ(0, chmod(exe.c_str(), 0755));
    ASSERT_NO_FATAL_FAILURE(copyFolder(built + "/sounds", game + "/sounds"));
    ASSERT_NO_FATAL_FAILURE(copyFolder(built + "/fonts", game + "/fonts"));
    const std::string sounds = game + "/sounds/";
    for (const char* name : {"BeepHi.ogg", "Whisper07.ogg", "PowerUpRed.ogg"})
        ASSERT_EQ(0, std::remove((sounds + name).c_str())) << name;
    ASSERT_EQ(0, mkfifo((sounds + "BeepHi.ogg").c_str(), 0644));
    ASSERT_EQ(0, mkfifo((sounds + "Whisper07.ogg").c_str(), 0644));
    ASSERT_EQ(0, symlink("/dev/null", (sounds + "PowerUpRed.ogg").c_str()));

    const vqtest::GameRun run = vqtest::runGame({"--window", "--width", "1280", "--height", "720", "--debug"}, home,
                                                {}, 0, vqtest::startBound, SIGTERM, vqtest::titleScreenLine, exe);
    const std::string log = vqtest::readDebugLog(home);
    expectReachesTheTitleAndQuits(run, log);
    EXPECT_EQ(vqtest::countOf(log, "VorbisfileLoader: There was no file at: "), 3u) << log;
    EXPECT_EQ(vqtest::countOf(log, "VorbisfileLoader: Could not open file: "), 0u) << log;
    for (const char* name : {"BeepHi.ogg", "Whisper07.ogg", "PowerUpRed.ogg"})
        EXPECT_EQ(vqtest::countOf(log, std::string(name) + "\r\n"), 1u) << name << "\n" << log;
}
