// A test program whose game stalls says so by itself before CTest's limit:
// the probe (StallProbe.cpp) runs with a limit of 80 s, so that it stops
// itself after 20 s (its game reaches the stall in about 2 s, also under
// AddressSanitizer). Its game stalls inside ALSA's snd_pcm_open during its
// sound start; what the probe printed tells where the game was.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "TestSupport.h"

namespace {

// A probe that outlives this by far did not stop itself.
const int probeBoundMs = 300000;

TEST(StalledGameReport, NamesTheCaseAndWhereTheGameWasAndStopsBeforeTheLimit) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    const std::string dir = vqtest::makeTempDir("stall-report");
    const std::string outPath = dir + "/probe-output.txt", mark = dir + "/stalled";
    std::string error;
    const pid_t probe = vqtest::startProcess({VQ_STALL_PROBE, "--gtest_brief=1"},
                                             vqtest::environmentWith({"VQ_TEST_TIMEOUT=80", "VQ_PROBE_MARK=" + mark}),
                                             vqtest::Output::replace, outPath, error);
    ASSERT_GT(probe, 0) << error;
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(probeBoundMs);
    while (waitpid(probe, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= until) {
            vqtest::signalChild(probe, SIGKILL);
            status = vqtest::waitForChild(probe);
            FAIL() << "the probe did not stop itself:\n" << vqtest::readFile(outPath);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::string out = vqtest::readFile(outPath);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "wait status " << status << "\n" << out;

    // The watch's report: the limit, the case, the game with its label, its
    // debug log and its threads; then the failure.
    const size_t watch = out.find("support_stall_probe stopped itself after ");
    ASSERT_NE(watch, std::string::npos) << out;
    const std::string report = out.substr(watch);
    for (const char* part :
         {" s, 60 s before its limit of 80 s (VQ_TEST_TIMEOUT)\n",
          "the case StallProbe.GameThatStallsInItsSoundStart had run for ",
          "s ago in StallProbe.GameThatStallsInItsSoundStart\n", ": the probe's own label\n",
          "its debug log's end:\n", "  | QuorrelApplication: ", "where its threads are:\n",
          " vyrant-quorrel ", "support_stall_probe fails: the case StallProbe.GameThatStallsInItsSoundStart did not "
                              "end in time\n"})
        EXPECT_NE(report.find(part), std::string::npos) << part << "\nis not in the report:\n" << report;

    // Once the game was in the stall before the reports, they show it there:
    // first the bound that ran out, then the watch.
    const size_t stalled = out.find("the probe's game stalled in snd_pcm_open\n");
    if (stalled == std::string::npos || stalled > watch) {
        std::printf("the probe's game had not reached its stall when the probe stopped itself\n");
        return;
    }
    // The log's end is the last line before the sound start.
    EXPECT_NE(report.find("  | QuorrelApplication: Initialised "), std::string::npos) << report;
    EXPECT_EQ(report.find("Using PortAudioDevice for sound"), std::string::npos) << report;
    const size_t bound = out.find("==== a game stalled: pollWhileRunning's bound of 1000 ms ran out", stalled);
    EXPECT_LT(bound, watch) << out;
    if (!vqtest::findProgram("gdb").empty()) {
        EXPECT_LT(out.find(" snd_pcm_open (", bound), watch) << "gdb's backtraces at the bound:\n" << out;
        EXPECT_NE(report.find(" snd_pcm_open ("), std::string::npos) << "gdb's backtraces at the limit:\n" << report;
    }
}

}  // namespace
