// Font atlases on the game's real faces and on the box test face: regions,
// glyph map, cell and atlas size, packing, pixels, missing glyphs, failures.

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "FontTestSupport.h"
#include "drawing/FreetypeFontAtlas.h"

namespace {

// Frees the pixel buffer the atlas hands over (normally the renderer does).
struct AtlasUnderTest {
    GlyphMap glyphs;
    std::shared_ptr<FontAtlas> atlas;
    AtlasUnderTest(const std::wstring& path, float size, const std::wstring& name) {
        atlas = FreetypeFontAtlas::creator.create(path, size, glyphs, name);
    }
    ~AtlasUnderTest() { delete[] atlas->data; }
    FreetypeFontAtlas& ft() { return static_cast<FreetypeFontAtlas&>(*atlas); }
    const unsigned char* pixel(int x, int y) const {
        return atlas->data + (std::size_t(y) * atlas->getAtlasSize() + x) * 4;
    }
};

// Metrics measured here with FreeType directly, independently of the atlas.
struct Measured {
    int cellWidth = 0, lineHeight = 0;
    std::vector<int> widths, heights;
};

Measured measure(const std::string& file, float size, const std::wstring& chars) {
    Measured m;
    FT_Library lib;
    FT_Init_FreeType(&lib);
    FT_Face face;
    EXPECT_EQ(0, FT_New_Face(lib, file.c_str(), 0, &face));
    FT_Set_Char_Size(face, 0, FT_F26Dot6(size * 64.0), 0, 0);
    for (wchar_t c : chars) {
        EXPECT_EQ(0, FT_Load_Char(face, c, 0));
        const FT_Glyph_Metrics& g = face->glyph->metrics;
        m.cellWidth = std::max<int>(m.cellWidth, std::max<int>(g.horiAdvance / 64, g.width / 64) + 1);
        m.lineHeight = std::max<int>(m.lineHeight, g.height / 64 + 1);
        m.widths.push_back(int(g.width / 64));
        m.heights.push_back(int(g.height / 64));
    }
    FT_Done_FreeType(lib);
    return m;
}

int nextPowerOfTwo(int n) {
    int p = 1;
    while (p < n) p *= 2;
    return p;
}

std::wstring expectedSet() {
    std::wstring s = L" !\"#\u00C2\u00A3";
    for (wchar_t c = L'$'; c <= L'~'; ++c) s += c;
    return s;
}

struct FaceCase {
    const char* file;
    float size;
    const wchar_t* name;
};

class RealFaceAtlas : public ::testing::TestWithParam<FaceCase> {};

}  // namespace

TEST(FontAtlasCharacterSet, HoldsEveryPrintableAsciiOnceAndTheTwoExtras) {
    EXPECT_EQ(expectedSet(), FreetypeFontAtlas::characterSet);
    EXPECT_EQ(97u, FreetypeFontAtlas::characterSet.size());
}

