// The real game and its JACK server: a server that dies while the game runs,
// or is started again under its name, leaves the game silent, and a quit
// still saves the user's files, ends and exits 0; a live server sees no port
// of the game's exit; ALSA's and JACK's library messages reach the debug log,
// not standard error. What the game did is told by its log; the time bounds
// only catch a hang.
#include <gtest/gtest.h>

#include <jack/jack.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

// The JACK client of the game with this process number.
std::string gameClient(pid_t game) { return "vyrant-quorrel." + std::to_string(game); }

// A client of the current JACK server that registers no port of its own: it
// sees the ports on the server and counts the ports registered and notes the
// clients unregistered while it watches. With `exactName`, a client of just
// that name, as another program's, or none.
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
    std::atomic<int> portsRegistered{0};

private:
    static void portRegistration(jack_port_id_t, int registered, void* self) {
        if (registered) ++static_cast<ServerWatch*>(self)->portsRegistered;
    }
    static void clientRegistration(const char* name, int registered, void* self) {
        ServerWatch* watch = static_cast<ServerWatch*>(self);
        if (registered || !name) return;
        std::lock_guard<std::mutex> hold(watch->lock);
        watch->clientsGone.push_back(name);
    }
    jack_client_t* client = nullptr;
    mutable std::mutex lock;
    std::vector<std::string> clientsGone;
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

// Starts the game on the current server and waits, while the game runs,
// until the title screen's stream (the second one) plays through the server.
vqtest::StartedGame startOnServer(const std::string& home, const ServerWatch& watch,
                                  const std::vector<std::string>& extraEnv) {
    vqtest::StartedGame game = vqtest::startGame(
        {"--window", "--width", "640", "--height", "360", "--audio-api", "JACK", "--debug"}, home, extraEnv);
    EXPECT_TRUE(vqtest::pollWhileRunning(game, startBoundMs, [&] {
        return countOf(vqtest::readDebugLog(home), "PortAudioDevice: Stream started successfully") >= 2;
    })) << (vqtest::hasEnded(game) ? "the game ended before its second stream started\n" : "")
        << vqtest::readDebugLog(home);
    EXPECT_TRUE(vqtest::pollWhileRunning(game, startBoundMs, [&] { return watch.connectedStreamPorts() > 0; }))
        << "the stream reaches the server";
    return game;
}

struct Case {
    const char* name;
    const char* storedApi;  // options.txt's host API, which the title screen reopens the stream on
    int serverSignal;
    int rounds;
};

TEST(AudioServerLoss, QuitAfterTheServerDiedSavesTheFilesAndEndsSoon) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    // Without a stored host API the title screen reopens the stream on ALSA's
    // default device, which reaches the JACK server through ALSA's plugin.
    for (const Case& c : {Case{"stream on JACK, server killed", "JACK Audio Connection Kit", SIGKILL, 1},
                          Case{"stream on ALSA's default device, server terminated", nullptr, SIGTERM, 5}}) {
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
            server.stop(c.serverSignal);  // returns once the server has ended

            vqtest::GameRun run = vqtest::finishGame(game, SIGTERM, quitBoundMs);
            EXPECT_FALSE(run.timedOut) << "the quit hung: no end within " << quitBoundMs << " ms";
            EXPECT_EQ(run.exitCode, 0) << run.output;
            std::string expected = bom + (c.storedApi ? std::string("audioAPI:") + c.storedApi + "\r\n" : "") +
                                   "borderFlash:0.25\r\nscreenShake:0.5\r\n";
            const std::string dir = home + "/.config/Vyrant Quorrel";
            EXPECT_EQ(vqtest::readFile(dir + "/options.txt"), expected) << "rewritten at exit";
            EXPECT_TRUE(vqtest::fileExists(dir + "/keyconfig.txt"));
            // The stop judged the stream lost instead of waiting for it, and
            // PortAudio was left alone once the server had gone.
            const std::string log = vqtest::readDebugLog(home);
            const size_t lost = log.find("PortAudioDevice Error: The stream was lost");
            const size_t leftAlone = log.find("PortAudioDevice: The JACK server has gone");
            EXPECT_NE(log.find("QuorrelMain: Quitting."), std::string::npos);
            EXPECT_NE(lost, std::string::npos) << log;
            EXPECT_NE(leftAlone, std::string::npos) << log;
            EXPECT_LT(lost, leftAlone) << log;
        }
    }
}

