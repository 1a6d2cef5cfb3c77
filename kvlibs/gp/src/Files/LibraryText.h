#pragma once
// Display texts of the foundation library (type names, the maker's folder name) pass through
// here, looked up in the library's text domain.

#include "gp/src/Strings/String.h"
#include "gp/src/Translation/GetTextDomain.h"

namespace KV::GP {

inline String libText(const WChar* text)
{
    const std::string english = String(text).toUTF8();
    String translated = StringUTF8(GetLibraryTextDomain().lookup(english));
    return translated.empty() ? String(text) : translated;
}

} // namespace KV::GP
