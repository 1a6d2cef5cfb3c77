#pragma once
// The attribute filters of one selector step: "[name]", "[name=value]", "[name^=value]"...
// A widget's own attributes are consulted first; a few names also answer from the widget
// itself (its class, style, id, orientation) when it has no attribute of that name.

#include "gp/src/Strings/String.h"

#include <map>
#include <string>

namespace KV::SWL {

class Widget;

class AttributeSelector
{
public:
    enum eRule
    {
        eRuleExists = 0,       // [name]
        eRuleContainsWord = 1, // [name~=value]
        eRuleEquals = 2,       // [name=value]
        eRuleBeginsWith = 3,   // [name^=value]
        eRuleEndsWith = 4,     // [name$=value]
        eRuleContains = 5,     // [name*=value]
    };

    // What a built-in attribute answers for one widget.
    struct tBuiltInValue
    {
        enum eKind
        {
            eKindNone, // the widget has no such attribute
            eKindBool,
            eKindString,
        };
        eKind kind = eKindNone;
        bool flag = false;
        GP::String text;
    };

    struct tDescriptor
    {
        const char* name; // null ends the table
        tBuiltInValue (*get)(const Widget& widget);
    };
    static const tDescriptor s_Descriptors[];

    void setAttribute(const std::string& name, eRule rule, const GP::String& value) { m_filters[name][rule] = value; }
    bool empty() const noexcept { return m_filters.empty(); }
    std::size_t size() const noexcept { return m_filters.size(); }
    bool doesApply(const Widget& widget) const;

private:
    std::map<std::string, std::map<eRule, GP::String>> m_filters;
};

} // namespace KV::SWL
