#include "swl/src/Controls/TextFit.h"

#include "uia/src/Fonts/Font.h"

#include <algorithm>

namespace KV::SWL {

GP::Point fitTextSize(GP::CharSequence<GP::WChar> text, const Margin& margin, const tLineWidthFunction& widthOf,
                      int charHeight)
{
    const std::u16string_view all = text.view();
    int widest = 0;
    int lines = 1;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t end = all.find(u'\n', start);
        const std::u16string_view line = all.substr(start, end == std::u16string_view::npos ? all.npos : end - start);
        widest = std::max(widest, widthOf(GP::CharSequence<GP::WChar>(line)));
        if (end == std::u16string_view::npos)
            break;
        ++lines;
        start = end + 1;
    }
    return {margin.horizontal() + widest, margin.vertical() + charHeight * lines};
}

GP::Point fitTextSize(GP::CharSequence<GP::WChar> text, const Margin& margin, const UIA::Font& font)
{
    return fitTextSize(
        text, margin, [&font](GP::CharSequence<GP::WChar> line) { return font.getStringWidth(line); },
        font.getCharHeight());
}

} // namespace KV::SWL
