/* Preloaded into the game (LD_PRELOAD) with VQ_STREAM_STOPPED and
 * VQ_STREAM_GO_ON set to the paths of two FIFOs, this library holds the game
 * right after PortAudio's Pa_StopStream has returned, while the test does
 * something there (ends the game's JACK server): it writes the line
 *   Pa_StopStream returned
 * to the first FIFO, then waits until the test writes a byte to the second,
 * and returns what Pa_StopStream did. It holds only a stop that comes while
 * the test has the first FIFO open for reading; every other stop, and every
 * stop without the variables, goes straight through. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

typedef int (*StopFunction)(void*);

/* paInternalError, for a call whose PortAudio cannot be found. */
static const int notFound = -9986;

static void holdForTheTest(void) {
    const char* stopped = getenv("VQ_STREAM_STOPPED");
    const char* goOn = getenv("VQ_STREAM_GO_ON");
    if (!stopped || !*stopped || !goOn || !*goOn) return;
    /* An open that does not wait: it fails (ENXIO) while the test is not
     * reading, so that stop is not the one the test waits for. */
    const int told = open(stopped, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (told < 0) return;
    static const char line[] = "Pa_StopStream returned\n";
    ssize_t unused = write(told, line, sizeof(line) - 1);
    (void)unused;
    close(told);
    int answer;
    while ((answer = open(goOn, O_RDONLY | O_CLOEXEC)) < 0 && errno == EINTR) {
    }
    if (answer < 0) return;
    char byte;
    while (read(answer, &byte, 1) < 0 && errno == EINTR) {
    }
    close(answer);
}

int Pa_StopStream(void* stream) {
    StopFunction next = (StopFunction)dlsym(RTLD_NEXT, "Pa_StopStream");
    const int result = next ? next(stream) : notFound;
    holdForTheTest();
    return result;
}
