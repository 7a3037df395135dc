#include "ShutdownWatch.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

#include "helper/DebugFile.h"
#include "helper/FilePath.h"
#include "helper/UTF8File.h"

namespace {
volatile std::sig_atomic_t status = 0;
bool armed = false;
// The debug log, opened again for appending, and the two entries the handlers
// write into it, made beforehand: a handler may only make system calls, and
// the log's own object belongs to the main thread, which may be held inside
// a library call or in the middle of an entry of its own. -1 without a log.
int logFile = -1;

// An entry's bytes, in storage that no destructor frees: the bound may come
// while exit() is tearing down the game's objects and the libraries' own.
// Room for the messages below and any source path the compiler names; one
// that did not fit would be left out rather than cut.
struct Entry {
    char bytes[1024 + 4 * sizeof(__FILE__)];
    size_t size;
};
Entry signalEntry;
Entry boundEntry;

// Fills `entry` with one entry as RVT_LOG writes it, in the file's bytes.
void prepare(Entry& entry, const std::wstring& message, int line) {
    const std::string bytes = UTF8File::fileBytes(message + DebugFile::entryEnd(__FILE__, line));
    if (bytes.size() > sizeof entry.bytes) return;
    std::memcpy(entry.bytes, bytes.data(), bytes.size());
    entry.size = bytes.size();
}

void writeAll(const Entry& entry) {
    if (logFile < 0) return;
    for (size_t done = 0; done < entry.size;) {
        const ssize_t n = write(logFile, entry.bytes + done, entry.size - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

extern "C" void onQuitSignal(int) {
    writeAll(signalEntry);
    _exit(status);
}

extern "C" void onBound(int) {
    writeAll(boundEntry);
    _exit(status);
}

void install(int signal, void (*handler)(int), bool keepIgnored) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0) return;
    if (keepIgnored && current.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Neither handler returns; the others are held off while one writes.
    for (int other : {SIGINT, SIGTERM, SIGHUP, SIGALRM}) sigaddset(&action.sa_mask, other);
    sigaction(signal, &action, nullptr);
}
}  // namespace

void ShutdownWatch::arm(int exitStatus) {
    status = exitStatus;
    if (!armed) {
        armed = true;
        DebugFile& log = DebugFile::instance();
        if (log.isEnabled()) {
            const std::string path = FilePath(log.getFilePath()).toSystemPath();
            logFile = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
            struct stat file {};
            if (logFile >= 0 && (fstat(logFile, &file) != 0 || !S_ISREG(file.st_mode))) {
                close(logFile);
                logFile = -1;
            }
        }
        prepare(signalEntry,
                L"QuorrelMain: A quit signal came after the player's files were saved; the game ends now.", __LINE__);
        prepare(boundEntry,
                L"QuorrelMain: The shut-down did not end within " + std::to_wstring(boundSeconds) +
                    L" s of saving the player's files; the game ends without it.",
                __LINE__);
        install(SIGALRM, onBound, false);
        sigset_t alarmOnly;
        sigemptyset(&alarmOnly);
        sigaddset(&alarmOnly, SIGALRM);
        pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
        alarm(boundSeconds);
    }
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) install(signal, onQuitSignal, true);
}
