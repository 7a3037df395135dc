// The real executable: its window, its loop and its exit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <regex>
#include <thread>

#include "GameWatch.h"
#include "GameWindow.h"
#include "TestSupport.h"
#include "game_run_support.h"

namespace {

std::string capture(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
    return out;
}

const std::string bom = "\xEF\xBB\xBF";

// A fresh home for a first start (no keyconfig.txt yet) whose options.txt
// holds two options out of key order.
std::string homeWithTwoOptions(const std::string& label) {
    const std::string home = vqtest::makeTempDir(label);
    const std::string dir = home + "/.config/Vyrant Quorrel";
    EXPECT_TRUE(vqtest::makeFolders(dir));
    vqtest::writeFile(dir + "/options.txt", bom + "screenShake:0.5\nborderFlash:0.25\n");
    return home;
}

// What every quit of such a first start writes: options.txt rewritten in key
// order, with screen shake as the player left it, and keyconfig.txt.
void expectTheUsersFilesSaved(const std::string& home, const std::string& screenShake = "0.5") {
    const std::string dir = home + "/.config/Vyrant Quorrel";
    EXPECT_EQ(vqtest::readFile(dir + "/options.txt"), bom + "borderFlash:0.25\r\nscreenShake:" + screenShake + "\r\n");
    EXPECT_TRUE(vqtest::fileExists(dir + "/keyconfig.txt"));
}

TEST(GameExecutable, OpensACentredWindowAndEndsCleanlyOnQuit) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    std::string home = vqtest::makeTempDir("e2e-window");
    std::string geometry;
    vqtest::StartedGame game =
        vqtest::startGame({"--window", "--width", "800", "--height", "600", "--debug"}, home);
    // A loaded or sanitized start can take long before the window shows.
    vqtest::pollWhileRunning(game, 120000, [&] {
        std::string tree = capture("xwininfo -root -tree 2>/dev/null");
        // Other display tests may show windows of the same title meanwhile.
        std::regex window("\"Vyrant Quorrel\".*?(\\d+x\\d+\\+-?\\d+\\+-?\\d+)");
        for (std::sregex_iterator it(tree.begin(), tree.end(), window), end; it != end; ++it)
            if ((*it)[1].str().rfind("800x600", 0) == 0) geometry = (*it)[1];
        return !geometry.empty();
    });
    vqtest::GameRun run = vqtest::finishGame(game, SIGTERM, 60000);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.output;

    // Xvfb's screen is 1280 x 720: centred means 240, 60.
    EXPECT_EQ(geometry, "800x600+240+60");

    std::string log = vqtest::readDebugLog(home);
    for (const char* line : {"QuorrelApplication: Window constructed.", "QuorrelApplication: OpenGL context created.",
                             "QuorrelApplication: Screen width = 800; Screen height = 600",
                             "QuorrelApplication: Event loop started.", "QuorrelApplication: Event loop finished.",
                             "QuorrelMain: Quitting."})
        EXPECT_NE(log.find(std::string(line) + "\r\n"), std::string::npos) << line;
}

