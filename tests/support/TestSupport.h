#pragma once
// Helpers shared by the test executables. Every test executable's main (in
// TestSupport.cpp) points HOME, XDG_CONFIG_HOME and XDG_DATA_HOME at a fresh
// temporary folder before any test runs, so nothing touches the real home.

#include <csignal>
#include <string>
#include <vector>

namespace vqtest {

// A new empty folder under the test run's temporary root.
std::string makeTempDir(const std::string& label);
// The home folder this test process runs with.
std::string testHome();
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);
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
// `quitSignal` (SIGTERM by default, which SDL turns into a quit event).
GameRun runGame(const std::vector<std::string>& args, const std::string& home,
                const std::vector<std::string>& extraEnv = {}, int quitAfterMs = 0,
                int timeoutMs = 60000, int quitSignal = SIGTERM);
// The same in two halves, for tests that act on the running game: start it,
// then send it `quitSignal` (none when 0) and wait for its end.
struct StartedGame {
    int pid = -1;
    std::string outPath;
};
StartedGame startGame(const std::vector<std::string>& args, const std::string& home,
                      const std::vector<std::string>& extraEnv = {});
GameRun finishGame(const StartedGame& game, int quitSignal = SIGTERM, int timeoutMs = 60000);
// Path of the game executable.
std::string gameExecutable();

}  // namespace vqtest
