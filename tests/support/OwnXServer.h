#pragma once
// An X server of the test's own (Xvfb, which picks its own display number),
// stopped by its PID. A server killed (SIGKILL) cannot remove its socket
// (nor a lock), which stop then removes as the server would (stopXServer).

#include <sys/types.h>

#include <string>
#include <vector>

namespace vqtest {

class OwnXServer {
public:
    // `screen` as Xvfb's -screen takes it; `extraArgs` go on its command line
    // (for example "+iglx"). `display` is empty when none started that
    // answers, and `attempts` then says why each try failed, with what that
    // Xvfb said.
    explicit OwnXServer(const std::string& screen = "640x480x24", const std::vector<std::string>& extraArgs = {});
    ~OwnXServer();
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    // Sends `signal` to the server and waits for its end; nothing once ended.
    void stop(int signal);

    pid_t pid = -1;
    std::string display;
    std::string attempts;

private:
    // Whether the server has ended; it is left for stop to wait for.
    bool ended() const;
    // Whether the display's socket (the abstract one, which clients try
    // first) is this server's: one that wrote its number and then failed
    // leaves the number to another server, which would answer in its place.
    bool listensItself() const;
    // Starts Xvfb with its output in `log`; empty once it has written a
    // display number, else why not.
    std::string start(const std::string& log, const std::string& screen, const std::vector<std::string>& extraArgs);
};

// Sends `signal` to the X server `pid`, a child of this process, and waits
// for its end; its wait status (as waitForChild). A server that the signal
// kills outright (SIGKILL) cannot remove its socket in /tmp/.X11-unix, nor
// its lock /tmp/.X<N>-lock where it made one (Xvfb -displayfd makes none):
// left there, they keep programs that pick a display by what is there off
// that number. They are removed as the server removes them at its end, and
// only where they are its own: a socket path it listened on before the
// signal that no server listens on since, and a lock that names its pid,
// read before the wait, while that pid can be no other process's.
int stopXServer(pid_t pid, int signal);

// What `command` writes on its standard output (through the shell).
std::string capture(const std::string& command);

// The test support's other X client (other_x_client.c), which does to the
// game's window what another program does, run on `display` (the DISPLAY of
// this process when empty) as a process of its own. Its exit status (-1 when
// it did not end within a loose bound, or did not start) and what it wrote.
struct ClientRun {
    int status = -1;
    std::string output;
};
ClientRun runOtherXClient(const std::vector<std::string>& args, const std::string& display = std::string());
// The window id as the client takes it.
std::string windowArgument(unsigned long window);

// A W x H mode added to the first output of `display` by the other client,
// which holds it until destroyed (SIGTERM to its checked pid). `failure` says
// why not, empty when it holds.
class HeldMode {
public:
    HeldMode(const std::string& display, int width, int height);
    ~HeldMode();
    HeldMode(const HeldMode&) = delete;
    HeldMode& operator=(const HeldMode&) = delete;
    std::string failure;

private:
    pid_t pid = -1;
};
// "screen WxH crtc WxH", as the other client reads the display's size now.
std::string displaySize(const std::string& display);

}  // namespace vqtest
