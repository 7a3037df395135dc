// The menus on a real PortAudio stream through a JACK dummy server of the
// test's own with three capture channels: the first title screen reopens
// the stream on the stored input, and the options screen's host-API switch
// restarts it, each in the order that keeps the engine's input settings
// away from a running stream.
#include <gtest/gtest.h>

#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "OptionsScreen.h"
#include "SoundTestSupport.h"
#include "TitleScreen.h"
#include "menus_support.h"
#include "sound/PortAudioDevice.h"

using namespace menutest;
using soundtest::JackProbe;
using soundtest::JackServer;

namespace {

const std::wstring jack = L"JACK Audio Connection Kit";

class MenusOnJack : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new JackServer(44100, 3, 2); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(server->running()) << server->failure();
        TitleScreen::firstTitleScreen = true;
    }
    void TearDown() override { TitleScreen::firstTitleScreen = false; }

    // Waits up to three seconds for the engine's levels to pass the bounds.
    static bool levelsRise(QuorrelSounder& engine, bool red, bool blue) {
        for (int i = 0; i < 300; ++i) {
            if ((!red || engine.redLevel.load() > 0.2f) && (!blue || engine.blueLevel.load() > 0.2f)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // The running stream's input ports in channel order. PortAudio numbers
    // its ports on across streams, so the latest stream has the highest.
    static std::vector<std::string> streamInputs() {
        std::vector<std::pair<int, std::string>> ports;
        jack_status_t status;
        jack_client_t* client = jack_client_open(soundtest::clientName("vq-menus-ports").c_str(), JackNoStartServer, &status);
        if (!client) return {};
        const std::string prefix = soundtest::streamPort("PortAudio:in_");
        if (const char** names = jack_get_ports(client, ("^" + prefix).c_str(), nullptr, 0)) {
            for (const char** n = names; *n; ++n)
                ports.emplace_back(std::stoi(std::string(*n).substr(prefix.size())), *n);
            jack_free(names);
        }
        jack_client_close(client);
        std::sort(ports.begin(), ports.end());
        std::vector<std::string> out;
        for (auto& port : ports) out.push_back(port.second);
        return out;
    }

    static JackServer* server;
};
JackServer* MenusOnJack::server = nullptr;

TEST_F(MenusOnJack, FirstTitleScreenOpensEveryChannelOfTheStoredDeviceAndTheEngineReadsTheStoredChannels) {
    MenuApp menus(new PortAudioDevice(),
                  "audioAPI:JACK Audio Connection Kit\naudioInputDevice:0\nredInputChannel:2\nblueInputChannel:1\n");
    menus.engine->setInputChannelCount(2);
    TitleScreen title(&menus.app, menus.sounder);
    const std::vector<std::wstring> expected = {L"stop [2]", L"setAPI " + jack + L" [2]",
                                                L"setDevices system|Default [3]", L"setChannels 3,2 [3]",
                                                L"start [3]"};
    EXPECT_EQ(menus.device->takeJournal(), expected);
    AudioDevice& device = *menus.device->inner;
    EXPECT_EQ(device.getAPIName(), jack);
    EXPECT_EQ(device.getInputChannels(), 3);

    // A tone on the third capture channel reaches the red player only.
    JackProbe tone({streamInputs().at(2)}, {});
    ASSERT_TRUE(tone.ok());
    EXPECT_TRUE(levelsRise(*menus.engine, true, false)) << "red level " << menus.engine->redLevel.load();
    EXPECT_EQ(menus.engine->blueLevel.load(), 0.0f);
}

TEST_F(MenusOnJack, HostApiSwitchRestartsTheStreamOnTheFirstInputDeviceForBothPlayers) {
    MenuApp menus(new PortAudioDevice(), "audioAPI:JACK Audio Connection Kit\nredInputChannel:2\nblueInputChannel:1\n");
    std::make_shared<TitleScreen>(&menus.app, menus.sounder);  // opens the stored stream
    auto options = std::make_shared<OptionsScreen>(&menus.app, menus.sounder);
    menus.device->takeJournal();
    for (int i = 0; i < 4; ++i) options->actionPressed(L"P2Down", L"", 0);

    // Round the host APIs that have devices until JACK comes again: every
    // switch is the same sequence on the host API's first input device.
    AudioDevice& device = *menus.device->inner;
    const std::vector<std::wstring> apis = device.getAPIs();
    ASSERT_FALSE(apis.empty());
    size_t index = 0;
    while (index < apis.size() && apis[index] != jack) ++index;
    ASSERT_LT(index, apis.size()) << "the running JACK server is listed";
    EXPECT_EQ(options->getRedChannel(), 2);
    int count = 3;  // the title screen opened all three channels
    for (size_t step = 1; step <= apis.size(); ++step) {
        SCOPED_TRACE(step);
        const std::wstring next = apis[(index + step) % apis.size()];
        options->actionPressed(L"P2Right", L"", 0);
        const std::vector<std::wstring> calls = menus.device->takeJournal();
        ASSERT_EQ(calls.size(), 5u);
        const std::wstring before = L" [" + std::to_wstring(count) + L"]";
        EXPECT_EQ(calls[0], L"stop" + before);
        EXPECT_EQ(calls[1], L"setAPI " + next + before);
        count = device.getInputDevices().empty() ? 0 : device.getInputDeviceChannels(0);
        const std::wstring after = L" [" + std::to_wstring(count) + L"]";
        const std::wstring input = count ? device.getInputDevices()[0] : L"Default";
        EXPECT_EQ(calls[2], L"setDevices " + input + L"|Default" + after);
        EXPECT_EQ(calls[3], L"setChannels " + std::to_wstring(count) + L",2" + after);
        EXPECT_EQ(calls[4], L"start" + after);
        EXPECT_EQ(options->getApiName(), next);
    }
    EXPECT_EQ(options->getValueLabel(4).text, L"< " + jack + L" >");
    EXPECT_EQ(options->getValueLabel(5).text, L"system 1");
    EXPECT_EQ(device.getInputChannels(), 3);

    // Both players now listen to the first channel of the restarted stream.
    JackProbe tone({streamInputs().at(0)}, {});
    ASSERT_TRUE(tone.ok());
    EXPECT_TRUE(levelsRise(*menus.engine, true, true));
    options.reset();
    EXPECT_EQ(menus.writtenOptions(),
              "\xEF\xBB\xBF" "audioAPI:JACK Audio Connection Kit\r\naudioInputDevice:0\r\nblueInputChannel:0\r\n"
              "redInputChannel:0\r\n");
}

}  // namespace
