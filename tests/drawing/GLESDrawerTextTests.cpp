// Fonts and text in the shader renderer on a real OpenGL context (Xvfb):
// loading and releasing fonts, missing glyphs into the atlas textures, text
// meshes and their ageing, and what text looks like on the screen.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "AppSettings.h"
#include "FontTestSupport.h"
#include "drawing/GLESDrawer.h"

namespace {

const ThreeFloats white(1, 1, 1);
const int W = 640, H = 360;

// A real window and context for the whole suite, with the game's faces
// copied into the user's font folder, where the lookup looks first.
class GLESDrawerText : public ::testing::Test {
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
        drawer = std::make_unique<GLESDrawer>();
        drawer->initialise(W, H, settings);
    }

    void begin() {
        drawer->clear();
        drawer->fillRect(TwoFloats(0, 0), TwoFloats(0, 0), white, 1.0f);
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
    std::vector<unsigned char> texels(unsigned int texture, int& side) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &side);
        std::vector<unsigned char> out(std::size_t(side) * side * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return out;
    }
    // Pixel boxes of the laid-out glyphs drawn at p.
    struct Box {
        int x0, y0, x1, y1;
    };
    std::vector<Box> boxes(const TextLayout& layout, TwoFloats p) {
        std::vector<Box> out;
        for (const LayoutGlyph& g : layout) {
            const DrawerImage* im = drawer->getImage(g.imageName);
            if (!im || im->width <= 0) continue;
            out.push_back({int(std::floor(p.x + g.x)), int(std::floor(p.y + g.y)),
                           int(std::ceil(p.x + g.x + im->width)), int(std::ceil(p.y + g.y + im->height))});
        }
        return out;
    }

    static std::string fontDir;
    static vqtest::GLTestWindow* window;
    AppSettings settings;
    std::unique_ptr<GLESDrawer> drawer;
};

std::string GLESDrawerText::fontDir;
vqtest::GLTestWindow* GLESDrawerText::window = nullptr;

}  // namespace

// [SECTION] Fonts

TEST_F(GLESDrawerText, LoadFontStoresTheAtlasImagesAndItsTexture) {
    vqtest::LogWatch log;
    drawer->loadFont(L"LeagueGothic-Regular", 64.0f, L"TimeFont");
    const std::string logged = vqfont::takeLog(log);
    EXPECT_NE(std::string::npos, logged.find("GLESDrawer: Loading font face LeagueGothic-Regular to TimeFont"));
    EXPECT_NE(std::string::npos, logged.find("GLESDrawer: Font TimeFont loaded."));
    const DrawerFont* font = drawer->getFont(L"TimeFont");
    ASSERT_NE(nullptr, font);
    EXPECT_EQ(97u, font->glyphs.size());
    ASSERT_EQ(1u, font->textures.size());
    EXPECT_EQ(font->textures[0], font->currentTexture);
    const DrawerImage* a = drawer->getImage(L"TimeFontA");
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(font->currentTexture, a->texture);
    EXPECT_FLOAT_EQ(font->glyphs.at(L'A').width, a->width) << "hinted metrics are whole pixels";
    int side = 0;
    std::vector<unsigned char> tex = texels(font->currentTexture, side);
    EXPECT_EQ(1024, side);
    const DrawerImage* i = drawer->getImage(L"TimeFontI");
    const int cx = int((i->u + i->du / 2) * side), cy = int((i->v + i->dv / 2) * side);
    EXPECT_EQ(255, tex[(std::size_t(cy) * side + cx) * 4 + 3]) << "the atlas pixels went up";

    // A second load under the same name keeps the first font.
    drawer->loadFont(L"LeagueGothic-Italic", 144.0f, L"TimeFont");
    EXPECT_EQ(font, drawer->getFont(L"TimeFont"));
    EXPECT_EQ(1u, drawer->getFont(L"TimeFont")->textures.size());
    EXPECT_EQ(font->textures[0], drawer->getImage(L"TimeFontA")->texture);
}

