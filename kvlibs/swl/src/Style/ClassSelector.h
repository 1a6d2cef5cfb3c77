#pragma once
// The identity part of one selector step: class, style name, id and attribute filters;
// an empty part matches anything.

#include "gp/src/Strings/String.h"
#include "swl/src/Style/AttributeSelector.h"

#include <string>

namespace KV::SWL {

class Widget;

class ClassSelector
{
public:
    GP::String m_strClass;
    std::string m_strStyle;
    GP::String m_strId;
    AttributeSelector m_attributes;

    // Id, style and class (in this order), then the attribute filters when asked for.
    bool doesApply(const Widget& widget, bool withAttributes) const;
    // An empty class, the same class id, or the name of a template ("Switcher" for
    // "Switcher<Foo>"). Derived classes are not related to their bases here.
    bool doesClassIDapply(const GP::String& classId) const;
    std::uint32_t getSpecifity() const noexcept;
};

} // namespace KV::SWL
