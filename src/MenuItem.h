#pragma once
// One text item of the title and options screens, and what both menus share:
// the stick's dead zone and repeat, and drawing an item with its shadow.
// Main thread only.

#include <memory>
#include <string>

#include "drawing/TextLayout.h"
#include "framework/FloatTuples.h"

class Drawer;

// Each item keeps its own layout, which the renderer fills on the first draw;
// whoever changes the text empties the layout.
struct MenuItem {
    TwoFloats position;
    ThreeFloats colour;
    std::wstring text;
    std::wstring fontName;  // "ScoreFont" or "TimeFont"
    TextLayout layout;
};

// Stick values nearer 0 than this count as 0.
constexpr float menuDeadZone = 0.25f;
// A held stick acts on the first update and then every this many updates.
constexpr int menuRepeatSteps = 15;

// The item's text, left-aligned, first in black at position + (2, 2), then
// in its colour at position.
void drawMenuItem(Drawer& drawer, MenuItem& item, const TwoFloats& position, float maxWidth);
