#pragma once
// Libraries of the tests' own preloaded into the programs they start:
// threads held back about 1.5 s before they run, as on a very busy machine
// (delay_thread_start.c; the test target defines VQ_DELAY_THREAD_START as its
// path), or a sound start that stalls (stall_in_sound_open.c).

#include <cstdlib>
#include <string>

namespace vqtest {

// The LD_PRELOAD entry for environmentWith, runGame or startGame: `library`
// comes first, and whatever this process preloads (the sanitizer build's
// libraries) follows.
inline std::string preloadFirst(const std::string& library) {
    const char* inherited = std::getenv("LD_PRELOAD");
    std::string entry = "LD_PRELOAD=" + library;
    if (inherited && *inherited) entry += std::string(":") + inherited;
    return entry;
}

#ifdef VQ_DELAY_THREAD_START
inline std::string delayedThreadsPreload() { return preloadFirst(VQ_DELAY_THREAD_START); }
#endif

}  // namespace vqtest
