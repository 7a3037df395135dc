#pragma once
// A queue of short texts, shown one after the other: each slides once across
// the middle of the screen on a coloured strip, rushing in, slowing around the
// middle and rushing out at the right (134 steps). The match announces the
// countdown, the goals and the result with it. Main thread only.

#include <string>
#include <vector>

#include "drawing/TextLayout.h"
#include "framework/FloatTuples.h"
#include "framework/Tweener.h"

class Drawer;

struct AnnouncementLine {
    std::wstring text;
    ThreeFloats colour;
};

class Announcer {
public:
    // Empty queue, slide finished.
    Announcer();
    // The slide animates this object's own stripX, so announcers are not
    // copied.
    Announcer(const Announcer&) = delete;
    Announcer& operator=(const Announcer&) = delete;

    // Queues the line; on an idle announcer its slide starts at once.
    void announce(const std::wstring& text, const ThreeFloats& colour);
    // One fixed step: advances the current slide, or drops the finished line
    // and starts the next. False only while the queue is empty (idle).
    bool update();
    // The current line's strip and text (font "AnnounceFont"); nothing when
    // idle.
    void draw(Drawer& drawer);

    // The queue; element 0 is the line being shown.
    std::vector<AnnouncementLine> lines;
    // Horizontal position of the current line's strip.
    float stripX = -640.0f;
    // Moves stripX to 1280 along the arc-cosine curve, 0.0075 per step.
    RotSTweener<float> slide;
    // Line 0 laid out by the renderer on its first draw; emptied with line 0.
    TextLayout layout;
};
