// Forgiving, lossless reader of SVG text into a node tree.
#pragma once

#include <string>
#include <string_view>

#include "scene/core/node.h"

namespace svgscene {

// Reads any byte string into a document; never fails. Writing the result
// back with serialize() gives the input unchanged.
Document parse_svg(std::string_view text);

// Decodes the five predefined entity references and numeric character
// references of an attribute value; anything else stays as written.
std::string decode_entities(std::string_view text);

}  // namespace svgscene
