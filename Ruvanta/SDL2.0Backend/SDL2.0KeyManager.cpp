// PLACEHOLDER: names letters, digits and a few keys; the full key-name table
// comes with the key bindings work.
#include "SDL2.0Backend/SDL2.0KeyManager.h"

SDL2_0KeyManager::~SDL2_0KeyManager() = default;

int SDL2_0KeyManager::getModifierCode(Uint16 mod) {
    int code = 0;
    if (mod & 0xC0) code = 1;
    if (mod & 0x03) code = 2;
    if (mod & 0x300) code = 3;
    if (mod & 0xC00) code = 4;
    return code;
}

std::wstring SDL2_0KeyManager::getModifierPrefix(Uint16 mod) {
    static const wchar_t* prefixes[] = {L"", L"Ctrl-", L"Shift-", L"Alt-", L"Meta-"};
    return prefixes[getModifierCode(mod)];
}

std::wstring SDL2_0KeyManager::getKeyName(SDL_Keycode key) {
    if ((key >= SDLK_a && key <= SDLK_z) || (key >= SDLK_0 && key <= SDLK_9))
        return std::wstring(1, static_cast<wchar_t>(key));
    switch (key) {
        case SDLK_RETURN: return L"Return";
        case SDLK_ESCAPE: return L"Escape";
        case SDLK_SPACE: return L"Space";
        case SDLK_UP: return L"CursorUp";
        case SDLK_DOWN: return L"CursorDown";
        case SDLK_LEFT: return L"CursorLeft";
        case SDLK_RIGHT: return L"CursorRight";
        default: return L"";
    }
}

std::wstring SDL2_0KeyManager::getAxisName(const SDL_JoyAxisEvent& e) {
    static const wchar_t* words[5][3] = {{L"Left", L"Centre", L"Right"},
                                         {L"Up", L"Centre", L"Down"},
                                         {L"TriggerLeft", L"TriggerCentre", L"TriggerRight"},
                                         {L"Left2", L"Centre2", L"Right2"},
                                         {L"Up2", L"Centre2", L"Down2"}};
    std::wstring name = L"Joy" + std::to_wstring(e.which);
    if (e.axis < 5) name += words[e.axis][e.value < 128 ? 0 : (e.value == 128 ? 1 : 2)];
    return name;
}

std::wstring SDL2_0KeyManager::getButtonName(const SDL_JoyButtonEvent& e) {
    return L"Joy" + std::to_wstring(e.which) + L"Button" + std::to_wstring(e.button);
}

std::wstring SDL2_0KeyManager::getHatName(const SDL_JoyHatEvent& e) {
    std::wstring name = L"Joy" + std::to_wstring(e.which) + L"Hat" + std::to_wstring(e.hat);
    if (e.value & SDL_HAT_UP) name += L"Up";
    else if (e.value & SDL_HAT_DOWN) name += L"Down";
    if (e.value & SDL_HAT_LEFT) name += L"Left";
    else if (e.value & SDL_HAT_RIGHT) name += L"Right";
    return name;
}

void SDL2_0KeyManager::getKeyActions(const SDL_KeyboardEvent& e, std::vector<std::wstring>& actions) const {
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
