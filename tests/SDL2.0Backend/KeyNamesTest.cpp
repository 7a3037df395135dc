// Input names of keys, modifiers and joystick events.
#include <gtest/gtest.h>

#include <map>

#include "SDL2.0Backend/SDL2.0KeyManager.h"

namespace {

// Every named key by its SDL key code.
std::map<SDL_Keycode, std::wstring> namedKeys() {
    // Non-printing and numeric-pad keys are listed by code; the printable keys are added by the
    // two loops below, so every named code appears once.
    std::map<SDL_Keycode, std::wstring> keys = {
        {0x08, L"Backspace"},        {0x09, L"Tab"},          {0x0D, L"Return"},
        {0x1B, L"Escape"},           {0x20, L"Space"},        {0x7F, L"Delete"},
        {0x40000046, L"PrintScreen"}, {0x40000048, L"Pause"},  {0x40000049, L"Insert"},
        {0x4000004A, L"Home"},       {0x4000004B, L"PageUp"}, {0x4000004D, L"End"},
        {0x4000004E, L"PageDown"},   {0x4000004F, L"CursorRight"}, {0x40000050, L"CursorLeft"},
        {0x40000051, L"CursorDown"}, {0x40000052, L"CursorUp"}, {0x40000054, L"NumPad/"},
        {0x40000055, L"NumPad*"},    {0x40000056, L"NumPad-"}, {0x40000057, L"NumPad+"},
        {0x40000058, L"NumPadEnter"}, {0x40000062, L"NumPad0"}, {0x40000063, L"NumPad."},
        {0x40000067, L"NumPad="},    {0x40000068, L"F13"},    {0x40000069, L"F14"},
        {0x4000006A, L"F15"},        {0x40000075, L"Help"},   {0x4000009C, L"Clear"},
        {0x4000003A, L"F1"},         {0x4000003B, L"F2"},     {0x4000003C, L"F3"},
        {0x4000003D, L"F4"},         {0x4000003E, L"F5"},     {0x4000003F, L"F6"},
        {0x40000040, L"F7"},         {0x40000041, L"F8"},     {0x40000042, L"F9"},
        {0x40000043, L"F10"},        {0x40000044, L"F11"},    {0x40000045, L"F12"},
        {0x40000059, L"NumPad1"},    {0x4000005A, L"NumPad2"}, {0x4000005B, L"NumPad3"},
        {0x4000005C, L"NumPad4"},    {0x4000005D, L"NumPad5"}, {0x4000005E, L"NumPad6"},
        {0x4000005F, L"NumPad7"},    {0x40000060, L"NumPad8"}, {0x40000061, L"NumPad9"},
    };
    // The characters and the codes run in parallel: the i-th character names the i-th code. The
    // loop reads only the first 37 characters, not the letters at the end of the string. The
    // percent sign is absent, so its key stays unnamed.
    const wchar_t* characters = L"!\"#$&'()*+,-./0123456789:;<=>?@[\\]^_`abcdefghijklmnopqrstuvwxyz";
    const SDL_Keycode codes[] = {0x21, 0x22, 0x23, 0x24, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C,
                                 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37,
                                 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x5B, 0x5C,
                                 0x5D, 0x5E, 0x5F, 0x60};
    for (size_t i = 0; i < sizeof(codes) / sizeof(codes[0]); ++i)
        keys[codes[i]] = std::wstring(1, characters[i]);
    // Lower-case letters are named by themselves, since each code is the character itself: 26
    // entries.
    for (SDL_Keycode c = 0x61; c <= 0x7A; ++c) keys[c] = std::wstring(1, static_cast<wchar_t>(c));
    return keys;
}

}  // namespace

