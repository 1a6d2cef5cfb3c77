#pragma once
// One FreeType face at one pixel size with its glyph cache. Glyphs are rendered once per
// code point and kept, without eviction, as long as the cache lives; measuring and drawing
// never rasterise a cached glyph again.

#include "uia/src/Fonts/FTCharBitmap.h"

#include <array>
#include <map>
#include <memory>
#include <vector>

namespace KV::UIA::DETAIL {

struct FTFontData;

class FTRenderCache
{
public:
    // Takes the face. Character height and ascent are in pixels.
    FTRenderCache(FT_Library library, FT_Face face, int pixelSize, int charHeight, int ascent, FTFontData* fontData);
    ~FTRenderCache();
    FTRenderCache(const FTRenderCache&) = delete;
    FTRenderCache& operator=(const FTRenderCache&) = delete;

    // The glyph of a code point (UTF-32). A code the face cannot render gives the glyph of
    // '?', and null when '?' cannot be rendered either.
    const FTCharBitmap* getCharBitmap(unsigned code)
    {
        if (code < kFastCodes) {
            const FTCharBitmap* glyph = m_aFast[code];
            if (glyph != &s_unknown)
                return glyph;
        }
        return lookUp(code);
    }

    FT_Face getFace() const noexcept { return m_face; }
    int getPixelSize() const noexcept { return m_nPixelSize; }
    int getCharHeight() const noexcept { return m_nCharHeight; }
    int getAscent() const noexcept { return m_nAscent; }
    FTFontData* getFontData() const noexcept { return m_pFontData; }

    int m_nRefCount = 1;

private:
    // Latin text is looked up in a flat table; the map holds everything.
    static constexpr unsigned kFastCodes = 0x250;
    static const FTCharBitmap s_unknown; // marks a table slot not looked up yet

    const FTCharBitmap* lookUp(unsigned code);
    const FTCharBitmap* render(unsigned code);
    void remember(unsigned code, const FTCharBitmap* glyph);

    FT_Library m_library;
    FT_Face m_face;
    int m_nPixelSize;
    int m_nCharHeight;
    int m_nAscent;
    FTFontData* m_pFontData;
    std::map<unsigned, const FTCharBitmap*> m_mapGlyphs;
    std::vector<std::unique_ptr<FTCharBitmap>> m_collOwned;
    std::array<const FTCharBitmap*, kFastCodes> m_aFast;
};

} // namespace KV::UIA::DETAIL
