// The real game and its JACK server: a server that dies while the game runs,
// or is started again under its name, leaves the game silent, and a quit
// still saves the user's files, ends and exits 0; a live server sees no port
// of the game's exit; ALSA's and JACK's library messages reach the debug log,
// not standard error. What the game did is told by its log; the time bounds
// only catch a hang.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <jack/jack.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SoundTestSupport.h"
#include "TestSupport.h"

namespace {

const std::string bom = "\xEF\xBB\xBF";
// From the quit request to the exit. A stop that waits for a server that has
// gone hangs for good (JACK) or about 25 s (ALSA); a healthy quit takes a few
// seconds even on a loaded machine. The path out is checked in the log.
const int quitBoundMs = 60000;
// From the start to the title screen's stream on the server: a loaded or
// sanitized start takes long.
const int startBoundMs = 180000;

size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// True as soon as `condition` holds, false when it still fails after boundMs.
bool pollUntil(const std::function<bool()>& condition, int boundMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A client of the current JACK server that registers no port of its own: it
// sees the ports on the server and counts the ports registered and notes the
// clients registered and unregistered while it watches. With `exactName`, a
// client of just that name, as another program's, or none.
class ServerWatch {
public:
    explicit ServerWatch(const std::string& exactName = std::string()) {
        jack_status_t status;
        const std::string name = exactName.empty() ? soundtest::clientName("vq-test-watch") : exactName;
        const jack_options_t options =
            static_cast<jack_options_t>(JackNoStartServer | (exactName.empty() ? 0 : JackUseExactName));
        client = jack_client_open(name.c_str(), options, &status);
        if (!client) return;
        jack_set_port_registration_callback(client, &ServerWatch::portRegistration, this);
        jack_set_client_registration_callback(client, &ServerWatch::clientRegistration, this);
        if (jack_activate(client) != 0) close();
    }
    ~ServerWatch() { close(); }
    void close() {
        if (!client) return;
        jack_deactivate(client);
        jack_client_close(client);
        client = nullptr;
    }
    bool ok() const { return client != nullptr; }
    // Ports of clients other than the driver that are connected somewhere.
    int connectedStreamPorts() const {
        int n = 0;
        const char** ports = jack_get_ports(client, nullptr, nullptr, 0);
        for (const char** p = ports; p && *p; ++p) {
            if (std::strncmp(*p, "system:", 7) == 0) continue;
            jack_port_t* port = jack_port_by_name(client, *p);
            if (port && jack_port_connected(port) > 0) ++n;
        }
        jack_free(ports);
        return n;
    }
    // Whether the server has a client of this name.
    bool hasClient(const char* name) const {
        char* uuid = jack_get_uuid_for_client_name(client, name);
        if (uuid) jack_free(uuid);
        return uuid != nullptr;
    }
    // Whether a client of this name has left the server while it watched.
    bool clientLeft(const std::string& name) const {
        std::lock_guard<std::mutex> hold(lock);
        return std::find(clientsGone.begin(), clientsGone.end(), name) != clientsGone.end();
    }
    // The name of the PortAudio client that the game, process `pid` in its own
    // eyes, registered while this watched: "vyrant-quorrel.<pid>.<8 hex
    // digits>" (ALSA's jack plugin's are "vyrant-quorrel.C.<pid>.<n>"); ""
    // when there was none.
    std::string gameClient(pid_t pid) const {
        const std::string prefix = "vyrant-quorrel." + std::to_string(pid) + ".";
        std::lock_guard<std::mutex> hold(lock);
        for (const std::string& name : clientsCome) {
            if (name.size() == prefix.size() + 8 && name.rfind(prefix, 0) == 0 &&
                name.find_first_not_of("0123456789abcdef", prefix.size()) == std::string::npos)
                return name;
        }
        return std::string();
    }
    std::atomic<int> portsRegistered{0};

private:
    static void portRegistration(jack_port_id_t, int registered, void* self) {
        if (registered) ++static_cast<ServerWatch*>(self)->portsRegistered;
    }
    static void clientRegistration(const char* name, int registered, void* self) {
        ServerWatch* watch = static_cast<ServerWatch*>(self);
        if (!name) return;
        std::lock_guard<std::mutex> hold(watch->lock);
        (registered ? watch->clientsCome : watch->clientsGone).push_back(name);
    }
    jack_client_t* client = nullptr;
    mutable std::mutex lock;
    std::vector<std::string> clientsCome, clientsGone;
};

std::string makeHome(const std::string& label, const std::string& options) {
    const std::string home = vqtest::makeTempDir(label);
    mkdir((home + "/.config").c_str(), 0777);
    mkdir((home + "/.config/Vyrant Quorrel").c_str(), 0777);
    vqtest::writeFile(home + "/.config/Vyrant Quorrel/options.txt", bom + options);
    return home;
}

// The environment of a game on the test's server: ALSA's default device is
// the server too (through ALSA's jack plugin), whatever cards the machine has.
std::vector<std::string> serverEnvironment(const std::string& home) {
    const std::string config = home + "/default-on-jack.conf";
    vqtest::writeFile(config, "pcm.!default { type plug slave.pcm \"jack\" }\n");
    return {"JACK_NO_AUDIO_RESERVATION=1", "ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf:" + config};
}

// Starts a process as a sandbox (Flatpak, a container) starts a program: as
// process 1 of a process-number namespace of its own. Returns "" when it did,
// else why this system makes none for the test (it needs root or a user
// namespace).
std::string startInOwnPidNamespace(vqtest::StartedGame& game, const std::function<vqtest::StartedGame()>& start) {
    const int own = open("/proc/self/ns/pid", O_RDONLY | O_CLOEXEC);
    if (own < 0) return std::string("no /proc/self/ns/pid: ") + std::strerror(errno);
    // The next process this thread starts is the first of a new namespace;
    // then the thread starts its processes in its own again.
    if (unshare(CLONE_NEWPID) != 0) {
        const std::string why = std::string("unshare(CLONE_NEWPID): ") + std::strerror(errno);
        close(own);
        return why;
    }
    game = start();
    const bool back = setns(own, CLONE_NEWPID) == 0;
    const int failure = errno;
    close(own);
    EXPECT_TRUE(back) << "setns back to the test's own namespace: " << std::strerror(failure);
    return std::string();
}

// Starts the game on the current server and waits, while the game runs,
// until the title screen's stream (the second one) plays through the server.
// With `noSandbox`, as process 1 of a process-number namespace of its own;
// where the system makes none, no game starts and `noSandbox` says why.
vqtest::StartedGame startOnServer(const std::string& home, const ServerWatch& watch,
                                  const std::vector<std::string>& extraEnv, std::string* noSandbox = nullptr) {
    const auto launch = [&] {
        return vqtest::startGame({"--window", "--width", "640", "--height", "360", "--audio-api", "JACK", "--debug"},
                                 home, extraEnv);
    };
    vqtest::StartedGame game;
    if (!noSandbox)
        game = launch();
    else if (!(*noSandbox = startInOwnPidNamespace(game, launch)).empty())
        return game;
    EXPECT_TRUE(vqtest::pollWhileRunning(game, startBoundMs, [&] {
        return countOf(vqtest::readDebugLog(home), "PortAudioDevice: Stream started successfully") >= 2;
    })) << (vqtest::hasEnded(game) ? "the game ended before its second stream started\n" : "")
        << vqtest::readDebugLog(home);
    EXPECT_TRUE(vqtest::pollWhileRunning(game, startBoundMs, [&] { return watch.connectedStreamPorts() > 0; }))
        << "the stream reaches the server";
    return game;
}

// Where the log says the quit saved the player's files, checked to come before
// anything of the sound library's shut-down; npos when it does not say so.
size_t savedBeforeTheSoundStopped(const std::string& log) {
    const size_t quitting = log.find("QuorrelMain: Quitting.");
    const size_t saved = log.find("QuorrelApplication: Saved the player's files.");
    EXPECT_NE(quitting, std::string::npos) << log;
    EXPECT_NE(saved, std::string::npos) << log;
    if (quitting == std::string::npos || saved == std::string::npos) return std::string::npos;
    const std::string shutDown = log.substr(quitting, saved - std::min(saved, quitting));
    EXPECT_EQ(shutDown.find("PortAudioDevice"), std::string::npos) << "the sound was stopped before the save:\n"
                                                                   << shutDown;
    return saved;
}

const char* const givenUp = "QuorrelMain: The shut-down did not end within 20 s of saving the player's files";

struct Case {
    const char* name;
    const char* storedApi;  // options.txt's host API, which the title screen reopens the stream on
    int serverSignal;       // SIGSTOP freezes the server until the game has ended
    int rounds;
};

TEST(AudioServerLoss, QuitAfterTheServerDiedSavesTheFilesAndEndsSoon) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    // Without a stored host API the title screen reopens the stream on ALSA's
    // default device, which reaches the JACK server through ALSA's plugin.
    for (const Case& c : {Case{"stream on JACK, server killed", "JACK Audio Connection Kit", SIGKILL, 1},
                          Case{"stream on ALSA's default device, server terminated", nullptr, SIGTERM, 5},
                          Case{"stream on JACK, server frozen", "JACK Audio Connection Kit", SIGSTOP, 1}}) {
        for (int round = 0; round < c.rounds; ++round) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            std::string options = "screenShake:0.5\nborderFlash:0.25\n";
            if (c.storedApi) options += std::string("audioAPI:") + c.storedApi + "\n";
            const std::string home = makeHome("e2e-jackloss", options);

            // The game inherits the server's name through JACK_DEFAULT_SERVER.
            soundtest::JackServer server(44100, 2, 2);
            ASSERT_TRUE(server.running());
            ServerWatch watch;
            ASSERT_TRUE(watch.ok());
            vqtest::StartedGame game = startOnServer(home, watch, serverEnvironment(home));
            watch.close();
            vqtest::GameRun run;
            if (c.serverSignal == SIGSTOP) {
                // Every call into a frozen server waits for its answer: the
                // quit gives up on the sound library once the files are saved.
                ASSERT_TRUE(server.signal(SIGSTOP));
                run = vqtest::finishGame(game, SIGTERM, quitBoundMs);
                EXPECT_TRUE(server.signal(SIGCONT));
            } else {
                server.stop(c.serverSignal);  // returns once the server has ended
                run = vqtest::finishGame(game, SIGTERM, quitBoundMs);
            }
            EXPECT_FALSE(run.timedOut) << "the quit hung: no end within " << quitBoundMs << " ms";
            EXPECT_EQ(run.exitCode, 0) << run.output;
            std::string expected = bom + (c.storedApi ? std::string("audioAPI:") + c.storedApi + "\r\n" : "") +
                                   "borderFlash:0.25\r\nscreenShake:0.5\r\n";
            const std::string dir = home + "/.config/Vyrant Quorrel";
            EXPECT_EQ(vqtest::readFile(dir + "/options.txt"), expected) << "rewritten at exit";
            EXPECT_TRUE(vqtest::fileExists(dir + "/keyconfig.txt"));
            // The stop judged the stream lost instead of waiting for it, and
            // PortAudio was left alone once the server had gone; on a frozen
            // server the check for it never returns.
            const std::string log = vqtest::readDebugLog(home);
            const size_t saved = savedBeforeTheSoundStopped(log);
            const size_t lost = log.find("PortAudioDevice Error: The stream was lost");
            const size_t ending =
                log.find(c.serverSignal == SIGSTOP ? givenUp : "PortAudioDevice: The JACK server has gone");
            EXPECT_NE(lost, std::string::npos) << log;
            EXPECT_NE(ending, std::string::npos) << log;
            EXPECT_LT(saved, lost) << log;
            EXPECT_LT(lost, ending) << log;
        }
    }
}

