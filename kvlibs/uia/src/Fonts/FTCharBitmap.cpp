#include "uia/src/Fonts/FTCharBitmap.h"

#include FT_BITMAP_H

#include <cstring>

namespace KV::UIA::DETAIL {

namespace {

// The address of row r counted from the top. A negative pitch means the rows are stored
// bottom first: the buffer then starts with the last row.
const std::uint8_t* sourceRow(const FT_Bitmap& bitmap, unsigned r)
{
    const std::ptrdiff_t pitch = bitmap.pitch;
    const std::uint8_t* first = bitmap.buffer;
    if (pitch < 0)
        first -= pitch * std::ptrdiff_t(bitmap.rows - 1);
    return first + pitch * std::ptrdiff_t(r);
}

// Levels of an n-bit grey value spread over 0..255.
void expandRow(std::uint8_t* out, const std::uint8_t* in, unsigned width, unsigned bits)
{
    const unsigned perByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    const unsigned scale = 255 / mask;
    for (unsigned c = 0; c < width; ++c) {
        const unsigned shift = 8 - bits * (c % perByte + 1);
        out[c] = std::uint8_t(((in[c / perByte] >> shift) & mask) * scale);
    }
}

} // namespace

std::unique_ptr<FTCharBitmap> FTCharBitmap::fromBitmap(FT_Library library, const FT_Bitmap& bitmap, FT_Pos advance,
                                                       int left, int top)
{
    auto glyph = std::make_unique<FTCharBitmap>();
    glyph->advance = advance;
    glyph->left = left;
    glyph->top = top;
    if (bitmap.width == 0 || bitmap.rows == 0 || bitmap.buffer == nullptr)
        return glyph;

    const unsigned width = bitmap.width;
    const unsigned rows = bitmap.rows;
    unsigned bits = 0;
    switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_MONO:
        bits = 1;
        break;
    case FT_PIXEL_MODE_GRAY2:
        bits = 2;
        break;
    case FT_PIXEL_MODE_GRAY4:
        bits = 4;
        break;
    case FT_PIXEL_MODE_GRAY:
        bits = 8;
        break;
    default: {
        // Colour and sub-pixel bitmaps are turned into plain coverage by FreeType itself.
        if (library == nullptr)
            return glyph;
        FT_Bitmap grey;
        FT_Bitmap_Init(&grey);
        std::unique_ptr<FTCharBitmap> converted;
        if (FT_Bitmap_Convert(library, &bitmap, &grey, 1) == 0 && grey.pixel_mode == FT_PIXEL_MODE_GRAY)
            converted = fromBitmap(nullptr, grey, advance, left, top);
        FT_Bitmap_Done(library, &grey);
        return converted ? std::move(converted) : std::move(glyph);
    }
    }

    glyph->width = int(width);
    glyph->rows = int(rows);
    glyph->pitch = int(width);
    glyph->coverage = std::make_unique<std::uint8_t[]>(std::size_t(width) * rows);
    // 8-bit grey bitmaps nearly always have 256 levels; others are stretched to full range.
    const unsigned greys = bitmap.num_grays > 1 ? bitmap.num_grays : 256;
    for (unsigned r = 0; r < rows; ++r) {
        std::uint8_t* out = glyph->coverage.get() + std::size_t(r) * width;
        const std::uint8_t* in = sourceRow(bitmap, r);
        if (bits != 8)
            expandRow(out, in, width, bits);
        else if (greys == 256)
            std::memcpy(out, in, width);
        else
            for (unsigned c = 0; c < width; ++c)
                out[c] = std::uint8_t(in[c] >= greys - 1 ? 255 : in[c] * 255u / (greys - 1));
    }
    return glyph;
}

} // namespace KV::UIA::DETAIL
