// The game that startGameAsOrdinaryUser runs as another user, on an X server
// that asks for authority: an Xvfb of the test's own, started with -auth and
// a cookie made with xauth. The harness's X server lets every local user in,
// so only here does the game depend on the copy of the X authority file it is
// handed (its own, and named by XAUTHORITY). And the folder that holds the
// copy of the game it runs: root's, which that user only reads.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "GameWindow.h"
#include "OwnXServer.h"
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
    ~AuthorityServer() { stopXServer(pid, SIGTERM); }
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

std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
    return text;
}

// What is wrong with `path`, an entry of a folder handed to the ordinary
// user, and with everything in it (lstat, never following a link): "" when
// each is root's, a folder or a file (no link), writable by root alone, of
// mode 0755 when a folder or the game `exe`, else 0644 or 0755. `folders`
// gets every folder.
std::string faultsIn(const std::string& path, const std::string& exe, std::vector<std::string>& folders) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return path + ": " + std::strerror(errno) + "\n";
    const mode_t mode = info.st_mode & 07777;
    std::string faults;
    if (info.st_uid != 0) faults += path + ": owned by uid " + std::to_string(info.st_uid) + "\n";
    if (S_ISDIR(info.st_mode)) {
        if (mode != 0755) faults += path + ": a folder of mode " + octal(mode) + "\n";
        folders.push_back(path);
        for (const std::string& name : listFiles(path, ""))
            if (name != "." && name != "..") faults += faultsIn(path + "/" + name, exe, folders);
    } else if (S_ISLNK(info.st_mode)) {
        faults += path + ": a link\n";
    } else if (!S_ISREG(info.st_mode)) {
        faults += path + ": neither a folder nor a file\n";
    } else if (mode != 0755 && (path == exe || mode != 0644)) {
        faults += path + ": a file of mode " + octal(mode) + "\n";
    }
    return faults;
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

// The folder the copy of the game lies in, with its fonts/ and sounds/ (and,
// in a sanitizer build, copies of the files its options name): all root's,
// so that root, which goes on copying into it, never writes through a link
// that user put there. The user may not add an entry to any of its folders.
TEST(OrdinaryUserDisplay, TheHandedGameIsRootsAndOnlyReadByTheUser) {
    if (!runningAsRoot()) GTEST_SKIP() << "the game runs as another user only when the tests run as root";
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    const std::string home = makeTempDir("ordinary-handed");
    ASSERT_TRUE(handToOrdinaryUser(home));
    const StartedGame game = startGameAsOrdinaryUser({"--debug", "--mute", "--window", "-w", "640", "-h", "360"}, home);
    const bool title = pollWhileRunning(game, startBound, [&] {
        return countOf(readDebugLog(home), std::string(titleScreenLine) + "\r\n") == 1;
    });
    // The copy the game runs from, once setpriv has become it.
    char exe[PATH_MAX] = {};
    const ssize_t length = readlink(("/proc/" + std::to_string(game.pid) + "/exe").c_str(), exe, sizeof exe - 1);
    const GameRun run = finishGame(game);
    ASSERT_TRUE(title) << "the game did not reach its title screen\n" << displayRefusalOf(run, home) << run.output;
    ASSERT_GT(length, 0) << std::strerror(errno);
    const std::string copy(exe, static_cast<size_t>(length));
    const std::string folder = copy.substr(0, copy.rfind('/'));
    ASSERT_NE(folder.find("/ordinary-user-"), std::string::npos) << "the game ran from " << copy;

    std::vector<std::string> folders;
    EXPECT_EQ(faultsIn(folder, copy, folders), "");
    ASSERT_TRUE(fileExists(folder + "/sounds")) << "the copy's sounds/";
    // As that user: a link, or a file, planted in each folder of the copy.
    const pid_t child = fork();
    if (child == 0) {
        if (!becomeOrdinaryUser()) _exit(100);
        int planted = 0;
        for (const std::string& in : folders) {
            const std::string link = in + "/planted-link", file = in + "/planted-file";
            planted += symlink(testHome().c_str(), link.c_str()) == 0 || errno != EACCES;
            planted += open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644) >= 0 || errno != EACCES;
        }
        _exit(planted);
    }
    ASSERT_GT(child, 0) << "fork failed: " << std::strerror(errno);
    const int status = waitForChild(child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "100: could not become the ordinary user; else the entries of the "
                                      << folders.size() << " folders that it planted, or were refused other than "
                                      << "for access";
}

