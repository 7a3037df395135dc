// The PortAudio device on JACK dummy servers of the test's own: real streams
// whose input is fed and whose output is recorded by a JACK client.
#include <gtest/gtest.h>

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <unistd.h>
#include <pa_jack.h>
#include <portaudio.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "SoundTestSupport.h"
#include "TestSupport.h"
#include "helper/UTF8File.h"
#include "sound/PortAudioDevice.h"

namespace {

using soundtest::JackProbe;
using soundtest::JackServer;

const std::wstring jackName = L"JACK Audio Connection Kit";

// Records what reaches the callback and writes a counter-based signal, with
// everything allocated up front.
class Recorder : public AudioDeviceCallback {
public:
    explicit Recorder(int inputChannels) : inputChannels(inputChannels), input(44100 * 20 * 2, 0.0f) {}
    static float outputValue(long n, int channel) {
        const float v = static_cast<float>(n % 613 + 1) / 2048.0f;
        return channel ? -v : v;
    }
    void audioCallback(const float* in, float* out, unsigned long frames) override {
        if (!in) sawNullInput = true;
        bool cleared = true;
        for (unsigned long i = 0; i < 2 * frames; ++i) cleared = cleared && out[i] == 0.0f;
        if (!cleared) outputNotCleared = true;
        const long at = framesSeen.load(std::memory_order_relaxed);
        for (unsigned long f = 0; f < frames; ++f) {
            if (in && inputChannels == 2 && 2 * (at + f) + 1 < input.size()) {
                input[2 * (at + f)] = in[2 * f];
                input[2 * (at + f) + 1] = in[2 * f + 1];
            }
            out[2 * f] = outputValue(at + static_cast<long>(f), 0);
            out[2 * f + 1] = outputValue(at + static_cast<long>(f), 1);
        }
        framesSeen.store(at + static_cast<long>(frames), std::memory_order_release);
    }
    // Waits until at least `frames` more frames went through the callback.
    bool waitFrames(long frames, int timeoutMs = 10000) {
        const long target = framesSeen.load() + frames;
        for (int i = 0; i < timeoutMs / 5; ++i) {
            if (framesSeen.load() >= target) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    std::vector<float> inputChannel(int channel) const {
        const long n = std::min<long>(framesSeen.load(std::memory_order_acquire), static_cast<long>(input.size() / 2));
        std::vector<float> out(n);
        for (long f = 0; f < n; ++f) out[f] = input[2 * f + channel];
        return out;
    }

    const int inputChannels;
    std::vector<float> input;
    std::atomic<long> framesSeen{0};
    std::atomic<bool> sawNullInput{false};
    std::atomic<bool> outputNotCleared{false};
};

std::vector<float> probeRun(long from, long count, int port) {
    std::vector<float> run;
    for (long n = from; n < from + count; ++n) run.push_back(JackProbe::feedValue(n, port));
    return run;
}

std::vector<float> recorderRun(long from, long count, int channel) {
    std::vector<float> run;
    for (long n = from; n < from + count; ++n) run.push_back(Recorder::outputValue(n, channel));
    return run;
}

std::wstring defaultApiName() {
    std::wstring name;
    UTF8File::charToWstring(Pa_GetHostApiInfo(Pa_GetDefaultHostApi())->name, name);
    return name;
}

// One server at 44100 Hz with two inputs and two outputs for most tests.
class DeviceTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        soundtest::enableLog();
        server = new JackServer(44100, 2, 2);
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(server->running()) << "jackd could not be started"; }
    static JackServer* server;
};
JackServer* DeviceTest::server = nullptr;

}  // namespace

// [SECTION] host APIs and device lists

