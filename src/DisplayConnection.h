#pragma once
// The game's connection to the X server. When the server goes away while the
// game runs, Xlib's default I/O error handler ends the process at once
// (exit 1), so the user's files would never be written. Xlib's handler must
// not return either: the library (and Mesa above it) would go on with
// replies it never got. So the handler ends the game itself, through the
// function given here. The same holds when another client destroys the
// game's window: the next request on it fails, and Xlib's default error
// handler ends the process just as abruptly. Main thread only.

struct SDL_Window;

namespace DisplayConnection {

// From now on a broken connection marks the display lost and calls `end`,
// which must not return; when it does, Xlib's own exit follows.
void onLost(void (*end)());
// From now on an X error that says `window` is gone (BadWindow or
// BadDrawable naming it) marks the display lost too, says so on standard
// error and calls the function given to onLost; every other error goes on to
// the handler that was there before (SDL's, which ends in Xlib's). Called
// with the game's window right after SDL made it; the handler goes in at the
// first call.
void watchWindow(SDL_Window* window);
// The game closes its window itself: errors naming it no longer end the game.
void forgetWindow();
// True once the display is not to be used any more: the connection to the X
// server has broken, or the game's window was destroyed under it.
bool isLost();
// True when it was the window that went, not the connection.
bool isWindowGone();

}  // namespace DisplayConnection
