/* Preloaded into a program (LD_PRELOAD), this library makes every thread that
 * the program starts with pthread_create sleep before it runs its start
 * routine, as on a machine so busy that a new thread waits long for its first
 * turn. pthread_create itself returns at once, as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdlib.h>
#include <time.h>

/* How long each new thread waits before its start routine. */
static const long delayMs = 1500;

typedef int (*CreateFunction)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

struct DelayedStart {
    void* (*routine)(void*);
    void* arg;
};

static void* delayedStart(void* p) {
    struct DelayedStart start = *(struct DelayedStart*)p;
    free(p);
    struct timespec rest = {delayMs / 1000, (delayMs % 1000) * 1000000L};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
    return start.routine(start.arg);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*routine)(void*), void* arg) {
    static CreateFunction found;
    CreateFunction next = __atomic_load_n(&found, __ATOMIC_ACQUIRE);
    if (!next) {
        next = (CreateFunction)dlsym(RTLD_NEXT, "pthread_create");
        __atomic_store_n(&found, next, __ATOMIC_RELEASE);
    }
    if (!next) return EAGAIN;
    struct DelayedStart* start = malloc(sizeof(*start));
    if (!start) return EAGAIN;
    start->routine = routine;
    start->arg = arg;
    const int err = next(thread, attr, delayedStart, start);
    if (err) free(start);
    return err;
}