// A server that ends while the quit stops the stream on it, right after
// PortAudio's stream stop has returned: the test holds the game there
// (hold_after_stream_stop.c), ends the server, waits until it has gone and
// lets the game go on. Closing the stream on the gone server would abort the
// process inside PortAudio's JACK host API; the stop asks the server once
// more and leaves PortAudio alone, and the game exits 0. Killed or
// terminated: the server ends with or without telling its clients.
TEST(AudioServerLoss, ServerEndingRightAfterTheQuitsStreamStopLeavesPortAudioAlone) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    for (const int serverSignal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(std::string("server ended by ") + strsignal(serverSignal));
        const std::string home = makeHome("e2e-jackstop", "screenShake:0.5\naudioAPI:JACK Audio Connection Kit\n");
        const std::string stopped = home + "/stream-stopped";
        const std::string goOn = home + "/go-on";
        ASSERT_EQ(mkfifo(stopped.c_str(), 0600), 0) << std::strerror(errno);
        ASSERT_EQ(mkfifo(goOn.c_str(), 0600), 0) << std::strerror(errno);

        soundtest::JackServer server(44100, 2, 2);
        ASSERT_TRUE(server.running());
        ServerWatch watch;
        ASSERT_TRUE(watch.ok());
        std::vector<std::string> env = serverEnvironment(home);
        env.insert(env.end(), {vqtest::preloadFirst(VQ_HOLD_AFTER_STREAM_STOP), "VQ_STREAM_STOPPED=" + stopped,
                               "VQ_STREAM_GO_ON=" + goOn});
        vqtest::StartedGame game = startOnServer(home, watch, env);
        watch.close();
        // Read from the quit on: the start-up stream's stop, at the first
        // title screen, went straight through.
        const int told = open(stopped.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(told, 0) << std::strerror(errno);
        EXPECT_TRUE(vqtest::signalChild(game.pid, SIGTERM));
        std::string line;
        const bool held = vqtest::pollWhileRunning(game, quitBoundMs, [&] {
            char bytes[64];
            const ssize_t n = read(told, bytes, sizeof(bytes));
            if (n > 0) line.append(bytes, static_cast<size_t>(n));
            return line.find('\n') != std::string::npos;
        });
        close(told);
        EXPECT_TRUE(held) << "the game was never held after the quit's stream stop\n" << vqtest::readDebugLog(home);
        if (held) {
            EXPECT_EQ(line, "Pa_StopStream returned\n");
            EXPECT_NE(vqtest::readDebugLog(home).find("QuorrelApplication: Saved the player's files."),
                      std::string::npos)
                << "held at a stop before the quit's\n" << vqtest::readDebugLog(home);
            server.stop(serverSignal);  // returns once the server has ended
            EXPECT_TRUE(vqtest::pollWhileRunning(game, quitBoundMs, [&] {
                const int answer = open(goOn.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (answer < 0) return false;
                const bool written = write(answer, "1", 1) == 1;
                close(answer);
                return written;
            })) << "the game was not let go on";
        }
        const vqtest::GameRun run = vqtest::finishGame(game, 0, quitBoundMs);
        EXPECT_FALSE(run.timedOut) << "the quit hung: no end within " << quitBoundMs << " ms";
        EXPECT_EQ(run.exitCode, 0) << run.output;
        const std::string dir = home + "/.config/Vyrant Quorrel";
        EXPECT_EQ(vqtest::readFile(dir + "/options.txt"),
                  bom + "audioAPI:JACK Audio Connection Kit\r\nscreenShake:0.5\r\n");
        EXPECT_TRUE(vqtest::fileExists(dir + "/keyconfig.txt"));
        const std::string log = vqtest::readDebugLog(home);
        const size_t saved = savedBeforeTheSoundStopped(log);
        const size_t lost = log.find("PortAudioDevice Error: The stream was lost: its audio server has gone.");
        const size_t leftAlone = log.find("PortAudioDevice: The JACK server has gone, so PortAudio is left");
        EXPECT_NE(lost, std::string::npos) << log;
        EXPECT_NE(leftAlone, std::string::npos) << log;
        EXPECT_LT(saved, lost) << log;
        EXPECT_LT(lost, leftAlone) << log;
        EXPECT_EQ(log.find(givenUp), std::string::npos) << log;
    }
}

// A server started again under the old one's name takes clients but knows
// nothing of the client PortAudio made at start-up, whose JACK calls at the
// quit then fail (an assertion abort, or a crash). The quit leaves PortAudio
// alone, saves the user's files and exits 0, also when another program on the
// new server has a client of the name PortAudio gives a client it is not told
// to name, or a second copy of the game plays there, even one that has the
// same process number in a sandbox of its own.
TEST(AudioServerRestart, QuitOnAServerThatNoLongerServesTheGamesClientSavesTheFiles) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    // Who else is on the new server by the quit.
    enum class Other { nobody, clientNamedPortAudio, secondCopy };
    struct RestartCase {
        const char* name;
        const char* storedApi;
        Other other;
        // Each copy is process 1 of a process-number namespace of its own.
        bool sandboxed;
        int rounds;
    };
    const char* const dropped =
        "PortAudioDevice: The JACK server no longer serves PortAudio's client, so PortAudio is left";
    const char* const eitherWay = "so PortAudio is left to the end of the program";
    const char* const jack = "JACK Audio Connection Kit";
    std::string noSandbox;
    for (const RestartCase& c :
         {RestartCase{"stream on ALSA's default device", nullptr, Other::nobody, false, 3},
          RestartCase{"stream on ALSA's default device, a client named \"PortAudio\" on the new server", nullptr,
                      Other::clientNamedPortAudio, false, 2},
          RestartCase{"stream on ALSA's default device, a second copy on the new server", nullptr, Other::secondCopy,
                      false, 1},
          RestartCase{"stream on ALSA's default device, two sandboxed copies of one process number", nullptr,
                      Other::secondCopy, true, 2},
          RestartCase{"stream on JACK", jack, Other::nobody, false, 1},
          RestartCase{"stream on JACK, a client named \"PortAudio\" on the new server", jack,
                      Other::clientNamedPortAudio, false, 1}}) {
        for (int round = 0; round < c.rounds && (noSandbox.empty() || !c.sandboxed); ++round) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            std::string options = "screenShake:0.5\n";
            if (c.storedApi) options += std::string("audioAPI:") + c.storedApi + "\n";
            const std::string home = makeHome("e2e-jackrestart", options);
            const std::string secondHome = makeHome("e2e-jackrestart-second", options);
            const auto start = [&](const std::string& gameHome, const ServerWatch& on) {
                return startOnServer(gameHome, on, serverEnvironment(gameHome), c.sandboxed ? &noSandbox : nullptr);
            };

            soundtest::JackServer server(44100, 2, 2);
            ASSERT_TRUE(server.running());
            {
                ServerWatch watch;
                ASSERT_TRUE(watch.ok());
                vqtest::StartedGame game = start(home, watch);
                if (!noSandbox.empty()) break;
                const pid_t ownNumber = c.sandboxed ? 1 : game.pid;  // as the game sees itself
                const std::string client = watch.gameClient(ownNumber);
                EXPECT_TRUE(!client.empty() && watch.hasClient(client.c_str()))
                    << "the game's PortAudio client is on the server under the game's name, number and token";
                watch.close();
                ASSERT_TRUE(server.restart()) << server.failure();
                ServerWatch again;
                ASSERT_TRUE(again.ok());
                EXPECT_FALSE(again.hasClient(client.c_str())) << "the new server knows the game's client";

                std::unique_ptr<ServerWatch> holder;
                vqtest::StartedGame second;
                if (c.other == Other::clientNamedPortAudio) {
                    holder = std::make_unique<ServerWatch>("PortAudio");
                    ASSERT_TRUE(holder->ok()) << "a client named PortAudio on the new server";
                } else if (c.other == Other::secondCopy) {
                    second = start(secondHome, again);
                    const std::string secondClient = again.gameClient(c.sandboxed ? 1 : second.pid);
                    EXPECT_FALSE(secondClient.empty()) << "the second copy's client";
                    EXPECT_NE(secondClient, client);
                }
                again.close();

                vqtest::GameRun run = vqtest::finishGame(game, SIGTERM, quitBoundMs);
                EXPECT_FALSE(run.timedOut) << "the quit hung: no end within " << quitBoundMs << " ms";
                EXPECT_EQ(run.exitCode, 0) << "the game ended by a signal or failed: " << run.output;
                if (c.other == Other::secondCopy) {
                    // Its client is served: it terminates PortAudio as usual.
                    vqtest::GameRun secondRun = vqtest::finishGame(second, SIGTERM, quitBoundMs);
                    EXPECT_EQ(secondRun.exitCode, 0) << "the second copy: " << secondRun.output;
                    EXPECT_EQ(vqtest::readDebugLog(secondHome).find(eitherWay), std::string::npos)
                        << vqtest::readDebugLog(secondHome);
                }
            }
            std::string expected = bom + (c.storedApi ? std::string("audioAPI:") + c.storedApi + "\r\n" : "") +
                                   "screenShake:0.5\r\n";
            const std::string dir = home + "/.config/Vyrant Quorrel";
            EXPECT_EQ(vqtest::readFile(dir + "/options.txt"), expected) << "rewritten at exit";
            EXPECT_TRUE(vqtest::fileExists(dir + "/keyconfig.txt")) << "a first start writes it at exit";
            // Also a stream on JACK, which its server's end leaves inactive:
            // the check asks the new server for the game's own client.
            const std::string log = vqtest::readDebugLog(home);
            const size_t saved = savedBeforeTheSoundStopped(log);
            EXPECT_NE(log.find(dropped), std::string::npos) << log;
            EXPECT_LT(saved, log.find(dropped)) << log;
        }
    }
    if (!noSandbox.empty()) GTEST_SKIP() << "the sandboxed rows need a process-number namespace: " << noSandbox;
}

