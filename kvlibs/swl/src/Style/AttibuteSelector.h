#pragma once
// The comparison an attribute filter of a selector asks for. The parser records it; the
// cascade applies it when matching widgets.

namespace KV::SWL {

class AttibuteSelector
{
public:
    enum eRule
    {
        eRuleExists = 0,        // [name]
        eRuleContainsWord = 1,  // [name~=value]
        eRuleEquals = 2,        // [name=value]
        eRuleBeginsWith = 3,    // [name^=value]
        eRuleEndsWith = 4,      // [name$=value]
        eRuleContains = 5,      // [name*=value]
    };
};

} // namespace KV::SWL
