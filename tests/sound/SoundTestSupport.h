#pragma once
// Helpers of the sound tests: the debug log, the test sounds, and JACK dummy
// servers of their own with a client that feeds and records samples.

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace soundtest {

// Turns the debug log on (once per process).
void enableLog();
// The whole debug log so far.
std::string logText();
// How often text occurs in the log after byte `from`.
int countInLog(const std::string& text, size_t from = 0);

// A test sound's wide path with backslash separators, as the game passes
// paths around.
std::wstring soundPath(const std::string& fileName);

// A JACK dummy server under a name of its own, stopped by its PID. While it
// runs, JACK_DEFAULT_SERVER names it, so a PortAudio initialised then sees it.
class JackServer {
public:
    JackServer(int rate, int captureChannels, int playbackChannels);
    ~JackServer();
    bool running() const { return pid > 0 && ready; }
    const std::string& name() const { return serverName; }
    // Ends the server with `signal` (the destructor sends SIGTERM).
    void stop(int signal);

private:
    pid_t launch() const;
    bool waitUntilReady() const;

    std::vector<std::string> arguments;
    std::string serverName;
    pid_t pid = -1;
    bool ready = false;
    bool hadPrevious = false;
    std::string previous;  // JACK_DEFAULT_SERVER before this server
};

// A JACK client on the current server: its output ports play a fixed ramp
// into the given ports, its input ports record from the given ports.
class JackProbe {
public:
    JackProbe(const std::vector<std::string>& feedTo, const std::vector<std::string>& recordFrom);
    ~JackProbe();
    bool ok() const { return client != nullptr && connected; }
    // The value the probe writes into frame n of the fed ports; port p gets
    // the negated value for odd p.
    static float feedValue(long n, int port);
    // Samples recorded from port p so far (copied out).
    std::vector<float> recorded(int port) const;

private:
    static int process(unsigned int frames, void* self);
    void* client = nullptr;
    bool connected = false;
    std::vector<void*> outPorts, inPorts;
    long fed = 0;
    std::vector<std::vector<float>> record;
    std::atomic<long> recordedFrames{0};
};

// True when `needle` occurs in `hay` as a run of consecutive samples.
bool containsRun(const std::vector<float>& hay, const std::vector<float>& needle);

}  // namespace soundtest
