#pragma once
// One rendered glyph as the text drawing code wants it: 8-bit coverage, top row first.
//
// FreeType hands out bitmaps in several pixel modes (1-bit for the strikes of bitmap fonts,
// 2- and 4-bit grey, 8-bit grey), and its pitch may be negative when a bitmap is stored
// bottom row first. Both are normalised here, once per glyph, so that drawing never has to
// care: coverage is always 0..255 per pixel and the pitch is always the width.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <memory>

namespace KV::UIA::DETAIL {

struct FTCharBitmap
{
    FT_Pos advance = 0; // horizontal advance, 26.6 fixed point as FreeType reports it
    int top = 0;        // rows above the baseline
    int left = 0;       // columns right of the pen position
    int width = 0;      // pixels
    int rows = 0;
    int pitch = 0;                            // bytes per row, equal to width
    std::unique_ptr<std::uint8_t[]> coverage; // rows x pitch, null for an empty glyph

    // Copies and normalises a FreeType bitmap. Pixel modes that carry no coverage FreeType
    // could convert give an empty glyph that still advances.
    static std::unique_ptr<FTCharBitmap> fromBitmap(FT_Library library, const FT_Bitmap& bitmap, FT_Pos advance,
                                                    int left, int top);
};

} // namespace KV::UIA::DETAIL
