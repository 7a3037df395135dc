/*
 * Renders one font file at one size into a square RGBA atlas through a FreeType library that the
 * whole process shares, and fills the caller's glyph map. The constructor opens the face, measures
 * every character of the fixed set to choose one cell size and a power-of-two atlas side, then
 * renders each character into its cell and records a region and a glyph for it. loadMissingGlyph
 * later continues packing from the same pen position, growing the region table and the line
 * height. The TextureAtlas view (data, regions, regionCount) points into buffers this object owns.
 */
#include "drawing/FreetypeFontAtlas.h"

#include <cmath>
#include <cstring>

#include "helper/DebugFile.h"
#include "helper/FilePath.h"

// [SECTION] FreeType library

FreetypeSingleton& FreetypeSingleton::instance() {
    // A function-local static: created on the first call and destroyed at program exit.
    static FreetypeSingleton singleton;
    return singleton;
}

FreetypeSingleton::FreetypeSingleton() {
    // The log must outlive this object: its release may still write to it.
    DebugFile::instance();
    FT_Error error = FT_Init_FreeType(&library);
    if (error) {
        // A null library makes the destructor skip FT_Done_FreeType and makes openFace refuse
        // every face.
        library = nullptr;
        RVT_LOG(L"FreetypeSingleton: Could not initialise library; err code: " << error);
    }
}

FreetypeSingleton::~FreetypeSingleton() {
    if (!library)
        return;
    FT_Error error = FT_Done_FreeType(library);
    if (error)
        RVT_LOG(L"FreetypeSingleton: Could not destroy library; err code: " << error);
}

// [SECTION] Factory and character set

FreetypeFontAtlas::Creator FreetypeFontAtlas::creator;

std::shared_ptr<FontAtlas> FreetypeFontAtlas::Creator::create(const std::wstring& fontPath, float pointSize,
                                                              GlyphMap& glyphs,
                                                              const std::wstring& atlasName) {
    return std::make_shared<FreetypeFontAtlas>(fontPath, pointSize, glyphs, atlasName);
}

static std::wstring makeCharacterSet() {
    std::wstring set = L" !\"#";
    set += wchar_t(0x00C2);
    set += wchar_t(0x00A3);
    for (wchar_t c = 0x24; c <= 0x7E; ++c)
        set += c;
    return set;
}

const std::wstring FreetypeFontAtlas::characterSet = makeCharacterSet();

namespace {
// 26.6 fixed point to whole pixels, truncated. Wide enough for any metric a
// damaged face may give.
long long wholePixels(FT_Pos value) { return static_cast<long long>(value / 64); }
}  // namespace

// [SECTION] Construction

FT_Face FreetypeFontAtlas::openFace(const std::wstring& fontPath) {
    FT_Library library = FreetypeSingleton::instance().getLibrary();
    RVT_LOG(L"FreetypeFontAtlas: Initialising atlas for " << fontPath);

    FT_Face face = nullptr;
    // Without a library, FT_New_Face is not called and the failure is reported as an invalid
    // library handle.
    FT_Error error = library ? FT_New_Face(library, FilePath(fontPath).toSystemPath().c_str(), 0, &face)
                             : FT_Err_Invalid_Library_Handle;
    if (error) {
        if (error == FT_Err_Unknown_File_Format)
            RVT_LOG(L"FreetypeFontAtlas: " << fontPath << L" is of an unknown format.");
        else
            RVT_LOG(L"FreetypeFontAtlas: Error loading font face: " << fontPath
                                                                    << L"; error code = " << error);
        return nullptr;
    }
    RVT_LOG(L"FreetypeFontAtlas: Loaded font face.");
    return face;
}

FreetypeFontAtlas::FreetypeFontAtlas(const std::wstring& fontPath, float pointSize, GlyphMap& glyphs,
                                     const std::wstring& atlasName)
    : FreetypeFontAtlas(openFace(fontPath), fontPath, pointSize, glyphs, atlasName) {}