TEST_F(DeviceTest, HostApiNamesFollowTheTable) {
    PortAudioDevice device;
    const std::wstring platform = defaultApiName();
    EXPECT_EQ(device.getAPIName(), platform) << "the constructor chooses the platform's default host API";
    const auto& apis = device.getAPIs();
    EXPECT_NE(std::find(apis.begin(), apis.end(), jackName), apis.end());

    struct Case {
        const wchar_t* given;
        std::wstring stored;
    };
    const Case cases[] = {
        {L"DirectSound", L"Windows DirectSound"}, {L"Windows DirectSound", L"Windows DirectSound"},
        {L"ASIO", L"ASIO"},                       {L"MME", L"MME"},
        {L"WDM", L"Windows WDM-KS"},              {L"Windows WDM-KS", L"Windows WDM-KS"},
        {L"WASAPI", L"Windows WASAPI"},           {L"Windows WASAPI", L"Windows WASAPI"},
        {L"ALSA", L"ALSA"},                       {L"JACK", jackName},
        {L"JACK Audio Connection Kit", jackName}, {L"OSS", L"OSS"},
        {L"CoreAudio", L"Core Audio"},            {L"Core Audio", L"Core Audio"},
        {L"Default", platform},                   {L"alsa", platform},
        {L"jack", platform},                      {L"", platform},
        {L"Windows WDM-KS ", platform},
    };
    for (const Case& c : cases) {
        device.setAPI(c.given);
        EXPECT_EQ(device.getAPIName(), c.stored) << "case " << (&c - cases);
    }
    device.setAPI(jackName);
    device.setAPI(device.getAPIName());
    EXPECT_EQ(device.getAPIName(), jackName) << "a stored name selects the same host API again";
}

TEST_F(DeviceTest, DeviceListsAndAnUnavailableHostApi) {
    PortAudioDevice device;
    const size_t mark = soundtest::logText().size();
    device.setAPI(L"JACK");
    ASSERT_EQ(device.getInputDevices(), std::vector<std::wstring>{L"system"});
    ASSERT_EQ(device.getOutputDevices(), std::vector<std::wstring>{L"system"});
    EXPECT_EQ(device.getInputDeviceChannels(0), 2);
    EXPECT_EQ(device.getOutputDeviceChannels(0), 2);
    EXPECT_EQ(soundtest::countInLog("PortAudioDevice: Devices for JACK Audio Connection Kit API follow", mark), 1);
    EXPECT_EQ(soundtest::countInLog("\tInput: system:channels=2:id=", mark), 1);
    EXPECT_EQ(soundtest::countInLog("\tOutput: system:channels=2:id=", mark), 1);

    // A host API this machine does not have keeps the lists it had.
    const size_t before = soundtest::logText().size();
    device.setAPI(L"WDM");
    EXPECT_EQ(device.getAPIName(), L"Windows WDM-KS");
    EXPECT_EQ(soundtest::countInLog("PortAudioDevice: Unable to set\tAPI to Windows WDM-KS", before), 1);
    EXPECT_EQ(device.getInputDevices(), std::vector<std::wstring>{L"system"});
    EXPECT_EQ(device.getOutputDeviceChannels(0), 2);
    EXPECT_FALSE(device.start());
    EXPECT_EQ(soundtest::countInLog("PortAudioDevice: Using", before), 0) << "refused without a message";
}

TEST(DeviceOutputsOnly, DeviceWithoutInputsIsListedForOutputAlone) {
    soundtest::enableLog();
    JackServer outputsOnly(44100, 0, 2);
    ASSERT_TRUE(outputsOnly.running());
    PortAudioDevice device;
    device.setAPI(L"JACK");
    EXPECT_TRUE(device.getInputDevices().empty());
    ASSERT_EQ(device.getOutputDevices(), std::vector<std::wstring>{L"system"});
    EXPECT_EQ(device.getOutputDeviceChannels(0), 2);
}

// [SECTION] streams

