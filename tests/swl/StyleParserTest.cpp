// The style sheet language: one table of texts with the rules each gives (rendered in a
// compact form) or the place of its first error; then streams, the sheet's all-or-nothing
// behaviour and texts large enough to show that nothing grows faster than the input.

#include "gp/src/Storage/MemoryStream.h"
#include "swl/src/Style/StyleParser.h"
#include "swl/src/Style/StyleSheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace KV::SWL;

std::string renderValue(const Property& p)
{
    char buffer[32];
    switch (p.getUnit()) {
    case Property::eUnitPlain:
        if (const int* i = p.getIntValue())
            return std::to_string(*i);
        return "\"" + *p.getStringValue() + "\"";
    case Property::eUnitPixel:
        return std::to_string(*p.getIntValue()) + "px";
    case Property::eUnitPercent:
        std::snprintf(buffer, sizeof buffer, "%g%%", static_cast<double>(*p.getFloatValue()));
        return buffer;
    case Property::eUnitURL:
        return "url(" + *p.getStringValue() + ")";
    case Property::eUnitIdentifier:
        return *p.getStringValue();
    case Property::eUnitColor:
        std::snprintf(buffer, sizeof buffer, "#%08X", *p.getColorValue());
        return buffer;
    default:
        return "?";
    }
}

std::string renderStep(const StyleParser::tSimpleSelector& s)
{
    static const char* const s_ops[] = {"", "~=", "=", "^=", "$=", "*="};
    std::string out = s.typeName;
    if (!s.style.empty())
        out += "." + s.style;
    if (!s.id.empty())
        out += "#" + s.id;
    for (const auto& a : s.attributes)
        out += "[" + a.name + s_ops[a.rule] + a.value + "]";
    for (const auto& st : s.states)
        out += (st.negated ? ":!" : ":") + st.name;
    return out;
}

// "L<line> sel, sel { name=value; ... }" per rule, rules separated by " | ";
// "error L:C message" when the text does not parse.
std::string render(const std::string& text)
{
    StyleParser parser;
    if (!parser.processBuffer(text.data(), text.data() + text.size())) {
        const auto& e = parser.getError();
        EXPECT_TRUE(parser.getRules().empty());
        return "error " + std::to_string(e.line) + ":" + std::to_string(e.column) + " " + e.message;
    }
    std::string out;
    for (const auto& rule : parser.getRules()) {
        if (!out.empty())
            out += " | ";
        // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "L" + ...
        out += 'L';
        out += std::to_string(rule.line);
        out += ' ';
        for (std::size_t i = 0; i < rule.selectors.size(); ++i) {
            if (i)
                out += ", ";
            const auto& steps = rule.selectors[i].steps;
            for (std::size_t j = 0; j < steps.size(); ++j) {
                if (j)
                    out += steps[j].direct ? " :: " : " ";
                out += renderStep(steps[j]);
            }
        }
        out += " {";
        for (const auto& p : rule.properties)
            out += " " + p.getName() + "=" + renderValue(p) + ";";
        out += " }";
    }
    return out;
}

struct tCase
{
    std::string text;
    std::string expected;
};

