/*
 * Builds the menu as a five-by-five table of items, one row for each possible selection, so a
 * selection change only has to point each entry's tween at its place in the new row. The input
 * handlers turn presses and a held axis into selection moves, a state change or the start of the
 * fade-out. update advances the tweens and quits on the tick the fade-out finishes. draw lays the
 * cover colour at the current fade over everything else.
 */
#include "TitleScreen.h"

#include <cmath>

#include "MenuAudio.h"
#include "QuorrelSounder.h"
#include "VyrantQuorrelGlobalData.h"
#include "drawing/Drawer.h"
#include "helper/DebugFile.h"
#include "sound/AudioDevice.h"

bool TitleScreen::firstTitleScreen = true;

namespace {
const float entrySpeed = 0.1f;
const float fadeInSpeed = 0.05f;
const float fadeOutSpeed = 0.02f;
const ThreeFloats coverColour(0.125f, 0.125f, 0.125f);

struct Entry {
    const wchar_t* text;
    ThreeFloats colour;
};
// Indexed in the order the selection numbers use: 1 sets shout mode, 2 sets whisper mode, 3 opens
// the options and 4 quits.
const Entry entries[TitleScreen::entryCount] = {
    {L"Play Vyrant Quorrel", ThreeFloats(1.0f, 0.5f, 0.5f)},
    {L"Play Shouting Quorrel", ThreeFloats(0.90625f, 0.5f, 0.5625f)},
    {L"Play Whispering Quorrel", ThreeFloats(0.8125f, 0.5f, 0.625f)},
    {L"Options", ThreeFloats(0.75f, 0.5f, 0.75f)},
    {L"Quit", ThreeFloats(0.52734375f, 0.5f, 1.0f)},
};
// In each entryY row the selected entry gets extra room: while entry 1 is selected it sits at 442,
// 116 below entry 0 at 326, while the unselected entries below it stand 70 apart (520, 590).
const float entryX = 70.0f;
// entryY[selection][entry]; the selected entry is the one in the large font.
const float entryY[TitleScreen::entryCount][TitleScreen::entryCount] = {
    {364, 450, 520, 590, 664}, {326, 442, 520, 590, 664}, {332, 396, 512, 590, 664},
    {332, 402, 472, 582, 664}, {332, 402, 472, 542, 656},
};
}  // namespace

// [SECTION] Construction

TitleScreen::TitleScreen(Application* app, std::shared_ptr<Sounder>& sounder)
    : GameState(app, sounder), fadeIn(&fade, fadeInSpeed), fadeOut(&fade, fadeOutSpeed) {
    // Each tween drives one slot of entryPositions.
    for (int i = 0; i < entryCount; ++i) entryTweens.emplace_back(&entryPositions[i], entrySpeed);
    fadeIn.from = 1.0f;
    fadeIn.to = 0.0f;
    globalData = std::dynamic_pointer_cast<VyrantQuorrelGlobalData>(getGlobalData());
    if (!globalData) RVT_LOG(L"TitleScreen: The global data holds no game options.");
    // Marks the fade-out as finished, so update neither advances it nor quits until startFadeOut
    // restarts it.
    fadeOut.progress = 1.0f;

    // Only the first screen of a run reopens the device and leaves fadeIn to clear the cover;
    // later screens start uncovered with fadeIn finished.
    if (firstTitleScreen) {
        firstTitleScreen = false;
        reopenAudioDevice(dynamic_cast<QuorrelSounder*>(sounder.get()));
    } else {
        fade = 0.0f;
        fadeIn.progress = 1.0f;
    }

    // row is the selection and i the entry, so only the diagonal item uses the large font.
    for (int row = 0; row < entryCount; ++row) {
        for (int i = 0; i < entryCount; ++i) {
            MenuItem& item = menuItems[row][i];
            item.text = entries[i].text;
            item.colour = entries[i].colour;
            item.position = TwoFloats(entryX, entryY[row][i]);
            item.fontName = row == i ? L"ScoreFont" : L"TimeFont";
        }
    }
    // Entries start where selection 0 places them, with their tweens finished, so nothing glides
    // on the first frame.
    for (int i = 0; i < entryCount; ++i) {
        entryPositions[i] = menuItems[0][i].position;
        entryTweens[i].progress = 1.0f;
    }
}

