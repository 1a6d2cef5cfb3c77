#pragma once
// Typed reads of property values, the ranges they are held to, and the keyword vocabulary
// of alignments and colour roles. Every read takes the keyword "no" as the explicit zero
// of its type: found, but switched off.

#include "swl/src/Style/Property.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace KV::SWL {

enum eTextAlignment : int
{
    eTextCenter = 0,
    eTextRight = 1,
    eTextBottom = 0x10,
    eTextTop = 0x100,
    eTextLeft = 0x1000,
};

enum eRole : int
{
    eRoleBackground = 0,
    eRoleSelectionBackground = 1,
    eRoleForeground = 2,
    eRoleSelectionForeground = 3,
};

class PropertyValues
{
public:
    // Any int read from a sheet stays within this, so sums of margins, sizes and
    // displacements in layout cannot overflow.
    static constexpr int kMaxInt = 100000;
    // Sizes and margins cannot be negative either.
    static constexpr int kMaxSize = 32767;
    static constexpr int kMinFontSize = 1;
    static constexpr int kMaxFontSize = 1024;
    static constexpr int kMaxFixedBorder = 4096;
    static constexpr unsigned kMaxAnimations = 4096;

    // The six colour properties in their drawing-cache slots.
    static constexpr const char* s_ColorTags[6] = {
        "background-color",           "selection-background-color", "foreground-color",
        "selection-foreground-color", "background-border-color",    "foreground-border-color",
    };

    static int clampInt(int v) noexcept { return std::clamp(v, -kMaxInt, kMaxInt); }
    static int clampSize(int v) noexcept { return std::clamp(v, 0, kMaxSize); }

    // The value of p as T, for T = int, bool, std::uint32_t (colour), GP::Point,
    // const UIA::Font*, const UIA::Picture*. found false and defaultValue when p is null
    // or holds another kind.
    template <class T>
    static T read(const Property* p, T defaultValue, bool& found) noexcept
    {
        found = false;
        if (p == nullptr)
            return defaultValue;
        if constexpr (std::is_same_v<T, bool>) {
            if (const bool* b = p->getBoolValue()) {
                found = true;
                return *b;
            }
            return defaultValue;
        } else {
            if constexpr (std::is_same_v<T, int>) {
                if (const int* i = p->getIntValue()) {
                    found = true;
                    return clampInt(*i);
                }
            } else if constexpr (std::is_same_v<T, std::uint32_t>) {
                if (const std::uint32_t* c = p->getColorValue()) {
                    found = true;
                    return *c;
                }
            } else if constexpr (std::is_same_v<T, GP::Point>) {
                if (const GP::Point* pt = p->getPointValue()) {
                    found = true;
                    return GP::Point{clampInt(pt->x), clampInt(pt->y)};
                }
            } else if constexpr (std::is_same_v<T, const UIA::Font*>) {
                if (const auto* f = p->getFontValue()) {
                    found = true;
                    return *f;
                }
            } else {
                static_assert(std::is_same_v<T, const UIA::Picture*>, "no typed read for this type");
                if (const auto* pic = p->getPictureValue()) {
                    found = true;
                    return *pic;
                }
            }
            if (p->isNo()) {
                found = true;
                return T{};
            }
            return defaultValue;
        }
    }

    // "left" (also any other keyword and no rule), "right", "center".
    static int horizontalAlignment(const Property* p) noexcept
    {
        const std::string* s = p != nullptr ? p->getStringValue() : nullptr;
        if (s == nullptr || p->getUnit() != Property::eUnitIdentifier)
            return eTextLeft;
        if (*s == "right")
            return eTextRight;
        if (*s == "center")
            return eTextCenter;
        return eTextLeft;
    }
    // "top", "bottom", "center" (also no rule); another keyword gives eTextLeft, which
    // the drawing code treats as no vertical bit.
    static int verticalAlignment(const Property* p) noexcept
    {
        const std::string* s = p != nullptr ? p->getStringValue() : nullptr;
        if (s == nullptr || p->getUnit() != Property::eUnitIdentifier)
            return eTextCenter;
        if (*s == "top")
            return eTextTop;
        if (*s == "bottom")
            return eTextBottom;
        if (*s == "center")
            return eTextCenter;
        return eTextLeft;
    }
};

} // namespace KV::SWL
