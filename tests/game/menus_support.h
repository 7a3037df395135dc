#pragma once
// Shared by the menu tests: an application that is not started (no window, no
// stream of its own) holding the game's options and an audio device whose
// reconfigurations are written into a journal, a device with a scripted set
// of host APIs and input devices, and a look at which input channels the
// sound engine reads.

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "QuorrelApplication.h"
#include "QuorrelSounder.h"
#include "RecordingScreen.h"
#include "TestSupport.h"
#include "VyrantQuorrelGlobalData.h"
#include "helper/UTF8File.h"
#include "sound/AudioDevice.h"
#include "sounder_probe.h"

namespace menutest {

// Hands the stream's buffers straight to the engine.
class EngineCallback : public AudioDeviceCallback {
public:
    explicit EngineCallback(QuorrelSounder* engine) : engine(engine) {}
    void audioCallback(const float* input, float* output, unsigned long frames) override {
        engine->process(input, output, static_cast<uint32_t>(frames));
    }
    QuorrelSounder* engine;
};

// Forwards every call to the device it wraps and journals the calls that
// change the stream, each with the engine's input channel count at that
// moment ("setChannels 3,2 [3]"). Its stream always feeds the engine.
class JournalDevice : public AudioDevice {
public:
    JournalDevice(AudioDevice* inner, QuorrelSounder* engine) : inner(inner), forward(engine), engine(engine) {
        inner->setCallback(&forward);
    }
    ~JournalDevice() override { inner->stop(); }

    void setCallback(AudioDeviceCallback*) override {}
    void setChannels(int in, int out) override {
        note(L"setChannels " + std::to_wstring(in) + L"," + std::to_wstring(out));
        inner->setChannels(in, out);
    }
    void setSampleRate(double rate) override { inner->setSampleRate(rate); }
    void setAPI(const std::wstring& name) override {
        note(L"setAPI " + name);
        inner->setAPI(name);
    }
    void setDevices(const std::wstring& in, const std::wstring& out) override {
        note(L"setDevices " + in + L"|" + out);
        inner->setDevices(in, out);
    }
    bool start() override {
        note(L"start");
        return inner->start();
    }
    void stop() override {
        note(L"stop");
        inner->stop();
    }
    int getInputChannels() override { return inner->getInputChannels(); }
    int getOutputChannels() override { return inner->getOutputChannels(); }
    double getSampleRate() override { return inner->getSampleRate(); }
    std::wstring getAPIName() override { return inner->getAPIName(); }
    const std::vector<std::wstring>& getAPIs() override { return inner->getAPIs(); }
    const std::vector<std::wstring>& getInputDevices() override { return inner->getInputDevices(); }
    const std::vector<std::wstring>& getOutputDevices() override { return inner->getOutputDevices(); }
    int getInputDeviceChannels(int index) override {
        // Every caller must stay within the list.
        EXPECT_GE(index, 0);
        EXPECT_LT(index, static_cast<int>(inner->getInputDevices().size()));
        return inner->getInputDeviceChannels(index);
    }
    int getOutputDeviceChannels(int index) override { return inner->getOutputDeviceChannels(index); }

    std::vector<std::wstring> takeJournal() {
        std::vector<std::wstring> out;
        out.swap(journal);
        return out;
    }

    std::unique_ptr<AudioDevice> inner;

private:
    void note(const std::wstring& call) {
        journal.push_back(call + L" [" + std::to_wstring(engine->inputChannelCount.load()) + L"]");
    }
    EngineCallback forward;
    QuorrelSounder* engine;
    std::vector<std::wstring> journal;
};

// Host APIs and input devices as the test lays them out; no stream runs.
class ScriptedDevice : public AudioDevice {
public:
    struct HostApi {
        std::wstring name;
        std::vector<std::wstring> inputs;
        std::vector<int> channels;
    };
    // The first host API is current, and the one any unknown name selects.
    explicit ScriptedDevice(std::vector<HostApi> hostApis) : hostApis(std::move(hostApis)) {
        for (const HostApi& api : this->hostApis) apis.push_back(api.name);
    }
    void setCallback(AudioDeviceCallback*) override {}
    void setChannels(int in, int out) override {
        inputChannels = in;
        outputChannels = out;
    }
    void setSampleRate(double) override {}
    void setAPI(const std::wstring& name) override {
        current = 0;
        for (size_t i = 0; i < hostApis.size(); ++i)
            if (hostApis[i].name == name) current = i;
    }
    void setDevices(const std::wstring& in, const std::wstring& out) override {
        inputDevice = in;
        outputDevice = out;
    }
    bool start() override { return running = true; }
    void stop() override { running = false; }
    int getInputChannels() override { return inputChannels; }
    int getOutputChannels() override { return outputChannels; }
    double getSampleRate() override { return 44100.0; }
    std::wstring getAPIName() override { return hostApis[current].name; }
    const std::vector<std::wstring>& getAPIs() override { return apis; }
    const std::vector<std::wstring>& getInputDevices() override { return hostApis[current].inputs; }
    const std::vector<std::wstring>& getOutputDevices() override { return outputs; }
    int getInputDeviceChannels(int index) override { return hostApis[current].channels.at(index); }
    int getOutputDeviceChannels(int) override { return 2; }

