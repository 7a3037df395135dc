// Run by sound_jack_thread_start_test, usually with every new thread held
// back (tests/support/delay_thread_start.c preloaded). Modes:
//   plain    opens a JACK client where no server runs, tells whether libjack
//            returned before its thread began, then lets the held threads go
//            and lives on for 3 s
//   creator  the same with the game's thread start installed first
//   server   with the game's thread start installed, opens and activates a
//            client on the running server JACK_DEFAULT_SERVER names
//   start    starts a thread through the game's thread start: it returns
//            once the thread runs, with the attributes given
//   bound    the same with a bound shorter than the delay: the start gives
//            up and the thread ends without running its routine
// Exits 0 when the mode's checks hold; an alarm ends a hung probe.
#include <dlfcn.h>
#include <jack/jack.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "sound/JackThreadStart.h"

namespace {

std::atomic<int> routineRuns{0};
const size_t stackSize = 4u << 20;

void* routine(void* arg) {
    ++routineRuns;
    pthread_attr_t attr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
    }
    *static_cast<size_t*>(arg) = size;
    return arg;
}

// The preload's count of threads that have begun, their wait over, or -1.
int heldThreadsBegun() {
    const auto begun = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "vq_held_threads_begun"));
    return begun ? begun() : -1;
}

void releaseHeldThreads() {
    const auto release = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "vq_release_held_threads"));
    if (release) release();
}

int openClient() {
    const auto opening = std::chrono::steady_clock::now();
    jack_status_t status;
    jack_client_t* client = jack_client_open("vq-thread-probe", JackNoStartServer, &status);
    const long long openMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - opening).count();
    if (client) {
        std::fprintf(stderr, "probe: a JACK server answered\n");
        jack_client_close(client);
        return 1;
    }
    // The only thread is libjack's message buffer's.
    if (heldThreadsBegun() == 0)
        std::fprintf(stderr, "probe: the open returned after %lld ms, before libjack's thread began: "
                     "libjack stopped waiting for it\n", openMs);
    else
        std::fprintf(stderr, "probe: the open returned after %lld ms\n", openMs);
    // libjack's thread, let go, begins meanwhile.
    releaseHeldThreads();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    return 0;
}

// The client's name is the probe's own: libjack names a client's socket
// after the client alone, whatever the server, so clients of one name in
// other processes on the machine could take it away.
int openOnServer() {
    JackThreadStart::install();
    const std::string name = "vq-thread-probe-" + std::to_string(getpid());
    jack_status_t status;
    jack_client_t* client = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (!client) {
        std::fprintf(stderr, "probe: no client on the server (status 0x%x)\n", static_cast<unsigned>(status));
        return 1;
    }
    // Activation starts the client's process thread, which libjack waits for.
    const int activated = jack_activate(client);
    if (activated == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        jack_deactivate(client);
    } else {
        std::fprintf(stderr, "probe: the client did not activate\n");
    }
    jack_client_close(client);
    return activated == 0 ? 0 : 1;
}

int start(std::chrono::milliseconds bound, bool expectStart) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stackSize);
    size_t seenStack = 0;
    pthread_t thread;
    const int err = JackThreadStart::startThread(&thread, &attr, &routine, &seenStack, bound);
    pthread_attr_destroy(&attr);
    if (!expectStart) {
        if (err != EAGAIN) {
            std::fprintf(stderr, "probe: the start returned %d, not EAGAIN\n", err);
            return 1;
        }
        // The thread begins after the delay, and ends at once.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        if (routineRuns.load() != 0) {
            std::fprintf(stderr, "probe: an abandoned thread ran its routine\n");
            return 1;
        }
        return 0;
    }
    if (err != 0) {
        std::fprintf(stderr, "probe: the start failed: %s\n", std::strerror(err));
        return 1;
    }
    void* result = nullptr;
    pthread_join(thread, &result);
    if (result != &seenStack || routineRuns.load() != 1 || seenStack < stackSize) {
        std::fprintf(stderr, "probe: routine ran %d times, returned %p, stack %zu\n", routineRuns.load(), result,
                     seenStack);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    alarm(60);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "plain") return openClient();
    if (mode == "creator") {
        JackThreadStart::install();
        return openClient();
    }
    if (mode == "server") return openOnServer();
    if (mode == "start") return start(JackThreadStart::defaultBound, true);
    if (mode == "bound") return start(std::chrono::milliseconds(200), false);
    std::fprintf(stderr, "usage: %s plain|creator|server|start|bound\n", argv[0]);
    return 2;
}