void TitleScreen::reopenAudioDevice(QuorrelSounder* sounder) {
    std::shared_ptr<AudioDevice> device = application->getAudioDevice();
    // Without a device or the stored options the stream is left as it is.
    if (!device || !globalData) return;
    MenuAudio::StreamChange change;
    change.hostApi = globalData->audioAPI;
    change.inputDevice = globalData->audioInputDevice;
    change.players = MenuAudio::StreamChange::Players{globalData->redInputChannel, globalData->blueInputChannel};
    MenuAudio::reopenStream(*device, sounder, change);
}

// [SECTION] Input

void TitleScreen::moveSelection(int step) {
    // Adding entryCount keeps the operand non-negative: from 0 a step of -1 gives (0 - 1 + 5) % 5
    // = 4, wrapping to Quit.
    selection = (selection + step + entryCount) % entryCount;
    for (int i = 0; i < entryCount; ++i) entryTweens[i].restart(menuItems[selection][i].position);
}

void TitleScreen::startFadeOut() { fadeOut.restart(1.0f); }

void TitleScreen::axisMoved(const std::wstring& action, float value, int, int) {
    if (action != L"P1Up" && action != L"P1Down") return;
    // Inside the dead zone the axis counts as released and the repeat counter is cleared, so the
    // next push moves at once.
    if (std::fabs(value) < menuDeadZone) {
        value = 0.0f;
        repeatCounter = 0;
    }
    axisValue = value;
}

void TitleScreen::actionPressed(const std::wstring& action, const std::wstring&, int) {
    if (action == L"Escape") {
        startFadeOut();
    } else if (action == L"P2Up") {
        moveSelection(-1);
    } else if (action == L"P2Down") {
        moveSelection(1);
    } else if (action == L"Action" || action == L"P1Kick") {
        if (selection == 3) {
            changeState(L"OptionsScreen", L"");
        } else if (selection == 4) {
            startFadeOut();
        } else {
            // Both flags are set on every start, so Vyrant (selection 0) clears a mode left from
            // an earlier match.
            if (globalData) {
                globalData->setWhisperMode(selection == 2);
                globalData->setShoutMode(selection == 1);
            }
            changeState(L"GamePlayState", L"");
        }
    }
}

// [SECTION] Update and drawing

void TitleScreen::update() {
    // A held axis moves once, then again every menuRepeatSteps updates: with 10, the counter is
    // set to 10 and drops to 9 this tick, reaches 0 on the ninth tick after, and the next move
    // comes on the tenth.
    if (axisValue != 0.0f && repeatCounter == 0) {
        repeatCounter = menuRepeatSteps;
        moveSelection(axisValue < 0.0f ? -1 : 1);
    }
    if (repeatCounter > 0) --repeatCounter;

    for (STweener<TwoFloats>& tween : entryTweens)
        if (tween.progress < 1.0f) tween.update(1.0f);
    if (fadeIn.progress < 1.0f) fadeIn.update(1.0f);
    if (fadeOut.progress < 1.0f) {
        fadeOut.update(1.0f);
        // Quits on the update that completes the fade-out, so the screen is fully covered first.
        if (fadeOut.progress >= 1.0f) quit();
    }
}

void TitleScreen::draw(std::shared_ptr<Drawer>& drawer, float) {
    const TwoFloats area = drawer->getDrawingAreaSize();
    drawer->fillRect(TwoFloats(0.0f, 0.0f), area, coverColour, 1.0f);
    const ThreeFloats white(1.0f, 1.0f, 1.0f);
    drawer->drawImage(L"TitleText0", TwoFloats(71.0f, 38.0f), TwoFloats(1.0f, 1.0f), white, 1.0f);
    drawer->drawImage(L"TitleText1", TwoFloats(684.0f, 38.0f), TwoFloats(1.0f, 1.0f), white, 1.0f);
    // Text, colour and font come from the current selection's row and change at once, while the
    // position follows the tween.
    for (int i = 0; i < entryCount; ++i) drawMenuItem(*drawer, menuItems[selection][i], entryPositions[i], 1280.0f);
    // Drawn last, over title and menu, and skipped once the cover is clear.
    if (fade > 0.0f) drawer->fillRect(TwoFloats(0.0f, 0.0f), area, coverColour, fade);
}
