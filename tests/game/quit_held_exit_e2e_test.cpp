// The real game whose process holds at its very end: a preloaded library's
// destructor (hold_at_exit.c) holds inside exit() for 25 s, after the game's
// own exit-time destructors have run. The quit's bound (20 s from the save),
// or a further quit signal, must still end the game with the status of the
// quit and its entry whole in the debug log: the handlers may use nothing
// that exit() has torn down by then. What the game did is told by its log
// and its output; the time bound only catches a game that never ends.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <regex>
#include <string>

#include "TestSupport.h"
#include "game_run_support.h"

namespace {

// From the quit to the end: the bound, and the hold's end a few seconds later
// should the game wait for it, far inside.
const int endBoundMs = 120000;
const char* const holdBegan = "hold_at_exit: the end of the process holds for";
const char* const holdOver = "hold_at_exit: the hold is over";
const std::string boundMessage =
    "QuorrelMain: The shut-down did not end within 20 s of saving the player's files; the game ends without it.";
const std::string signalMessage =
    "QuorrelMain: A quit signal came after the player's files were saved; the game ends now.";

struct Row {
    const char* what;
    bool secondSignal;  // a second SIGTERM once the process holds
    const std::string& entry;  // the message of the entry that ends the log
    const std::string& absent;
};

std::string tail(const std::string& text) { return text.substr(text.size() > 3000 ? text.size() - 3000 : 0); }

TEST(QuitHeldAtExit, TheGameEndsWithTheQuitsStatusAndItsEntryWhole) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    const Row rows[] = {
        {"the bound ends it", false, boundMessage, signalMessage},
        {"a second SIGTERM ends it", true, signalMessage, boundMessage},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string home = vqtest::makeTempDir("quit-held-exit");
        vqtest::StartedGame game =
            vqtest::startGame({"--window", "--width", "640", "--height", "360", "--debug"}, home,
                              {vqtest::preloadFirst(VQ_HOLD_AT_EXIT)});
        if (game.pid <= 0) continue;  // the failure says why
        EXPECT_TRUE(vqtest::pollWhileRunning(game, vqtest::startBound, [&] {
            return vqtest::readDebugLog(home).find(vqtest::titleScreenLine) != std::string::npos;
        })) << vqtest::readFile(game.outPath);
        vqtest::signalChild(game.pid, SIGTERM);
        if (row.secondSignal) {
            EXPECT_TRUE(vqtest::pollWhileRunning(game, endBoundMs, [&] {
                return vqtest::readFile(game.outPath).find(holdBegan) != std::string::npos;
            })) << "the process never held at its end";
            vqtest::signalChild(game.pid, SIGTERM);
        }
        const vqtest::GameRun run = vqtest::finishGame(game, 0, endBoundMs);
        const std::string log = vqtest::readDebugLog(home);

        EXPECT_NE(run.output.find(holdBegan), std::string::npos)
            << "the process never held at its end, so this checked nothing\n" << run.output;
        EXPECT_EQ(run.output.find(holdOver), std::string::npos) << "the game waited for the hold's end";
        EXPECT_EQ(run.output.find("Sanitizer"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("runtime error"), std::string::npos) << run.output;
        EXPECT_FALSE(run.timedOut) << "the game did not end within " << endBoundMs << " ms";
        EXPECT_EQ(run.exitCode, 0) << "-1: ended by a signal\n" << run.output;
        // The entry once, the last in the log, in the log's own format.
        EXPECT_EQ(vqtest::countOf(log, row.entry), 1u) << tail(log);
        EXPECT_EQ(vqtest::countOf(log, row.absent), 0u) << tail(log);
        const std::string head = row.entry + "\r\n" + std::string(10, '\t') + "(src\\ShutdownWatch.cpp  line:";
        const size_t at = log.rfind(row.entry);
        const std::string last = at == std::string::npos ? std::string() : log.substr(at);
        const bool whole = last.rfind(head, 0) == 0 &&
                           std::regex_match(last.substr(head.size()), std::regex("[0-9]+\\)\r\n\r\n"));
        EXPECT_TRUE(whole) << tail(log);
    }
}

}  // namespace
