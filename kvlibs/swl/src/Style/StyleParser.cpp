/*
 * Parses style sheet text into rules of selectors and declarations by recursive descent over a
 * byte range, substituting @define constants as values are read. tValidator holds the cursor and
 * all parse state: each production advances the cursor when it matches and restores it when it
 * fails, and the farthest failure with its message becomes the error. processBuffer runs
 * parseSheet and, on failure, alternates skipFailedRule and parseSheet to report one diagnostic
 * per failed rule before refusing the whole sheet; only a clean parse appends its rules.
 * processStream reads a whole storage into memory, bounded by kMaxSheetBytes, and hands it to
 * processBuffer.
 */
#include "swl/src/Style/StyleParser.h"

#include "gp/src/Storage/IStorage.h"
#include "gp/src/Storage/Stream.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>

namespace KV::SWL {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
// ASCII letters only, so any byte of a multi-byte UTF-8 character ends an identifier.
bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isNameChar(char c)
{
    return isAlpha(c) || isDigit(c) || c == '_' || c == '-';
}
// The value of a hex digit, or -1, so callers stop on a negative result.
int hexDigit(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// The working state of one parse. Every production either matches and advances m_p, or
// fails and leaves m_p where it was. Failures that say what was expected are recorded at
// the farthest position reached, which is where the text stopped making sense; the first
// message recorded at a position wins, so a specific one ("unterminated comment") is not
// replaced by the generic expectation that fails there next.
class StyleParser::tValidator
{
public:
    tValidator(const char* begin, const char* end) : m_begin(begin), m_end(end), m_p(begin) {}

    bool parseSheet()
    {
        // An empty text is a valid sheet with no rules.
        if (m_p == m_end)
            return true;
        blank();
        for (;;) {
            // Each pass tries a rule first and, at the same place, a constant definition;
            // ruleBlock ends with blank, so the next pass starts on real text.
            const char* save = m_p;
            tRule rule;
            if (ruleBlock(rule)) {
                m_rules.push_back(std::move(rule));
                continue;
            }
            // Back to where the rule attempt began before @define is tried.
            m_p = save;
            blank();
            if (constantDefinition()) {
                blank();
                continue;
            }
            // Neither form matched here; whatever follows must be the end of the text.
            m_p = save;
            break;
        }
        blank();
        if (m_p == m_end)
            return true;
        fail(m_p, "expected a selector or \"@define\"");
        return false;
    }

    // After parseSheet failed: moves past the rule that failed, to just after the first '}'
    // at or beyond the error that is not inside a comment or a string, and forgets the
    // error, so that parseSheet can go on with the next rule. False when nothing is left
    // that could be a rule (no such '}', or a comment or string that never closes).
    bool skipFailedRule()
    {
        // m_p is where parseSheet stopped, at the start of the failed rule. The scan skips
        // comments and strings so that a brace inside them does not end the rule.
        const char* q = m_p;
        while (q != m_end) {
            if (m_end - q >= 2 && q[0] == '/' && q[1] == '*') {
                q += 2;
                while (q + 1 < m_end && !(q[0] == '*' && q[1] == '/'))
                    ++q;
                // A block comment that never closes leaves nothing that could be a rule.
                if (q + 1 >= m_end)
                    return false;
                q += 2;
            } else if (m_end - q >= 2 && q[0] == '/' && q[1] == '/') {
                while (q != m_end && *q != '\n')
                    ++q;
            } else if (*q == '"') {
                // A backslash skips the byte after it, so an escaped quote does not end the
                // string.
                for (++q; q != m_end && *q != '"'; ++q)
                    if (*q == '\\' && q + 1 != m_end)
                        ++q;
                if (q == m_end)
                    return false;
                ++q;
            } else if (*q == '}' && q >= m_pFarthest) {
                m_p = q + 1;
                // The failure is forgotten so that the next parseSheet records its own;
                // processBuffer reports what is set after each failed pass.
                m_pFarthest = nullptr;
                m_pMessage = "";
                return true;
            } else {
                ++q;
            }
        }
        return false;
    }

    std::vector<tRule> m_rules;
    std::vector<std::pair<const char*, std::string>> m_warnings;
    const char* m_pFarthest = nullptr;
    const char* m_pMessage = "";
    const char* m_begin;

private:
    void fail(const char* at, const char* message)
    {
        // Farther wins and the first at a position stays: fail(p+5, "expected ':'") then fail(p+5,
        // "expected a value") keeps the first message, while fail(p+7, ...) replaces it.
        if (m_pFarthest == nullptr || at > m_pFarthest) {
            m_pFarthest = at;
            m_pMessage = message;
        }
    }

    bool atEnd() const { return m_p == m_end; }
    bool peek(char c) const { return m_p != m_end && *m_p == c; }
    bool accept(char c)
    {
        if (!peek(c))
            return false;
        ++m_p;
        return true;
    }
    // A plain prefix match with no word boundary: accept("rgb") also consumes the front of "rgbx".
    bool accept(const char* literal)
    {
        const std::size_t n = std::strlen(literal);
        if (static_cast<std::size_t>(m_end - m_p) < n || std::memcmp(m_p, literal, n) != 0)
            return false;
        m_p += n;
        return true;
    }
    bool expect(char c, const char* message)
    {
        if (accept(c))
            return true;
        fail(m_p, message);
        return false;
    }

    // Whitespace and comments. A block comment without its end is left unconsumed, so the
    // text fails right there.
    void blank()
    {
        for (;;) {
            if (m_p == m_end)
                return;
            if (isSpace(*m_p)) {
                ++m_p;
                continue;
            }
            if (m_end - m_p >= 2 && m_p[0] == '/' && m_p[1] == '*') {
                // This comment start was already found open, so it fails at once without scanning
                // to the end again. Without this, backtracking over the same text would repeat the
                // scan.
                if (m_p == m_pOpenComment) {
                    fail(m_p, "unterminated comment");
                    return;
                }
                const char* q = m_p + 2;
                while (q + 1 < m_end && !(q[0] == '*' && q[1] == '/'))
                    ++q;
                if (q + 1 >= m_end) {
                    // Remembered so that backtracking does not rescan the rest of the text.
                    m_pOpenComment = m_p;
                    fail(m_p, "unterminated comment");
                    return;
                }
                m_p = q + 2;
                continue;
            }
            if (m_end - m_p >= 2 && m_p[0] == '/' && m_p[1] == '/') {
                // The comment stops before its newline, which the next pass takes as whitespace;
                // with no newline, the rest of the text is comment.
                const char* q =
                    static_cast<const char*>(std::memchr(m_p + 2, '\n', static_cast<std::size_t>(m_end - m_p - 2)));
                m_p = q ? q : m_end;
                continue;
            }
            return;
        }
    }

    // An optional '-', then a letter or '_', then name characters: "-foo" and "_x1" match, "-1"
    // and "--x" do not. With a null out, it only advances.
    bool identifier(std::string* out)
    {
        const char* start = m_p;
        const char* q = m_p;
        if (q != m_end && *q == '-')
            ++q;
        if (q == m_end || !(isAlpha(*q) || *q == '_'))
            return false;
        ++q;
        while (q != m_end && isNameChar(*q))
            ++q;
        m_p = q;
        if (out)
            out->assign(start, q);
        return true;
    }

    // Unlike identifier, this may start with a digit or a dash, so "#1" gives the id "1".
    bool nameChars(std::string& out)
    {
        const char* start = m_p;
        while (m_p != m_end && isNameChar(*m_p))
            ++m_p;
        if (m_p == start)
            return false;
        out.assign(start, m_p);
        return true;
    }

    // Backslash escapes as in C: the named ones, octal (up to three digits) and hex (\x and
    // any number of digits); the value must fit in a byte. Any other escaped character
    // stands for itself.
    bool quotedString(std::string& out)
    {
        const char* start = m_p;
        if (!accept('"'))
            return false;
        // This quote was already found without its end, so it fails without rescanning.
        if (start == m_pOpenString) {
            m_p = start;
            fail(start, "unterminated string");
            return false;
        }
        std::string text;
        while (m_p != m_end && *m_p != '"') {
            if (*m_p != '\\') {
                text.push_back(*m_p++);
                continue;
            }
            ++m_p;
            // A backslash as the last byte: the loop ends and the string is reported unterminated.
            if (m_p == m_end)
                break;
            const char c = *m_p++;
            switch (c) {
            case 'b':
                text.push_back('\b');
                break;
            case 't':
                text.push_back('\t');
                break;
            case 'n':
                text.push_back('\n');
                break;
            case 'f':
                text.push_back('\f');
                break;
            case 'r':
                text.push_back('\r');
                break;
            case 'v':
                text.push_back('\v');
                break;
            case 'a':
                text.push_back('\a');
                break;
            case 'x': {
                unsigned value = 0;
                const char* digits = m_p;
                // Any number of hex digits, stopped as soon as the value passes a byte: "\x0041"
                // gives 0x41, and "\x100" fails on its third digit.
                while (m_p != m_end && hexDigit(*m_p) >= 0) {
                    value = value * 16 + static_cast<unsigned>(hexDigit(*m_p++));
                    if (value > 0xFF) {
                        // digits - 2 points at the backslash.
                        fail(digits - 2, "escape out of range");
                        m_p = start;
                        return false;
                    }
                }
                if (m_p == digits) {
                    fail(digits - 2, "bad escape");
                    m_p = start;
                    return false;
                }
                text.push_back(static_cast<char>(value));
                break;
            }
            default:
                // Up to three octal digits: "\101" is 65. Two digits give at most 63, so only a
                // third digit can exceed 0xFF, as in "\777" (511). That is why m_p - 4 is exactly
                // the backslash.
                if (c >= '0' && c <= '7') {
                    unsigned value = static_cast<unsigned>(c - '0');
                    for (int i = 0; i < 2 && m_p != m_end && *m_p >= '0' && *m_p <= '7'; ++i)
                        value = value * 8 + static_cast<unsigned>(*m_p++ - '0');
                    if (value > 0xFF) {
                        fail(m_p - 4, "escape out of range");
                        m_p = start;
                        return false;
                    }
                    text.push_back(static_cast<char>(value));
                } else {
                    // Any other escaped byte stands for itself, which covers \" and \\.
                    text.push_back(c);
                }
            }
        }
        if (m_p == m_end) {
            // Remembered so that later attempts at this quote fail at once.
            m_pOpenString = start;
            fail(start, "unterminated string");
            m_p = start;
            return false;
        }
        ++m_p;
        out = std::move(text);
        return true;
    }

    // Optional sign and decimal digits; a value that does not fit does not match.
    bool integer(int& out, bool allowSign)
    {
        const char* start = m_p;
        const char* q = m_p;
        if (allowSign && q != m_end && (*q == '+' || *q == '-'))
            ++q;
        const char* digits = q;
        while (q != m_end && isDigit(*q))
            ++q;
        if (q == digits)
            return false;
        long long value = 0;
        for (const char* d = digits; d != q; ++d) {
            value = value * 10 + (*d - '0');
            // The bound stops the sum long before long long could overflow. INT_MAX + 1 is let
            // through for the negative side: "-2147483648" becomes INT_MIN, while "2147483648"
            // passes here and fails below.
            if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1) {
                fail(start, "number out of range");
                return false;
            }
        }
        // With allowSign false, a leading '-' has no digits after start, so it never reaches this
        // point.
        if (*start == '-')
            value = -value;
        // An out-of-range number fails the whole value with this message; the "expected a value"
        // that value() records later at the same place does not replace it.
        if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) {
            fail(start, "number out of range");
            return false;
        }
        out = static_cast<int>(value);
        m_p = q;
        return true;
    }

