#pragma once
// Shared by the match tests: an application whose millisecond clock the test
// sets, with the game's global data and sound engine, and helpers that step a
// match and read which sounds it asked for.

#include <memory>
#include <string>
#include <vector>

#include "AppSettings.h"
#include "GamePlayState.h"
#include "QuorrelSounder.h"
#include "VyrantQuorrelGlobalData.h"
#include "framework/Application.h"
#include "framework/ResourceList.h"
#include "helper/DebugFile.h"
#include "sounder_probe.h"

namespace vqmatch {

// Everything a match asks of the application; ticks move only when the test
// moves them, and screen changes are written down instead of made.
class MatchApplication : public Application {
public:
    MatchApplication() : globalData(std::make_shared<VyrantQuorrelGlobalData>()) {}

    void init(CmdLineParams&) override {}
    void audioCallback(const float*, float*, unsigned long) override {}
    void run() override {}
    void quit() override { quitAsked = true; }
    void warpMouse(const TwoFloats&) override {}
    void grabMouse(bool) override {}
    void changeState(std::wstring name, std::wstring) override { changes.push_back(name); }
    void registerGameStateCreator(const std::wstring&, GameStateCreatorBase*, bool) override {}
    uint32_t getTicks() override { return ticks; }
    AppSettings& getAppSettings() override { return settings; }
    ResourceList& getResourceList() override { return resources; }
    std::shared_ptr<GlobalData>& getGlobalData() override { return globalData; }
    TwoFloats& getScreenSize() override { return screenSize; }
    std::shared_ptr<AudioDevice>& getAudioDevice() override { return audioDevice; }
    void setAudioDevice(AudioDevice*) override {}

    VyrantQuorrelGlobalData& options() { return static_cast<VyrantQuorrelGlobalData&>(*globalData); }

    uint32_t ticks = 1000;
    TwoFloats screenSize{1280.0f, 720.0f};
    std::vector<std::wstring> changes;
    bool quitAsked = false;

private:
    AppSettings settings;
    ResourceList resources;
    std::shared_ptr<GlobalData> globalData;
    std::shared_ptr<AudioDevice> audioDevice;
};

// One real sound engine for the whole test process: starting and stopping
// its thread costs about half a second. No audio device runs, so the levels
// stay where a test puts them and the echoes it starts stay busy. Made after
// the debug log, so it is gone before the log at exit.
inline std::shared_ptr<QuorrelSounder> sharedSounder() {
    DebugFile::instance();
    static std::shared_ptr<QuorrelSounder> sounder(makeSounder());
    return sounder;
}

// A fresh match on the test application with the shared sound engine, its
// levels back at 0.
struct MatchRig {
    explicit MatchRig(bool whisper = false, bool shout = false, float minutes = 5.0f) {
        app.options().setWhisperMode(whisper);
        app.options().setShoutMode(shout);
        app.options().matchLength = minutes;
        quorrel = sharedSounder();
        quorrel->redLevel.store(0.0f);
        quorrel->blueLevel.store(0.0f);
        sounder = quorrel;
        echoesBefore = countBusyEchoes();
        match = std::make_unique<GamePlayState>(&app, sounder);
    }

    // One step; the clock moves on by msPerStep first.
    void step(int count = 1) {
        for (int i = 0; i < count; ++i) {
            app.ticks += msPerStep;
            match->update();
        }
    }
    // Steps until the step that announces "Play ball!", the first of play.
    int stepToPlay() {
        int steps = 0;
        while (!match->countdownTexts.empty() && steps < 1000) {
            step();
            ++steps;
        }
        return steps;
    }
    // Echoes this rig's match started.
    int busyEchoes() const { return countBusyEchoes() - echoesBefore; }
    int countBusyEchoes() const {
        QuorrelSounderProbe probe(*quorrel);
        int n = 0;
        for (int i = 0; i < QuorrelSounder::echoCount; ++i) n += probe.envelopeRate(i) != 0.0f ? 1 : 0;
        return n;
    }

    float cy() const { return (app.screenSize.y - 96.0f) / 2.0f + 64.0f; }
    Player& red() { return *match->players[0]; }
    Player& blue() { return *match->players[1]; }
    Ball& ball() { return *match->balls[0]; }

    MatchApplication app;
    std::shared_ptr<QuorrelSounder> quorrel;
    std::shared_ptr<Sounder> sounder;
    std::unique_ptr<GamePlayState> match;
    uint32_t msPerStep = 16;
    int echoesBefore = 0;
};

// The one-shots asked for in the log text, in order. The test's sound engine
// has no sounds filed, so each request is logged under its name.
inline std::vector<std::string> soundsIn(const std::string& log) {
    const std::string head = "QuorrelSounder: Could not find sound ";
    const std::string tail = " to play as a one-shot.";
    std::vector<std::string> names;
    for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
        const size_t from = at + head.size();
        const size_t to = log.find(tail, from);
        if (to == std::string::npos) break;
        names.push_back(log.substr(from, to - from));
    }
    return names;
}

}  // namespace vqmatch