TEST_F(DeviceTest, StartTwiceAndStopWhenStopped) {
    Recorder recorder(2);  // outlives the device
    PortAudioDevice device;
    device.setAPI(L"JACK");
    device.setChannels(2, 2);
    device.setCallback(&recorder);
    device.stop();  // stopped: nothing happens
    ASSERT_TRUE(device.start());
    ASSERT_TRUE(recorder.waitFrames(2048));
    EXPECT_FALSE(device.start()) << "a running device refuses a second start";
    ASSERT_TRUE(recorder.waitFrames(2048)) << "the first stream keeps running";
    EXPECT_FALSE(recorder.sawNullInput.load());
    EXPECT_FALSE(recorder.outputNotCleared.load()) << "the output arrives cleared";
    device.stop();
    const long stoppedAt = recorder.framesSeen.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(recorder.framesSeen.load(), stoppedAt) << "no callback after stop";
    device.stop();
    EXPECT_TRUE(device.start()) << "a stopped device opens a new stream";
    EXPECT_TRUE(recorder.waitFrames(1024));
    EXPECT_EQ(device.getSampleRate(), 44100.0);
}

TEST_F(DeviceTest, OutputOnlyStreamGivesTheCallbackNoInput) {
    Recorder recorder(0);  // outlives the device
    PortAudioDevice device;
    device.setAPI(L"JACK");
    device.setChannels(0, 2);
    device.setCallback(&recorder);
    ASSERT_TRUE(device.start());
    ASSERT_TRUE(recorder.waitFrames(2048));
    EXPECT_TRUE(recorder.sawNullInput.load());
}

// Samples fed into the inputs reach the callback unchanged, and what the
// callback writes reaches the outputs.
TEST_F(DeviceTest, SamplesTravelThroughTheStream) {
    Recorder recorder(2);  // outlives the device
    PortAudioDevice device;
    device.setAPI(L"JACK");
    device.setChannels(2, 2);
    device.setDevices(L"system", L"Default");
    device.setCallback(&recorder);
    ASSERT_TRUE(device.start());
    JackProbe probe({"PortAudio:in_0", "PortAudio:in_1"}, {"PortAudio:out_0", "PortAudio:out_1"});
    ASSERT_TRUE(probe.ok());
    ASSERT_TRUE(recorder.waitFrames(44100));
    device.stop();

    // A stretch of the probe's ramp, wherever the stream's latency puts it.
    for (int channel = 0; channel < 2; ++channel) {
        const std::vector<float> in = recorder.inputChannel(channel);
        bool found = false;
        for (long start = 0; start < 997 && !found; ++start)
            found = soundtest::containsRun(in, probeRun(start, 4096, channel));
        EXPECT_TRUE(found) << "input channel " << channel;

        const std::vector<float> out = probe.recorded(channel);
        found = false;
        for (long start = 0; start < 613 && !found; ++start)
            found = soundtest::containsRun(out, recorderRun(start, 4096, channel));
        EXPECT_TRUE(found) << "output channel " << channel;
    }
}

// A client of the current server opened under exactly `name`, closed on
// every way out of the case, a failed assertion's too: left on the suite's
// server, the name would be taken for the cases after this one.
class ExactClient {
public:
    explicit ExactClient(const std::string& name) {
        jack_status_t status;
        client = jack_client_open(name.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackUseExactName),
                                  &status);
    }
    ~ExactClient() {
        if (client) jack_client_close(client);
    }
    ExactClient(const ExactClient&) = delete;
    ExactClient& operator=(const ExactClient&) = delete;
    bool ok() const { return client != nullptr; }

private:
    jack_client_t* client = nullptr;
};

// PortAudio's client name in this process; "" without one.
std::string portAudioClientName() {
    const char* name = nullptr;
    return PaJack_GetClientName(&name) == paNoError && name ? std::string(name) : std::string();
}