TEST_F(GLESDrawerText, FontsThatCannotBeLoadedAreNotStored) {
    vqtest::writeFile(fontDir + "/VqBroken.ttf", "not a font");
    // Advances of 65535 units: its atlas would be far too large to make.
    vqtest::writeFile(fontDir + "/VqWide.ttf",
                      vqtest::readFile(std::string(VQ_SOURCE_DIR) + "/tests/drawing/data/BoxFontWide.ttf"));
    vqtest::LogWatch log;
    drawer->loadFont(L"NoSuchFace", 64.0f, L"Absent");
    drawer->loadFont(L"VqBroken", 64.0f, L"Broken");
    drawer->loadFont(L"VqWide", 64.0f, L"Wide");
    const std::string logged = vqfont::takeLog(log);
    EXPECT_NE(std::string::npos, logged.find("GLESDrawer: Font file  doesn't exist."));
    for (const wchar_t* file : {L"VqBroken.ttf", L"VqWide.ttf"}) {
        std::wstring wide = FilePath::getSystemFontDirs().at(0).join(file).str();
        std::string narrow(wide.begin(), wide.end());
        EXPECT_NE(std::string::npos, logged.find("GLESDrawer: Could not load font file: " + narrow)) << logged;
    }
    EXPECT_NE(std::string::npos, logged.find("FreetypeFontAtlas: Font VqWide.ttf:64 needs an atlas of ")) << logged;
    EXPECT_EQ(nullptr, drawer->getFont(L"Absent"));
    EXPECT_EQ(nullptr, drawer->getFont(L"Broken"));
    EXPECT_EQ(nullptr, drawer->getFont(L"Wide"));

    // Text in a font that is not stored draws nothing and lays nothing out.
    TextLayout layout, wideLayout;
    begin();
    drawer->drawText(L"Hello", L"Broken", layout, TwoFloats(10, 100), 600, 0, 1.0f, white, 1.0f);
    drawer->drawText(L"Hello", L"Absent", TwoFloats(10, 200), 600, 0, 1.0f, white, 1.0f);
    drawer->drawText(L"Hello", L"Wide", wideLayout, TwoFloats(10, 300), 600, 0, 1.0f, white, 1.0f);
    EXPECT_TRUE(layout.empty());
    EXPECT_TRUE(wideLayout.empty());
    std::vector<int> px = grab();
    EXPECT_EQ(0, *std::max_element(px.begin(), px.end()));
    std::remove((fontDir + "/VqBroken.ttf").c_str());
    std::remove((fontDir + "/VqWide.ttf").c_str());
}

TEST_F(GLESDrawerText, ReleaseFontRemovesTheFontAndItsFirstAtlasImages) {
    drawer->loadFont(L"LeagueGothic-Regular", 64.0f, L"TimeFont");
    ASSERT_NE(nullptr, drawer->getImage(L"TimeFontA"));
    vqtest::LogWatch log;
    drawer->releaseFont(L"TimeFont");
    drawer->releaseFont(L"TimeFont");
    const std::string logged = vqfont::takeLog(log);
    EXPECT_EQ(nullptr, drawer->getFont(L"TimeFont"));
    EXPECT_EQ(nullptr, drawer->getImage(L"TimeFontA"));
    EXPECT_EQ(nullptr, drawer->getImage(L"TimeFont "));
    EXPECT_NE(std::string::npos, logged.find("GLESDrawer: Releasing font TimeFont"));
    EXPECT_NE(std::string::npos, logged.find("GLESDrawer: Font TimeFont released."));
    EXPECT_NE(std::string::npos, logged.find("GLESDrawer: Could not find font TimeFont to release."));
    // Loaded again under the same name, it draws again.
    drawer->loadFont(L"LeagueGothic-Regular", 64.0f, L"TimeFont");
    EXPECT_NE(nullptr, drawer->getImage(L"TimeFontA"));
}

