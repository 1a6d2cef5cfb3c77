// Comparisons of NUL-terminated 16-bit text. Case folding everywhere follows the "C"
// conventions: only ASCII letters have case. That keeps the results independent of any
// locale and identical to WCharTraits, which the rest of the library uses for the same
// question.

#include "gp/src/Strings/String.h"

namespace KV::GP {

namespace {

const WChar kEmpty[1] = {0};

const WChar* orEmpty(const WChar* text)
{
    return text ? text : kEmpty;
}
const char* orEmpty(const char* text)
{
    return text ? text : "";
}

} // namespace

int wstrcmp(const WChar* a, const WChar* b)
{
    a = orEmpty(a);
    b = orEmpty(b);
    for (;; ++a, ++b) {
        if (*a != *b || *a == 0)
            return static_cast<int>(*a) - static_cast<int>(*b);
    }
}

int wstrcmpc(const WChar* a, const WChar* b, bool caseSensitive)
{
    a = orEmpty(a);
    b = orEmpty(b);
    for (;; ++a, ++b) {
        const WChar ua = caseSensitive ? *a : WCharTraits::toUpper(*a);
        const WChar ub = caseSensitive ? *b : WCharTraits::toUpper(*b);
        if (ua != ub)
            return ua < ub ? -1 : 1;
        if (ua == 0)
            return 0;
    }
}

int wstrncmpASCII(const WChar* a, const char* ascii, int n)
{
    a = orEmpty(a);
    ascii = orEmpty(ascii);
    for (int i = 0; i < n; ++i) {
        const int ua = a[i];
        const int ub = static_cast<unsigned char>(ascii[i]);
        if (ua != ub)
            return ua - ub;
        if (ua == 0)
            return 0;
    }
    return 0;
}

int wstrcmpcASCII(const WChar* a, const char* ascii, bool caseSensitive)
{
    a = orEmpty(a);
    ascii = orEmpty(ascii);
    // Text with any unit beyond ASCII never equals an ASCII literal and orders after every
    // one, wherever that unit stands; deciding this first keeps the order consistent.
    for (const WChar* p = a; *p; ++p)
        if (*p > 127)
            return 1;
    for (;; ++a, ++ascii) {
        int ua = *a;
        int ub = static_cast<unsigned char>(*ascii);
        if (!caseSensitive) {
            ua = WCharTraits::toUpper(static_cast<WChar>(ua));
            ub = (ub >= 'a' && ub <= 'z') ? ub - 0x20 : ub;
        }
        if (ua != ub)
            return ua - ub;
        if (ua == 0)
            return 0;
    }
}

} // namespace KV::GP