// A server started again under the old one's name takes clients but knows
// nothing of the client PortAudio made at start-up, whose JACK calls at the
// quit then fail (an assertion abort, or a crash). The quit leaves PortAudio
// alone, saves the user's files and exits 0, also when another program on the
// new server has a client of the name PortAudio gives a client it is not told
// to name.
TEST(AudioServerRestart, QuitOnAServerThatNoLongerServesTheGamesClientSavesTheFiles) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    struct RestartCase {
        const char* name;
        const char* storedApi;
        // Why PortAudio was left alone: a stream on ALSA's default device
        // leaves PortAudio's own client idle, so only the server can tell.
        const char* leftAlone;
        bool portAudioClient;  // another program's client named "PortAudio" on the new server by the quit
        int rounds;
    };
    const char* const dropped =
        "PortAudioDevice: The JACK server no longer serves PortAudio's client, so PortAudio is left";
    const char* const eitherWay = "so PortAudio is left to the end of the program";
    for (const RestartCase& c :
         {RestartCase{"stream on ALSA's default device", nullptr, dropped, false, 3},
          RestartCase{"stream on ALSA's default device, a client named \"PortAudio\" on the new server", nullptr,
                      dropped, true, 2},
          RestartCase{"stream on JACK", "JACK Audio Connection Kit", eitherWay, false, 1},
          RestartCase{"stream on JACK, a client named \"PortAudio\" on the new server",
                      "JACK Audio Connection Kit", eitherWay, true, 1}}) {
        for (int round = 0; round < c.rounds; ++round) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            std::string options = "screenShake:0.5\n";
            if (c.storedApi) options += std::string("audioAPI:") + c.storedApi + "\n";
            const std::string home = makeHome("e2e-jackrestart", options);

            soundtest::JackServer server(44100, 2, 2);
            ASSERT_TRUE(server.running());
            {
                ServerWatch watch;
                ASSERT_TRUE(watch.ok());
                vqtest::StartedGame game = startOnServer(home, watch, serverEnvironment(home));
                EXPECT_TRUE(watch.hasClient(gameClient(game.pid).c_str()))
                    << "the game's PortAudio client is on the server under the game's name and number";
                watch.close();
                ASSERT_TRUE(server.restart()) << server.failure();
                ServerWatch again;
                ASSERT_TRUE(again.ok());
                EXPECT_FALSE(again.hasClient(gameClient(game.pid).c_str())) << "the new server knows the game's client";

                std::unique_ptr<ServerWatch> holder;
                if (c.portAudioClient) {
                    holder = std::make_unique<ServerWatch>("PortAudio");
                    ASSERT_TRUE(holder->ok()) << "a client named PortAudio on the new server";
                }
                again.close();

                vqtest::GameRun run = vqtest::finishGame(game, SIGTERM, quitBoundMs);
                EXPECT_FALSE(run.timedOut) << "the quit hung: no end within " << quitBoundMs << " ms";
                EXPECT_EQ(run.exitCode, 0) << "the game ended by a signal or failed: " << run.output;
            }
            std::string expected = bom + (c.storedApi ? std::string("audioAPI:") + c.storedApi + "\r\n" : "") +
                                   "screenShake:0.5\r\n";
            const std::string dir = home + "/.config/Vyrant Quorrel";
            EXPECT_EQ(vqtest::readFile(dir + "/options.txt"), expected) << "rewritten at exit";
            EXPECT_TRUE(vqtest::fileExists(dir + "/keyconfig.txt")) << "a first start writes it at exit";
            const std::string log = vqtest::readDebugLog(home);
            EXPECT_NE(log.find("QuorrelMain: Quitting."), std::string::npos) << log;
            EXPECT_NE(log.find(c.leftAlone), std::string::npos) << log;
        }
    }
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

        const size_t mark = server.log().size();
        ASSERT_TRUE(vqtest::signalChild(game.pid, SIGSTOP));
        // A client that comes and goes makes the server notify every client
        // and wait for the answers, which the stopped game cannot give. It
        // comes and goes on a thread of its own, and the game runs again as
        // soon as the server has given up on an answer: the notifications it
        // cannot deliver (one for every cycle the game misses) fill the
        // game's socket within seconds, and then the server, and every call
        // into it, waits for the game to read them.
        std::thread visitor([] { ServerWatch visiting; });
        const std::string unanswered = "ClientNotify fails name = " + gameClient(game.pid);
        const bool gaveUp =
            pollUntil([&] { return server.log().find(unanswered, mark) != std::string::npos; }, 30000);
        EXPECT_TRUE(vqtest::signalChild(game.pid, SIGCONT));
        visitor.join();
        EXPECT_TRUE(gaveUp) << server.log().substr(mark);
        ServerWatch after;
        EXPECT_TRUE(after.hasClient(gameClient(game.pid).c_str())) << "the server dropped the game's client";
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

        vqtest::GameRun run = vqtest::finishGame(game, SIGTERM, quitBoundMs);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        // The server reports in order: once the game's client has left, every
        // port the game registered before has been reported.
        EXPECT_TRUE(pollUntil([&] { return watch.clientLeft(gameClient(game.pid)); }, quitBoundMs));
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