    bool channel(std::uint32_t& out)
    {
        const char* start = m_p;
        std::uint64_t value = 0;
        while (m_p != m_end && isDigit(*m_p)) {
            value = value * 10 + static_cast<unsigned>(*m_p++ - '0');
            // The bound keeps the 64-bit sum from overflowing on long digit runs; digits only, no
            // sign.
            if (value > 0xFFFFFFFFu) {
                m_p = start;
                fail(start, "number out of range");
                return false;
            }
        }
        if (m_p == start) {
            fail(start, "expected a number");
            return false;
        }
        // As in other style languages, a channel past the top is the top, never a wrap
        // into a dark colour.
        out = value > 0xFFu ? 0xFFu : static_cast<std::uint32_t>(value);
        return true;
    }

    // A decimal real number (sign, digits, fraction, exponent) directly followed by "%".
    bool percentage(float& out)
    {
        const char* start = m_p;
        const char* q = m_p;
        if (q != m_end && (*q == '+' || *q == '-'))
            ++q;
        const char* number = q;
        bool digits = false;
        // digits requires at least one digit before or after the point, so "." or "-.%" is no
        // number.
        while (q != m_end && isDigit(*q))
            ++q, digits = true;
        if (q != m_end && *q == '.') {
            ++q;
            while (q != m_end && isDigit(*q))
                ++q, digits = true;
        }
        if (!digits)
            return false;
        // The exponent is taken only when digits follow it; "1e%" leaves q on the 'e', and the
        // missing '%' then fails the match.
        if (q != m_end && (*q == 'e' || *q == 'E')) {
            const char* e = q + 1;
            if (e != m_end && (*e == '+' || *e == '-'))
                ++e;
            if (e != m_end && isDigit(*e)) {
                while (e != m_end && isDigit(*e))
                    ++e;
                q = e;
            }
        }
        if (q == m_end || *q != '%')
            return false;
        float value = 0;
        // Parsed from after the sign, because std::from_chars takes no leading '+'; the sign is
        // applied below. A value too large for float, such as "1e99%", fails here.
        const auto result = std::from_chars(number, q, value, std::chars_format::general);
        if (result.ec != std::errc() || result.ptr != q) {
            fail(start, "number out of range");
            return false;
        }
        out = *start == '-' ? -value : value;
        m_p = q + 1;
        return true;
    }

