/*
 * Text measuring and drawing on top of a FreeType render cache. create takes a cache from the
 * given engine or the lazily made shared one, and destroy hands it back through releaseFont, along
 * with any extra cache made for a scaled target. Width, caret position and drawing all walk UTF-16
 * text one code point at a time with decodeAt and turn each glyph's 26.6 advance into whole pixels
 * by the font's rounding mode. Multiline drawing works in device pixels: when the target's scale
 * exceeds 1 it uses a second cache at pixel size x scale.
 */
#include "uia/src/Fonts/Font.h"

#include "uia/src/Fonts/FreeType.h"

#include "gp/src/Strings/UnicodeConversion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace KV::UIA {

bool Font::s_bInit = false;
DETAIL::FreeType* Font::s_threadGUIFreeType = nullptr;

namespace {

constexpr GP::WChar kLineFeed = 10;

// The code point at p[i] and the number of units it takes (a pair only when both halves lie
// before `end`; a lone surrogate stands for itself and shows as '?').
inline unsigned decodeAt(const GP::WChar* p, std::size_t i, std::size_t end, std::size_t& units)
{
    const unsigned unit = p[i];
    // A high surrogate followed by a low one inside the range becomes one code point of two units;
    // a high unit at end - 1 has no partner and is returned alone.
    if (GP::isHighSurrogate(unit) && i + 1 < end && GP::isLowSurrogate(p[i + 1])) {
        units = 2;
        return GP::combineSurrogates(unit, p[i + 1]);
    }
    units = 1;
    return unit;
}

// Units of the text before its first NUL.
std::size_t lengthToNul(GP::CharSequence<GP::WChar> text)
{
    if (text.ptr == nullptr)
        return 0;
    std::size_t n = 0;
    // Without a NUL the whole length counts.
    while (n < text.length && text.ptr[n] != 0)
        ++n;
    return n;
}

} // namespace

Font::~Font()
{
    destroy();
}

bool Font::globalInit()
{
    // A second call changes nothing and returns false.
    if (s_bInit)
        return false;
    s_bInit = true;
    return true;
}

void Font::globalDeinit()
{
    // Only the engine's FreeType state is torn down; the engine object stays allocated.
    if (s_threadGUIFreeType != nullptr && s_threadGUIFreeType->isInitialized())
        s_threadGUIFreeType->deInit();
    s_bInit = false;
}

DETAIL::FreeType& Font::getSharedEngine()
{
    // Never deleted: fonts held in statics may be destroyed after any other static.
    if (s_threadGUIFreeType == nullptr)
        s_threadGUIFreeType = new DETAIL::FreeType();
    return *s_threadGUIFreeType;
}

bool Font::create(const CreateData& data)
{
    // A font that already holds a cache refuses a second create; call destroy first.
    if (m_pRenderCache != nullptr)
        return false;
    DETAIL::FreeType& engine = data.pEngine != nullptr ? *data.pEngine : getSharedEngine();
    DETAIL::FTRenderCache* cache = nullptr;
    // With kFlagFamily set and a file name given, the family file wins over the resource id; with
    // neither, create fails and the font stays empty.
    if ((data.uFlags & kFlagFamily) != 0 && !data.strFileName.empty())
        cache = engine.allocateFamilyFont(data.strFileName, data.nSize, data.uFlags);
    else if (data.uResourceId != 0)
        cache = engine.allocateFont(data.uResourceId, data.nSize, data.uFlags);
    if (cache == nullptr)
        return false;
    m_pEngine = &engine;
    m_pRenderCache = cache;
    return true;
}

bool Font::create(GP::Stream& stream, const CreateData& data)
{
    if (m_pRenderCache != nullptr)
        return false;
    DETAIL::FreeType& engine = data.pEngine != nullptr ? *data.pEngine : getSharedEngine();
    DETAIL::FTRenderCache* cache = engine.allocateFont(stream, data.strFileName, data.nSize);
    if (cache == nullptr)
        return false;
    m_pEngine = &engine;
    m_pRenderCache = cache;
    return true;
}

void Font::destroy()
{
    // The scaled cache goes back to the same engine before the main cache does.
    if (m_pScaledCache != nullptr && m_pEngine != nullptr)
        m_pEngine->releaseFont(m_pScaledCache);
    m_pScaledCache = nullptr;
    m_nScaledFor = 0;
    if (m_pRenderCache != nullptr && m_pEngine != nullptr)
        m_pEngine->releaseFont(m_pRenderCache);
    m_pRenderCache = nullptr;
    m_pEngine = nullptr;
}

int Font::getCharHeight() const noexcept
{
    // A font without a cache reports a height of 10, with ascent and pixel size 0.
    return m_pRenderCache != nullptr ? m_pRenderCache->getCharHeight() : 10;
}

int Font::getAscent() const noexcept
{
    return m_pRenderCache != nullptr ? m_pRenderCache->getAscent() : 0;
}

int Font::getPixelSize() const noexcept
{
    return m_pRenderCache != nullptr ? m_pRenderCache->getPixelSize() : 0;
}

