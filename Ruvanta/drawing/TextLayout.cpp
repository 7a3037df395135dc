#include "drawing/TextLayout.h"

TextLayout& TextLayout::layout(const std::wstring& text, GlyphMap& glyphMap, float maxWidth,
                               float scale, int alignment, const std::wstring& fontName,
                               MissingGlyphCallback* callback) {
    glyphs.clear();
    float lineY = 0.0f;
    float lineWidth = 0.0f;
    std::vector<LayoutGlyph> line;
    std::vector<std::size_t> lineSource;  // text index of each glyph of the line

    std::size_t i = 0;
    while (i < text.size()) {
        const wchar_t c = text[i];
        if (c == L'\n') {
            alignLine(line, maxWidth, lineWidth, alignment);
            lineWidth = 0.0f;
            line.clear();
            lineSource.clear();
            if (!glyphMap.empty())
                lineY += glyphMap.begin()->second.lineHeight * scale;
            ++i;
            continue;
        }

        GlyphMap::iterator entry = glyphMap.find(c);
        if (entry == glyphMap.end() && callback)
            entry = callback->loadMissingGlyph(c, glyphMap, fontName);
        if (entry == glyphMap.end()) {
            ++i;  // no glyph: no image, no advance
            continue;
        }
        const Glyph& glyph = entry->second;
        const float advance = glyph.advance * scale;

        // A glyph on an empty line is placed even when it is wider than the
        // line, and a lone glyph is never cut off a line (the next line would
        // begin the same way again): both keep layout moving forward.
        const bool lone = line.size() == 1 && line[0].character != L' ';
        if (lineWidth + advance > maxWidth && !line.empty()) {
            std::size_t cut = line.size();
            while (cut > 0 && line[cut - 1].character != L' ')
                --cut;
            std::size_t resume;
            if (cut > 0) {
                // Break at the last blank; the blank itself is dropped.
                resume = lineSource[cut - 1] + 1;
                --cut;
            } else if (!lone) {
                // No blank: the last glyph begins the next line.
                cut = line.size() - 1;
                resume = lineSource[cut];
            } else {
                cut = line.size();
                resume = i;
            }
            for (std::size_t k = cut; k < line.size(); ++k)
                lineWidth -= line[k].advance;
            line.resize(cut);
            alignLine(line, maxWidth, lineWidth, alignment);
            lineWidth = 0.0f;
            line.clear();
            lineSource.clear();
            lineY += glyph.lineHeight * scale;
            i = resume;
            continue;
        }

        LayoutGlyph placed;
        placed.imageName = glyph.imageName;
        placed.x = lineWidth + glyph.bearingX * scale;
        placed.y = lineY - glyph.top * scale;
        placed.advance = advance;
        placed.character = c;
        line.push_back(placed);
        lineSource.push_back(i);
        lineWidth += advance;
        ++i;
    }
    if (!line.empty())
        alignLine(line, maxWidth, lineWidth, alignment);
    return *this;
}

void TextLayout::alignLine(const std::vector<LayoutGlyph>& line, float maxWidth, float lineWidth,
                           int alignment) {
    float offset = 0.0f;
    if (alignment == AlignCentre)
        offset = (maxWidth - lineWidth) * 0.5f;
    else if (alignment == AlignRight)
        offset = maxWidth - lineWidth;
    for (const LayoutGlyph& g : line) {
        glyphs.push_back(g);
        glyphs.back().x += offset;
    }
}
