#include "GamePlayState.h"

void GamePlayState::actionPressed(const std::wstring& action, const std::wstring&, int) {
    if (action == L"Escape") changeState(L"TitleScreen", L"");
}
