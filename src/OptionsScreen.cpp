/*
 * Runs the options menu: eight rows whose layout depends on the selected row, four sliders and
 * three value labels for the audio rows, all gliding between places with tweens that update()
 * advances one step at a time. Input arrives as actions (Escape, the second player's directions,
 * confirm) or as stick axes, which update() turns into repeated steps. A change of selection goes
 * through retargetAll, which restarts every tween towards the layout of the new selection. A value
 * change goes through changeValue, which writes to the global data at once; the audio rows also
 * use MenuAudio::reopenStream or the sound engine's channel setters. draw only reads the tweened
 * positions.
 */
#include "OptionsScreen.h"

#include <cmath>

#include "MenuAudio.h"
#include "QuorrelSounder.h"
#include "VyrantQuorrelGlobalData.h"
#include "drawing/Drawer.h"
#include "helper/DebugFile.h"
#include "sound/AudioDevice.h"

namespace {
// Fraction of a glide covered per update(1.0f), so every glide here takes ten updates.
const float tweenSpeed = 0.1f;
// Ten presses take a slider from 0 to 1.
const float sliderStep = 0.1f;
// Match length is value * 14 + 1 minutes (see changeValue), so one step of 1/14 is one minute: 0
// gives 1 minute and 1 gives 15.
const float minuteStep = 1.0f / 14.0f;
const ThreeFloats black(0.0f, 0.0f, 0.0f);
const ThreeFloats labelColour(0.5f, 0.5625f, 1.0f);

struct Row {
    const wchar_t* text;
    ThreeFloats colour;
};
// Indexed by row: 0 to 3 are the sliders, 4 to 6 the value-label rows and 7 is Back; the colour is
// both the row text's and its slider's.
const Row rows[OptionsScreen::rowCount] = {
    {L"Screen Shake:", ThreeFloats(1.0f, 0.5f, 0.5f)},
    {L"Background Flash:", ThreeFloats(0.8125f, 0.5f, 0.625f)},
    {L"Border Flash:", ThreeFloats(0.75f, 0.5f, 0.75f)},
    {L"Match Length:", ThreeFloats(0.52734375f, 0.5f, 1.0f)},
    {L"Audio API:", ThreeFloats(0.5f, 0.5625f, 1.0f)},
    {L"Red Audio Input:", ThreeFloats(0.390625f, 0.70703125f, 1.0f)},
    {L"Blue Audio Input:", ThreeFloats(0.421875f, 0.8359375f, 0.796875f)},
    {L"Back", ThreeFloats(0.61328125f, 0.88671875f, 0.65234375f)},
};
// Every row text is left-aligned at this x; in rowY, selection 3 puts rows 0 to 2 at 120, 184 and
// 254, row 3 at 364 with room for its large font, and row 4 at 442.
const float rowX = 70.0f;
// rowY[selection][row]; the selected row is the one in the large font.
const float rowY[OptionsScreen::rowCount][OptionsScreen::rowCount] = {
    {160, 232, 302, 372, 442, 512, 582, 652}, {120, 224, 302, 372, 442, 512, 582, 652},
    {120, 184, 294, 372, 442, 512, 582, 652}, {120, 184, 254, 364, 442, 512, 582, 652},
    {120, 184, 254, 324, 434, 512, 582, 652}, {120, 184, 254, 324, 394, 504, 582, 652},
    {120, 184, 254, 324, 394, 464, 574, 652}, {120, 184, 254, 324, 394, 464, 534, 644},
};

// Where a slider or a value label stands: its row above the selection, selected, below it.
struct Places {
    // Slider 1, for example, stands at 184 once row 2 or later is selected, at 224 while selected,
    // and at 232 while row 0 is selected, matching the row heights in rowY.
    float above, selected, below;
};
// Sliders and value labels share this x, to the right of the row texts at 70.
const float valueX = 760.0f;
// Slider 0 has no "below": its row is never below the selection.
const Places sliderY[4] = {{126, 160, 160}, {184, 224, 232}, {254, 294, 302}, {324, 364, 372}};
// Indexed by row - 4, for rows 4, 5 and 6.
const Places labelY[3] = {{394, 410, 442}, {464, 480, 512}, {534, 550, 582}};

bool isLabelRow(int row) { return row >= 4 && row <= 6; }

// One step up or down from index among count entries, wrapping round; an
// index of count (not in the list) steps to 1 up or count - 1 down.
int wrappedStep(int index, bool up, int count) { return (index + (up ? 1 : -1) + count) % count; }
}  // namespace

