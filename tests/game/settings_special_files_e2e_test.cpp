// The real game finds a settings file it cannot read, or a FIFO (a file that
// is not a regular file) in place of a settings file or of its debug log: it
// starts with the defaults, reaches the title screen, quits cleanly and
// leaves that file as it is. Opening a FIFO with no writer for reading, or
// with no reader for writing, would block the start for good, so every run
// has a bound after which the game is killed and the test fails.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "GameWindow.h"
#include "TestSupport.h"
#include "game_run_support.h"

using namespace vqtest;

namespace {

bool isFifo(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

struct FileState {
    mode_t mode = 0;
    ino_t inode = 0;
};

FileState stateOf(const std::string& path) {
    FileState state;
    struct stat info;
    if (lstat(path.c_str(), &info) == 0) {
        state.mode = info.st_mode;
        state.inode = info.st_ino;
    }
    return state;
}
}  // namespace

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

// A settings file that is there but that the player may not read (mode 000):
// the start says so on standard error, plays with the defaults, and no save
// replaces the file. options.txt, the one file saved over an existing one,
// is saved at exit once an option was set, which each run does on the Options
// screen: that save is refused and said. config.txt and keyconfig.txt are
// written only when missing, and an unreadable one is not missing. An
// options.txt that is a symbolic link to an unreadable file elsewhere is
// refused the same way: the save would replace the file behind the link.
TEST(SettingsSpecialFilesGame, AnUnreadableSettingsFileIsKeptAsItIsAndSaid) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    struct Case {
        const char* name;
        const char* bytes;
        const char* linkedFile;  // in the home: the file itself, `name` a link to it; null: `name` is the file
    };
    const Case cases[] = {
        {"options.txt", "\xEF\xBB\xBF" "matchLength:7\r\nscreenShake:0.3\r\n", nullptr},
        {"keyconfig.txt", "\xEF\xBB\xBF" "P1Up i\r\nEscape q\r\n", nullptr},
        {"config.txt", "\xEF\xBB\xBF" "-w 800\r\n-win 1\r\n", nullptr},
        {"options.txt", "\xEF\xBB\xBF" "matchLength:7\r\n", "kept/options.txt"},
    };
    const std::string optionsLine = "QuorrelApplication: New state created: OptionsScreen";
    for (const Case& c : cases) {
        const std::string home = makeTempDir("settings-unreadable");
        const std::string folder = home + "/.config/Vyrant Quorrel";
        const std::string path = folder + "/" + c.name;
        const std::string file = c.linkedFile ? home + "/" + c.linkedFile : path;
        const std::string label = c.linkedFile ? std::string(c.name) + ", a link to " + c.linkedFile : c.name;
        ASSERT_TRUE(makeFolders(folder));
        ASSERT_TRUE(makeFolders(file.substr(0, file.rfind('/'))));
        writeFile(file, c.bytes);
        ASSERT_EQ(chmod(file.c_str(), 0), 0);
        if (c.linkedFile) {
            ASSERT_EQ(symlink(file.c_str(), path.c_str()), 0);
        }
        ASSERT_TRUE(handToOrdinaryUser(home)) << label;
        const FileState before = stateOf(file);

        const StartedGame game = startGameAsOrdinaryUser({"--debug", "--window", "-w", "640", "-h", "360"}, home);
        const auto logged = [&](const std::string& line, size_t times) {
            return countOf(readDebugLog(home), line + "\r\n") >= times;
        };
        GameWindow window(game.pid);
        // Title screen, up twice to Options, in; one step right (screen
        // shake), back to the title. Space is Action's first binding, the one
        // an unreadable keyconfig.txt leaves.
        const bool title = pollWhileRunning(game, startBound, [&] { return logged(titleScreenLine, 1); });
        const bool options = title && window.press({"Up", "Up", "space"}) &&
                             pollWhileRunning(game, startBound, [&] { return logged(optionsLine, 1); });
        const bool back = options && window.press({"Right", "Escape"}) &&
                          pollWhileRunning(game, startBound, [&] { return logged(titleScreenLine, 2); });
        const GameRun run = finishGame(game);
        const std::string noDisplay = displayRefusalOf(run, home);
        if (!noDisplay.empty()) GTEST_FAIL() << label << ": " << noDisplay;
        const std::string log = readDebugLog(home);
        EXPECT_TRUE(title && options && back) << label << ": title " << title << ", options " << options
                                              << ", back " << back << "\n" << run.output << log;
        ASSERT_FALSE(run.timedOut) << label;
        EXPECT_EQ(run.exitCode, 0) << label << "\n" << run.output;
        // The user it ran as reached what the game reads beside itself.
        EXPECT_EQ(countOf(log, "VorbisfileLoader:"), 0u) << label << ": every sound is found\n" << log;
        if (gameFontsPresent()) {
            EXPECT_EQ(countOf(log, ": Font file "), 0u) << label << ": every font is found\n" << log;
        }

        const FileState after = stateOf(file);
        EXPECT_EQ(after.mode, before.mode) << label;
        EXPECT_EQ(after.inode, before.inode) << label << ": replaced";
        if (c.linkedFile) {
            char to[4096];
            const ssize_t length = readlink(path.c_str(), to, sizeof to);
            EXPECT_EQ(std::string(to, length > 0 ? static_cast<size_t>(length) : 0), file)
                << label << ": the link is still a link to the file";
            EXPECT_EQ(listFiles(file.substr(0, file.rfind('/')), "").size(), 3u) << label << ": no temporary";
        }
        ASSERT_EQ(chmod(file.c_str(), 0600), 0) << "for a test that does not run as root";
        EXPECT_EQ(readFile(file), c.bytes) << label;
        // Said by the name the game knows the file by.
        EXPECT_EQ(countOf(run.output, "Vyrant Quorrel: Could not read " + path + ": Permission denied\n"), 1u)
            << label << "\n" << run.output;
        const size_t refused = countOf(run.output, "Vyrant Quorrel: Could not save " + path + ": ");
        if (std::string(c.name) == "options.txt") {
            EXPECT_EQ(refused, 1u) << label << "\n" << run.output;
        } else {
            EXPECT_EQ(countOf(run.output, "Could not save"), 0u) << c.name << "\n" << run.output;
            EXPECT_NE(readFile(folder + "/options.txt").find("screenShake:"), std::string::npos)
                << c.name << ": the option set is saved";
        }
        for (const std::string other : {"config.txt", "keyconfig.txt"}) {
            if (other == c.name) continue;
            EXPECT_EQ(readFile(folder + "/" + other).rfind("\xEF\xBB\xBF", 0), 0u) << c.name << ": " << other;
        }
        EXPECT_EQ(listFiles(folder, "").size(), 5u) << c.name << ": ., .. and the three files, no temporary";
    }
}

