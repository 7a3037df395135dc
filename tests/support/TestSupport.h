#pragma once
// Helpers shared by the test executables. Every test executable's main (in
// TestSupport.cpp) points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME
// and XDG_RUNTIME_DIR at a fresh temporary folder before any test runs, so
// nothing touches the real home, and turns a run with skipped tests into the
// exit code below.

#include <sys/types.h>

#include <csignal>
#include <cstdlib>
#include <functional>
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

// Root reads and writes every file whatever its mode, so a test of a file
// the player may not read runs the code under test as an ordinary user:
// nobody (uid and gid 65534) when the test runs as root, itself otherwise.
constexpr uid_t ordinaryUserId = 65534;
bool runningAsRoot();
// Gives `folder` and everything in it to that user and makes the folders
// above it, up to the test run's temporary root, searchable, so that code
// run as that user can use it as its home. Does nothing unless root; false
// when a change failed.
bool handToOrdinaryUser(const std::string& folder);
// In a forked child, before it runs the code under test: becomes that user
// when root (groups, then group, then user). False when that failed.
bool becomeOrdinaryUser();

// Sets (or, with nullptr, unsets) one environment variable until destroyed.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name(name) {
        const char* old = std::getenv(name);
        hadOld = old != nullptr;
        if (old) oldValue = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (hadOld)
            setenv(name.c_str(), oldValue.c_str(), 1);
        else
            unsetenv(name.c_str());
    }

    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name;
    std::string oldValue;
    bool hadOld = false;
};

// This process's environment with `changes` applied: "NAME=value" sets a
// variable, a name without "=" removes it.
std::vector<std::string> environmentWith(const std::vector<std::string>& changes);
// The LD_PRELOAD entry for environmentWith, runGame or startGame that
// preloads `library` (one of the tests' own, such as stall_in_sound_open.c)
// first, and whatever this process preloads (the sanitizer build's
// libraries) after it.
std::string preloadFirst(const std::string& library);
// Where a started process's standard output and standard error go: this
// process's; a new file (a plain file already there is removed first; the
// start fails on anything else there, such as a link or a FIFO); the end of
// a file of the test's own.
enum class Output { inherit, replace, append };
// Starts `argv` in a child process; `argv[0]` is looked up in PATH unless it
// holds a '/'. `environment` is the child's whole environment; its output
// goes to `outPath` as `output` says (never through a link). Everything the child needs is made
// before the fork, so that the child only redirects its output and calls
// execve. The child gets `endSignal` when the thread that started it ends
// (with the test process, when that is the main thread or one that lives as
// long), so that nothing it started outlives a test that is killed. Returns
// the child's pid, or -1 with the reason in `error` (a failed fork gives its
// errno's text).
pid_t startProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                   Output output, const std::string& outPath, std::string& error, int endSignal = SIGKILL);
// Sends `signal` (0 only asks whether it exists) to `pid` when that is a child
// of this process, running or not yet waited for. Refuses, with a test
// failure that says so, a pid <= 0 (a process group, or every process) and
// one that is not this process's child (another's, or reused after its end).
// True when the signal was sent.
bool signalChild(pid_t pid, int signal);
// Waits for the child `pid` (> 0) to end; its wait status, or -1 when there
// is no such child.
int waitForChild(pid_t pid);
// The same for at most `boundMs`: a child still running then is killed
// (SIGKILL, sent while it is still this process's unwaited child, so its
// pid cannot have passed to another process) and waited for, and `killed`
// says so.
int waitForChildWithin(pid_t pid, int boundMs, bool* killed = nullptr);

struct GameRun {
    int exitCode = -1;
    bool timedOut = false;
    std::string output;  // standard output and standard error
};
// Runs the game executable with its home in `home`. Extra environment
// entries are as environmentWith takes them. After `quitAfterMs` (when positive) the game gets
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
// then send it `quitSignal` (none when 0) and wait for its end. A game that
// could not start has pid -1 and fails the test with the reason; finishing
// it returns at once, with the reason as its output.
struct StartedGame {
    pid_t pid = -1;
    std::string home;
    std::string outPath;
    std::string error;  // why it did not start
};
StartedGame startGame(const std::vector<std::string>& args, const std::string& home,
                      const std::vector<std::string>& extraEnv = {}, const std::string& exe = std::string());