// Another program's client of the name PortAudio gives by default is never
// taken for this one's: the stream's client carries the program's name, the
// process number and random digits (two sandboxed copies may share the
// number), and a client already named "PortAudio" changes nothing. A long
// name is shortened, leaving JACK room to rename it ("-01") when another
// client holds it.
TEST_F(DeviceTest, TheStreamsClientCarriesTheProgramsNameAndAToken) {
    ExactClient other("PortAudio");
    ASSERT_TRUE(other.ok()) << "a client named PortAudio";
    struct OwnName {
        char* const name = program_invocation_short_name;
        ~OwnName() { program_invocation_short_name = name; }
    } ownName;
    std::string longName = std::string(70, 'q') + ":x";
    struct Row {
        const char* what;
        char* program;
        std::string expectedProgram;  // as far as the name keeps it
    };
    for (const Row& row : {Row{"this program's name", ownName.name, ownName.name},
                           Row{"a name too long, with a colon", &longName[0], std::string(70, 'q') + "_x"}}) {
        SCOPED_TRACE(row.what);
        program_invocation_short_name = row.program;
        std::string name;
        {
            PortAudioDevice device;
            device.setAPI(L"JACK");
            device.setChannels(2, 2);
            ASSERT_TRUE(device.start());
            name = portAudioClientName();
            const std::string token = "." + std::to_string(getpid()) + ".";
            const size_t at = name.rfind(token);
            ASSERT_NE(at, std::string::npos) << name;
            EXPECT_EQ(name.size(), at + token.size() + 8) << name;
            EXPECT_EQ(name.find_first_not_of("0123456789abcdef", at + token.size()), std::string::npos) << name;
            EXPECT_EQ(row.expectedProgram.compare(0, at, name, 0, at), 0) << name;
            EXPECT_LE(name.size(), 60u) << "room for JACK's \"-01\" within its 63 characters: " << name;
            if (row.expectedProgram.size() > 40) {
                EXPECT_EQ(name.size(), 60u) << name;
            }
            JackProbe probe({"PortAudio:in_0"}, {"PortAudio:out_0"});
            EXPECT_TRUE(probe.ok()) << "the stream's ports are " << name << ":in_0 and " << name << ":out_0";
            device.stop();
        }
        // Another client holds the name: JACK gives the next device's client
        // the name with "-01", which must fit.
        ExactClient holder(name);
        ASSERT_TRUE(holder.ok()) << name;
        PortAudioDevice device;
        device.setAPI(L"JACK");
        device.setChannels(0, 2);
        EXPECT_TRUE(device.start()) << "no JACK client of the name " << name << "-01";
        EXPECT_EQ(portAudioClientName(), name + "-01");
        device.stop();
    }
}

