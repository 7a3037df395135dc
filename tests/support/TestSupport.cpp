#include "TestSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

extern char** environ;

namespace vqtest {

namespace {
std::string& rootDir() {
    static std::string root;
    return root;
}
std::string& homeDir() {
    static std::string home;
    return home;
}
}  // namespace

std::string makeTempDir(const std::string& label) {
    std::string pattern = rootDir() + "/" + label + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) return std::string();
    return std::string(buffer.data());
}

std::string testHome() { return homeDir(); }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool fileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> listFiles(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
        }
        closedir(d);
    }
    return names;
}

std::string readDebugLog(const std::string& home) {
    std::string all;
    for (const std::string& name : listFiles(home, "TobrenDebugFile-")) all += readFile(home + "/" + name);
    return all;
}

std::string gameExecutable() { return VQ_GAME_EXE; }

std::string gameFontDir() {
    const std::string exe = gameExecutable();
    return exe.substr(0, exe.rfind('/')) + "/fonts";
}

bool gameFontsPresent() {
    return fileExists(gameFontDir() + "/LeagueGothic-Regular.ttf") &&
           fileExists(gameFontDir() + "/LeagueGothic-Italic.ttf");
}

bool makeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

bool copyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in) return false;
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

bool copyGameFontsTo(const std::string& fontDir) {
    if (!makeFolders(fontDir)) return false;
    bool copied = true;
    if (gameFontsPresent())
        for (const std::string& name : listFiles(gameFontDir(), "LeagueGothic-"))
            copied = copyFile(gameFontDir() + "/" + name, fontDir + "/" + name) && copied;
    return copied;
}

bool runningInCI() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

std::string missingFontsMessage() {
    return "League Gothic is not in " + gameFontDir() +
           ": tools/fetch-fonts.sh could not fetch it from the npm registry";
}

StartedGame startGame(const std::vector<std::string>& args, const std::string& home,
                      const std::vector<std::string>& extraEnv, const std::string& exe) {
    const std::string program = exe.empty() ? gameExecutable() : exe;
    StartedGame game;
    game.home = home;
    game.outPath = home + "/game-output.txt";
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(game.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        for (const std::string& e : extraEnv) putenv(strdup(e.c_str()));
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    game.pid = pid;
    return game;
}

namespace {
// Whether the process has a handler for `signal` yet (SigCgt in
// /proc/<pid>/status). A quit signal sent before the game installs its
// handler, as on a slow or sanitized start, would kill it outright.
bool catchesSignal(pid_t pid, int signal) {
    if (signal == SIGKILL || signal == SIGSTOP) return true;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) != 0) continue;
        const unsigned long long caught = std::strtoull(line.c_str() + 7, nullptr, 16);
        return (caught >> (signal - 1)) & 1ULL;
    }
    return true;  // no such file: nothing to wait for
}

// Waits for the game; sends it `quitSignal` once `quitAfterMs` have passed
// (never when negative), the game has its handler for it and, with
// `quitWhenLogged`, its debug log holds that text; kills it at the time-out.
GameRun waitForGame(const StartedGame& game, int quitAfterMs, int timeoutMs, int quitSignal,
                    const std::string& quitWhenLogged) {
    GameRun run;
    const pid_t pid = game.pid;
    auto start = std::chrono::steady_clock::now();
    bool signalled = quitAfterMs < 0 || quitSignal == 0, logged = quitWhenLogged.empty();
    long lastLook = 0;
    int status = 0;
    while (true) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
        if (!logged && elapsed - lastLook >= 100) {
            lastLook = elapsed;
            logged = readDebugLog(game.home).find(quitWhenLogged) != std::string::npos;
        }
        if (!signalled && logged && elapsed >= quitAfterMs && catchesSignal(pid, quitSignal)) {
            kill(pid, quitSignal);
            signalled = true;
        }
        if (elapsed >= timeoutMs) {
            run.timedOut = true;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!run.timedOut && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.output = readFile(game.outPath);
    return run;
}
}  // namespace

GameRun finishGame(const StartedGame& game, int quitSignal, int timeoutMs) {
    return waitForGame(game, 0, timeoutMs, quitSignal, std::string());
}

GameRun runGame(const std::vector<std::string>& args, const std::string& home,
                const std::vector<std::string>& extraEnv, int quitAfterMs, int timeoutMs, int quitSignal,
                const std::string& quitWhenLogged, const std::string& exe) {
    const bool quits = quitAfterMs > 0 || !quitWhenLogged.empty();
    return waitForGame(startGame(args, home, extraEnv, exe), quits ? std::max(quitAfterMs, 0) : -1, timeoutMs,
                       quitSignal, quitWhenLogged);
}

}  // namespace vqtest

int main(int argc, char** argv) {
    char pattern[] = "/tmp/vq-test-XXXXXX";
    const char* root = mkdtemp(pattern);
    if (!root) return 2;
    vqtest::rootDir() = root;
    vqtest::homeDir() = vqtest::makeTempDir("home");
    setenv("HOME", vqtest::homeDir().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (vqtest::homeDir() + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (vqtest::homeDir() + "/.local/share").c_str(), 1);
    // Mesa keeps its shader cache here, else in the password database's home
    // folder, which HOME does not redirect.
    setenv("XDG_CACHE_HOME", (vqtest::homeDir() + "/.cache").c_str(), 1);
    // The audio libraries keep their runtime files here rather than in the
    // per-user folder, as on a desktop session.
    const std::string runtime = vqtest::rootDir() + "/runtime";
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    // A run that skipped something did not test everything it names: say so,
    // and exit with the code CTest reports as "Skipped" (failures still fail).
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    if (result == 0 && unit.skipped_test_count() > 0) {
        std::printf("%d tests ran and passed, %d were skipped:\n", unit.successful_test_count(),
                    unit.skipped_test_count());
        for (int s = 0; s < unit.total_test_suite_count(); ++s) {
            const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
            for (int t = 0; t < suite.total_test_count(); ++t) {
                const ::testing::TestInfo& info = *suite.GetTestInfo(t);
                if (info.result()->Skipped()) std::printf("skipped: %s.%s\n", suite.name(), info.name());
            }
        }
        result = vqtest::skippedExitCode;
    }
    if (!std::getenv("VQ_KEEP_TEST_FILES")) {
        std::string command = "rm -rf '" + vqtest::rootDir() + "'";
        if (std::system(command.c_str()) != 0) {
            // Left behind, the files fill /tmp run after run: fail the run.
            std::fprintf(stderr, "could not remove the test files in %s\n", vqtest::rootDir().c_str());
            result = 1;
        }
    }
    return result;
}