    bool listSeparator()
    {
        blank();
        return expect(',', "expected ','");
    }

    bool colorValue(std::uint32_t& out)
    {
        const char* start = m_p;
        if (accept('#')) {
            int six = 0;
            // Counts up to six hex digits after '#'.
            while (six < 6 && m_p + six != m_end && hexDigit(m_p[six]) >= 0)
                ++six;
            // #RRGGBB is always opaque.
            if (six == 6) {
                std::uint32_t rgb = 0;
                for (int i = 0; i < 6; ++i)
                    rgb = rgb * 16 + static_cast<std::uint32_t>(hexDigit(m_p[i]));
                m_p += 6;
                out = 0xFF000000u | rgb;
                return true;
            }
            // Three to five digits take the first three as #RGB; multiplying by 17 doubles each
            // nibble, so "#f80" gives 0xFFFF8800.
            if (six >= 3) {
                std::uint32_t rgb = 0;
                for (int i = 0; i < 3; ++i)
                    rgb = rgb * 256 + static_cast<std::uint32_t>(hexDigit(m_p[i]) * 17);
                m_p += 3;
                out = 0xFF000000u | rgb;
                return true;
            }
            // Fewer than three digits is no colour, and the '#' is put back.
            m_p = start;
            return false;
        }
        if (accept("rgb")) {
            const char* afterName = m_p;
            blank();
            // Blanks are allowed between "rgb" and "(". A missing ',' or ')' inside fails the
            // colour, but the message recorded there is farther than later attempts at the value's
            // start, so it is the one reported.
            if (accept('(')) {
                std::uint32_t r = 0, g = 0, b = 0;
                blank();
                if (channel(r) && listSeparator() && (blank(), channel(g)) && listSeparator() &&
                    (blank(), channel(b))) {
                    blank();
                    if (expect(')', "expected ')'")) {
                        out = 0xFF000000u + (r << 16) + (g << 8) + b;
                        return true;
                    }
                }
                m_p = start;
                return false;
            }
            // Back to just after "rgb", so that "rgba(" is tested without the blank that was
            // skipped.
            m_p = afterName;
            if (accept('a')) {
                blank();
                if (expect('(', "expected '('")) {
                    std::uint32_t r = 0, g = 0, b = 0, a = 0;
                    blank();
                    if (channel(r) && listSeparator() && (blank(), channel(g)) && listSeparator() &&
                        (blank(), channel(b)) && listSeparator() && (blank(), channel(a))) {
                        blank();
                        if (expect(')', "expected ')'")) {
                            // Alpha goes in the top byte: rgba(255, 0, 0, 128) gives 0x80FF0000.
                            // All channels are at most 0xFF, so the sum does not carry.
                            out = (r << 16) + (g << 8) + b + (a << 24);
                            return true;
                        }
                    }
                }
            }
        }
        m_p = start;
        return false;
    }

