// libjack's threads on a machine where a new thread waits long for its first
// turn: a probe program, with every new thread held back (1.5 s, or past
// libjack's own wait for a new thread), opens a JACK client where no server
// runs (libjack starts and, without a server, gives up a thread of its own)
// or on a running server (the harness's, else the test's own), and starts
// threads through the game's thread start.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "DelayedThreads.h"
#include "SoundTestSupport.h"
#include "TestSupport.h"

namespace {

struct ProbeRun {
    int status = -1;
    std::string output;
};

// libjack waits for a new thread through a count of 1000 sleeps of 1 ms:
// about a second on an idle machine, up to about 5 s measured on 2 cores kept
// busy by 32 other processes, with no bound in time on a busier one. Where
// the probe opens a client without a server, it lets its held threads go once
// the open has returned, so a long hold costs time only where the game's
// start waits for the thread.
// Without the game's start: let go once libjack has stopped waiting; the
// probe tells if libjack's wait outlasted even this hold.
const char* const untilLibjackReturns = "VQ_HOLD_MS=40000";
// With it, held well past libjack's wait, and within the start's 20 s.
const char* const pastLibjacksWait = "VQ_HOLD_MS=10000";

// Runs the probe, with these environment changes, where no JACK server runs
// or on the current server.
ProbeRun runProbe(const std::string& mode, std::vector<std::string> changes, bool onServer = false) {
    const std::string outPath = vqtest::makeTempDir("jack-thread-probe") + "/output.txt";
    // glibc fills freed memory with a pattern, so that a thread on freed
    // memory fails at once rather than run on what is left there.
    changes.insert(changes.end(), {vqtest::delayedThreadsPreload(), "JACK_NO_START_SERVER=1", "MALLOC_PERTURB_=165"});
    if (!onServer) changes.push_back("JACK_DEFAULT_SERVER=vq-no-server-" + std::to_string(getpid()));
    const std::vector<std::string> env = vqtest::environmentWith(changes);
    std::string error;
    ProbeRun run;
    const pid_t pid = vqtest::startProcess({VQ_JACK_THREAD_PROBE, mode}, env, vqtest::Output::replace, outPath, error);
    if (pid < 0) {
        run.output = "the probe did not start: " + error;
        return run;
    }
    run.status = vqtest::waitForChild(pid);
    run.output = vqtest::readFile(outPath);
    return run;
}

std::string describe(int status) {
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    return "status " + std::to_string(status);
}

bool endedWell(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// The probe shows the fault itself: without the game's thread start, libjack
// gives up on its message buffer's thread when the thread has not begun
// within libjack's wait, and deletes the buffer; the thread then runs on
// freed memory. The probe tells that libjack returned before the thread
// began. If this libjack no longer gives up so, the held-back threads show
// nothing and the other cases prove little.
TEST(JackThreadStart, WithoutItTheHeldBackThreadRunsOnFreedMemory) {
    const ProbeRun run = runProbe("plain", {untilLibjackReturns});
    ASSERT_NE(run.status, -1) << run.output;
    EXPECT_NE(run.output.find("before libjack's thread began: libjack stopped waiting for it"), std::string::npos)
        << "libjack did not stop waiting before its thread began\n"
        << run.output;
    // A crash ends it, or the report of a sanitizer that caught one.
    const bool alarmed = WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGALRM;
    EXPECT_FALSE(endedWell(run.status) || alarmed)
        << (alarmed ? "the probe hung until its alarm (" : "the probe survived libjack's late thread (")
        << describe(run.status) << (alarmed ? ")\n" : "): this libjack may wait for its threads\n")
        << run.output;
}

TEST(JackThreadStart, HeldBackThreadsStart) {
    const struct {
        const char* mode;
        std::vector<std::string> hold;
    } cases[] = {{"creator", {pastLibjacksWait}}, {"start", {}}, {"bound", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const ProbeRun run = runProbe(c.mode, c.hold);
        EXPECT_TRUE(endedWell(run.status)) << describe(run.status) << "\n" << run.output;
    }
}

// A client on a running server starts two threads that libjack waits for
// (its notifications, its process cycle): it opens and activates.
TEST(JackThreadStart, HeldBackThreadsServeAClientOnARunningServer) {
    soundtest::JackServer server(44100, 2, 2, soundtest::JackServer::shareable);
    ASSERT_TRUE(server.running()) << server.failure();
    const ProbeRun run = runProbe("server", {}, true);
    EXPECT_TRUE(endedWell(run.status)) << describe(run.status) << "\n" << run.output;
}

}  // namespace
