/*
 * Starts, checks and stops an Xvfb of the test's own, and runs the other X client against a
 * display. The constructor calls start, which reads the display number Xvfb writes to an inherited
 * pipe, then polls until that display answers and its abstract socket belongs to this Xvfb's pid,
 * retrying up to three times. stop goes through stopXServer, which notes the server's socket paths
 * before signalling and, if the signal killed it, removes the leftover socket and lock while the
 * unreaped zombie still holds the pid. HeldMode and runOtherXClient start the client as a child
 * and read its output file.
 */
#include "OwnXServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace vqtest {

std::string capture(const std::string& command) {
    std::string out;
    // pclose is the deleter, so the child is waited for on every return; a failed popen yields an
    // empty string.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
    return out;
}

namespace {
std::string listeners() { return capture("ss -xlpH 2>/dev/null"); }

const std::string socketFolder = "/tmp/.X11-unix/X";

// The display numbers whose socket path (not the abstract name) the
// process `pid` listens on: its open sockets (/proc/<pid>/fd) found in its
// network namespace's table of Unix sockets, by inode.
std::vector<std::string> listenedDisplays(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::vector<std::string> inodes;
    for (const std::string& fd : listFiles(proc + "/fd", "")) {
        char link[64];
        const ssize_t n = readlink((proc + "/fd/" + fd).c_str(), link, sizeof link - 1);
        const std::string target = n > 0 ? std::string(link, static_cast<size_t>(n)) : std::string();
        // A socket's link reads like "socket:[12345]"; dropping the eight-character prefix and the
        // closing bracket leaves the inode "12345".
        if (target.rfind("socket:[", 0) == 0) inodes.push_back(target.substr(8, target.size() - 9));
    }
    std::vector<std::string> displays;
    // The table's fields are slot, refcount, protocol, flags, type, state, inode and an optional
    // path; abstract names start with '@', so the prefix test keeps only path sockets, and the
    // header line never matches.
    std::istringstream table(readFile(proc + "/net/unix"));
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string slot, references, protocol, flags, type, state, inode, path;
        fields >> slot >> references >> protocol >> flags >> type >> state >> inode >> path;
        if (path.rfind(socketFolder, 0) != 0 || std::find(inodes.begin(), inodes.end(), inode) == inodes.end())
            continue;
        const std::string number = path.substr(socketFolder.size());
        if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos &&
            std::find(displays.begin(), displays.end(), number) == displays.end())
            displays.push_back(number);
    }
    return displays;
}

// Whether `path` is a socket that no server listens on.
bool deadSocket(const std::string& path) {
    struct stat info;
    // Only an existing socket file counts, and lstat does not follow a symlink to one.
    if (lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool refused =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno == ECONNREFUSED;
    close(fd);
    return refused;
}

// The display numbers of the locks in /tmp that name `pid` ("%10d\n", as
// the X server writes it).
std::vector<std::string> lockedDisplays(pid_t pid) {
    std::vector<std::string> displays;
    for (const std::string& name : listFiles("/tmp", ".X")) {
        // For ".X12-lock" the end is 4 and the number is "12"; names shorter than seven characters
        // cannot hold "-lock" after ".X".
        const size_t end = name.size() >= 7 ? name.size() - 5 : std::string::npos;
        if (end == std::string::npos || name.compare(end, 5, "-lock") != 0) continue;
        const std::string number = name.substr(2, end - 2);
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) continue;
        std::istringstream lock(readFile("/tmp/" + name));
        long named = 0;
        std::string rest;
        // The lock must hold exactly one number and nothing after it, so "      4321\n" names pid
        // 4321.
        if (lock >> named && !(lock >> rest) && named == pid) displays.push_back(number);
    }
    return displays;
}

// Whether the child `pid` has ended; it is left for its waiter to reap.
bool childEnded(pid_t pid) {
    siginfo_t info{};
    // WNOWAIT leaves the zombie in place for a later wait; a failing waitid, such as for a child
    // already reaped, also counts as ended, and the zeroed info makes si_pid 0 while the child
    // still runs.
    return waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
}

std::vector<std::string> clientEnvironment(const std::string& display) {
    // An empty display adds no DISPLAY entry.
    return display.empty() ? environmentWith({}) : environmentWith({"DISPLAY=" + display});
}
}  // namespace

