// The game that startGameAsOrdinaryUser runs as another user, on an X server
// that asks for authority: an Xvfb of the test's own, started with -auth and
// a cookie made with xauth. The harness's X server lets every local user in,
// so only here does the game depend on the copy of the X authority file it is
// handed (its own, and named by XAUTHORITY).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "GameWindow.h"
#include "TestSupport.h"
#include "../game/game_run_support.h"

using namespace vqtest;

namespace {

bool runs(const std::vector<std::string>& argv, std::string& output) {
    const std::string outPath = makeTempDir("xauth-run") + "/output.txt";
    std::string error;
    const pid_t pid = startProcess(argv, environmentWith({}), Output::replace, outPath, error);
    const int status = waitForChild(pid);
    output = error + readFile(outPath);
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// An Xvfb of the test's own that lets in only clients with its cookie,
// stopped by its pid. `authority` holds the cookie for its display, in a
// folder only root may search.
class AuthorityServer {
public:
    AuthorityServer() {
        const std::string folder = makeTempDir("x-authority");
        authority = folder + "/authority";
        std::random_device random;
        char cookie[33];
        std::snprintf(cookie, sizeof cookie, "%08x%08x%08x%08x", random(), random(), random(), random());
        // The server takes every cookie in its file, whatever display it
        // names; the display is known only once the server runs.
        std::string said;
        if (!runs({"xauth", "-f", authority, "add", ":0", "MIT-MAGIC-COOKIE-1", cookie}, said)) {
            failure = "xauth could not make the cookie: " + said;
            return;
        }
        const std::string displayFile = folder + "/display";
        log = folder + "/xvfb.log";
        std::string error;
        pid = startProcess({"sh", "-c",
                            "exec Xvfb -displayfd 3 -auth \"$1\" -nolisten tcp -noreset -screen 0 1280x720x24 "
                            "3>\"$2\"",
                            "sh", authority, displayFile},
                           environmentWith({}), Output::replace, log, error, SIGTERM);
        if (pid < 0) {
            failure = "Xvfb did not start: " + error;
            return;
        }
        // Bounded only against a server that neither answers nor ends.
        for (int i = 0; i < 600 && readFile(displayFile).find('\n') == std::string::npos; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                failure = "Xvfb ended before it took clients:\n" + readFile(log);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const std::string number = readFile(displayFile);
        if (number.find('\n') == std::string::npos) {
            failure = "Xvfb gave no display number in 60 s:\n" + readFile(log);
            return;
        }
        display = ":" + number.substr(0, number.find('\n'));
        if (!runs({"xauth", "-f", authority, "add", display, "MIT-MAGIC-COOKIE-1", cookie}, said))
            failure = "xauth could not name the display: " + said;
    }
    ~AuthorityServer() {
        if (pid > 0 && signalChild(pid, SIGTERM)) waitForChild(pid);
    }
    AuthorityServer(const AuthorityServer&) = delete;
    AuthorityServer& operator=(const AuthorityServer&) = delete;

    std::string display;
    std::string authority;
    std::string log;
    std::string failure;

private:
    pid_t pid = -1;
};

// Whether this process gets in with XAUTHORITY naming `authority`.
bool connects(const std::string& display, const std::string& authority) {
    ScopedEnv named("XAUTHORITY", authority.c_str());
    Display* connection = XOpenDisplay(display.c_str());
    if (connection) XCloseDisplay(connection);
    return connection != nullptr;
}

}  // namespace

// Both places Xlib finds the authority in: XAUTHORITY, and $HOME/.Xauthority
// when XAUTHORITY is unset. Each file is root's alone, in a folder the
// ordinary user may not search.
TEST(OrdinaryUserDisplay, TheGameRunAsAnotherUserGetsIntoAServerThatAsksForAuthority) {
    if (!runningAsRoot()) GTEST_SKIP() << "the game runs as another user only when the tests run as root";
    for (const char* program : {"Xvfb", "xauth"})
        if (findProgram(program).empty()) GTEST_SKIP() << program << " is not installed";
    AuthorityServer server;
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    // The premise: this server refuses a client without its cookie.
    const std::string empty = makeTempDir("no-authority") + "/authority";
    writeFile(empty, "");
    ASSERT_FALSE(connects(server.display, empty)) << "the X server lets clients in without authority";
    ASSERT_TRUE(connects(server.display, server.authority)) << "the X server refuses its own cookie";
    ScopedEnv display("DISPLAY", server.display.c_str());

    struct Case {
        const char* label;
        bool named;  // XAUTHORITY names the file; else it is $HOME/.Xauthority
    };
    for (const Case& c : {Case{"XAUTHORITY", true}, Case{"$HOME/.Xauthority", false}}) {
        SCOPED_TRACE(c.label);
        const std::string inHome = testHome() + "/.Xauthority";
        if (c.named)
            unlink(inHome.c_str());
        else
            ASSERT_TRUE(copyFile(server.authority, inHome));
        ScopedEnv named("XAUTHORITY", c.named ? server.authority.c_str() : nullptr);
        const std::string home = makeTempDir("ordinary-display");
        ASSERT_TRUE(handToOrdinaryUser(home));

        // SDL_VIDEODRIVER removed: the game is on an X server or nowhere.
        const StartedGame game =
            startGameAsOrdinaryUser({"--debug", "--mute", "--window", "-w", "640", "-h", "360"}, home,
                                    {"SDL_VIDEODRIVER"});
        GameWindow window(game.pid);
        const bool title = pollWhileRunning(game, startBound, [&] {
            return countOf(readDebugLog(home), std::string(titleScreenLine) + "\r\n") == 1;
        });
        const bool windowUp = title && window.isUp();
        const GameRun run = finishGame(game);
        EXPECT_EQ(displayRefusalOf(run, home), "");
        EXPECT_TRUE(title) << "the game did not reach its title screen\n" << run.output << readDebugLog(home);
        EXPECT_TRUE(windowUp) << "no window of the game on " << server.display;
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.output;

        struct stat copy;
        ASSERT_EQ(stat((home + "/.Xauthority").c_str(), &copy), 0) << "the copy handed to the game";
        EXPECT_EQ(copy.st_uid, ordinaryUserId);
        EXPECT_EQ(copy.st_mode & 07777, 0600u);
        EXPECT_EQ(readFile(home + "/.Xauthority"), readFile(server.authority));
    }
}
