#pragma once
// The size a text panel takes when it fits itself to its text: the widest line and one
// character height per line, plus the inner margins. Kept apart from the widget so that
// the arithmetic can be checked with any measure.

#include "swl/src/Widget/Margin.h"

#include "gp/src/Common/Rect.h"
#include "gp/src/Strings/CharSequence.h"

#include <functional>
#include <string>

namespace KV::UIA {
class Font;
}

namespace KV::SWL {

// Width in pixels of one line (the text handed over holds no line feed).
using tLineWidthFunction = std::function<int(GP::CharSequence<GP::WChar>)>;

// Lines are split at line feeds (code 10) only; an empty text is one empty line.
GP::Point fitTextSize(GP::CharSequence<GP::WChar> text, const Margin& margin, const tLineWidthFunction& widthOf,
                      int charHeight);
GP::Point fitTextSize(GP::CharSequence<GP::WChar> text, const Margin& margin, const UIA::Font& font);

// The text with line feeds put in at spaces so that no line is wider than maxWidth where
// that can be done: lines are filled greedily, the line feeds already in the text stay, and
// a word wider than maxWidth on its own keeps a line to itself rather than being cut.
std::u16string wrapTextLines(GP::CharSequence<GP::WChar> text, int maxWidth, const tLineWidthFunction& widthOf);

} // namespace KV::SWL
