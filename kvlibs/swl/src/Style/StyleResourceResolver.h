#pragma once
// What a style sheet needs from the owner of fonts and pictures to build its derived
// "font" and "picture" properties. The resource manager implements it; the returned
// objects are borrowed and must live as long as the sheet's rules.

#include "gp/src/Strings/String.h"

#include <string>

namespace KV::UIA {
class Font;
class Picture;
class PictureProperties;
} // namespace KV::UIA

namespace KV::SWL {

class StyleResourceResolver
{
public:
    // A font as a rule describes it. Style bits: 1 bold, 2 italic, 4 underline, 8 the name
    // is a family to be mapped to a font file (rather than a file itself).
    struct tFontDescription
    {
        GP::String name; // a font file or, with style bit 8, a family; empty: by resource id
        int resId = 1;
        int size = 12;
        int style = 0;
        friend bool operator==(const tFontDescription&, const tFontDescription&) = default;
    };
    static constexpr int kStyleFamily = 8;

    virtual ~StyleResourceResolver() = default;
    // Null when the font cannot be had (the widget then falls back to the default font).
    virtual const UIA::Font* getFont(const tFontDescription& description) = 0;
    // Null when the picture cannot be had.
    virtual const UIA::Picture* getImage(const std::string& path, const UIA::PictureProperties& properties) = 0;
    // The same for a rule, whose picture may never be drawn: it may be read on first use
    // (UIA::Picture::ensureLoaded), so that reading a sheet decodes nothing.
    virtual const UIA::Picture* getPictureOnFirstUse(const std::string& path, const UIA::PictureProperties& properties)
    {
        return getImage(path, properties);
    }
};

} // namespace KV::SWL
