#pragma once
// Fits a text into a pixel width for display.
//
// The default mode leaves every text as it is: a text too wide for its place is cut by the
// drawing clip, not here. The other modes shorten the text and mark the cut with an
// ellipsis ("…"): at the end (append), at the start (prepend), in the middle (shrink), or,
// for paths, by folding folders first (file name). A shortened result never measures more
// than the width; when not even the ellipsis fits, the result is empty.

#include "gp/src/Strings/String.h"

#include <functional>
#include <map>

namespace KV::UIA {

class Font;

class StringCropper
{
public:
    enum eMode : unsigned
    {
        kModeNone = 0,
        kModeAppend = 1,
        kModePrepend = 2,
        kModeFileName = 3, // 3 to 6 all crop as a file name
        kModeFileNameLast = 6,
        kModeShrink = 7, // anything above behaves like kModeNone
    };

    // Width in pixels of a whole text (up to its first line feed).
    using WidthFunction = std::function<int(GP::CharSequence<GP::WChar>)>;
    // Index of the character under pixel offset x, rounding down: the number of leading
    // units that fit in x pixels.
    using PositionFunction = std::function<int(GP::CharSequence<GP::WChar>, int)>;

    StringCropper() = default;

    void setMode(unsigned mode) noexcept { m_uMode = mode; }
    unsigned getMode() const noexcept { return m_uMode; }
    // False for the modes that hand every text back whole, so a caller can skip the copy.
    bool cropsText() const noexcept { return m_uMode >= kModeAppend && m_uMode <= kModeShrink; }

    // Measures with the font (advances summed, no length limit).
    GP::String cropString(GP::CharSequence<GP::WChar> text, const Font& font, int width);
    GP::String cropString(GP::CharSequence<GP::WChar> text, int width, const WidthFunction& widthOf,
                          const PositionFunction& positionOf);

    GP::String cropStringAppend(GP::CharSequence<GP::WChar> text, int width, const WidthFunction& widthOf,
                                const PositionFunction& positionOf) const;
    GP::String cropStringPrepend(GP::CharSequence<GP::WChar> text, int width, const WidthFunction& widthOf) const;
    GP::String cropStringShrink(GP::CharSequence<GP::WChar> text, int width, const WidthFunction& widthOf,
                                const PositionFunction& positionOf) const;
    // "/"-separated paths: a known leading folder is replaced by its alias ("~" for the home
    // folder), then folders after the first are folded into "…" from the left, and as a last
    // resort the name itself is shrunk.
    GP::String cropStringFileName(GP::CharSequence<GP::WChar> text, int width, const WidthFunction& widthOf,
                                  const PositionFunction& positionOf);

    // The folder aliases of the file-name mode. initFileNameAliasMap adds the user's home
    // folder as "~".
    static void initFileNameAliasMap();
    static void addAlias(const GP::String& folder, const GP::String& alias);
    static void clearAliases();

    static constexpr GP::WChar kEllipsis = 0x2026;

private:
    unsigned m_uMode = kModeNone;
    GP::String m_strFileName; // the file-name mode's working copy

    static std::map<GP::String, GP::String> s_mapSymbolicFolders;
};

} // namespace KV::UIA