// What root writes into a home the ordinary user may write to: the game's
// output and the copy of the X authority file. A link or a FIFO that user
// put at such a path is neither followed nor waited on: the start refuses
// it (naming the path) or puts a new file in its place, and the link's
// target stays as it was. An open that waited on the FIFO would hold the
// case until its bound, with where it was.
TEST(OrdinaryUserDisplay, RootFollowsNoLinkAndOpensNoFifoTheUserPutInItsHome) {
    VQ_RUN_CASE_IN_OWN_PROCESS();
    if (!runningAsRoot()) GTEST_SKIP() << "the game runs as another user only when the tests run as root";
    const std::string outside = makeTempDir("planted-target");
    const std::string target = outside + "/target", authority = outside + "/authority";
    const std::string targetBytes = "root's own file\n";
    writeFile(target, targetBytes);
    ASSERT_EQ(chmod(target.c_str(), 0644), 0);
    writeFile(authority, "an X authority file\n");
    ScopedEnv named("XAUTHORITY", authority.c_str());

    struct Case {
        const char* name;  // in the home
        bool fifo;         // else a link to `target`
    };
    for (const Case& c : {Case{"game-output.txt", false}, Case{"game-output.txt", true}, Case{".Xauthority", false},
                          Case{".Xauthority", true}}) {
        SCOPED_TRACE(std::string(c.name) + (c.fifo ? ", a FIFO" : ", a link"));
        const std::string home = makeTempDir("planted-home"), planted = home + "/" + c.name;
        ASSERT_TRUE(handToOrdinaryUser(home));
        const pid_t planter = fork();
        if (planter == 0) {
            const bool done = becomeOrdinaryUser() && (c.fifo ? mkfifo(planted.c_str(), 0666)
                                                              : symlink(target.c_str(), planted.c_str())) == 0;
            _exit(done ? 0 : 1);
        }
        ASSERT_GT(planter, 0) << "fork failed: " << std::strerror(errno);
        const int planterStatus = waitForChild(planter);
        ASSERT_TRUE(WIFEXITED(planterStatus) && WEXITSTATUS(planterStatus) == 0)
            << "the ordinary user could not plant " << planted;

        ::testing::TestPartResultArray failures;
        StartedGame game;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            game = startGameAsOrdinaryUser({"--help"}, home);
        }
        const GameRun run = finishGame(game);
        struct stat there;
        ASSERT_EQ(lstat(planted.c_str(), &there), 0) << std::strerror(errno);
        if (game.pid < 0) {
            ASSERT_EQ(failures.size(), 1);
            const std::string said = failures.GetTestPartResult(0).message();
            EXPECT_NE(said.find(planted), std::string::npos) << said;
            EXPECT_TRUE(c.fifo ? S_ISFIFO(there.st_mode) : S_ISLNK(there.st_mode)) << "not as it was planted";
        } else {
            EXPECT_EQ(failures.size(), 0);
            EXPECT_EQ(run.exitCode, 0) << run.output;
            EXPECT_TRUE(S_ISREG(there.st_mode)) << "not a new file in place of what was planted";
        }
        struct stat info;
        ASSERT_EQ(stat(target.c_str(), &info), 0);
        EXPECT_EQ(readFile(target), targetBytes) << "written through the link";
        EXPECT_EQ(info.st_uid, 0u);
        EXPECT_EQ(info.st_mode & 07777, 0644u);
    }
}
