/*
 * Supports the tests that run the real game: a first start's home and the files it must save,
 * waiting while the game shows progress, and reports for a game that did not get where the test
 * waits. pollWhileGoingOn treats growth of the debug log or of the main thread's processor time as
 * progress. whyNotThere and endedByItself end the game through finishGame, so their reports are
 * gathered first.
 */
#include "GameProgress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "GameWatch.h"
#include "OwnXServer.h"

namespace vqtest {

namespace {
// Both the options.txt written and the one expected back start with these bytes, so the check
// covers that the rewrite keeps them.
const std::string bom = "\xEF\xBB\xBF";
}  // namespace

std::string homeWithTwoOptions(const std::string& label) {
    const std::string home = makeTempDir(label);
    const std::string dir = home + "/.config/Vyrant Quorrel";
    EXPECT_TRUE(makeFolders(dir));
    writeFile(dir + "/options.txt", bom + "screenShake:0.5\nborderFlash:0.25\n");
    return home;
}

void expectTheUsersFilesSaved(const std::string& home, const std::string& screenShake) {
    const std::string dir = home + "/.config/Vyrant Quorrel";
    // Keys come back sorted (borderFlash before screenShake) with CRLF line ends.
    EXPECT_EQ(readFile(dir + "/options.txt"), bom + "borderFlash:0.25\r\nscreenShake:" + screenShake + "\r\n");
    EXPECT_TRUE(fileExists(dir + "/keyconfig.txt"));
}

unsigned long long mainThreadTime(pid_t pid) {
    const std::string p = std::to_string(pid);
    // The task whose id equals the pid is the main thread, so only its ticks count, not the audio
    // thread's.
    return readProcessStat("/proc/" + p + "/task/" + p + "/stat").cpuTicks;
}

bool pollWhileGoingOn(const StartedGame& game, int stillMs, const std::function<bool()>& found) {
    size_t logSize = 0;
    unsigned long long cpu = 0;
    auto lastChange = std::chrono::steady_clock::now();
    const auto giveUp = lastChange + std::chrono::seconds(400);
    while (!found()) {
        // One more look, since the game may have got there just before it ended.
        if (hasEnded(game)) return found();
        const size_t nowLog = readDebugLog(game.home).size();
        const unsigned long long nowCpu = mainThreadTime(game.pid);
        const auto now = std::chrono::steady_clock::now();
        if (now > giveUp) return found();
        // Any growth restarts the still period: with stillMs 3000, three seconds of neither log
        // growth nor CPU ticks give up.
        if (nowLog != logSize || nowCpu != cpu) {
            logSize = nowLog;
            cpu = nowCpu;
            lastChange = now;
        } else if (now - lastChange > std::chrono::milliseconds(stillMs)) {
            return found();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

std::string whereTheGameIs(pid_t pid, bool backtraces) {
    const std::string p = std::to_string(pid);
    // Lines are keyed by their sixth field; the eighth field of the game's own lines names the
    // peers printed after them.
    return "the game's sockets and their peers:\n" +
           capture("ss -xpH 2>/dev/null | awk -v p='pid=" + p +
                   ",' '{line[$6] = $0} $0 ~ p {print; peer[$8] = 1} "
                   "END {for (i in peer) if (i in line) print \"peer: \" line[i]}'") +
           "its threads:\n" + whereThreadsAre(pid, backtraces);
}

std::string whyNotThere(const StartedGame& game) {
    // Gathered before finishGame ends the game.
    const std::string where =
        hasEnded(game) ? std::string("it had ended\n") : whereTheGameIs(game.pid, true);
    const GameRun run = finishGame(game, 0, 0);
    const std::string log = readDebugLog(game.home);
    return "its output:\n" + run.output + "\nits debug log's end:\n" +
           log.substr(log.size() > 3000 ? log.size() - 3000 : 0) + "\n" + where;
}

GameRun endedByItself(const StartedGame& game) {
    pollWhileRunning(game, 60000, [] { return false; });
    const std::string stuck = hasEnded(game) ? std::string() : whereTheGameIs(game.pid, false);
    // A game still running at the bound already has its report and is finished at once.
    GameRun run = finishGame(game, 0, stuck.empty() ? 60000 : 0);
    EXPECT_FALSE(run.timedOut) << stuck;
    return run;
}

}  // namespace vqtest
