// libFuzzer target over the font atlas builder: every input is a font file
// opened by FreeType from memory and built into an atlas at one of a few
// sizes, the input's last byte choosing which; then a few characters outside
// the set are added as missing glyphs. Nothing may crash, overflow or leak,
// and what an atlas publishes must hold together. A face's metrics, not the
// size, make an atlas absurd, so the sizes are the game's smallest and a few
// below it: small atlases keep the runs fast (every fresh page of a large
// buffer costs a page fault). A last byte of 0, the padding most files end
// with, picks 64 points.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "drawing/FreetypeFontAtlas.h"
#include "helper/ApplicationName.h"

const std::wstring applicationName = L"Vyrant Quorrel";

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

bool inside(float start, float length) { return start >= 0.0f && length >= 0.0f && start + length <= 1.0001f; }

void checkAtlas(const FreetypeFontAtlas& atlas, const GlyphMap& glyphs, int side) {
    if (atlas.regionCount == 0) {
        check(atlas.data == nullptr && atlas.dataSize == 0 && glyphs.empty(), "an empty atlas shows nothing");
        return;
    }
    check(side >= 1 && side <= FreetypeFontAtlas::maxAtlasSize && (side & (side - 1)) == 0,
          "the side is a power of two within the limit");
    check(atlas.data != nullptr && atlas.dataSize == side * side * 4, "the buffer is side x side pixels");
    check(atlas.regionCount == int(FreetypeFontAtlas::characterSet.size()), "one region per character");
    check(glyphs.size() <= std::size_t(atlas.regionCount), "at most one glyph per region");
    for (int k = 0; k < atlas.regionCount; ++k) {
        const TextureAtlas::Region& r = atlas.regions[k];
        check(inside(r.x, r.w) && inside(r.y, r.h), "regions lie inside the atlas");
    }
}

void addMissingGlyphs(FreetypeFontAtlas& atlas, GlyphMap& glyphs, int side) {
    for (wchar_t c : {wchar_t(0x0100), wchar_t(0x2588), wchar_t(0x4E00), wchar_t(0xFFFD)}) {
        TextureAtlas::Region* region = nullptr;
        unsigned char* pixels = nullptr;
        int width = -1, height = -1;
        bool newAtlas = false;
        atlas.loadMissingGlyph(c, glyphs, region, pixels, width, height, newAtlas);
        if (!region) {
            check(pixels == nullptr && width == 0 && height == 0, "a failed glyph gives nothing");
            continue;
        }
        check(pixels != nullptr && width >= 0 && height >= 0, "a glyph gives its pixels");
        if (newAtlas) check(width == side && height == side, "a new atlas is a whole atlas");
        check(glyphs.count(c) == 1, "the glyph is in the map");
        // Touch the whole buffer: the sanitizer finds a short one.
        unsigned sum = 0;
        for (std::size_t i = 0; i < std::size_t(width) * std::size_t(height) * 4; i += 997) sum += pixels[i];
        (void)sum;
        delete[] pixels;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const float sizes[] = {64.0f, 8.0f, 12.0f, 16.0f, 24.0f};
    const float pointSize = sizes[data[size - 1] % (sizeof sizes / sizeof sizes[0])];

    FT_Library library = FreetypeSingleton::instance().getLibrary();
    check(library != nullptr, "FreeType starts");
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, data, FT_Long(size), 0, &face)) return 0;
    {
        GlyphMap glyphs;
        FreetypeFontAtlas atlas(face, L"fonts\\Fuzzed.ttf", pointSize, glyphs, L"FuzzFont");
        const int side = atlas.getAtlasSize();
        checkAtlas(atlas, glyphs, side);
        const unsigned char* published = atlas.data;
        if (atlas.regionCount > 0) addMissingGlyphs(atlas, glyphs, side);
        delete[] published;
    }
    FT_Done_Face(face);
    return 0;
}
