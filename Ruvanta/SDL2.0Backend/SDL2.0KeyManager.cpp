/*
 * Turns SDL keyboard and joystick events into input names and asks the inherited getActions for
 * the actions bound to them. A key is named by a modifier prefix plus a key name, so Ctrl with the
 * W key is looked up as "Ctrl-w". Joystick axes, buttons and hats are named from the device index
 * and the control number. The naming functions are static and read only the event.
 */
#include "SDL2.0Backend/SDL2.0KeyManager.h"

SDL2_0KeyManager::~SDL2_0KeyManager() = default;

// [SECTION] Modifiers

int SDL2_0KeyManager::getModifierCode(Uint16 mod) {
    // Each test replaces the one before, so the last that applies stays.
    int code = 0;
    // Example: with Ctrl and Shift held, code is set to 1 and then 2, giving "Shift-". KMOD_CTRL
    // covers both the left and right keys.
    if (mod & KMOD_CTRL) code = 1;
    if (mod & KMOD_SHIFT) code = 2;
    if (mod & KMOD_ALT) code = 3;
    if (mod & KMOD_GUI) code = 4;
    return code;
}

std::wstring SDL2_0KeyManager::getModifierPrefix(Uint16 mod) {
    // Indexed by getModifierCode, whose results 0 to 4 match the five entries.
    static const wchar_t* const prefixes[] = {L"", L"Ctrl-", L"Shift-", L"Alt-", L"Meta-"};
    return prefixes[getModifierCode(mod)];
}

// [SECTION] Key names

std::wstring SDL2_0KeyManager::getKeyName(SDL_Keycode key) {
    // Printable characters name themselves; the percent sign and the
    // upper-case range have no name (letters arrive as lower case).
    bool printable = (key >= 0x21 && key <= 0x24) || (key >= 0x26 && key <= 0x40) ||
                     (key >= 0x5B && key <= 0x60) || (key >= SDLK_a && key <= SDLK_z);
    if (printable) return std::wstring(1, static_cast<wchar_t>(key));
    // F1 to F12 are consecutive codes, so SDLK_F5 gives "F5". F13 to F15 do not follow F12 in
    // SDL's numbering, so they need their own base of 13.
    if (key >= SDLK_F1 && key <= SDLK_F12) return L"F" + std::to_wstring(key - SDLK_F1 + 1);
    if (key >= SDLK_F13 && key <= SDLK_F15) return L"F" + std::to_wstring(key - SDLK_F13 + 13);
    // Keypad 1 to 9 are consecutive codes. Keypad 0 comes after 9 in SDL, so it is named in the
    // switch below instead.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return L"NumPad" + std::to_wstring(key - SDLK_KP_1 + 1);
    switch (key) {
        case SDLK_BACKSPACE: return L"Backspace";
        case SDLK_TAB: return L"Tab";
        case SDLK_RETURN: return L"Return";
        case SDLK_ESCAPE: return L"Escape";
        case SDLK_SPACE: return L"Space";
        case SDLK_DELETE: return L"Delete";
        case SDLK_PRINTSCREEN: return L"PrintScreen";
        case SDLK_PAUSE: return L"Pause";
        case SDLK_INSERT: return L"Insert";
        case SDLK_HOME: return L"Home";
        case SDLK_PAGEUP: return L"PageUp";
        case SDLK_END: return L"End";
        case SDLK_PAGEDOWN: return L"PageDown";
        case SDLK_RIGHT: return L"CursorRight";
        case SDLK_LEFT: return L"CursorLeft";
        case SDLK_DOWN: return L"CursorDown";
        case SDLK_UP: return L"CursorUp";
        case SDLK_KP_DIVIDE: return L"NumPad/";
        case SDLK_KP_MULTIPLY: return L"NumPad*";
        case SDLK_KP_MINUS: return L"NumPad-";
        case SDLK_KP_PLUS: return L"NumPad+";
        case SDLK_KP_ENTER: return L"NumPadEnter";
        case SDLK_KP_0: return L"NumPad0";
        case SDLK_KP_PERIOD: return L"NumPad.";
        case SDLK_KP_EQUALS: return L"NumPad=";
        case SDLK_HELP: return L"Help";
        case SDLK_CLEAR: return L"Clear";
        // Any other key yields an empty name, so getKeyActions looks up the modifier prefix alone,
        // such as "Ctrl-".
        default: return L"";
    }
}

// [SECTION] Joystick names

std::wstring SDL2_0KeyManager::getAxisName(const SDL_JoyAxisEvent& e) {
    static const wchar_t* const words[5][3] = {{L"Left", L"Centre", L"Right"},
                                               {L"Up", L"Centre", L"Down"},
                                               {L"TriggerLeft", L"TriggerCentre", L"TriggerRight"},
                                               {L"Left2", L"Centre2", L"Right2"},
                                               {L"Up2", L"Centre2", L"Down2"}};
    // The threshold is 128, so a stick at rest reads as below it.
    std::wstring name = L"Joy" + std::to_wstring(e.which);
    // Example: axis 0 at 32767 gives "Joy0Right", at 128 "Joy0Centre", and at 0 "Joy0Left".
    if (e.axis < 5) name += words[e.axis][e.value < 128 ? 0 : (e.value == 128 ? 1 : 2)];
    return name;
}

std::wstring SDL2_0KeyManager::getButtonName(const SDL_JoyButtonEvent& e) {
    return L"Joy" + std::to_wstring(e.which) + L"Button" + std::to_wstring(e.button);
}

std::wstring SDL2_0KeyManager::getHatName(const SDL_JoyHatEvent& e) {
    std::wstring name = L"Joy" + std::to_wstring(e.which) + L"Hat" + std::to_wstring(e.hat);
    // Up wins over Down and Left over Right. A centred hat adds no word, so hat 0 of joystick 0 at
    // rest is "Joy0Hat0", and up-left is "Joy0Hat0UpLeft".
    if (e.value & SDL_HAT_UP)
        name += L"Up";
    else if (e.value & SDL_HAT_DOWN)
        name += L"Down";
    if (e.value & SDL_HAT_LEFT)
        name += L"Left";
    else if (e.value & SDL_HAT_RIGHT)
        name += L"Right";
    return name;
}

// [SECTION] Action lookups

void SDL2_0KeyManager::getKeyActions(const SDL_KeyboardEvent& e, std::vector<std::wstring>& actions) const {
    // Both parts come from the same event, so a key with no name and no modifier is looked up
    // under the empty name.
    getActions(getModifierPrefix(e.keysym.mod) + getKeyName(e.keysym.sym), actions);
}

void SDL2_0KeyManager::getAxisActions(const SDL_JoyAxisEvent& e, std::vector<std::wstring>& actions) const {
    getActions(getAxisName(e), actions);
}

void SDL2_0KeyManager::getButtonActions(const SDL_JoyButtonEvent& e, std::vector<std::wstring>& actions) const {
    getActions(getButtonName(e), actions);
}

void SDL2_0KeyManager::getHatActions(const SDL_JoyHatEvent& e, std::vector<std::wstring>& actions) const {
    getActions(getHatName(e), actions);
}
