// The real game meeting X errors that other programs cause, each on an X
// server of the test's own: another client's window gone mid-drag, the
// game's window destroyed under indirect GLX and during the quit, and a
// full-screen game at a size the display had to switch to, whose window is
// destroyed or whose connection is killed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "GameProgress.h"
#include "GameWindow.h"
#include "OwnXServer.h"
#include "TestSupport.h"
#include "game_run_support.h"

namespace {

using vqtest::endedByItself;
using vqtest::expectTheUsersFilesSaved;
using vqtest::homeWithTwoOptions;
using vqtest::OwnXServer;
using vqtest::pollWhileGoingOn;
using vqtest::whyNotThere;

const char* const xlibReport = "X Error of failed request";
const std::string windowLine = "The game's window on the display ";
const char* const goesOn = "DisplayConnection: An X error the game goes on from: ";
const char* const closing = "DisplayConnection: An X error about the window the game is closing: ";

std::string logEnd(const std::string& home) {
    const std::string log = vqtest::readDebugLog(home);
    return log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
}

// The standard error lines that are the game's own (the sound stack's
// chatter aside).
std::vector<std::string> gameLines(const std::string& output) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < output.size()) {
        const size_t end = output.find('\n', at);
        const std::string line = output.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.rfind("Vyrant Quorrel:", 0) == 0 || line.find(xlibReport) != std::string::npos)
            lines.push_back(line);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

// A server of the test's own, checked for; the case stops when none answered.
#define VQ_OWN_X_SERVER(name, ...)                                                                \
    OwnXServer name(__VA_ARGS__);                                                                 \
    ASSERT_FALSE(name.display.empty()) << "no Xvfb of this test's own answered:\n" << name.attempts; \
    vqtest::ScopedEnv name##Display("DISPLAY", name.display.c_str())

// Starts the game on the server and waits for its title screen; the id of
// its window, 0 (with the test failed) when it did not get there.
unsigned long startToTitle(vqtest::StartedGame& game, const std::vector<std::string>& args,
                           const std::string& home, const std::vector<std::string>& env) {
    game = vqtest::startGame(args, home, env);
    const bool onTitle = pollWhileGoingOn(game, 120000, [&] {
        return vqtest::readDebugLog(home).find(vqtest::titleScreenLine) != std::string::npos;
    });
    EXPECT_TRUE(onTitle) << whyNotThere(game);
    if (!onTitle) return 0;
    vqtest::GameWindow window(game.pid);
    const unsigned long id = window.id();
    EXPECT_NE(id, 0u) << "the game's window is not there\n" << whyNotThere(game);
    return id;
}

