#pragma once
// Turns style sheet text into rules: each rule has its selectors, as parsed structures
// (matching them against widgets is the cascade's job), and its declarations as typed
// properties. The parser is hand-written recursive descent over the bytes of the text; no
// production calls itself, so input cannot drive the stack deep, and every production scans
// a bounded number of times, so the time stays linear in the length of the text.
//
// A text either parses completely or yields no rules at all; the position and a short
// description of the first error are kept for whoever wants to show them.

#include "swl/src/Style/AttributeSelector.h"
#include "swl/src/Style/Property.h"

#include <cstddef>
#include <string>
#include <vector>

namespace KV::GP {
class Stream;
}

namespace KV::SWL {

class StyleParser
{
public:
    // ":name" (negated false) or ":!name" (negated true).
    struct tState
    {
        bool negated = false;
        std::string name;
        friend bool operator==(const tState&, const tState&) = default;
    };

    // "[name]", "[name=value]", "[name~=value]" and so on; without an operator the rule is
    // eRuleExists and the value empty.
    struct tAttribute
    {
        std::string name;
        AttributeSelector::eRule rule = AttributeSelector::eRuleExists;
        std::string value;
        friend bool operator==(const tAttribute&, const tAttribute&) = default;
    };

    // One step of a selector: "Type.style#id[...]:state".
    struct tSimpleSelector
    {
        std::string typeName; // "Label", "Switcher<Foo>" or "*"
        std::string style;    // after "."; empty when absent
        std::string id;       // after "#"; empty when absent
        std::vector<tState> states;
        std::vector<tAttribute> attributes;
        bool direct = false; // the combinator in front of this step was "::" (immediate child)
        friend bool operator==(const tSimpleSelector&, const tSimpleSelector&) = default;
    };

    // One comma-separated selector: its steps, leftmost (outermost ancestor) first, so the
    // last step is the subject.
    struct tSelector
    {
        std::vector<tSimpleSelector> steps;
        int line = 0; // where the selector starts
    };

    struct tRule
    {
        std::vector<tSelector> selectors; // in text order
        std::vector<Property> properties; // in text order
        int line = 0;                     // where the rule's first selector starts
    };

    // A place in the text: byte offset, line from 1, column from 1 (a tab counts 4).
    struct tDiagnostic
    {
        std::size_t offset = 0;
        int line = 0;
        int column = 0;
        std::string message;
    };

    StyleParser() = default;

    // No skin's sheet comes near this; a larger file is refused before it is read whole.
    static constexpr std::size_t kMaxSheetBytes = std::size_t{4} << 20;

    // Reads the whole stream from its start and parses it. False when the stream cannot be
    // read (an error "cannot read the style sheet" at line 0), holds more than
    // kMaxSheetBytes (an error "style sheet larger than 4 MiB" at line 0, offset
    // kMaxSheetBytes), or the text does not parse.
    bool processStream(GP::Stream& stream);
    // True when the whole text parsed; its rules are then appended to getRules(). On failure
    // no rule is added and getError() says where and why.
    bool processBuffer(const char* begin, const char* end);

    const std::vector<tRule>& getRules() const noexcept { return m_rules; }
    std::vector<tRule> takeRules() noexcept { return std::move(m_rules); }

    bool hasError() const noexcept { return m_bError; }
    // The first error of the last failed parse (offset of the offending byte).
    const tDiagnostic& getError() const noexcept { return m_error; }
    // Every error of the last failed parse in text order: after each, the text is checked
    // again from the end of the rule that failed. Empty after a successful parse.
    const std::vector<tDiagnostic>& getErrors() const noexcept { return m_errors; }
    std::size_t getErrorOffset() const noexcept { return m_error.offset; }
    int getErrorLine() const noexcept { return m_error.line; }
    // Uses of undefined constants: the text still parses, the declaration is left out.
    const std::vector<tDiagnostic>& getWarnings() const noexcept { return m_warnings; }

private:
    class tValidator;

    std::vector<tRule> m_rules;
    std::vector<tDiagnostic> m_warnings;
    std::vector<tDiagnostic> m_errors;
    tDiagnostic m_error;
    bool m_bError = false;
};

} // namespace KV::SWL