// The debug log's name holds the second the game starts in: FIFOs under the
// names of the seconds to come stand in its place. The log cannot be read,
// so the game shows how far it got by what it leaves: config.txt, written
// at the end of the command line's handling, its window, and a clean end.
TEST(SettingsSpecialFilesGame, AFifoInPlaceOfTheDebugLogIsSkippedAndTheGameRunsOn) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    const std::string home = makeTempDir("log-fifo");
    const std::string folder = home + "/.config/Vyrant Quorrel";
    const long long now = static_cast<long long>(std::time(nullptr));
    const int seconds = 120;
    std::vector<std::string> fifos;
    for (int i = 0; i <= seconds; ++i) {
        fifos.push_back(home + "/TobrenDebugFile-" + std::to_string(now + i) + ".txt");
        ASSERT_EQ(mkfifo(fifos.back().c_str(), 0644), 0);
    }

    const StartedGame game = startGame({"--debug", "--window", "-w", "640", "-h", "360"}, home);
    GameWindow window(game.pid);
    const bool up = pollWhileRunning(game, startBound,
                                     [&] { return fileExists(folder + "/config.txt") && window.isUp(); });
    const bool windowUp = window.isUp();
    const long long upAt = static_cast<long long>(std::time(nullptr));
    const GameRun run = finishGame(game);
    EXPECT_TRUE(up) << "config.txt " << fileExists(folder + "/config.txt") << ", window " << windowUp << "\n"
                    << run.output;
    ASSERT_FALSE(run.timedOut);
    // Only when config.txt and the window were seen, after the log was
    // named: a log named past the FIFOs fails the "no other log" check below.
    if (upAt > now + seconds)
        std::printf("the game was seen up %lld s after the FIFOs' last second\n", upAt - now - seconds);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(readFile(folder + "/config.txt").find("-debug 1\r\n"), std::string::npos);
    EXPECT_EQ(readFile(folder + "/keyconfig.txt").rfind("\xEF\xBB\xBF", 0), 0u) << "saved at exit";
    for (const std::string& fifo : fifos) EXPECT_TRUE(isFifo(fifo)) << fifo;
    EXPECT_EQ(listFiles(home, "TobrenDebugFile-").size(), fifos.size()) << "no other log";
}