    // blank, one of the value forms, blank. False (and nothing stored) when no form matches.
    // hasValue comes back false for a use of an undefined constant, which still parses.
    bool value(Property& property, bool& hasValue)
    {
        // The order of forms matters. Colours come before identifiers, or "rgb" would be a
        // keyword. Percentages come before integers, or "50%" would stop at 50. "-5" is tried as
        // an integer before "-foo" can be an identifier.
        hasValue = true;
        blank();
        const char* start = m_p;
        std::uint32_t color = 0;
        float real = 0;
        int number = 0;
        std::string text;
        if (colorValue(color)) {
            property.setValue(color, Property::eUnitColor);
        } else if (percentage(real)) {
            property.setValue(real, Property::eUnitPercent);
        } else if (integer(number, true)) {
            // "px" must follow the digits directly: "10px" is pixels, while "10 px" is a plain 10
            // with "px" left over.
            if (accept("px"))
                property.setValue(number, Property::eUnitPixel);
            else
                property.setValue(number, Property::eUnitPlain);
        } else if (quotedString(text)) {
            property.setValue(std::move(text), Property::eUnitPlain);
        } else if (urlValue(text)) {
            property.setValue(std::move(text), Property::eUnitURL);
        } else if (accept('$')) {
            std::string name;
            if (!identifier(&name)) {
                fail(m_p, "expected a constant name");
                m_p = start;
                return false;
            }
            const auto found = m_constants.find(name);
            if (found != m_constants.end())
                property.setValue(found->second.getValue(), found->second.getUnit());
            else {
                // The value still parses, so the declaration is accepted and dropped, and the rule
                // stays valid.
                hasValue = false;
                m_warnings.emplace_back(start, "undefined constant $" + name);
            }
        } else if (identifier(&text)) {
            property.setValue(std::move(text), Property::eUnitIdentifier);
        } else {
            fail(start, "expected a value");
            return false;
        }
        blank();
        return true;
    }

