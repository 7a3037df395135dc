// Fonts and text as both renderers handle them alike, on a real OpenGL
// context: loading and releasing fonts, missing glyphs into the atlas
// texture, and what text looks like on the screen. Every case runs on each
// renderer, in the box test face, so none needs the fetched faces but the
// one about slanted glyphs. What differs per renderer is in
// GLESDrawerTextTests.cpp and immediate_text_test.cpp.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "TextFixture.h"

using namespace vqtest;

namespace {

template <class D>
class RendererText : public TextFixture<D> {};

using Renderers = ::testing::Types<GLESDrawer, GLImmediateDrawer>;
TYPED_TEST_SUITE(RendererText, Renderers, RendererName);

}  // namespace

// [SECTION] Fonts

TYPED_TEST(RendererText, LoadFontStoresTheAtlasImagesAndItsTexture) {
    auto& drawer = this->drawer;
    LogWatch log;
    drawer->loadFont(L"BoxFont", 50.0f, L"TimeFont");
    const std::string logged = vqfont::takeLog(log);
    EXPECT_NE(std::string::npos, logged.find(TestFixture::entry("Loading font face BoxFont to TimeFont")));
    EXPECT_NE(std::string::npos, logged.find(TestFixture::entry("Loading texture atlas: BoxFont")));
    EXPECT_NE(std::string::npos, logged.find(TestFixture::entry("Font TimeFont loaded.")));
    const DrawerFont* font = drawer->getFont(L"TimeFont");
    ASSERT_NE(nullptr, font);
    EXPECT_EQ(97u, font->glyphs.size());
    ASSERT_EQ(1u, font->textures.size());
    EXPECT_EQ(font->textures[0], font->currentTexture);
    const DrawerImage* a = drawer->getImage(L"TimeFontA");
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(font->currentTexture, a->texture);
    EXPECT_FLOAT_EQ(20.0f, a->width);
    EXPECT_FLOAT_EQ(35.0f, a->height);
    EXPECT_FLOAT_EQ(font->glyphs.at(L'A').width, a->width);
    EXPECT_FLOAT_EQ(25.0f, font->glyphs.at(L'A').advance);
    // Ten cells of the 36-pixel line height need a 512-pixel atlas.
    int side = 0;
    std::vector<unsigned char> tex = this->texels(font->currentTexture, side);
    EXPECT_EQ(512, side);
    const DrawerImage* i = drawer->getImage(L"TimeFontI");
    const int cx = int((i->u + i->du / 2) * side), cy = int((i->v + i->dv / 2) * side);
    EXPECT_EQ(255, tex[(std::size_t(cy) * side + cx) * 4 + 3]) << "the atlas pixels went up";

    // A second load under the same name keeps the first font.
    drawer->loadFont(L"BoxFont", 144.0f, L"TimeFont");
    EXPECT_EQ(font, drawer->getFont(L"TimeFont"));
    EXPECT_EQ(1u, drawer->getFont(L"TimeFont")->textures.size());
    EXPECT_EQ(font->textures[0], drawer->getImage(L"TimeFontA")->texture);
    EXPECT_FLOAT_EQ(20.0f, drawer->getImage(L"TimeFontA")->width);
}

