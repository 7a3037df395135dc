// The real game with settings files it cannot save: it still starts and quits
// cleanly, leaves links as they are, and says each failed save on standard
// error, naming the file, so the player learns the settings were not kept.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "TestSupport.h"

using namespace vqtest;

namespace {
std::string failedSave(const std::string& path, int error) {
    return "Vyrant Quorrel: Could not save " + path + ": " + (error ? std::strerror(error) : "");
}

bool isLinkTo(const std::string& link, const std::string& to) {
    struct stat st;
    char back[4096] = {};
    return lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
           readlink(link.c_str(), back, sizeof back - 1) > 0 && to == back;
}
}  // namespace

TEST(SettingsFilesGame, LoopsAreLeftAloneAndEveryFailedSaveIsSaid) {
    const std::string home = makeTempDir("settings-loops");
    const std::string folder = home + "/.config/Vyrant Quorrel";
    ASSERT_TRUE(makeFolders(folder));
    // config.txt and keyconfig.txt, written on a first start, are links to
    // themselves; options.txt, rewritten at exit, is a link to a file in a
    // folder nobody can write to, not even root.
    ASSERT_EQ(symlink("config.txt", (folder + "/config.txt").c_str()), 0);
    ASSERT_EQ(symlink("keyconfig.txt", (folder + "/keyconfig.txt").c_str()), 0);
    ASSERT_EQ(symlink("/proc/version", (folder + "/options.txt").c_str()), 0);
    const std::string version = readFile("/proc/version");

    GameRun run = runGame({"--window", "-w", "640", "-h", "360"}, home, {}, 1500);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(isLinkTo(folder + "/config.txt", "config.txt"));
    EXPECT_TRUE(isLinkTo(folder + "/keyconfig.txt", "keyconfig.txt"));
    EXPECT_TRUE(isLinkTo(folder + "/options.txt", "/proc/version"));
    EXPECT_EQ(readFile("/proc/version"), version);
    EXPECT_EQ(listFiles(folder, "").size(), 5u) << "., .. and the three links";
    EXPECT_NE(run.output.find(failedSave(folder + "/config.txt", ELOOP) + "\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(failedSave(folder + "/keyconfig.txt", ELOOP) + "\n"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find(failedSave(folder + "/options.txt", 0)), std::string::npos) << run.output;
}

TEST(SettingsFilesGame, APerUserFolderThatCannotBeMadeIsSaid) {
    const std::string home = makeTempDir("settings-blocked");
    writeFile(home + "/blocker", "a file where a folder should be");
    const std::string config = home + "/blocker/config";
    GameRun run = runGame({"--window", "-w", "640", "-h", "360"}, home, {"XDG_CONFIG_HOME=" + config}, 1500);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(readFile(home + "/blocker"), "a file where a folder should be");
    for (const char* name : {"config.txt", "keyconfig.txt"})
        EXPECT_NE(run.output.find(failedSave(config + "/Vyrant Quorrel/" + name, ENOTDIR) + "\n"), std::string::npos)
            << name << ": " << run.output;
}
