#pragma once
// The start screen: the game's title and a menu of five entries (three ways
// to play, the options, quitting). The selected entry is drawn in the large
// font and the entries glide to a new arrangement when the selection changes.
// The first title screen of a run reopens the audio device with the input
// settings stored in options.txt and fades in. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "MenuItem.h"
#include "framework/GameState.h"
#include "framework/Tweener.h"

class QuorrelSounder;
class VyrantQuorrelGlobalData;

class TitleScreen : public GameState {
public:
    static constexpr int entryCount = 5;
    // Set at program start; the first title screen clears it.
    static bool firstTitleScreen;

    TitleScreen(Application* application, std::shared_ptr<Sounder>& sounder);
    TitleScreen(const TitleScreen&) = delete;
    TitleScreen& operator=(const TitleScreen&) = delete;

    void update() override;
    void draw(std::shared_ptr<Drawer>& drawer, float interpolation) override;
    void actionPressed(const std::wstring& action, const std::wstring& input, int modifier) override;
    void axisMoved(const std::wstring& action, float value, int joystick, int axis) override;
    std::wstring getName() override { return L"TitleScreen"; }

    int getSelection() const { return selection; }
    // Opacity of the cover over the screen; 0 shows it.
    float getFade() const { return fade; }
    const TwoFloats& getEntryPosition(int entry) const { return entryPositions[entry]; }
    // Entry `entry` as the menu shows it while `row` is selected.
    const MenuItem& getMenuItem(int row, int entry) const { return menuItems[row][entry]; }

private:
    // Stops the device and opens it again on the stored host API, input
    // device and channels.
    void reopenAudioDevice(QuorrelSounder* sounder);
    void moveSelection(int step);
    void startFadeOut();

    MenuItem menuItems[entryCount][entryCount];
    TwoFloats entryPositions[entryCount];
    std::vector<STweener<TwoFloats>> entryTweens;
    int selection = 0;
    float axisValue = 0.0f;  // 0 inside the dead zone
    int repeatCounter = 0;
    std::shared_ptr<VyrantQuorrelGlobalData> globalData;
    float fade = 1.0f;
    STweener<float> fadeIn;
    STweener<float> fadeOut;
};