// [SECTION] Slider and value label

Slider::Slider(const TwoFloats& start, const ThreeFloats& colour_)
    : position(start), colour(colour_), positionTween(&position, tweenSpeed) {
    // Starts finished, so update() leaves the slider where it was built until moveTo restarts the
    // glide.
    positionTween.progress = 1.0f;
}

void Slider::setValue(float v) { value = VyrantQuorrelGlobalData::sliderValue(v); }

void Slider::add(float delta) { setValue(value + delta); }

void Slider::update() {
    if (positionTween.progress < 1.0f) positionTween.update(1.0f);
}

void Slider::moveTo(const TwoFloats& target) { positionTween.restart(target); }

void Slider::draw(Drawer& drawer) {
    const float x = position.x, y = position.y;
    // The knob's centre moves along the 440-wide track: value 0.5 puts it at x + 220.
    const float centre = x + 440.0f * value;
    TwoFloats trackCorner, trackSize, knobCorner, knobSize;
    // The highlighted track is twice as thick and drawn 20 higher, with a 48 x 64 knob instead of
    // 32 x 48.
    if (highlighted) {
        trackCorner = TwoFloats(x, y - 56.0f);
        trackSize = TwoFloats(440.0f, 16.0f);
        knobCorner = TwoFloats(centre - 24.0f, y - 80.0f);
        knobSize = TwoFloats(48.0f, 64.0f);
    } else {
        trackCorner = TwoFloats(x, y - 36.0f);
        trackSize = TwoFloats(440.0f, 8.0f);
        knobCorner = TwoFloats(centre - 16.0f, y - 56.0f);
        knobSize = TwoFloats(32.0f, 48.0f);
    }
    // Black shadows offset by 3 go first, then the track and finally the knob, so the knob covers
    // the track.
    drawer.fillRect(TwoFloats(trackCorner.x + 3.0f, trackCorner.y + 3.0f), trackSize, black, 1.0f);
    drawer.fillRect(TwoFloats(knobCorner.x + 3.0f, knobCorner.y + 3.0f), knobSize, black, 1.0f);
    drawer.fillRect(trackCorner, trackSize, colour, 1.0f);
    drawer.fillRect(knobCorner, knobSize, colour, 1.0f);
}

ValueLabel::ValueLabel() : tween(&position, tweenSpeed) { tween.progress = 1.0f; }

// [SECTION] Construction

