// Boost.Format itself cannot run on 16-bit characters with this standard library: it needs
// ctype, numpunct and num_put facets for char16_t, which libstdc++ does not provide and
// which may not be specialised for a standard character type. The few messages of the
// program need so little of it that this small formatter, following the same directive
// rules, is both safer and easier to check than five hand-made locale facets.

#include "gp/src/Strings/Format.h"

#include <algorithm>
#include <vector>

namespace KV::GP {

const std::locale& Format::getLocale()
{
    static const std::locale s_locale = std::locale::classic();
    return s_locale;
}

namespace DETAIL {

namespace {

struct tConversion
{
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    bool zero = false;
    std::size_t width = 0;
    std::size_t precision = kNpos;
    WChar type = u's';
};

bool isDigit(WChar c)
{
    return c >= u'0' && c <= u'9';
}

// Reads decimal digits; huge values are clamped rather than wrapped so that a width of
// 99999999999 fails the argument check instead of turning small.
std::size_t readNumber(const WChar*& p)
{
    constexpr std::size_t kClamp = 1u << 20;
    std::size_t n = 0;
    for (; isDigit(*p); ++p)
        n = std::min<std::size_t>(n * 10 + static_cast<std::size_t>(*p - u'0'), kClamp);
    return n;
}

// Flags, width, precision, length modifiers and type; `p` ends on the type character.
bool parseConversion(const WChar*& p, tConversion& conv)
{
    for (;; ++p) {
        if (*p == u'-')
            conv.left = true;
        else if (*p == u'+')
            conv.plus = true;
        else if (*p == u' ')
            conv.space = true;
        else if (*p == u'#')
            conv.alternate = true;
        else if (*p == u'0')
            conv.zero = true;
        else
            break;
    }
    conv.width = readNumber(p);
    if (*p == u'.') {
        ++p;
        conv.precision = readNumber(p);
    }
    while (*p == u'h' || *p == u'l' || *p == u'L' || *p == u'j' || *p == u'z' || *p == u't' || *p == u'q')
        ++p;
    switch (*p) {
    case u's':
    case u'S':
    case u'd':
    case u'i':
    case u'u':
    case u'x':
    case u'X':
    case u'o':
    case u'c':
        conv.type = *p;
        return true;
    default:
        return false;
    }
}

void appendNumber(String::Units& out, unsigned long long magnitude, unsigned base, bool upper)
{
    const char16_t* digits = upper ? u"0123456789ABCDEF" : u"0123456789abcdef";
    char16_t buffer[64];
    std::size_t n = 0;
    do {
        buffer[n++] = digits[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);
    while (n > 0)
        out.push_back(buffer[--n]);
}

void formatArgument(String::Units& out, const FormatArgument& arg, const tConversion& conv)
{
    String::Units prefix; // sign or base marker, ahead of any zero padding
    String::Units body;
    bool numeric = false;
    switch (arg.kind) {
    case FormatArgument::eText:
        body.assign(arg.text);
        break;
    case FormatArgument::eUnit:
        body.push_back(static_cast<WChar>(arg.bits));
        break;
    case FormatArgument::eSigned:
    case FormatArgument::eUnsigned: {
        numeric = true;
        const bool isSigned = arg.kind == FormatArgument::eSigned;
        const unsigned base = (conv.type == u'x' || conv.type == u'X') ? 16 : conv.type == u'o' ? 8 : 10;
        const bool upper = conv.type == u'X';
        unsigned long long magnitude = arg.bits;
        if (base == 10) {
            if (isSigned && static_cast<long long>(arg.bits) < 0) {
                prefix = u"-";
                magnitude = 0ull - arg.bits;
            } else if (isSigned && conv.plus) {
                prefix = u"+";
            }
        } else {
            // Negative values print as the two's complement of their own type's width.
            if (arg.bytes < sizeof(unsigned long long))
                magnitude &= (1ull << (8 * arg.bytes)) - 1;
            if (conv.alternate && magnitude != 0)
                prefix = base == 8 ? u"0" : upper ? u"0X" : u"0x";
        }
        appendNumber(body, magnitude, base, upper);
        break;
    }
    }

    String::Units text = prefix + body;
    if (conv.space && (text.empty() || (text[0] != u'+' && text[0] != u'-'))) {
        text.insert(text.begin(), u' ');
        prefix.insert(prefix.begin(), u' ');
    }
    if (conv.type == u'c')
        text.resize(std::min<std::size_t>(text.size(), 1));
    else if ((conv.type == u's' || conv.type == u'S') && conv.precision != kNpos)
        text.resize(std::min(text.size(), conv.precision));

    if (text.size() >= conv.width) {
        out.append(text);
    } else {
        const std::size_t pad = conv.width - text.size();
        if (conv.left) {
            out.append(text).append(pad, u' ');
        } else if (conv.zero && numeric && text.size() == prefix.size() + body.size()) {
            out.append(prefix).append(pad, u'0').append(body);
        } else {
            out.append(pad, conv.zero ? u'0' : u' ').append(text);
        }
    }
}

struct tDirective
{
    std::size_t argument; // index into the arguments
    tConversion conv;
};

} // namespace

String formatWide(const WChar* format, const FormatArgument* arguments, std::size_t count)
{
    if (!format)
        return {};
    // First pass: literal pieces and directives, checked against the arguments before any
    // output is made, so that a mismatch gives nothing rather than a partial message.
    String::Units out;
    std::size_t sequential = 0;
    std::size_t highestPositional = 0;
    bool positional = false;

    struct tPiece
    {
        std::u16string_view literal;
        bool isDirective;
        tDirective directive;
    };
    std::vector<tPiece> pieces;

    const WChar* p = format;
    const WChar* literalStart = p;
    auto flushLiteral = [&](const WChar* end) {
        if (end > literalStart)
            pieces.push_back(
                {std::u16string_view(literalStart, static_cast<std::size_t>(end - literalStart)), false, {}});
    };
    while (*p) {
        if (*p != u'%') {
            ++p;
            continue;
        }
        flushLiteral(p);
        ++p;
        if (*p == u'%') {
            literalStart = p; // the second '%' starts the next literal
            ++p;
            continue;
        }
        tDirective d{};
        const WChar* q = p;
        const std::size_t n = readNumber(q);
        if (q != p && (*q == u'%' || *q == u'$')) {
            if (n == 0)
                return {};
            positional = true;
            highestPositional = std::max(highestPositional, n);
            d.argument = n - 1;
            p = q;
            if (*p == u'$') {
                ++p;
                if (!parseConversion(p, d.conv))
                    return {};
            }
        } else {
            d.argument = sequential++;
            if (!parseConversion(p, d.conv))
                return {};
        }
        ++p; // past the closing '%' or the type
        literalStart = p;
        pieces.push_back({{}, true, d});
    }
    flushLiteral(p);

    if (positional && sequential != 0)
        return {};
    if ((positional ? highestPositional : sequential) != count)
        return {};

    for (const tPiece& piece : pieces) {
        if (piece.isDirective)
            formatArgument(out, arguments[piece.directive.argument], piece.directive.conv);
        else
            out.append(piece.literal);
    }
    return String(std::move(out));
}

} // namespace DETAIL

} // namespace KV::GP
