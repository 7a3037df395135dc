/* Preloaded into the game (LD_PRELOAD), this library makes the end of the
 * process take long, as a library whose exit-time destructor waits on
 * something does: its destructor, which runs inside exit() after the game's
 * own exit-time destructors, holds for holdSeconds and cannot be cut short by
 * a signal that returns. It says so on standard error, each in a line of its
 * own, when the hold begins and, should the process still run then, when it
 * ends:
 *   hold_at_exit: the end of the process holds for 25 s
 *   hold_at_exit: the hold is over */
#define _GNU_SOURCE
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static const int holdSeconds = 25;

static void say(const char* line) {
    ssize_t unused = write(STDERR_FILENO, line, strlen(line));
    (void)unused;
}

__attribute__((destructor)) static void holdAtExit(void) {
    char line[80];
    snprintf(line, sizeof(line), "hold_at_exit: the end of the process holds for %d s\n", holdSeconds);
    say(line);
    struct timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += holdSeconds;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, NULL) == EINTR) {
    }
    say("hold_at_exit: the hold is over\n");
}
