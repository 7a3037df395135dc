/*
 * Runs a backend thread through SDL. start creates the SDL thread only while no handle is held;
 * later calls just report that one exists. waitToFinish joins the thread and clears the handle, so
 * the object can be started again. The creator's sleep is SDL_Delay.
 */
#include "SDL2.0Backend/SDL2.0Thread.h"

#include <SDL.h>

#include "helper/DebugFile.h"

SDL2_0Thread::SDL2_0Creator SDL2_0Thread::creator;

std::shared_ptr<BackendThread> SDL2_0Thread::SDL2_0Creator::create() {
    return std::make_shared<SDL2_0Thread>();
}

void SDL2_0Thread::SDL2_0Creator::sleep(unsigned int milliseconds) { SDL_Delay(milliseconds); }

// Destroying a started thread blocks until its entry function returns.
SDL2_0Thread::~SDL2_0Thread() {
    if (handle) waitToFinish();
}

bool SDL2_0Thread::start(Entry entry, const std::string& name, void* data) {
    if (!handle) {
        handle = SDL_CreateThread(entry, name.c_str(), data);
        if (!handle) RVT_LOG(L"SDL1.2Thread: Could not create thread.");
    }
    return handle != nullptr;
}

void SDL2_0Thread::waitToFinish() {
    if (!handle) {
        RVT_LOG(L"SDL1.2Thread: Calling waitToFinish() on a non-existent thread.");
        return;
    }
    SDL_WaitThread(handle, nullptr);
    handle = nullptr;
}
