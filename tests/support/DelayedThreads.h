#pragma once
// Programs whose new threads are held back about 1.5 s before they run, as
// on a very busy machine (delay_thread_start.c, preloaded). The test target
// defines VQ_DELAY_THREAD_START as that library's path.

#include <cstdlib>
#include <string>

namespace vqtest {

// The LD_PRELOAD entry for environmentWith, runGame or startGame: the delay
// comes first, and whatever this process preloads (the sanitizer build's
// libraries) follows.
inline std::string delayedThreadsPreload() {
    const char* inherited = std::getenv("LD_PRELOAD");
    std::string entry = std::string("LD_PRELOAD=") + VQ_DELAY_THREAD_START;
    if (inherited && *inherited) entry += std::string(":") + inherited;
    return entry;
}

}  // namespace vqtest
