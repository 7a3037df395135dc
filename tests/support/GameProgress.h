#pragma once
// For the tests that run the real game and wait for what it does by itself:
// a first start's files, waiting while the game makes progress, and what to
// say when it did not get there.

#include <functional>
#include <string>

#include "TestSupport.h"

namespace vqtest {

// A fresh home for a first start (no keyconfig.txt yet) whose options.txt
// holds two options out of key order.
std::string homeWithTwoOptions(const std::string& label);
// What every quit of such a first start writes: options.txt rewritten in key
// order, with screen shake as the player left it, and keyconfig.txt.
void expectTheUsersFilesSaved(const std::string& home, const std::string& screenShake = "0.5");
// The processor time the process's main thread has used so far, in clock
// ticks (0 when it is gone). Its other threads, the audio one above all, go
// on using some while the main thread is stuck.
unsigned long long mainThreadTime(pid_t pid);
// Polls `found` while the game runs. A loaded machine makes a start slow,
// not silent: the game fails to get there once neither its debug log grew
// nor its main thread used processor time for `stillMs`, and, however busy,
// after a loose overall bound that leaves the test time to say why.
bool pollWhileGoingOn(const StartedGame& game, int stillMs, const std::function<bool()>& found);
// For a game that outlived its X server: which processes its sockets lead
// to (an X server still at the other end means the game never lost it) and
// where each of its threads is, with gdb's backtraces unless a report of the
// test support has given them already.
std::string whereTheGameIs(pid_t pid, bool backtraces);
// For a start that did not get where the test waits: ends the game (by its
// checked pid) and says what it wrote and, when it was still running, where
// it was.
std::string whyNotThere(const StartedGame& game);
// For a game that must end by itself now: waits for its end within a loose
// bound. A game still running at the bound has had its report, backtraces and
// all, and fails the test with where it was.
GameRun endedByItself(const StartedGame& game);

}  // namespace vqtest
