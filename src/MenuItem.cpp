/*
 * Draws an item's text twice, first a black copy two pixels down and right, then the item's colour
 * over it, which gives a drop shadow.
 */
#include "MenuItem.h"

#include "drawing/Drawer.h"

void drawMenuItem(Drawer& drawer, MenuItem& item, const TwoFloats& position, float maxWidth) {
    drawer.drawText(item.text, item.fontName, item.layout, TwoFloats(position.x + 2.0f, position.y + 2.0f),
                    maxWidth, 0, 1.0f, ThreeFloats(0.0f, 0.0f, 0.0f), 1.0f);
    drawer.drawText(item.text, item.fontName, item.layout, position, maxWidth, 0, 1.0f, item.colour, 1.0f);
}
