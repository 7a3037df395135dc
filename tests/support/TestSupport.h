#pragma once
// Helpers shared by the test executables. Every test executable's main (in
// TestSupport.cpp) points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME
// and XDG_RUNTIME_DIR at a fresh temporary folder before any test runs, so
// nothing touches the real home, and turns a run with skipped tests into the
// exit code below.

#include <csignal>
#include <string>
#include <vector>

namespace vqtest {

// The exit code of a test executable whose tests all passed or skipped, with
// at least one skipped; CTest shows the test as "Skipped" (SKIP_RETURN_CODE).
constexpr int skippedExitCode = 77;

// A new empty folder under the test run's temporary root.
std::string makeTempDir(const std::string& label);
// The home folder this test process runs with.
std::string testHome();
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);
// Makes the folder and every missing folder above it.
bool makeFolders(const std::string& path);
bool copyFile(const std::string& from, const std::string& to);
// Files in a folder whose names start with the prefix.
std::vector<std::string> listFiles(const std::string& dir, const std::string& prefix);
// The debug log written into the home folder, or "" when there is none.
std::string readDebugLog(const std::string& home);

struct GameRun {
    int exitCode = -1;
    bool timedOut = false;
    std::string output;  // standard output and standard error
};
// Runs the game executable with its home in `home`. Extra environment
// entries are "NAME=value". After `quitAfterMs` (when positive) the game gets
// `quitSignal` (SIGTERM by default, which SDL turns into a quit event), and
// not before the game has installed its handler for it; with
// `quitWhenLogged`, only once its debug log also holds that text, however slow
// the machine. After `timeoutMs` it gets SIGKILL. `exe` runs another copy of
// the game (the build's own when empty).
GameRun runGame(const std::vector<std::string>& args, const std::string& home,
                const std::vector<std::string>& extraEnv = {}, int quitAfterMs = 0,
                int timeoutMs = 60000, int quitSignal = SIGTERM,
                const std::string& quitWhenLogged = std::string(), const std::string& exe = std::string());
// The same in two halves, for tests that act on the running game: start it,
// then send it `quitSignal` (none when 0) and wait for its end.
struct StartedGame {
    int pid = -1;
    std::string home;
    std::string outPath;
};
StartedGame startGame(const std::vector<std::string>& args, const std::string& home,
                      const std::vector<std::string>& extraEnv = {}, const std::string& exe = std::string());
GameRun finishGame(const StartedGame& game, int quitSignal = SIGTERM, int timeoutMs = 60000);
// Path of the game executable.
std::string gameExecutable();

// The folder the build puts the game's faces in (fonts/ beside the game), and
// whether both League Gothic faces are there (tools/fetch-fonts.sh fetches
// them; without the npm registry the build goes on without them).
std::string gameFontDir();
bool gameFontsPresent();
// Copies the game's faces, where present, into a font folder the renderers
// look in (the user's, FilePath::getSystemFontDirs); false when that failed.
bool copyGameFontsTo(const std::string& fontDir);
// True when the environment says CI=true.
bool runningInCI();
std::string missingFontsMessage();

}  // namespace vqtest

// For a test that needs League Gothic itself: skips it when the faces are
// missing, and fails it instead under CI=true, so CI is never green without
// text. Use it before anything else the test asserts, or at the very end.
#define VQ_REQUIRE_GAME_FONTS()                                                   \
    do {                                                                          \
        if (!vqtest::gameFontsPresent()) {                                        \
            if (vqtest::runningInCI()) GTEST_FAIL() << vqtest::missingFontsMessage(); \
            GTEST_SKIP() << vqtest::missingFontsMessage();                        \
        }                                                                         \
    } while (0)
