// Fonts and text in the fixed-function renderer on a real OpenGL context:
// loading and releasing fonts, missing glyphs, laying out at the drawing
// scale (unlike the shader renderer) and what text looks like on screen.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "AppSettings.h"
#include "FontTestSupport.h"
#include "drawing/GLImmediateDrawer.h"

namespace {

const ThreeFloats white(1, 1, 1);
const int W = 640, H = 360;

class ImmediateText : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        fontDir = FilePath::getSystemFontDirs().at(0).toSystemPath();
        std::string cmd = "mkdir -p '" + fontDir + "'";
        if (vqfont::gameFontsPresent()) cmd += " && cp '" + vqfont::gameFontDir() + "'/*.ttf '" + fontDir + "'";
        if (std::system(cmd.c_str()) != 0) return;
        window = new vqtest::GLTestWindow(W, H);
    }
    static void TearDownTestSuite() {
        delete window;
        window = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(window && window->ok()) << "no OpenGL context: " << (window ? window->error() : "");
        VQ_REQUIRE_GAME_FONTS();
        settings.designWidth = W;
        settings.designHeight = H;
        settings.ratioMode = 1;
        drawer = std::make_unique<GLImmediateDrawer>();
        drawer->initialise(W, H, settings);
    }
    // The red channel of every pixel, rows from the top.
    std::vector<int> grab() {
        std::vector<unsigned char> rgb;
        drawer->readScreenPixels(rgb);
        std::vector<int> red(std::size_t(W) * H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) red[std::size_t(y) * W + x] = rgb[(std::size_t(H - 1 - y) * W + x) * 3];
        return red;
    }
    // Lines of a layout drawn in the font at the scale, told apart by their
    // baselines.
    int lineCount(const TextLayout& layout, const std::wstring& font, float scale) {
        const GlyphMap& glyphs = drawer->getFont(font)->glyphs;
        int lines = 0;
        float baseline = -1e9f;
        for (const LayoutGlyph& g : layout) {
            const float y = g.y + glyphs.at(g.character).top * scale;
            if (std::fabs(y - baseline) > 0.5f) ++lines;
            baseline = y;
        }
        return lines;
    }

    static std::string fontDir;
    static vqtest::GLTestWindow* window;
    AppSettings settings;
    std::unique_ptr<GLImmediateDrawer> drawer;
};

std::string ImmediateText::fontDir;
vqtest::GLTestWindow* ImmediateText::window = nullptr;

}  // namespace

// [SECTION] Fonts

TEST_F(ImmediateText, LoadAndReleaseFontLogUnderTheRenderersName) {
    vqtest::LogWatch log;
    drawer->loadFont(L"LeagueGothic-Regular", 64.0f, L"TimeFont");
    drawer->loadFont(L"NoSuchFace", 64.0f, L"Absent");
    std::string logged = vqfont::takeLog(log);
    EXPECT_NE(std::string::npos, logged.find("GLImmediateDrawer: Loading font face LeagueGothic-Regular to TimeFont"));
    EXPECT_NE(std::string::npos, logged.find("GLImmediateDrawer: Loading texture atlas: LeagueGothic-Regular"));
    EXPECT_NE(std::string::npos, logged.find("GLImmediateDrawer: Font TimeFont loaded."));
    EXPECT_NE(std::string::npos, logged.find("GLImmediateDrawer: Font file  doesn't exist."));
    const DrawerFont* font = drawer->getFont(L"TimeFont");
    ASSERT_NE(nullptr, font);
    EXPECT_EQ(97u, font->glyphs.size());
    ASSERT_EQ(1u, font->textures.size());
    EXPECT_EQ(font->currentTexture, drawer->getImage(L"TimeFontA")->texture);
    EXPECT_EQ(nullptr, drawer->getFont(L"Absent"));

    drawer->releaseFont(L"TimeFont");
    drawer->releaseFont(L"TimeFont");
    logged = vqfont::takeLog(log);
    EXPECT_NE(std::string::npos, logged.find("GLImmediateDrawer: Releasing font TimeFont"));
    EXPECT_NE(std::string::npos, logged.find("GLImmediateDrawer: Font TimeFont released."));
    EXPECT_NE(std::string::npos, logged.find("GLImmediateDrawer: Could not find font TimeFont to release."));
    EXPECT_EQ(nullptr, drawer->getFont(L"TimeFont"));
    EXPECT_EQ(nullptr, drawer->getImage(L"TimeFontA"));

    // Text in a font that is not stored draws nothing and lays nothing out.
    TextLayout layout;
    drawer->clear();
    drawer->drawText(L"Hello", L"TimeFont", layout, TwoFloats(10, 100), 600, 0, 1.0f, white, 1.0f);
    drawer->drawText(L"Hello", L"Absent", TwoFloats(10, 200), 600, 0, 1.0f, white, 1.0f);
    EXPECT_TRUE(layout.empty());
    std::vector<int> px = grab();
    EXPECT_EQ(0, *std::max_element(px.begin(), px.end()));
}

