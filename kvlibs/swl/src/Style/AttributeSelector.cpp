/*
 * Decides whether a widget passes every attribute filter of one selector step. A filter name is
 * answered first by the widget's own attribute, compared as text; failing that, by the
 * s_Descriptors table, whose getters read class, style, id or orientation from the widget and say
 * whether the value is text or a flag.
 */
#include "swl/src/Style/AttributeSelector.h"

#include "swl/src/Controls/Slider.h"
#include "swl/src/Layout/Bar.h"
#include "swl/src/Widget/Widget.h"

namespace KV::SWL {

namespace {

using tValue = AttributeSelector::tBuiltInValue;

tValue stringValue(const GP::String& text)
{
    tValue v;
    v.kind = tValue::eKindString;
    v.text = text;
    return v;
}

tValue getClassValue(const Widget& w)
{
    return stringValue(w.getClass());
}
tValue getStyleValue(const Widget& w)
{
    return stringValue(GP::StringASCII(w.getStyle()));
}
tValue getIdValue(const Widget& w)
{
    return stringValue(w.getId());
}

// Only bars and sliders answer; any other widget gets eKindNone, so an isHorizontal filter never
// matches it.
tValue isHorizontalValue(const Widget& w)
{
    tValue v;
    if (const auto* bar = dynamic_cast<const Bar*>(&w)) {
        v.kind = tValue::eKindBool;
        v.flag = bar->isHorizontal();
    } else if (const auto* slider = dynamic_cast<const Slider*>(&w)) {
        v.kind = tValue::eKindBool;
        v.flag = slider->isHorizontal();
    }
    return v;
}

bool testString(std::u16string_view value, AttributeSelector::eRule rule, std::u16string_view expected)
{
    switch (rule) {
    case AttributeSelector::eRuleExists:
        return true;
    case AttributeSelector::eRuleEquals:
        return value == expected;
    case AttributeSelector::eRuleBeginsWith:
        return value.starts_with(expected);
    case AttributeSelector::eRuleEndsWith:
        return value.ends_with(expected);
    case AttributeSelector::eRuleContains:
    case AttributeSelector::eRuleContainsWord:
        return value.find(expected) != std::u16string_view::npos;
    }
    return false;
}

// Apart from eRuleExists the rule is ignored and the flag is compared with the expected text:
// "true" or "yes" means true and anything else false, so [isHorizontal=1] matches only a vertical
// bar or slider.
bool testBool(bool value, AttributeSelector::eRule rule, std::u16string_view expected)
{
    if (rule == AttributeSelector::eRuleExists)
        return true;
    const bool wanted = expected == u"true" || expected == u"yes";
    return value == wanted;
}

} // namespace

const AttributeSelector::tDescriptor AttributeSelector::s_Descriptors[] = {
    {"getClass", &getClassValue},         {"getStyle", &getStyleValue}, {"getId", &getIdValue},
    {"isHorizontal", &isHorizontalValue}, {nullptr, nullptr},
};

bool AttributeSelector::doesApply(const Widget& widget) const
{
    // Filters are all required: the first failing test rejects the widget.
    for (const auto& [name, tests] : m_filters) {
        if (const GP::String* own = widget.getAttribute(name)) {
            for (const auto& [rule, expected] : tests) {
                if (!testString(own->view(), rule, expected.view()))
                    return false;
            }
            continue;
        }
        const tDescriptor* d = s_Descriptors;
        // Linear search up to the null-named sentinel; a name neither the widget nor the table
        // knows fails the filter.
        while (d->name != nullptr && name != d->name)
            ++d;
        if (d->name == nullptr)
            return false;
        const tBuiltInValue v = d->get(widget);
        // A widget the getter does not cover fails even a plain [name] filter.
        if (v.kind == tBuiltInValue::eKindNone)
            return false;
        for (const auto& [rule, expected] : tests) {
            const bool ok = v.kind == tBuiltInValue::eKindBool ? testBool(v.flag, rule, expected.view())
                                                               : testString(v.text.view(), rule, expected.view());
            if (!ok)
                return false;
        }
    }
    return true;
}

} // namespace KV::SWL
