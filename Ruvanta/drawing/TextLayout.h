#pragma once
// A text laid out in one font: positioned glyph images, line by line. The
// origin is the left end of the first line's baseline, y grows downwards, so
// the first line's glyphs lie mostly above y 0. Owners keep one layout per
// text they show and empty it when the text changes. Main thread only.

#include <cstddef>
#include <string>
#include <vector>

#include "drawing/FontAtlas.h"

struct LayoutGlyph {
    std::wstring imageName;  // renderer image to draw
    float x = 0.0f;          // left edge relative to the origin, aligned
    float y = 0.0f;          // top edge relative to the origin
    float advance = 0.0f;    // the glyph's advance times the scale
    wchar_t character = 0;
};

class TextLayout {
public:
    enum Align { AlignLeft = 0, AlignCentre = 1, AlignRight = 2 };

    // How layout asks for a glyph that the glyph map lacks; both renderers
    // implement it.
    class MissingGlyphCallback {
    public:
        virtual ~MissingGlyphCallback() = default;
        // Renders the character through the font's atlas, adds it to glyphs
        // and makes its image; returns its entry, or glyphs.end() when no
        // glyph could be made.
        virtual GlyphMap::iterator loadMissingGlyph(wchar_t character, GlyphMap& glyphs,
                                                    const std::wstring& fontName) = 0;
    };

    // Empties the layout and lays the text out: line feeds end lines, a line
    // wider than maxWidth breaks at its last blank (or one character early
    // when it has none), and each line is aligned within maxWidth. Metrics are
    // multiplied by scale. The callback (may be null) fills in missing glyphs;
    // characters without a glyph are skipped. Returns this layout.
    TextLayout& layout(const std::wstring& text, GlyphMap& glyphs, float maxWidth, float scale,
                       int alignment, const std::wstring& fontName, MissingGlyphCallback* callback);
    // Shifts every glyph of a finished line by the alignment's offset and
    // appends them in order.
    void alignLine(const std::vector<LayoutGlyph>& line, float maxWidth, float lineWidth,
                   int alignment);

    bool empty() const { return glyphs.empty(); }
    void clear() { glyphs.clear(); }
    std::size_t size() const { return glyphs.size(); }
    const LayoutGlyph& operator[](std::size_t index) const { return glyphs[index]; }
    std::vector<LayoutGlyph>::const_iterator begin() const { return glyphs.begin(); }
    std::vector<LayoutGlyph>::const_iterator end() const { return glyphs.end(); }

private:
    std::vector<LayoutGlyph> glyphs;
};