TEST(KeyNames, EveryNamedKeyAndNoOther) {
    std::map<SDL_Keycode, std::wstring> keys = namedKeys();
    // 51 listed codes, 37 punctuation marks and digits, and 26 letters make 114; a code listed
    // twice would overwrite its entry and lower the count.
    ASSERT_EQ(keys.size(), 114u);
    // Each named code must return exactly its name; a failure prints the code in hex.
    for (const auto& k : keys) EXPECT_EQ(SDL2_0KeyManager::getKeyName(k.first), k.second) << std::hex << k.first;

    // Every other code of both ranges SDL uses, and a few beyond, is unnamed.
    int unnamedChecked = 0;
    // Codes that have a name are skipped, so the count holds only the codes actually checked as
    // unnamed.
    auto expectUnnamed = [&](SDL_Keycode code) {
        if (keys.count(code)) return;
        EXPECT_EQ(SDL2_0KeyManager::getKeyName(code), L"") << std::hex << code;
        ++unnamedChecked;
    };
    // Of the 65536 codes here, 69 are named, and of the 1024 in the next range 45 are; with the
    // three extreme values, 66449 codes are checked, above the 66000 required.
    for (SDL_Keycode c = 0; c < 0x10000; ++c) expectUnnamed(c);
    for (SDL_Keycode c = 0x40000000; c < 0x40000400; ++c) expectUnnamed(c);
    // -1, the largest int and 0x80000000 cast to the signed code type cover values outside both
    // ranges.
    for (SDL_Keycode c : {-1, 0x7FFFFFFF, static_cast<SDL_Keycode>(0x80000000)}) expectUnnamed(c);
    EXPECT_GT(unnamedChecked, 66000);

    // The ones a careless table would name.
    const SDL_Keycode tempting[] = {SDLK_PERCENT, SDLK_CAPSLOCK, SDLK_NUMLOCKCLEAR, SDLK_SCROLLLOCK,
                                    SDLK_LSHIFT,  SDLK_RCTRL,    SDLK_LALT,         SDLK_RGUI,
                                    SDLK_KP_00,   SDLK_F16,      SDLK_APPLICATION,  SDLK_KP_COMMA,
                                    'A',          '{'};
    // Each of these must map to an empty name, including upper-case A and the brace that follows z
    // in ASCII.
    for (SDL_Keycode c : tempting)
        EXPECT_EQ(SDL2_0KeyManager::getKeyName(c), L"") << std::hex << c;
}

// Only one modifier is reported, the highest of Meta 4, Alt 3, Shift 2 and Ctrl 1, and left and
// right count alike: for Ctrl plus Shift the code is 2 and the prefix is Shift-.
TEST(KeyNames, ModifierPrecedence) {
    struct Case {
        Uint16 mod;
        int code;
        const wchar_t* prefix;
    } cases[] = {
        {KMOD_NONE, 0, L""},
        {KMOD_LCTRL, 1, L"Ctrl-"},
        {KMOD_RCTRL, 1, L"Ctrl-"},
        {KMOD_LSHIFT, 2, L"Shift-"},
        {KMOD_RSHIFT, 2, L"Shift-"},
        {KMOD_LALT, 3, L"Alt-"},
        {KMOD_RALT, 3, L"Alt-"},
        {KMOD_LGUI, 4, L"Meta-"},
        {KMOD_RGUI, 4, L"Meta-"},
        {KMOD_LCTRL | KMOD_LSHIFT, 2, L"Shift-"},
        {KMOD_RCTRL | KMOD_RSHIFT, 2, L"Shift-"},
        {KMOD_LCTRL | KMOD_LALT, 3, L"Alt-"},
        {KMOD_LSHIFT | KMOD_RALT, 3, L"Alt-"},
        {KMOD_LALT | KMOD_LGUI, 4, L"Meta-"},
        {KMOD_CTRL | KMOD_SHIFT | KMOD_ALT | KMOD_GUI, 4, L"Meta-"},
        {KMOD_CTRL | KMOD_SHIFT | KMOD_ALT, 3, L"Alt-"},
        // Lock keys and the other bits are ignored.
        {KMOD_CAPS, 0, L""},
        {KMOD_NUM | KMOD_CAPS | KMOD_MODE, 0, L""},
        {static_cast<Uint16>(KMOD_CAPS | KMOD_LSHIFT), 2, L"Shift-"},
        {static_cast<Uint16>(KMOD_NUM | KMOD_LCTRL), 1, L"Ctrl-"},
    };
    // Code and prefix are checked for the same mask, so the two stay in step.
    for (const Case& c : cases) {
        EXPECT_EQ(SDL2_0KeyManager::getModifierCode(c.mod), c.code) << std::hex << c.mod;
        EXPECT_EQ(SDL2_0KeyManager::getModifierPrefix(c.mod), c.prefix) << std::hex << c.mod;
    }
}

