// The test support's child processes: what it starts and with what, which
// pids it refuses to wait for or signal, a bounded wait, and a start whose
// fork fails; a case run in a process of its own.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "TestSupport.h"

using namespace vqtest;

namespace {

// The failures `body` reports, one message each, without failing this test.
template <class Body>
std::vector<std::string> failuresOf(Body body) {
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        body();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < results.size(); ++i) {
        std::string message = results.GetTestPartResult(i).message();
        if (message.rfind("Failed\n", 0) == 0) message.erase(0, 7);  // ADD_FAILURE's heading
        messages.push_back(message);
    }
    return messages;
}

// A child that does nothing until it is signalled.
pid_t startSleeper() {
    std::string error;
    const pid_t pid = startProcess({"sleep", "600"}, environmentWith({}), Output::inherit, std::string(), error);
    EXPECT_GT(pid, 0) << error;
    return pid;
}

}  // namespace

TEST(ChildProcess, RunsWithTheGivenArgumentsEnvironmentAndOutput) {
    const std::string dir = makeTempDir("child-env");
    const std::string out = dir + "/out.txt";
    writeFile(out, "old\n");
    std::string error;
    const pid_t pid = startProcess({"sh", "-c", "echo \"$0|$1|${VQ_SET-unset}|${HOME-unset}\"; echo to-stderr >&2",
                                    "two words", "it's"},
                                   environmentWith({"VQ_SET=a=b", "HOME"}), Output::replace, out, error);
    ASSERT_GT(pid, 0) << error;
    const int status = waitForChild(pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(readFile(out), "two words|it's|a=b|unset\nto-stderr\n");

    const pid_t more = startProcess({"sh", "-c", "echo more"}, environmentWith({}), Output::append, out, error);
    ASSERT_GT(more, 0) << error;
    waitForChild(more);
    EXPECT_EQ(waitForChild(more), -1) << "waited for already";
    EXPECT_EQ(readFile(out), "two words|it's|a=b|unset\nto-stderr\nmore\n");

    EXPECT_EQ(startProcess({"vq-no-such-program"}, environmentWith({}), Output::inherit, std::string(), error), -1);
    EXPECT_EQ(error, "vq-no-such-program is not in PATH");
}

// waitpid with pid -1 takes any child, 0 or below -1 any of a process group.
// Each case is asked while a child of this test has ended and not yet been
// waited for, so such a wait would take that child at once (and not block):
// the child must stay there for its own wait.
TEST(ChildProcess, WaitsOnlyForTheGivenChild) {
    for (const pid_t pid : {pid_t{-1}, pid_t{0}, -getpgrp()}) {
        SCOPED_TRACE(pid);
        std::string error;
        const pid_t child =
            startProcess({"sh", "-c", "exit 3"}, environmentWith({}), Output::inherit, std::string(), error);
        ASSERT_GT(child, 0) << error;
        siginfo_t info{};
        ASSERT_EQ(waitid(P_PID, child, &info, WEXITED | WNOWAIT), 0);
        EXPECT_EQ(waitForChild(pid), -1) << "waits for no child but the one it names";
        const int status = waitForChild(child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "the child was taken: " << status;
    }
}

// kill with pid 0 reaches the process group, -1 every process the caller may
// signal, below -1 a group; a pid that is not a child may belong to anyone.
// Signal 0 only asks, so a helper that let one through would harm nothing.
TEST(ChildProcess, SignalsOnlyItsOwnChildren) {
    const pid_t ended = startSleeper();
    ASSERT_GT(ended, 0);
    ASSERT_TRUE(signalChild(ended, SIGKILL));
    const int status = waitForChild(ended);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    struct Case {
        pid_t pid;
        const char* says;
    };
    const Case refused[] = {
        {0, "refused to send signal 0 to pid 0: that reaches this process's group"},
        {-1, "refused to send signal 0 to pid -1: that reaches every process it may signal"},
        {-getpgrp(), "that reaches the process group"},
        {getppid(), "not a child of this process"},
        {getpid(), "not a child of this process"},
        {ended, "not a child of this process"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.pid);
        bool sent = true;
        const std::vector<std::string> failures = failuresOf([&] { sent = signalChild(c.pid, 0); });
        EXPECT_FALSE(sent);
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_NE(failures[0].find(c.says), std::string::npos) << failures[0];
    }

    // Ended but not yet waited for, a child is still this process's.
    const pid_t zombie = startSleeper();
    ASSERT_TRUE(signalChild(zombie, SIGTERM));
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, zombie, &info, WEXITED | WNOWAIT), 0);
    EXPECT_TRUE(signalChild(zombie, 0));
    const int zombieStatus = waitForChild(zombie);
    EXPECT_TRUE(WIFSIGNALED(zombieStatus) && WTERMSIG(zombieStatus) == SIGTERM);
}

