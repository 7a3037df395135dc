// The match's picture: arena with its shake, dashed lines, trails, players,
// ball, sparks, border bands, goals and corners in the match's colours, then
// scores, clock, power bars and announcements. Of the match it changes only
// the outline colours, the kept score layouts (filled by the renderer) and
// what the actors' own drawing moves.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "GamePlayState.h"
#include "VyrantQuorrelGlobalData.h"
#include "drawing/Drawer.h"

namespace {

const ThreeFloats white(1.0f, 1.0f, 1.0f);
const ThreeFloats black(0.0f, 0.0f, 0.0f);
const TwoFloats shakeCentre(640.0f, 360.0f);

}  // namespace

// The value is clamped as a double, so the cast to int cannot overflow. For example, 125.7 seconds
// truncates to 125, which gives 2 minutes and 5 seconds and shows as "2:05". Negative values
// between -1 and 0 truncate to 0 and read "0:00".
std::wstring GamePlayState::clockText(float secondsLeft) {
    const double limit = std::numeric_limits<int>::max();
    const double held = std::isnan(secondsLeft) ? 0.0 : std::max(-limit, std::min(double(secondsLeft), limit));
    const int whole = static_cast<int>(held);
    const int minutes = whole / 60;
    const int seconds = whole % 60;
    return std::to_wstring(minutes) + (seconds < 10 ? L":0" : L":") + std::to_wstring(seconds);
}

