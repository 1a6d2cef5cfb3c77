#pragma once
// A font at one pixel size: measures UTF-16 text and draws it into a DeviceContext.
//
// A Font is a handle on a render cache (one FreeType face at one size with its glyphs),
// shared with every other Font of the same file and size through the engine that loaded it.
// A Font that failed to load is empty: it measures every text as 0, draws nothing and
// reports a character height of 10, so a missing or broken font file never stops painting.
//
// Text is measured and drawn up to the first NUL or line feed of a line; surrogate pairs
// count as one character of two units (indices and counts are in UTF-16 units).
//
// Measuring is in units (the font's own size). On a target of scale S the text is laid out
// and rasterised by FreeType at S times the size, in the target's device pixels, inside the
// rectangle scaled by S: as sharp as text of that size, where the same text at scale 1 is.

#include "uia/src/Drawing/DeviceContext.h"
#include "uia/src/Fonts/FTCharBitmap.h"

#include "gp/src/Common/Rect.h"
#include "gp/src/Storage/Stream.h"
#include "gp/src/Strings/String.h"

namespace KV::UIA {

namespace DETAIL {
class FreeType;
class FTRenderCache;
} // namespace DETAIL

class Font
{
public:
    // Alignment bits of renderTextMultiline. Without a horizontal bit the text is centred
    // horizontally, without a vertical bit vertically; left wins over right, bottom over top.
    enum eAlignment : unsigned
    {
        kAlignRight = 0x1,
        kAlignBottom = 0x10,
        kAlignTop = 0x100,
        kAlignLeft = 0x1000,
    };

    // How a glyph advance (26.6) becomes whole pixels.
    enum eRounding
    {
        kRoundDown = 0,    // round(a - 0.5)
        kRoundNearest = 1, // nearest, ties to even: every font of the program
        kRoundUp = 2,      // round(a + 0.5)
    };

    // Style flags as the style sheet builds them.
    static constexpr unsigned kFlagBold = 0x1;
    static constexpr unsigned kFlagItalic = 0x2;
    static constexpr unsigned kFlagUnderline = 0x4;
    static constexpr unsigned kFlagFamily = 0x8; // the name is a family name, not a file

    struct CreateData
    {
        GP::String strFileName;   // file name, or family name with kFlagFamily
        unsigned uResourceId = 0; // 0 for none
        int nSize = 12;           // pixels
        unsigned uFlags = 0;
        DETAIL::FreeType* pEngine = nullptr; // null: the user-interface thread's engine
    };

    Font() = default;
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Library start and stop. globalInit is false when the library was started already;
    // globalDeinit frees the shared engine's fonts, so every Font using it must be gone.
    static bool globalInit();
    static void globalDeinit();

    // By resource id through the bundle's font table; with kFlagFamily and a name, by family
    // name (the id may then be 0). False when this font is loaded already or nothing could be
    // loaded.
    bool create(const CreateData& data);
    // From the whole rest of a stream (a font file), cached under data.strFileName.
    bool create(GP::Stream& stream, const CreateData& data);
    void destroy();
    bool isValid() const noexcept { return m_pRenderCache != nullptr; }

    int getCharHeight() const noexcept; // 10 when empty
    int getAscent() const noexcept;     // 0 when empty
    int getPixelSize() const noexcept;  // 0 when empty
    void setRoundingMode(eRounding mode) noexcept { m_eRounding = mode; }
    eRounding getRoundingMode() const noexcept { return m_eRounding; }

    // The sum of the advances up to the first NUL, the first line feed, the end of the
    // sequence or `count` units, whichever comes first; a negative count means no limit.
    int getStringWidth(GP::CharSequence<GP::WChar> text, int count = -1) const;
    // The unit index of the character under horizontal offset x of the first line. With
    // roundDown the character whose cell holds x; otherwise the nearer character boundary.
    // At or beyond the end of the line: the length of the line.
    int getCharPos(GP::CharSequence<GP::WChar> text, int x, bool roundDown) const;
    // The advance of one code point in pixels (0 without a glyph).
    int getCharWidth(unsigned code) const;

    // The cached glyph of a code point, or null (empty font, or not even '?' renders).
    const DETAIL::FTCharBitmap* getCharBitmap(unsigned code) const;

    // Blends one glyph with its pen position at (x, y) on the baseline, in device pixels of
    // the target from its origin (drawing coordinates at scale 1), clipped by the target.
    void renderChar(DeviceContext& target, int x, int y, const DETAIL::FTCharBitmap& glyph, Colour colour) const;
    // Draws the lines of `text` into `rect` (clipped to it and to the target's clip), aligned
    // as the eAlignment bits say, with `lineSpacing` extra pixels between lines.
    void renderTextMultiline(DeviceContext& target, const GP::Rect& rect, GP::CharSequence<GP::WChar> text,
                             Colour colour, unsigned alignment, int lineSpacing) const;

    DETAIL::FreeType* getEngine() const noexcept { return m_pEngine; }
    // The engine of the user-interface thread (made on first use).
    static DETAIL::FreeType& getSharedEngine();

private:
    int advancePixels(const DETAIL::FTCharBitmap* glyph) const noexcept;
    // The face at `scale` times this font's size (this font's own at 1), made on first use;
    // null when it cannot be made.
    DETAIL::FTRenderCache* cacheForScale(int scale) const;
    void renderLines(DETAIL::FTRenderCache& cache, DeviceContext& target, const GP::Rect& rect, const GP::Rect& clip,
                     const GP::WChar* p, std::size_t length, Colour colour, unsigned alignment, int lineSpacing) const;
    // Blends the part of a glyph inside `clip` (drawing coordinates).
    static void blendClipped(DeviceContext& target, int x, int y, const DETAIL::FTCharBitmap& glyph, Colour colour,
                             const GP::Rect& clip);

    DETAIL::FreeType* m_pEngine = nullptr;
    DETAIL::FTRenderCache* m_pRenderCache = nullptr;
    // The face of the last other scale drawn at (a window moves between screens rarely).
    mutable DETAIL::FTRenderCache* m_pScaledCache = nullptr;
    mutable int m_nScaledFor = 0;
    eRounding m_eRounding = kRoundNearest;

    static bool s_bInit;
    static DETAIL::FreeType* s_threadGUIFreeType;
};

} // namespace KV::UIA