    bool urlValue(std::string& out)
    {
        const char* start = m_p;
        if (!accept("url"))
            return false;
        // Blanks are allowed between "url" and "(".
        blank();
        if (accept('(')) {
            blank();
            if (quotedString(out)) {
                blank();
                if (expect(')', "expected ')'"))
                    return true;
            } else {
                // The message is recorded at the token after "url(", past the value's start, so it
                // outranks the later generic failure.
                fail(m_p, "expected a quoted string");
            }
        }
        // Any failure restores the text to before "url", so a bare "url" without parentheses is
        // then read as an identifier.
        m_p = start;
        return false;
    }

    bool declaration(tRule& rule)
    {
        const char* start = m_p;
        Property property;
        std::string name;
        if (!identifier(&name)) {
            fail(m_p, "expected a property name");
            return false;
        }
        blank();
        bool hasValue = true;
        // The comma operator skips blanks between ':' and the value.
        if (!expect(':', "expected ':'") || (blank(), !value(property, hasValue))) {
            m_p = start;
            return false;
        }
        blank();
        // A use of an undefined constant leaves the rule without this property.
        if (hasValue) {
            property.setName(std::move(name));
            rule.properties.push_back(std::move(property));
        }
        return true;
    }

    bool constantDefinition()
    {
        const char* start = m_p;
        if (!accept("@define"))
            return false;
        blank();
        std::string name;
        if (!expect('$', "expected '$'")) {
            m_p = start;
            return false;
        }
        if (!identifier(&name)) {
            fail(m_p, "expected a constant name");
            m_p = start;
            return false;
        }
        blank();
        Property property;
        bool hasValue = true;
        // A definition whose value is an undefined constant is not stored, so later uses of the
        // name warn too.
        if (!value(property, hasValue) || !expect(';', "expected ';'")) {
            m_p = start;
            return false;
        }
        // The first definition of a name stays.
        if (hasValue)
            m_constants.emplace(std::move(name), std::move(property));
        return true;
    }

