/* Preloaded into the game (LD_PRELOAD) with VQ_SOUND_FAILURE set to
 * "CALL:N:HOW", this library makes the Nth call of PortAudio's CALL
 * (Pa_CloseStream or Pa_Terminate) fail as a sound library can at the quit:
 * HOW "abort" ends the process by SIGABRT there, as PortAudio's JACK host API
 * does when a JACK call fails, with no core file; "hang" never returns, as a
 * call into a frozen sound server, and signals do not end the wait. Just
 * before, it says so on standard error, in a line of its own:
 *   sound_fails_at_quit: Pa_CloseStream call 2 aborts
 *   sound_fails_at_quit: Pa_CloseStream call 2 holds
 * Every other call goes through to PortAudio. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

typedef int (*CloseFunction)(void*);
typedef int (*TerminateFunction)(void);

/* paInternalError, for a call whose PortAudio cannot be found. */
static const int notFound = -9986;

/* Whether this call of `name` is the one VQ_SOUND_FAILURE names; counts the
 * calls of that name. */
static int isFailingCall(const char* name, int* howAbort) {
    static int calls;
    const char* failure = getenv("VQ_SOUND_FAILURE");
    const size_t length = strlen(name);
    if (!failure || strncmp(failure, name, length) != 0 || failure[length] != ':') return 0;
    char* rest = NULL;
    const long wanted = strtol(failure + length + 1, &rest, 10);
    if (!rest || *rest != ':') return 0;
    const int call = __atomic_add_fetch(&calls, 1, __ATOMIC_SEQ_CST);
    if (call != wanted) return 0;
    *howAbort = strcmp(rest + 1, "abort") == 0;
    char line[128];
    const int n = snprintf(line, sizeof(line), "sound_fails_at_quit: %s call %d %s\n", name, call,
                           *howAbort ? "aborts" : "holds");
    if (n > 0) {
        ssize_t unused = write(STDERR_FILENO, line, (size_t)n < sizeof(line) ? (size_t)n : sizeof(line) - 1);
        (void)unused;
    }
    return 1;
}

static void fail(int howAbort) {
    if (howAbort) {
        const struct rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        abort();
    }
    int never[2];
    if (pipe(never) == 0) {
        char answer;
        while (read(never[0], &answer, 1) < 0 && errno == EINTR) {
        }
    }
    for (;;) pause();
}

int Pa_CloseStream(void* stream) {
    int howAbort = 0;
    if (isFailingCall("Pa_CloseStream", &howAbort)) fail(howAbort);
    CloseFunction next = (CloseFunction)dlsym(RTLD_NEXT, "Pa_CloseStream");
    return next ? next(stream) : notFound;
}

int Pa_Terminate(void) {
    int howAbort = 0;
    if (isFailingCall("Pa_Terminate", &howAbort)) fail(howAbort);
    TerminateFunction next = (TerminateFunction)dlsym(RTLD_NEXT, "Pa_Terminate");
    return next ? next() : notFound;
}
