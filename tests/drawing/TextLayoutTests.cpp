// Text layout on a hand-made glyph map: wrapping, breaking, alignment, line
// feeds, missing glyphs, and the cases where the width cannot be kept.

#include <gtest/gtest.h>

#include "drawing/TextLayout.h"

namespace {

// Every glyph advances 10 with bearing 1, top 8 and line height 20; 'W' is
// 40 wide, '\u2022' (from the callback) has line height 30.
GlyphMap makeGlyphs(const std::wstring& chars) {
    GlyphMap map;
    for (wchar_t c : chars) {
        Glyph g;
        g.imageName = std::wstring(L"F") + c;
        g.advance = c == L'W' ? 40.0f : 10.0f;
        g.width = g.advance - 2.0f;
        g.bearingX = 1.0f;
        g.top = 8.0f;
        g.lineHeight = 20.0f;
        map.insert({c, g});
    }
    return map;
}

class RecordingCallback : public TextLayout::MissingGlyphCallback {
public:
    GlyphMap::iterator loadMissingGlyph(wchar_t c, GlyphMap& glyphs, const std::wstring& fontName) override {
        calls.push_back(c);
        lastFont = fontName;
        if (c != L'\u2022') return glyphs.end();  // cannot be made
        Glyph g;
        g.imageName = L"F\u2022";
        g.advance = 10.0f;
        g.top = 8.0f;
        g.lineHeight = 30.0f;
        return glyphs.insert({c, g}).first;
    }
    std::wstring calls;
    std::wstring lastFont;
};

const std::wstring kChars = L" abcdefghijklmnopqrstuvwxyzW";

// The characters of the layout, with '|' where a new line's baseline begins.
std::wstring lines(const TextLayout& layout) {
    std::wstring out;
    float y = layout.size() ? layout[0].y : 0.0f;
    for (const LayoutGlyph& g : layout) {
        if (g.y != y) out += L'|';
        y = g.y;
        out += g.character;
    }
    return out;
}

struct Fixture : ::testing::Test {
    GlyphMap glyphs = makeGlyphs(kChars);
    RecordingCallback callback;
    TextLayout layout;
    TextLayout& run(const std::wstring& text, float maxWidth, int align = TextLayout::AlignLeft,
                    float scale = 1.0f) {
        return layout.layout(text, glyphs, maxWidth, scale, align, L"TimeFont", &callback);
    }
};

}  // namespace

using TextLayoutTest = Fixture;

TEST_F(TextLayoutTest, AnEmptyTextGivesAnEmptyLayout) {
    EXPECT_TRUE(run(L"", 100).empty());
    run(L"ab", 100);
    EXPECT_EQ(2u, layout.size());
    EXPECT_TRUE(run(L"", 100).empty()) << "layout empties the layout first";
}

TEST_F(TextLayoutTest, WrapsAtTheLastBlankAndDropsIt) {
    run(L"aaaa bbbbbb", 100);
    ASSERT_EQ(10u, layout.size());
    EXPECT_EQ(L"aaaa|bbbbbb", lines(layout));
    // First line on the top baseline, second one line height lower, starting at b's bearing.
    EXPECT_FLOAT_EQ(-8.0f, layout[0].y);
    EXPECT_FLOAT_EQ(1.0f, layout[0].x);
    EXPECT_FLOAT_EQ(31.0f, layout[3].x);
    EXPECT_FLOAT_EQ(1.0f, layout[4].x);
    EXPECT_FLOAT_EQ(20.0f - 8.0f, layout[4].y);
    EXPECT_EQ(L"Fb", layout[4].imageName);
    EXPECT_FLOAT_EQ(10.0f, layout[4].advance);
}

TEST_F(TextLayoutTest, BreaksALongWordOneCharacterEarly) {
    EXPECT_EQ(L"ab|cd|ef", lines(run(L"abcdef", 35)));
    EXPECT_EQ(L"ab|cd|ef", lines(run(L"abcdef", 30)));
    // Equal to the width still fits.
    EXPECT_EQ(L"abc", lines(run(L"abc", 30)));
}

