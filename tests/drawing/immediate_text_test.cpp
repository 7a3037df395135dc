// What only the fixed-function renderer does with text, on a real OpenGL
// context: it lays text out at the drawing scale (the shader renderer lays
// out at scale 1). What both renderers do alike is in RendererTextTests.cpp.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cmath>

#include "TextFixture.h"

namespace {

const ThreeFloats white(1, 1, 1);

class ImmediateText : public vqtest::TextFixture<GLImmediateDrawer> {
protected:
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
};

}  // namespace

// [SECTION] Layout

TEST_F(ImmediateText, AKeptLayoutIsLaidOutAtTheDrawingScaleSoLinesWrapAtTheMaximumWidth) {
    drawer->loadFont(L"BoxFont", 50.0f, L"TimeFont");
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
