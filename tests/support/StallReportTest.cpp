// A test program whose game stalls says so by itself before CTest's limit.
// The probe (StallProbe.cpp), whose game stalls inside ALSA's snd_pcm_open
// during its sound start (in about 2 s, also under AddressSanitizer), runs
// four times at once:
// - with a limit of 80 s, so that its watch stops it after 20 s: what it
//   printed tells where the game was, and when the probe stopped and ended;
// - with a gdb of this test's own first on PATH that may not attach, as
//   where the kernel or a container forbids ptrace: the report gives what
//   /proc shows and why there are no backtraces;
// - with a gdb that, attached to the probe itself, hangs while it holds the
//   probe still: the bound kept outside the probe lets it go on in time;
// - when root, without CAP_SYS_PTRACE (as in a container's default set),
//   with its game run as the ordinary user: gdb may attach to root's
//   processes but not to the game, and the report says why it has no
//   backtraces of the game.
// The last three with a limit of 65 s, so that their watch stops them after
// 5 s.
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
    // gdb of that text first on PATH; the probe's own command goes after
    // `before` and takes the environment entries `extraEnv`.
    void start(int limit, const std::string& gdbScript, const std::vector<std::string>& before = {},
               const std::vector<std::string>& extraEnv = {}) {
        limitSeconds = limit;
        const std::string dir = vqtest::makeTempDir("stall-report");
        outPath = dir + "/probe-output.txt";
        std::vector<std::string> env = {"VQ_TEST_TIMEOUT=" + std::to_string(limit)};
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        if (!gdbScript.empty()) {
            vqtest::writeFile(dir + "/gdb", gdbScript);
            chmod((dir + "/gdb").c_str(), 0755);
            const char* path = std::getenv("PATH");
            env.push_back("PATH=" + dir + (path ? std::string(":") + path : std::string()));
        }
        std::vector<std::string> argv = before;
        argv.insert(argv.end(), {VQ_STALL_PROBE, "--gtest_brief=1"});
        pid = vqtest::startProcess(argv, vqtest::environmentWith(env), vqtest::Output::replace, outPath, error);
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

// The last `count` lines of `text`, whose last line ends in a newline.
std::string lastLinesOf(const std::string& text, int count) {
    size_t from = text.size();
    for (int i = 0; i <= count && from != std::string::npos && from > 0; ++i) from = text.rfind('\n', from - 1);
    return from == std::string::npos ? text : text.substr(from + 1);
}

// The command that runs a program without CAP_SYS_PTRACE, as root; none
// (with the reason in `why`) where this is not root or setpriv cannot drop it.
std::vector<std::string> withoutPtrace(std::string& why) {
    if (!vqtest::runningAsRoot()) {
        why = "the game runs as another user only when the tests run as root";
        return {};
    }
    const std::vector<std::string> drop = {"setpriv", "--bounding-set", "-sys_ptrace", "--"};
    std::vector<std::string> tried = drop;
    tried.push_back("true");
    std::string error;
    const int status = vqtest::waitForChild(
        vqtest::startProcess(tried, vqtest::environmentWith({}), vqtest::Output::inherit, std::string(), error));
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why = "setpriv cannot drop CAP_SYS_PTRACE here" + (error.empty() ? std::string() : ": " + error);
        return {};
    }
    return drop;
}

class StalledGameReport : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        until = Clock::now() + std::chrono::milliseconds(probeBoundMs);
        plain.start(80, std::string());
        gdbMayNotAttach.start(65, cannotAttachGdb);
        const std::string why = vqtest::whyGdbCannotAttach(geteuid());
        if (why.empty())
            gdbHangs.start(65, hangingGdb(vqtest::findProgram("gdb")));
        else
            gdbHangs.leftOut = why;
        const std::vector<std::string> drop = withoutPtrace(noPtrace.leftOut);
        if (!drop.empty()) noPtrace.start(65, std::string(), drop, {"VQ_PROBE_AS_ORDINARY_USER=1"});
    }
    static void TearDownTestSuite() {
        for (ProbeRun* run : {&plain, &gdbMayNotAttach, &gdbHangs, &noPtrace})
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
    static ProbeRun plain, gdbMayNotAttach, gdbHangs, noPtrace;
};