OptionsScreen::OptionsScreen(Application* app, std::shared_ptr<Sounder>& givenSounder)
    : GameState(app, givenSounder),
      sliders{Slider(TwoFloats(valueX, 160.0f), rows[0].colour), Slider(TwoFloats(valueX, 232.0f), rows[1].colour),
              Slider(TwoFloats(valueX, 302.0f), rows[2].colour), Slider(TwoFloats(valueX, 372.0f), rows[3].colour)},
      redPowerBar(TwoFloats(62.0f, 11.0f), 1.0f),
      bluePowerBar(TwoFloats(961.0f, 11.0f), -1.0f) {
    // Each tween holds the address of its entryPositions element and writes the glide into it; the
    // copy operations are deleted accordingly.
    for (int i = 0; i < rowCount; ++i) entryTweens.emplace_back(&entryPositions[i], tweenSpeed);
    // Null when the sounder is not a QuorrelSounder; each later use checks it or hands
    // reopenStream a null pointer, which then skips the engine calls.
    sounder = std::dynamic_pointer_cast<QuorrelSounder>(givenSounder);
    globalData = std::dynamic_pointer_cast<VyrantQuorrelGlobalData>(getGlobalData());
    // Without global data the screen runs on its defaults and stores no change.
    if (!globalData) RVT_LOG(L"OptionsScreen: The global data holds no game options.");
    AudioDevice& audio = device();
    if (globalData) inputDevice = globalData->audioInputDevice;

    // Only the engine's channel count: the stored channels reach it on the
    // first title screen and through the red and blue rows.
    if (globalData && !globalData->audioAPI.empty() && globalData->audioAPI != audio.getAPIName()) {
        MenuAudio::StreamChange change;
        change.hostApi = globalData->audioAPI;
        change.inputDevice = inputDevice;
        // reopenStream brings the stored device index into the new API's range and returns the one
        // it used.
        inputDevice = MenuAudio::reopenStream(audio, sounder.get(), change);
    }

    if (globalData) {
        redChannel = globalData->redInputChannel;
        blueChannel = globalData->blueInputChannel;
    }
    // From here on the state follows the device as it now is; stored indices may refer to other
    // devices, so each is clamped: red channel 3 on a two-channel input becomes 0.
    apiName = audio.getAPIName();
    inputDevice = MenuAudio::inputDeviceInRange(audio, inputDevice);
    const int channels = MenuAudio::inputChannelsOf(audio, inputDevice);
    redChannel = MenuAudio::channelInRange(redChannel, channels);
    blueChannel = MenuAudio::channelInRange(blueChannel, channels);
    refreshRedInputLabel();
    refreshBlueInputLabel();

    // Selection starts at 0, so all three label rows start below it.
    ValueLabel* labels[3] = {&apiLabel, &redLabel, &blueLabel};
    for (int i = 0; i < 3; ++i) {
        labels[i]->position = TwoFloats(valueX, labelY[i].below);
        labels[i]->colour = labelColour;
        labels[i]->fontName = L"TimeFont";
    }
    apiLabel.text = apiName;

    // One full layout per possible selection, with only the selected row in the large font; these
    // texts never change, so each item's layout is filled once and kept.
    for (int s = 0; s < rowCount; ++s) {
        for (int i = 0; i < rowCount; ++i) {
            MenuItem& item = menuItems[s][i];
            item.text = rows[i].text;
            item.colour = rows[i].colour;
            item.position = TwoFloats(rowX, rowY[s][i]);
            item.fontName = s == i ? L"ScoreFont" : L"TimeFont";
        }
    }
    // The rows start in selection 0's layout with no glide pending.
    for (int i = 0; i < rowCount; ++i) {
        entryPositions[i] = menuItems[0][i].position;
        entryTweens[i].progress = 1.0f;
    }

    if (globalData) {
        sliders[0].setValue(globalData->screenShake);
        sliders[1].setValue(globalData->backgroundFlash);
        sliders[2].setValue(globalData->borderFlash);
        // The stored minutes are converted to the slider's 0 to 1 scale by the game options.
        sliders[3].setValue(VyrantQuorrelGlobalData::matchLengthSlider(globalData->matchLength));
    }
    // Matches selection 0; placeSliders takes over from the first move.
    sliders[0].setHighlighted(true);
}

// Dereferenced without a check, so the application must hold an audio device.
AudioDevice& OptionsScreen::device() { return *application->getAudioDevice(); }

bool OptionsScreen::hasInputDevices() { return !device().getInputDevices().empty(); }

const ValueLabel& OptionsScreen::getValueLabel(int row) const {
    // Any row other than 4 and 5 yields the blue label.
    return row == 4 ? apiLabel : row == 5 ? redLabel : blueLabel;
}

ValueLabel& OptionsScreen::labelOfRow(int row) { return row == 4 ? apiLabel : row == 5 ? redLabel : blueLabel; }

// [SECTION] Selection

void OptionsScreen::moveSelection(int step) {
    // Adding rowCount before the modulo keeps the result non-negative: 0 - 1 gives 7.
    selection = (selection + step + rowCount) % rowCount;
    retargetAll();
}

void OptionsScreen::retargetAll() {
    for (int i = 0; i < rowCount; ++i) entryTweens[i].restart(menuItems[selection][i].position);
    placeSliders();
    retargetValueLabels();
}