TYPED_TEST(RendererText, FontsThatCannotBeLoadedAreNotStored) {
    auto& drawer = this->drawer;
    const std::string broken = TestFixture::fontDir() + "/VqBroken.ttf";
    writeFile(broken, "not a font");
    // Advances of 65535 units: its atlas would be far too large to make.
    const std::string tooWide = TestFixture::fontDir() + "/VqWide.ttf";
    writeFile(tooWide, readFile(std::string(VQ_SOURCE_DIR) + "/tests/drawing/data/BoxFontWide.ttf"));
    LogWatch log;
    drawer->loadFont(L"NoSuchFace", 64.0f, L"Absent");
    drawer->loadFont(L"VqBroken", 64.0f, L"Broken");
    drawer->loadFont(L"VqWide", 64.0f, L"Wide");
    const std::string logged = vqfont::takeLog(log);
    EXPECT_NE(std::string::npos, logged.find(TestFixture::entry("Font file  doesn't exist.")));
    for (const wchar_t* file : {L"VqBroken.ttf", L"VqWide.ttf"}) {
        std::wstring wide = FilePath::getSystemFontDirs().at(0).join(file).str();
        std::string narrow(wide.begin(), wide.end());
        EXPECT_NE(std::string::npos, logged.find(TestFixture::entry("Could not load font file: " + narrow))) << logged;
    }
    EXPECT_NE(std::string::npos, logged.find("FreetypeFontAtlas: Font VqWide.ttf:64 needs an atlas of ")) << logged;
    EXPECT_EQ(nullptr, drawer->getFont(L"Absent"));
    EXPECT_EQ(nullptr, drawer->getFont(L"Broken"));
    EXPECT_EQ(nullptr, drawer->getFont(L"Wide"));

    // Text in a font that is not stored draws nothing and lays nothing out.
    TextLayout layout, wideLayout;
    this->begin();
    drawer->drawText(L"Hello", L"Broken", layout, TwoFloats(10, 100), 600, 0, 1.0f, white, 1.0f);
    drawer->drawText(L"Hello", L"Absent", TwoFloats(10, 200), 600, 0, 1.0f, white, 1.0f);
    drawer->drawText(L"Hello", L"Wide", wideLayout, TwoFloats(10, 300), 600, 0, 1.0f, white, 1.0f);
    EXPECT_TRUE(layout.empty());
    EXPECT_TRUE(wideLayout.empty());
    std::vector<int> px = this->grab();
    EXPECT_EQ(0, *std::max_element(px.begin(), px.end()));
    std::remove(broken.c_str());
    std::remove(tooWide.c_str());
}

TYPED_TEST(RendererText, ReleaseFontRemovesTheFontAndItsFirstAtlasImages) {
    auto& drawer = this->drawer;
    drawer->loadFont(L"BoxFont", 50.0f, L"TimeFont");
    ASSERT_NE(nullptr, drawer->getImage(L"TimeFontA"));
    LogWatch log;
    drawer->releaseFont(L"TimeFont");
    drawer->releaseFont(L"TimeFont");
    const std::string logged = vqfont::takeLog(log);
    EXPECT_EQ(nullptr, drawer->getFont(L"TimeFont"));
    EXPECT_EQ(nullptr, drawer->getImage(L"TimeFontA"));
    EXPECT_EQ(nullptr, drawer->getImage(L"TimeFont "));
    EXPECT_NE(std::string::npos, logged.find(TestFixture::entry("Releasing font TimeFont")));
    EXPECT_NE(std::string::npos, logged.find(TestFixture::entry("Font TimeFont released.")));
    EXPECT_NE(std::string::npos, logged.find(TestFixture::entry("Could not find font TimeFont to release.")));

    // Text in the released font draws nothing ...
    TextLayout layout;
    this->begin();
    drawer->drawText(L"Hello", L"TimeFont", layout, TwoFloats(10, 100), 600, 0, 1.0f, white, 1.0f);
    EXPECT_TRUE(layout.empty());
    std::vector<int> px = this->grab();
    EXPECT_EQ(0, *std::max_element(px.begin(), px.end()));
    // ... and loaded again under the same name, it draws again.
    drawer->loadFont(L"BoxFont", 50.0f, L"TimeFont");
    EXPECT_NE(nullptr, drawer->getImage(L"TimeFontA"));
    this->begin();
    drawer->drawText(L"Hello", L"TimeFont", layout, TwoFloats(10, 100), 600, 0, 1.0f, white, 1.0f);
    EXPECT_EQ(5u, layout.size());
    px = this->grab();
    EXPECT_EQ(255, *std::max_element(px.begin(), px.end()));
}

// [SECTION] Missing glyphs

