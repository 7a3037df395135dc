#include "framework/LoadingScreen.h"

LoadingScreen::LoadingScreen(Application* app, std::shared_ptr<Sounder>& snd)
    : GameState(app, snd), sounder(snd) {}

LoadingScreen::~LoadingScreen() = default;

void LoadingScreen::setColours(const ThreeFloats& background, const ThreeFloats& gridFull,
                               const ThreeFloats& gridEmpty, const ThreeFloats& fade) {
    backgroundColour = background;
    gridFullColour = gridFull;
    gridEmptyColour = gridEmpty;
    fadeColour = fade;
}

void LoadingScreen::draw(std::shared_ptr<Drawer>&, float) { changeState(L"-start state-", L""); }
