#pragma once
// Names SDL2 keyboard and joystick events and looks up their bound actions.

#include <SDL.h>

#include <string>
#include <vector>

#include "framework/KeyManager.h"

class SDL2_0KeyManager : public KeyManager {
public:
    ~SDL2_0KeyManager() override;

    // 0 none, 1 Ctrl, 2 Shift, 3 Alt, 4 Meta; the last that applies wins.
    static int getModifierCode(Uint16 modifiers);
    // The key's name without prefix; empty for a key without a name.
    static std::wstring getKeyName(SDL_Keycode key);
    static std::wstring getModifierPrefix(Uint16 modifiers);
    static std::wstring getAxisName(const SDL_JoyAxisEvent& event);
    static std::wstring getButtonName(const SDL_JoyButtonEvent& event);
    static std::wstring getHatName(const SDL_JoyHatEvent& event);

    void getKeyActions(const SDL_KeyboardEvent& event, std::vector<std::wstring>& actions) const;
    void getAxisActions(const SDL_JoyAxisEvent& event, std::vector<std::wstring>& actions) const;
    void getButtonActions(const SDL_JoyButtonEvent& event, std::vector<std::wstring>& actions) const;
    void getHatActions(const SDL_JoyHatEvent& event, std::vector<std::wstring>& actions) const;
};
