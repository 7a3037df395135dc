// What a test program says of a game that stalled: which case started it and
// where the game was. Two things make it speak:
// - a bound of the test support that runs out while the game still runs
//   (pollWhileRunning, and finishGame's or runGame's time-out, before the
//   kill): the case goes on and fails as it did before;
// - the program's own limit: with VQ_TEST_TIMEOUT (CTest's TIMEOUT for this
//   program, in seconds) set, a watch thread stops the program
//   reserveSeconds before that limit, whatever it is doing. It reports the
//   case that was running, where the program's own threads are and every
//   game the program started that still runs, removes the test files, ends
//   those games (through pidfds, which a game waited for meanwhile cannot
//   pass to another process) and exits 1, all before the limit: each gdb it
//   runs gets at most what is left of the reserve. A healthy program never
//   meets it: CTest would cut it off a minute later anyway, with nothing
//   said.
#include "GameWatch.h"

#include <dirent.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace vqtest {

ProcessStat readProcessStat(const std::string& statPath) {
    ProcessStat stat;
    std::ifstream in(statPath);
    std::string line;
    std::getline(in, line);
    const size_t nameEnd = line.rfind(')');  // the name may hold blanks and brackets
    if (nameEnd == std::string::npos) return stat;
    std::istringstream rest(line.substr(nameEnd + 1));
    long parent = -1;
    rest >> stat.state >> parent;
    std::string skipped;
    unsigned long long userTicks = 0, systemTicks = 0;
    for (int field = 5; field < 14; ++field) rest >> skipped;  // pgrp .. cmajflt
    rest >> userTicks >> systemTicks;
    for (int field = 16; field < 22; ++field) rest >> skipped;  // cutime .. itrealvalue
    rest >> stat.startTime;
    stat.cpuTicks = userTicks + systemTicks;
    stat.found = static_cast<bool>(rest);
    stat.parent = static_cast<pid_t>(parent);
    return stat;
}

namespace {

using Clock = std::chrono::steady_clock;

struct WatchedGame {
    pid_t pid = -1;
    unsigned long long startTime = 0;
    int pidfd = -1;  // the watch's to signal, closed once the game is waited for
    std::string home, outPath;
    std::string testCase, labels;  // where it was started
    Clock::time_point since;
    int reports = 0;
};

// Guards everything below; held only for short copies, never while a
// report is made.
std::mutex watchMutex;
std::vector<WatchedGame> watchedGames;
std::string runningCase;
Clock::time_point caseSince;
const Clock::time_point programStart = Clock::now();
std::condition_variable watchWakes;
bool watchEnds = false;
std::thread watchThread;

long secondsSince(Clock::time_point since) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - since).count());
}

// The case's SCOPED_TRACE labels at this point on this thread, one a line.
// GoogleTest keeps them to itself but appends them to every result it
// reports, so a result caught by a reporter of this thread's own reads them.
std::string caseLabels() {
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter catcher(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        SUCCEED();
    }
    if (results.size() == 0) return std::string();
    const std::string message = results.GetTestPartResult(0).message();
    const std::string heading = "Google Test trace:\n";
    const size_t at = message.find(heading);
    return at == std::string::npos ? std::string() : message.substr(at + heading.size());
}

std::string currentCase() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? std::string(info->test_suite_name()) + "." + info->name() : std::string("(no case)");
}

// The labels, indented, as lines below a case's name.
std::string labelLines(const std::string& labels) {
    std::string lines;
    std::istringstream in(labels);
    for (std::string line; std::getline(in, line);) lines += "    traced at " + line + "\n";
    return lines;
}

// The last `count` lines of `text` that are not blank, each behind a bar,
// without carriage returns.
std::string lastLines(const std::string& text, size_t count) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        if (line.find_first_not_of(" \t") != std::string::npos) lines.push_back(line);
    }
    if (lines.empty()) return "  | (empty)\n";
    std::string tail;
    for (size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) tail += "  | " + lines[i] + "\n";
    return tail;
}

std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Whether the watched game is still the running child it was started as:
// a child of this process, not yet ended, with the start time it had (so not
// another process that got its pid after it was waited for elsewhere).
bool stillRunning(const WatchedGame& game) {
    if (game.pid <= 0) return false;
    const ProcessStat stat = readProcessStat("/proc/" + std::to_string(game.pid) + "/stat");
    return stat.found && stat.parent == getpid() && stat.startTime == game.startTime && stat.state != 'Z';
}

