/* Preloaded into the game (LD_PRELOAD) with VQ_STALL_SOUND_OPEN set to a
 * file's path, this library makes ALSA's snd_pcm_open, which PortAudio calls
 * while it lists the devices in Pa_Initialize, never return: it writes the
 * file, then waits for an answer that never comes, as a call into a sound
 * server that has stopped answering does. Signals do not end the wait.
 * Without the variable every call goes through to ALSA. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

typedef struct _snd_pcm snd_pcm_t;
typedef int (*OpenFunction)(snd_pcm_t**, const char*, int, int);

int snd_pcm_open(snd_pcm_t** pcm, const char* name, int stream, int mode) {
    const char* stallFile = getenv("VQ_STALL_SOUND_OPEN");
    if (stallFile && *stallFile) {
        const int fd = open(stallFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) close(fd);
        int never[2];
        if (pipe(never) == 0) {
            char answer;
            while (read(never[0], &answer, 1) < 0 && errno == EINTR) {
            }
        }
        for (;;) pause();
    }
    OpenFunction next = (OpenFunction)dlsym(RTLD_NEXT, "snd_pcm_open");
    return next ? next(pcm, name, stream, mode) : -ENOSYS;
}
