/*
 * Measures and wraps UTF-16 text split at newlines, using a width function supplied by the caller.
 * fitTextSize takes the widest line plus the margins, and the character height times the line
 * count; the Font overload supplies the font's string width and character height. wrapTextLines
 * breaks each paragraph greedily at spaces so that no joined line exceeds maxWidth. A single word
 * wider than maxWidth stays whole on its own line.
 */
#include "swl/src/Controls/TextFit.h"

#include "uia/src/Fonts/Font.h"

#include <algorithm>

namespace KV::SWL {

GP::Point fitTextSize(GP::CharSequence<GP::WChar> text, const Margin& margin, const tLineWidthFunction& widthOf,
                      int charHeight)
{
    const std::u16string_view all = text.view();
    int widest = 0;
    // Empty text still counts as one line, so its height is one character height.
    int lines = 1;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = all.find(u'\n', start);
        const std::u16string_view line = all.substr(start, end == std::u16string_view::npos ? all.npos : end - start);
        widest = std::max(widest, widthOf(GP::CharSequence<GP::WChar>(line)));
        if (end == std::u16string_view::npos)
            break;
        ++lines;
        start = end + 1;
    }
    // Example: the text "ab\ncde" with line widths 10 and 15, character height 12, and margins of
    // 4 horizontal and 2 vertical gives {4 + 15, 2 + 24} = {19, 26}.
    return {margin.horizontal() + widest, margin.vertical() + charHeight * lines};
}

GP::Point fitTextSize(GP::CharSequence<GP::WChar> text, const Margin& margin, const UIA::Font& font)
{
    return fitTextSize(
        text, margin, [&font](GP::CharSequence<GP::WChar> line) { return font.getStringWidth(line); },
        font.getCharHeight());
}

std::u16string wrapTextLines(GP::CharSequence<GP::WChar> text, int maxWidth, const tLineWidthFunction& widthOf)
{
    const std::u16string_view all = text.view();
    std::u16string out;
    out.reserve(all.size());
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = all.find(u'\n', start);
        const std::u16string_view paragraph = all.substr(start, end == all.npos ? all.npos : end - start);
        // Greedy filling, word by word; the line so far is measured whole, so kerning and
        // the width of the joining space count as they will be drawn.
        std::u16string line;
        std::size_t pos = 0;
        // The <= lets the word after the last space be read. A trailing space, or two spaces in a
        // row, gives an empty word, which is joined with a space if it fits.
        while (pos <= paragraph.size()) {
            std::size_t space = paragraph.find(u' ', pos);
            if (space == paragraph.npos)
                space = paragraph.size();
            const std::u16string_view word = paragraph.substr(pos, space - pos);
            if (line.empty()) {
                line.assign(word);
            } else {
                std::u16string longer = line + u' ' + std::u16string(word);
                if (widthOf(GP::CharSequence<GP::WChar>(std::u16string_view(longer))) <= maxWidth) {
                    line.swap(longer);
                } else {
                    // The full line is emitted, and the word that did not fit starts the next
                    // line.
                    out += line;
                    out += u'\n';
                    line.assign(word);
                }
            }
            // Past the last word, pos becomes size + 1, which ends the loop.
            pos = space + 1;
        }
        out += line;
        if (end == all.npos)
            break;
        // Each newline of the text is kept, so every paragraph still starts on a line of its own.
        out += u'\n';
        start = end + 1;
    }
    return out;
}

} // namespace KV::SWL