// [SECTION] Missing glyphs

TEST_F(GLESDrawerText, MissingGlyphsGoIntoTheAtlasTextureThenIntoANewOne) {
    // 8 points: a 128-pixel atlas that a few dozen Latin letters fill.
    drawer->loadFont(L"LeagueGothic-Regular", 8.0f, L"Tiny");
    const DrawerFont* font = drawer->getFont(L"Tiny");
    ASSERT_NE(nullptr, font);
    const unsigned int first = font->currentTexture;

    vqtest::LogWatch log;
    begin();
    drawer->drawText(L"\u00E9", L"Tiny", TwoFloats(10, 20), 600, 0, 1.0f, white, 1.0f);
    std::string logged = vqfont::takeLog(log);
    EXPECT_NE(std::string::npos, logged.find("GLESDrawer: Loading missing glyph \xC3\xA9 to font Tiny"));
    EXPECT_NE(std::string::npos, logged.find("GLESDrawer: Inserting glyph into existing atlas."));
    EXPECT_NE(std::string::npos, logged.find("GLESDrawer: Glyph inserted into existing atlas."));
    const DrawerImage* e = drawer->getImage(L"Tiny\u00E9");
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(first, e->texture);
    int side = 0;
    std::vector<unsigned char> tex = texels(first, side);
    int ink = 0;
    for (int y = int(e->v * side); y < int((e->v + e->dv) * side); ++y)
        for (int x = int(e->u * side); x < int((e->u + e->du) * side); ++x) ink += tex[(std::size_t(y) * side + x) * 4 + 3] > 0;
    EXPECT_GT(ink, 0) << "the glyph was written into the atlas texture at its region";

    // More letters until the atlas is full and a second texture begins.
    std::wstring many;
    for (wchar_t c = 0x00E0; c < 0x0800; ++c) many += c;
    for (std::size_t i = 0; i < many.size() && font->textures.size() < 2; ++i)
        drawer->drawText(many.substr(i, 1), L"Tiny", TwoFloats(10, 20), 600, 0, 1.0f, white, 1.0f);
    ASSERT_EQ(2u, font->textures.size());
    logged = vqfont::takeLog(log);
    EXPECT_NE(std::string::npos, logged.find("GLESDrawer: Need new atlas to accommodate missing glyph."));
    EXPECT_NE(std::string::npos, logged.find("GLESDrawer: New atlas initialised."));
    const unsigned int second = font->currentTexture;
    EXPECT_NE(first, second);
    EXPECT_EQ(font->textures[1], second);
    texels(second, side);
    EXPECT_EQ(font->atlas->getAtlasSize(), side);

    // A text of old and new glyphs: two batches, six vertices per glyph each.
    wchar_t newest = 0;
    for (const auto& entry : font->glyphs)
        if (drawer->getImage(entry.second.imageName)->texture == second) newest = entry.first;
    ASSERT_NE(0, newest);
    TextLayout layout;
    std::wstring text = L"AB";
    text += newest;
    begin();
    drawer->drawText(text, L"Tiny", layout, TwoFloats(10, 50), 600, 0, 1.0f, white, 1.0f);
    const TextMesh* mesh = drawer->getTextMesh(layout);
    ASSERT_NE(nullptr, mesh);
    ASSERT_EQ(2u, mesh->batches.size());
    EXPECT_EQ(std::min(first, second), mesh->batches[0].texture);
    EXPECT_EQ(std::max(first, second), mesh->batches[1].texture);
    const TextBatch& oldBatch = mesh->batches[0].texture == first ? mesh->batches[0] : mesh->batches[1];
    const TextBatch& newBatch = mesh->batches[0].texture == first ? mesh->batches[1] : mesh->batches[0];
    EXPECT_EQ(12, oldBatch.vertexCount);
    EXPECT_EQ(6, newBatch.vertexCount);
    EXPECT_EQ(0, mesh->batches[0].firstVertex);
    EXPECT_EQ(mesh->batches[0].vertexCount, mesh->batches[1].firstVertex);
}