    std::vector<HostApi> hostApis;
    std::vector<std::wstring> apis;
    std::vector<std::wstring> outputs{L"Speakers"};
    size_t current = 0;
    int inputChannels = 0, outputChannels = 2;
    std::wstring inputDevice = L"Default", outputDevice = L"Default";
    bool running = false;
};

// The input channels the engine reads for red and blue (-1: none), seen
// through one frame whose channel c holds (c + 1) / 64. Call it only while
// no stream feeds the engine.
inline std::pair<int, int> engineChannels(QuorrelSounder& engine) {
    const int count = engine.inputChannelCount.load();
    std::vector<float> frame(count > 0 ? count : 1);
    for (int c = 0; c < count; ++c) frame[c] = static_cast<float>(c + 1) / 64.0f;
    float out[2];
    engine.redLevel = 0.0f;
    engine.blueLevel = 0.0f;
    engine.process(count > 0 ? frame.data() : nullptr, out, 1);
    const int red = static_cast<int>(std::lround(engine.redLevel.load() * 64.0f)) - 1;
    const int blue = static_cast<int>(std::lround(engine.blueLevel.load() * 64.0f)) - 1;
    engine.redLevel = 0.0f;
    engine.blueLevel = 0.0f;
    return {red, blue};
}

inline std::string optionsPath() {
    std::string path;
    UTF8File::wstringToChar(OptionsFile::getPath().str(), path, true);
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// One engine serves every MenuApp of a test program: a new one costs its
// construction and a 300 ms stop. The menus only set its input channel count
// and channels and read its levels, and MenuApp puts those back to a new
// engine's values. Made at the first MenuApp, ended after the last case.
class SharedEngine : public ::testing::Environment {
public:
    static std::shared_ptr<QuorrelSounder> get() {
        if (!engine) engine = makeSounder();
        return engine;
    }
    void TearDown() override { engine.reset(); }

private:
    static inline std::shared_ptr<QuorrelSounder> engine;
};
inline ::testing::Environment* const sharedEngineEnvironment = ::testing::AddGlobalTestEnvironment(new SharedEngine);

// The application, not started, with fresh game options (options.txt as
// given, or none) and a journalled device around `inner`. "GamePlayState"
// makes a Recording1 screen, "OptionsScreen" a Recording2 and "TitleScreen"
// a Recording3 unless the test registers the real screens first.
class MenuApp {
public:
    explicit MenuApp(AudioDevice* inner, const std::string& storedOptions = std::string()) {
        engine = SharedEngine::get();
        engine->setInputChannelCount(2);
        engine->setRedChannel(0);
        engine->setBlueChannel(0);
        engine->setImmediateEcho(false);
        engine->redLevel = 0.0f;
        engine->blueLevel = 0.0f;
        sounder = engine;
        device = new JournalDevice(inner, engine.get());
        app.setAudioDevice(device);
        readOptions(storedOptions);
        app.registerGameStateCreator(L"GamePlayState", &game, false);
        app.registerGameStateCreator(L"OptionsScreen", &options, false);
        app.registerGameStateCreator(L"TitleScreen", &title, true);
    }
    // Fresh game options read from options.txt as given, or from none.
    void readOptions(const std::string& storedOptions) {
        app.getGlobalData().reset();
        std::remove(optionsPath().c_str());
        if (!storedOptions.empty()) {
            const std::string path = optionsPath();
            const std::string folder = path.substr(0, path.rfind('/'));
            mkdir(folder.substr(0, folder.rfind('/')).c_str(), 0777);
            mkdir(folder.c_str(), 0777);
            vqtest::writeFile(path, storedOptions);
        }
        app.getGlobalData() = std::make_shared<VyrantQuorrelGlobalData>();
    }
    VyrantQuorrelGlobalData& data() { return static_cast<VyrantQuorrelGlobalData&>(*app.getGlobalData()); }
    // Releases the game options, which writes options.txt, and returns it.
    std::string writtenOptions() {
        app.getGlobalData().reset();
        return vqtest::fileExists(optionsPath()) ? vqtest::readFile(optionsPath()) : std::string();
    }
    std::wstring currentScreen() {
        auto screen = app.getCurrentScreen();
        return screen ? screen->getName() : std::wstring();
    }

    std::shared_ptr<QuorrelSounder> engine;
    std::shared_ptr<Sounder> sounder;
    // Declared after the engine so that the stream stops before it goes.
    QuorrelApplication app;
    JournalDevice* device = nullptr;  // owned by the application
    GameStateCreator<RecordingScreen<1>> game;
    GameStateCreator<RecordingScreen<2>> options;
    GameStateCreator<RecordingScreen<3>> title;
};

}  // namespace menutest
