#pragma once
// Text for the desktop (titles, labels): UTF-8 that is always valid, because the toolkit
// refuses or mangles anything else. Units that are not valid UTF-16 (lone surrogates)
// become U+FFFD, so a broken title still shows what can be shown.

#include "gp/src/Strings/String.h"

#include <string>

namespace KV::UIA {

std::string toDisplayUTF8(const GP::String& text);

} // namespace KV::UIA
