#pragma once
// A lock through an SDL semaphore of count 1: not recursive, no owner check.

#include "helper/Thread.h"

struct SDL_semaphore;

class SDL2_0CriticalSection : public BackendCritSec {
public:
    class SDL2_0Creator : public BackendCritSec::Creator {
    public:
        std::shared_ptr<BackendCritSec> create() override;
    };
    // The creator the program's entry installs.
    static SDL2_0Creator creator;

    SDL2_0CriticalSection();
    ~SDL2_0CriticalSection() override;
    bool lock() override;
    // An unlock without a lock raises the count above 1.
    void unlock() override;

private:
    SDL_semaphore* semaphore = nullptr;
};