TEST_F(DeviceTest, WithoutACallbackTheStreamIsSilent) {
    PortAudioDevice device;
    device.setAPI(L"JACK");
    device.setChannels(2, 2);
    ASSERT_TRUE(device.start());
    JackProbe probe({"PortAudio:in_0"}, {"PortAudio:out_0", "PortAudio:out_1"});
    ASSERT_TRUE(probe.ok()) << "the stream's ports exist";
    // Poll until more than 8192 frames are recorded (30 s at the most).
    for (int i = 0; i < 6000 && probe.recorded(1).size() <= 8192u; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (int channel = 0; channel < 2; ++channel) {
        const std::vector<float> out = probe.recorded(channel);
        EXPECT_GT(out.size(), 8192u);
        for (float v : out) ASSERT_EQ(v, 0.0f);
    }
}

// An output device that refuses 44100 Hz: the first start falls back to
// 48000 Hz with one log entry, later starts open at 48000 directly.
TEST(DeviceFallback, RefusedRateFallsBackTo48000Once) {
    soundtest::enableLog();
    JackServer server48(48000, 2, 2);
    ASSERT_TRUE(server48.running());
    const size_t mark = soundtest::logText().size();
    Recorder recorder(2);  // outlives the device
    PortAudioDevice device;
    device.setAPI(L"JACK");
    device.setChannels(2, 2);
    device.setCallback(&recorder);
    ASSERT_TRUE(device.start());
    EXPECT_EQ(device.getSampleRate(), 48000.0);
    EXPECT_EQ(soundtest::countInLog("44100Hz samplerate not supported, using 48000Hz.", mark), 1);
    EXPECT_EQ(soundtest::countInLog("48000Hz not supported either?", mark), 0);
    EXPECT_TRUE(recorder.waitFrames(4800));
    device.stop();
    ASSERT_TRUE(device.start());
    EXPECT_TRUE(recorder.waitFrames(4800));
    EXPECT_EQ(device.getSampleRate(), 48000.0);
    EXPECT_EQ(soundtest::countInLog("44100Hz samplerate not supported, using 48000Hz.", mark), 1);
}

// Each start names its host API and devices in the log, whether or not the
// stream then opens (ALSA's default device may be missing here).
TEST_F(DeviceTest, StartLogsItsHostApiAndDevices) {
    struct Case {
        const wchar_t* api;
        const char* logged;
    };
    for (const Case& c : {Case{L"JACK", "PortAudioDevice: Using JACK API."},
                          Case{L"ALSA", "PortAudioDevice: Using ALSA API."}}) {
        SCOPED_TRACE(c.logged);
        PortAudioDevice device;
        device.setAPI(c.api);
        device.setChannels(2, 2);
        const size_t mark = soundtest::logText().size();
        device.start();
        device.stop();
        EXPECT_EQ(soundtest::countInLog("PortAudioDevice: Using ", mark), 1);
        EXPECT_EQ(soundtest::countInLog(c.logged, mark), 1);
        EXPECT_EQ(soundtest::countInLog("PortAudioDevice: Input device index = ", mark), 1);
        EXPECT_EQ(soundtest::countInLog("PortAudioDevice: Output device index = ", mark), 1);
    }
}

// [SECTION] a lost stream

// ALSA's default device on a server of the test's own, through ALSA's jack
// plugin: once the server has ended, the stream stays active but its
// callbacks stop coming. Stopping it must see the loss and abort it; a plain
// stop would wait on PortAudio's ALSA thread, which waits for frames that
// never come.
TEST(DeviceServerLoss, StopOnAStreamWhoseCallbacksStoppedAbortsAndLogsTheLoss) {
    soundtest::enableLog();
    JackServer server(44100, 2, 2);
    ASSERT_TRUE(server.running()) << server.failure();
    const std::string config = vqtest::makeTempDir("device-alsa-jack") + "/default-on-jack.conf";
    vqtest::writeFile(config, "pcm.!default { type plug slave.pcm \"jack\" }\n");
    const char* previousPath = std::getenv("ALSA_CONFIG_PATH");
    const std::string previous = previousPath ? previousPath : "";
    setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + config).c_str(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);

    {
        Recorder recorder(2);  // outlives the device
        PortAudioDevice device;
        device.setAPI(L"ALSA");
        device.setChannels(2, 2);
        device.setCallback(&recorder);
        ASSERT_TRUE(device.start());
        ASSERT_TRUE(recorder.waitFrames(4410)) << "the stream plays through the server";
        server.stop(SIGTERM);  // returns once the server has ended

        // The premise: the callbacks stop (within a loose bound).
        long before = recorder.framesSeen.load();
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const long now = recorder.framesSeen.load();
            if (now == before) break;
            before = now;
        }
        ASSERT_FALSE(recorder.waitFrames(1, 200)) << "callbacks still come after the server ended";

        const size_t mark = soundtest::logText().size();
        const auto start = std::chrono::steady_clock::now();
        device.stop();
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        const char* const lost = "PortAudioDevice Error: The stream was lost: its audio server or device has gone.";
        EXPECT_EQ(soundtest::countInLog(lost, mark), 1) << soundtest::logText().substr(mark);
        // Liveness only: after the half-second check an abort returns at
        // once, while a plain stop waits out the ALSA thread's own wait for
        // frames (about 25 s, on any machine).
        EXPECT_LT(took.count(), 20000) << "stop waited on the lost stream instead of aborting it";
    }
    if (previousPath) {
        setenv("ALSA_CONFIG_PATH", previous.c_str(), 1);
    } else {
        unsetenv("ALSA_CONFIG_PATH");
    }
}