// The three game fonts: TimeFont 64, ScoreFont 128 (regular), AnnounceFont 144 (italic).
TEST_P(RealFaceAtlas, RegionsGlyphsCellsAndPixelsFollowTheSet) {
    VQ_REQUIRE_GAME_FONTS();
    const FaceCase fc = GetParam();
    const std::string file = vqfont::gameFontDir() + "/" + fc.file;
    vqtest::LogWatch log;
    AtlasUnderTest t(vqfont::gameFont(fc.file), fc.size, fc.name);
    const std::string logged = vqfont::takeLog(log);

    const std::wstring set = FreetypeFontAtlas::characterSet;
    const Measured m = measure(file, fc.size, set);
    const int atlasSize = nextPowerOfTwo(10 * std::max(m.cellWidth, m.lineHeight));
    ASSERT_EQ(atlasSize, t.atlas->getAtlasSize());
    EXPECT_EQ(m.lineHeight, t.ft().getLineHeight());
    ASSERT_NE(nullptr, t.atlas->data);
    EXPECT_EQ(atlasSize * atlasSize * 4, t.atlas->dataSize);

    // 97 regions and 97 glyphs in set order, no entry for code 0.
    ASSERT_EQ(97, t.atlas->regionCount);
    ASSERT_EQ(97u, t.glyphs.size());
    EXPECT_EQ(0u, t.glyphs.count(0));
    const std::wstring stem = FilePath(vqfont::gameFont(fc.file)).getNameWithoutExtension();
    const int perRow = int(std::ceil(double(atlasSize) / m.cellWidth)) - 1;
    for (int k = 0; k < 97; ++k) {
        SCOPED_TRACE(k);
        const TextureAtlas::Region& r = t.atlas->regions[k];
        EXPECT_EQ(std::wstring(fc.name) + set[k], r.imageName);
        EXPECT_EQ(stem, r.atlasName);
        // Packing: cells of cellWidth x lineHeight, perRow cells per row.
        EXPECT_FLOAT_EQ(float(k % perRow * m.cellWidth) / atlasSize, r.x);
        EXPECT_FLOAT_EQ(float(k / perRow * m.lineHeight) / atlasSize, r.y);
        EXPECT_FLOAT_EQ(float(m.widths[k]) / atlasSize, r.w);
        EXPECT_FLOAT_EQ(float(m.heights[k]) / atlasSize, r.h);
        const auto g = t.glyphs.find(set[k]);
        ASSERT_NE(t.glyphs.end(), g);
        EXPECT_EQ(r.imageName, g->second.imageName);
        EXPECT_FLOAT_EQ(float(m.lineHeight), g->second.lineHeight);
    }
    EXPECT_LE(96 / perRow, 9) << "the set takes at most 10 rows";

    // The blank: a zero-width region and a glyph that still advances.
    EXPECT_EQ(0.0f, t.atlas->regions[0].w);
    EXPECT_GT(t.glyphs[L' '].advance, 0.0f);

    // Pixels: white premultiplied coverage everywhere; "I" has solid ink.
    int inked = 0;
    for (int i = 0; i < t.atlas->dataSize; i += 4) {
        const unsigned char* p = t.atlas->data + i;
        ASSERT_TRUE(p[0] == p[3] && p[1] == p[3] && p[2] == p[3]) << "pixel " << i / 4;
        inked += p[3] != 0;
    }
    EXPECT_GT(inked, 0);
    const TextureAtlas::Region& rI = t.atlas->regions[set.find(L'I')];
    const int cx = int(rI.x * atlasSize + rI.w * atlasSize / 2);
    const int cy = int(rI.y * atlasSize + rI.h * atlasSize / 2);
    EXPECT_EQ(255, t.pixel(cx, cy)[3]);

    const std::string sizeLine = std::string("atlasSize = ") + std::to_string(atlasSize);
    EXPECT_NE(std::string::npos, logged.find(sizeLine)) << logged;
    EXPECT_NE(std::string::npos, logged.find("FreetypeFontAtlas: Atlas initialised."));
    EXPECT_EQ(std::string::npos, logged.find("Warning")) << "the largest side is the only limit\n" << logged;
}

INSTANTIATE_TEST_SUITE_P(GameFonts, RealFaceAtlas,
                         ::testing::Values(FaceCase{"LeagueGothic-Regular.ttf", 64.0f, L"TimeFont"},
                                           FaceCase{"LeagueGothic-Regular.ttf", 128.0f, L"ScoreFont"},
                                           FaceCase{"LeagueGothic-Italic.ttf", 144.0f, L"AnnounceFont"}));

