#pragma once
// One named style value as a rule gives it: the value, its kind, and how it was written.
// A Property is copied by value; font and picture pointers are borrowed from the resource
// manager, which keeps them alive for the life of the library.

#include "gp/src/Common/Rect.h"

#include <cstdint>
#include <string>
#include <variant>

namespace KV::UIA {
class Font;
class Picture;
} // namespace KV::UIA

namespace KV::SWL {

class Property
{
public:
    enum eUnit
    {
        eUnitPlain = 0,      // int (decimal) or byte string (quoted)
        eUnitPixel = 1,      // int followed by "px"
        eUnitPercent = 2,    // float followed by "%"
        eUnitURL = 3,        // byte string from url("...")
        eUnitIdentifier = 4, // byte string: a bare keyword
        eUnitColor = 5,      // unsigned 0xAARRGGBB
        eUnitFont = 6,       // derived "font"
        eUnitPicture = 7,    // derived "picture"
        eUnitPoint = 8,      // derived displacements
    };

    // The alternatives keep this order: code that switches on index() relies on it.
    using tValue =
        std::variant<float, std::uint32_t, int, std::string, const UIA::Font*, const UIA::Picture*, GP::Point>;

    Property() = default;
    Property(std::string name, tValue value, eUnit unit)
        : m_value(std::move(value)), m_name(std::move(name)), m_eUnit(unit)
    {}

    const std::string& getName() const noexcept { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    eUnit getUnit() const noexcept { return m_eUnit; }
    const tValue& getValue() const noexcept { return m_value; }
    void setValue(tValue value, eUnit unit)
    {
        m_value = std::move(value);
        m_eUnit = unit;
    }

    // Each gives null when the value is of another kind.
    const float* getFloatValue() const noexcept { return std::get_if<float>(&m_value); }
    const std::uint32_t* getColorValue() const noexcept { return std::get_if<std::uint32_t>(&m_value); }
    const int* getIntValue() const noexcept { return std::get_if<int>(&m_value); }
    const std::string* getStringValue() const noexcept { return std::get_if<std::string>(&m_value); }
    const UIA::Font* const* getFontValue() const noexcept { return std::get_if<const UIA::Font*>(&m_value); }
    const UIA::Picture* const* getPictureValue() const noexcept { return std::get_if<const UIA::Picture*>(&m_value); }
    const GP::Point* getPointValue() const noexcept { return std::get_if<GP::Point>(&m_value); }

    // The value read as a bool: a plain number (0 false, else true) or one of the keywords
    // yes, true, no, false. Null when the value is no bool (pixels, colours, quoted text,
    // other keywords). The pointer is to one of two constants, never to a temporary.
    const bool* getBoolValue() const noexcept;
    // The keyword "no": every typed read takes it as an explicit zero.
    bool isNo() const noexcept
    {
        const std::string* s = getStringValue();
        return s != nullptr && m_eUnit == eUnitIdentifier && *s == "no";
    }

    friend bool operator==(const Property&, const Property&) = default;

private:
    tValue m_value;
    std::string m_name;
    eUnit m_eUnit = eUnitPlain;
};

} // namespace KV::SWL
