/* Preloaded into a program (LD_PRELOAD), this library makes every thread that
 * the program starts with pthread_create wait before it runs its start
 * routine, as on a machine so busy that a new thread waits long for its first
 * turn: 1.5 s, or the milliseconds VQ_HOLD_MS names. pthread_create itself
 * returns at once, as usual. A program may look up (dlsym) how many threads
 * have begun, their wait over, and end the wait of every thread. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdlib.h>
#include <time.h>

/* How long each new thread waits before its start routine. */
static long delayMs = 1500;

__attribute__((constructor)) static void readDelay(void) {
    const char* named = getenv("VQ_HOLD_MS");
    if (named) delayMs = atol(named);
}

typedef int (*CreateFunction)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

struct DelayedStart {
    void* (*routine)(void*);
    void* arg;
};

static pthread_mutex_t holdMutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t holdEnded = PTHREAD_COND_INITIALIZER;
static int released;
static int begun;

/* How many threads have begun, their wait over. */
int vq_held_threads_begun(void) {
    pthread_mutex_lock(&holdMutex);
    const int count = begun;
    pthread_mutex_unlock(&holdMutex);
    return count;
}

/* Ends the wait of every thread, held now or later. */
void vq_release_held_threads(void) {
    pthread_mutex_lock(&holdMutex);
    released = 1;
    pthread_mutex_unlock(&holdMutex);
    pthread_cond_broadcast(&holdEnded);
}

static struct timespec after(long ms) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_sec += ms / 1000;
    t.tv_nsec += (ms % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        ++t.tv_sec;
    }
    return t;
}

static void hold(void) {
    const struct timespec end = after(delayMs);
    pthread_mutex_lock(&holdMutex);
    while (!released && pthread_cond_clockwait(&holdEnded, &holdMutex, CLOCK_MONOTONIC, &end) != ETIMEDOUT) {
    }
    ++begun;
    pthread_mutex_unlock(&holdMutex);
}

static void* delayedStart(void* p) {
    struct DelayedStart start = *(struct DelayedStart*)p;
    free(p);
    hold();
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