const DETAIL::FTCharBitmap* Font::getCharBitmap(unsigned code) const
{
    return m_pRenderCache != nullptr ? m_pRenderCache->getCharBitmap(code) : nullptr;
}

int Font::advancePixels(const DETAIL::FTCharBitmap* glyph) const noexcept
{
    if (glyph == nullptr)
        return 0;
    const FT_Pos advance = glyph->advance;
    switch (m_eRounding) {
    case kRoundNearest: {
        // Integer form of nearest-even on advance / 64.
        const FT_Pos whole = advance >> 6;
        const FT_Pos fraction = advance & 63;
        return int(fraction > 32 || (fraction == 32 && (whole & 1) != 0) ? whole + 1 : whole);
    }
    case kRoundDown:
        // Advance 400 (6.25 px): lround(5.75) gives 6; under kRoundUp, lround(6.75) gives 7.
        return int(std::lround(double(advance) / 64.0 - 0.5));
    case kRoundUp:
        return int(std::lround(double(advance) / 64.0 + 0.5));
    }
    return 0;
}

int Font::getCharWidth(unsigned code) const
{
    return advancePixels(getCharBitmap(code));
}

int Font::getStringWidth(GP::CharSequence<GP::WChar> text, int count) const
{
    if (m_pRenderCache == nullptr || text.ptr == nullptr || count == 0)
        return 0;
    // A negative count measures up to text.length, and a positive one caps it: count 3 on ten
    // units covers units 0 to 2. A surrogate pair split by that limit counts as two lone units.
    std::size_t end = text.length;
    if (count > 0 && std::size_t(count) < end)
        end = std::size_t(count);
    int width = 0;
    std::size_t units = 1;
    for (std::size_t i = 0; i < end; i += units) {
        const GP::WChar unit = text.ptr[i];
        if (unit == 0 || unit == kLineFeed)
            break;
        // A code with no glyph, and no glyph for '?' either, adds 0.
        width += advancePixels(m_pRenderCache->getCharBitmap(decodeAt(text.ptr, i, end, units)));
    }
    return width;
}

int Font::getCharPos(GP::CharSequence<GP::WChar> text, int x, bool roundDown) const
{
    // Any x at or left of 0 maps to index 0.
    if (x <= 0 || text.ptr == nullptr)
        return 0;
    int left = 0;
    std::size_t units = 1;
    std::size_t i = 0;
    for (; i < text.length; i += units) {
        const GP::WChar unit = text.ptr[i];
        if (unit == 0 || unit == kLineFeed)
            break;
        const int right = left + advancePixels(getCharBitmap(decodeAt(text.ptr, i, text.length, units)));
        // Glyph spanning 0..8 with x = 6: when not rounding down, 8 - 6 < 6 - 0, so the index
        // after the glyph is returned.
        if (right > x) {
            if (!roundDown && right - x < x - left)
                return int(i + units);
            return int(i);
        }
        left = right;
    }
    // An x past the text, or past its first NUL or line feed, gives the number of units walked so
    // far.
    return int(i);
}

void Font::renderChar(DeviceContext& target, int x, int y, const DETAIL::FTCharBitmap& glyph, Colour colour) const
{
    if (glyph.coverage == nullptr)
        return;
    // top counts rows above the baseline, so the mask's first row lands at y - top; any clipping
    // is left to the target.
    target.blendMask(glyph.coverage.get(), glyph.pitch, glyph.width, glyph.rows, x + glyph.left, y - glyph.top, colour);
}

void Font::blendClipped(DeviceContext& target, int x, int y, const DETAIL::FTCharBitmap& glyph, Colour colour,
                        const GP::Rect& clip)
{
    if (glyph.coverage == nullptr)
        return;
    const int gx = x + glyph.left;
    const int gy = y - glyph.top;
    // Glyph at (10, 20) clipped to a clip with left 13 and top 22: the mask starts at row 2,
    // column 3 and keeps the full pitch between rows.
    const GP::Rect r = GP::Rect{gx, gy, gx + glyph.width, gy + glyph.rows}.intersected(clip);
    if (r.isEmpty())
        return;
    const std::uint8_t* mask =
        glyph.coverage.get() + std::size_t(r.top - gy) * std::size_t(glyph.pitch) + (r.left - gx);
    target.blendMask(mask, glyph.pitch, r.width(), r.height(), r.left, r.top, colour);
}

DETAIL::FTRenderCache* Font::cacheForScale(int scale) const
{
    if (scale <= 1 || m_pRenderCache == nullptr)
        return m_pRenderCache;
    // m_nScaledFor is set before generating, so a failed attempt stays null and is not retried
    // until the scale changes.
    if (m_nScaledFor == scale)
        return m_pScaledCache;
    // Only one scaled cache is kept; a new scale releases the old one.
    if (m_pScaledCache != nullptr)
        m_pEngine->releaseFont(m_pScaledCache);
    m_pScaledCache = nullptr;
    m_nScaledFor = scale;
    DETAIL::FTFontData* data = m_pRenderCache->getFontData();
    const int size = m_pRenderCache->getPixelSize() * scale;
    // Without font data, or when the scaled size exceeds kMaxPixelSize, the cache stays null and
    // nothing is drawn at that scale.
    if (data != nullptr && size <= DETAIL::FreeType::kMaxPixelSize)
        m_pScaledCache = m_pEngine->generateFontFace(*data, size);
    return m_pScaledCache;
}