    bool stateFilter(tSimpleSelector& step)
    {
        const char* start = m_p;
        if (!accept(':'))
            return false;
        tState state;
        state.negated = accept('!');
        if (!identifier(&state.name)) {
            // Only ":!" commits to a state, so only it records an error.
            if (state.negated)
                fail(m_p, "expected a state name");
            // Leaving m_p on the ':' lets "::" be read as a combinator, since the second ':' is
            // neither '!' nor a name.
            m_p = start;
            return false;
        }
        step.states.push_back(std::move(state));
        return true;
    }

    bool attributeFilter(tSimpleSelector& step)
    {
        const char* start = m_p;
        if (!accept('['))
            return false;
        blank();
        tAttribute attribute;
        if (!identifier(&attribute.name)) {
            fail(m_p, "expected an attribute name");
            m_p = start;
            return false;
        }
        blank();
        static const std::pair<const char*, AttributeSelector::eRule> s_operators[] = {
            {"=", AttributeSelector::eRuleEquals},      {"~=", AttributeSelector::eRuleContainsWord},
            {"^=", AttributeSelector::eRuleBeginsWith}, {"$=", AttributeSelector::eRuleEndsWith},
            {"*=", AttributeSelector::eRuleContains},
        };
        // At most one operator is taken. With none, the filter is a bare "[name]" and rule keeps
        // the value tAttribute starts with.
        for (const auto& [text, rule] : s_operators) {
            const char* save = m_p;
            if (!accept(text))
                continue;
            blank();
            if (identifier(&attribute.value) || quotedString(attribute.value)) {
                attribute.rule = rule;
                blank();
            } else {
                fail(m_p, "expected an attribute value");
                // An operator with no value puts m_p back before the operator; the later "expected
                // ']'" at that earlier spot then loses to this message.
                m_p = save;
            }
            break;
        }
        if (!expect(']', "expected ']'")) {
            m_p = start;
            return false;
        }
        step.attributes.push_back(std::move(attribute));
        return true;
    }

    bool simpleSelector(tSimpleSelector& step)
    {
        const char* start = m_p;
        if (identifier(nullptr)) {
            const char* afterName = m_p;
            // A template-like name such as "List<Item>" is one type name; a partial "<" is put
            // back.
            if (!(accept('<') && identifier(nullptr) && accept('>')))
                m_p = afterName;
        } else if (!accept('*')) {
            return false;
        }
        // typeName keeps the raw text, including any "<...>".
        step.typeName.assign(start, m_p);
        const char* save = m_p;
        // A '.' or '#' without name characters is put back. Style comes before id, and the filters
        // come last.
        if (accept('.') && !nameChars(step.style))
            m_p = save;
        save = m_p;
        if (accept('#') && !nameChars(step.id))
            m_p = save;
        // Attribute and state filters in any order and number, until neither matches.
        while (attributeFilter(step) || stateFilter(step)) {
        }
        return true;
    }

