#pragma once
// An X server of the test's own (Xvfb, which picks its own display number),
// stopped by its PID. A server killed (SIGKILL) leaves its lock and socket
// behind, which the server removes itself when it ends otherwise.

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

// What `command` writes on its standard output (through the shell).
std::string capture(const std::string& command);

}  // namespace vqtest
