/* Preloaded into the game (LD_PRELOAD) with VQ_CONTEXT_DELETE and
 * VQ_CONTEXT_GO_ON set to the paths of two FIFOs, this library holds the game
 * right before SDL releases a GL context (SDL_GL_DeleteContext: the quit's
 * close of its window begins there), while the test does something there
 * (destroys the window): it writes the line
 *   SDL_GL_DeleteContext called
 * to the first FIFO, then waits until the test writes a byte to the second,
 * and goes on with the release. It holds only a release that comes while the
 * test has the first FIFO open for reading; every other one goes straight
 * through. */
#define _GNU_SOURCE
#include <dlfcn.h>

#include "hold_for_test.h"

typedef void (*DeleteFunction)(void*);

void SDL_GL_DeleteContext(void* context) {
    holdForTheTest("VQ_CONTEXT_DELETE", "VQ_CONTEXT_GO_ON", "SDL_GL_DeleteContext called\n");
    DeleteFunction next = (DeleteFunction)dlsym(RTLD_NEXT, "SDL_GL_DeleteContext");
    if (next) next(context);
}
