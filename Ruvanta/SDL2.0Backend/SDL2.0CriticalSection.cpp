/*
 * Implements the backend lock with an SDL semaphore created at count 1. lock waits until the count
 * is positive and lowers it, and unlock raises it again. If creation fails, unlock does nothing
 * and lock returns false.
 */
#include "SDL2.0Backend/SDL2.0CriticalSection.h"

#include <SDL.h>

#include "helper/DebugFile.h"

SDL2_0CriticalSection::SDL2_0Creator SDL2_0CriticalSection::creator;

std::shared_ptr<BackendCritSec> SDL2_0CriticalSection::SDL2_0Creator::create() {
    return std::make_shared<SDL2_0CriticalSection>();
}

SDL2_0CriticalSection::SDL2_0CriticalSection() : semaphore(SDL_CreateSemaphore(1)) {
    if (!semaphore) RVT_LOG(L"SDL1.2CriticalSection: Could not create semaphore!");
}

SDL2_0CriticalSection::~SDL2_0CriticalSection() {
    if (semaphore) SDL_DestroySemaphore(semaphore);
}

bool SDL2_0CriticalSection::lock() { return semaphore && SDL_SemWait(semaphore) == 0; }

void SDL2_0CriticalSection::unlock() {
    if (semaphore) SDL_SemPost(semaphore);
}
