// A test program whose game stalls says so by itself before CTest's limit.
// The probe (StallProbe.cpp), whose game stalls inside ALSA's snd_pcm_open
// during its sound start (in about 2 s, also under AddressSanitizer), runs
// three times at once:
// - with a limit of 80 s, so that its watch stops it after 20 s: what it
//   printed tells where the game was, and when the probe stopped and ended;
// - with a gdb of this test's own first on PATH that may not attach, as
//   where the kernel or a container forbids ptrace: the report gives what
//   /proc shows and why there are no backtraces;
// - with a gdb that, attached to the probe itself, hangs while it holds the
//   probe still: the bound kept outside the probe lets it go on in time.
// The last two with a limit of 65 s, so that their watch stops them after 5 s.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// A probe that outlives this by far did not stop itself.
const int probeBoundMs = 300000;

// What a gdb says where it may not attach.
const char* const cannotAttachGdb =
    "#!/bin/sh\n"
    "echo 'ptrace: Operation not permitted.' >&2\n"
    "echo 'No current process: you must name one.' >&2\n"
    "exit 1\n";

// The real gdb, which, attached to the probe itself (its name in /proc),
// holds it still for 120 s after its commands.
std::string hangingGdb(const std::string& realGdb) {
    return "#!/bin/sh\n"
           "pid=\n"
           "prev=\n"
           "for arg do\n"
           "  if [ \"$prev\" = -p ]; then pid=$arg; fi\n"
           "  prev=$arg\n"
           "done\n"
           "if [ -n \"$pid\" ] && [ \"$(cat \"/proc/$pid/comm\" 2>/dev/null)\" = support_stall_p ]; then\n"
           "  exec '" + realGdb + "' \"$@\" -ex 'shell sleep 120'\n"
           "fi\n"
           "exec '" + realGdb + "' \"$@\"\n";
}

struct ProbeRun {
    int limitSeconds = 0;
    std::string leftOut;  // why this run was not started
    std::string error;    // why it did not start
    pid_t pid = -1;
    std::string outPath;
    bool finished = false;
    int status = -1;
    std::string out;

    // Starts the probe with its limit and, when `gdbScript` is not empty, a
    // gdb of that text first on PATH.
    void start(int limit, const std::string& gdbScript) {
        limitSeconds = limit;
        const std::string dir = vqtest::makeTempDir("stall-report");
        outPath = dir + "/probe-output.txt";
        std::vector<std::string> env = {"VQ_TEST_TIMEOUT=" + std::to_string(limit),
                                        "VQ_PROBE_STALL_FILE=" + dir + "/stalled"};
        if (!gdbScript.empty()) {
            vqtest::writeFile(dir + "/gdb", gdbScript);
            chmod((dir + "/gdb").c_str(), 0755);
            const char* path = std::getenv("PATH");
            env.push_back("PATH=" + dir + (path ? std::string(":") + path : std::string()));
        }
        pid = vqtest::startProcess({VQ_STALL_PROBE, "--gtest_brief=1"}, vqtest::environmentWith(env),
                                   vqtest::Output::replace, outPath, error);
    }
};

// The number after `text` in `out`, -1 when `text` is not there.
long numberAfter(const std::string& out, const std::string& text) {
    const size_t at = out.find(text);
    return at == std::string::npos ? -1 : std::strtol(out.c_str() + at + text.size(), nullptr, 10);
}

// What the watch printed of the program's own threads: from its heading to
// the first game's report.
std::string programSection(const std::string& report) {
    const size_t from = report.find("where this program's threads are:\n");
    if (from == std::string::npos) return std::string();
    const size_t to = report.find("\ngame ", from);
    return report.substr(from, to == std::string::npos ? to : to + 1 - from);
}

class StalledGameReport : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        until = Clock::now() + std::chrono::milliseconds(probeBoundMs);
        plain.start(80, std::string());
        gdbMayNotAttach.start(65, cannotAttachGdb);
        const std::string why = vqtest::whyGdbCannotAttach();
        if (why.empty())
            gdbHangs.start(65, hangingGdb(vqtest::findProgram("gdb")));
        else
            gdbHangs.leftOut = why;
    }
    static void TearDownTestSuite() {
        for (ProbeRun* run : {&plain, &gdbMayNotAttach, &gdbHangs})
            if (run->pid > 0 && !run->finished) vqtest::waitForChildWithin(run->pid, 0);
    }

    // Waits for the probe to end by itself; false, with the test failed, when
    // it did not within the bound.
    static bool finish(ProbeRun& run) {
        if (run.pid <= 0) {
            ADD_FAILURE() << "the probe did not start: " << run.error;
            return false;
        }
        const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        bool killed = false;
        run.status = vqtest::waitForChildWithin(run.pid, static_cast<int>(std::max(0LL, left)), &killed);
        run.finished = true;
        run.out = vqtest::readFile(run.outPath);
        if (killed) ADD_FAILURE() << "the probe did not stop itself:\n" << run.out;
        return !killed;
    }

    // The watch's report in the probe's output, checked for its exit, for a
    // stop at the reserve before the limit, not sooner, and for an end, with
    // every gdb it ran, before the limit; "" when there is none.
    static std::string watchReport(const ProbeRun& run) {
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << "wait status " << run.status << "\n"
                                                                           << run.out;
        const size_t watch = run.out.find("==== support_stall_probe stopped itself after ");
        EXPECT_NE(watch, std::string::npos) << run.out;
        if (watch == std::string::npos) return std::string();
        const std::string report = run.out.substr(watch);
        const long stopped = numberAfter(report, "support_stall_probe stopped itself after ");
        const long ended = numberAfter(report, "==== support_stall_probe fails after ");
        EXPECT_GE(stopped, run.limitSeconds - 60) << report;
        EXPECT_GE(ended, stopped) << report;
        EXPECT_LT(ended, run.limitSeconds) << "CTest would have cut the probe off first:\n" << report;
        return report;
    }

    static Clock::time_point until;
    static ProbeRun plain, gdbMayNotAttach, gdbHangs;
};