TEST(GameExecutable, WithoutADisplaySaysWhyAndExitsNonZero) {
    std::string home = vqtest::makeTempDir("e2e-nodisplay");
    vqtest::GameRun run = vqtest::runGame({"--window", "--debug"}, home,
                                          {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=x11"}, 0, 60000);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    std::string log = vqtest::readDebugLog(home);
    bool failedCleanly = log.find("QuorrelApplication: Could not initialise SDL.") != std::string::npos ||
                         log.find("QuorrelApplication: Could not create window: ") != std::string::npos;
    EXPECT_TRUE(failedCleanly) << log;
    EXPECT_NE(log.find("QuorrelApplication: quit() called."), std::string::npos);
    EXPECT_NE(log.find("QuorrelMain: Quitting."), std::string::npos);
    bool said = run.output.find("Vyrant Quorrel: Could not initialise SDL: ") != std::string::npos ||
                run.output.find("Vyrant Quorrel: Could not create window: ") != std::string::npos;
    EXPECT_TRUE(said) << run.output;
}

// The user's case: no display variable at all, or one naming a display where
// no server runs. SDL then falls back to its off-screen driver, which must not
// leave the game running invisibly.
TEST(GameExecutable, WithoutAnyDisplayTheUserMeetsSaysSoAndExitsNonZero) {
    // A display number with no server behind it.
    int dead = 4321;
    while (vqtest::fileExists("/tmp/.X11-unix/X" + std::to_string(dead))) ++dead;
    struct Case {
        std::vector<std::string> env;  // a name without "=" removes the variable
        std::string reason;
    };
    const Case cases[] = {
        {{"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, "DISPLAY is not set"},
        {{"DISPLAY=:" + std::to_string(dead), "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
         "no X server answers at DISPLAY=:" + std::to_string(dead)},
        // An empty driver variable asks for no driver: the same as none.
        {{"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER="}, "DISPLAY is not set"},
    };
    for (const Case& c : cases) {
        std::string env;
        for (const std::string& e : c.env) env += " " + e;
        SCOPED_TRACE("environment:" + env);
        std::string home = vqtest::makeTempDir("e2e-nodisplay");
        vqtest::GameRun run = vqtest::runGame({"--window", "--debug"}, home, c.env, 0, 60000);
        EXPECT_FALSE(run.timedOut) << "ran on without a display until killed";
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find("Vyrant Quorrel: Could not open a display: " + c.reason), std::string::npos)
            << run.output;
        const std::string log = vqtest::readDebugLog(home);
        EXPECT_NE(log.find("QuorrelApplication: Could not open a display: "), std::string::npos) << log;
        EXPECT_EQ(log.find("QuorrelApplication: Window constructed."), std::string::npos);
        EXPECT_NE(log.find("QuorrelMain: Quitting."), std::string::npos);
    }
}

// A size stored in config.txt on the first start applies to every later start
// without arguments: each of them must say why it cannot open its window, and
// a start that took the size from config.txt says where to change it, naming
// where each part of the size came from when the command line gave the other.
TEST(GameExecutable, AWindowThatCannotBeMadeIsReportedOnEveryStart) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    const std::string remedy =
        ": edit that file or delete it (the next start then uses the desktop's size), or give --width and --height.";
    struct Start {
        const char* what;
        bool sameHome;       // the home of the start before; else a fresh one
        std::string config;  // written into a fresh home before the start ("" for none)
        std::vector<std::string> args;
        std::string source;  // where the message says the size comes from ("" for nothing said)
    };
    const Start starts[] = {
        {"first start, width on the command line", false, "", {"--window", "--width", "20000"}, ""},
        {"the next start takes it from config.txt", true, "", {}, "20000 x 720 comes from CONFIG"},
        {"both from config.txt", false, "-h 20000\r\n-w 20000\r\n-win 1\r\n", {}, "20000 x 20000 comes from CONFIG"},
        {"width on the command line, height from config.txt", false, "-h 720\r\n-w 1280\r\n",
         {"--window", "--width", "20000"}, "20000 x 720 comes from the command line (width) and from CONFIG (height)"},
        {"width from config.txt, height on the command line", false, "-h 720\r\n-w 20000\r\n",
         {"--window", "--height", "600"}, "20000 x 600 comes from CONFIG (width) and from the command line (height)"},
        {"both on the command line", false, "-h 720\r\n-w 1280\r\n",
         {"--window", "--width", "20000", "--height", "600"}, ""},
    };
    std::string home;
    for (const Start& start : starts) {
        SCOPED_TRACE(start.what);
        if (!start.sameHome) home = vqtest::makeTempDir("e2e-toolarge");
        const std::string dir = home + "/.config/Vyrant Quorrel";
        const std::string config = dir + "/config.txt";
        if (!start.config.empty()) {
            ASSERT_TRUE(vqtest::makeFolders(dir));
            vqtest::writeFile(config, bom + start.config);
        }
        const std::string before = vqtest::readFile(config);
        vqtest::GameRun run = vqtest::runGame(start.args, home, {}, 0, 60000);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find("Vyrant Quorrel: Could not create window: Window is too large."),
                  std::string::npos)
            << run.output;
        if (start.source.empty()) {
            EXPECT_EQ(run.output.find("comes from"), std::string::npos) << run.output;
        } else {
            std::string source = start.source;
            source.replace(source.find("CONFIG"), 6, config);
            EXPECT_NE(run.output.find("\nThe window size " + source + remedy + "\n"), std::string::npos)
                << run.output;
        }
        if (before.empty())
            EXPECT_NE(vqtest::readFile(config).find("-w 20000\r\n"), std::string::npos) << "written on the first start";
        else
            EXPECT_EQ(vqtest::readFile(config), before) << "never rewritten";
    }
}

// Closing the terminal (SIGHUP) quits like SIGTERM and SIGINT: the options
// and the first keyconfig.txt are written and the game exits 0.
TEST(GameExecutable, QuitSignalsEndCleanlyAndSaveTheUsersFiles) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const std::string home = homeWithTwoOptions("e2e-signal");
        vqtest::GameRun run = vqtest::runGame({"--window", "--width", "640", "--height", "360"}, home, {}, 2500,
                                              60000, signal);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        expectTheUsersFilesSaved(home);
    }
}