ClientRun runOtherXClient(const std::vector<std::string>& args, const std::string& display) {
    ClientRun run;
    std::vector<std::string> argv = {VQ_OTHER_X_CLIENT};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string out = makeTempDir("other-x-client") + "/out.txt";
    std::string error;
    const pid_t pid = startProcess(argv, clientEnvironment(display), Output::replace, out, error);
    if (pid < 0) {
        run.output = "the other X client did not start: " + error;
        return run;
    }
    bool killed = false;
    const int status = waitForChildWithin(pid, 60000, &killed);
    run.output = readFile(out);
    // A killed client or one ended by a signal keeps status -1, though whatever it wrote is still
    // returned.
    if (!killed && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

std::string windowArgument(unsigned long window) {
    char text[32];
    // For example, 4194305 becomes "0x400001".
    std::snprintf(text, sizeof text, "0x%lx", window);
    return text;
}

HeldMode::HeldMode(const std::string& display, int width, int height) {
    const std::string out = makeTempDir("held-mode") + "/out.txt";
    pid = startProcess({VQ_OTHER_X_CLIENT, "add-mode", std::to_string(width), std::to_string(height)},
                       clientEnvironment(display), Output::replace, out, failure);
    if (pid < 0) return;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The client prints "ready" once the mode is added and then keeps running to hold it, so the
    // file is polled every 50 ms rather than waiting for an exit.
    while (readFile(out).find("ready\n") == std::string::npos) {
        if (childEnded(pid) || std::chrono::steady_clock::now() > giveUp) {
            failure = "the other X client did not add the mode: " + readFile(out);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

HeldMode::~HeldMode() {
    if (pid <= 0) return;
    // SIGTERM lets the client end on its own, which gives up the mode it held.
    signalChild(pid, SIGTERM);
    waitForChildWithin(pid, 60000);
}

std::string displaySize(const std::string& display) {
    const ClientRun run = runOtherXClient({"size"}, display);
    // On success, only the first line of the client's output is kept.
    return run.status == 0 ? run.output.substr(0, run.output.find('\n')) : "unknown: " + run.output;
}

OwnXServer::OwnXServer(const std::string& screen, const std::vector<std::string>& extraArgs) {
    // On a machine shared with other suites a display number can be
    // contested as the server takes it: use only one that answers.
    for (int attempt = 0; attempt < 3 && display.empty(); ++attempt) {
        // Each attempt gets a fresh log, so its text can go into `attempts`.
        const std::string log = makeTempDir("xvfb") + "/xvfb.log";
        const auto began = std::chrono::steady_clock::now();
        std::string why = start(log, screen, extraArgs);
        int polls = 0;
        bool answered = false;
        // Up to 200 polls 100 ms apart, about 20 s, for the display to answer.
        for (; why.empty() && polls < 200; ++polls) {
            answered = std::system(("xwininfo -root -display " + display + " >/dev/null 2>&1").c_str()) == 0;
            // Returning here keeps `display` and the running server; every other path below kills
            // it and clears `display` so the loop tries again.
            if (answered && listensItself()) return;
            if (ended()) {
                why = "Xvfb ended after it wrote " + display;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (why.empty())
            why = display + (answered ? " answered, but its socket is not this Xvfb's: " + listeners()
                                      : " never answered");
        const long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - began)
                            .count();
        // SIGKILL, so that stopXServer removes what the dead server leaves.
        stop(SIGKILL);
        attempts += "attempt " + std::to_string(attempt + 1) + " (" + std::to_string(polls) + " polls, " +
                    std::to_string(ms) + " ms): " + why + "; Xvfb said:\n" + readFile(log) + "\n";
        display.clear();
    }
}

int stopXServer(pid_t pid, int signal) {
    if (pid <= 0) return -1;
    // Read before the signal, because once the server dies its /proc fd list is empty.
    const std::vector<std::string> sockets = listenedDisplays(pid);
    signalChild(pid, signal);
    siginfo_t info{};
    // WNOWAIT keeps the zombie, so the pid cannot be reused while the lock files are matched
    // against it; on an error other than EINTR it falls back to a plain wait.
    while (waitid(P_PID, pid, &info, WEXITED | WNOWAIT) != 0)
        if (errno != EINTR) return waitForChild(pid);
    // A server that exited by itself or handled the signal removed its own files; only a death by
    // signal leaves them behind.
    if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED) {
        // Ended, not yet waited for: what names its pid is its own. The
        // socket first, then the lock, as the server goes.
        for (const std::string& number : sockets)
            if (deadSocket(socketFolder + number)) unlink((socketFolder + number).c_str());
        for (const std::string& number : lockedDisplays(pid)) {
            if (deadSocket(socketFolder + number)) unlink((socketFolder + number).c_str());
            unlink(("/tmp/.X" + number + "-lock").c_str());
        }
    }
    // Only now is the zombie reaped, which frees the pid.
    return waitForChild(pid);
}

OwnXServer::~OwnXServer() { stop(SIGKILL); }

void OwnXServer::stop(int signal) {
    if (pid <= 0) return;
    stopXServer(pid, signal);
    pid = -1;
}

bool OwnXServer::ended() const { return childEnded(pid); }

bool OwnXServer::listensItself() const {
    // For ":7" and pid 4321 this looks for lines with "@/tmp/.X11-unix/X7 " that also contain
    // "pid=4321,"; the trailing space keeps X70 from matching X7.
    const std::string socket = "@/tmp/.X11-unix/X" + display.substr(1) + " ";
    const std::string owner = "pid=" + std::to_string(pid) + ",";
    const std::string all = listeners();
    size_t at = 0;
    while ((at = all.find(socket, at)) != std::string::npos) {
        const size_t end = all.find('\n', at);
        // With no newline after a match, `end` is npos and substr runs to the end of the output.
        if (all.substr(at, end - at).find(owner) != std::string::npos) return true;
        at = end;
    }
    return false;
}

std::string OwnXServer::start(const std::string& log, const std::string& screen, const std::vector<std::string>& extraArgs) {
    // The server writes its display number into the pipe's end it keeps.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::string("no pipe: ") + std::strerror(errno);
    // Clearing close-on-exec on the write end alone lets Xvfb inherit it while the read end stays
    // out of its reach.
    fcntl(fds[1], F_SETFD, 0);
    const std::string fd = std::to_string(fds[1]);
    // -noreset: the readiness probe's own connection must not make the
    // server reset just as the game connects.
    std::string error;
    std::vector<std::string> argv = {"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    pid = startProcess(argv, environmentWith({}), Output::replace, log, error);
    // The parent's copy of the write end is closed so that a read returns end of file once Xvfb
    // exits.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return "Xvfb did not start: " + error;
    }
    // The display number, once it listens, then a newline in a write of
    // its own: a pipe closed before that write makes the server fail
    // ("Cannot write display number"), so read up to the newline.
    // A server that neither writes nor exits is given up after a loose
    // bound.
    std::string number;
    char buffer[32];
    ssize_t n = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (number.find('\n') == std::string::npos) {
        const long left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              giveUp - std::chrono::steady_clock::now())
                              .count();
        struct pollfd readable = {fds[0], POLLIN, 0};
        // A deadline already past counts as a timeout without calling poll.
        const int ready = left > 0 ? poll(&readable, 1, static_cast<int>(left)) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            // -1 marks a timeout, as distinct from end of file, where n is 0.
            n = -1;
            break;
        }
        n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        number.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    // A timeout with the server still alive means it is hung, so it is killed and reaped through
    // stop.
    if (number.find('\n') == std::string::npos && n < 0 && !ended()) {
        stop(SIGKILL);
        return (number.empty() ? std::string("no display number") : "only \"" + number + "\" of a display number") +
               " within 30 s; Xvfb went on running and was killed";
    }
    if (number.find('\n') == std::string::npos) {
        // The server closed the pipe early, which here means it ended, so it is reaped for its
        // status.
        const int status = waitForChild(pid);
        pid = -1;
        return (number.empty() ? "no display number" : "only \"" + number + "\" of a display number") +
               "; Xvfb " +
               (WIFEXITED(status) ? "exited with " + std::to_string(WEXITSTATUS(status))
                                  : "ended by signal " + std::to_string(WTERMSIG(status)));
    }
    // "7\n" becomes display ":7".
    display = ":" + number.substr(0, number.find('\n'));
    return std::string();
}

}  // namespace vqtest