void OptionsScreen::placeSliders() {
    const int s = selection, p = previousSelection;
    // Selection moves one row at a time, so apart from the wrap between 0 and 7 only the previous
    // slider has to leave its selected place.
    if (s <= 3) {
        sliders[s].setHighlighted(true);
        sliders[s].moveTo(TwoFloats(valueX, sliderY[s].selected));
    }
    // Wrapping from row 0 up to Back leaves every slider above the selection.
    if (s == 7 && p == 0) {
        for (int i = 0; i < 4; ++i) {
            sliders[i].setHighlighted(false);
            sliders[i].moveTo(TwoFloats(valueX, sliderY[i].above));
        }
    } else if (s == 0 && p == 7) {
        for (int i = 1; i < 4; ++i) {
            sliders[i].setHighlighted(false);
            sliders[i].moveTo(TwoFloats(valueX, sliderY[i].below));
        }
    } else if (p <= 3 && p != s) {
        sliders[p].setHighlighted(false);
        sliders[p].moveTo(TwoFloats(valueX, p < s ? sliderY[p].above : sliderY[p].below));
    }
}

void OptionsScreen::retargetValueLabels() {
    const int s = selection, p = previousSelection;
    if (isLabelRow(s)) {
        ValueLabel& label = labelOfRow(s);
        label.text = selectedText(s);
        // The new text needs a new layout, so it is emptied for the renderer to fill again.
        label.layout.clear();
        label.tween.restart(TwoFloats(valueX, labelY[s - 4].selected));
    }
    // A wrap jumps over rows 4 to 6, so all three labels move together.
    if ((s == 7 && p == 0) || (s == 0 && p == 7)) {
        for (int row = 4; row <= 6; ++row) {
            const Places& places = labelY[row - 4];
            labelOfRow(row).tween.restart(TwoFloats(valueX, s == 7 ? places.above : places.below));
        }
    } else if (isLabelRow(p) && p != s) {
        ValueLabel& label = labelOfRow(p);
        // The plain texts cached by the refresh methods replace the arrow form.
        label.text = p == 4 ? apiName : p == 5 ? redLabelText : blueLabelText;
        label.layout.clear();
        label.tween.restart(TwoFloats(valueX, p < s ? labelY[p - 4].above : labelY[p - 4].below));
    }
    // Recorded last so that placeSliders, which runs earlier in retargetAll, still sees the old
    // selection.
    previousSelection = s;
}

// [SECTION] Labels

std::wstring OptionsScreen::inputLabelText(int channel, bool selected) {
    // Without input devices the rows have nothing to show.
    if (!hasInputDevices()) return std::wstring();
    // inputDevice is kept within the device list by the constructor, redChannelStep and
    // switchAudioApi.
    const std::wstring& name = device().getInputDevices()[inputDevice];
    // Channels are shown counting from 1: channel 0 of a device named Mic reads "Mic 1".
    const std::wstring number = std::to_wstring(channel + 1);
    // The selected form trims the name to 19 characters instead of 22 to leave room for the
    // arrows.
    if (selected) return L"< " + name.substr(0, 19) + L" " + number + L" >";
    return name.substr(0, 22) + L" " + number;
}

std::wstring OptionsScreen::selectedText(int row) {
    if (row == 4) return L"< " + apiName + L" >";
    return inputLabelText(row == 5 ? redChannel : blueChannel, true);
}

void OptionsScreen::refreshRedInputLabel() {
    // The plain text is kept so that retargetValueLabels can restore it once the row loses the
    // selection.
    redLabelText = inputLabelText(redChannel, false);
    redLabel.text = redLabelText;
    redLabel.layout.clear();
}

void OptionsScreen::refreshBlueInputLabel() {
    blueLabelText = inputLabelText(blueChannel, false);
    blueLabel.text = blueLabelText;
    blueLabel.layout.clear();
}

std::wstring OptionsScreen::getMinutesText() const {
    return std::to_wstring(VyrantQuorrelGlobalData::sliderMinutes(sliders[3].value)) + L" mins";
}

// [SECTION] Changing values

void OptionsScreen::changeValue(bool up) {
    // Each slider change is stored in the global data at once; row 7 (Back) and any other value do
    // nothing.
    switch (selection) {
        case 0:
            sliders[0].add(up ? sliderStep : -sliderStep);
            if (globalData) globalData->setScreenShake(sliders[0].value);
            break;
        case 1:
            sliders[1].add(up ? sliderStep : -sliderStep);
            if (globalData) globalData->setBackgroundFlash(sliders[1].value);
            break;
        case 2:
            sliders[2].add(up ? sliderStep : -sliderStep);
            if (globalData) globalData->setBorderFlash(sliders[2].value);
            break;
        case 3:
            sliders[3].add(up ? minuteStep : -minuteStep);
            // For example, value 3/14 stores 4 minutes.
            if (globalData) globalData->setMatchLength(sliders[3].value * 14.0f + 1.0f);
            break;
        case 4: switchAudioApi(up); break;
        case 5: redChannelStep(up); break;
        case 6: blueChannelStep(up); break;
        default: break;
    }
}

