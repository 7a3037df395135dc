#include "Announcer.h"

#include "drawing/Drawer.h"

namespace {

const float slideEnd = 1280.0f;

// Where a line's strip starts: far enough left that its text begins off
// screen. The first line of an idle announcer starts a little further left
// than the lines that follow in the queue.
float stripStart(const std::wstring& text, float margin) {
    float characters = static_cast<float>(text.size());
    return -(characters * 48.0f + margin);
}

}  // namespace

Announcer::Announcer() : slide(&stripX, 0.0075f) { slide.progress = 1.0f; }

void Announcer::announce(const std::wstring& text, const ThreeFloats& colour) {
    lines.push_back(AnnouncementLine{text, colour});
    if (lines.size() != 1) return;
    stripX = stripStart(text, 125.0f);
    slide.restart(slideEnd);
}

bool Announcer::update() {
    if (lines.empty()) return false;
    if (slide.progress < 1.0f) {
        slide.update(1.0f);
        return true;
    }
    lines.erase(lines.begin());
    layout.clear();
    if (!lines.empty()) {
        stripX = stripStart(lines.front().text, 118.0f);
        slide.restart(slideEnd);
    }
    return true;
}

void Announcer::draw(Drawer& drawer) {
    if (lines.empty()) return;
    const AnnouncementLine& line = lines.front();
    TwoFloats area = drawer.getDrawingAreaSize();
    float width = area.x;
    float middle = area.y / 2.0f;
    drawer.drawImage(L"PickupTextLines", TwoFloats(stripX, middle - 72.0f), TwoFloats(1.0f, 1.0f), line.colour,
                     1.0f);
    float maxWidth = width - 125.0f;
    drawer.drawText(line.text, L"AnnounceFont", layout, TwoFloats(stripX + 126.0f, middle + 40.0f), maxWidth,
                    TextLayout::AlignLeft, 1.0f, ThreeFloats(0.0f, 0.0f, 0.0f), 1.0f);
    drawer.drawText(line.text, L"AnnounceFont", layout, TwoFloats(stripX + 118.0f, middle + 32.0f), maxWidth,
                    TextLayout::AlignLeft, 1.0f, line.colour, 1.0f);
}