void GamePlayState::draw(std::shared_ptr<Drawer>& drawer, float fraction) {
    const TwoFloats size = drawer->getDrawingAreaSize();
    const float w = size.x;
    const float h = size.y;
    // gTop is the top of the goal mouth. The 96 pixels of the top and bottom bands (64 + 32) are
    // taken off the height before centring, and the mouth is 128 high. With h 720, gTop is 312 and
    // gBot is 440.
    const float gTop = (h - 96.0f) / 2.0f;
    const float gBot = gTop + 128.0f;

    drawer->fillRect(TwoFloats(0.0f, 0.0f), size, background, 1.0f);

    // [SECTION] The shaken field
    float s = 0.0f;
    const bool shaking = shakeAmount > 0.0f;
    if (shaking) {
        // The offset swings with the sine of the phase and peaks at 4 × shakeAmount × screenShake
        // pixels (16 × 0.25 = 4). With shakeAmount 2 and screenShake 1 that is 8 pixels. The field
        // also tilts by 0.001 radians per pixel of offset about the screen centre.
        s = std::sin(2.0f * 3.1415927f * shakePhase) * 16.0f * shakeAmount * 0.25f * screenShake();
        drawer->translate(TwoFloats(s, 0.0f));
        drawer->rotate(0.001f * s, shakeCentre);
    }

    // These are the dotted goal-line markers: the 16-pixel dash, tiled 8 times, fills the
    // 128-pixel span. The centre line below repeats once per 16 pixels of the playing height.
    drawer->drawTiledImage(L"VertLine", TwoFloats(60.0f, gTop + 2.0f), TwoFloats(4.0f, 128.0f), TwoFloats(0.0f, 0.0f),
                           TwoFloats(1.0f, 8.0f), white, 0.25f);
    drawer->drawTiledImage(L"VertLine", TwoFloats(w - 64.0f, gTop + 2.0f), TwoFloats(4.0f, 128.0f),
                           TwoFloats(0.0f, 0.0f), TwoFloats(1.0f, 8.0f), white, 0.25f);
    drawer->drawTiledImage(L"VertLine", TwoFloats(w / 2.0f - 2.0f, 64.0f), TwoFloats(4.0f, h - 96.0f),
                           TwoFloats(0.0f, 0.0f), TwoFloats(1.0f, (h - 96.0f) / 16.0f), white, 0.25f);

    // Both trails lie under both bodies.
    for (auto& player : players) player->drawTrail(*drawer, fraction);
    for (auto& player : players) player->draw(*drawer, fraction);
    for (auto& ball : balls) ball->draw(*drawer, fraction, leftAccent, rightAccent);
    // Sparks are drawn after the players and the ball, so they lie on top of both.
    flashParticles.draw(*drawer, fraction);

    // [SECTION] Border bands, goals and corners
    const TwoFloats bands[8][2] = {
        {{-64.0f, -64.0f}, {w + 128.0f, 128.0f}},       {{-64.0f, h - 32.0f}, {w + 128.0f, 96.0f}},
        {{-64.0f, -64.0f}, {128.0f, gTop + 64.0f}},     {{-64.0f, gBot}, {128.0f, h / 2.0f}},
        {{-64.0f, gTop}, {86.0f, 128.0f}},              {{w - 64.0f, -64.0f}, {128.0f, gTop + 64.0f}},
        {{w - 64.0f, gBot}, {128.0f, h / 2.0f}},        {{w - 22.0f, gTop}, {86.0f, 128.0f}},
    };
    // The opaque bands are drawn after the actors and hide anything beyond the field edges. Their
    // 64-pixel overhang past the screen keeps the horizontal shake from uncovering the background
    // at the edges.
    for (const auto& band : bands) drawer->fillRect(band[0], band[1], border, 1.0f);

    drawer->drawImage(L"GoalGradient", TwoFloats(22.0f, gTop + 2.0f), TwoFloats(1.0f, 1.0f), redColour, 1.0f);
    // A negative x scale mirrors the same gradient for the right goal.
    drawer->drawImage(L"GoalGradient", TwoFloats(w - 24.0f, gTop + 2.0f), TwoFloats(-1.0f, 1.0f), blueColour, 1.0f);

    // The outline colours are rewritten every frame because the accents change each step. The
    // first three points of each strip take the left accent and the last three take the right
    // accent.
    for (int i = 0; i < 3; ++i) outlineColours[i] = leftAccent;
    for (int i = 3; i < 6; ++i) outlineColours[i] = rightAccent;
    drawer->drawConnectedLines(L"", outlineStrips[0], outlineWidths, outlineColours, outlineAlphas);
    drawer->drawConnectedLines(L"", outlineStrips[1], outlineWidths, outlineColours, outlineAlphas);

    // The side segments are gTop − 70 long, running from y 74 down to just inside the goal's top,
    // and from just inside its bottom downward. With h 720 that is 242 pixels: 74 to 316, and 438
    // to 680.
    const TwoFloats sideLine(4.0f, gTop - 70.0f);
    drawer->fillRect(TwoFloats(60.0f, 74.0f), sideLine, leftAccent, 1.0f);
    drawer->fillRect(TwoFloats(60.0f, gTop + 126.0f), sideLine, leftAccent, 1.0f);
    drawer->fillRect(TwoFloats(w - 64.0f, 74.0f), sideLine, rightAccent, 1.0f);
    drawer->fillRect(TwoFloats(w - 64.0f, gTop + 126.0f), sideLine, rightAccent, 1.0f);

    struct Corner {
        const wchar_t* image;
        TwoFloats position;
        TwoFloats scale;
        const ThreeFloats* colour;
    };
    // Negative scales mirror one corner image into each corner. Each back piece sits two pixels
    // further out than its line piece, so the border colour shows around the line.
    const Corner corners[] = {
        {L"ArenaCornerBack", {58.0f, 60.0f}, {1.0f, 1.0f}, &border},
        {L"ArenaCornerBack", {w - 58.0f, 60.0f}, {-1.0f, 1.0f}, &border},
        {L"ArenaCornerBack", {58.0f, h - 28.0f}, {1.0f, -1.0f}, &border},
        {L"ArenaCornerBack", {w - 58.0f, h - 28.0f}, {-1.0f, -1.0f}, &border},
        {L"ArenaCornerLine", {60.0f, 62.0f}, {1.0f, 1.0f}, &leftAccent},
        {L"ArenaCornerLine", {w - 60.0f, 62.0f}, {-1.0f, 1.0f}, &rightAccent},
        {L"ArenaCornerLine", {60.0f, h - 30.0f}, {1.0f, -1.0f}, &leftAccent},
        {L"ArenaCornerLine", {w - 60.0f, h - 30.0f}, {-1.0f, -1.0f}, &rightAccent},
        {L"ArenaCornerBack", {18.0f, gTop - 2.0f}, {1.0f, 1.0f}, &border},
        {L"ArenaCornerBack", {18.0f, gBot + 2.0f}, {1.0f, -1.0f}, &border},
        {L"GoalLine", {20.0f, gTop}, {1.0f, 1.0f}, &leftAccent},
        {L"ArenaCornerBack", {w - 18.0f, gTop - 2.0f}, {-1.0f, 1.0f}, &border},
        {L"ArenaCornerBack", {w - 18.0f, gBot + 2.0f}, {-1.0f, -1.0f}, &border},
        {L"GoalLine", {w - 20.0f, gTop}, {-1.0f, 1.0f}, &rightAccent},
    };
    for (const Corner& c : corners) drawer->drawImage(c.image, c.position, c.scale, *c.colour, 1.0f);

    // [SECTION] Scores and clock
    // The shadow call lays a score out after each goal; the text reuses it.
    const std::wstring red = std::to_wstring(redScore);
    const std::wstring blue = std::to_wstring(blueScore);
    // Each shadow is drawn 4 pixels down and right of its text, with a width 4 pixels smaller, so
    // shadow and text share a right edge. For red both end at w/2 − 16; for blue both end at w −
    // 64.
    drawer->drawText(red, L"ScoreFont", redScoreLayout, TwoFloats(68.0f, 172.0f), w / 2.0f - 84.0f, 2, 1.0f, black,
                     1.0f);
    drawer->drawText(red, L"ScoreFont", redScoreLayout, TwoFloats(64.0f, 168.0f), w / 2.0f - 80.0f, 2, 1.0f,
                     redColour, 1.0f);
    drawer->drawText(blue, L"ScoreFont", blueScoreLayout, TwoFloats(w / 2.0f + 20.0f, 172.0f), w / 2.0f - 84.0f, 0,
                     1.0f, black, 1.0f);
    drawer->drawText(blue, L"ScoreFont", blueScoreLayout, TwoFloats(w / 2.0f + 16.0f, 168.0f), w / 2.0f - 80.0f, 0,
                     1.0f, blueColour, 1.0f);

    const std::wstring clock = clockText(timeLeft);
    // The clock takes the channel-wise average of the two accents, so its colour drifts with them.
    const ThreeFloats clockColour((leftAccent.x + rightAccent.x) * 0.5f, (leftAccent.y + rightAccent.y) * 0.5f,
                                  (leftAccent.z + rightAccent.z) * 0.5f);
    drawer->drawText(clock, L"TimeFont", TwoFloats(3.0f, 55.0f), w, 1, 1.0f, black, 1.0f);
    drawer->drawText(clock, L"TimeFont", TwoFloats(0.0f, 52.0f), w, 1, 1.0f, clockColour, 1.0f);

    // Whispering shows no bar. Shouting shows only the red bar, which update fills straight from
    // the red voice level.
    if (!whisperMode) redBar.draw(*drawer);
    if (!whisperMode && !shoutMode) blueBar.draw(*drawer);
    announcer.draw(*drawer);

    // The shake is undone in reverse order: the rotation first, then the translation, both with
    // negated amounts.
    if (shaking) {
        drawer->rotate(-0.001f * s, shakeCentre);
        drawer->translate(TwoFloats(-s, 0.0f));
    }
}