void OptionsScreen::redChannelStep(bool up) {
    // With no input devices neither the channel nor the stream changes.
    if (!hasInputDevices()) return;
    redChannel += up ? 1 : -1;
    // On a two-channel device, red at 1 stepping up reaches 2, so red moves to channel 0 of the
    // next device (the last wraps to the first); stepping down from 0 goes to the previous
    // device's last channel.
    if (redChannel < 0 || redChannel >= device().getInputDeviceChannels(inputDevice)) {
        // Into the previous device's last channel or the next one's first;
        // Blue comes along to that device's first channel.
        const int count = static_cast<int>(device().getInputDevices().size());
        inputDevice = wrappedStep(inputDevice, up, count);
        redChannel = up ? 0 : device().getInputDeviceChannels(inputDevice) - 1;
        blueChannel = 0;
        refreshBlueInputLabel();
        if (globalData) {
            globalData->setAudioInputDevice(inputDevice);
            globalData->setBlueInputChannel(0);
        }
        // Only crossing into another device restarts the stream, since the engine's channel count
        // may change; within a device the red setter below is enough.
        MenuAudio::StreamChange change;
        change.inputDevice = inputDevice;
        change.players = MenuAudio::StreamChange::Players{redChannel, 0};
        MenuAudio::reopenStream(device(), sounder.get(), change);
    }
    // The plain text is refreshed for later, then replaced by the selected form, because row 5 is
    // selected while this runs.
    refreshRedInputLabel();
    // Also sent after a reopen, where reopenStream has already set the same channel.
    if (sounder) sounder->setRedChannel(redChannel);
    if (globalData) globalData->setRedInputChannel(redChannel);
    redLabel.text = selectedText(5);
    redLabel.layout.clear();
}

void OptionsScreen::blueChannelStep(bool up) {
    if (!hasInputDevices()) return;
    // Wraps within the current device: with two channels, 1 up gives 0 and 0 down gives 1, and the
    // stream keeps running.
    blueChannel = wrappedStep(blueChannel, up, device().getInputDeviceChannels(inputDevice));
    refreshBlueInputLabel();
    if (sounder) sounder->setBlueChannel(blueChannel);
    if (globalData) globalData->setBlueInputChannel(blueChannel);
    blueLabel.text = selectedText(6);
    blueLabel.layout.clear();
}

void OptionsScreen::switchAudioApi(bool next) {
    AudioDevice& audio = device();
    const std::vector<std::wstring>& apis = audio.getAPIs();
    // Nothing to switch to.
    if (apis.empty()) return;
    const int count = static_cast<int>(apis.size());
    // Stays at count when the current name is not in the list.
    int index = 0;
    while (index < count && apis[index] != apiName) ++index;
    // Both players go to channel 1 of the new host API's first input device.
    MenuAudio::StreamChange change;
    change.hostApi = apis[wrappedStep(index, next, count)];
    // The device index is left at 0 in change, so the stream opens on the new API's first input
    // device.
    change.players = MenuAudio::StreamChange::Players{0, 0};
    MenuAudio::reopenStream(audio, sounder.get(), change);

    // Read back from the device, so the label and the stored option show the API the device
    // reports after the switch.
    apiName = audio.getAPIName();
    // Matches what reopenStream just set: device 0 and both channels 0.
    inputDevice = redChannel = blueChannel = 0;
    refreshRedInputLabel();
    refreshBlueInputLabel();
    if (globalData) {
        globalData->setAudioAPI(apiName);
        globalData->setAudioInputDevice(0);
        globalData->setRedInputChannel(0);
        globalData->setBlueInputChannel(0);
    }
    // Row 4 is selected while this runs, so the label takes the arrow form.
    apiLabel.text = selectedText(4);
    apiLabel.layout.clear();
}

// [SECTION] Input