// startGame, as the ordinary user when root (through setpriv), with its
// cache in `home`. That user may not reach the build (a clone in root's home
// of mode 0700): it runs a copy of the game with its fonts/ and sounds/, made
// once per test program in a folder of the test run's that it may search,
// and the files the sanitizers' options name (suppressions, include) and
// preloaded libraries others may not read are copied there too and named
// instead. That folder and all in it are root's, which the user only reads
// and searches (folders and programs 0755, other files 0644), and each copy
// is made anew, never through a link. An X server that asks for authority lets that user in only with an
// X authority file it may read: the one this process uses (XAUTHORITY, else
// $HOME/.Xauthority, as Xlib looks), when there is one, is copied to
// `home`/.Xauthority, the user's own with mode 0600, and named by XAUTHORITY.
StartedGame startGameAsOrdinaryUser(const std::vector<std::string>& args, const std::string& home,
                                    const std::vector<std::string>& extraEnv = {});
// For a failure message: when a game that startGameAsOrdinaryUser ran as
// another user said it could not open a display, why the X server may have
// refused it; "" otherwise.
std::string displayRefusalOf(const GameRun& run, const std::string& home);
GameRun finishGame(const StartedGame& game, int quitSignal = SIGTERM, int timeoutMs = 60000);
// Whether the started game has ended; it is left for finishGame to wait for.
bool hasEnded(const StartedGame& game);
// Polls `found` every 100 ms until it holds, the game has ended or `boundMs`
// have passed; true when it held.
bool pollWhileRunning(const StartedGame& game, int boundMs, const std::function<bool()>& found);
// Path of the game executable.
std::string gameExecutable();

// For a case that starts the game's application or a PortAudio device, which
// the game does once a process: the case runs again, alone, in a child
// process of this test program (see startGame), with its failures, its skip
// and a hang (after a loose bound, reported as for a game) taken as this
// case's. The first call of a case starts and waits for that child and
// returns true, as does every later call of the same case: the case is done
// here. In the child it returns false, and the case runs. Call it first
// thing in the case, and in its fixture's SetUp before anything else.
// `boundMs` is the bound on the child: a loaded machine runs any such case
// in well under 240 s, so a case killed then hung (tests of this set their
// own). A child stuck in libjack's deadlock at a client's close (its main
// thread has used no CPU time for `stillMs`, and gdb shows a thread inside
// jack_client_close waiting for a mutex whose owner has gone) is killed. A
// run that reported nothing before it got stuck is said to have been, and
// the case runs once more, once; stuck so again, it fails. A run that
// reported a failure or a sanitizer's report first fails the case at once,
// with that run's output.
bool caseRanInOwnProcess(int boundMs = 240000, int stillMs = 30000);
#define VQ_RUN_CASE_IN_OWN_PROCESS() \
    do {                                \
        if (vqtest::caseRanInOwnProcess()) return; \
    } while (0)

// A game that a test waits for too long: when pollWhileRunning's bound, or
// finishGame's or runGame's time-out, runs out with the game still running,
// the test program prints on standard error the case and its SCOPED_TRACE
// labels, the ends of the game's output and debug log and where its threads
// are (whereThreadsAre; gdb's backtraces the first time for each game). A
// program that has not ended a minute before CTest's limit stops itself
// with such a report of every game still running (GameWatch.cpp).
//
// Where the process `pid` (a child of this one) is: each thread's name,
// state, kernel wait channel and system call (/proc/<pid>/task) and, with
// `backtraces` and where gdb may attach, gdb's backtrace of every thread
// (gdb attached for at most 20 s, a bound kept by timeout(1), outside the
// process gdb holds still); else why there is none.
std::string whereThreadsAre(pid_t pid, bool backtraces = true);
// Why gdb gives no backtraces of a process of `user` here, "" when it does:
// it is not installed, or it may not attach to a child of this process that
// runs as that user (the kernel's ptrace restrictions; root without
// CAP_SYS_PTRACE, as in a container's default set, attaches to its own
// processes but not to another user's), as a first try on such a child
// found. whereThreadsAre asks for the user `pid` runs as.
std::string whyGdbCannotAttach(uid_t user);
// The file execvp would run for `name` (as the shell's command -v), or ""
// when PATH has none.
std::string findProgram(const std::string& name);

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
