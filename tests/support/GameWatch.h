#pragma once
// Between TestSupport.cpp and GameWatch.cpp, not for the tests: the games a
// test program started, and what it says of a game that a test waited for
// too long. The program stops itself before CTest's limit (VQ_TEST_TIMEOUT,
// in seconds, set where the tests are registered), so that a stalled case is
// named, with where its games were, instead of being cut off in silence.

#include <sys/types.h>

#include <functional>
#include <string>

namespace vqtest {

struct StartedGame;

// What /proc/<pid>/stat (or a thread's /proc/<pid>/task/<tid>/stat) says.
struct ProcessStat {
    bool found = false;
    char state = 0;
    pid_t parent = -1;
    unsigned long long startTime = 0;  // clock ticks after boot: with the pid, which process this is
    unsigned long long cpuTicks = 0;   // CPU time used, user and system, in clock ticks
};
ProcessStat readProcessStat(const std::string& statPath);

namespace gamewatch {

// The time the program gives a last report before CTest's limit: enough for
// gdb's backtraces of the program itself and of a game, each attached for
// at most gdbBoundMs; a later gdb gets only what is left of it but the last
// 10 s, in which the program ends.
constexpr int reserveSeconds = 60;
constexpr int gdbBoundMs = 20000;

// On the thread that runs the case: keeps the started game with the case's
// name and its SCOPED_TRACE labels, until it has been waited for.
void started(const StartedGame& game);
void ended(pid_t pid);
// On the thread that runs the case, when a bound of the test support ran out
// with the game still running: prints, on standard error, the case, the ends
// of the game's output and debug log and where its threads are (gdb's
// backtraces only the first time for each game).
void reportStall(const StartedGame& game, const std::string& why);
// Whether the process `pid` (a child of this one) is stuck in libjack's
// deadlock at a client's close: gdb shows a thread inside jack_client_close
// waiting in pthread_mutex_lock on a mutex whose owner is no thread of the
// process any more, and `stillThread` says that thread has used no CPU time
// for a while. The report to print when it is (the thread's backtrace, the
// mutex and its dead owner), "" when it is not or gdb cannot tell (each gdb
// attached for at most gdbBoundMs).
std::string libjackDeadlockOf(pid_t pid, const std::function<bool(pid_t)>& stillThread);
// From main, around the tests: follows which case runs and, with
// VQ_TEST_TIMEOUT set, starts the watch that stops the program
// reserveSeconds before that limit (see GameWatch.cpp).
void begin();
void end();

}  // namespace gamewatch

// In TestSupport.cpp: removes the test run's temporary files, unless
// VQ_KEEP_TEST_FILES is set; false, with a message on standard error, when
// that failed.
bool removeTestFiles();

}  // namespace vqtest
