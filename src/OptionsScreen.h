#pragma once
// The options screen: four sliders (screen shake, background flash, border
// flash, match length), the audio host API, the input device with the red
// player's channel, the blue player's channel, and "Back". Every change goes
// to the global data at once (and so into options.txt at exit); the audio
// rows also reconfigure the running device and the sound engine. Two power
// bars show both players' input loudness live. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "MenuItem.h"
#include "PowerBar.h"
#include "framework/GameState.h"
#include "framework/Tweener.h"

class AudioDevice;
class QuorrelSounder;
class VyrantQuorrelGlobalData;

// A value bar with a knob; drawn larger while its row is selected.
class Slider {
public:
    Slider(const TwoFloats& position, const ThreeFloats& colour);
    Slider(const Slider&) = delete;
    Slider& operator=(const Slider&) = delete;

    // Takes the value clamped to [0, 1] (NaN as 0, as the game options'
    // sliderValue), so the knob stays on its track whatever the stored option
    // holds.
    void setValue(float v);
    // Adds delta, then clamps the value to [0, 1].
    void add(float delta);
    void setHighlighted(bool on) { highlighted = on; }
    // One step of the glide started by moveTo.
    void update();
    // Glides from the current position to the new one over 10 steps.
    void moveTo(const TwoFloats& target);
    void draw(Drawer& drawer);

    float value = 0.0f;  // 0 to 1
    TwoFloats position;  // left end of the bar, which is drawn above it
    ThreeFloats colour;
    bool highlighted = false;
    STweener<TwoFloats> positionTween;
};

// A menu item that glides to where its row stands.
struct ValueLabel : MenuItem {
    ValueLabel();
    ValueLabel(const ValueLabel&) = delete;
    ValueLabel& operator=(const ValueLabel&) = delete;
    STweener<TwoFloats> tween;
};

class OptionsScreen : public GameState {
public:
    static constexpr int rowCount = 8;

    OptionsScreen(Application* application, std::shared_ptr<Sounder>& sounder);
    OptionsScreen(const OptionsScreen&) = delete;
    OptionsScreen& operator=(const OptionsScreen&) = delete;

    void update() override;
    void draw(std::shared_ptr<Drawer>& drawer, float interpolation) override;
    void actionPressed(const std::wstring& action, const std::wstring& input, int modifier) override;
    void axisMoved(const std::wstring& action, float value, int joystick, int axis) override;
    std::wstring getName() override { return L"OptionsScreen"; }

    int getSelection() const { return selection; }
    const TwoFloats& getEntryPosition(int row) const { return entryPositions[row]; }
    const MenuItem& getMenuItem(int selected, int row) const { return menuItems[selected][row]; }
    const Slider& getSlider(int i) const { return sliders[i]; }
    // The labels of rows 4, 5 and 6.
    const ValueLabel& getValueLabel(int row) const;
    // What row 3 shows while selected: whole minutes and " mins".
    std::wstring getMinutesText() const;
    const PowerBar& getRedPowerBar() const { return redPowerBar; }
    const PowerBar& getBluePowerBar() const { return bluePowerBar; }
    const std::wstring& getApiName() const { return apiName; }
    int getInputDevice() const { return inputDevice; }
    int getRedChannel() const { return redChannel; }
    int getBlueChannel() const { return blueChannel; }

private:
    AudioDevice& device();
    ValueLabel& labelOfRow(int row);
    void moveSelection(int step);
    // Entry tweens towards the current selection's layout, then the sliders
    // and the value labels.
    void retargetAll();
    void placeSliders();
    void retargetValueLabels();
    // "P2Left" (false) or "P2Right" (true) on the selected row.
    void changeValue(bool up);
    // Red's channel one step down (false) or up (true), through every channel
    // of every input device in list order; crossing into another device
    // restarts the stream on it.
    void redChannelStep(bool up);
    void blueChannelStep(bool up);
    void switchAudioApi(bool next);
    void refreshRedInputLabel();
    void refreshBlueInputLabel();
    // The plain and the selected texts of the input labels.
    std::wstring inputLabelText(int channel, bool selected);
    std::wstring selectedText(int row);
    bool hasInputDevices();

    MenuItem menuItems[rowCount][rowCount];
    TwoFloats entryPositions[rowCount];
    std::vector<STweener<TwoFloats>> entryTweens;
    int selection = 0;
    int previousSelection = 0;
    Slider sliders[4];
    ValueLabel apiLabel, redLabel, blueLabel;
    PowerBar redPowerBar;
    PowerBar bluePowerBar;
    float horizontalAxis = 0.0f;
    float verticalAxis = 0.0f;
    int repeatCounter = 0;
    std::wstring apiName;
    std::wstring redLabelText, blueLabelText;
    int inputDevice = 0;
    int redChannel = 0;
    int blueChannel = 0;
    std::shared_ptr<VyrantQuorrelGlobalData> globalData;
    std::shared_ptr<QuorrelSounder> sounder;
};
