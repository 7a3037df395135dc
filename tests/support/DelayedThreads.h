#pragma once
// Threads held back before they run (1.5 s, or the milliseconds VQ_HOLD_MS
// names, unless the program lets them go), as on a very busy machine:
// delay_thread_start.c preloaded into the programs a test starts (the test
// target defines VQ_DELAY_THREAD_START as its path).

#include <string>

#include "TestSupport.h"

namespace vqtest {

#ifdef VQ_DELAY_THREAD_START
// The LD_PRELOAD entry for environmentWith, runGame or startGame.
inline std::string delayedThreadsPreload() { return preloadFirst(VQ_DELAY_THREAD_START); }
#endif

}  // namespace vqtest