TYPED_TEST(RendererText, AMissingGlyphGoesIntoTheFontsAtlasTextureAndShowsAtOnce) {
    auto& drawer = this->drawer;
    drawer->loadFont(L"BoxFont", 50.0f, L"TimeFont");
    const DrawerFont* font = drawer->getFont(L"TimeFont");
    ASSERT_NE(nullptr, font);
    const unsigned int first = font->currentTexture;
    LogWatch log;
    TextLayout layout;
    this->begin();
    // The box face has no U+00E9: FreeType gives its .notdef box.
    drawer->drawText(L"\u00E9", L"TimeFont", layout, TwoFloats(100, 200), 600, 0, 1.0f, white, 1.0f);
    const std::string logged = vqfont::takeLog(log);
    EXPECT_NE(std::string::npos, logged.find(TestFixture::entry("Loading missing glyph \xC3\xA9 to font TimeFont")));
    EXPECT_NE(std::string::npos, logged.find(TestFixture::entry("Inserting glyph into existing atlas.")));
    EXPECT_NE(std::string::npos, logged.find(TestFixture::entry("Glyph inserted into existing atlas.")));
    const DrawerImage* e = drawer->getImage(L"TimeFont\u00E9");
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(first, e->texture);
    EXPECT_EQ(font->currentTexture, e->texture);
    ASSERT_EQ(1u, layout.size());
    // The new glyph shows on the screen at once: the binding cache was reset.
    std::vector<int> px = this->grab();
    int ink = 0;
    for (int y = int(200 + layout[0].y); y < int(200 + layout[0].y + e->height); ++y)
        for (int x = int(100 + layout[0].x); x < int(100 + layout[0].x + e->width); ++x)
            ink += px[std::size_t(y) * TestFixture::W + x] > 0;
    EXPECT_GT(ink, 20);
    // The glyph was written into the atlas texture at its region.
    int side = 0;
    std::vector<unsigned char> tex = this->texels(first, side);
    ink = 0;
    for (int y = int(e->v * side); y < int((e->v + e->dv) * side); ++y)
        for (int x = int(e->u * side); x < int((e->u + e->du) * side); ++x)
            ink += tex[(std::size_t(y) * side + x) * 4 + 3] > 0;
    EXPECT_EQ(ink, int(e->width * e->height)) << "a box glyph inks its whole region";
}

// [SECTION] Pixels

TYPED_TEST(RendererText, TextShowsCoverageWhereItsGlyphsLieAndNothingElsewhere) {
    auto& drawer = this->drawer;
    constexpr int W = TestFixture::W, H = TestFixture::H;
    drawer->loadFont(L"BoxFont", 50.0f, L"TimeFont");
    const TwoFloats p(40, 120);
    TextLayout layout;
    this->begin();
    drawer->drawText(L"Time 1:23\nGo", L"TimeFont", layout, p, 560, 0, 1.0f, white, 1.0f);
    std::vector<int> px = this->grab();
    ASSERT_EQ(11u, layout.size());
    const auto bs = this->boxes(layout, p);
    ASSERT_EQ(10u, bs.size());
    // Every glyph shows ink inside its box ...
    for (const auto& b : bs) {
        int ink = 0;
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x) ink += px[std::size_t(y) * W + x] > 0;
        EXPECT_GT(ink, (b.x1 - b.x0) * (b.y1 - b.y0) * 9 / 10) << "a box glyph is nearly all ink";
    }
    // ... and nothing lies outside the boxes (one pixel of filtering slack).
    int stray = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (!px[std::size_t(y) * W + x]) continue;
            bool inside = false;
            for (const auto& b : bs) inside |= x >= b.x0 - 1 && x <= b.x1 && y >= b.y0 - 1 && y <= b.y1;
            stray += !inside;
        }
    EXPECT_EQ(0, stray);
    // The glyphs stand 25 pixels apart on the baseline; the second line's
    // baseline lies one line height lower.
    const GlyphMap& glyphs = drawer->getFont(L"TimeFont")->glyphs;
    EXPECT_FLOAT_EQ(25.0f, layout[1].x - layout[0].x);
    const LayoutGlyph& first = layout[0];
    const LayoutGlyph& last = layout[layout.size() - 1];
    EXPECT_FLOAT_EQ(glyphs.begin()->second.lineHeight,
                    (last.y + glyphs.at(last.character).top) - (first.y + glyphs.at(first.character).top));
    if (const char* keep = std::getenv("VQ_SCREENSHOT_DIR")) {
        std::vector<unsigned char> rgb;
        drawer->readScreenPixels(rgb);
        saveScreenshot(rgb, W, H, std::string(keep) + "/" + TestFixture::Traits::name + "-text.png");
    }

    // Glyph by glyph without a layout draws the same picture.
    this->begin();
    drawer->drawText(L"Time 1:23\nGo", L"TimeFont", p, 560, 0, 1.0f, white, 1.0f);
    EXPECT_EQ(px, this->grab());
}

