/*
 * Starts a pthread and returns only once that thread runs, or gives it up after a bound.
 * startThread creates the thread on beginThread with a heap Handshake and waits on its condition
 * variable for the running state. On timeout it marks the handshake abandoned, and the late thread
 * then returns without calling the routine. Each thread releases the handshake once, and the
 * second release deletes it. install routes libjack's thread creation through here.
 */
#include "sound/JackThreadStart.h"

#include <jack/jack.h>
#include <jack/thread.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <new>

namespace {

// Shared by the starting thread and the new one; whichever lets go of it last
// deletes it. Nothing here logs: the new thread is not the log's.
struct Handshake {
    enum State { waiting, running, abandoned };
    void* (*routine)(void*);
    void* arg;
    std::mutex mutex;
    std::condition_variable changed;
    State state = waiting;
    // One hold for each thread; when pthread_create fails only the starter holds it, and it
    // deletes it directly.
    std::atomic<int> holders{2};

    void release() {
        if (holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
};

void* beginThread(void* p) {
    Handshake* handshake = static_cast<Handshake*>(p);
    // Copied before release, since once released the starter may already have deleted the
    // handshake.
    void* (*routine)(void*) = handshake->routine;
    void* arg = handshake->arg;
    bool run;
    {
        std::lock_guard<std::mutex> lock(handshake->mutex);
        run = handshake->state == Handshake::waiting;
        if (run) handshake->state = Handshake::running;
    }
    handshake->changed.notify_all();
    handshake->release();
    return run ? routine(arg) : nullptr;
}

int startWithDefaultBound(pthread_t* thread, const pthread_attr_t* attr, void* (*routine)(void*), void* arg) {
    return JackThreadStart::startThread(thread, attr, routine, arg);
}

}  // namespace

namespace JackThreadStart {

void install() { jack_set_thread_creator(&startWithDefaultBound); }

int startThread(pthread_t* thread, const pthread_attr_t* attr, void* (*routine)(void*), void* arg,
                std::chrono::milliseconds bound) {
    Handshake* handshake = new (std::nothrow) Handshake;
    if (!handshake) return EAGAIN;
    handshake->routine = routine;
    handshake->arg = arg;
    const int err = pthread_create(thread, attr, &beginThread, handshake);
    if (err != 0) {
        delete handshake;
        return err;
    }
    bool started;
    {
        std::unique_lock<std::mutex> lock(handshake->mutex);
        started = handshake->changed.wait_for(lock, bound, [&] { return handshake->state == Handshake::running; });
        // Set under the same lock the new thread checks, so that thread has either run already or
        // will skip the routine.
        if (!started) handshake->state = Handshake::abandoned;
    }
    handshake->release();
    if (started) return 0;
    // Nobody joins a thread whose start failed: it ends on its own.
    int detachState = PTHREAD_CREATE_JOINABLE;
    if (attr) pthread_attr_getdetachstate(attr, &detachState);
    if (detachState == PTHREAD_CREATE_JOINABLE) pthread_detach(*thread);
    return EAGAIN;
}

}  // namespace JackThreadStart