// [SECTION] Text meshes

TEST_F(GLESDrawerText, AKeptLayoutIsOneBatchAgedOutAfter1801FramesAndRebuiltWithoutNewLayout) {
    drawer->loadFont(L"LeagueGothic-Regular", 64.0f, L"TimeFont");
    TextLayout layout;
    begin();
    drawer->drawText(L"Hello there", L"TimeFont", layout, TwoFloats(10, 100), 600, 0, 1.0f, white, 1.0f);
    ASSERT_EQ(11u, layout.size());
    const TextMesh* mesh = drawer->getTextMesh(layout);
    ASSERT_NE(nullptr, mesh);
    ASSERT_EQ(1u, mesh->batches.size());
    EXPECT_EQ(66, mesh->batches[0].vertexCount);
    // The vertices: TL, TL, BL, TR, BR, BR of the first glyph.
    std::vector<float> v(24);
    glBindBuffer(GL_ARRAY_BUFFER, mesh->vertexBuffer);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, 24 * sizeof(float), v.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    const DrawerImage* h = drawer->getImage(L"TimeFontH");
    const float x0 = layout[0].x, y0 = layout[0].y;
    const float expected[24] = {x0, y0, h->u, h->v, x0, y0, h->u, h->v, x0, y0 + h->height, h->u, h->v + h->dv,
                                x0 + h->width, y0, h->u + h->du, h->v, x0 + h->width, y0 + h->height,
                                h->u + h->du, h->v + h->dv, x0 + h->width, y0 + h->height, h->u + h->du,
                                h->v + h->dv};
    for (int i = 0; i < 24; ++i) EXPECT_FLOAT_EQ(expected[i], v[std::size_t(i)]) << i;
    drawer->endFrame();

    for (int frame = 1; frame < 1800; ++frame) drawer->endFrame();
    EXPECT_NE(nullptr, drawer->getTextMesh(layout)) << "1800 undrawn frames keep it";
    drawer->endFrame();
    EXPECT_EQ(nullptr, drawer->getTextMesh(layout)) << "the 1801st removes it";

    // Drawn again: rebuilt from the kept layout; the text argument is not read.
    begin();
    drawer->drawText(L"Other", L"TimeFont", layout, TwoFloats(10, 100), 600, 0, 1.0f, white, 1.0f);
    ASSERT_EQ(11u, layout.size());
    EXPECT_EQ(L'H', layout[0].character);
    mesh = drawer->getTextMesh(layout);
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(66, mesh->batches[0].vertexCount);

    // A mesh drawn every frame never ages out.
    for (int frame = 0; frame < 2000; ++frame) {
        drawer->drawText(L"", L"TimeFont", layout, TwoFloats(10, 100), 600, 0, 1.0f, white, 1.0f);
        drawer->endFrame();
    }
    EXPECT_EQ(mesh, drawer->getTextMesh(layout));
    // An emptied layout is laid out again and its mesh replaced.
    layout.clear();
    begin();
    drawer->drawText(L"Hi", L"TimeFont", layout, TwoFloats(10, 100), 600, 0, 1.0f, white, 1.0f);
    EXPECT_EQ(12, drawer->getTextMesh(layout)->batches[0].vertexCount);
}

