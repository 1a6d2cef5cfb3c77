#pragma once
// Message formatting into Strings with the directives of Boost.Format:
//   %N%            argument N (from 1), printed plainly
//   %N$conv        argument N with a printf-style conversion
//   %conv          the next argument with a printf-style conversion
//   %%             a percent sign
// where conv is [flags][width][.precision][length modifiers]type, flags from "-+ #0",
// length modifiers (h, l, ll, L, j, z, t, q) accepted and ignored, and type one of
// s S d i u x X o c. As in Boost.Format, the type selects the base of a number and
// nothing else: text prints as text under any type, precision truncates text and is
// ignored for integers, and "c" keeps the first character of the printed argument.
//
// Numbers follow the "C" conventions: no grouping, '-' for negatives, two's complement of
// the argument's own width in hexadecimal and octal.
//
// A malformed format text, positional and sequential directives mixed, or a number of
// arguments other than the format calls for gives the empty String: messages are never
// half-formatted, and nothing is thrown.

#include "gp/src/Strings/String.h"

#include <array>
#include <cstddef>
#include <locale>
#include <string_view>
#include <type_traits>

namespace KV::GP {

class Format
{
public:
    // The "C" conventions all formatting uses; built once, kept for the life of the process.
    static const std::locale& getLocale();
};

namespace DETAIL {

// One argument, captured by kind without copying text.
struct FormatArgument
{
    enum eKind
    {
        eText,     // `text`
        eUnit,     // one code unit in `bits`
        eSigned,   // two's complement in `bits`, `bytes` wide
        eUnsigned, // `bits`, `bytes` wide
    };
    eKind kind = eText;
    std::u16string_view text;
    unsigned long long bits = 0;
    unsigned bytes = 0;
};

template <class T>
inline constexpr bool kAlwaysFalse = false;

template <class T>
FormatArgument makeFormatArgument(const T& value)
{
    using V = std::remove_cvref_t<T>;
    using D = std::decay_t<T>;
    FormatArgument a;
    if constexpr (std::is_same_v<D, const WChar*> || std::is_same_v<D, WChar*>) {
        const WChar* p = value;
        a.text = p ? std::u16string_view(p) : std::u16string_view();
    } else if constexpr (std::is_base_of_v<String, V>) {
        a.text = value.view();
    } else if constexpr (std::is_same_v<V, CharSequence<WChar>>) {
        a.text = value.view();
    } else if constexpr (std::is_convertible_v<const V&, std::u16string_view>) {
        a.text = std::u16string_view(value);
    } else if constexpr (std::is_same_v<V, WChar>) {
        a.kind = FormatArgument::eUnit;
        a.bits = value;
    } else if constexpr (std::is_same_v<V, char>) {
        // Widened as signed, as StringASCII does.
        a.kind = FormatArgument::eUnit;
        a.bits = static_cast<WChar>(static_cast<signed char>(value));
    } else if constexpr (std::is_same_v<V, bool>) {
        // Streams print booleans as numbers unless told otherwise, and no directive tells.
        a.kind = FormatArgument::eUnsigned;
        a.bits = value ? 1 : 0;
        a.bytes = 1;
    } else if constexpr (std::is_integral_v<V>) {
        a.kind = std::is_signed_v<V> ? FormatArgument::eSigned : FormatArgument::eUnsigned;
        a.bits = static_cast<unsigned long long>(value);
        a.bytes = sizeof(V);
    } else if constexpr (std::is_enum_v<V>) {
        return makeFormatArgument(static_cast<std::underlying_type_t<V>>(value));
    } else {
        static_assert(kAlwaysFalse<V>, "no message formatting for this argument type");
    }
    return a;
}

String formatWide(const WChar* format, const FormatArgument* arguments, std::size_t count);

} // namespace DETAIL

// Formats NUL-terminated 16-bit format text with the arguments, fed in order.
template <class... Args>
String formatMessage(const WChar* format, const Args&... args)
{
    const std::array<DETAIL::FormatArgument, sizeof...(Args)> list{DETAIL::makeFormatArgument(args)...};
    return DETAIL::formatWide(format, list.data(), list.size());
}

} // namespace KV::GP