// The game's pidfd, or -1 where the kernel gives none (before Linux 5.3, or
// a system call filter that forbids it): the watch then checks the game by
// its start time right before the signal.
int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

void killGame(const WatchedGame& game) {
#ifdef SYS_pidfd_send_signal
    if (game.pidfd >= 0) {
        syscall(SYS_pidfd_send_signal, game.pidfd, SIGKILL, nullptr, 0);
        return;
    }
#endif
    if (stillRunning(game)) kill(game.pid, SIGKILL);
}

// gdb run with `commands` on `pid`, bounded by timeout(1) rather than by
// this process: gdb attached to this very program holds every thread of it
// still, the one that would keep the bound too. timeout sends TERM at the
// bound, on which gdb detaches, and KILL 2 s later.
struct GdbRun {
    std::string output;
    std::string problem;  // why gdb did not run
    bool cut = false;     // stopped at its bound
};
GdbRun runGdb(pid_t pid, const std::vector<std::string>& commands, int boundMs) {
    GdbRun run;
    const std::string gdb = findProgram("gdb"), timeout = findProgram("timeout");
    if (gdb.empty()) {
        run.problem = "gdb is not installed";
        return run;
    }
    if (timeout.empty()) {
        run.problem = "timeout, which bounds gdb, is not installed";
        return run;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", boundMs / 1000.0);
    std::vector<std::string> argv = {timeout, "-k", "2", seconds, gdb, "-batch", "-nx", "-p", std::to_string(pid)};
    for (const std::string& command : commands) argv.insert(argv.end(), {"-ex", command});
    const std::string outPath = makeTempDir("gdb") + "/output.txt";
    std::string error;
    // Not with this program's preloads (the sanitizer build's libraries).
    const pid_t timeoutPid = startProcess(argv, environmentWith({"LD_PRELOAD"}), Output::replace, outPath, error);
    if (timeoutPid < 0) {
        run.problem = "gdb did not start: " + error;
        return run;
    }
    bool killed = false;
    const int status = waitForChildWithin(timeoutPid, boundMs + 10000, &killed);
    // timeout's own codes for a command it ended: 124 after TERM, 137 after KILL.
    run.cut = killed || (WIFEXITED(status) && (WEXITSTATUS(status) == 124 || WEXITSTATUS(status) == 137));
    run.output = readFile(outPath);
    return run;
}

// The real user of the process `pid` (/proc/<pid>/status); this program's
// own when that process has gone.
uid_t userOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Uid:", 0) == 0) return static_cast<uid_t>(std::strtoul(line.c_str() + 4, nullptr, 10));
    return geteuid();
}

// What keeps a process from attaching to another one here, for a gdb that
// could not.
std::string ptraceLimits() {
    std::string limits;
    const std::string scope = firstLine("/proc/sys/kernel/yama/ptrace_scope");
    if (!scope.empty())
        limits += "; kernel.yama.ptrace_scope is " + scope + " (0 lets gdb attach to its user's processes)";
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("CapEff:", 0) == 0 && !((std::strtoull(line.c_str() + 7, nullptr, 16) >> 19) & 1ULL))
            limits += "; this program lacks CAP_SYS_PTRACE";
    return limits;
}

// gdb's backtrace of every thread of `pid`, gdb attached for at most
// `boundMs`; none when that is below 0. The process stands still meanwhile
// (a JACK server then sees its client miss cycles), so a report comes only
// where the case has already failed.
std::string backtracesOf(pid_t pid, int boundMs) {
    if (boundMs < 0) return std::string();
    const std::string cannot = whyGdbCannotAttach(userOf(pid));
    if (!cannot.empty()) return "  (no backtraces: " + cannot + ")\n";
    if (boundMs < 1000) return "  (no backtraces: too little time is left before the program's limit)\n";
    const GdbRun run = runGdb(pid, {"thread apply all bt"}, boundMs);
    if (!run.problem.empty()) return "  (no backtraces: " + run.problem + ")\n";
    return "gdb's backtraces:\n" + lastLines(run.output, 2000) +
           (run.cut ? "  (gdb was stopped after " + std::to_string((boundMs + 500) / 1000) + " s)\n" : std::string());
}

