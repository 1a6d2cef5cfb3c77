#pragma once
// Display texts of the foundation library (type names, the maker's folder name) pass through
// here. The library's translation catalogue joins at this one place; until it does, every
// text is shown as it stands.

#include "gp/src/Strings/String.h"

namespace KV::GP {

inline String libText(const WChar* text)
{
    return String(text);
}

} // namespace KV::GP