// A drag source that names itself to the game's window and is gone by the
// time the game answers (a program that quit or crashed mid-drag): the
// game's answer and its read of the source's types fail on a window of
// another client's. Play goes on (the options screen is reached afterwards),
// and a quit then ends the game as any quit.
TEST(XErrors, ADragSourceGoneMidDragLetsPlayGoOn) {
    const struct Case {
        const char* what;
        std::vector<std::string> args;
    } cases[] = {
        {"windowed", {"--window", "--width", "640", "--height", "360", "--debug"}},
        {"full screen at the desktop's size", {"--debug"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VQ_OWN_X_SERVER(server, "1024x768x24");
        const std::string home = homeWithTwoOptions("xerr-drag");
        vqtest::StartedGame game;
        const unsigned long window = startToTitle(game, c.args, home, {"DISPLAY=" + server.display});
        if (!window) continue;
        const vqtest::ClientRun drag = vqtest::runOtherXClient({"drag-gone", vqtest::windowArgument(window)});
        ASSERT_EQ(drag.status, 0) << drag.output << whyNotThere(game);
        // Both failed requests were seen and let pass.
        const bool seen = pollWhileGoingOn(game, 60000, [&] {
            const std::string log = vqtest::readDebugLog(home);
            return log.find(std::string(goesOn) + "BadWindow (invalid Window parameter), request X_SendEvent") !=
                       std::string::npos &&
                   log.find(std::string(goesOn) + "BadWindow (invalid Window parameter), request X_GetProperty") !=
                       std::string::npos;
        });
        ASSERT_TRUE(seen) << "the errors about the gone source were not let pass\n" << whyNotThere(game);
        vqtest::GameWindow keys(game.pid);
        const bool played = keys.press({"Down", "Down", "Down", "Return"}) && pollWhileGoingOn(game, 60000, [&] {
                                return vqtest::readDebugLog(home).find(
                                           "QuorrelApplication: New state created: OptionsScreen") !=
                                       std::string::npos;
                            });
        ASSERT_TRUE(played) << "play did not go on\n" << whyNotThere(game);
        const vqtest::GameRun run = vqtest::finishGame(game, SIGTERM, 60000);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(gameLines(run.output).empty()) << run.output;
        expectTheUsersFilesSaved(home);
    }
}

// With indirect GLX every GL call is a GLX request, and the first error after
// the window is destroyed is GLX's own (its current window is bad): the game
// still takes the window's way. A server that refuses indirect GLX leaves
// the game without its context: the case says so and is skipped.
TEST(XErrors, TheWindowDestroyedUnderIndirectGlxEndsTheGameItsWay) {
    VQ_OWN_X_SERVER(server, "1024x768x24", {"+iglx"});
    const std::string home = homeWithTwoOptions("xerr-iglx");
    vqtest::StartedGame game = vqtest::startGame({"--window", "--width", "640", "--height", "360", "--debug"},
                                                 home, {"DISPLAY=" + server.display, "LIBGL_ALWAYS_INDIRECT=1"});
    const bool onTitle = pollWhileGoingOn(game, 120000, [&] {
        return vqtest::readDebugLog(home).find(vqtest::titleScreenLine) != std::string::npos;
    });
    if (!onTitle && vqtest::readDebugLog(home).find("Could not create OpenGL context") != std::string::npos) {
        const vqtest::GameRun run = vqtest::finishGame(game, 0, 60000);
        GTEST_SKIP() << "the X server refused an indirect GLX context: " << run.output;
    }
    ASSERT_TRUE(onTitle) << whyNotThere(game);
    vqtest::GameWindow window(game.pid);
    ASSERT_TRUE(window.destroy()) << whyNotThere(game);
    const vqtest::GameRun run = endedByItself(game);
    EXPECT_EQ(run.exitCode, 1) << "-1: ended by a signal. " << run.output;
    EXPECT_EQ(gameLines(run.output),
              std::vector<std::string>{"Vyrant Quorrel: " + windowLine + server.display + " was destroyed; quitting."})
        << run.output;
    expectTheUsersFilesSaved(home);
    const std::string log = vqtest::readDebugLog(home);
    EXPECT_NE(log.find("QuorrelMain: The game's window was destroyed; shutting down."), std::string::npos)
        << logEnd(home);
    // The error that ended it was a GL request's: indirect rendering it was.
    EXPECT_NE(log.find("DisplayConnection: The game's window is gone: GLX"), std::string::npos) << logEnd(home);
}

// Full screen at 640 x 480 on a 1024 x 768 desktop that offers that mode: SDL
// switches the display to it. The game ending without SDL's shut-down (its
// window destroyed, its connection killed while the server stays) gives the
// desktop's size back before it exits.
TEST(XErrors, AFullScreenGameAtASwitchedSizeGivesTheDesktopsSizeBack) {
    const std::string desktop = "screen 1024x768 crtc 1024x768";
    const struct Case {
        const char* what;
        const char* command;
        const char* line;  // after "Vyrant Quorrel: " on standard error
    } cases[] = {
        {"the window destroyed", "destroy", "The game's window on the display "},
        {"the connection killed", "kill-client", "The connection to the display "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VQ_OWN_X_SERVER(server, "1024x768x24");
        vqtest::HeldMode mode(server.display, 640, 480);
        ASSERT_TRUE(mode.failure.empty()) << mode.failure;
        ASSERT_EQ(vqtest::displaySize(server.display), desktop);
        const std::string home = homeWithTwoOptions("xerr-mode");
        vqtest::StartedGame game;
        const unsigned long window =
            startToTitle(game, {"--width", "640", "--height", "480", "--debug"}, home, {"DISPLAY=" + server.display});
        if (!window) continue;
        ASSERT_EQ(vqtest::displaySize(server.display), "screen 640x480 crtc 640x480") << "SDL switched no mode";
        const vqtest::ClientRun client = vqtest::runOtherXClient({c.command, vqtest::windowArgument(window)});
        ASSERT_EQ(client.status, 0) << client.output << whyNotThere(game);
        const vqtest::GameRun run = endedByItself(game);
        EXPECT_EQ(run.exitCode, 1) << "-1: ended by a signal. " << run.output;
        const std::vector<std::string> lines = gameLines(run.output);
        EXPECT_TRUE(lines.size() == 1 && lines[0].rfind(std::string("Vyrant Quorrel: ") + c.line + server.display, 0) == 0)
            << run.output;
        expectTheUsersFilesSaved(home);
        EXPECT_EQ(vqtest::displaySize(server.display), desktop) << logEnd(home);
        EXPECT_NE(vqtest::readDebugLog(home).find(
                      "DisplayConnection: The display's mode given back: set back from 640 x 480 to 1024 x 768."),
                  std::string::npos)
            << logEnd(home);
    }
}

// The game held right after SDL made its window or before it releases its GL
// context (hold_at_sdl_call.c), while the test acts: the FIFOs in the game's
// home, the told one open for reading from the start on, so that the game's
// hold finds a reader.
class HeldAtSdlCall {
public:
    HeldAtSdlCall(const std::string& home, const std::string& call)
        : call(call), told(home + "/gl-context-told"), goOn(home + "/gl-context-go-on") {
        EXPECT_EQ(mkfifo(told.c_str(), 0600), 0);
        EXPECT_EQ(mkfifo(goOn.c_str(), 0600), 0);
        reading = open(told.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(reading, 0);
    }
    ~HeldAtSdlCall() {
        if (reading >= 0) close(reading);
    }
    HeldAtSdlCall(const HeldAtSdlCall&) = delete;
    HeldAtSdlCall& operator=(const HeldAtSdlCall&) = delete;

    std::vector<std::string> env() const {
        return {vqtest::preloadFirst(VQ_HOLD_AT_SDL_CALL), "VQ_HOLD_CALL=" + call, "VQ_HOLD_TOLD=" + told,
                "VQ_HOLD_GO_ON=" + goOn};
    }
    // Whether the game got there (said its line) while it ran.
    bool reached(const vqtest::StartedGame& game) {
        return pollWhileGoingOn(game, 120000, [&] {
            char buffer[64];
            const ssize_t n = read(reading, buffer, sizeof buffer);
            if (n > 0) said.append(buffer, static_cast<size_t>(n));
            return said.find(call + " held\n") != std::string::npos;
        });
    }
    // Lets the held game go on.
    bool release() {
        const int answer = open(goOn.c_str(), O_WRONLY | O_CLOEXEC);
        const bool written = answer >= 0 && write(answer, "g", 1) == 1;
        if (answer >= 0) close(answer);
        return written;
    }

private:
    std::string call, told, goOn, said;
    int reading = -1;
};

// The window destroyed during the quit's shut-down, held right before the GL
// context's release: the release meets no error, and every error the
// window's close after it meets is let pass (the game closes the window
// itself), so the quit ends with its own status, its files written, without
// Xlib's report; under indirect GLX too. In full screen an error of the
// window's close comes back only when SDL closes its connection, after it
// put Xlib's own handler back: the game has waited for it first.
TEST(XErrors, TheWindowDestroyedWhileTheGameClosesItEndsWithTheQuitsStatus) {
    const std::vector<std::string> windowed = {"--window", "--width", "640", "--height", "360", "--debug"};
    const struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> env;
    } cases[] = {
        {"direct rendering", windowed, {}},
        {"indirect GLX", windowed, {"LIBGL_ALWAYS_INDIRECT=1"}},
        {"full screen", {"--debug"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VQ_OWN_X_SERVER(server, "1024x768x24", {"+iglx"});
        const std::string home = homeWithTwoOptions("xerr-quit");
        HeldAtSdlCall hold(home, "SDL_GL_DeleteContext");
        std::vector<std::string> env = hold.env();
        env.push_back("DISPLAY=" + server.display);
        env.insert(env.end(), c.env.begin(), c.env.end());
        vqtest::StartedGame game;
        const unsigned long window = startToTitle(game, c.args, home, env);
        if (!window) continue;
        ASSERT_TRUE(vqtest::signalChild(game.pid, SIGTERM));
        ASSERT_TRUE(hold.reached(game)) << "the quit never reached the context's release\n" << whyNotThere(game);
        const vqtest::ClientRun destroy = vqtest::runOtherXClient({"destroy", vqtest::windowArgument(window)});
        EXPECT_EQ(destroy.status, 0) << destroy.output;
        ASSERT_TRUE(hold.release());
        const vqtest::GameRun run = endedByItself(game);
        EXPECT_EQ(run.exitCode, 0) << "-1: ended by a signal. " << run.output;
        EXPECT_TRUE(gameLines(run.output).empty()) << run.output;
        expectTheUsersFilesSaved(home);
        EXPECT_NE(vqtest::readDebugLog(home).find(closing), std::string::npos)
            << "the close met no error about its window\n" << logEnd(home);
    }
}

// The window destroyed as soon as SDL has made it, before the GL context
// (full screen: SDL shows the window before it returns): the game asks after
// its window before SDL makes the context, which would read the gone
// window's attributes unchecked and crash, and ends the window's way.
TEST(XErrors, TheWindowDestroyedAsTheGameStartsEndsItTheWindowsWay) {
    const struct Case {
        const char* what;
        std::vector<std::string> args;
    } cases[] = {
        {"full screen", {"--debug"}},
        {"windowed", {"--window", "--width", "640", "--height", "360", "--debug"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VQ_OWN_X_SERVER(server, "1024x768x24");
        const std::string home = homeWithTwoOptions("xerr-start");
        HeldAtSdlCall hold(home, "SDL_CreateWindow");
        std::vector<std::string> env = hold.env();
        env.push_back("DISPLAY=" + server.display);
        vqtest::StartedGame game = vqtest::startGame(c.args, home, env);
        ASSERT_TRUE(hold.reached(game)) << "the start never made its window\n" << whyNotThere(game);
        vqtest::GameWindow window(game.pid);
        EXPECT_TRUE(window.destroy()) << "no window to destroy";
        ASSERT_TRUE(hold.release());
        const vqtest::GameRun run = endedByItself(game);
        EXPECT_EQ(run.exitCode, 1) << "-1: ended by a signal. " << run.output;
        EXPECT_EQ(gameLines(run.output),
                  std::vector<std::string>{"Vyrant Quorrel: " + windowLine + server.display +
                                           " was destroyed; quitting."})
            << run.output;
        expectTheUsersFilesSaved(home);
    }
}

// A request of the game's own that fails (x_request_fails.c): one the
// server only refused changes nothing, and play goes on; one about the
// window the quit has closed, answered only as SDL closes its connection,
// is let pass; one about a resource of the game's that the server does not
// have leaves the game drawing with what is not there: it ends as at a
// broken connection, files saved, the error named on standard error, exit 1.
TEST(XErrors, AnErrorOnTheGamesOwnRequestIsDecidedByWhatItSays) {
    VQ_OWN_X_SERVER(server, "1024x768x24");
    {
        SCOPED_TRACE("a request refused");
        const std::string home = homeWithTwoOptions("xerr-refused");
        vqtest::StartedGame game = vqtest::startGame(
            {"--window", "--width", "640", "--height", "360", "--debug"}, home,
            {"DISPLAY=" + server.display, vqtest::preloadFirst(VQ_X_REQUEST_FAILS), "VQ_X_REQUEST_FAILS=refused"});
        const bool goneOn = pollWhileGoingOn(game, 120000, [&] {
            const std::string log = vqtest::readDebugLog(home);
            return log.find(std::string(goesOn) + "BadMatch (invalid parameter attributes), request X_SetInputFocus") !=
                       std::string::npos &&
                   log.find(vqtest::titleScreenLine) != std::string::npos;
        });
        ASSERT_TRUE(goneOn) << whyNotThere(game);
        const vqtest::GameRun run = vqtest::finishGame(game, SIGTERM, 60000);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("x_request_fails: refused"), std::string::npos) << run.output;
        EXPECT_TRUE(gameLines(run.output).empty()) << run.output;
        expectTheUsersFilesSaved(home);
    }
    {
        SCOPED_TRACE("a request about the closed window, answered as SDL closes its connection");
        const std::string home = homeWithTwoOptions("xerr-closed");
        vqtest::StartedGame game;
        const unsigned long window =
            startToTitle(game, {"--window", "--width", "640", "--height", "360", "--debug"}, home,
                         {"DISPLAY=" + server.display, vqtest::preloadFirst(VQ_X_REQUEST_FAILS),
                          "VQ_X_REQUEST_FAILS=closed"});
        ASSERT_NE(window, 0u);
        const vqtest::GameRun run = vqtest::finishGame(game, SIGTERM, 60000);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("x_request_fails: closed"), std::string::npos) << run.output;
        EXPECT_TRUE(gameLines(run.output).empty()) << run.output;
        expectTheUsersFilesSaved(home);
        EXPECT_NE(vqtest::readDebugLog(home).find(std::string(closing) +
                                                  "BadWindow (invalid Window parameter), request X_UnmapWindow"),
                  std::string::npos)
            << logEnd(home);
    }
    {
        SCOPED_TRACE("a resource of the game's missing");
        const std::string home = homeWithTwoOptions("xerr-missing");
        vqtest::StartedGame game = vqtest::startGame(
            {"--window", "--width", "640", "--height", "360", "--debug"}, home,
            {"DISPLAY=" + server.display, vqtest::preloadFirst(VQ_X_REQUEST_FAILS), "VQ_X_REQUEST_FAILS=missing"});
        const vqtest::GameRun run = endedByItself(game);
        EXPECT_EQ(run.exitCode, 1) << "-1: ended by a signal. " << run.output;
        EXPECT_NE(run.output.find("x_request_fails: missing"), std::string::npos) << run.output;
        const std::vector<std::string> lines = gameLines(run.output);
        const std::string said = "Vyrant Quorrel: An X error the game cannot go on from came on the display " +
                                 server.display + " (BadPixmap (invalid Pixmap parameter), request X_FreePixmap, resource 0x";
        EXPECT_TRUE(lines.size() == 1 && lines[0].rfind(said, 0) == 0 &&
                    lines[0].size() > 12 && lines[0].compare(lines[0].size() - 12, 12, "); quitting.") == 0)
            << run.output;
        expectTheUsersFilesSaved(home);
        EXPECT_NE(vqtest::readDebugLog(home).find(
                      "QuorrelMain: An X error the game cannot go on from came; shutting down."),
                  std::string::npos)
            << logEnd(home);
    }
}

}  // namespace
