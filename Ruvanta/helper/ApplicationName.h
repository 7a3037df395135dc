#pragma once
#include <string>

// The game's title ("Vyrant Quorrel"): window title, per-user folder name and
// the usage text. Defined by the game.
extern const std::wstring applicationName;
