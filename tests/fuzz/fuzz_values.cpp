// libFuzzer target: property values. The input is either a whole declaration list ("* {"
// input "}") or, when its first byte is odd, a value for one of the names the program reads
// (picked by the second byte). Every parsed property is read as every type, and the derived
// font and picture requests must stay inside the ranges the layout and picture code rely on.
#include "swl/src/Style/DerivedProperties.h"
#include "swl/src/Style/PropertyValues.h"
#include "swl/src/Style/StyleResourceResolver.h"
#include "uia/src/Pictures/PictureProperties.h"

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

namespace {

using namespace KV::SWL;

const char* const kNames[] = {
    "background-color",
    "foreground-color",
    "background-border-color",
    "font-size",
    "font-style",
    "font-resid",
    "font-name",
    "font-family",
    "image",
    "animations",
    "fixed",
    "fixed-top",
    "fixed-left",
    "relative-left",
    "relative-top",
    "foreground-relative-left",
    "margin",
    "width",
    "spacing",
    "horizontal-alignment",
    "vertical-alignment",
    "animation-index",
    "picture-includes-margin",
};

// Hands out a marker instead of loading anything, after checking what was asked for.
class CheckingResolver : public StyleResourceResolver
{
public:
    const KV::UIA::Font* getFont(const tFontDescription& d) override
    {
        if (d.size < PropertyValues::kMinFontSize || d.size > PropertyValues::kMaxFontSize || d.style < 0 ||
            d.style > 15)
            std::abort();
        return reinterpret_cast<const KV::UIA::Font*>(&m_marker);
    }
    const KV::UIA::Picture* getImage(const std::string& path, const KV::UIA::PictureProperties& p) override
    {
        const int borders[] = {p.getFixedTop(), p.getFixedBottom(), p.getFixedLeft(), p.getFixedRight()};
        for (int b : borders)
            if (b < 0 || b > PropertyValues::kMaxFixedBorder)
                std::abort();
        if (p.getNumAnimations() > PropertyValues::kMaxAnimations || path.empty())
            std::abort();
        return reinterpret_cast<const KV::UIA::Picture*>(&m_marker);
    }

private:
    int m_marker = 0;
};

void readEveryWay(const Property& p)
{
    bool found = false;
    const int i = PropertyValues::read<int>(&p, 7, found);
    if (i < -PropertyValues::kMaxInt || i > PropertyValues::kMaxInt)
        std::abort();
    const KV::GP::Point pt = PropertyValues::read<KV::GP::Point>(&p, {}, found);
    if (pt.x < -PropertyValues::kMaxInt || pt.x > PropertyValues::kMaxInt || pt.y < -PropertyValues::kMaxInt ||
        pt.y > PropertyValues::kMaxInt)
        std::abort();
    (void)PropertyValues::read<bool>(&p, false, found);
    (void)PropertyValues::read<std::uint32_t>(&p, 0u, found);
    (void)PropertyValues::read<const KV::UIA::Font*>(&p, nullptr, found);
    (void)PropertyValues::read<const KV::UIA::Picture*>(&p, nullptr, found);
    (void)PropertyValues::horizontalAlignment(&p);
    (void)PropertyValues::verticalAlignment(&p);
    if (PropertyValues::clampSize(i) < 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::string text = "* {";
    if ((data[0] & 1) != 0 && size >= 2) {
        text += kNames[data[1] % std::size(kNames)];
        text += ": ";
        text.append(reinterpret_cast<const char*>(data) + 2, size - 2);
    } else {
        text.append(reinterpret_cast<const char*>(data) + 1, size - 1);
    }
    text += "}";

    StyleParser parser;
    if (!parser.processBuffer(text.data(), text.data() + text.size()))
        return 0;
    CheckingResolver resolver;
    for (const StyleParser::tRule& rule : parser.getRules()) {
        for (const Property& p : rule.properties)
            readEveryWay(p);
        for (const Property& p : deriveProperties(rule, &resolver))
            readEveryWay(p);
        // Without a resolver only the explicit "no picture" and the displacements remain.
        for (const Property& p : deriveProperties(rule, nullptr))
            if (p.getUnit() == Property::eUnitFont ||
                (p.getPictureValue() != nullptr && *p.getPictureValue() != nullptr))
                std::abort();
    }
    return 0;
}