// A released font's texture name is free for the next texture made: the
// meshes drawn from it must go with it, or a kept layout draws another
// font's pixels once its own font is loaded again.
TEST_F(GLESDrawerText, AReleasedFontTakesItsTextMeshesAlong) {
    drawer->loadFont(L"LeagueGothic-Regular", 64.0f, L"TimeFont");
    drawer->loadFont(L"LeagueGothic-Italic", 64.0f, L"Keep");
    TextLayout timeLayout, keepLayout;
    begin();
    drawer->drawText(L"Hello", L"TimeFont", timeLayout, TwoFloats(10, 100), 600, 0, 1.0f, white, 1.0f);
    drawer->drawText(L"Hello", L"Keep", keepLayout, TwoFloats(10, 200), 600, 0, 1.0f, white, 1.0f);
    ASSERT_NE(nullptr, drawer->getTextMesh(timeLayout));
    const TextMesh* kept = drawer->getTextMesh(keepLayout);
    ASSERT_NE(nullptr, kept);

    drawer->releaseFont(L"TimeFont");
    EXPECT_EQ(nullptr, drawer->getTextMesh(timeLayout));
    EXPECT_EQ(kept, drawer->getTextMesh(keepLayout)) << "other fonts' meshes stay";

    // Another font takes the freed name, then TimeFont comes back.
    drawer->loadFont(L"LeagueGothic-Regular", 32.0f, L"Other");
    drawer->loadFont(L"LeagueGothic-Regular", 64.0f, L"TimeFont");
    begin();
    drawer->drawText(L"", L"TimeFont", timeLayout, TwoFloats(10, 100), 600, 0, 1.0f, white, 1.0f);
    const TextMesh* mesh = drawer->getTextMesh(timeLayout);
    ASSERT_NE(nullptr, mesh);
    ASSERT_EQ(1u, mesh->batches.size());
    EXPECT_EQ(drawer->getImage(L"TimeFontH")->texture, mesh->batches[0].texture);
    EXPECT_NE(drawer->getImage(L"OtherH")->texture, mesh->batches[0].texture);
}

// Like every other drawing operation, a kept text draws nothing while no
// program is in use: the fixed-function pipeline would draw its raw quads
// (which happen to show nothing here, so the primitives are counted).
TEST_F(GLESDrawerText, AKeptTextDrawsNothingWithoutAProgram) {
    drawer->loadFont(L"LeagueGothic-Regular", 64.0f, L"TimeFont");
    TextLayout layout;
    GLuint query = 0;
    glGenQueries(1, &query);
    auto primitivesOfText = [&] {
        glBeginQuery(GL_PRIMITIVES_GENERATED, query);
        drawer->drawText(L"Hello", L"TimeFont", layout, TwoFloats(0, 0), 600, 0, 1.0f, white, 1.0f);
        glEndQuery(GL_PRIMITIVES_GENERATED);
        GLuint count = 0;
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &count);
        return count;
    };
    begin();
    EXPECT_GT(primitivesOfText(), 0u) << "drawn with the program";
    ASSERT_NE(nullptr, drawer->getTextMesh(layout));

    begin();
    drawer->useShader(L"NotLoaded");
    EXPECT_EQ(primitivesOfText(), 0u);
    std::vector<int> px = grab();
    EXPECT_EQ(0, *std::max_element(px.begin(), px.end()));
    glDeleteQueries(1, &query);
}

// [SECTION] Pixels

