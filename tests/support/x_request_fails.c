/* Preloaded into the game (LD_PRELOAD) with VQ_X_REQUEST_FAILS set, this
 * library makes one X request of the game's own fail, once, right before
 * its 200th buffer swap (SDL_GL_SwapWindow), on the game's connection:
 *   "refused"  the input focus set on a window of the game's that is not
 *              mapped: the server refuses it (BadMatch), nothing changes
 *   "missing"  a pixmap of the game's freed that was never made: the server
 *              has no such resource of the game's (BadPixmap)
 * It says so on standard error first, in a line of its own:
 *   x_request_fails: refused
 * and waits for the server's answer (XSync), so the game's error handler
 * decides the error inside this call. And with
 *   "closed"   right after SDL has destroyed the window (SDL_DestroyWindow),
 *              the window unmapped once more, as a request of the window's
 *              close that meets it gone: the answer is not waited for, so
 *              it is still to come when SDL closes its connection. */
#define _GNU_SOURCE
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef void (*SwapFunction)(SDL_Window*);

static void failOneRequest(SDL_Window* window) {
    static int swaps;
    const char* kind = getenv("VQ_X_REQUEST_FAILS");
    if (!kind || ++swaps != 200) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    fprintf(stderr, "x_request_fails: %s\n", kind);
    if (strcmp(kind, "refused") == 0) {
        Window unmapped = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XSetInputFocus(display, unmapped, RevertToParent, CurrentTime);
        XSync(display, False);
        XDestroyWindow(display, unmapped);
    } else if (strcmp(kind, "missing") == 0) {
        XFreePixmap(display, XAllocID(display));
    }
    XSync(display, False);
}

void SDL_GL_SwapWindow(SDL_Window* window) {
    failOneRequest(window);
    SwapFunction next = (SwapFunction)dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    if (next) next(window);
}

typedef void (*DestroyFunction)(SDL_Window*);

void SDL_DestroyWindow(SDL_Window* window) {
    const char* kind = getenv("VQ_X_REQUEST_FAILS");
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    const int closed = kind && strcmp(kind, "closed") == 0 && window && SDL_GetWindowWMInfo(window, &info) &&
                       info.subsystem == SDL_SYSWM_X11;
    DestroyFunction next = (DestroyFunction)dlsym(RTLD_NEXT, "SDL_DestroyWindow");
    if (next) next(window);
    if (!closed) return;
    fprintf(stderr, "x_request_fails: %s\n", kind);
    XUnmapWindow(info.info.x11.display, info.info.x11.window);
    XFlush(info.info.x11.display);
}
