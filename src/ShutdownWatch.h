#pragma once
// The end of a quit once the player's files are saved: nothing the rest of the
// shut-down does (stopping and releasing the sound library, the window, SDL)
// can lose anything the player set, so nothing in it may keep the game from
// ending. From arm on, a further quit signal (SIGINT, SIGTERM, SIGHUP; one
// that is ignored stays ignored) ends the process at once, and so does a
// shut-down that has not ended within boundSeconds (a sound library that
// never returns, as on a frozen JACK server), the end of the process after
// main returns included (exit-time destructors that hold); each says so in
// the debug log and ends with the exit status of the quit. Main thread.

namespace ShutdownWatch {

// Loose enough for an audio server that stalls for a few seconds.
constexpr unsigned boundSeconds = 20;

// Starts the watch with the status the quit exits with. A later call (after
// SDL_Quit, which may have given the signals their default action back)
// installs the signal handlers again; the bound keeps running from the first.
void arm(int exitStatus);

}  // namespace ShutdownWatch