// Axes 0 and 1 give Left/Right and Up/Down, axis 2 the trigger, and axes 3 and 4 the same
// directions with a 2 suffix; any other axis gives only JoyN. A value up to 127 reads as the
// negative side, exactly 128 as Centre and 129 or more as the positive side, so axis 0 at 0 gives
// Joy0Left.
TEST(KeyNames, AxisWords) {
    struct Case {
        SDL_JoystickID joystick;
        Uint8 axis;
        Sint16 value;
        const wchar_t* name;
    } cases[] = {
        {0, 0, -300, L"Joy0Left"},       {0, 0, 0, L"Joy0Left"},       {0, 0, 127, L"Joy0Left"},
        {0, 0, 128, L"Joy0Centre"},      {0, 0, 129, L"Joy0Right"},    {0, 0, -32768, L"Joy0Left"},
        {0, 0, 32767, L"Joy0Right"},     {1, 1, 300, L"Joy1Down"},     {1, 1, -300, L"Joy1Up"},
        {1, 1, 128, L"Joy1Centre"},      {0, 1, 0, L"Joy0Up"},         {0, 2, -300, L"Joy0TriggerLeft"},
        {0, 2, 128, L"Joy0TriggerCentre"}, {0, 2, 129, L"Joy0TriggerRight"}, {2, 3, 0, L"Joy2Left2"},
        {2, 3, 128, L"Joy2Centre2"},     {2, 3, 129, L"Joy2Right2"},   {3, 4, -300, L"Joy3Up2"},
        {3, 4, 128, L"Joy3Centre2"},     {3, 4, 129, L"Joy3Down2"},    {0, 5, -300, L"Joy0"},
        {0, 5, 128, L"Joy0"},            {0, 6, 129, L"Joy0"},         {7, 255, 0, L"Joy7"},
        {12, 0, 129, L"Joy12Right"},
    };
    for (const Case& c : cases) {
        // Zero-initialised so that fields the case does not set read as 0.
        SDL_JoyAxisEvent e{};
        e.type = SDL_JOYAXISMOTION;
        e.which = c.joystick;
        e.axis = c.axis;
        e.value = c.value;
        EXPECT_EQ(SDL2_0KeyManager::getAxisName(e), c.name) << int(c.axis) << " " << c.value;
    }
}

// Button names join the joystick index and the button number: joystick 12, button 3 gives
// Joy12Button3.
TEST(KeyNames, ButtonsAndHats) {
    SDL_JoyButtonEvent button{};
    button.which = 12;
    button.button = 3;
    EXPECT_EQ(SDL2_0KeyManager::getButtonName(button), L"Joy12Button3");
    button.which = 0;
    button.button = 7;
    EXPECT_EQ(SDL2_0KeyManager::getButtonName(button), L"Joy0Button7");

    // A hat name is Joy, the joystick, Hat and the hat number, followed by the set directions in
    // the order up, down, left, right, so LEFTUP reads UpLeft and a centred hat adds nothing.
    struct Case {
        Uint8 hat;
        Uint8 value;
        const wchar_t* name;
    } cases[] = {
        {0, SDL_HAT_CENTERED, L"Joy0Hat0"},   {0, SDL_HAT_UP, L"Joy0Hat0Up"},
        {0, SDL_HAT_DOWN, L"Joy0Hat0Down"},   {0, SDL_HAT_LEFT, L"Joy0Hat0Left"},
        {0, SDL_HAT_RIGHT, L"Joy0Hat0Right"}, {0, SDL_HAT_LEFTUP, L"Joy0Hat0UpLeft"},
        {0, SDL_HAT_RIGHTUP, L"Joy0Hat0UpRight"}, {0, SDL_HAT_LEFTDOWN, L"Joy0Hat0DownLeft"},
        {1, SDL_HAT_RIGHTDOWN, L"Joy0Hat1DownRight"},
        // Impossible combinations still follow the order up, down, left, right.
        {0, SDL_HAT_UP | SDL_HAT_DOWN, L"Joy0Hat0Up"}, {0, SDL_HAT_LEFT | SDL_HAT_RIGHT, L"Joy0Hat0Left"},
    };
    for (const Case& c : cases) {
        SDL_JoyHatEvent e{};
        // The joystick is 0 in every case, so the name for hat 1 still begins with Joy0.
        e.which = 0;
        e.hat = c.hat;
        e.value = c.value;
        EXPECT_EQ(SDL2_0KeyManager::getHatName(e), c.name) << int(c.value);
    }
}
