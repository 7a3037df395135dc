/*
 * Binds each embedded PNG array and its byte count to one of the four image objects, and gives the
 * two atlases region tables that turn pixel rectangles into fractions of the atlas size.
 * RegionTable does that conversion once, while static objects are set up. Each atlas constructor
 * then points its region list at the finished table's array and sets the region count from the
 * class constant, so both atlases read the same shared storage.
 */
#include "GameImages.h"

#include "EmbeddedImages.h"

namespace {

struct PixelRect {
    const wchar_t* name;
    int x, y, w, h;
};

// Region rectangles in pixels; the records hold them as fractions of the atlas.
const PixelRect mainRects[MainAtlas::numRegions] = {
    {L"PowerBarFront", 0, 0, 259, 41},     {L"PowerBarBack", 260, 0, 259, 41},
    {L"PowerBarShadow", 520, 0, 259, 41},  {L"PickupTextLines", 780, 0, 125, 107},
    {L"PlayerFlame1", 906, 0, 62, 100},    {L"PlayerFlame2", 0, 129, 62, 95},
    {L"PlayerFlame", 63, 129, 62, 104},    {L"PlayerFlame3", 126, 129, 62, 89},
    {L"GoalLine", 969, 0, 44, 128},        {L"GoalGradient", 189, 129, 40, 124},
    {L"Blob", 230, 129, 32, 32},           {L"PlayerBodyTop", 263, 129, 28, 30},
    {L"PlayerBodyBottom", 292, 129, 28, 30}, {L"PlayerLeftArmTop", 321, 129, 25, 19},
    {L"PlayerRightArmTop", 347, 129, 25, 19}, {L"PlayerArmBottom", 373, 129, 25, 19},
    {L"ArenaCornerBack", 399, 129, 24, 24}, {L"Ball", 424, 129, 24, 24},
    {L"ArenaCornerLine", 449, 129, 22, 22},
};

// The title words are stacked: the second starts at y 193, one pixel below the first word's
// 192-pixel height.
const PixelRect titleRects[TitleAtlas::numRegions] = {
    {L"TitleText0", 0, 0, 586, 192},
    {L"TitleText1", 0, 193, 529, 155},
};

template <int N>
struct RegionTable {
    TextureAtlas::Region regions[N];
    // Divides each pixel rectangle by the atlas size. For example, PowerBarBack at x 260 in the
    // 1024-wide main atlas starts at 260/1024 ≈ 0.254, and its 41-pixel height covers 41/256 ≈
    // 0.16 of the atlas.
    RegionTable(const PixelRect (&rects)[N], const wchar_t* atlasName, int width, int height) {
        float w = static_cast<float>(width), h = static_cast<float>(height);
        for (int i = 0; i < N; ++i) {
            const PixelRect& r = rects[i];
            regions[i] = TextureAtlas::Region(
                r.name, atlasName, TwoFloats(static_cast<float>(r.x) / w, static_cast<float>(r.y) / h),
                TwoFloats(static_cast<float>(r.w) / w, static_cast<float>(r.h) / h));
        }
    }
};

// Built before the program's entry runs; live until it ends.
RegionTable<MainAtlas::numRegions> mainTable(mainRects, L"MainAtlas", MainAtlas::width, MainAtlas::height);
RegionTable<TitleAtlas::numRegions> titleTable(titleRects, L"TitleAtlas", TitleAtlas::width, TitleAtlas::height);

}  // namespace

MainAtlas::MainAtlas() {
    data = vqMainAtlasPng;
    dataSize = vqMainAtlasPngSize;
    regionCount = numRegions;
    regions = mainTable.regions;
}

TitleAtlas::TitleAtlas() {
    data = vqTitleAtlasPng;
    dataSize = vqTitleAtlasPngSize;
    regionCount = numRegions;
    regions = titleTable.regions;
}

// Single images get no region table: only the PNG bytes and their size are set.
PlayerTrail::PlayerTrail() {
    data = vqPlayerTrailPng;
    dataSize = vqPlayerTrailPngSize;
}

VertLine::VertLine() {
    data = vqVertLinePng;
    dataSize = vqVertLinePngSize;
}
