/*
 * Both screens react only to Escape: the title screen quits, and the options screen returns to the
 * title.
 */
#include "OptionsScreen.h"
#include "TitleScreen.h"

void TitleScreen::actionPressed(const std::wstring& action, const std::wstring&, int) {
    if (action == L"Escape") quit();
}

void OptionsScreen::actionPressed(const std::wstring& action, const std::wstring&, int) {
    if (action == L"Escape") changeState(L"TitleScreen", L"");
}