Clock::time_point StalledGameReport::until;
ProbeRun StalledGameReport::plain, StalledGameReport::gdbMayNotAttach, StalledGameReport::gdbHangs,
    StalledGameReport::noPtrace;

TEST_F(StalledGameReport, NamesTheCaseAndWhereTheGameWasAndEndsBeforeTheLimit) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    ASSERT_TRUE(finish(plain));
    const std::string& out = plain.out;
    // A game that crashed at its start, or without the stall's preload, fails.
    ASSERT_EQ(out.find("the probe's game ended before its stall"), std::string::npos) << out;
    ASSERT_EQ(out.find("the probe's game went past its sound start without stalling\n"), std::string::npos) << out;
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
    // stalled game: first the bound that ran out, then the watch. A game
    // still on its way there when the probe stopped itself (still running,
    // short of its sound start) leaves that unchecked.
    const size_t watch = out.find(report);
    const size_t stalled = out.find("the probe's game stalled in snd_pcm_open\n");
    if (stalled == std::string::npos || stalled > watch) {
        ASSERT_EQ(report.find("no game it started was still running\n"), std::string::npos) << report;
        ASSERT_EQ(report.find("Using PortAudioDevice for sound"), std::string::npos) << report;
        const size_t log = report.find("its debug log's end:\n");
        // Its last entry: its text, then where it was written.
        GTEST_SKIP() << "the probe's game had not reached its stall when the probe stopped itself after "
                     << numberAfter(report, "stopped itself after ")
                     << " s: what a report says of a stalled game went unchecked; the game's debug log ended:\n"
                     << lastLinesOf(report.substr(0, report.find("where its threads are:\n", log)), 2);
    }
    // The log's end is the last line before the sound start.
    EXPECT_NE(report.find("  | QuorrelApplication: Initialised "), std::string::npos) << report;
    EXPECT_EQ(report.find("Using PortAudioDevice for sound"), std::string::npos) << report;
    const size_t bound = out.find("==== a game stalled: pollWhileRunning's bound of 1000 ms ran out", stalled);
    EXPECT_LT(bound, watch) << out;
    const std::string noGdb = vqtest::whyGdbCannotAttach(geteuid());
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

// The game's report, at the bound and at the limit, says why it has no
// backtraces: tried on a child of root's own, gdb would attach, and the
// report would give gdb's error as its backtraces.
TEST_F(StalledGameReport, WithoutPtraceSaysWhyTheOrdinaryUsersGameHasNoBacktraces) {
    if (!noPtrace.leftOut.empty()) GTEST_SKIP() << noPtrace.leftOut;
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    ASSERT_TRUE(finish(noPtrace));
    const std::string& out = noPtrace.out;
    ASSERT_EQ(out.find("the probe's game ended before its stall"), std::string::npos) << out;
    const std::string report = watchReport(noPtrace);
    ASSERT_FALSE(report.empty());
    const std::string why = "  (no backtraces: gdb cannot attach here: tried on a child of this program that runs as "
                            "uid " + std::to_string(vqtest::ordinaryUserId) + ", it said \"ptrace: Operation not "
                            "permitted.\"; this program lacks CAP_SYS_PTRACE)\n";
    // What each report says of the game, at the bound where it stalled before
    // and at the limit: from its heading to the report's next line of its
    // own (the bound's report may come out amid the watch's).
    ASSERT_NE(report.find("\ngame "), std::string::npos) << "no game still running at the limit:\n" << report;
    for (size_t game = out.find("\ngame "); game != std::string::npos; game = out.find("\ngame ", game + 1)) {
        const size_t end = out.find("\n==== ", game);
        const std::string said = out.substr(game, end == std::string::npos ? end : end + 1 - game);
        EXPECT_NE(said.find(why), std::string::npos) << said;
        EXPECT_EQ(said.find("gdb's backtraces:"), std::string::npos) << said;
    }
}

}  // namespace