Clock::time_point StalledGameReport::until;
ProbeRun StalledGameReport::plain, StalledGameReport::gdbMayNotAttach, StalledGameReport::gdbHangs;

TEST_F(StalledGameReport, NamesTheCaseAndWhereTheGameWasAndEndsBeforeTheLimit) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    ASSERT_TRUE(finish(plain));
    const std::string& out = plain.out;
    const std::string report = watchReport(plain);
    ASSERT_FALSE(report.empty());

    // The limit, the case, the game with its label, its debug log and its
    // threads; then the failure.
    for (const char* part :
         {" s, 60 s before its limit of 80 s (VQ_TEST_TIMEOUT)\n",
          "the case StallProbe.GameThatStallsInItsSoundStart had run for ",
          "s ago in StallProbe.GameThatStallsInItsSoundStart\n", ": the probe's own label\n",
          "its debug log's end:\n", "  | QuorrelApplication: ", "where its threads are:\n",
          " vyrant-quorrel ", " s: the case StallProbe.GameThatStallsInItsSoundStart did not end in time\n"})
        EXPECT_NE(report.find(part), std::string::npos) << part << "\nis not in the report:\n" << report;

    // Only a game in the stall before the reports shows what they say of a
    // stalled game: first the bound that ran out, then the watch.
    const size_t watch = out.find(report);
    ASSERT_EQ(out.find("the probe's game went past its sound start without stalling\n"), std::string::npos) << out;
    const size_t stalled = out.find("the probe's game stalled in snd_pcm_open\n");
    if (stalled == std::string::npos || stalled > watch)
        GTEST_SKIP() << "the probe's game had not reached its stall when the probe stopped itself after "
                     << numberAfter(report, "stopped itself after ")
                     << " s: what a report says of a stalled game went unchecked";
    // The log's end is the last line before the sound start.
    EXPECT_NE(report.find("  | QuorrelApplication: Initialised "), std::string::npos) << report;
    EXPECT_EQ(report.find("Using PortAudioDevice for sound"), std::string::npos) << report;
    const size_t bound = out.find("==== a game stalled: pollWhileRunning's bound of 1000 ms ran out", stalled);
    EXPECT_LT(bound, watch) << out;
    const std::string noGdb = vqtest::whyGdbCannotAttach();
    if (noGdb.empty()) {
        EXPECT_LT(out.find(" snd_pcm_open (", bound), watch) << "gdb's backtraces at the bound:\n" << out;
        EXPECT_NE(report.find(" snd_pcm_open ("), std::string::npos) << "gdb's backtraces at the limit:\n" << report;
    } else {
        std::printf("no backtraces asked for: %s\n", noGdb.c_str());
        EXPECT_NE(report.find("  (no backtraces: "), std::string::npos) << report;
        EXPECT_EQ(out.find("gdb's backtraces:"), std::string::npos) << out;
    }
}

TEST_F(StalledGameReport, SaysWhyWhereGdbMayNotAttach) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    ASSERT_TRUE(finish(gdbMayNotAttach));
    const std::string report = watchReport(gdbMayNotAttach);
    ASSERT_FALSE(report.empty());
    const std::string why =
        "  (no backtraces: gdb cannot attach here: tried on a child of this program, it said "
        "\"ptrace: Operation not permitted.\"";
    const std::string program = programSection(report);
    EXPECT_NE(program.find(" support_stall_p "), std::string::npos) << "/proc's view of the program:\n" << report;
    EXPECT_NE(program.find(why), std::string::npos) << report;
    const size_t game = report.find("where its threads are:\n");
    ASSERT_NE(game, std::string::npos) << report;
    EXPECT_NE(report.find(" vyrant-quorrel ", game), std::string::npos) << "/proc's view of the game:\n" << report;
    EXPECT_NE(report.find(why, game), std::string::npos) << report;
    EXPECT_EQ(gdbMayNotAttach.out.find("gdb's backtraces:"), std::string::npos) << gdbMayNotAttach.out;
}

TEST_F(StalledGameReport, AGdbThatHangsInTheProgramItselfIsStoppedFromOutside) {
    if (!gdbHangs.leftOut.empty()) GTEST_SKIP() << "no gdb here to hang attached: " << gdbHangs.leftOut;
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    ASSERT_TRUE(finish(gdbHangs));
    const std::string report = watchReport(gdbHangs);
    ASSERT_FALSE(report.empty());
    const std::string program = programSection(report);
    EXPECT_NE(program.find("gdb's backtraces:\n"), std::string::npos) << report;
    EXPECT_NE(program.find("watchUntil"), std::string::npos) << "the watch thread's frames:\n" << report;
    EXPECT_NE(program.find("  (gdb was stopped after 20 s)\n"), std::string::npos) << report;
}

}  // namespace