FreetypeFontAtlas::FreetypeFontAtlas(FT_Face openedFace, const std::wstring& fontPath, float pointSize,
                                     GlyphMap& glyphs, const std::wstring& atlasName)
    : fontName(atlasName), face(openedFace) {
    // Without a face the atlas keeps its empty TextureAtlas fields: no regions and no glyphs.
    if (!face)
        return;
    const FilePath path(fontPath);
    const std::wstring fileStem = path.getNameWithoutExtension();

    // FreeType takes 26.6 fixed point, so 12 points becomes 768; the zero resolutions select
    // FreeType's default of 72 dpi.
    FT_Error error = FT_Set_Char_Size(face, 0, FT_F26Dot6(double(pointSize) * 64.0), 0, 0);
    if (error) {
        RVT_LOG(L"FreetypeFontAtlas: Error setting char size: " << fontPath << L"; error code = "
                                                                << error);
        return;
    }
    RVT_LOG(L"FreetypeFontAtlas: Character size set to " << pointSize * 64.0f);

    const int count = int(characterSet.size());

    // Measuring pass: the cell and the atlas are sized once, before packing.
    long long cellWidth = 0, tallest = 0;
    std::vector<bool> loadable(count, false);
    for (int k = 0; k < count; ++k) {
        const wchar_t c = characterSet[k];
        if (FT_Load_Char(face, FT_ULong(c), FT_LOAD_DEFAULT)) {
            RVT_LOG(L"FreetypeFontAtlas: Could not load char: " << c);
            continue;
        }
        loadable[k] = true;
        const FT_Glyph_Metrics& m = face->glyph->metrics;
        // The cell is the widest of advance and bitmap width, plus one pixel of gap: an advance of
        // 10 and a width of 9 give 11.
        cellWidth = std::max(cellWidth, std::max(wholePixels(m.horiAdvance), wholePixels(m.width)) + 1);
        tallest = std::max(tallest, wholePixels(m.height) + 1);
    }

    // With the 97 characters of the set, floor(sqrt(97)) + 1 gives 10 cells per side. Both sides
    // use the larger of the cell width and height, so the atlas is square.
    const int cellsPerRow = int(std::floor(std::sqrt(double(count)))) + 1;
    const long long needed = cellsPerRow * std::max(cellWidth, tallest);
    if (needed > maxAtlasSize) {
        // Absurd metrics (a damaged face): no atlas, as for a face that
        // cannot be opened, and the glyph map stays empty.
        RVT_LOG(L"FreetypeFontAtlas: Font " << path.getFileName() << L":" << pointSize << L" needs an atlas of "
                                            << needed << L" pixels, more than " << maxAtlasSize
                                            << L"; not loaded.");
        return;
    }
    regionTable.assign(count, TextureAtlas::Region());
    const int cell = int(cellWidth);
    lineHeight = int(tallest);
    atlasSize = 1;
    // Rounded up to a power of two: a need of 150 pixels gives a 256 side.
    while (atlasSize < needed)
        atlasSize *= 2;
    RVT_LOG(L"FreetypeFontAtlas: Font " << path.getFileName() << L":" << pointSize << L" atlasSize = "
                                        << atlasSize);

    pixelBufferSize = atlasSize * atlasSize * 4;  // at most 64 MiB
    pixelBuffer = new unsigned char[pixelBufferSize];
    std::memset(pixelBuffer, 0, pixelBufferSize);
    penX = penY = 0.0f;

    // Packing pass: one cell of cellWidth x lineHeight per character, rows
    // from the top. A character FreeType cannot load keeps an empty cell and
    // a zero-sized region, and gets no glyph, so layout treats it as missing.
    for (int k = 0; k < count; ++k) {
        const wchar_t c = characterSet[k];
        TextureAtlas::Region& region = regionTable[k];
        // Each image name is the atlas name followed by the character itself.
        region.imageName = fontName + c;
        region.atlasName = fileStem;
        // Region coordinates are fractions of the atlas side, not pixels.
        region.x = penX / float(atlasSize);
        region.y = penY / float(atlasSize);
        // Only characters that loaded in the measuring pass are rendered; a render failure here
        // also leaves the cell empty.
        if (loadable[k] && !FT_Load_Char(face, FT_ULong(c), FT_LOAD_RENDER)) {
            copyCoverage(pixelBuffer, atlasSize, atlasSize, int(penX), int(penY));
            const FT_Glyph_Metrics& m = face->glyph->metrics;
            region.w = float(wholePixels(m.width)) / float(atlasSize);
            region.h = float(wholePixels(m.height)) / float(atlasSize);
            glyphs.insert(GlyphMap::value_type(c, makeGlyph(region)));
        }
        penX += float(cell);
        // Wraps when the next cell would reach the right edge, so no cell runs past it.
        if (penX + float(cell) >= float(atlasSize)) {
            penX = 0.0f;
            penY += float(lineHeight);
        }
    }

    data = pixelBuffer;
    dataSize = pixelBufferSize;
    regionCount = int(regionTable.size());
    // These pointers are valid only until the region table grows, which is why loadMissingGlyph
    // sets them again.
    regions = regionTable.data();
    RVT_LOG(L"FreetypeFontAtlas: Atlas initialised.");
}

// [SECTION] Glyph rendering helpers

void FreetypeFontAtlas::copyCoverage(unsigned char* buffer, int bufferWidth, int bufferHeight, int x,
                                     int y) const {
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    // Rows and columns outside the buffer are skipped, so a bitmap near an edge is clipped rather
    // than written out of bounds.
    for (int r = 0; r < int(bitmap.rows); ++r) {
        const int row = y + r;
        if (row < 0 || row >= bufferHeight)
            continue;
        const unsigned char* source = bitmap.buffer + std::ptrdiff_t(r) * bitmap.pitch;
        for (int j = 0; j < int(bitmap.width); ++j) {
            const int column = x + j;
            if (column < 0 || column >= bufferWidth)
                continue;
            unsigned char* pixel = buffer + (std::ptrdiff_t(row) * bufferWidth + column) * 4;
            // Keeping the larger of the new and existing alpha makes overlapping bitmaps merge
            // instead of erasing each other. All four channels hold the coverage.
            const unsigned char coverage = std::max(source[j], pixel[3]);
            pixel[0] = pixel[1] = pixel[2] = pixel[3] = coverage;
        }
    }
}