    // "::" between optional blanks (the step must be the immediate child), or plain
    // whitespace (any descendant).
    bool combinator(bool& direct)
    {
        const char* save = m_p;
        // Blanks, including comments, around "::" are allowed, so "A :: B" and "A::B" are the
        // same.
        blank();
        if (accept("::")) {
            blank();
            direct = true;
            return true;
        }
        m_p = save;
        if (m_p == m_end || !isSpace(*m_p))
            return false;
        while (m_p != m_end && isSpace(*m_p))
            ++m_p;
        direct = false;
        return true;
    }

    bool selectorGroup(tSelector& selector)
    {
        // The line is taken at the first step of each selector.
        selector.line = lineAt(m_p);
        tSimpleSelector first;
        if (!simpleSelector(first)) {
            fail(m_p, "expected a selector");
            return false;
        }
        selector.steps.push_back(std::move(first));
        for (;;) {
            const char* save = m_p;
            bool direct = false;
            tSimpleSelector step;
            // Whitespace before '{' or ',' reads as a combinator with no step after it, so the
            // text is rewound to keep that whitespace for the caller.
            if (!combinator(direct) || !simpleSelector(step)) {
                m_p = save;
                return true;
            }
            step.direct = direct;
            selector.steps.push_back(std::move(step));
        }
    }

    bool ruleBlock(tRule& rule)
    {
        const char* start = m_p;
        tSelector selector;
        if (!selectorGroup(selector))
            return false;
        rule.line = selector.line;
        rule.selectors.push_back(std::move(selector));
        for (;;) {
            const char* save = m_p;
            if (!accept(','))
                break;
            blank();
            tSelector next;
            // A ',' with no selector after it is put back, and the expect('{') below fails on it.
            if (!selectorGroup(next)) {
                m_p = save;
                break;
            }
            rule.selectors.push_back(std::move(next));
        }
        blank();
        if (!expect('{', "expected '{'")) {
            m_p = start;
            return false;
        }
        blank();
        // At least one declaration is required: "A {}" fails with "expected a property name".
        if (!declaration(rule)) {
            m_p = start;
            return false;
        }
        // Declarations are separated by ';'.
        for (;;) {
            const char* save = m_p;
            if (!accept(';'))
                break;
            blank();
            if (!declaration(rule)) {
                // In "{a: 1;}" the ';' is taken, the declaration at '}' fails, and m_p goes back
                // before the ';', which the optional accept below then consumes.
                m_p = save;
                break;
            }
        }
        accept(';');
        blank();
        if (!expect('}', "expected ';' or '}'")) {
            m_p = start;
            return false;
        }
        blank();
        return true;
    }

    // Lines are only asked for at selector starts, which move forward, so counting on from
    // the last answer keeps the whole parse linear.
    int lineAt(const char* at)
    {
        // An earlier position starts the count again from the first line.
        if (at < m_pLineMark) {
            m_pLineMark = m_begin;
            m_line = 1;
        }
        for (; m_pLineMark < at; ++m_pLineMark)
            if (*m_pLineMark == '\n')
                ++m_line;
        return m_line;
    }

    const char* m_end;
    const char* m_p;
    const char* m_pOpenComment = nullptr;
    const char* m_pOpenString = nullptr;
    // This initializer reads m_begin, which is valid because m_begin is declared earlier in the
    // class and members initialize in declaration order.
    const char* m_pLineMark = m_begin;
    int m_line = 1;
    // Filled during the parse, so a constant is visible only to the text after its definition.
    std::unordered_map<std::string, Property> m_constants;
};

