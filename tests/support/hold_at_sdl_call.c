/* Preloaded into the game (LD_PRELOAD) with VQ_HOLD_CALL naming
 * SDL_CreateWindow or SDL_GL_DeleteContext and VQ_HOLD_TOLD and
 * VQ_HOLD_GO_ON set to the paths of two FIFOs, this library holds the game
 * right after SDL has made its window, or right before SDL releases its GL
 * context, while the test does something there (destroys the window): it
 * writes the line
 *   SDL_CreateWindow held
 * (or SDL_GL_DeleteContext) to the first FIFO, then waits until the test
 * writes a byte to the second, and goes on. It holds only a call that comes
 * while the test has the first FIFO open for reading; every other one goes
 * straight through. */
#define _GNU_SOURCE
#include <dlfcn.h>

#include "hold_for_test.h"

typedef void* (*CreateFunction)(const char*, int, int, int, int, unsigned);
typedef void (*DeleteFunction)(void*);

static void holdIfNamed(const char* call, const char* line) {
    const char* named = getenv("VQ_HOLD_CALL");
    if (named && strcmp(named, call) == 0) holdForTheTest("VQ_HOLD_TOLD", "VQ_HOLD_GO_ON", line);
}

void* SDL_CreateWindow(const char* title, int x, int y, int w, int h, unsigned flags) {
    CreateFunction next = (CreateFunction)dlsym(RTLD_NEXT, "SDL_CreateWindow");
    void* window = next ? next(title, x, y, w, h, flags) : NULL;
    if (window) holdIfNamed("SDL_CreateWindow", "SDL_CreateWindow held\n");
    return window;
}

void SDL_GL_DeleteContext(void* context) {
    holdIfNamed("SDL_GL_DeleteContext", "SDL_GL_DeleteContext held\n");
    DeleteFunction next = (DeleteFunction)dlsym(RTLD_NEXT, "SDL_GL_DeleteContext");
    if (next) next(context);
}
