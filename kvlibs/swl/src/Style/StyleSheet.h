#pragma once
// A set of style rules filled from style sheet text: a string, or a stream such as an
// opened resource file. A text that does not parse adds nothing: the sheet keeps its old
// rules when appending and is left empty otherwise, and the first error stays available
// for the caller to report.
//
// s_pBasicStyleSheet is the built-in look, used until a named style sheet replaces it.

#include "gp/src/Strings/CharSequence.h"
#include "swl/src/Style/StyleParser.h"

#include <vector>

namespace KV::GP {
class Stream;
}

namespace KV::SWL {

class StyleSheet
{
public:
    static const char* const s_pBasicStyleSheet;

    StyleSheet() = default;

    // Parses text (unless append, the old rules go first). True when it parsed.
    bool createDirect(GP::CharSequence<char> text, bool append);
    // The same with the whole content of a stream.
    bool loadStream(GP::Stream& stream, bool append);
    // Appends the rules of a successful parse, in text order.
    void addParsedRules(const StyleParser& parser);
    void clear() { m_rules.clear(); }

    const std::vector<StyleParser::tRule>& getRules() const noexcept { return m_rules; }
    // The first error of the last failed parse; hasError() false after a good one.
    bool hasError() const noexcept { return m_bError; }
    const StyleParser::tDiagnostic& getError() const noexcept { return m_error; }
    const std::vector<StyleParser::tDiagnostic>& getWarnings() const noexcept { return m_warnings; }

private:
    bool finish(StyleParser& parser, bool parsed);

    std::vector<StyleParser::tRule> m_rules;
    std::vector<StyleParser::tDiagnostic> m_warnings;
    StyleParser::tDiagnostic m_error;
    bool m_bError = false;
};

} // namespace KV::SWL