namespace {

StyleParser::tDiagnostic diagnosticAt(const char* begin, const char* at, std::string message)
{
    // Line and column start at 1, and the column counts bytes, so a multi-byte UTF-8 character
    // adds its byte count.
    StyleParser::tDiagnostic d;
    d.offset = static_cast<std::size_t>(at - begin);
    d.line = 1;
    d.column = 1;
    for (const char* p = begin; p < at; ++p) {
        if (*p == '\n') {
            ++d.line;
            d.column = 1;
        } else {
            // A tab adds four columns, not a jump to a tab stop: in "\tab", the 'a' is in column
            // 5.
            d.column += *p == '\t' ? 4 : 1;
        }
    }
    d.message = std::move(message);
    return d;
}

} // namespace

bool StyleParser::processBuffer(const char* begin, const char* end)
{
    m_bError = false;
    m_error = {};
    // A null or reversed range is parsed as an empty text, which succeeds.
    if (begin == nullptr || end < begin)
        begin = end = "";
    // Only errors are cleared; rules and warnings are appended to those of earlier calls.
    m_errors.clear();
    tValidator validator(begin, end);
    // The first pass decides the result; the passes after it only gather more diagnostics.
    const bool ok = validator.parseSheet();
    if (!ok) {
        // The sheet is refused whole, but its author gets every error in one go: each
        // failed rule is skipped and the text after it checked on its own.
        do {
            m_errors.push_back(
                diagnosticAt(begin, validator.m_pFarthest ? validator.m_pFarthest : begin, validator.m_pMessage));
        } while (validator.skipFailedRule() && !validator.parseSheet());
        m_bError = true;
        // m_error is the first failure in the text.
        m_error = m_errors.front();
    }
    // Warnings are reported even for a refused sheet.
    for (const auto& [at, message] : validator.m_warnings)
        m_warnings.push_back(diagnosticAt(begin, at, message));
    if (!ok)
        return false;
    // Rules are appended only when the whole text parsed.
    for (auto& rule : validator.m_rules)
        m_rules.push_back(std::move(rule));
    return true;
}

bool StyleParser::processStream(GP::Stream& stream)
{
    // Cleared here because the failure paths below return before processBuffer runs.
    m_errors.clear();
    // A text that cannot be had is an error of its own, at no place in it.
    const auto streamError = [this](const char* message, std::size_t offset) {
        m_bError = true;
        m_error = tDiagnostic{};
        m_error.offset = offset;
        m_error.message = message;
        m_errors.push_back(m_error);
        return false;
    };
    GP::IStorage* storage = stream.getStorage();
    // The size is learned by seeking to the end, then rewinding.
    if (storage == nullptr || !storage->seek64(0, GP::IStorage::kSeekEnd))
        return streamError("cannot read the style sheet", 0);
    const std::int64_t size = storage->getPos64();
    if (size < 0 || !storage->seek64(0, GP::IStorage::kSeekStart))
        return streamError("cannot read the style sheet", 0);
    // Refused before anything is allocated: a stray huge file in a skin must not take the
    // panel's memory or its start.
    if (static_cast<std::uint64_t>(size) > kMaxSheetBytes)
        return streamError("style sheet larger than 4 MiB", kMaxSheetBytes);
    // Sized once from the measured length, before any read.
    std::string buffer(static_cast<std::size_t>(size), '\0');
    std::size_t used = 0;
    // A storage may hand out less than asked before its end; only nothing is the end.
    while (used < buffer.size()) {
        // Each read asks for the rest of the buffer; a return of 0 ends the loop.
        const std::size_t got = stream.readRaw(buffer.data() + used, buffer.size() - used);
        if (got == 0)
            break;
        used += got;
    }
    // Fewer bytes than the size said (the file shrank, or the disk failed): the text is
    // not the sheet, and zeros in its place would be reported as a parse error.
    if (used < buffer.size())
        return streamError("cannot read the style sheet", used);
    // processBuffer resets the error state itself before parsing.
    return processBuffer(buffer.data(), buffer.data() + buffer.size());
}

} // namespace KV::SWL
