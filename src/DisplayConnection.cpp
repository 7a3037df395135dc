#include "DisplayConnection.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <utility>

#include <SDL.h>
#include <SDL_syswm.h>

#ifdef VQ_HAVE_X11
#include <X11/Xlib.h>
#endif

#include "helper/ApplicationName.h"
#include "helper/UTF8File.h"

namespace {
std::atomic<bool> lost{false};
std::atomic<bool> windowGone{false};
void (*endGame)() = nullptr;

#ifdef VQ_HAVE_X11
// The game's window and its connection, as SDL made them; 0 while there is
// none or once the game closes it itself.
Display* watchedDisplay = nullptr;
Window watchedWindow = 0;
XErrorHandler previousHandler = nullptr;
bool handlerInstalled = false;

// One line on standard error: "<name>: <what> <display> <happened>; quitting."
void say(Display* display, const char* what, const char* happened) {
    std::string name;
    UTF8File::wstringToChar(applicationName, name);
    const char* where = DisplayString(display);
    std::fprintf(stderr, "%s: %s %s %s; quitting.\n", name.c_str(), what, where ? where : "", happened);
}

// Runs inside whichever Xlib call met the error (from SDL's event pump, from
// Mesa while it draws or swaps), on the main thread, with that display's lock
// released. Whatever `endGame` runs must stay clear of the X server.
int onIOError(Display* display) {
    lost.store(true);
    say(display, "The connection to the display", "broke");
    if (endGame) endGame();
    return 0;
}

// Runs inside the Xlib call that read the error, as onIOError does. A window
// destroyed by another client leaves its id naming nothing: each request on
// it fails, SDL's on the window as well as Mesa's on it as a drawable (the
// MIT-SHM put of its swap). The connection is whole, but the call that read
// the error is still under way (Mesa's swap around it): a request made from
// here would wait for good on the reply that call is reading, so the end that
// follows makes none, as after a broken connection.
int onError(Display* display, XErrorEvent* error) {
    const bool onTheWindow = watchedWindow != 0 && display == watchedDisplay && error->resourceid == watchedWindow &&
                             (error->error_code == BadWindow || error->error_code == BadDrawable);
    if (onTheWindow) {
        // Once said, later errors on the window are let pass.
        if (windowGone.exchange(true)) return 0;
        lost.store(true);
        say(display, "The game's window on the display", "was destroyed");
        if (endGame) endGame();
        // Returned: the game had ended already; the error goes on as any other.
    }
    return previousHandler ? previousHandler(display, error) : 0;
}
#endif
}  // namespace

namespace DisplayConnection {

void onLost(void (*end)()) {
    endGame = end;
#ifdef VQ_HAVE_X11
    XSetIOErrorHandler(onIOError);
#endif
}

void watchWindow(SDL_Window* window) {
#if defined(VQ_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    // The id first: from the handler's first call on, an error may name it.
    watchedDisplay = info.info.x11.display;
    watchedWindow = info.info.x11.window;
    if (!std::exchange(handlerInstalled, true)) previousHandler = XSetErrorHandler(onError);
#else
    (void)window;
#endif
}

void forgetWindow() {
#ifdef VQ_HAVE_X11
    watchedWindow = 0;
#endif
}

bool isLost() { return lost.load(); }

bool isWindowGone() { return windowGone.load(); }

}  // namespace DisplayConnection
