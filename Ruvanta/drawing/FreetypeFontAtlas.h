#pragma once
// Font atlases rendered through FreeType. Glyph pixels are white,
// premultiplied by their coverage (R = G = B = A = coverage); all else is 0.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <vector>

#include "drawing/FontAtlas.h"

// The process's one FreeType library handle: made by the first atlas, released
// (with every face opened on it) at process exit.
class FreetypeSingleton {
public:
    static FreetypeSingleton& instance();
    // Null when FreeType could not be initialised; every face load then fails.
    FT_Library getLibrary() const { return library; }

private:
    FreetypeSingleton();
    ~FreetypeSingleton();
    FreetypeSingleton(const FreetypeSingleton&) = delete;
    FreetypeSingleton& operator=(const FreetypeSingleton&) = delete;

    FT_Library library = nullptr;
};

class FreetypeFontAtlas : public FontAtlas {
public:
    class Creator : public FontAtlas::Creator {
    public:
        std::shared_ptr<FontAtlas> create(const std::wstring& fontPath, float pointSize, GlyphMap& glyphs,
                                          const std::wstring& atlasName) override;
    };
    // The process's factory; the renderers make every font atlas through it.
    static Creator creator;

    // The characters every atlas holds, in atlas order (97 code units).
    static const std::wstring characterSet;
    // The largest atlas side (64 MiB of pixels), a side every renderer of
    // the last decades offers. A face that needs more has cells of over 400
    // pixels, 2.8 em at the game's largest size (144 points): its metrics are
    // damaged, and building it would cost seconds and gigabytes. It is
    // refused and its atlas stays empty; so is a missing glyph whose cell
    // would pass it. The renderers refuse, besides, an atlas above their own
    // texture limit.
    static constexpr int maxAtlasSize = 4096;

    // Opens the face, renders the character set at pointSize (an em of that
    // many pixels) and fills glyphs. On failure the atlas stays empty and
    // glyphs untouched. The pixel buffer published in data is new[]-allocated
    // and belongs to whoever uploads it (the renderer's loadTextureAtlas).
    FreetypeFontAtlas(const std::wstring& fontPath, float pointSize, GlyphMap& glyphs,
                      const std::wstring& atlasName);
    // The same from a face the caller has opened on FreetypeSingleton's
    // library (from memory, say) and closes once the atlas is gone; fontPath
    // only names the font in the log and the regions. A null face gives an
    // empty atlas.
    FreetypeFontAtlas(FT_Face face, const std::wstring& fontPath, float pointSize, GlyphMap& glyphs,
                      const std::wstring& atlasName);
    // The face stays open until the library is released at exit.
    ~FreetypeFontAtlas() override = default;

    void loadMissingGlyph(wchar_t character, GlyphMap& glyphs, TextureAtlas::Region*& region,
                          unsigned char*& pixels, int& width, int& height, bool& newAtlas) override;
    int getAtlasSize() override { return atlasSize; }

    int getLineHeight() const { return lineHeight; }

private:
    // Logs and opens the face of the file; null when FreeType cannot.
    static FT_Face openFace(const std::wstring& fontPath);
    // Writes the rendered glyph's coverage at (x, y) into a buffer of
    // bufferWidth x bufferHeight pixels, clipped to it. Coverage is blended
    // with what is there (the larger wins), so overlapping boxes never erase
    // each other.
    void copyCoverage(unsigned char* buffer, int bufferWidth, int bufferHeight, int x, int y) const;
    Glyph makeGlyph(const TextureAtlas::Region& region) const;

    std::wstring fontName;
    FT_Face face = nullptr;
    int atlasSize = 0;
    int lineHeight = 0;
    float penX = 0.0f, penY = 0.0f;
    unsigned char* pixelBuffer = nullptr;
    int pixelBufferSize = 0;
    std::vector<TextureAtlas::Region> regionTable;
};