// A game stopped for longer than the server's client timeout keeps its
// client: the server gives up waiting for the game's answers, and says so in
// its log, but serves the client again once the game runs. The quit then
// terminates PortAudio as usual, saves the user's files and exits 0.
TEST(AudioServerTimeout, QuitAfterTheGameWasStoppedPastTheClientTimeoutSavesTheFiles) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string home = makeHome("e2e-jackstopped", "screenShake:0.5\naudioAPI:JACK Audio Connection Kit\n");
        soundtest::JackServer server(44100, 2, 2, soundtest::JackServer::own, 200);
        ASSERT_TRUE(server.running());
        ServerWatch watch;
        ASSERT_TRUE(watch.ok());
        vqtest::StartedGame game = startOnServer(home, watch, serverEnvironment(home));
        watch.close();

        const std::string client = watch.gameClient(game.pid);
        ASSERT_FALSE(client.empty()) << "the game's PortAudio client";
        const size_t serverLogOffset = server.log().size();
        ASSERT_TRUE(vqtest::signalChild(game.pid, SIGSTOP));
        // A client that comes and goes makes the server notify every client
        // and wait for the answers, which the stopped game cannot give. It
        // comes and goes on a thread of its own, and the game runs again as
        // soon as the server has given up on an answer: the notifications it
        // cannot deliver (one for every cycle the game misses) fill the
        // game's socket within seconds, and then the server, and every call
        // into it, waits for the game to read them.
        std::thread visitor([] { ServerWatch visiting; });
        const std::string unanswered = "ClientNotify fails name = " + client;
        const bool gaveUp =
            pollUntil([&] { return server.log().find(unanswered, serverLogOffset) != std::string::npos; }, 30000);
        EXPECT_TRUE(vqtest::signalChild(game.pid, SIGCONT));
        visitor.join();
        EXPECT_TRUE(gaveUp) << server.log().substr(serverLogOffset);
        ServerWatch after;
        EXPECT_TRUE(after.hasClient(client.c_str())) << "the server dropped the game's client";
        after.close();

        vqtest::GameRun run = vqtest::finishGame(game, SIGTERM, quitBoundMs);
        EXPECT_FALSE(run.timedOut) << "the quit hung: no end within " << quitBoundMs << " ms";
        EXPECT_EQ(run.exitCode, 0) << "the game ended by a signal or failed: " << run.output;
        const std::string dir = home + "/.config/Vyrant Quorrel";
        EXPECT_EQ(vqtest::readFile(dir + "/options.txt"),
                  bom + "audioAPI:JACK Audio Connection Kit\r\nscreenShake:0.5\r\n");
        EXPECT_TRUE(vqtest::fileExists(dir + "/keyconfig.txt"));
        const std::string log = vqtest::readDebugLog(home);
        EXPECT_NE(log.find("QuorrelMain: Quitting."), std::string::npos) << log;
        EXPECT_EQ(log.find("so PortAudio is left to the end of the program"), std::string::npos) << log;
    }
}