TEST_F(ImmediateText, AMissingGlyphGoesIntoTheFontsAtlasTexture) {
    drawer->loadFont(L"LeagueGothic-Regular", 64.0f, L"TimeFont");
    const DrawerFont* font = drawer->getFont(L"TimeFont");
    ASSERT_NE(nullptr, font);
    vqtest::LogWatch log;
    TextLayout layout;
    drawer->clear();
    drawer->drawText(L"\u00E9", L"TimeFont", layout, TwoFloats(100, 200), 600, 0, 1.0f, white, 1.0f);
    const std::string logged = vqfont::takeLog(log);
    EXPECT_NE(std::string::npos, logged.find("GLImmediateDrawer: Loading missing glyph \xC3\xA9 to font TimeFont"));
    EXPECT_NE(std::string::npos, logged.find("GLImmediateDrawer: Inserting glyph into existing atlas."));
    EXPECT_NE(std::string::npos, logged.find("GLImmediateDrawer: Glyph inserted into existing atlas."));
    const DrawerImage* e = drawer->getImage(L"TimeFont\u00E9");
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(font->currentTexture, e->texture);
    ASSERT_EQ(1u, layout.size());
    // The new glyph shows on the screen at once: the binding cache was reset.
    std::vector<int> px = grab();
    int ink = 0;
    for (int y = int(200 + layout[0].y); y < int(200 + layout[0].y + e->height); ++y)
        for (int x = int(100 + layout[0].x); x < int(100 + layout[0].x + e->width); ++x)
            ink += px[std::size_t(y) * W + x] > 0;
    EXPECT_GT(ink, 20);

}

// [SECTION] Layout

TEST_F(ImmediateText, AKeptLayoutIsLaidOutAtTheDrawingScaleSoLinesWrapAtTheMaximumWidth) {
    drawer->loadFont(L"LeagueGothic-Regular", 64.0f, L"TimeFont");
    const std::wstring text = L"Red wins the round";
    // The width the text takes at scale 1 on one line.
    TextLayout one;
    drawer->clear();
    drawer->drawText(text, L"TimeFont", one, TwoFloats(10, 100), 10000, 0, 1.0f, white, 1.0f);
    const LayoutGlyph& last = one[one.size() - 1];
    const float width = last.x + last.advance;
    ASSERT_EQ(1, lineCount(one, L"TimeFont", 1.0f));

    // At scale 2 it no longer fits a maximum width of 1.5 times that: the
    // layout wraps (the shader renderer would lay it out at scale 1).
    TextLayout twice;
    drawer->clear();
    drawer->drawText(text, L"TimeFont", twice, TwoFloats(10, 100), width * 1.5f, 0, 2.0f, white, 1.0f);
    EXPECT_EQ(2, lineCount(twice, L"TimeFont", 2.0f));
    for (const LayoutGlyph& g : twice) EXPECT_LE(g.x + g.advance, width * 1.5f + 0.5f) << char(g.character);
    EXPECT_FLOAT_EQ(2.0f * one[1].advance, twice[1].advance);

    // A kept layout is drawn unchanged: the text argument is not read again.
    const std::size_t glyphs = twice.size();
    drawer->drawText(L"Other", L"TimeFont", twice, TwoFloats(10, 100), width * 1.5f, 0, 2.0f, white, 1.0f);
    EXPECT_EQ(glyphs, twice.size());
    EXPECT_EQ(L'R', twice[0].character);
}

