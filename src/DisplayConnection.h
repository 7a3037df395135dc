#pragma once
// The game's connection to the X server. When the server goes away while the
// game runs, Xlib's default I/O error handler ends the process at once
// (exit 1), so the user's files would never be written. Xlib's handler must
// not return either: the library (and Mesa above it) would go on with
// replies it never got. So the handler ends the game itself, through the
// function given here. Main thread only.

namespace DisplayConnection {

// From now on a broken connection marks the display lost and calls `end`,
// which must not return; when it does, Xlib's own exit follows.
void onLost(void (*end)());
// True once the connection to the X server has broken.
bool isLost();

}  // namespace DisplayConnection
