#pragma once
// Helpers of the sound tests: the debug log, the test sounds, and JACK dummy
// servers (the harness's or their own) with a client that feeds and records
// samples.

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

// A JACK client name of this process's own: JACK names a client's socket
// (in /dev/shm) after the client alone, whatever its server, so two processes
// with clients of one name, even on servers of their own, take each other's
// socket and one of the two clients fails ("Cannot open ... client").
std::string clientName(const std::string& base);

// A JACK dummy server for a test. While it runs, JACK_DEFAULT_SERVER names
// it, so a PortAudio initialised then sees it.
class JackServer {
public:
    enum Use {
        // A server of the test's own under a name of its own, stopped by its
        // PID: for a test that needs its own rate or channels, or stops it.
        own,
        // The server JACK_DEFAULT_SERVER names (the test harness's) when it
        // runs at this rate with these channels, else one of the test's own.
        // Other processes' clients come and go on a shared server (every
        // PortAudio start probes ALSA's "jack" device, a client for a
        // moment), so a test that checks the device lists needs its own.
        shareable,
    };
    // A server that cannot be had fails the current test with failure().
    // clientTimeoutMs, when above 0, is jackd's client timeout (-t), for a
    // server of the test's own.
    JackServer(int rate, int captureChannels, int playbackChannels, Use use = own, int clientTimeoutMs = 0);
    ~JackServer();
    bool running() const { return ready && (borrowed || pid > 0); }
    const std::string& name() const { return serverName; }
    // What a server of the test's own has written so far.
    std::string log() const;
    // Why the server is not running (empty while it runs).
    const std::string& failure() const { return whyNot; }
    // Ends a server of the test's own with `signal` (the destructor sends
    // SIGTERM); a shared server is only let go.
    void stop(int signal);
    // Ends a server of the test's own (SIGTERM) and starts a new one under the
    // same name and set-up; true once the new one takes clients.
    bool restart();
    // Sends a running server of the test's own `signal` and returns at once
    // (SIGSTOP freezes it, SIGCONT lets it run again); false otherwise.
    bool signal(int signal);

private:
    bool borrow(const char* name, int rate, int captureChannels, int playbackChannels);
    // Starts the server of the test's own; false, with failure() saying why,
    // when it does not take clients.
    bool start();
    pid_t launch() const;
    // Polls until the server takes clients; false (and `server` -1) once the
    // process has ended.
    bool waitUntilReady(pid_t& server) const;
    void restoreDefaultServer() const;

    std::vector<std::string> arguments;
    std::string serverName;
    std::string whyNot;
    pid_t pid = -1;
    bool ready = false;
    bool borrowed = false;
    bool hadPrevious = false;
    std::string previous;  // JACK_DEFAULT_SERVER before this server
};

// A port name "PortAudio:..." with the name JACK gave this process's
// PortAudio client (the program's name and the process number, as every
// PortAudioDevice names it). Needs PortAudio initialised (a PortAudioDevice
// alive); else the name is kept.
std::string streamPort(const std::string& port);

// A JACK client on the current server: its output ports play a fixed ramp
// into the given ports, its input ports record from the given ports. Ports
// named "PortAudio:..." are this process's stream's (see streamPort).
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
