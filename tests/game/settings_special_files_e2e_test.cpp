// The real game finds a FIFO (a file that is not a regular file) in place of
// one of its settings files: it takes it for a missing file, starts with the
// defaults, reaches the title screen and quits cleanly, and leaves the FIFO
// as it is. Opening a FIFO with no writer for reading would block the
// start for good, so every run has a bound after which the game is killed and
// the test fails.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "TestSupport.h"
#include "game_run_support.h"

using namespace vqtest;

namespace {

bool isFifo(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}
}  // namespace

// config.txt and keyconfig.txt, which a first start writes, are then saved:
// the save fails, leaves the FIFO, and is said on standard error. options.txt
// is saved only when an option was set, which this run does not do; its FIFO
// is logged (the log is on by then).
TEST(SettingsSpecialFilesGame, AFifoInPlaceOfASettingsFileIsLeftAloneAndTheGameStarts) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    for (const std::string name : {"config.txt", "keyconfig.txt", "options.txt"}) {
        const std::string home = makeTempDir("settings-fifo");
        const std::string folder = home + "/.config/Vyrant Quorrel";
        const std::string fifo = folder + "/" + name;
        ASSERT_TRUE(makeFolders(folder));
        ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644)) << name;

        // --debug on the command line: a FIFO config.txt cannot turn the log on.
        const GameRun run = runGame({"--debug", "--window", "-w", "640", "-h", "360"}, home, {}, 0, startBound, SIGTERM,
                                    titleScreenLine);
        const std::string log = readDebugLog(home);
        if (run.timedOut) {
            ADD_FAILURE() << name << ": killed after " << startBound << " ms: the start hung\n" << log;
            continue;
        }
        EXPECT_EQ(run.exitCode, 0) << name << "\n" << run.output;
        EXPECT_EQ(countOf(log, std::string(titleScreenLine) + "\r\n"), 1u) << name << "\n" << log;
        EXPECT_TRUE(isFifo(fifo)) << name;
        const size_t saidOnStderr = countOf(run.output, "Vyrant Quorrel: Could not save " + fifo + ": Not a regular file\n");
        if (name == "options.txt") {
            std::string wide = fifo;
            for (char& c : wide)
                if (c == '/') c = '\\';
            EXPECT_EQ(countOf(log, "PerUserFile: Not a regular file, not read: " + wide + "\r\n"), 1u) << log;
            EXPECT_EQ(saidOnStderr, 0u) << run.output;
        } else {
            EXPECT_EQ(saidOnStderr, 1u) << name << "\n" << run.output;
        }
        // The files the FIFO does not stand in for are written as on any first start.
        for (const std::string other : {"config.txt", "keyconfig.txt"}) {
            if (other == name) continue;
            EXPECT_EQ(readFile(folder + "/" + other).rfind("\xEF\xBB\xBF", 0), 0u) << name << ": " << other;
        }
        EXPECT_EQ(listFiles(folder, "").size(), name == "options.txt" ? 5u : 4u)
            << name << ": ., .., the FIFO and the files a first start writes, no temporary";
    }
}
