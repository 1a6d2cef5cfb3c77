#include "swl/src/Style/StyleSheet.h"

#include "gp/src/Storage/Stream.h"

namespace KV::SWL {

const char* const StyleSheet::s_pBasicStyleSheet =
    "* {\n"
    "    background-color:rgb(192, 192, 192);\n"
    "    background-border-color:rgb(128, 128, 128);\n"
    "    foreground-color:rgb(0, 0, 0);\n"
    "}\n"
    "*:down {\n"
    "    background-color:rgb(176, 176, 176);\n"
    "}\n"
    "*:over {\n"
    "    background-color:rgb(208, 208, 208);\n"
    "}\n"
    "Bar {\n"
    "    background-color:rgb(32, 32, 32);\n"
    "    /*margin:2; spacing:2;*/\n"
    "}\n";

bool StyleSheet::createDirect(GP::CharSequence<char> text, bool append)
{
    if (!append)
        clear();
    StyleParser parser;
    const auto view = text.view();
    const bool parsed = parser.processBuffer(view.data(), view.data() + view.size());
    return finish(parser, parsed);
}

bool StyleSheet::loadStream(GP::Stream& stream, bool append)
{
    if (!append)
        clear();
    StyleParser parser;
    const bool parsed = parser.processStream(stream);
    return finish(parser, parsed);
}

bool StyleSheet::finish(StyleParser& parser, bool parsed)
{
    m_bError = !parsed;
    m_error = parser.hasError() ? parser.getError() : StyleParser::tDiagnostic{};
    if (!parsed && !parser.hasError())
        m_error.message = "cannot read the style sheet";
    m_warnings = parser.getWarnings();
    if (parsed)
        addParsedRules(parser);
    return parsed;
}

void StyleSheet::addParsedRules(const StyleParser& parser)
{
    m_rules.insert(m_rules.end(), parser.getRules().begin(), parser.getRules().end());
}

} // namespace KV::SWL