TEST(FontAtlasFailure, AFileFreetypeCannotOpenGivesAnEmptyAtlas) {
    const std::string dir = vqtest::makeTempDir("badfont");
    vqtest::writeFile(dir + "/Broken.ttf", "this is not a font at all, only some text");
    struct Case {
        std::string file;
        const char* message;
    } cases[] = {{dir + "/Broken.ttf", " is of an unknown format."},
                 {dir + "/Absent.ttf", "FreetypeFontAtlas: Error loading font face: "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        vqtest::LogWatch log;
        GlyphMap glyphs;
        auto atlas = FreetypeFontAtlas::creator.create(FilePath::fromSystemPath(c.file), 64.0f, glyphs,
                                                       L"TimeFont");
        EXPECT_EQ(0, atlas->regionCount);
        EXPECT_EQ(nullptr, atlas->regions);
        EXPECT_EQ(nullptr, atlas->data);
        EXPECT_EQ(0, atlas->dataSize);
        EXPECT_TRUE(glyphs.empty());
        EXPECT_NE(std::string::npos, vqfont::takeLog(log).find(c.message));

        // A missing glyph on an empty atlas fails cleanly.
        TextureAtlas::Region* region = reinterpret_cast<TextureAtlas::Region*>(1);
        unsigned char* pixels = reinterpret_cast<unsigned char*>(1);
        int w = -1, h = -1;
        bool fresh = true;
        atlas->loadMissingGlyph(L'A', glyphs, region, pixels, w, h, fresh);
        EXPECT_EQ(nullptr, region);
        EXPECT_EQ(nullptr, pixels);
        EXPECT_EQ(0, w);
        EXPECT_EQ(0, h);
        EXPECT_TRUE(glyphs.empty());
        EXPECT_NE(std::string::npos, vqfont::takeLog(log).find("FreetypeFontAtlas: Could not load char: A"));
    }
}

// Every advance of this face is 65535 units (65.5 em): from 7 points on its
// cells need an atlas side beyond the largest, 4096. Such an atlas is refused
// with the font's name, like a face that cannot be opened; at 4 points it
// still fits.
TEST(FontAtlasFailure, AFaceNeedingAnAtlasBeyondTheLargestGivesAnEmptyAtlas) {
    const std::wstring wide =
        FilePath::fromSystemPath(std::string(VQ_SOURCE_DIR) + "/tests/drawing/data/BoxFontWide.ttf").str();
    {
        AtlasUnderTest fits(wide, 4.0f, L"TimeFont");
        EXPECT_EQ(4096, fits.atlas->getAtlasSize());
        EXPECT_EQ(97, fits.atlas->regionCount);
        EXPECT_EQ(4096 * 4096 * 4, fits.atlas->dataSize);
    }
    for (float size : {7.0f, 32.0f, 64.0f, 144.0f, 4000.0f}) {
        SCOPED_TRACE(size);
        vqtest::LogWatch log;
        AtlasUnderTest t(wide, size, L"TimeFont");
        EXPECT_EQ(0, t.atlas->regionCount);
        EXPECT_EQ(nullptr, t.atlas->regions);
        EXPECT_EQ(nullptr, t.atlas->data);
        EXPECT_EQ(0, t.atlas->dataSize);
        EXPECT_TRUE(t.glyphs.empty());
        const std::string logged = vqfont::takeLog(log);
        std::wostringstream head;
        head << L"FreetypeFontAtlas: Font BoxFontWide.ttf:" << size << L" needs an atlas of ";
        const std::wstring wideHead = head.str();
        EXPECT_NE(std::string::npos, logged.find(std::string(wideHead.begin(), wideHead.end()))) << logged;
        EXPECT_NE(std::string::npos, logged.find(" pixels, more than 4096; not loaded.")) << logged;
        EXPECT_EQ(std::string::npos, logged.find("Atlas initialised."));
    }
}

// [SECTION] Missing glyphs

namespace {
struct Added {
    TextureAtlas::Region region;
    std::unique_ptr<unsigned char[]> pixels;
    int width = 0, height = 0;
    bool newAtlas = false;
};

Added addMissing(FontAtlas& atlas, GlyphMap& glyphs, wchar_t c) {
    Added a;
    TextureAtlas::Region* region = nullptr;
    unsigned char* pixels = nullptr;
    atlas.loadMissingGlyph(c, glyphs, region, pixels, a.width, a.height, a.newAtlas);
    EXPECT_NE(nullptr, region);
    if (region) a.region = *region;
    a.pixels.reset(pixels);
    return a;
}

int inkIn(const Added& a, int x0, int y0, int x1, int y1) {
    int ink = 0;
    for (int y = y0; y < y1 && y < a.height; ++y)
        for (int x = x0; x < x1 && x < a.width; ++x) ink += a.pixels[(std::size_t(y) * a.width + x) * 4 + 3] != 0;
    return ink;
}
}  // namespace

TEST(FontAtlasMissingGlyph, FillsTheRowThenOpensARowThenANewAtlas) {
    // 8 points makes a small atlas that glyphs outside the set fill up (the
    // box face draws its .notdef box for each).
    AtlasUnderTest t(vqfont::boxFont(), 8.0f, L"Tiny");
    const int size = t.atlas->getAtlasSize();
    const TextureAtlas::Region last = t.atlas->regions[96];
    const int cellWidth = int(std::lround(t.atlas->regions[1].x * size));
    int lineHeight = t.ft().getLineHeight();

    vqtest::LogWatch log;
    // U+00E9 lands right of the set's last cell (or opens the row after it).
    Added first = addMissing(*t.atlas, t.glyphs, L'\u00E9');
    EXPECT_NE(std::string::npos, vqfont::takeLog(log).find("FreetypeFontAtlas: Missing glyph loaded."));
    EXPECT_FALSE(first.newAtlas);
    EXPECT_EQ(L"Tiny\u00E9", first.region.imageName);
    EXPECT_EQ(L"Tiny", first.region.atlasName);
    ASSERT_EQ(1u, t.glyphs.count(L'\u00E9'));
    EXPECT_EQ(98, t.atlas->regionCount);
    EXPECT_EQ(L"Tiny\u00E9", t.atlas->regions[97].imageName);
    EXPECT_EQ(int(std::lround(first.region.w * size)), first.width);
    EXPECT_EQ(int(std::lround(first.region.h * size)), first.height);
    EXPECT_GT(inkIn(first, 0, 0, first.width, first.height), 0);
    const float lastRight = last.x + float(cellWidth) / size;
    if (lastRight * size + cellWidth < size) {
        EXPECT_FLOAT_EQ(lastRight, first.region.x);
        EXPECT_FLOAT_EQ(last.y, first.region.y);
    }

    // Keep adding: each glyph goes right of the previous one or opens a row
    // at x 0 one line lower, until the atlas is full and a new one begins.
    Added previous = std::move(first);
    bool sawNewRow = false, sawNewAtlas = false;
    for (wchar_t c = 0x00E0; c < 0x3000 && !sawNewAtlas; ++c) {
        if (t.glyphs.count(c)) continue;
        Added a = addMissing(*t.atlas, t.glyphs, c);
        lineHeight = t.ft().getLineHeight();
        if (a.newAtlas) {
            sawNewAtlas = true;
            EXPECT_EQ(size, a.width);
            EXPECT_EQ(size, a.height);
            EXPECT_EQ(0.0f, a.region.x);
            EXPECT_EQ(0.0f, a.region.y);
            const int gw = int(std::lround(a.region.w * size)), gh = int(std::lround(a.region.h * size));
            EXPECT_GT(inkIn(a, 0, 0, gw, gh), 0) << "glyph at the new atlas's top-left";
            EXPECT_EQ(0, inkIn(a, gw + 2, 0, size, size)) << "nothing else in the new atlas";
            EXPECT_NE(std::string::npos, vqfont::takeLog(log).find("Missing glyph loaded."));
        } else if (a.region.y > previous.region.y) {
            sawNewRow = true;
            EXPECT_EQ(0.0f, a.region.x);
            EXPECT_FLOAT_EQ(previous.region.y + float(lineHeight) / size, a.region.y);
            EXPECT_EQ(int(std::lround(a.region.w * size)), a.width);
        } else {
            EXPECT_GT(a.region.x, previous.region.x);
            EXPECT_FLOAT_EQ(previous.region.y, a.region.y);
        }
        previous = std::move(a);
    }
    EXPECT_TRUE(sawNewRow);
    EXPECT_TRUE(sawNewAtlas);
    // After a new atlas, the next glyph packs into it, right of the first.
    Added after = addMissing(*t.atlas, t.glyphs, L'\u3000');
    EXPECT_FALSE(after.newAtlas);
    EXPECT_GT(after.region.x, 0.0f);
    EXPECT_EQ(0.0f, after.region.y);
}

TEST(FontAtlasMissingGlyph, ATallerGlyphRaisesTheLineHeightOnlyFromThenOn) {
    // Box face at 100 points: the set's boxes are 70 high, U+2588 is 140.
    AtlasUnderTest t(vqfont::boxFont(), 100.0f, L"Box");
    ASSERT_EQ(97, t.atlas->regionCount);
    const int before = t.ft().getLineHeight();
    EXPECT_EQ(71, before);
    Added tall = addMissing(*t.atlas, t.glyphs, L'\u2588');
    EXPECT_EQ(141, t.ft().getLineHeight());
    EXPECT_EQ(140, tall.height);
    EXPECT_FLOAT_EQ(141.0f, t.glyphs[L'\u2588'].lineHeight);
    EXPECT_FLOAT_EQ(71.0f, t.glyphs[L'A'].lineHeight) << "earlier glyphs keep their line height";
    // The box is solid: full coverage inside its image.
    EXPECT_EQ(tall.width * tall.height, inkIn(tall, 0, 0, tall.width, tall.height));
    // A later glyph that opens a row moves down by the raised line height.
    Added next = addMissing(*t.atlas, t.glyphs, L'\u00E9');  // .notdef box, not in the set
    EXPECT_FLOAT_EQ(141.0f, t.glyphs[L'\u00E9'].lineHeight);
    for (int i = 0; i < 40 && next.region.y == tall.region.y && !next.newAtlas; ++i)
        next = addMissing(*t.atlas, t.glyphs, wchar_t(0x0100 + i));
    if (!next.newAtlas) {
        EXPECT_EQ(0.0f, next.region.x);
        EXPECT_FLOAT_EQ(tall.region.y + 141.0f / t.atlas->getAtlasSize(), next.region.y);
    }
}

// [SECTION] Font file lookup

namespace {
// Font files of a face made up for this process, in the user's font folder
// and in fonts/ beside this test executable; removed again at the end.
class FontLookup : public ::testing::Test {
protected:
    void SetUp() override {
        face = "VqLookupProbe" + std::to_string(::getpid());
        systemDir = FilePath::getSystemFontDirs().at(0).toSystemPath();
        exeFontDir = FilePath::getExeDir().join(L"fonts").toSystemPath();
        std::string cmd = "mkdir -p '" + systemDir + "' '" + exeFontDir + "'";
        ASSERT_EQ(0, std::system(cmd.c_str()));
    }
    void TearDown() override {
        for (const std::string& f : made) std::remove(f.c_str());
    }
    std::string put(const std::string& dir, const std::string& extension) {
        const std::string file = dir + "/" + face + extension;
        vqtest::writeFile(file, "x");
        made.push_back(file);
        return file;
    }
    std::wstring wideFace() const { return FilePath::fromSystemPath(face).str(); }
    static std::wstring asPath(const std::string& file) { return FilePath::fromSystemPath(file).str(); }

    std::string face, systemDir, exeFontDir;
    std::vector<std::string> made;
};
}  // namespace

TEST_F(FontLookup, TriesTtfBeforeOtfAndTheUserFolderBeforeTheGamesFolder) {
    EXPECT_EQ(L"", findFontFile(wideFace())) << "neither exists";

    const std::string besideOtf = put(exeFontDir, ".otf");
    EXPECT_EQ(asPath(besideOtf), findFontFile(wideFace()));

    const std::string systemOtf = put(systemDir, ".otf");
    EXPECT_EQ(asPath(systemOtf), findFontFile(wideFace())) << "user folder first";

    const std::string besideTtf = put(exeFontDir, ".ttf");
    EXPECT_EQ(asPath(besideTtf), findFontFile(wideFace())) << ".ttf beside the game beats any .otf";

    const std::string systemTtf = put(systemDir, ".ttf");
    EXPECT_EQ(asPath(systemTtf), findFontFile(wideFace()));
    // The path is joined with backslashes: the user folder, "\", the file.
    EXPECT_EQ(FilePath::getSystemFontDirs().at(0).join(wideFace() + L".ttf").str(), findFontFile(wideFace()));
}

// Only regular files (or links to them) are fonts: opening a FIFO would block
// for ever, a folder or a device is no face.
TEST_F(FontLookup, PassesOverWhatIsNotARegularFile) {
    const std::string fifo = systemDir + "/" + face + ".ttf";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    made.push_back(fifo);
    const std::string folder = exeFontDir + "/" + face + ".ttf";
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    made.push_back(folder);
    const std::string device = systemDir + "/" + face + ".otf";
    ASSERT_EQ(0, symlink("/dev/null", device.c_str()));
    made.push_back(device);
    EXPECT_EQ(L"", findFontFile(wideFace()));

    const std::string besideOtf = put(exeFontDir, ".otf");
    EXPECT_EQ(asPath(besideOtf), findFontFile(wideFace()));
    std::remove(device.c_str());
    ASSERT_EQ(0, symlink(besideOtf.c_str(), device.c_str())) << "a link to a regular file counts";
    EXPECT_EQ(asPath(device), findFontFile(wideFace()));
}

// A missing glyph obeys the atlas's largest side as the atlas does: one
// whose box or advance would pass it is refused (no region, no pixels, no
// glyph) before its metrics are narrowed to int, and the font goes on. The
// face is the caller's, so it can be grown after the atlas is made; the
// block U+2588 is 1.4 em high, the box U+0100 0.7 em wide.
TEST(FontAtlasMissingGlyph, AGlyphBeyondTheLargestSideIsRefused) {
    FT_Face face = nullptr;
    ASSERT_EQ(0, FT_New_Face(FreetypeSingleton::instance().getLibrary(),
                             FilePath(vqfont::boxFont()).toSystemPath().c_str(), 0, &face));
    GlyphMap glyphs;
    FreetypeFontAtlas atlas(face, vqfont::boxFont(), 100.0f, glyphs, L"Box");
    ASSERT_EQ(97, atlas.regionCount);
    struct Case {
        wchar_t character;
        float points;
        bool loads;
    };
    for (const Case& c : {Case{L'\u2588', 2930.0f, false}, Case{L'\u2588', 2900.0f, true},
                          Case{L'\u0100', 5900.0f, false}, Case{L'\u0100', 5800.0f, true},
                          Case{L'\u0101', 100.0f, true}}) {
        SCOPED_TRACE(std::to_string(int(c.character)) + " at " + std::to_string(c.points));
        ASSERT_EQ(0, FT_Set_Char_Size(face, 0, FT_F26Dot6(c.points * 64.0f), 0, 0));
        vqtest::LogWatch log;
        TextureAtlas::Region* region = nullptr;
        unsigned char* pixels = nullptr;
        int width = -1, height = -1;
        bool newAtlas = true;
        atlas.loadMissingGlyph(c.character, glyphs, region, pixels, width, height, newAtlas);
        std::unique_ptr<unsigned char[]> owned(pixels);
        EXPECT_EQ(c.loads, region != nullptr);
        EXPECT_EQ(c.loads, pixels != nullptr);
        EXPECT_EQ(c.loads, glyphs.count(c.character) == 1);
        if (!c.loads) {
            EXPECT_EQ(0, width + height);
            EXPECT_FALSE(newAtlas);
            EXPECT_NE(std::string::npos, log.text().find("has metrics beyond 4096 pixels; not loaded.")) << log.text();
        }
    }
    delete[] atlas.data;
    FT_Done_Face(face);
}

TEST(FontAtlasMissingGlyph, ATallGlyphInTheLastRowStartsANewAtlasInsteadOfPassingTheBottom) {
    AtlasUnderTest t(vqfont::boxFont(), 100.0f, L"Box");
    const int size = t.atlas->getAtlasSize();
    // Fill rows of 70-pixel boxes until the pen stands in the atlas's last row.
    Added last;
    wchar_t c = 0x0100;
    do {
        last = addMissing(*t.atlas, t.glyphs, c++);
        ASSERT_FALSE(last.newAtlas);
    } while ((last.region.y * size) + 2 * t.ft().getLineHeight() <= size);
    // The 140-pixel box fits the row's width but not the height left below it.
    ASSERT_GT(last.region.y * size + 140, size);
    Added tall = addMissing(*t.atlas, t.glyphs, L'\u2588');
    EXPECT_TRUE(tall.newAtlas);
    EXPECT_EQ(0.0f, tall.region.x);
    EXPECT_EQ(0.0f, tall.region.y);
    EXPECT_EQ(size, tall.height);
}
