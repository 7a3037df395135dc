// The real game executable with its own home: the help run, config.txt on the
// first and a later start, the debug log, and per-user folders that cannot
// be written. Starts that open a window need X (label display).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "TestSupport.h"

using namespace vqtest;

namespace {
// Every file the game writes starts with these three bytes, so the expected config and debug log
// contents below begin with them.
const std::string bom = "\xEF\xBB\xBF";
// The exact config a start with no arguments writes: one line per parameter with its default
// value, each ended by CR LF. Later tests compare the whole file byte for byte, so any change in
// order, spacing or line ending breaks them.
const std::string firstStartFile =
    bom + "-a Default\r\n-d 0\r\n-debug 0\r\n-h -1\r\n-help 0\r\n-m 0\r\n-w -1\r\n-win 0\r\n";

// Built on the home handed to the game, so each test's own temporary home gets its own config.
std::string configFile(const std::string& home) { return home + "/.config/Vyrant Quorrel/config.txt"; }

// Starts the game in a window, lets it run for a moment and quits it.
GameRun startAndQuit(const std::vector<std::string>& args, const std::string& home,
                     const std::vector<std::string>& env = {}) {
    return runGame(args, home, env, 1500, 60000);
}

// Returns the modification time in nanoseconds, or -1 when the path cannot be stat'ed. For
// example, 2 seconds and 5 nanoseconds give 2000000005. Comparing two readings shows whether the
// file was rewritten even when its content came out identical.
long long modifiedNanos(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return -1;
    return static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
}
}  // namespace

// DISPLAY is emptied, so any attempt to open a window would fail. Exit code 0, together with no
// SDL or Window lines in the log, shows that the help run never tried.
TEST(GameStart, HelpPrintsUsageAndOpensNoWindow) {
    std::string home = makeTempDir("help");
    // Only .config is made here; the game must create its own folder inside it to store the
    // config.
    mkdir((home + "/.config").c_str(), 0777);
    GameRun run = runGame({"--help", "--debug"}, home, {"DISPLAY="}, 0, 30000);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);
    // rfind with start 0 is a prefix test: the output must begin with the blank line, the title,
    // the usage line and the first flag line, in that order.
    EXPECT_EQ(run.output.rfind("\nVyrant Quorrel\n\nUsage:\n"
                               "Vyrant Quorrel.exe -help -w [val] -h [val] -win -m -d [val] -a [val] -debug -help\n"
                               "\nFlags:\n--width [val] | -w [val]:\tSet the width of the window.\n",
                               0),
              0u)
        << run.output;
    EXPECT_NE(run.output.find("--help | -help:\t\t\t\tDisplay this help.\n"), std::string::npos);
    std::string log = readDebugLog(home);
    EXPECT_NE(log.find("QuorrelApplication: quit() called."), std::string::npos) << log;
    EXPECT_EQ(log.find("SDL Initialised"), std::string::npos);
    EXPECT_EQ(log.find("Window"), std::string::npos);
    std::string stored = firstStartFile;
    // "-debug 0" is 8 characters long. The stored file differs from a first start only there:
    // --debug is stored as on, while --help stays stored as 0.
    stored.replace(stored.find("-debug 0"), 8, "-debug 1");
    EXPECT_EQ(readFile(configFile(home)), stored) << "help is not stored as on";
}

TEST(GameStart, FirstStartWritesConfigAndLaterStartLeavesItUntouched) {
    std::string home = makeTempDir("first");
    mkdir((home + "/.config").c_str(), 0777);
    // No arguments, so the config written must be exactly the defaults.
    GameRun first = startAndQuit({}, home);
    ASSERT_FALSE(first.timedOut);
    EXPECT_EQ(first.exitCode, 0) << first.output;
    EXPECT_EQ(readFile(configFile(home)), firstStartFile);
    EXPECT_TRUE(readDebugLog(home).empty()) << "no log without --debug";

    // The second run passes window and size flags. Neither the content nor the timestamp may
    // change, which shows that a later start does not write command-line values back to an
    // existing config.
    long long written = modifiedNanos(configFile(home));
    GameRun later = startAndQuit({"--window", "--width", "640", "--height", "360"}, home);
    EXPECT_EQ(later.exitCode, 0) << later.output;
    EXPECT_EQ(readFile(configFile(home)), firstStartFile);
    EXPECT_EQ(modifiedNanos(configFile(home)), written);
}

// No .config is made in this home; the log goes straight into the home folder, as the file listing
// below expects.
TEST(GameStart, DebugWritesTheLogFromTheDebugParameterOn) {
    std::string home = makeTempDir("debug");
    GameRun run = startAndQuit({"--debug", "--window", "-w", "640", "-h", "360"}, home);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Exactly one file with this prefix, so each run writes one log.
    std::vector<std::string> logs = listFiles(home, "TobrenDebugFile-");
    ASSERT_EQ(logs.size(), 1u);
    std::string log = readFile(home + "/" + logs[0]);
    EXPECT_EQ(log.rfind(bom, 0), 0u);
    // This line is written before --debug is handled, so it must be absent.
    EXPECT_EQ(log.find("QuorrelMain: App started."), std::string::npos) << "made before logging was on";
    // After the message come CR LF, ten tabs and the source location, written with a backslash
    // separator.
    EXPECT_NE(log.find("QuorrelApplication: Handled all command line params.\r\n" + std::string(10, '\t') +
                       "(src\\QuorrelApplication.cpp  line:"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("QuorrelApplication: Window constructed."), std::string::npos);
    EXPECT_NE(log.find("QuorrelMain: Quitting."), std::string::npos);
}

TEST(GameStart, UnwritablePerUserFolderStillStartsAndQuits) {
    struct Case {
        const char* name;
        std::string prepare;  // "missing": no .config; "file": the game's folder is a file
    };
    // Only the case where the game's folder is a regular file is run.
    for (const Case& c : {Case{"folder is a file", "file"}}) {
        std::string home = makeTempDir("unwritable");
        std::string blocker = home + "/.config/Vyrant Quorrel";
        if (c.prepare == "file") {
            mkdir((home + "/.config").c_str(), 0777);
            // A regular file takes the path of the game's folder, so creating the folder and
            // opening config.txt inside it both fail.
            writeFile(blocker, "not a folder");
        }
        GameRun run = startAndQuit({"--debug", "--window", "-w", "640", "-h", "360"}, home);
        EXPECT_FALSE(run.timedOut) << c.name;
        EXPECT_EQ(run.exitCode, 0) << c.name << run.output;
        std::string log = readDebugLog(home);
        // The failed open is logged, yet the run still reaches its normal quit with exit code 0.
        EXPECT_NE(log.find("UTF8File: Could not open file: "), std::string::npos) << c.name << log;
        EXPECT_NE(log.find("QuorrelMain: Quitting."), std::string::npos) << c.name;
        // The game must not delete or overwrite the blocking file in order to make its folder.
        EXPECT_EQ(readFile(blocker), "not a folder") << c.name;
    }
}

TEST(GameStart, FreshHomeWithoutConfigFolderGetsItsPerUserFiles) {
    std::string home = makeTempDir("fresh");
    GameRun run = startAndQuit({"--window", "-w", "640", "-h", "360"}, home);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    struct stat st;
    ASSERT_EQ(stat((home + "/.config").c_str(), &st), 0);
    // The .config folder the game creates is private to the user: mode 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Both per-user files are written on a first start, not only the config.
    EXPECT_TRUE(fileExists(home + "/.config/Vyrant Quorrel/config.txt"));
    EXPECT_TRUE(fileExists(home + "/.config/Vyrant Quorrel/keyconfig.txt"));
}