TYPED_TEST(RendererText, HalfTransparentWhiteTextIsNeverBrighterThanWhiteOverItsBackground) {
    auto& drawer = this->drawer;
    drawer->loadFont(L"BoxFont", 100.0f, L"ScoreFont");
    TextLayout layout;
    const ThreeFloats grey(0.4f, 0.4f, 0.4f);
    for (int withBackground = 0; withBackground < 2; ++withBackground) {
        SCOPED_TRACE(withBackground);
        this->begin();
        if (withBackground)
            drawer->fillRect(TwoFloats(0, 0), TwoFloats(TestFixture::W, TestFixture::H), grey, 1.0f);
        drawer->drawText(L"88", L"ScoreFont", layout, TwoFloats(100, 200), 600, 0, 1.0f, white, 0.5f);
        std::vector<int> px = this->grab();
        const int background = withBackground ? 102 : 0;
        const int expectedMax = background + (255 - background) / 2;
        const int brightest = *std::max_element(px.begin(), px.end());
        EXPECT_NEAR(expectedMax, brightest, 2) << "solid glyph pixels are half way to white";
        EXPECT_LE(brightest, expectedMax + 1);
        EXPECT_EQ(background, *std::min_element(px.begin(), px.end()));
    }
}

// Needs League Gothic's own slanted face: its glyph boxes overlap.
TYPED_TEST(RendererText, AnItalicLineHasNoHolesWhereGlyphsOverlap) {
    VQ_REQUIRE_GAME_FONTS();
    auto& drawer = this->drawer;
    drawer->loadFont(L"LeagueGothic-Italic", 144.0f, L"AnnounceFont");
    const TwoFloats p(20, 200);
    const std::wstring text = L"WAVY JAW";
    TextLayout layout;
    this->begin();
    drawer->drawText(text, L"AnnounceFont", layout, p, 620, 0, 1.0f, white, 1.0f);
    const std::vector<int> line = this->grab();

    // The boxes of neighbouring glyphs overlap ...
    const auto bs = this->boxes(layout, p);
    int overlaps = 0;
    for (std::size_t i = 1; i < bs.size(); ++i) overlaps += bs[i].x0 < bs[i - 1].x1;
    ASSERT_GT(overlaps, 0) << "the test needs overlapping boxes";

    // ... yet every pixel of the line is at least as bright as the same pixel
    // of each glyph drawn alone: no glyph's empty corner cut into another.
    std::vector<int> brightest(line.size(), 0);
    for (const LayoutGlyph& g : layout) {
        this->begin();
        drawer->drawImage(g.imageName, TwoFloats(p.x + g.x, p.y + g.y), TwoFloats(1, 1), white, 1.0f);
        const std::vector<int> alone = this->grab();
        for (std::size_t i = 0; i < alone.size(); ++i) brightest[i] = std::max(brightest[i], alone[i]);
    }
    int holes = 0;
    for (std::size_t i = 0; i < line.size(); ++i) holes += line[i] + 1 < brightest[i];
    EXPECT_EQ(0, holes);
}
