#include "PowerBar.h"

#include "drawing/Drawer.h"

PowerBar::PowerBar(const TwoFloats& position_, float direction)
    : position(position_), scale(direction, 1.0f) {
    // A mirrored bar is drawn leftwards from its right-hand end.
    if (direction < 0.0f) position.x += length;
}

void PowerBar::setValue(float value_) { value = value_; }

void PowerBar::draw(Drawer& drawer) {
    // A value outside [0, 1] would reach past the bar's image into its
    // neighbours in the atlas; it shows as an empty or a full bar. A value
    // that is not a number shows as empty.
    float shown = value;
    if (!(shown > 0.0f)) shown = 0.0f;
    if (shown > 1.0f) shown = 1.0f;
    float direction = scale.x;
    float filled = shown * length;
    if (direction < 0.0f) filled *= direction;
    const ThreeFloats white(1.0f, 1.0f, 1.0f);
    drawer.drawImage(L"PowerBarShadow", TwoFloats(position.x + 4.0f, position.y + 4.0f), scale, white, 1.0f);
    if (shown > 0.0f) {
        drawer.drawSubImage(L"PowerBarFront", position, TwoFloats(0.0f, 0.0f), TwoFloats(shown, 1.0f), scale,
                            white, 1.0f);
    }
    if (shown < 1.0f) {
        drawer.drawSubImage(L"PowerBarBack", TwoFloats(position.x + filled, position.y), TwoFloats(shown, 0.0f),
                            TwoFloats(1.0f - shown, 1.0f), scale, ThreeFloats(0.75f, 0.75f, 0.75f), 1.0f);
    }
}
