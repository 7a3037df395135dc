/*
 * Configures the game at start. setup fixes the 1280 by 720 design size and ratio mode 1,
 * registers the three screens with the application, binds every default action and sets the
 * loading-screen colours. The create methods then give the application its renderer, sounder and
 * global data. handleParam collects command-line values into paramValues.
 */
#include "AppSettings.h"

#include "GamePlayState.h"
#include "OptionsScreen.h"
#include "QuorrelSounder.h"
#include "TitleScreen.h"
#include "VyrantQuorrelGlobalData.h"
#include "drawing/GLESDrawer.h"
#include "drawing/GLImmediateDrawer.h"
#include "framework/Application.h"
#include "framework/KeyManager.h"
#include "helper/DebugFile.h"

namespace {
// These are passed by address to registerGameStateCreator, and static storage keeps them alive for
// the whole run.
GameStateCreator<TitleScreen> titleScreenCreator;
GameStateCreator<OptionsScreen> optionsScreenCreator;
GameStateCreator<GamePlayState> gamePlayStateCreator;

struct DefaultBinding {
    const wchar_t* action;
    const wchar_t* input;
};
// An action may appear once per input. Each player moves by keys and by a joystick, and Escape,
// Restart and Action each take several inputs.
const DefaultBinding defaultBindings[] = {
    {L"P1Up", L"w"},           {L"P1Left", L"a"},           {L"P1Right", L"d"},
    {L"P1Down", L"s"},         {L"P1Kick", L"c"},           {L"P1Up", L"Joy0Up"},
    {L"P1Left", L"Joy0Left"},  {L"P1Right", L"Joy0Right"},  {L"P1Down", L"Joy0Down"},
    {L"P1Kick", L"Joy0Button0"}, {L"P2Up", L"CursorUp"},    {L"P2Left", L"CursorLeft"},
    {L"P2Right", L"CursorRight"}, {L"P2Down", L"CursorDown"}, {L"P2Kick", L"NumPad7"},
    {L"P2Up", L"Joy1Up"},      {L"P2Left", L"Joy1Left"},    {L"P2Right", L"Joy1Right"},
    {L"P2Down", L"Joy1Down"},  {L"P2Kick", L"Joy1Button0"}, {L"Escape", L"Escape"},
    {L"Escape", L"Joy0Button6"}, {L"Escape", L"Joy1Button6"}, {L"Restart", L"r"},
    {L"Restart", L"Joy0Button7"}, {L"Restart", L"Joy1Button7"}, {L"Action", L"Space"},
    {L"Action", L"Return"},
};
}  // namespace

AppSettings::AppSettings() = default;

AppSettings::~AppSettings() = default;

void AppSettings::setup(CmdLineParams&, Application* application, KeyManager& keyManager) {
    designWidth = 1280;
    designHeight = 720;
    ratioMode = 1;
    // Only the title screen is registered with the last flag set.
    application->registerGameStateCreator(L"TitleScreen", &titleScreenCreator, true);
    application->registerGameStateCreator(L"OptionsScreen", &optionsScreenCreator, false);
    application->registerGameStateCreator(L"GamePlayState", &gamePlayStateCreator, false);
    for (const DefaultBinding& b : defaultBindings) keyManager.addBinding(b.action, b.input, true);
    // These values replace the member defaults from the header. For example, the empty grid colour
    // changes from (0, 0, 1) to (0.527, 0.5, 1), and the fade colour from black to a dark grey.
    setColours(ThreeFloats(0, 0, 0), ThreeFloats(1, 0.5f, 0.5f), ThreeFloats(0.52734375f, 0.5f, 1),
               ThreeFloats(0.125f, 0.125f, 0.125f));
}

void AppSettings::setColours(const ThreeFloats& background, const ThreeFloats& gridFull,
                             const ThreeFloats& gridEmpty, const ThreeFloats& fade) {
    loadingBackgroundColour = background;
    loadingGridFullColour = gridFull;
    loadingGridEmptyColour = gridEmpty;
    loadingFadeColour = fade;
}

// "GLImmediateDrawer" names the fixed-function renderer, which also stands in
// where the shader renderer cannot run.
std::shared_ptr<Drawer> AppSettings::createDrawer(const std::wstring& name) {
    if (name == L"GLImmediateDrawer") return std::make_shared<GLImmediateDrawer>();
    // Any other name, including an empty one, picks the shader renderer when it is supported.
    // Otherwise it falls back to the fixed-function one and writes a log line.
    if (GLESDrawer::isSupported()) return std::make_shared<GLESDrawer>();
    RVT_LOG(L"GLESDrawer not supported. Falling back to GLImmediateDrawer");
    return std::make_shared<GLImmediateDrawer>();
}

std::shared_ptr<Sounder> AppSettings::createSounder() { return std::make_shared<QuorrelSounder>(); }

std::shared_ptr<GlobalData> AppSettings::createGlobalData() {
    return std::make_shared<VyrantQuorrelGlobalData>();
}

void AppSettings::handleParam(const std::wstring& name, const std::wstring& value) {
    // emplace leaves an existing key untouched, so when a parameter name repeats, the first value
    // given is kept.
    paramValues.emplace(name, value);
}