// An X server of the test's own, stopped by its PID; `display` is empty when
// none started that answers, and `attempts` then says why each try failed,
// with what that Xvfb said.
class OwnXServer {
public:
    OwnXServer() {
        // On a machine shared with other suites a display number can be
        // contested as the server takes it: use only one that answers.
        for (int attempt = 0; attempt < 3 && display.empty(); ++attempt) {
            const std::string log = vqtest::makeTempDir("xvfb") + "/xvfb.log";
            const auto began = std::chrono::steady_clock::now();
            std::string why = start(log);
            int polls = 0;
            bool answered = false;
            for (; why.empty() && polls < 200; ++polls) {
                answered = std::system(("xwininfo -root -display " + display + " >/dev/null 2>&1").c_str()) == 0;
                if (answered && listensItself()) return;
                if (ended()) {
                    why = "Xvfb ended after it wrote " + display;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (why.empty())
                why = display + (answered ? " answered, but its socket is not this Xvfb's: " + listeners()
                                          : " never answered");
            const long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - began)
                                .count();
            stop(SIGKILL);
            attempts += "attempt " + std::to_string(attempt + 1) + " (" + std::to_string(polls) + " polls, " +
                        std::to_string(ms) + " ms): " + why + "; Xvfb said:\n" + vqtest::readFile(log) + "\n";
            display.clear();
        }
    }
    ~OwnXServer() { stop(SIGKILL); }
    void stop(int signal) {
        if (pid <= 0) return;
        vqtest::signalChild(pid, signal);
        vqtest::waitForChild(pid);
        pid = -1;
    }
    pid_t pid = -1;
    std::string display;
    std::string attempts;

private:
    // Whether the server has ended; it is left for stop to wait for.
    bool ended() const {
        siginfo_t info{};
        return waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
    }
    static std::string listeners() { return capture("ss -xlpH 2>/dev/null"); }
    // Whether the display's socket (the abstract one, which clients try
    // first) is this server's: one that wrote its number and then failed
    // leaves the number to another server, which would answer in its place.
    bool listensItself() const {
        const std::string socket = "@/tmp/.X11-unix/X" + display.substr(1) + " ";
        const std::string owner = "pid=" + std::to_string(pid) + ",";
        const std::string all = listeners();
        size_t at = 0;
        while ((at = all.find(socket, at)) != std::string::npos) {
            const size_t end = all.find('\n', at);
            if (all.substr(at, end - at).find(owner) != std::string::npos) return true;
            at = end;
        }
        return false;
    }
    // Starts Xvfb with its output in `log`; empty once it has written a
    // display number, else why not.
    std::string start(const std::string& log) {
        // The server writes its display number into the pipe's end it keeps.
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return std::string("no pipe: ") + std::strerror(errno);
        fcntl(fds[1], F_SETFD, 0);
        const std::string fd = std::to_string(fds[1]);
        // -noreset: the readiness probe's own connection must not make the
        // server reset just as the game connects.
        std::string error;
        pid = vqtest::startProcess(
            {"Xvfb", "-displayfd", fd, "-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset"},
            vqtest::environmentWith({}), vqtest::Output::replace, log, error);
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
            return "Xvfb did not start: " + error;
        }
        // The display number, once it listens, then a newline in a write of
        // its own: a pipe closed before that write makes the server fail
        // ("Cannot write display number"), so read up to the newline.
        // A server that neither writes nor exits is given up after a loose
        // bound.
        std::string number;
        char buffer[32];
        ssize_t n = 0;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (number.find('\n') == std::string::npos) {
            const long left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  giveUp - std::chrono::steady_clock::now())
                                  .count();
            struct pollfd readable = {fds[0], POLLIN, 0};
            const int ready = left > 0 ? poll(&readable, 1, static_cast<int>(left)) : 0;
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) {
                n = -1;
                break;
            }
            n = read(fds[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            number.append(buffer, static_cast<size_t>(n));
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos && n < 0 && !ended()) {
            stop(SIGKILL);
            return (number.empty() ? std::string("no display number") : "only \"" + number + "\" of a display number") +
                   " within 30 s; Xvfb went on running and was killed";
        }
        if (number.find('\n') == std::string::npos) {
            const int status = vqtest::waitForChild(pid);
            pid = -1;
            return (number.empty() ? "no display number" : "only \"" + number + "\" of a display number") +
                   "; Xvfb " +
                   (WIFEXITED(status) ? "exited with " + std::to_string(WEXITSTATUS(status))
                                      : "ended by signal " + std::to_string(WTERMSIG(status)));
        }
        display = ":" + number.substr(0, number.find('\n'));
        return std::string();
    }
};