TEST_F(GLESDrawerText, TextShowsCoverageWhereItsGlyphsLieAndNothingElsewhere) {
    drawer->loadFont(L"LeagueGothic-Regular", 64.0f, L"TimeFont");
    const TwoFloats p(40, 120);
    TextLayout layout;
    begin();
    drawer->drawText(L"Time 1:23\nGo", L"TimeFont", layout, p, 560, 0, 1.0f, white, 1.0f);
    std::vector<int> px = grab();
    const std::vector<Box> bs = boxes(layout, p);
    ASSERT_EQ(10u, bs.size());
    // Every glyph shows ink inside its box ...
    for (const Box& b : bs) {
        int ink = 0;
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x) ink += px[std::size_t(y) * W + x] > 0;
        EXPECT_GT(ink, (b.x1 - b.x0) * (b.y1 - b.y0) / 10);
    }
    // ... and nothing lies outside the boxes (one pixel of filtering slack).
    int stray = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (!px[std::size_t(y) * W + x]) continue;
            bool inside = false;
            for (const Box& b : bs)
                inside |= x >= b.x0 - 1 && x <= b.x1 && y >= b.y0 - 1 && y <= b.y1;
            stray += !inside;
        }
    EXPECT_EQ(0, stray);
    // The second line's baseline lies one line height lower.
    const GlyphMap& glyphs = drawer->getFont(L"TimeFont")->glyphs;
    const LayoutGlyph& first = layout[0];
    const LayoutGlyph& last = layout[layout.size() - 1];
    EXPECT_FLOAT_EQ(glyphs.begin()->second.lineHeight,
                    (last.y + glyphs.at(last.character).top) - (first.y + glyphs.at(first.character).top));

    // Glyph by glyph without a layout draws the same picture.
    begin();
    drawer->drawText(L"Time 1:23\nGo", L"TimeFont", p, 560, 0, 1.0f, white, 1.0f);
    EXPECT_EQ(px, grab());
}

TEST_F(GLESDrawerText, HalfTransparentWhiteTextIsNeverBrighterThanWhiteOverItsBackground) {
    drawer->loadFont(L"LeagueGothic-Regular", 128.0f, L"ScoreFont");
    TextLayout layout;
    const ThreeFloats grey(0.4f, 0.4f, 0.4f);
    for (int withBackground = 0; withBackground < 2; ++withBackground) {
        SCOPED_TRACE(withBackground);
        begin();
        if (withBackground) drawer->fillRect(TwoFloats(0, 0), TwoFloats(W, H), grey, 1.0f);
        drawer->drawText(L"88", L"ScoreFont", layout, TwoFloats(100, 200), 600, 0, 1.0f, white, 0.5f);
        std::vector<int> px = grab();
        const int background = withBackground ? 102 : 0;
        const int expectedMax = background + (255 - background) / 2;
        const int brightest = *std::max_element(px.begin(), px.end());
        EXPECT_NEAR(expectedMax, brightest, 2) << "solid glyph pixels are half way to white";
        EXPECT_LE(brightest, expectedMax + 1);
        EXPECT_EQ(background, *std::min_element(px.begin(), px.end()));
    }
}

TEST_F(GLESDrawerText, AnItalicLineHasNoHolesWhereGlyphsOverlap) {
    drawer->loadFont(L"LeagueGothic-Italic", 144.0f, L"AnnounceFont");
    const TwoFloats p(20, 200);
    const std::wstring text = L"WAVY JAW";
    TextLayout layout;
    begin();
    drawer->drawText(text, L"AnnounceFont", layout, p, 620, 0, 1.0f, white, 1.0f);
    const std::vector<int> line = grab();

    // The boxes of neighbouring glyphs overlap ...
    const std::vector<Box> bs = boxes(layout, p);
    int overlaps = 0;
    for (std::size_t i = 1; i < bs.size(); ++i) overlaps += bs[i].x0 < bs[i - 1].x1;
    ASSERT_GT(overlaps, 0) << "the test needs overlapping boxes";

    // ... yet every pixel of the line is at least as bright as the same pixel
    // of each glyph drawn alone: no glyph's empty corner cut into another.
    std::vector<int> brightest(line.size(), 0);
    for (const LayoutGlyph& g : layout) {
        begin();
        drawer->drawImage(g.imageName, TwoFloats(p.x + g.x, p.y + g.y), TwoFloats(1, 1), white, 1.0f);
        const std::vector<int> alone = grab();
        for (std::size_t i = 0; i < alone.size(); ++i) brightest[i] = std::max(brightest[i], alone[i]);
    }
    int holes = 0;
    for (std::size_t i = 0; i < line.size(); ++i) holes += line[i] + 1 < brightest[i];
    EXPECT_EQ(0, holes);
}
