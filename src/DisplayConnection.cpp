#include "DisplayConnection.h"

#include <atomic>
#include <cstdio>
#include <string>

#ifdef VQ_HAVE_X11
#include <X11/Xlib.h>
#endif

#include "helper/ApplicationName.h"
#include "helper/UTF8File.h"

namespace {
std::atomic<bool> lost{false};
void (*endGame)() = nullptr;

#ifdef VQ_HAVE_X11
// Runs inside whichever Xlib call met the error (from SDL's event pump, from
// Mesa while it draws or swaps), on the main thread, with that display's lock
// released. Whatever `endGame` runs must stay clear of the X server.
int onIOError(Display* display) {
    lost.store(true);
    std::string name;
    UTF8File::wstringToChar(applicationName, name);
    const char* where = DisplayString(display);
    std::fprintf(stderr, "%s: The connection to the display %s broke; quitting.\n", name.c_str(),
                 where ? where : "");
    if (endGame) endGame();
    return 0;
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

bool isLost() { return lost.load(); }

}  // namespace DisplayConnection
