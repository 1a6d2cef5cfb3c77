/*
 * Glyph lookup behind getCharBitmap. A miss renders the code once through FreeType and falls back
 * to the glyph of '?'. The result, null included, is recorded in the map and, for codes below
 * kFastCodes, in the flat table, so later lookups of that code return the same pointer.
 */
#include "uia/src/Fonts/FTRenderCache.h"

namespace KV::UIA::DETAIL {

const FTCharBitmap FTRenderCache::s_unknown{};

FTRenderCache::FTRenderCache(FT_Library library, FT_Face face, int pixelSize, int charHeight, int ascent,
                             FTFontData* fontData)
    : m_library(library), m_face(face), m_nPixelSize(pixelSize), m_nCharHeight(charHeight), m_nAscent(ascent),
      m_pFontData(fontData)
{
    // Every slot starts at the shared sentinel, so getCharBitmap can tell a slot not looked up yet
    // from a cached null.
    m_aFast.fill(&s_unknown);
}

FTRenderCache::~FTRenderCache()
{
    // The cache owns the face it was given.
    if (m_face != nullptr)
        FT_Done_Face(m_face);
}

const FTCharBitmap* FTRenderCache::lookUp(unsigned code)
{
    if (auto it = m_mapGlyphs.find(code); it != m_mapGlyphs.end())
        return it->second;
    const FTCharBitmap* glyph = render(code);
    // The fallback goes through getCharBitmap, so '?' is itself rendered and cached only once; the
    // check on code stops '?' from falling back to itself.
    if (glyph == nullptr && code != '?')
        glyph = getCharBitmap('?');
    remember(code, glyph);
    return glyph;
}

void FTRenderCache::remember(unsigned code, const FTCharBitmap* glyph)
{
    m_mapGlyphs.emplace(code, glyph);
    if (code < kFastCodes)
        m_aFast[code] = glyph;
}

const FTCharBitmap* FTRenderCache::render(unsigned code)
{
    // A code without a glyph in the character map would load the face's "missing" glyph
    // successfully; it counts as a failure so that the text shows '?' instead.
    if (FT_Get_Char_Index(m_face, code) == 0)
        return nullptr;
    if (FT_Load_Char(m_face, code, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0)
        return nullptr;
    const FT_GlyphSlot slot = m_face->glyph;
    auto glyph =
        FTCharBitmap::fromBitmap(m_library, slot->bitmap, slot->advance.x, slot->bitmap_left, slot->bitmap_top);
    // The vector owns each glyph, and the map and table keep raw pointers to it; moving a
    // unique_ptr when the vector grows leaves the glyph where it is.
    m_collOwned.push_back(std::move(glyph));
    return m_collOwned.back().get();
}

} // namespace KV::UIA::DETAIL