// The threads of `pid` as /proc shows them, then gdb's backtraces (as
// backtracesOf takes `gdbBoundMs`).
std::string threadsOf(pid_t pid, int gdbBoundMs) {
    if (pid <= 0) return "  (no process)\n";
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    std::vector<long> threads;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] >= '0' && e->d_name[0] <= '9') threads.push_back(std::strtol(e->d_name, nullptr, 10));
        closedir(d);
    }
    std::sort(threads.begin(), threads.end());
    std::string text = "  thread  name             state  wait channel (wchan)  system call (number, arguments)\n";
    for (long tid : threads) {
        const std::string task = dir + "/" + std::to_string(tid);
        char line[256];
        const ProcessStat stat = readProcessStat(task + "/stat");
        std::snprintf(line, sizeof line, "  %-7ld %-16s %-6c %-21s ", tid, firstLine(task + "/comm").c_str(),
                      stat.found ? stat.state : '?', firstLine(task + "/wchan").c_str());
        text += line + firstLine(task + "/syscall") + "\n";
    }
    if (threads.empty()) return text + "  (no threads: the process has gone)\n";
    return text + backtracesOf(pid, gdbBoundMs);
}

// What a report says of one game: its output's and debug log's ends and
// where its threads are, in that order: gdb holds the game still, and what
// waited on it may go on meanwhile.
std::string describe(const WatchedGame& game, int gdbBoundMs) {
    std::string text = "game " + std::to_string(game.pid) + ", started " + std::to_string(secondsSince(game.since)) +
                       " s ago in " + game.testCase + "\n" + labelLines(game.labels);
    text += "its output's end:\n" + lastLines(readFile(game.outPath), 15);
    text += "its debug log's end:\n" + lastLines(readDebugLog(game.home), 40);
    text += "where its threads are:\n" + threadsOf(game.pid, gdbBoundMs);
    return text;
}

void say(const std::string& text) {
    std::fflush(stdout);
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

// Follows the case that runs, for the watch thread.
class CaseFollower : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& info) override {
        std::lock_guard<std::mutex> lock(watchMutex);
        runningCase = std::string(info.test_suite_name()) + "." + info.name();
        caseSince = Clock::now();
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        std::lock_guard<std::mutex> lock(watchMutex);
        runningCase.clear();
    }
};

// The watch thread: at the deadline, says what runs, ends it and exits 1.
void watchUntil(long limitSeconds, Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(watchMutex);
    if (watchWakes.wait_until(lock, deadline, [] { return watchEnds; })) return;
    const std::vector<WatchedGame> games = watchedGames;
    const std::string testCase = runningCase;
    const long caseSeconds = secondsSince(caseSince);
    lock.unlock();
    // Each gdb gets its bound, or what is left before the last seconds,
    // which the end takes.
    const Clock::time_point lastSeconds = programStart + std::chrono::seconds(limitSeconds - 10);
    const auto gdbBound = [&] {
        const long long left =
            std::chrono::duration_cast<std::chrono::milliseconds>(lastSeconds - Clock::now()).count();
        return static_cast<int>(std::max(0LL, std::min<long long>(gamewatch::gdbBoundMs, left)));
    };

    std::string text = "==== " + std::string(program_invocation_short_name) + " stopped itself after " +
                       std::to_string(secondsSince(programStart)) + " s, " +
                       std::to_string(gamewatch::reserveSeconds) + " s before its limit of " +
                       std::to_string(limitSeconds) + " s (VQ_TEST_TIMEOUT)\n";
    text += testCase.empty() ? std::string("no case was running\n")
                             : "the case " + testCase + " had run for " + std::to_string(caseSeconds) + " s\n";
    say(text);
    // A case can also wait without a bound in a call of its own (into a
    // server or a library): where the program itself is says which. First,
    // since holding a game still for gdb may let such a call go on.
    say("where this program's threads are:\n" + threadsOf(getpid(), gdbBound()));
    int running = 0;
    for (const WatchedGame& game : games)
        if (stillRunning(game)) {
            ++running;
            say(describe(game, gdbBound()));
        }
    if (running == 0) say("no game it started was still running\n");
    say("==== " + std::string(program_invocation_short_name) + " fails after " +
        std::to_string(secondsSince(programStart)) + " s: the case " +
        (testCase.empty() ? std::string("(none)") : testCase) + " did not end in time\n");
    // The games go last, with the program: a case that saw its game end
    // would go on meanwhile. Under the lock, so that no case closes a pidfd
    // meanwhile.
    removeTestFiles();
    lock.lock();
    for (const WatchedGame& game : watchedGames) killGame(game);
    _exit(1);
}

}  // namespace

