/* For the preloads that hold the game at one call while the test acts: with
 * `toldVariable` and `goOnVariable` naming two FIFOs, writes `line` to the
 * first, then waits until the test writes a byte to the second. It holds only
 * while the test has the first FIFO open for reading; otherwise, and without
 * the variables, it returns at once. */
#ifndef VQ_HOLD_FOR_TEST_H
#define VQ_HOLD_FOR_TEST_H

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void holdForTheTest(const char* toldVariable, const char* goOnVariable, const char* line) {
    const char* told = getenv(toldVariable);
    const char* goOn = getenv(goOnVariable);
    if (!told || !*told || !goOn || !*goOn) return;
    /* An open that does not wait: it fails (ENXIO) while the test is not
     * reading, so that call is not the one the test waits for. */
    const int fifo = open(told, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fifo < 0) return;
    ssize_t unused = write(fifo, line, strlen(line));
    (void)unused;
    close(fifo);
    int answer;
    while ((answer = open(goOn, O_RDONLY | O_CLOEXEC)) < 0 && errno == EINTR) {
    }
    if (answer < 0) return;
    char byte;
    while (read(answer, &byte, 1) < 0 && errno == EINTR) {
    }
    close(answer);
}

#endif