// The exit's check for a gone server asks the live server without opening a
// stream on it: no port appears, and PortAudio is terminated as usual.
TEST(AudioServerLive, QuitRegistersNoPortOnTheServer) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    for (const char* storedApi : {"JACK Audio Connection Kit", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(storedApi ? storedApi : "ALSA's default device");
        const std::string home =
            makeHome("e2e-jacklive", storedApi ? std::string("audioAPI:") + storedApi + "\n" : std::string());
        soundtest::JackServer server(44100, 2, 2);
        ASSERT_TRUE(server.running());
        ServerWatch watch;
        ASSERT_TRUE(watch.ok());
        vqtest::StartedGame game = startOnServer(home, watch, serverEnvironment(home));
        const int registeredBefore = watch.portsRegistered.load();
        const std::string client = watch.gameClient(game.pid);
        EXPECT_FALSE(client.empty()) << "the game's PortAudio client";

        vqtest::GameRun run = vqtest::finishGame(game, SIGTERM, quitBoundMs);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        // The server reports in order: once the game's client has left, every
        // port the game registered before has been reported.
        EXPECT_TRUE(pollUntil([&] { return watch.clientLeft(client); }, quitBoundMs));
        EXPECT_EQ(watch.portsRegistered.load() - registeredBefore, 0) << "ports registered during the exit";
        const std::string log = vqtest::readDebugLog(home);
        EXPECT_EQ(log.find("PortAudioDevice: The JACK server has gone"), std::string::npos) << log;
        EXPECT_EQ(log.find("PortAudioDevice: The JACK server no longer serves"), std::string::npos) << log;
        EXPECT_EQ(log.find("PortAudioDevice Error: The stream was lost"), std::string::npos) << log;
    }
}