void OptionsScreen::actionPressed(const std::wstring& action, const std::wstring&, int) {
    // Escape leaves from any row; the confirm actions leave only on Back.
    if (action == L"Escape") {
        changeState(L"TitleScreen", L"");
    } else if (action == L"P2Up") {
        moveSelection(-1);
    } else if (action == L"P2Down") {
        moveSelection(1);
    } else if (action == L"P2Left") {
        changeValue(false);
    } else if (action == L"P2Right") {
        changeValue(true);
    } else if ((action == L"Action" || action == L"P1Kick") && selection == 7) {
        changeState(L"TitleScreen", L"");
    }
}

void OptionsScreen::axisMoved(const std::wstring& action, float value, int, int) {
    const bool vertical = action == L"P1Up" || action == L"P1Down";
    const bool horizontal = action == L"P1Left" || action == L"P1Right";
    if (!vertical && !horizontal) return;
    float& axis = vertical ? verticalAxis : horizontalAxis;
    const float other = vertical ? horizontalAxis : verticalAxis;
    // Readings inside the dead zone count as rest, so 0.2 becomes 0; the repeat counter is cleared
    // only when both axes rest, so the next push acts at once.
    if (std::fabs(value) < menuDeadZone) {
        axis = 0.0f;
        if (other == 0.0f) repeatCounter = 0;
    } else {
        axis = value;
    }
}

// [SECTION] Update and drawing

void OptionsScreen::update() {
    // A held stick acts when the counter is 0 and sets it to 15; it drops by one every update,
    // this one included, so the next step comes 15 updates later.
    if ((horizontalAxis != 0.0f || verticalAxis != 0.0f) && repeatCounter == 0) {
        repeatCounter = menuRepeatSteps;
        // The stronger axis wins and a tie counts as vertical; a negative vertical value moves the
        // selection up.
        if (std::fabs(horizontalAxis) > std::fabs(verticalAxis)) {
            changeValue(horizontalAxis > 0.0f);
        } else {
            selection = (selection + (verticalAxis < 0.0f ? -1 : 1) + rowCount) % rowCount;
        }
        // Also runs after a value change, which sets the selected label's text again.
        retargetAll();
    }
    if (repeatCounter > 0) --repeatCounter;

    // Each glide advances one step per update and stops at progress 1.
    for (STweener<TwoFloats>& tween : entryTweens)
        if (tween.progress < 1.0f) tween.update(1.0f);
    for (Slider& slider : sliders) slider.update();
    for (ValueLabel* label : {&apiLabel, &redLabel, &blueLabel})
        if (label->tween.progress < 1.0f) label->tween.update(1.0f);

    if (sounder) {
        // The levels are read with load() from the sound engine's atomics, so the bars show the
        // latest value on each update.
        redPowerBar.setValue(sounder->redLevel.load());
        bluePowerBar.setValue(sounder->blueLevel.load());
    }
}

void OptionsScreen::draw(std::shared_ptr<Drawer>& drawer, float) {
    // Clears the whole drawing area to dark grey before anything else.
    drawer->fillRect(TwoFloats(0.0f, 0.0f), drawer->getDrawingAreaSize(), ThreeFloats(0.125f, 0.125f, 0.125f), 1.0f);
    // Items come from the current selection's layout but stand at the tweened positions, so a row
    // glides while its font size switches at once.
    for (int i = 0; i < rowCount; ++i) drawMenuItem(*drawer, menuItems[selection][i], entryPositions[i], 1280.0f);
    for (Slider& slider : sliders) slider.draw(*drawer);
    // Only while the match length row is selected, with a 2-pixel black shadow like the menu
    // items.
    if (selection == 3) {
        const std::wstring minutes = getMinutesText();
        drawer->drawText(minutes, L"TimeFont", TwoFloats(762.0f, 342.0f), 440.0f, 1, 1.0f, black, 1.0f);
        drawer->drawText(minutes, L"TimeFont", TwoFloats(760.0f, 340.0f), 440.0f, 1, 1.0f,
                         ThreeFloats(1.0f, 1.0f, 1.0f), 1.0f);
    }
    // The labels are drawn after the rows and sliders, at their own tweened positions.
    for (ValueLabel* label : {&apiLabel, &redLabel, &blueLabel}) drawMenuItem(*drawer, *label, label->position, 512.0f);
    redPowerBar.draw(*drawer);
    bluePowerBar.draw(*drawer);
}
