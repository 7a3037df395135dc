#pragma once
// PLACEHOLDER screen: shows an empty picture; "Escape" leaves. Stands in
// until the real screen exists.

#include "framework/GameState.h"

class GamePlayState : public GameState {
public:
    GamePlayState(Application* application, std::shared_ptr<Sounder>& sounder) : GameState(application, sounder) {}
    void draw(std::shared_ptr<Drawer>&, float) override {}
    void actionPressed(const std::wstring& action, const std::wstring& input, int modifier) override;
    std::wstring getName() override { return L"GamePlayState"; }
};