Glyph FreetypeFontAtlas::makeGlyph(const TextureAtlas::Region& region) const {
    const FT_GlyphSlot slot = face->glyph;
    Glyph glyph;
    glyph.imageName = region.imageName;
    // Metrics keep their fractions (division by 64 as float), unlike the atlas sizing, which
    // truncates.
    glyph.width = float(slot->metrics.width) / 64.0f;
    glyph.bearingX = float(slot->metrics.horiBearingX) / 64.0f;
    glyph.advance = float(slot->metrics.horiAdvance) / 64.0f;
    glyph.top = float(slot->bitmap_top);
    glyph.lineHeight = float(lineHeight);
    return glyph;
}

// [SECTION] Missing glyphs

void FreetypeFontAtlas::loadMissingGlyph(wchar_t c, GlyphMap& glyphs, TextureAtlas::Region*& region,
                                         unsigned char*& pixels, int& width, int& height,
                                         bool& newAtlas) {
    RVT_LOG(L"FreetypeFontAtlas: Loading missing glyph: " << c);
    // The outputs are reset first, so every early return leaves the null and zero results that
    // callers test.
    newAtlas = false;
    region = nullptr;
    pixels = nullptr;
    width = height = 0;
    // A face that failed to open, or an atlas that was never sized, cannot take glyphs.
    if (!face || atlasSize <= 0 || FT_Load_Char(face, FT_ULong(c), FT_LOAD_DEFAULT)) {
        RVT_LOG(L"FreetypeFontAtlas: Could not load char: " << c);
        return;
    }

    const FT_Glyph_Metrics& m = face->glyph->metrics;
    // The atlas's own limit holds for one glyph too: metrics beyond it (a
    // damaged face) would not even fit an int or a buffer.
    const long long wide = wholePixels(m.width), high = wholePixels(m.height), advance = wholePixels(m.horiAdvance);
    if (wide < 0 || high < 0 || std::max(wide, advance) >= maxAtlasSize || high >= maxAtlasSize) {
        RVT_LOG(L"FreetypeFontAtlas: Glyph " << c << L" of " << fontName << L" has metrics beyond "
                                             << maxAtlasSize << L" pixels; not loaded.");
        return;
    }
    const int glyphWidth = int(wide);
    const int glyphHeight = int(high);
    const int cellWidth = int(std::max(advance, wide)) + 1;
    // A taller glyph raises the line height for the rows that follow and for this glyph's record.
    lineHeight = std::max(lineHeight, glyphHeight + 1);

    // penX is the next free x, and the glyph takes the cell just before it. With a 256 side, penX
    // 250 and a cell width of 11, 261 passes the edge, so the glyph opens a new row at x 0; if
    // that row would pass the bottom, a new atlas starts at (0, 0).
    if (int(penX) + cellWidth > atlasSize) {
        penX = float(cellWidth);
        penY += float(lineHeight);
        if (int(penY) + lineHeight > atlasSize) {
            penY = 0.0f;
            newAtlas = true;
        }
    } else if (int(penY) + glyphHeight > atlasSize) {
        // Fits the row but would pass the bottom edge (a taller glyph than
        // the row was opened for): start a new atlas instead of writing
        // outside the texture.
        penX = float(cellWidth);
        penY = 0.0f;
        newAtlas = true;
    } else {
        penX += float(cellWidth);
    }

    // A new atlas gets a buffer of the whole side with the glyph at its top-left; otherwise the
    // buffer holds only the glyph, to be written at the region's place.
    width = newAtlas ? atlasSize : glyphWidth;
    height = newAtlas ? atlasSize : glyphHeight;
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    pixels = new unsigned char[bytes];
    std::memset(pixels, 0, bytes);
    FT_Load_Char(face, FT_ULong(c), FT_LOAD_RENDER);
    copyCoverage(pixels, width, height, 0, 0);

    regionTable.emplace_back();
    TextureAtlas::Region& added = regionTable.back();
    added.imageName = fontName + c;
    added.atlasName = fontName;
    // The cell width is subtracted because penX was already advanced past this glyph's cell.
    added.x = (penX - float(cellWidth)) / float(atlasSize);
    added.y = penY / float(atlasSize);
    added.w = float(glyphWidth) / float(atlasSize);
    added.h = float(glyphHeight) / float(atlasSize);
    // The atlas view follows the table, so it never points at a released one.
    regionCount = int(regionTable.size());
    regions = regionTable.data();
    // The pointer stays valid until the next missing glyph grows the table.
    region = &added;

    // insert keeps any entry already stored for the character.
    glyphs.insert(GlyphMap::value_type(c, makeGlyph(added)));
    RVT_LOG(L"FreetypeFontAtlas: Missing glyph loaded.");
}
