#pragma once
// The threads of the JACK library. libjack waits about a second for a thread
// it starts to run and then gives up, freeing the object that thread is about
// to run on (every client open that finds no server does so with its message
// buffer); on a busy machine a new thread can wait longer than that for its
// first turn, and it then runs on freed memory. Through this start, libjack's
// threads are already running when libjack begins to wait for them. It is
// process-wide: it serves every JACK client of the process, PortAudio's JACK
// host API and ALSA's jack plugin alike.

#include <pthread.h>

#include <chrono>

namespace JackThreadStart {

// How long a start waits for its thread before it gives up.
constexpr std::chrono::milliseconds defaultBound{20000};

// Makes libjack start its threads through startThread (with the default
// bound); harmless to call again. Call it before the first JACK client opens.
void install();

// pthread_create with these attributes that returns only once the new thread
// runs, and pthread_create's error when it fails. When the thread has not
// begun within `bound`, it is detached and will end without calling
// `routine`, and EAGAIN is returned, as for a thread that could not be made.
int startThread(pthread_t* thread, const pthread_attr_t* attr, void* (*routine)(void*), void* arg,
                std::chrono::milliseconds bound = defaultBound);

}  // namespace JackThreadStart
