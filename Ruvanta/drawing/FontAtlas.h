#pragma once
// Font atlases: one font file at one size rendered into a square RGBA atlas
// of the fixed character set, plus the font's glyph map, through which text
// layout places glyphs. Characters outside the set are added on demand. Also
// the lookup from a face name to its font file. Main thread only.

#include <map>
#include <memory>
#include <string>

#include "drawing/TextureAtlas.h"

// Metrics of one glyph in pixels at the font's size.
struct Glyph {
    std::wstring imageName;   // the renderer image (atlas region) of the glyph
    float width = 0.0f;       // metric width
    float bearingX = 0.0f;    // horizontal bearing
    float advance = 0.0f;     // horizontal advance
    float top = 0.0f;         // rendered bitmap's top row above the baseline
    float lineHeight = 0.0f;  // the atlas's line height when the glyph was made
};

// Character to glyph, ordered by code; owned by the renderer's font record.
// Insertions never replace an entry.
typedef std::map<wchar_t, Glyph> GlyphMap;

class FontAtlas : public TextureAtlas {
public:
    // The factory through which both renderers make every font atlas.
    class Creator {
    public:
        virtual ~Creator() = default;
        // Renders the font file at the size (points) into a new atlas named
        // atlasName and fills glyphs. Never fails: a font that cannot be
        // loaded gives an atlas without regions and leaves glyphs untouched.
        virtual std::shared_ptr<FontAtlas> create(const std::wstring& fontPath, float pointSize,
                                                  GlyphMap& glyphs, const std::wstring& atlasName) = 0;
    };

    // The TextureAtlas fields start empty.
    FontAtlas() = default;
    virtual ~FontAtlas() = default;

    // Renders one more character into free space of the atlas and adds it to
    // glyphs. region points at the new region record (null on failure, and
    // then pixels is null and both sizes 0); pixels is a new RGBA buffer of
    // width x height that the caller uploads and frees with delete[]. With
    // newAtlas set the buffer is a whole new atlas (getAtlasSize square) with
    // the glyph at its top-left; otherwise it is the glyph alone, to be
    // written into the current atlas at the region's position.
    virtual void loadMissingGlyph(wchar_t character, GlyphMap& glyphs, TextureAtlas::Region*& region,
                                  unsigned char*& pixels, int& width, int& height, bool& newAtlas) = 0;
    // The side of the square atlas in pixels.
    virtual int getAtlasSize() = 0;
};

// The first existing file for the face: "<face>.ttf" in the system font
// folders, then in fonts/ beside the executable, then the same for ".otf";
// "" when there is none.
std::wstring findFontFile(const std::wstring& face);
