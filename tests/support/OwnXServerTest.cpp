// The end of the tests' own X server: killed outright (SIGKILL), it cannot
// remove its socket in /tmp/.X11-unix (nor a lock, where it made one), which
// the test support then removes, as the server does when it ends otherwise;
// but only what is the server's own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "OwnXServer.h"
#include "TestSupport.h"

using namespace vqtest;

namespace {

// What a lock says when it names `pid`, as the X server writes it.
std::string lockNaming(pid_t pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return text;
}

// A socket of this test's listening at `path` (an existing one is removed
// first), as another server that took the display would; -1 when that
// failed.
int listenAt(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    unlink(path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && listen(fd, 4) == 0)
        return fd;
    if (fd >= 0) close(fd);
    return -1;
}

bool exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

}  // namespace

TEST(OwnXServer, AKilledServerLeavesNeitherItsSocketNorItsLockButOnlyItsOwnGo) {
    if (findProgram("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    enum class Lock { none, namingTheServer, namingAnother };
    struct Case {
        const char* what;
        int signal;
        Lock lock;
        bool socketTaken;  // another listener took the socket's path while the server ran
    };
    for (const Case& c : {Case{"killed", SIGKILL, Lock::none, false}, Case{"ended", SIGTERM, Lock::none, false},
                          Case{"killed, with a lock naming it", SIGKILL, Lock::namingTheServer, false},
                          Case{"killed, with a lock naming another process", SIGKILL, Lock::namingAnother, false},
                          Case{"killed, its socket's path taken by another listener", SIGKILL, Lock::none, true}}) {
        SCOPED_TRACE(c.what);
        OwnXServer server;
        ASSERT_FALSE(server.display.empty()) << "no Xvfb of this test's own answered:\n" << server.attempts;
        const std::string number = server.display.substr(1);
        const std::string socketPath = "/tmp/.X11-unix/X" + number, lockPath = "/tmp/.X" + number + "-lock";
        ASSERT_TRUE(exists(socketPath)) << "the server's socket";
        // A lock beside the server's display (Xvfb -displayfd writes none),
        // naming the server or this test's process: either keeps other
        // servers off that display while the test holds it.
        const bool ownLock = !exists(lockPath);
        if (c.lock != Lock::none) {
            ASSERT_TRUE(ownLock) << lockPath << " is there already";
            writeFile(lockPath, lockNaming(c.lock == Lock::namingTheServer ? server.pid : getpid()));
        }
        const int taken = c.socketTaken ? listenAt(socketPath) : -1;
        if (c.socketTaken) {
            ASSERT_GE(taken, 0) << std::strerror(errno);
        }

        server.stop(c.signal);
        EXPECT_EQ(exists(socketPath), c.socketTaken) << socketPath;
        if (c.lock != Lock::none) {
            EXPECT_EQ(exists(lockPath), c.lock == Lock::namingAnother) << lockPath;
        }
        if (taken >= 0) {
            close(taken);
            unlink(socketPath.c_str());
        }
        if (c.lock != Lock::none && ownLock) unlink(lockPath.c_str());
    }
}
