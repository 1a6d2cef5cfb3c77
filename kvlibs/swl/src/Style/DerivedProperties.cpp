/*
 * Turns a parsed rule's plain properties into the derived ones the cascade uses: a font, a picture
 * and displacement points. One pass collects the font description, image path, picture borders and
 * shifts, later properties overwriting earlier ones. The resolver is then asked for the picture
 * and the font, so a null resolver yields only the displacements.
 */
#include "swl/src/Style/DerivedProperties.h"

#include "swl/src/Style/PropertyValues.h"
#include "swl/src/Style/StyleResourceResolver.h"
#include "uia/src/Pictures/PictureProperties.h"

#include <algorithm>
#include <string>

namespace KV::SWL {

namespace {

// Only plain or pixel numbers count; other units give null, so number-based properties are
// skipped.
const int* plainOrPixelInt(const Property& p)
{
    const Property::eUnit u = p.getUnit();
    return u == Property::eUnitPlain || u == Property::eUnitPixel ? p.getIntValue() : nullptr;
}

} // namespace

std::vector<Property> deriveProperties(const StyleParser::tRule& rule, StyleResourceResolver* resolver)
{
    std::vector<Property> derived;
    StyleResourceResolver::tFontDescription font;
    const StyleResourceResolver::tFontDescription defaultFont;
    bool fontFamily = false;
    bool hasImage = false;
    std::string imagePath;
    UIA::PictureProperties picture;
    bool hasPictureShift = false, hasTextShift = false;
    GP::Point pictureShift, textShift;

    for (const Property& p : rule.properties) {
        const std::string& name = p.getName();
        const int* number = plainOrPixelInt(p);
        const std::string* text = p.getStringValue();
        const Property::eUnit unit = p.getUnit();
        if (name == "font-size" && number != nullptr) {
            font.size = std::clamp(*number, PropertyValues::kMinFontSize, PropertyValues::kMaxFontSize);
        } else if (name == "font-style" && unit == Property::eUnitIdentifier && text != nullptr) {
            // Styles add up as bits, "bold" 1, "italic" 2, "underline" 4: two font-style entries,
            // bold then italic, give 3, and an unknown word adds nothing.
            font.style |= *text == "bold" ? 1 : *text == "italic" ? 2 : *text == "underline" ? 4 : 0;
        } else if (name == "font-resid" && unit == Property::eUnitPlain && number != nullptr) {
            font.resId = *number;
        } else if (name == "font-name" && unit == Property::eUnitURL && text != nullptr) {
            font.name = GP::StringUTF8(*text);
            fontFamily = false;
        } else if (name == "font-family" && text != nullptr &&
                   (unit == Property::eUnitPlain || unit == Property::eUnitIdentifier)) {
            font.name = GP::StringUTF8(*text);
            fontFamily = true;
        } else if (name == "image" && text != nullptr && (unit == Property::eUnitURL || p.isNo())) {
            hasImage = true;
            imagePath = unit == Property::eUnitURL ? *text : std::string();
        } else if (name == "animations" && unit == Property::eUnitPlain && number != nullptr) {
            picture.setNumAnimations(
                static_cast<unsigned>(std::clamp(*number, 0, static_cast<int>(PropertyValues::kMaxAnimations))));
        } else if (number != nullptr && name.starts_with("fixed")) {
            // Borders are clamped to 0..kMaxFixedBorder and make their axis resizable: "fixed-top:
            // 4" gives a top border of 4 and vertical stretching; other names starting with
            // "fixed" are ignored.
            const int border = std::clamp(*number, 0, PropertyValues::kMaxFixedBorder);
            if (name == "fixed") {
                picture.setFixedTop(border);
                picture.setFixedBottom(border);
                picture.setFixedLeft(border);
                picture.setFixedRight(border);
                picture.setVertResizable(true);
                picture.setHorzResizable(true);
            } else if (name == "fixed-top" || name == "fixed-bottom") {
                name == "fixed-top" ? picture.setFixedTop(border) : picture.setFixedBottom(border);
                picture.setVertResizable(true);
            } else if (name == "fixed-left" || name == "fixed-right") {
                name == "fixed-left" ? picture.setFixedLeft(border) : picture.setFixedRight(border);
                picture.setHorzResizable(true);
            }
        } else if (number != nullptr && (name == "relative-left" || name == "relative-top")) {
            // A rule giving only relative-left still emits a displacement, its y left at the
            // initial value.
            hasPictureShift = true;
            (name == "relative-left" ? pictureShift.x : pictureShift.y) = PropertyValues::clampInt(*number);
        } else if (number != nullptr && (name == "foreground-relative-left" || name == "foreground-relative-top")) {
            hasTextShift = true;
            (name == "foreground-relative-left" ? textShift.x : textShift.y) = PropertyValues::clampInt(*number);
        }
    }

    // The picture is looked up after the loop, so borders and animations written after "image"
    // still shape it.
    if (hasImage) {
        if (imagePath.empty()) {
            derived.push_back(Property("picture", static_cast<const UIA::Picture*>(nullptr), Property::eUnitPicture));
        } else if (resolver != nullptr) {
            // A picture that cannot be had leaves the less specific rules' picture standing.
            if (const UIA::Picture* pic = resolver->getPictureOnFirstUse(imagePath, picture))
                derived.push_back(Property("picture", pic, Property::eUnitPicture));
        }
    }
    if (hasPictureShift)
        derived.push_back(Property("picture-displacement", pictureShift, Property::eUnitPoint));
    if (hasTextShift)
        derived.push_back(Property("text-displacement", textShift, Property::eUnitPoint));

    if (resolver == nullptr)
        return derived;
    // A named font drops any font-resid; without a name, a description equal to the default one
    // adds no font property.
    if (!font.name.empty()) {
        font.resId = 0;
        if (fontFamily)
            font.style |= StyleResourceResolver::kStyleFamily;
    } else if (font == defaultFont) {
        return derived;
    }
    if (const UIA::Font* f = resolver->getFont(font))
        derived.push_back(Property("font", f, Property::eUnitFont));
    return derived;
}

} // namespace KV::SWL
