#pragma once
// The game's connection to the X server. Xlib's own handlers end the process
// at once on a broken connection and on any X error (exit 1), so the user's
// files would never be written, and SDL's handler, which Xlib's would follow,
// first sets the display's mode back from inside the call that met the error,
// which can wait for good. So the game decides every error itself:
// - an error about another client's resource (a drag source that quit, say)
//   is logged and play goes on, as is a request the server only refused;
// - the game's window gone (destroyed by another client), in any form the
//   error takes, ends the game: files saved, one line on standard error,
//   exit 1; once the game closes the window itself, such errors are let pass;
// - any other error the game cannot go on from ends it as a broken connection
//   does.
// An I/O error handler must not return either: the library (and Mesa above
// it) would go on with replies it never got. So every end goes through the
// function given to onLost. Main thread only, but where a function says
// otherwise.

struct SDL_Window;

namespace DisplayConnection {

// From now on a broken connection marks the display lost and calls `end`,
// which must not return; when it does, Xlib's own exit follows.
void onLost(void (*end)());
// From now on every X error that reaches Xlib's handler is decided by the
// game; handlers that SDL and Mesa put in around their own calls come and go
// above it. Called right after SDL's video is up, which installs a handler of
// its own.
void decideErrors();
// The game's window, right after SDL made it: errors that say it is gone end
// the game. Before this, an error about a window of the game's is taken for
// the window being made.
void watchWindow(SDL_Window* window);
// Asks the server about the game's window (a round trip): one destroyed
// meanwhile ends the game as watchWindow says, here rather than inside a
// library call that would go on with the answer it never got (SDL's context
// creation reads the window's attributes unchecked and crashes).
void checkWindow();
// The game closes its window itself: errors about it are let pass.
void forgetWindow();
// Right before SDL_Quit, which puts Xlib's own handler back before it closes
// the connection: waits for the server's answer to every request made so far
// (the window's close among them), so that their errors still reach the
// game's handler. Nothing once the display is lost or where SDL made no
// window.
void readPendingErrors();
// True once the display is not to be used any more: the connection to the X
// server has broken, the game's window was destroyed under it, or an error
// came that the game cannot go on from.
bool isLost();
enum class Loss { none, connection, window, error };
// Why the display was given up.
Loss loss();

// Called before SDL makes a full-screen window, which may switch the
// display's mode: notes the mode of each of the screen's outputs, through a
// connection of its own, within a bound.
void noteDesktopMode();
// For an end without SDL's own shut-down (which gives the mode back itself):
// where the display's mode is not the noted one, sets it back, through a
// connection of its own, opened and closed here within a bound. What it did
// goes into the debug log; nothing when no mode was noted.
void giveBackDesktopMode();

// [SECTION] The decision, on what an error says; no X call.

enum class Verdict {
    goOn,        // logged; play goes on
    windowGone,  // the game's window is gone: its end
    letPass,     // about the window the game is closing itself
    cannotGoOn,  // the game's own state on the server is broken: its end
};
struct ErrorFacts {
    int code = 0;                     // the error code
    unsigned long resource = 0;       // the resource id (or value) it names
    unsigned long resourceBase = 0;   // the ids the connection makes are
    unsigned long resourceMask = 0;   //   (id & ~mask) == base
    int glxFirstError = -1;           // GLX's first error code; -1 without GLX
    unsigned long window = 0;         // the game's window while watched
    unsigned long closedWindow = 0;   // the window once the game closes it
};
Verdict decide(const ErrorFacts& facts);

}  // namespace DisplayConnection