void Font::renderTextMultiline(DeviceContext& target, const GP::Rect& rect, GP::CharSequence<GP::WChar> text,
                               Colour colour, unsigned alignment, int lineSpacing) const
{
    const std::size_t length = lengthToNul(text);
    // Text ends at its first NUL, and a colour whose alpha byte is 0 draws nothing.
    if (m_pRenderCache == nullptr || length == 0 || rect.isEmpty() || (colour >> 24) == 0)
        return;
    const int scale = target.getScale();
    if (scale == 1) {
        // Drawing stays inside the rectangle and inside whatever the target allows; the
        // target's own clip is left alone.
        const GP::Rect clip = rect.intersected(target.getDrawableRect());
        if (!clip.isEmpty())
            renderLines(*m_pRenderCache, target, rect, clip, text.ptr, length, colour, alignment, lineSpacing);
        return;
    }
    DETAIL::FTRenderCache* cache = cacheForScale(scale);
    if (cache == nullptr)
        return;
    // Logical values are multiplied by the scale and clamped to plus or minus 2^29, so the product
    // always fits in an int.
    const auto device = [scale](int v) {
        return int(std::clamp<std::int64_t>(std::int64_t{v} * scale, -(1 << 29), 1 << 29));
    };
    const GP::Rect deviceRect{device(rect.left), device(rect.top), device(rect.right), device(rect.bottom)};
    const GP::Rect clip = deviceRect.intersected(target.getDeviceDrawableRect());
    if (!clip.isEmpty())
        renderLines(*cache, target, deviceRect, clip, text.ptr, length, colour, alignment, device(lineSpacing));
}

// Lays out and blends the lines in device pixels of the target with one face.
void Font::renderLines(DETAIL::FTRenderCache& cache, DeviceContext& target, const GP::Rect& rect, const GP::Rect& clip,
                       const GP::WChar* p, std::size_t length, Colour colour, unsigned alignment, int lineSpacing) const
{
    // Line feeds are counted first so that vertical alignment knows the block's height before any
    // line is drawn.
    std::int64_t feeds = 0;
    for (std::size_t i = 0; i < length; ++i)
        feeds += p[i] == kLineFeed ? 1 : 0;
    const std::int64_t lines = feeds + 1;
    const std::int64_t extra = std::int64_t(lineSpacing) * feeds;
    const std::int64_t height = cache.getCharHeight();
    const std::int64_t ascent = cache.getAscent();
    const std::int64_t step = height + lineSpacing;
    const std::int64_t rectWidth = rect.width();

    std::int64_t baseline;
    // Bottom alignment with bottom 100, height 16, ascent 12, two lines and spacing 4: extra 4
    // gives a baseline of 12 + 100 - 4 - 32 = 76, then 96 for the second line.
    if ((alignment & kAlignBottom) != 0)
        baseline = ascent + rect.bottom - extra - lines * height;
    else if ((alignment & kAlignTop) != 0)
        baseline = ascent + rect.top;
    else
        baseline = ascent + rect.top + (std::int64_t(rect.height()) - extra - lines * height) / 2;

    std::size_t start = 0;
    // Once a baseline passes the rectangle's bottom, the remaining lines are not drawn.
    while (baseline <= rect.bottom) {
        std::size_t end = start;
        while (end < length && p[end] != kLineFeed)
            ++end;

        // Lines wholly above the rectangle are skipped but still move the baseline.
        if (baseline + height >= rect.top) {
            std::int64_t x = rect.left;
            if ((alignment & kAlignLeft) == 0) {
                // Measuring stops once the line is known not to fit: it then starts at the left.
                std::int64_t width = 0;
                std::size_t units = 1;
                for (std::size_t i = start; i < end && width < rectWidth; i += units)
                    width += advancePixels(cache.getCharBitmap(decodeAt(p, i, end, units)));
                // Centring a width of 41 in 100 starts at left + (59 + 1) / 2 = left + 30.
                if (width < rectWidth)
                    x = (alignment & kAlignRight) != 0 ? rect.left + rectWidth - width
                                                       : rect.left + (rectWidth - width + 1) / 2;
            }
            std::size_t units = 1;
            // The pen stops at the right edge; blendClipped trims any glyph that crosses it.
            for (std::size_t i = start; i < end && x < rect.right; i += units) {
                const DETAIL::FTCharBitmap* glyph = cache.getCharBitmap(decodeAt(p, i, end, units));
                // A missing glyph draws nothing and does not move the pen.
                if (glyph == nullptr)
                    continue;
                blendClipped(target, int(x), int(baseline), *glyph, colour, clip);
                x += advancePixels(glyph);
            }
        }

        // The last line ends at the text's length; otherwise the next line starts past the line
        // feed.
        if (end >= length)
            break;
        start = end + 1;
        baseline += step;
    }
}

} // namespace KV::UIA