// A child that ends within the bound is waited for as it ended; one that
// outlives it is killed, and said to be.
TEST(ChildProcess, WaitsWithinABoundThenKills) {
    struct Case {
        const char* what;
        const char* script;
        int boundMs;
        bool killed;
    };
    for (const Case& c : {Case{"ends in time", "sleep 0.3; exit 3", 120000, false},
                          Case{"outlives the bound", "exec sleep 600", 300, true}}) {
        SCOPED_TRACE(c.what);
        std::string error;
        const pid_t pid =
            startProcess({"sh", "-c", c.script}, environmentWith({}), Output::inherit, std::string(), error);
        ASSERT_GT(pid, 0) << error;
        bool killed = !c.killed;
        const int status = waitForChildWithin(pid, c.boundMs, &killed);
        EXPECT_EQ(killed, c.killed);
        if (c.killed)
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        else
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
        siginfo_t info{};
        const bool left = waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
        EXPECT_FALSE(left) << "the child was left to run, or unwaited for";
        if (left && signalChild(pid, SIGKILL)) waitForChild(pid);
    }
}

namespace {

// A user at its process limit cannot fork: the start fails the test with the
// fork's errno, and finishing the game that never started returns at once
// instead of waiting for any child and signalling pid -1. Run in a child
// process of an unprivileged user (the limit does not bind root) inside a
// folder it may write to, with a child of its own for a wait on any child to
// find. That child's pid goes through `report` as a first line "sleeper PID",
// then the result is what it saw.
std::string startWithoutFork(const std::string& home, int report) {
    // An id no account has: should a signal reach every process of this
    // user, it reaches nothing but this sandbox and its child.
    const uid_t unprivileged = 59999;
    if (chdir(home.c_str()) != 0 ||
        (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(unprivileged) != 0 || setuid(unprivileged) != 0)))
        return "skip: cannot become an unprivileged user: " + std::string(std::strerror(errno));
    const pid_t sleeper = startSleeper();
    if (sleeper < 0) return "skip: cannot start a child";
    const std::string line = "sleeper " + std::to_string(sleeper) + "\n";
    const rlimit none{0, 0};
    std::string said;
    if (write(report, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        said = "cannot report the sleeper";
    } else if (setrlimit(RLIMIT_NPROC, &none) != 0) {
        said = "skip: cannot limit the processes: " + std::string(std::strerror(errno));
    } else if (const pid_t probe = fork(); probe == 0) {
        _exit(0);
    } else if (probe > 0) {
        waitForChild(probe);
        said = "skip: the process limit does not bind here";
    } else {
        StartedGame game;
        GameRun run;
        const std::vector<std::string> failures = failuresOf([&] {
            game = startGame({"--help"}, ".");
            run = finishGame(game, SIGTERM, 60000);
        });
        said = "pid " + std::to_string(game.pid) + "\nexit " + std::to_string(run.exitCode) +
               (run.timedOut ? "\ntimed out" : "") + "\noutput " + run.output;
        for (const std::string& f : failures) said += "\nfailure " + f;
        if (signalChild(sleeper, 0)) said += "\nits child still runs";
    }
    signalChild(sleeper, SIGKILL);
    waitForChild(sleeper);
    return said;
}

// Reads `fd` to its end, or until `boundMs` have passed; false then.
bool readAll(int fd, std::string& out, int boundMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    char buffer[4096];
    while (true) {
        const long left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd readable{fd, POLLIN, 0};
        const int ready = poll(&readable, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return true;
        out.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace

TEST(ChildProcess, AFailedForkFailsTheStartWithItsErrno) {
    const std::string home = makeTempDir("child-nofork");
    ASSERT_EQ(chmod(home.c_str(), 0777), 0);
    // Close-on-exec, so that only the sandbox holds the write end: whatever
    // it runs cannot keep the read below from ending.
    int report[2];
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    // The sandbox's child, left by a sandbox that ends too early, comes to
    // this process, which can then end it by its pid.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0) << std::strerror(errno);
    const pid_t sandbox = fork();
    if (sandbox < 0) prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_GE(sandbox, 0) << "fork failed: " << std::strerror(errno);
    if (sandbox == 0) {
        close(report[0]);
        const std::string said = startWithoutFork(home, report[1]);
        const ssize_t written = write(report[1], said.data(), said.size());
        _exit(written == static_cast<ssize_t>(said.size()) ? 0 : 1);
    }
    close(report[1]);
    // The sandbox ends within a second here, or within its game's 60 s bound.
    std::string said;
    const bool ended = readAll(report[0], said, 180000);
    close(report[0]);
    EXPECT_TRUE(ended) << "the sandbox's report did not end within 180 s: " << said;
    if (!ended) signalChild(sandbox, SIGKILL);
    const int status = waitForChild(sandbox);
    pid_t sleeper = -1;
    if (said.rfind("sleeper ", 0) == 0) {
        const size_t lineEnd = said.find('\n');
        sleeper = static_cast<pid_t>(std::atol(said.c_str() + 8));
        said.erase(0, lineEnd == std::string::npos ? said.size() : lineEnd + 1);
    }
    // A sleeper that is this process's child now outlived its sandbox.
    siginfo_t info{};
    if (sleeper > 0 && waitid(P_PID, sleeper, &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
        ADD_FAILURE() << "the sandbox left its child " << sleeper << " behind";
        signalChild(sleeper, SIGKILL);
        waitForChild(sleeper);
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the sandbox ended with status " << status << (WIFSIGNALED(status) ? " (a signal)" : "") << ": " << said;
    if (said.rfind("skip: ", 0) == 0) GTEST_SKIP() << said.substr(6);
    const std::string why = "fork failed: " + std::string(std::strerror(EAGAIN));
    EXPECT_EQ(said, "pid -1\nexit -1\noutput " + why + "\nfailure the game did not start: " + why +
                        "\nits child still runs");
}

// [SECTION] A case in a process of its own

namespace {
std::string exeOf(pid_t pid) {
    char path[4096];
    const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), path, sizeof(path) - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}
}  // namespace

TEST(ChildProcess, ACaseInItsOwnProcessRunsAloneInAChildOfThisProgram) {
    VQ_RUN_CASE_IN_OWN_PROCESS();
    EXPECT_EQ(::testing::UnitTest::GetInstance()->test_to_run_count(), 1) << "other cases ran in its process";
    EXPECT_EQ(exeOf(getppid()), exeOf(getpid())) << "its process is not a child of this test program";
}

namespace {
// Its failure or its skip is the case's, where the case was started.
void expectOwnProcessOutcome(bool skip) {
    const char* const said = skip ? "a skip in the case's own process" : "a failure in the case's own process";
    ::testing::TestPartResultArray results;
    bool here = true;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        here = caseRanInOwnProcess();
    }
    if (!here) {
        if (skip) GTEST_SKIP() << said;
        ADD_FAILURE() << said;
        return;
    }
    ASSERT_EQ(results.size(), 1);
    const ::testing::TestPartResult& result = results.GetTestPartResult(0);
    EXPECT_EQ(result.skipped(), skip);
    EXPECT_EQ(result.failed(), !skip);
    EXPECT_NE(std::string(result.message()).find(said), std::string::npos) << result.message();
}
}  // namespace

TEST(ChildProcess, ACaseWhoseOwnProcessFailsFails) { expectOwnProcessOutcome(false); }

TEST(ChildProcess, ACaseWhoseOwnProcessSkipsIsSkipped) { expectOwnProcessOutcome(true); }

// [SECTION] A case whose own process is stuck in libjack's deadlock

// libjack 1.9's deadlock at a client's close, made for real: a process-wide
// recursive mutex, as libjack's, is locked by a thread that is then
// cancelled (asynchronously, as jack_client_close cancels the client's
// notification thread) and joined, and then taken in a function named as
// libjack's. The mutex names a thread that has gone as its owner, and the
// lock waits for ever. Unlike libjack's, the function is this program's own
// (with symbols, and local, so that nothing else calls it), and no JACK
// server is involved. Outside any namespace, so that gdb shows it by
// libjack's name. Like libjack's exported close, it stays one function of
// that name in every build: never inlined, and never cloned for its constant
// argument (GCC's -O3 would call a "jack_client_close.constprop" instead).
#if defined(__has_attribute)
#if __has_attribute(noipa)
#define VQ_AS_A_LIBRARY_CALL __attribute__((noipa))
#elif __has_attribute(optnone)
#define VQ_AS_A_LIBRARY_CALL __attribute__((noinline, optnone))
#endif
#endif
#ifndef VQ_AS_A_LIBRARY_CALL
#define VQ_AS_A_LIBRARY_CALL __attribute__((noinline, noclone))
#endif
extern "C" {
static VQ_AS_A_LIBRARY_CALL void jack_client_close(pthread_mutex_t* mutex) {
    pthread_mutex_lock(mutex);
    asm volatile("" ::: "memory");  // not a tail call: the frame stays
    pthread_mutex_unlock(mutex);
}
}

namespace {

// libjack's process-wide mutex.
pthread_mutex_t clientMutex;

struct Holder {
    sem_t locked;
    pid_t tid = -1;
};

void* lockAndWait(void* data) {
    Holder& holder = *static_cast<Holder*>(data);
    pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
    pthread_mutex_lock(&clientMutex);
    holder.tid = static_cast<pid_t>(gettid());
    sem_post(&holder.locked);
    for (;;) pause();
}

// The runs of the case's own process, one line "run" each, and the owner a
// deadlock left ("owner TID").
const char* const runsVariable = "VQ_STUCK_RUNS";

enum class Stuck {
    firstRunOnly,
    everyRun,
    inPause,
    onALiveOwner,
    // Deadlocked on the first run only, after that run reported something.
    afterAFailure,
    afterASanitizerReport,
    // On a lock whose owner has gone, but taken outside jack_client_close:
    // the program's own deadlock.
    outsideTheClose,
};

const char* const plantedFailure = "a failure planted before the deadlock";
const char* const plantedReport =
    "==4242==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010 (planted)";

// In the case's own process: gets stuck as `how` says, or returns.
void getStuck(Stuck how, const std::string& runsFile) {
    const bool firstRun = readFile(runsFile).empty();
    std::ofstream(runsFile, std::ios::app) << "run\n";
    const bool firstRunOnly =
        how == Stuck::firstRunOnly || how == Stuck::afterAFailure || how == Stuck::afterASanitizerReport;
    if (firstRunOnly && !firstRun) return;
    if (how == Stuck::inPause)
        for (;;) pause();
    // What libjack prints on every client open that finds no server: output
    // that is no report.
    std::fprintf(stderr, "Cannot connect to server socket err = No such file or directory\n"
                         "jack server is not running or cannot be started\n");
    if (how == Stuck::afterAFailure) ADD_FAILURE() << plantedFailure;
    if (how == Stuck::afterASanitizerReport) std::fprintf(stderr, "%s\n", plantedReport);
    pthread_mutexattr_t recursive;
    pthread_mutexattr_init(&recursive);
    pthread_mutexattr_settype(&recursive, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&clientMutex, &recursive);
    Holder holder;
    sem_init(&holder.locked, 0, 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, lockAndWait, &holder), 0);
    while (sem_wait(&holder.locked) != 0) {
    }
    if (how != Stuck::onALiveOwner) {
        std::ofstream(runsFile, std::ios::app) << "owner " << holder.tid << "\n";
        pthread_cancel(thread);
        pthread_join(thread, nullptr);
    }
    if (how == Stuck::outsideTheClose)
        pthread_mutex_lock(&clientMutex);
    else
        jack_client_close(&clientMutex);
    ADD_FAILURE() << "the lock was taken";
}

struct StuckCase {
    const char* name;
    Stuck how;
    int runs;
    const char* failure;  // part of the case's one failure; none when null
    const char* shown;    // what that failure also shows, when not null
};

void PrintTo(const StuckCase& c, std::ostream* out) { *out << c.name; }

class CaseStuck : public ::testing::TestWithParam<StuckCase> {};

}  // namespace

// Only libjack's deadlock, with its owner gone, is run once more, once, and
// only after a run that reported nothing before it: another hang is waited
// for to the bound and fails as ever. The bound and the still time are short
// here; the children get stuck at once.
TEST_P(CaseStuck, RunsOnceMoreOnlyAfterLibjacksDeadlock) {
    const StuckCase& c = GetParam();
    if (const char* runs = std::getenv(runsVariable)) {  // the case's own process
        ASSERT_FALSE(caseRanInOwnProcess());
        getStuck(c.how, runs);
        return;
    }
    const bool retried = c.runs == 2;
    const bool toldByGdb = retried || c.how == Stuck::afterAFailure || c.how == Stuck::afterASanitizerReport;
    const std::string cannot = whyGdbCannotAttach(geteuid());
    if (toldByGdb && !cannot.empty()) GTEST_SKIP() << "the deadlock is told by gdb: " << cannot;
    const std::string runsFile = makeTempDir("case-stuck") + "/runs";
    ScopedEnv runs(runsVariable, runsFile.c_str());
    const int boundMs = 12000;
    ::testing::internal::CaptureStderr();
    const std::vector<std::string> failures = failuresOf([&] { EXPECT_TRUE(caseRanInOwnProcess(boundMs, 2000)); });
    const std::string said = ::testing::internal::GetCapturedStderr();
    const std::string ran = readFile(runsFile);

    size_t runCount = 0;
    for (size_t at = ran.find("run\n"); at != std::string::npos; at = ran.find("run\n", at + 1)) ++runCount;
    EXPECT_EQ(runCount, static_cast<size_t>(c.runs)) << ran;
    if (c.failure) {
        ASSERT_EQ(failures.size(), 1u) << said;
        EXPECT_NE(failures[0].find(c.failure), std::string::npos) << failures[0];
        if (c.shown) {
            EXPECT_NE(failures[0].find(c.shown), std::string::npos) << failures[0];
        }
    } else {
        EXPECT_TRUE(failures.empty()) << (failures.empty() ? std::string() : failures[0]) << said;
    }
    const std::string report = "its own process is stuck in libjack's deadlock, not the game's, and is killed; "
                               "the case runs once more in a new process";
    EXPECT_EQ(said.find(report) != std::string::npos, retried) << said;
    // A hang is reported as for any game that outlives its bound.
    const bool hung = c.failure && std::strstr(c.failure, "still running after") != nullptr;
    EXPECT_EQ(said.find("==== a game stalled: the game was still running after the time-out of 12000 ms") !=
                  std::string::npos,
              hung)
        << said;
    if (!toldByGdb) return;
    // The first run's report (or, after what that run reported, the case's
    // failure) names the owner that run's deadlock left, and the stuck
    // thread's backtrace.
    const std::string& told = retried ? said : failures.at(0);
    const size_t owner = ran.find("owner ");
    ASSERT_NE(owner, std::string::npos) << ran;
    const std::string ownerTid = ran.substr(owner + 6, ran.find('\n', owner) - owner - 6);
    EXPECT_NE(told.find("whose owner, thread " + ownerTid + ", is no thread of the process any more"),
              std::string::npos)
        << told;
    EXPECT_NE(told.find(" in jack_client_close"), std::string::npos) << told;
}

INSTANTIATE_TEST_SUITE_P(
    ChildProcess, CaseStuck,
    ::testing::Values(
        StuckCase{"DeadlockedOnItsFirstRunOnly", Stuck::firstRunOnly, 2, nullptr, nullptr},
        StuckCase{"DeadlockedOnEveryRun", Stuck::everyRun, 2,
                  "the case's own process was stuck in libjack's deadlock on its second run too, and was killed",
                  nullptr},
        StuckCase{"HungInPause", Stuck::inPause, 1, "the case's own process was still running after 12 s", nullptr},
        StuckCase{"WaitsInTheCloseForALiveOwner", Stuck::onALiveOwner, 1,
                  "the case's own process was still running after 12 s", nullptr},
        StuckCase{"DeadlockedAfterAFailure", Stuck::afterAFailure, 1,
                  "the case's own process reported a failure and then got stuck in libjack's deadlock, and was "
                  "killed; the case is not run again",
                  plantedFailure},
        StuckCase{"DeadlockedAfterASanitizerReport", Stuck::afterASanitizerReport, 1,
                  "the case's own process reported a sanitizer's report and then got stuck in libjack's deadlock, "
                  "and was killed; the case is not run again",
                  plantedReport},
        StuckCase{"WaitsOutsideTheCloseForAGoneOwner", Stuck::outsideTheClose, 1,
                  "the case's own process was still running after 12 s", nullptr}),
    [](const ::testing::TestParamInfo<StuckCase>& info) { return std::string(info.param.name); });