std::string whereThreadsAre(pid_t pid, bool backtraces) {
    return threadsOf(pid, backtraces ? gamewatch::gdbBoundMs : -1);
}

std::string whyGdbCannotAttach(uid_t user) {
    static std::mutex checkMutex;
    static std::map<uid_t, std::string> checked;
    std::lock_guard<std::mutex> lock(checkMutex);
    const auto found = checked.find(user);
    if (found != checked.end()) return found->second;
    std::string& why = checked[user];
    // gdb runs as a child of this program, beside the games: whether it may
    // attach to one of them is tried on a child that only sleeps, run as the
    // game's user is (through setpriv, as startGameAsOrdinaryUser runs it).
    // Root may attach to its own processes without CAP_SYS_PTRACE, and to
    // another user's only with it, as in a container's default set.
    const std::string id = std::to_string(user);
    const bool another = user != geteuid();
    std::vector<std::string> argv = {"sleep", "600"};
    if (another)
        argv.insert(argv.begin(),
                    {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--pdeathsig=KILL", "--"});
    std::string error;
    const pid_t sleeper = startProcess(argv, environmentWith({}), Output::inherit, std::string(), error);
    if (sleeper < 0) return why = "no child to try gdb on: " + error;
    // Tried once setpriv has become sleep, as that user.
    for (int i = 0; another && i < 1000 && firstLine("/proc/" + std::to_string(sleeper) + "/comm") != "sleep"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const GdbRun run = runGdb(sleeper, {"info proc"}, 10000);
    waitForChildWithin(sleeper, 0);
    if (!run.problem.empty()) return why = run.problem;
    if (run.output.find("process " + std::to_string(sleeper) + "\n") != std::string::npos) return why;
    // Its line on ptrace ("ptrace: Operation not permitted."), else its first.
    std::string said;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        const bool onPtrace = line.find("ptrace") != std::string::npos;
        if (onPtrace || (said.empty() && line.find_first_not_of(" \t") != std::string::npos)) said = line;
        if (onPtrace) break;
    }
    why = "gdb cannot attach here: tried on a child of this program" + (another ? " that runs as uid " + id : "") +
          ", it " + (run.cut ? std::string("had not attached within 10 s") : "said \"" + said + "\"") +
          ptraceLimits();
    return why;
}

namespace gamewatch {

void started(const StartedGame& game) {
    if (game.pid <= 0) return;
    WatchedGame watched;
    watched.pid = game.pid;
    watched.startTime = readProcessStat("/proc/" + std::to_string(game.pid) + "/stat").startTime;
    watched.pidfd = openPidfd(game.pid);  // not yet waited for: this very child
    watched.home = game.home;
    watched.outPath = game.outPath;
    watched.testCase = currentCase();
    watched.labels = caseLabels();
    watched.since = Clock::now();
    std::lock_guard<std::mutex> lock(watchMutex);
    watchedGames.push_back(watched);
}

void ended(pid_t pid) {
    std::lock_guard<std::mutex> lock(watchMutex);
    for (const WatchedGame& game : watchedGames)
        if (game.pid == pid && game.pidfd >= 0) close(game.pidfd);
    watchedGames.erase(std::remove_if(watchedGames.begin(), watchedGames.end(),
                                      [&](const WatchedGame& game) { return game.pid == pid; }),
                       watchedGames.end());
}

void reportStall(const StartedGame& game, const std::string& why) {
    WatchedGame watched;
    {
        std::lock_guard<std::mutex> lock(watchMutex);
        auto found = std::find_if(watchedGames.begin(), watchedGames.end(),
                                  [&](const WatchedGame& g) { return g.pid == game.pid; });
        if (found == watchedGames.end()) return;
        watched = *found;
        ++found->reports;
    }
    if (!stillRunning(watched)) return;
    say("==== a game stalled: " + why + "\nin the case " + currentCase() + "\n" + labelLines(caseLabels()) +
        describe(watched, watched.reports == 0 ? gamewatch::gdbBoundMs : -1) +
        "==== end of the stalled game's report\n");
}

std::string libjackDeadlockOf(pid_t pid, const std::function<bool(pid_t)>& stillThread) {
    if (pid <= 0 || !whyGdbCannotAttach(userOf(pid)).empty()) return std::string();
    const GdbRun backtraces = runGdb(pid, {"thread apply all bt"}, gdbBoundMs);
    if (!backtraces.problem.empty() || backtraces.cut) return std::string();
    // libjack 1.9's client close cancels the client's notification thread
    // and then takes a process-wide mutex that thread holds while it handles
    // a client's arrival or leaving: cancelled there, it leaves the mutex
    // locked by a thread that has gone, and the close waits for ever. gdb
    // shows the mutex as the lock's argument where glibc's symbols are, and
    // the close as "jack_client_close (" (or, built by clang into a C++
    // program, "jack_client_close(pthread_mutex_t*) (").
    const std::regex threadLine(R"(^Thread \d+ \(.*\(LWP (\d+)\))"),
        lockFrame(R"(^#\d+ .*pthread_mutex_lock \(mutex=(0x[0-9a-f]+))"), closeFrame(R"(^#\d+ .*\bjack_client_close ?\()");
    struct Waiter {
        pid_t tid = -1;
        std::string backtrace, mutex;
        bool closing = false;  // the lock is taken inside jack_client_close
    };
    std::vector<Waiter> threads;
    std::istringstream lines(backtraces.output);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, threadLine)) {
            threads.emplace_back();
            threads.back().tid = static_cast<pid_t>(std::stol(match[1]));
        } else if (threads.empty() || line.rfind('#', 0) != 0) {
            continue;
        }
        Waiter& thread = threads.back();
        thread.backtrace += "  | " + line + "\n";
        if (thread.mutex.empty() && std::regex_search(line, match, lockFrame)) thread.mutex = match[1];
        if (!thread.mutex.empty() && std::regex_search(line, closeFrame)) thread.closing = true;
    }
    const auto found = std::find_if(threads.begin(), threads.end(),
                                    [&](const Waiter& t) { return t.closing && stillThread(t.tid); });
    if (found == threads.end()) return std::string();
    const pid_t tid = found->tid;
    const std::string mutex = found->mutex, block = found->backtrace;
    const GdbRun owner = runGdb(pid, {"print ((pthread_mutex_t *) " + mutex + ")->__data.__owner"}, gdbBoundMs);
    std::smatch match;
    if (!owner.problem.empty() || owner.cut || !std::regex_search(owner.output, match, std::regex(R"(\$1 = (\d+))")))
        return std::string();
    const long ownerTid = std::stol(match[1]);
    const std::string task = "/proc/" + std::to_string(pid) + "/task/";
    // A live owner is a lock held for a while, not this deadlock.
    if (ownerTid <= 0 || readProcessStat(task + std::to_string(ownerTid) + "/stat").found ||
        !readProcessStat(task + std::to_string(tid) + "/stat").found)
        return std::string();
    return "thread " + std::to_string(tid) + " of process " + std::to_string(pid) +
           " has used no CPU time for a while, waiting inside jack_client_close in pthread_mutex_lock on the mutex " +
           mutex + ", whose owner, thread " + std::to_string(ownerTid) +
           ", is no thread of the process any more: libjack's deadlock at a client's close (its notification "
           "thread, cancelled while it held that mutex), not the game's. The thread's backtrace:\n" +
           block;
}

void begin() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CaseFollower);
    const char* limit = std::getenv("VQ_TEST_TIMEOUT");
    const long seconds = limit ? std::strtol(limit, nullptr, 10) : 0;
    if (seconds <= reserveSeconds) return;
    watchThread = std::thread(watchUntil, seconds, programStart + std::chrono::seconds(seconds - reserveSeconds));
}

void end() {
    {
        std::lock_guard<std::mutex> lock(watchMutex);
        watchEnds = true;
    }
    watchWakes.notify_all();
    if (watchThread.joinable()) watchThread.join();
}

}  // namespace gamewatch
}  // namespace vqtest