TEST(StyleParserTest, LanguageTable)
{
    const std::string longName(100000, 'x');
    const std::string longDigits(100000, '7');
    const tCase cases[] = {
        // Empty and blank-only texts are empty sheets.
        {"", ""},
        {" \n\t/* only a comment */ // and another", ""},
        {"Button { margin: 2; }", "L1 Button { margin=2; }"},
        {"Label.x:!down {a:1}", "L1 Label.x:!down { a=1; }"},
        {"Label:!down.x {a:1}", "error 1:12 expected '{'"},
        {"*.Headline, Label#title { foreground-color: rgb(255,255,255) }",
         "L1 *.Headline, Label#title { foreground-color=#FFFFFFFF; }"},
        {"Bar {}", "error 1:6 expected a property name"},
        {"@define $c rgb(1,2,3); Label { foreground-color: $c; }\n@define $c 5;\nX { a: $c }",
         "L1 Label { foreground-color=#FF010203; } | L3 X { a=#FF010203; }"},
        // A use before the definition does not see it: the declaration is left out.
        {"X { a: $late; b: 1 } @define $late 2;", "L1 X { b=1; }"},
        // Channels past 255 are 255, as in other style languages; never a wrap.
        {"X { c: rgb(256, 0, 0); d: rgb( 300 ,1 , 2 ); e: rgba(0, 0, 0, 128); f: rgba(1, 999, 3, 4096) }",
         "L1 X { c=#FFFF0000; d=#FFFF0102; e=#80000000; f=#FF01FF03; }"},
        // Hex colours store the colour they name, opaque.
        {"X { a: #abc; b: #a0B1c2 }", "L1 X { a=#FFAABBCC; b=#FFA0B1C2; }"},
        {"X { a: #abcd }", "error 1:12 expected ';' or '}'"},
        {"X { a: #ab }", "error 1:8 expected a value"},
        {"Bar :: Label { a: 1 }\nBar::Label { a: 1 }\nBar Label { a: 1 }",
         "L1 Bar :: Label { a=1; } | L2 Bar :: Label { a=1; } | L3 Bar Label { a=1; }"},
        {"A B::C D { a: 1 }", "L1 A B :: C D { a=1; }"},
        {"X { a: 1 } // last line without a line break", "L1 X { a=1; }"},
        {"X { image: url( \"pics/a.png\" ) }", "L1 X { image=url(pics/a.png); }"},
        {"X { a: 50%; b: 50px; c: 50; d: -1.5e1%; e: \"q\\\"\\n\\x41\\101\"; f: left; g: -x-y; h: +3 }",
         "L1 X { a=50%; b=50px; c=50; d=-15%; e=\"q\"\nAA\"; f=left; g=-x-y; h=3; }"},
        {"X { a: 12abc }", "error 1:10 expected ';' or '}'"},
        {"Switcher<Knob>[value][kind=\"big one\"][n~=w][n^=b][n$=e][n*=c]:over { a: 1 }",
         "L1 Switcher<Knob>[value][kind=big one][n~=w][n^=b][n$=e][n*=c]:over { a=1; }"},
        {"#x { a: 1 }", "error 1:1 expected a selector"},
        {"X.1-a#-2 { a: 1; ; }", "error 1:18 expected a property name"},
        {"X { a: 1;; }", "error 1:10 expected a property name"},
        {"X { a: 1 b: 2 }", "error 1:10 expected ';' or '}'"},
        {"A , B { a: 1 }", "error 1:3 expected '{'"},
        {"\n\n  X\n {\ta\t:\t1\t}", "L3 X { a=1; }"},
        // Errors are placed at the offending character; a tab counts four columns.
        {"X {\n\ta: rgb(1, 2 3) }", "error 2:17 expected ','"},
        {"X { a: 1 } /* never closed", "error 1:12 unterminated comment"},
        {"X { a: \"never closed; }", "error 1:8 unterminated string"},
        {"X { a: url(\"p\" }", "error 1:16 expected ')'"},
        {"X { a: 2147483647; b: -2147483648 }", "L1 X { a=2147483647; b=-2147483648; }"},
        {"X { a: 2147483648 }", "error 1:8 number out of range"},
        {"X { a: \"\\x100\" }", "error 1:9 escape out of range"},
        {"@define c 1;", "error 1:9 expected '$'"},
        {"X { a: 1 } }", "error 1:12 expected a selector"},
        {std::string("X { a: 1 }\0", 11), "error 1:11 expected a selector"},
        // Very long tokens.
        {"X { " + longName + ": " + longName + " }", "L1 X { " + longName + "=" + longName + "; }"},
        {"X { a: " + longDigits + " }", "error 1:8 number out of range"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(render(c.text), c.expected) << "text: " << c.text.substr(0, 200);
}

TEST(StyleParserTest, BasicStyleSheetGivesItsFourRules)
{
    StyleSheet sheet;
    ASSERT_TRUE(sheet.createDirect(StyleSheet::s_pBasicStyleSheet, false));
    ASSERT_EQ(sheet.getRules().size(), 4u);
    std::string text = StyleSheet::s_pBasicStyleSheet;
    EXPECT_EQ(render(text),
              "L1 * { background-color=#FFC0C0C0; background-border-color=#FF808080; foreground-color=#FF000000; }"
              " | L6 *:down { background-color=#FFB0B0B0; } | L9 *:over { background-color=#FFD0D0D0; }"
              " | L12 Bar { background-color=#FF202020; }");
}

TEST(StyleParserTest, SheetKeepsOldRulesWhenAnAppendFailsAndReportsWhere)
{
    StyleSheet sheet;
    ASSERT_TRUE(sheet.createDirect("A { a: 1 }", false));
    EXPECT_FALSE(sheet.createDirect("B { b: 2 }\nC { c }", true));
    ASSERT_EQ(sheet.getRules().size(), 1u); // nothing of the failed text
    EXPECT_EQ(sheet.getError().line, 2);
    EXPECT_EQ(sheet.getError().column, 7);
    EXPECT_FALSE(sheet.createDirect("B { }", false));
    EXPECT_TRUE(sheet.getRules().empty());
    ASSERT_TRUE(sheet.createDirect("B { b: $none }", false));
    ASSERT_EQ(sheet.getWarnings().size(), 1u);
    EXPECT_EQ(sheet.getWarnings()[0].column, 8);
    EXPECT_FALSE(sheet.hasError());
}

TEST(StyleParserTest, StreamIsReadWholeFromTheStart)
{
    std::string text = "Bar { spacing: 2px }";
    KV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.init(KV::GP::IStorage::kAccessRead, text.data(), text.size()));
    char skip[4];
    stream.readRaw(skip, sizeof skip); // a stream not at its start is still read whole
    StyleSheet sheet;
    ASSERT_TRUE(sheet.loadStream(stream, false));
    ASSERT_EQ(sheet.getRules().size(), 1u);
    EXPECT_EQ(*sheet.getRules()[0].properties[0].getIntValue(), 2);
    EXPECT_EQ(sheet.getRules()[0].properties[0].getUnit(), Property::eUnitPixel);
}

// A storage that hands out at most a few bytes a read, as a pipe or a slow device may, and
// that may claim `missing` bytes more than it holds, as a file that shrank while read.
class TrickleStorage : public KV::GP::IStorage
{
public:
    explicit TrickleStorage(std::string text, std::size_t missing = 0) : m_text(std::move(text)), m_missing(missing)
    {
        m_eAccessMode = kAccessRead;
        m_eState = kStateGood;
    }
    std::size_t read(void* buffer, std::size_t length) override
    {
        const std::size_t n = std::min({length, std::size_t{7}, m_text.size() - m_pos});
        std::memcpy(buffer, m_text.data() + m_pos, n);
        m_pos += n;
        return n;
    }
    std::size_t write(const void*, std::size_t) override { return 0; }
    std::int64_t getPos64() const override { return static_cast<std::int64_t>(m_pos); }
    bool seek64(std::int64_t offset, eSeekMode mode) override
    {
        const std::int64_t end = static_cast<std::int64_t>(m_text.size() + m_missing);
        const std::int64_t base = mode == kSeekStart ? 0 : mode == kSeekEnd ? end : getPos64();
        m_pos = static_cast<std::size_t>(std::clamp<std::int64_t>(base + offset, 0, end));
        return true;
    }

private:
    std::string m_text;
    std::size_t m_missing;
    std::size_t m_pos = 0;
};

TEST(StyleParserTest, StreamsAreReadToTheirEndUpToTheSizeCap)
{
    // Short reads are not the end.
    TrickleStorage trickle("Bar { spacing: 2px }\nLabel { a: 1 }");
    KV::GP::Stream slow(&trickle);
    StyleSheet sheet;
    ASSERT_TRUE(sheet.loadStream(slow, false));
    EXPECT_EQ(sheet.getRules().size(), 2u);
    // Ending before its size said is a read error, not a text with zeros in it.
    TrickleStorage shrunk("Bar { spacing: 2px }", 5);
    KV::GP::Stream shrunkStream(&shrunk);
    EXPECT_FALSE(sheet.loadStream(shrunkStream, true));
    EXPECT_EQ(sheet.getError().message, "cannot read the style sheet");
    EXPECT_EQ(sheet.getRules().size(), 2u);

    // A sheet of exactly the cap is read; one byte more is refused as a sheet error before
    // it is parsed, and the rules already in place stay.
    std::string text = "Bar { spacing: 2px }";
    text.resize(StyleParser::kMaxSheetBytes, ' ');
    for (const auto& [size, accepted] : {std::pair{text.size(), true}, std::pair{text.size() + 1, false}}) {
        std::string sized = text;
        sized.resize(size, ' ');
        KV::GP::MemoryStream stream;
        ASSERT_TRUE(stream.init(KV::GP::IStorage::kAccessRead, sized.data(), sized.size()));
        EXPECT_EQ(sheet.loadStream(stream, true), accepted) << size;
        EXPECT_EQ(sheet.getRules().size(), 3u) << size; // the two read above and this one
        if (!accepted) {
            EXPECT_EQ(sheet.getError().message, "style sheet larger than 4 MiB");
            EXPECT_EQ(sheet.getError().offset, StyleParser::kMaxSheetBytes);
        }
    }
}

// Inputs that would take quadratic time in a naive backtracking parser; they must finish
// (the suite's time-out catches a regression) and fail or succeed as the language says.
TEST(StyleParserTest, PathologicalInputsParseInOnePass)
{
    const std::size_t n = 2000000;
    EXPECT_EQ(render("X { a: 1 } /*" + std::string(n, '*')).substr(0, 32), "error 1:12 unterminated comment");
    EXPECT_EQ(render("X { a: \"" + std::string(n, '\\')).substr(0, 31), "error 1:8 unterminated string");
    std::string deep;
    for (std::size_t i = 0; i < n / 4; ++i)
        deep += "A::";
    EXPECT_EQ(render(deep + "B { a: 1 }").substr(0, 10), "L1 A :: A ");
    EXPECT_EQ(render(std::string(n, '[')).substr(0, 6), "error ");
    std::string manyRules;
    for (int i = 0; i < 50000; ++i)
        manyRules += "A:over[x] { a: 1; b: rgb(1,2,3) }\n";
    StyleParser parser;
    ASSERT_TRUE(parser.processBuffer(manyRules.data(), manyRules.data() + manyRules.size()));
    EXPECT_EQ(parser.getRules().back().line, 50000);
}

} // namespace