// [SECTION] Pixels

TEST_F(ImmediateText, TextShowsTheSamePictureWithOrWithoutAKeptLayout) {
    drawer->loadFont(L"LeagueGothic-Regular", 64.0f, L"TimeFont");
    const TwoFloats p(40, 120);
    TextLayout layout;
    drawer->clear();
    drawer->drawText(L"Time 1:23\nGo", L"TimeFont", layout, p, 560, 0, 1.0f, white, 1.0f);
    std::vector<int> px = grab();
    ASSERT_EQ(11u, layout.size());
    // Every glyph shows ink inside its box, and nothing lies far outside.
    int stray = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (!px[std::size_t(y) * W + x]) continue;
            bool inside = false;
            for (const LayoutGlyph& g : layout) {
                const DrawerImage* im = drawer->getImage(g.imageName);
                inside |= x >= p.x + g.x - 1 && x <= p.x + g.x + im->width + 1 && y >= p.y + g.y - 1 &&
                          y <= p.y + g.y + im->height + 1;
            }
            stray += !inside;
        }
    EXPECT_EQ(0, stray);
    for (const LayoutGlyph& g : layout) {
        const DrawerImage* im = drawer->getImage(g.imageName);
        if (g.character == L' ') continue;
        int ink = 0;
        for (int y = int(p.y + g.y); y < int(p.y + g.y + im->height); ++y)
            for (int x = int(p.x + g.x); x < int(p.x + g.x + im->width); ++x) ink += px[std::size_t(y) * W + x] > 0;
        EXPECT_GT(ink, 0) << char(g.character);
    }
    if (const char* keep = std::getenv("VQ_SCREENSHOT_DIR")) {
        std::vector<unsigned char> rgb;
        drawer->readScreenPixels(rgb);
        vqtest::saveScreenshot(rgb, W, H, std::string(keep) + "/immediate-text.png");
    }
    drawer->clear();
    drawer->drawText(L"Time 1:23\nGo", L"TimeFont", p, 560, 0, 1.0f, white, 1.0f);
    EXPECT_EQ(px, grab());
}

TEST_F(ImmediateText, HalfTransparentWhiteTextIsNeverBrighterThanWhiteOverItsBackground) {
    drawer->loadFont(L"LeagueGothic-Regular", 128.0f, L"ScoreFont");
    TextLayout layout;
    const ThreeFloats grey(0.4f, 0.4f, 0.4f);
    for (int withBackground = 0; withBackground < 2; ++withBackground) {
        SCOPED_TRACE(withBackground);
        drawer->clear();
        if (withBackground) drawer->fillRect(TwoFloats(0, 0), TwoFloats(W, H), grey, 1.0f);
        drawer->drawText(L"88", L"ScoreFont", layout, TwoFloats(100, 200), 600, 0, 1.0f, white, 0.5f);
        std::vector<int> px = grab();
        const int background = withBackground ? 102 : 0;
        const int expectedMax = background + (255 - background) / 2;
        const int brightest = *std::max_element(px.begin(), px.end());
        EXPECT_NEAR(expectedMax, brightest, 2) << "solid glyph pixels are half way to white";
        EXPECT_EQ(background, *std::min_element(px.begin(), px.end()));
    }
}
