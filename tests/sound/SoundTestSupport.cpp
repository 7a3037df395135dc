#include "SoundTestSupport.h"

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <pa_jack.h>
#include <portaudio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "helper/DebugFile.h"
#include "sound/JackThreadStart.h"

namespace soundtest {

void enableLog() { DebugFile::instance().setEnabled(true); }

std::string logText() { return vqtest::readDebugLog(vqtest::testHome()); }

int countInLog(const std::string& text, size_t from) {
    const std::string log = logText();
    int count = 0;
    for (size_t at = log.find(text, from); at != std::string::npos; at = log.find(text, at + text.size())) ++count;
    return count;
}

std::wstring soundPath(const std::string& fileName) {
    std::string path = std::string(VQ_SOURCE_DIR) + "/tests/data/sound/" + fileName;
    std::wstring wide;
    for (char c : path) wide += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    return wide;
}

// [SECTION] JACK dummy servers

namespace {
// This process's number with a random part: process numbers come round again
// soon on a busy machine (pid_max is often 32768), and a server of a killed
// test may still run under a name an earlier process of this number made.
const std::string& processToken() {
    static const std::string token = [] {
        char random[16];
        std::snprintf(random, sizeof random, "%08x", static_cast<unsigned>(std::random_device()()));
        return std::to_string(getpid()) + "-" + random;
    }();
    return token;
}

int countPorts(jack_client_t* client, const char* pattern) {
    int count = 0;
    if (const char** names = jack_get_ports(client, pattern, JACK_DEFAULT_AUDIO_TYPE, 0)) {
        while (names[count]) ++count;
        jack_free(names);
    }
    return count;
}

// Polls until the server `name` takes clients; false (and `server` -1) once
// its process has ended. A server on a loaded machine, beside sanitized
// programs, was seen to take more than 10 s to take its first client.
bool waitForServer(const std::string& name, pid_t& server) {
    const jack_options_t options = static_cast<jack_options_t>(JackNoStartServer | JackServerName);
    for (int attempt = 0; attempt < 600; ++attempt) {
        jack_status_t status;
        jack_client_t* probe = jack_client_open(clientName("vq-wait").c_str(), options, &status, name.c_str());
        if (probe) {
            jack_client_close(probe);
            return true;
        }
        int exitStatus = 0;
        if (waitpid(server, &exitStatus, WNOHANG) == server) {
            server = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The servers of these tests and of the test harness ("vq-sound-...",
// "vq-test-...") in JACK's registry whose process has gone; a server of any
// other name, such as a desktop's "default", is left alone. JACK keeps eight
// places for servers on a machine, and a killed server (SIGKILL) keeps its
// place until a server of its name starts and ends again. The layout is
// JACK 2's, checked by the registry's magic and header size.
std::vector<std::string> goneServers() {
    std::vector<std::string> names;
    const std::string registry = vqtest::readFile("/dev/shm/jack-shm-registry");
    const size_t places = 8, place = 264, first = 24;  // pid, then the name's 257 bytes
    uint32_t headerSize = 0;
    if (registry.size() < first + places * place || registry.compare(0, 4, "KCAJ") != 0) return names;
    std::memcpy(&headerSize, registry.data() + 16, sizeof headerSize);
    if (headerSize != first + places * place) return names;
    const std::string prefix = "jack-" + std::to_string(getuid()) + ":vq-";
    for (size_t i = 0; i < places; ++i) {
        const char* at = registry.data() + first + i * place;
        int32_t pid = 0;
        std::memcpy(&pid, at, sizeof pid);
        const std::string name(at + 4, strnlen(at + 4, place - 4));
        if (pid <= 0 || vqtest::fileExists("/proc/" + std::to_string(pid))) continue;
        if (name.size() <= prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0 || name.back() != ':')
            continue;
        names.push_back("vq-" + name.substr(prefix.size(), name.size() - prefix.size() - 1));
    }
    return names;
}

// Gives back the place a killed server of this name keeps in JACK's
// registry: a server of the name starts and ends normally. True when it
// took clients, and so had the place.
bool giveBackPlace(const std::string& name) {
    std::string error;
    pid_t server = vqtest::startProcess({"jackd", "--no-realtime", "-n", name, "-d", "dummy", "-p", "512"},
                                        vqtest::environmentWith({"JACK_NO_AUDIO_RESERVATION=1"}),
                                        vqtest::Output::append, vqtest::testHome() + "/reclaim.log", error, SIGTERM);
    if (server <= 0) return false;
    const bool started = waitForServer(name, server);
    if (server > 0) {
        vqtest::signalChild(server, SIGTERM);
        vqtest::waitForChild(server);
    }
    return started;
}

// Gives back the places of gone servers. How many places came free.
int reclaimGoneServers() {
    int freed = 0;
    for (const std::string& name : goneServers()) freed += giveBackPlace(name);
    return freed;
}

// Ends the server process `pid`, a child of this one, with `signal`. One
// that has not ended 30 s later is killed: a new jackd was seen held for
// minutes in mlock while it set up its shared memory, where the signals it
// waits for do not reach it. True when it had to be killed, which leaves its
// place in JACK's registry.
bool endServer(pid_t pid, int signal) {
    if (!vqtest::signalChild(pid, signal)) return false;
    bool killed = false;
    vqtest::waitForChildWithin(pid, 30000, &killed);
    return killed;
}

}  // namespace

std::string clientName(const std::string& base) { return base + "-" + processToken(); }

JackServer::JackServer(int rate, int captureChannels, int playbackChannels, Use use, int clientTimeoutMs) {
    // The waits below open clients before any PortAudioDevice has put
    // libjack's threads on this start, and each open that finds no server
    // yet starts a thread that crashes when it runs late.
    JackThreadStart::install();
    if (const char* old = std::getenv("JACK_DEFAULT_SERVER")) {
        hadPrevious = true;
        previous = old;
    }
    setenv("JACK_NO_START_SERVER", "1", 1);
    if (use == shareable && clientTimeoutMs <= 0 && hadPrevious &&
        borrow(previous.c_str(), rate, captureChannels, playbackChannels))
        return;

    static int serial = 0;
    serverName = "vq-sound-" + processToken() + "-" + std::to_string(++serial);
    arguments = {"jackd", "--no-realtime", "-n", serverName};
    if (clientTimeoutMs > 0) arguments.insert(arguments.end(), {"-t", std::to_string(clientTimeoutMs)});
    arguments.insert(arguments.end(), {"-d", "dummy", "-r", std::to_string(rate), "-p", "512", "-C",
                                       std::to_string(captureChannels), "-P", std::to_string(playbackChannels)});
    start();
}

// A second try follows a first server that still ran but never took a
// client, and a full registry whose gone servers gave their places back:
// killed servers, this program's or another's on the machine, keep their
// places.
bool JackServer::start() {
    whyNot.clear();
    ready = false;
    for (int attempt = 0; attempt < 2 && !ready; ++attempt) {
        // A first server still running but not ready is ended before the
        // second starts.
        if (pid > 0) {
            endServer(pid, SIGTERM);
            pid = -1;
        }
        const size_t mark = log().size();
        pid = launch();
        if (pid > 0) {
            setenv("JACK_DEFAULT_SERVER", serverName.c_str(), 1);
            ready = waitUntilReady(pid);
            if (pid < 0) restoreDefaultServer();
        }
        if (ready || attempt > 0 || pid > 0) continue;
        if (log().find("Too many servers already active", mark) == std::string::npos || reclaimGoneServers() == 0)
            break;
    }
    if (!ready) {
        const std::string log = this->log();
        whyNot = "jackd could not start the server " + serverName +
                 ". JACK runs at most 8 servers on a machine, and that limit may be reached: `pgrep -a jackd` "
                 "lists the running servers, `ls /dev/shm/jack_*` JACK's registry and sockets (a killed server "
                 "keeps its place there until a server of its name starts and ends again). jackd said:\n" +
                 log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
        ADD_FAILURE() << whyNot;
    }
    return ready;
}

// Takes the running server `name` when it has exactly this set-up.
bool JackServer::borrow(const char* name, int rate, int captureChannels, int playbackChannels) {
    jack_status_t status;
    const jack_options_t options = static_cast<jack_options_t>(JackNoStartServer | JackServerName);
    jack_client_t* client = jack_client_open(clientName("vq-check").c_str(), options, &status, name);
    if (!client) return false;
    const bool fits = static_cast<int>(jack_get_sample_rate(client)) == rate &&
                      countPorts(client, "^system:capture_") == captureChannels &&
                      countPorts(client, "^system:playback_") == playbackChannels;
    jack_client_close(client);
    if (!fits) return false;
    serverName = name;
    borrowed = ready = true;
    return true;
}

pid_t JackServer::launch() const {
    std::string error;
    const pid_t child = vqtest::startProcess(arguments, vqtest::environmentWith({"JACK_NO_AUDIO_RESERVATION=1"}),
                                             vqtest::Output::append,
                                             vqtest::testHome() + "/" + serverName + ".log", error,
                                             // A killed server keeps its place in JACK's registry.
                                             SIGTERM);
    if (child < 0) ADD_FAILURE() << "jackd did not start: " << error;
    return child;
}

bool JackServer::waitUntilReady(pid_t& server) const { return waitForServer(serverName, server); }

JackServer::~JackServer() { stop(SIGTERM); }

void JackServer::stop(int signal) {
    if (borrowed) {
        ready = false;
        return;
    }
    if (pid > 0) {
        const bool killed = endServer(pid, signal) || signal == SIGKILL;
        pid = -1;
        // A killed server leaves its entry in JACK's registry of servers,
        // which holds only a few.
        if (killed) giveBackPlace(serverName);
        restoreDefaultServer();
    }
}

std::string JackServer::log() const {
    return borrowed ? std::string() : vqtest::readFile(vqtest::testHome() + "/" + serverName + ".log");
}

bool JackServer::signal(int signal) { return !borrowed && pid > 0 && vqtest::signalChild(pid, signal); }

bool JackServer::restart() {
    if (borrowed || pid <= 0) return false;
    endServer(pid, SIGTERM);
    pid = -1;
    return start();
}

void JackServer::restoreDefaultServer() const {
    if (hadPrevious)
        setenv("JACK_DEFAULT_SERVER", previous.c_str(), 1);
    else
        unsetenv("JACK_DEFAULT_SERVER");
}

std::string streamPort(const std::string& port) {
    const std::string prefix = "PortAudio:";
    if (port.compare(0, prefix.size(), prefix) != 0) return port;
    const char* client = nullptr;
    if (PaJack_GetClientName(&client) != paNoError || !client) return port;
    return client + port.substr(prefix.size() - 1);
}

// [SECTION] the probe client

float JackProbe::feedValue(long n, int port) {
    const float v = static_cast<float>(n % 997 + 1) / 1024.0f;
    return port % 2 ? -v : v;
}

JackProbe::JackProbe(const std::vector<std::string>& feedTo, const std::vector<std::string>& recordFrom) {
    JackThreadStart::install();
    jack_status_t status;
    jack_client_t* c = jack_client_open(clientName("vq-probe").c_str(), JackNoStartServer, &status);
    if (!c) return;
    client = c;
    const size_t capacity = 44100 * 20;
    record.assign(recordFrom.size(), std::vector<float>(capacity, 0.0f));
    for (size_t i = 0; i < feedTo.size(); ++i)
        outPorts.push_back(jack_port_register(c, ("out" + std::to_string(i)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                              JackPortIsOutput, 0));
    for (size_t i = 0; i < recordFrom.size(); ++i)
        inPorts.push_back(jack_port_register(c, ("in" + std::to_string(i)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                             JackPortIsInput, 0));
    jack_set_process_callback(c, &JackProbe::process, this);
    if (jack_activate(c) != 0) return;
    connected = true;
    for (size_t i = 0; i < feedTo.size(); ++i) {
        const char* from = jack_port_name(static_cast<jack_port_t*>(outPorts[i]));
        connected = connected && jack_connect(c, from, streamPort(feedTo[i]).c_str()) == 0;
    }
    for (size_t i = 0; i < recordFrom.size(); ++i) {
        const char* to = jack_port_name(static_cast<jack_port_t*>(inPorts[i]));
        connected = connected && jack_connect(c, streamPort(recordFrom[i]).c_str(), to) == 0;
    }
}

JackProbe::~JackProbe() {
    if (client) jack_client_close(static_cast<jack_client_t*>(client));
}

int JackProbe::process(unsigned int frames, void* self) {
    JackProbe* probe = static_cast<JackProbe*>(self);
    for (size_t p = 0; p < probe->outPorts.size(); ++p) {
        float* out = static_cast<float*>(jack_port_get_buffer(static_cast<jack_port_t*>(probe->outPorts[p]), frames));
        for (unsigned int i = 0; i < frames; ++i) out[i] = feedValue(probe->fed + i, static_cast<int>(p));
    }
    probe->fed += frames;
    const long at = probe->recordedFrames.load(std::memory_order_relaxed);
    for (size_t p = 0; p < probe->inPorts.size(); ++p) {
        const float* in =
            static_cast<const float*>(jack_port_get_buffer(static_cast<jack_port_t*>(probe->inPorts[p]), frames));
        std::vector<float>& ring = probe->record[p];
        for (unsigned int i = 0; i < frames && at + static_cast<long>(i) < static_cast<long>(ring.size()); ++i)
            ring[at + i] = in[i];
    }
    probe->recordedFrames.store(at + frames, std::memory_order_release);
    return 0;
}

std::vector<float> JackProbe::recorded(int port) const {
    const long n = recordedFrames.load(std::memory_order_acquire);
    const std::vector<float>& ring = record[port];
    return std::vector<float>(ring.begin(), ring.begin() + std::min<long>(n, static_cast<long>(ring.size())));
}

bool containsRun(const std::vector<float>& hay, const std::vector<float>& needle) {
    if (needle.empty() || hay.size() < needle.size()) return false;
    for (size_t start = 0; start + needle.size() <= hay.size(); ++start) {
        size_t i = 0;
        while (i < needle.size() && hay[start + i] == needle[i]) ++i;
        if (i == needle.size()) return true;
    }
    return false;
}

}  // namespace soundtest