TEST_F(TextLayoutTest, AlignsEachLineWithinTheWidth) {
    struct Case {
        int align;
        float offset;
    } cases[] = {{TextLayout::AlignLeft, 0.0f}, {TextLayout::AlignCentre, 30.0f}, {TextLayout::AlignRight, 60.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.align);
        run(L"abcd\nab", 100, c.align);
        ASSERT_EQ(6u, layout.size());
        EXPECT_FLOAT_EQ(1.0f + c.offset, layout[0].x);
        EXPECT_FLOAT_EQ(31.0f + c.offset, layout[3].x);
        // The second line is 20 wide: its own offset.
        EXPECT_FLOAT_EQ(1.0f + c.offset * 80.0f / 60.0f, layout[4].x);
    }
    // Trailing blanks before a line feed count in the line's width; the blank
    // at a wrap does not.
    run(L"ab  \nx", 100, TextLayout::AlignRight);
    EXPECT_FLOAT_EQ(1.0f + 60.0f, layout[0].x);
    run(L"aaaa bbbbbb", 100, TextLayout::AlignRight);
    EXPECT_FLOAT_EQ(1.0f + 60.0f, layout[0].x);
}

TEST_F(TextLayoutTest, LineFeedsMoveDownByTheFirstEntrysLineHeight) {
    run(L"ab\n\ncd\n", 100);
    ASSERT_EQ(4u, layout.size()) << "a final line feed adds nothing";
    EXPECT_FLOAT_EQ(-8.0f, layout[0].y);
    EXPECT_FLOAT_EQ(40.0f - 8.0f, layout[2].y) << "two line feeds, two line heights";
    EXPECT_FLOAT_EQ(1.0f, layout[2].x);
    EXPECT_TRUE(callback.calls.empty()) << "a line feed is never requested";
}

TEST_F(TextLayoutTest, ScaleMultipliesEveryMetric) {
    run(L"ab\nc", 100, TextLayout::AlignLeft, 2.0f);
    ASSERT_EQ(3u, layout.size());
    EXPECT_FLOAT_EQ(2.0f, layout[0].x);
    EXPECT_FLOAT_EQ(22.0f, layout[1].x);
    EXPECT_FLOAT_EQ(20.0f, layout[1].advance);
    EXPECT_FLOAT_EQ(-16.0f, layout[0].y);
    EXPECT_FLOAT_EQ(40.0f - 16.0f, layout[2].y);
    // Breaking uses the scaled advances.
    EXPECT_EQ(L"abc", lines(run(L"abc", 60, TextLayout::AlignLeft, 2.0f)));
    EXPECT_EQ(L"a|bc", lines(run(L"abc", 59, TextLayout::AlignLeft, 2.0f)));
}

TEST_F(TextLayoutTest, AMissingCharacterIsFetchedOnceAndUnknownOnesAreSkipped) {
    run(L"a\u2022b", 100);
    EXPECT_EQ(L"\u2022", callback.calls);
    EXPECT_EQ(L"TimeFont", callback.lastFont);
    ASSERT_EQ(3u, layout.size());
    EXPECT_EQ(L"F\u2022", layout[1].imageName);
    run(L"\u2022\u2022", 100);
    EXPECT_EQ(L"\u2022", callback.calls) << "later layouts find it in the map";

    // One the callback cannot make: no glyph and no advance.
    run(L"a\u00B6b", 100);
    ASSERT_EQ(2u, layout.size());
    EXPECT_FLOAT_EQ(11.0f, layout[1].x);
    // Without a callback the character is skipped as well.
    layout.layout(L"a\u2023b", glyphs, 100, 1.0f, 0, L"TimeFont", nullptr);
    EXPECT_EQ(2u, layout.size());
}

TEST_F(TextLayoutTest, AWrapMovesDownByTheCurrentGlyphsLineHeight) {
    // The bullet (line height 30) does not fit: the new line is 30 lower.
    run(L"aaa\u2022", 35);
    EXPECT_EQ(L"aa|a\u2022", lines(layout));
    EXPECT_FLOAT_EQ(30.0f - 8.0f, layout[2].y);
}

TEST_F(TextLayoutTest, LayoutEndsWhenTheWidthCannotBeKept) {
    // A glyph wider than the width on an empty line is placed anyway; a lone
    // glyph is never cut off its line, so each glyph takes its own line.
    struct Case {
        const wchar_t* text;
        float maxWidth;
        const wchar_t* expected;
    } cases[] = {
        {L"W", 20, L"W"},
        {L"aWb", 20, L"a|W|b"},
        {L"abc", 15, L"a|b|c"},
        {L"abc", 0, L"a|b|c"},
        {L"ab cd", 5, L"a|b|c|d"},
        {L"WW WW", 50, L"W|W|W|W"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        EXPECT_EQ(std::wstring(c.expected), lines(run(c.text, c.maxWidth)));
    }
}
