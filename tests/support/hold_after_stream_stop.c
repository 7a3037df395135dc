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

#include "hold_for_test.h"

typedef int (*StopFunction)(void*);

/* paInternalError, for a call whose PortAudio cannot be found. */
static const int notFound = -9986;

int Pa_StopStream(void* stream) {
    StopFunction next = (StopFunction)dlsym(RTLD_NEXT, "Pa_StopStream");
    const int result = next ? next(stream) : notFound;
    holdForTheTest("VQ_STREAM_STOPPED", "VQ_STREAM_GO_ON", "Pa_StopStream returned\n");
    return result;
}
