#include "TestSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

StartedGame startGame(const std::vector<std::string>& args, const std::string& home,
                      const std::vector<std::string>& extraEnv) {
    StartedGame game;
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
        std::string exe = gameExecutable();
        argv.push_back(const_cast<char*>(exe.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    game.pid = pid;
    return game;
}

namespace {
// Waits for the game; sends it `quitSignal` once `quitAfterMs` have passed
// (never when negative) and kills it at the time-out.
GameRun waitForGame(const StartedGame& game, int quitAfterMs, int timeoutMs, int quitSignal) {
    GameRun run;
    const pid_t pid = game.pid;
    auto start = std::chrono::steady_clock::now();
    bool signalled = quitAfterMs < 0 || quitSignal == 0;
    int status = 0;
    while (true) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
        if (!signalled && elapsed >= quitAfterMs) {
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
    return waitForGame(game, 0, timeoutMs, quitSignal);
}

GameRun runGame(const std::vector<std::string>& args, const std::string& home,
                const std::vector<std::string>& extraEnv, int quitAfterMs, int timeoutMs, int quitSignal) {
    return waitForGame(startGame(args, home, extraEnv), quitAfterMs > 0 ? quitAfterMs : -1, timeoutMs,
                       quitSignal);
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
    // The audio libraries keep their runtime files here rather than in the
    // per-user folder, as on a desktop session.
    const std::string runtime = vqtest::rootDir() + "/runtime";
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    if (!std::getenv("VQ_KEEP_TEST_FILES")) {
        std::string command = "rm -rf '" + vqtest::rootDir() + "'";
        if (std::system(command.c_str()) != 0) result = result ? result : 0;
    }
    return result;
}
