/*
 * Reads a property's value as a bool, taking plain numbers and four bare keywords.
 */
#include "swl/src/Style/Property.h"

namespace KV::SWL {

const bool* Property::getBoolValue() const noexcept
{
    // Static, so the returned pointer outlives the call.
    static const bool s_bValues[2] = {false, true};
    if (m_eUnit == eUnitPlain) {
        if (const int* i = getIntValue())
            return &s_bValues[*i != 0 ? 1 : 0];
        if (const std::uint32_t* u = getColorValue())
            return &s_bValues[*u != 0 ? 1 : 0];
    }
    // Only bare keywords count: a quoted "yes" has the plain unit and holds no int, so it gives
    // null.
    if (m_eUnit == eUnitIdentifier) {
        if (const std::string* s = getStringValue()) {
            if (*s == "yes" || *s == "true")
                return &s_bValues[1];
            if (*s == "no" || *s == "false")
                return &s_bValues[0];
        }
    }
    return nullptr;
}

} // namespace KV::SWL