// [SECTION] ALSA's and JACK's library messages

// ALSA's messages reach the debug log, formatted as ALSA itself prints them,
// from the thread that made the device; on any other thread they are dropped.
TEST_F(DeviceTest, AlsaMessagesReachTheLogFromTheDevicesThreadOnly) {
    PortAudioDevice device;
    const std::string longText(3000, 'x');
    const std::string prefix = "ALSA lib origin.c:12:(origin_function) ";
    struct Case {
        bool otherThread;
        int err;
        std::string text;
        std::string logged;  // empty: nothing logged
    };
    const Case cases[] = {
        {false, 0, "plain message", prefix + "plain message 7"},
        {false, -ENOENT, "with an error", prefix + "with an error 7: No such file or directory"},
        {false, 0, longText, (prefix + longText).substr(0, 1023)},  // cut to the handler's buffer
        {true, 0, "from an audio thread", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        const size_t mark = soundtest::logText().size();
        auto send = [&] { snd_lib_error("origin.c", 12, "origin_function", c.err, "%s %d", c.text.c_str(), 7); };
        if (c.otherThread) {
            std::thread(send).join();
        } else {
            send();
        }
        const std::string added = soundtest::logText().substr(mark);
        EXPECT_EQ(added.substr(0, added.find_first_of("\r\n")), c.logged);
    }
}

// The handlers are the process's: a device that goes leaves them to the
// devices that remain.
TEST_F(DeviceTest, AlsaMessagesStillReachTheLogAfterAnotherDeviceHasGone) {
    PortAudioDevice device;
    { PortAudioDevice other; }
    const size_t mark = soundtest::logText().size();
    testing::internal::CaptureStderr();
    snd_lib_error("origin.c", 12, "origin_function", 0, "%s", "after another device");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(soundtest::countInLog("ALSA lib origin.c:12:(origin_function) after another device\r\n", mark), 1);
}

// JACK's messages reach the debug log as JACK writes them, from the thread
// that made the device; on any other thread they are dropped. The device is
// made as on a desktop without JACK: PortAudio's JACK host API, once it has a
// server, takes JACK's errors over itself. A client of a server that does not
// run makes a message.
TEST_F(DeviceTest, JackMessagesReachTheLogFromTheDevicesThreadOnly) {
    const std::string noServer = "vq-no-server-" + std::to_string(getpid());
    const std::string server = std::getenv("JACK_DEFAULT_SERVER") ? std::getenv("JACK_DEFAULT_SERVER") : "";
    setenv("JACK_DEFAULT_SERVER", noServer.c_str(), 1);
    const size_t made = soundtest::logText().size();
    PortAudioDevice device;
    if (server.empty())
        unsetenv("JACK_DEFAULT_SERVER");
    else
        setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
    const std::string message = "Cannot connect to server socket err = No such file or directory";
    EXPECT_GE(soundtest::countInLog(message + "\r\n", made), 1) << "PortAudio's own probing";

    for (bool otherThread : {false, true}) {
        SCOPED_TRACE(otherThread ? "another thread" : "the device's thread");
        const size_t mark = soundtest::logText().size();
        auto open = [&] {
            jack_status_t status;
            const jack_options_t options = static_cast<jack_options_t>(JackNoStartServer | JackServerName);
            jack_client_t* client = jack_client_open("vq-test-messages", options, &status, noServer.c_str());
            if (client) jack_client_close(client);
        };
        testing::internal::CaptureStderr();
        if (otherThread) {
            std::thread(open).join();
        } else {
            open();
        }
        const std::string written = testing::internal::GetCapturedStderr();
        EXPECT_EQ(soundtest::countInLog(message + "\r\n", mark), otherThread ? 0 : 1);
        EXPECT_EQ(written, "");
    }
}
