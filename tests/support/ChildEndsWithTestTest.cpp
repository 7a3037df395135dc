// A process a test starts (a server, the game) ends with the test process,
// also when that is killed, as by CTest's time-out or an interrupted run.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "TestSupport.h"

namespace {

// The state letter and the start time of `pid` (from /proc/<pid>/stat), or
// an empty state when there is no such process.
struct ProcessStat {
    char state = 0;
    unsigned long long startTime = 0;
};
ProcessStat statOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    ProcessStat stat;
    const size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos) return stat;
    std::istringstream rest(line.substr(nameEnd + 2));
    std::string field;
    rest >> stat.state;
    for (int i = 4; i < 22 && rest >> field; ++i) {
    }
    rest >> stat.startTime;
    return stat;
}

// Whether the process that had this start time has ended (gone, a zombie
// nobody reaped yet, or its number taken by another process).
bool ended(pid_t pid, unsigned long long startTime) {
    const ProcessStat now = statOf(pid);
    return now.state == 0 || now.state == 'Z' || now.startTime != startTime;
}

TEST(ChildEndsWithTest, AChildOfAKilledTestProcessGetsItsEndSignal) {
    struct Case {
        int endSignal;
        const char* what;
    };
    for (const Case c : {Case{SIGKILL, "killed"}, Case{SIGTERM, "asked to end, as a JACK server is"}}) {
        SCOPED_TRACE(c.what);
        const std::string dir = vqtest::makeTempDir("child-end");
        const std::string said = dir + "/said";
        // The shell says which signal reached it, where a trap can.
        const std::string ready = dir + "/ready";
        // Its output goes to a file and its wait is bounded, loosely: one
        // that wrongly outlives the test must not hold the test's output.
        const std::string script = "trap 'echo TERM > " + said + "; exit 0' TERM; : > " + ready +
                                   "; i=0; while [ $i -lt 1200 ]; do sleep 0.1; i=$((i+1)); done";
        int pids[2];
        ASSERT_EQ(pipe(pids), 0);
        // A stand-in for the test process: it starts the child as a test
        // does, reports its pid and waits to be killed.
        const pid_t parent = getpid();
        const pid_t standIn = fork();
        ASSERT_GE(standIn, 0);
        if (standIn == 0) {
            // It ends with this process too, when an assertion below leaves
            // the test before killing it.
            if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(1);
            close(pids[0]);
            std::string error;
            const pid_t child = vqtest::startProcess({"sh", "-c", script}, vqtest::environmentWith({}),
                                                     vqtest::Output::replace, dir + "/out", error, c.endSignal);
            const ssize_t wrote = write(pids[1], &child, sizeof child);
            while (wrote == sizeof child) pause();
            _exit(1);
        }
        close(pids[1]);
        pid_t child = -1;
        const ssize_t got = read(pids[0], &child, sizeof child);
        close(pids[0]);
        ASSERT_EQ(got, static_cast<ssize_t>(sizeof child));
        ASSERT_GT(child, 0) << "the stand-in could not start the child";
        const ProcessStat before = statOf(child);
        ASSERT_NE(before.state, 0) << "the child runs";
        for (int i = 0; i < 3000 && !vqtest::fileExists(ready); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(vqtest::fileExists(ready)) << "the child's shell never got to its trap";

        ASSERT_TRUE(vqtest::signalChild(standIn, SIGKILL));
        vqtest::waitForChild(standIn);
        // A hang is the fault here: the bound is loose.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!ended(child, before.startTime) && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(ended(child, before.startTime)) << "the child outlived the process that started it";
        EXPECT_EQ(vqtest::readFile(said), c.endSignal == SIGTERM ? "TERM\n" : "");
    }
}

}  // namespace
