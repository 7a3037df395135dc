#pragma once
// Names SDL2 keyboard and joystick events and looks up their bound actions.
// None of the lookups changes the bindings. Main thread only.

#include <SDL.h>

#include <string>
#include <vector>

#include "framework/KeyManager.h"

class SDL2_0KeyManager : public KeyManager {
public:
    ~SDL2_0KeyManager() override;

    // From SDL's modifier state: 0 none, 1 Ctrl, 2 Shift, 3 Alt, 4 Meta (the
    // GUI keys). When several are held Meta beats Alt beats Shift beats Ctrl;
    // the lock keys and other bits are ignored.
    static int getModifierCode(Uint16 modifiers);
    // "", "Ctrl-", "Shift-", "Alt-" or "Meta-": the modifier of getModifierCode.
    static std::wstring getModifierPrefix(Uint16 modifiers);
    // The key's name without prefix ("w", "Space", "CursorUp", "NumPad7",
    // "F1", "[" ...); empty for a key without a name.
    static std::wstring getKeyName(SDL_Keycode key);
    // "Joy<n>" and the axis word of axes 0 to 4, chosen by the raw value
    // below, at or above 128; axes 5 and up get no word.
    static std::wstring getAxisName(const SDL_JoyAxisEvent& event);
    // "Joy<n>Button<b>".
    static std::wstring getButtonName(const SDL_JoyButtonEvent& event);
    // "Joy<n>Hat<h>", then "Up" or else "Down", then "Left" or else "Right".
    static std::wstring getHatName(const SDL_JoyHatEvent& event);

    // Each fills the list with the actions bound to the event's input name;
    // a key's name carries the prefix of the modifiers held at the event.
    void getKeyActions(const SDL_KeyboardEvent& event, std::vector<std::wstring>& actions) const;
    void getAxisActions(const SDL_JoyAxisEvent& event, std::vector<std::wstring>& actions) const;
    void getButtonActions(const SDL_JoyButtonEvent& event, std::vector<std::wstring>& actions) const;
    void getHatActions(const SDL_JoyHatEvent& event, std::vector<std::wstring>& actions) const;
};