// The processor time the process's main thread has used so far, in clock
// ticks (0 when it is gone). Its other threads, the audio one above all, go
// on using some while the main thread is stuck.
unsigned long long mainThreadTime(pid_t pid) {
    const std::string p = std::to_string(pid);
    return vqtest::readProcessStat("/proc/" + p + "/task/" + p + "/stat").cpuTicks;
}

// Polls `found` while the game runs. A loaded machine makes a start slow,
// not silent: the game fails to get there once neither its debug log grew
// nor its main thread used processor time for `stillMs`, and, however busy,
// after a loose overall bound that leaves the test time to say why.
bool pollWhileGoingOn(const vqtest::StartedGame& game, int stillMs, const std::function<bool()>& found) {
    size_t logSize = 0;
    unsigned long long cpu = 0;
    auto lastChange = std::chrono::steady_clock::now();
    const auto giveUp = lastChange + std::chrono::seconds(400);
    while (!found()) {
        if (vqtest::hasEnded(game)) return found();
        const size_t nowLog = vqtest::readDebugLog(game.home).size();
        const unsigned long long nowCpu = mainThreadTime(game.pid);
        const auto now = std::chrono::steady_clock::now();
        if (now > giveUp) return found();
        if (nowLog != logSize || nowCpu != cpu) {
            logSize = nowLog;
            cpu = nowCpu;
            lastChange = now;
        } else if (now - lastChange > std::chrono::milliseconds(stillMs)) {
            return found();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// For a game that outlived its X server: which processes its sockets lead
// to (an X server still at the other end means the game never lost it) and
// where each of its threads is, with gdb's backtraces unless a report of the
// test support has given them already.
std::string whereTheGameIs(pid_t pid, bool backtraces) {
    const std::string p = std::to_string(pid);
    return "the game's sockets and their peers:\n" +
           capture("ss -xpH 2>/dev/null | awk -v p='pid=" + p +
                   ",' '{line[$6] = $0} $0 ~ p {print; peer[$8] = 1} "
                   "END {for (i in peer) if (i in line) print \"peer: \" line[i]}'") +
           "its threads:\n" + vqtest::whereThreadsAre(pid, backtraces);
}

// For a start that did not get where the test waits: ends the game (by its
// checked pid) and says what it wrote and, when it was still running, where
// it was.
std::string whyNotThere(const vqtest::StartedGame& game) {
    const std::string where =
        vqtest::hasEnded(game) ? std::string("it had ended\n") : whereTheGameIs(game.pid, true);
    const vqtest::GameRun run = vqtest::finishGame(game, 0, 0);
    const std::string log = vqtest::readDebugLog(game.home);
    return "its output:\n" + run.output + "\nits debug log's end:\n" +
           log.substr(log.size() > 3000 ? log.size() - 3000 : 0) + "\n" + where;
}

// For a game that must end by itself now: waits for its end within a loose
// bound. A game still running at the bound has had its report, backtraces and
// all, and fails the test with where it was.
vqtest::GameRun endedByItself(const vqtest::StartedGame& game) {
    vqtest::pollWhileRunning(game, 60000, [] { return false; });
    const std::string stuck = vqtest::hasEnded(game) ? std::string() : whereTheGameIs(game.pid, false);
    vqtest::GameRun run = vqtest::finishGame(game, 0, stuck.empty() ? 60000 : 0);
    EXPECT_FALSE(run.timedOut) << stuck;
    return run;
}

// The X server dies under the running game (a crash: SIGKILL; a session that
// ends: SIGTERM). The game cannot go on, but what a quit writes must still be
// written, and the exit code must say the game did not end well.
TEST(GameExecutable, LosingTheDisplaySavesTheUsersFilesAndExitsNonZero) {
    for (int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(signal);
        OwnXServer server;
        ASSERT_FALSE(server.display.empty()) << "no Xvfb of this test's own answered:\n" << server.attempts;
        if (!server.attempts.empty())
            std::printf("tries before %s answered:\n%s", server.display.c_str(), server.attempts.c_str());
        const std::string home = homeWithTwoOptions("e2e-lostdisplay");
        vqtest::StartedGame game = vqtest::startGame({"--window", "--width", "640", "--height", "360", "--debug"},
                                                     home, {"DISPLAY=" + server.display});
        const bool looping = pollWhileGoingOn(game, 120000, [&] {
            return vqtest::readDebugLog(home).find("QuorrelApplication: Event loop started.") != std::string::npos;
        });
        ASSERT_TRUE(looping) << whyNotThere(game);
        server.stop(signal);
        const vqtest::GameRun run = endedByItself(game);
        EXPECT_EQ(run.exitCode, 1) << "-1: ended by a signal. " << run.output;
        EXPECT_NE(run.output.find("Vyrant Quorrel: The connection to the display " + server.display + " broke"),
                  std::string::npos)
            << run.output;
        expectTheUsersFilesSaved(home);
    }
}

// Another X client destroys the game's window (a tool, or a window manager
// whose close destroys the window instead of asking): the game's next request
// on it fails. The game cannot go on, but what a quit writes must be written,
// an option just changed included, and the exit code must say the game did
// not end well. On the options screen the change is made, seen taken (back on
// the title screen), and the options screen shown again before the window
// goes.
TEST(GameExecutable, AWindowDestroyedByAnotherClientSavesTheUsersFilesAndExitsNonZero) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_NE(display, nullptr) << "needs an X server";
    const std::string optionsLine = "QuorrelApplication: New state created: OptionsScreen";
    const std::vector<std::string> toOptions = {"Down", "Down", "Down", "Return"};
    struct Step {
        std::vector<std::string> keys;
        std::string logged;  // seen in the log this often after the keys
        size_t times;
    };
    const struct Case {
        const char* what;
        std::vector<Step> steps;  // from the title screen on
        const char* screenShake;  // in options.txt afterwards
    } cases[] = {
        {"on the title screen of a first start", {}, "0.5"},
        {"on the options screen after a change",
         {{toOptions, optionsLine, 1}, {{"Right", "Escape"}, vqtest::titleScreenLine, 2}, {toOptions, optionsLine, 2}},
         "0.6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string home = homeWithTwoOptions("e2e-destroyedwindow");
        vqtest::StartedGame game =
            vqtest::startGame({"--window", "--width", "640", "--height", "360", "--debug"}, home);
        const auto logged = [&](const std::string& line, size_t times) {
            return pollWhileGoingOn(game, 120000,
                                    [&] { return vqtest::countOf(vqtest::readDebugLog(home), line) >= times; });
        };
        ASSERT_TRUE(logged(vqtest::titleScreenLine, 1)) << whyNotThere(game);
        vqtest::GameWindow window(game.pid);
        for (const Step& step : c.steps)
            ASSERT_TRUE(window.press(step.keys) && logged(step.logged, step.times)) << whyNotThere(game);
        ASSERT_TRUE(window.destroy()) << whyNotThere(game);
        const vqtest::GameRun run = endedByItself(game);
        EXPECT_EQ(run.exitCode, 1) << "-1: ended by a signal. " << run.output;
        EXPECT_NE(run.output.find("Vyrant Quorrel: The game's window on the display " + std::string(display) +
                                  " was destroyed; quitting.\n"),
                  std::string::npos)
            << run.output;
        expectTheUsersFilesSaved(home, c.screenShake);
        const std::string log = vqtest::readDebugLog(home);
        const std::string logEnd = log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
        EXPECT_NE(log.find("QuorrelMain: The game's window was destroyed; shutting down.\r\n"), std::string::npos)
            << logEnd;
        // The game's error handler does not return: a request of the shut-down
        // after it would wait for good on the reply the handler's caller is
        // reading, until the shut-down's bound ends the game.
        EXPECT_EQ(log.find("QuorrelMain: The shut-down did not end within "), std::string::npos)
            << "the shut-down after the error was stuck\n" << logEnd;
    }
}

// A logout: the game is asked to quit and its X server ends a moment later,
// wherever the game's shut-down has got to by then (still in the loop, while
// it closes its window, inside SDL's own quit). Every file a quit writes must
// be written; a shut-down that met the broken display exits 1, one that was
// done with the display first exits 0.
TEST(GameExecutable, ADisplayThatEndsDuringTheQuitStillSavesTheUsersFiles) {
    int broke = 0, runs = 0;
    for (int delayMs : {0, 2, 5, 10, 20}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE("X server ended " + std::to_string(delayMs) + " ms after the quit signal, round " +
                         std::to_string(round));
            OwnXServer server;
            ASSERT_FALSE(server.display.empty()) << "no Xvfb of this test's own answered:\n" << server.attempts;
            if (!server.attempts.empty())
                std::printf("tries before %s answered:\n%s", server.display.c_str(), server.attempts.c_str());
            const std::string home = homeWithTwoOptions("e2e-logout");
            vqtest::StartedGame game = vqtest::startGame(
                {"--window", "--width", "640", "--height", "360", "--debug"}, home, {"DISPLAY=" + server.display});
            ASSERT_GT(game.pid, 0);
            // Quit from the title screen, whose frames are short, as a logout
            // finds the game: the quit then reaches the shut-down at once.
            const bool onTitle = pollWhileGoingOn(game, 120000, [&] {
                return vqtest::readDebugLog(home).find("QuorrelApplication: New state created: TitleScreen") !=
                       std::string::npos;
            });
            ASSERT_TRUE(onTitle) << whyNotThere(game);
            vqtest::signalChild(game.pid, SIGTERM);
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            server.stop(SIGTERM);
            vqtest::GameRun run = vqtest::finishGame(game, 0, 60000);
            ++runs;
            EXPECT_FALSE(run.timedOut);
            const bool lost = run.output.find("The connection to the display " + server.display + " broke") !=
                              std::string::npos;
            broke += lost;
            EXPECT_EQ(run.exitCode, lost ? 1 : 0) << "-1: ended by a signal. " << run.output;
            expectTheUsersFilesSaved(home);
            const std::string log = vqtest::readDebugLog(home);
            if (lost) {
                EXPECT_NE(log.find("QuorrelMain: The connection to the display broke; shutting down."),
                          std::string::npos)
                    << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
            }
        }
    }
    std::printf("%d of %d runs met the broken display\n", broke, runs);
}

}  // namespace