// ALSA reports its configuration probing through its library's messages; an
// extra PCM whose card does not exist makes sure there is one on any machine.
TEST(AlsaMessages, ReachTheDebugLogAndNotStandardError) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "--debug" : "no debug log");
        const std::string home = makeHome("e2e-alsalib", "");
        const std::string config = home + "/missing-card.conf";
        vqtest::writeFile(config, "pcm.vqmissing { type hw card \"vqmissingcard\" }\n");
        std::vector<std::string> args = {"--window", "--width", "640", "--height", "360"};
        if (debug) args.push_back("--debug");
        vqtest::StartedGame game =
            vqtest::startGame(args, home, {"ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf:" + config});
        // The device and its lists are made at start-up, before the event
        // loop that turns the signal into a quit.
        vqtest::GameRun run = vqtest::finishGame(game, SIGTERM, 60000);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output.find("ALSA lib"), std::string::npos) << run.output;
        if (debug) {
            const std::string log = vqtest::readDebugLog(home);
            EXPECT_NE(log.find("ALSA lib confmisc.c:"), std::string::npos) << log;
            EXPECT_NE(log.find("Cannot get card index for vqmissingcard"), std::string::npos) << log;
        }
    }
}

// Most desktops run no JACK server: PortAudio's JACK host API and ALSA's jack
// plugin each probe for one at start-up, and libjack says so for every probe.
// A normal start writes nothing to standard output or standard error.
TEST(JackMessages, WithoutAServerReachTheDebugLogAndNotStandardError) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    // A server name of this test's own, so that no running server answers.
    const std::string noServer = "JACK_DEFAULT_SERVER=vq-no-server-" + std::to_string(getpid());
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "--debug" : "no debug log");
        const std::string home = makeHome("e2e-jacklib", "");
        std::vector<std::string> args = {"--window", "--width", "640", "--height", "360"};
        if (debug) args.push_back("--debug");
        vqtest::StartedGame game = vqtest::startGame(args, home, {noServer, "JACK_NO_START_SERVER=1"});
        vqtest::GameRun run = vqtest::finishGame(game, SIGTERM, 60000);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output, "");
        if (debug) {
            const std::string log = vqtest::readDebugLog(home);
            EXPECT_GE(countOf(log, "jack server is not running or cannot be started\r\n"), 1u) << log;
            EXPECT_GE(countOf(log, "Cannot connect to server socket err = No such file or directory\r\n"), 1u);
        }
    }
}

}  // namespace
