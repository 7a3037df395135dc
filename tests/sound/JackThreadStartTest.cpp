// libjack's threads on a machine where a new thread waits long for its first
// turn: a probe program, with every new thread held back 1.5 s, opens a JACK
// client where no server runs (libjack starts and, without a server, gives up
// a thread of its own) or on a running server (the harness's, else the test's
// own), and starts threads through the game's thread start.
#include <gtest/gtest.h>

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

// Runs the probe where no JACK server runs, or on the current server.
ProbeRun runProbe(const std::string& mode, bool onServer = false) {
    const std::string outPath = vqtest::makeTempDir("jack-thread-probe") + "/output.txt";
    // glibc fills freed memory with a pattern, so that a thread on freed
    // memory fails at once rather than run on what is left there.
    std::vector<std::string> changes = {vqtest::delayedThreadsPreload(), "JACK_NO_START_SERVER=1",
                                        "MALLOC_PERTURB_=165"};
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
// gives up on its message buffer's thread after about a second and deletes
// the buffer, and the thread then runs on freed memory. If this libjack no
// longer does that, the held-back threads show nothing and the other cases
// prove little.
TEST(JackThreadStart, WithoutItTheHeldBackThreadRunsOnFreedMemory) {
    const ProbeRun run = runProbe("plain");
    ASSERT_NE(run.status, -1) << run.output;
    EXPECT_FALSE(endedWell(run.status)) << "the probe survived libjack's late thread (" << describe(run.status)
                                        << "): this libjack may wait for its threads\n"
                                        << run.output;
}

TEST(JackThreadStart, HeldBackThreadsStart) {
    for (const char* mode : {"creator", "start", "bound"}) {
        SCOPED_TRACE(mode);
        const ProbeRun run = runProbe(mode);
        EXPECT_TRUE(endedWell(run.status)) << describe(run.status) << "\n" << run.output;
    }
}

// A client on a running server starts two threads that libjack waits for
// (its notifications, its process cycle): it opens and activates.
TEST(JackThreadStart, HeldBackThreadsServeAClientOnARunningServer) {
    soundtest::JackServer server(44100, 2, 2, soundtest::JackServer::shareable);
    ASSERT_TRUE(server.running()) << server.failure();
    const ProbeRun run = runProbe("server", true);
    EXPECT_TRUE(endedWell(run.status)) << describe(run.status) << "\n" << run.output;
}

}  // namespace
