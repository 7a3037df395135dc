#pragma once
// PLACEHOLDER loading screen: loads nothing and switches to the start screen
// on its first frame. Stands in until the resource loading exists.

#include "framework/GameState.h"

class LoadingScreen : public GameState {
public:
    LoadingScreen(Application* application, std::shared_ptr<Sounder>& sounder);
    ~LoadingScreen() override;

    void setColours(const ThreeFloats& background, const ThreeFloats& gridFull,
                    const ThreeFloats& gridEmpty, const ThreeFloats& fade);
    void draw(std::shared_ptr<Drawer>& drawer, float interpolation) override;
    std::wstring getName() override { return L"LoadingScreen"; }

private:
    std::shared_ptr<Sounder> sounder;
    ThreeFloats backgroundColour{0, 0, 0}, gridFullColour{1, 0.5f, 0.5f}, gridEmptyColour{0, 0, 1},
        fadeColour{0, 0, 0};
};
