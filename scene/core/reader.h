// Forgiving, lossless reader of SVG text into a node tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/node.h"

namespace svgscene {

// Reads any byte string into a document; never fails. Writing the result
// back with serialize() gives the input unchanged.
Document parse_svg(std::string_view text);

// How many texts parse_svg has read in this process (tests count the reads
// an operation makes).
uint64_t parse_svg_count();

// Decodes the five predefined entity references and numeric character
// references of an attribute value; anything else stays as written.
std::string decode_entities(std::string_view text);

// The elements of SVG text as parse_svg reads it, without its tree: where
// each element's text starts and ends and which element holds it. A reader
// that needs only some of a large document reads the elements it needs from
// their own text (parse_svg of a start tag or of one element's whole text)
// and never holds the whole tree.
struct OutlineElement {
  size_t begin = 0;      // at its "<"
  size_t start_end = 0;  // after the ">" of its start tag
  size_t end = 0;        // after its end tag, or where its parent's end tag (or the text) closed it
  int32_t parent = -1;   // index of the enclosing element; -1 at the document's level
  std::string_view name; // qualified name as written
};

// Every element of the text in document order (a parent before its
// children), with the same extents, nesting and names as the nodes
// parse_svg(text) gives: an element's text from `begin` to `end` is what
// serialize() writes of that node, its start tag what the node's startTag
// holds. The names point into `text`.
std::vector<OutlineElement> outline_svg(std::string_view text);

// Whether the document parse_svg(text) gives has an element child whose tag
// is svg, found by the outline's pass without building nodes; it stops at
// the first such element.
bool has_svg_root(std::string_view text);

}  // namespace svgscene
