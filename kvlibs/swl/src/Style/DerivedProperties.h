#pragma once
// The four properties a rule's source declarations add (picture, picture-displacement,
// text-displacement, font), made once per parsed rule. Apart from the sheet so that the
// value handling can be exercised on its own, without widgets.
//
// Every number is held to the ranges of PropertyValues before it reaches a font or picture
// request: a sheet cannot ask for a font of size -5 or a picture with 10^9 frames.

#include "swl/src/Style/Property.h"
#include "swl/src/Style/StyleParser.h"

#include <vector>

namespace KV::SWL {

class StyleResourceResolver;

// The derived properties of rule, in the order picture, picture-displacement,
// text-displacement, font. Without a resolver no font and no loaded picture are made
// ("image: no" still gives an explicit null picture).
std::vector<Property> deriveProperties(const StyleParser::tRule& rule, StyleResourceResolver* resolver);

} // namespace KV::SWL
