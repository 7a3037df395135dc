#pragma once
// Threads and delays through SDL.

#include "helper/Thread.h"

struct SDL_Thread;

class SDL2_0Thread : public BackendThread {
public:
    class SDL2_0Creator : public BackendThread::Creator {
    public:
        std::shared_ptr<BackendThread> create() override;
        void sleep(unsigned int milliseconds) override;
    };
    // The creator the program's entry installs.
    static SDL2_0Creator creator;

    ~SDL2_0Thread() override;
    bool start(Entry entry, const std::string& name, void* data) override;
    void waitToFinish() override;

private:
    SDL_Thread* handle = nullptr;
};
