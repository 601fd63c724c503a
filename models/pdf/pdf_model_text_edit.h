// What the model's text edit commands derive from a glyph table before the
// content editor is called: the content positions of a glyph range, and the
// character a refusal names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pdf/text/glyph_table.h"

struct VXMTextEditTarget {
  bool ok = false;
  // The text object's key.
  std::string key;
  int32_t show_op = -1;
  int32_t element = 0;
  int32_t byte_begin = 0;
  int32_t end_op = -1;
  int32_t end_element = -1;
  // Exclusive.
  int32_t byte_end = 0;
};

// Glyphs [first, end) of one text object (a caret when first == end, which
// attaches to the glyph before it when `anchorsBack`); not ok across text
// objects, for glyphs drawn in forms and for positions out of order.
VXMTextEditTarget text_replace_target(const vxm_pdftext::GlyphTable& table, uint64_t first, uint64_t end,
                                      bool anchorsBack);
// A non-empty range [first, end) of one text object.
VXMTextEditTarget text_restyle_target(const vxm_pdftext::GlyphTable& table, uint64_t first, uint64_t end);
// The character of the first "U+" and up to 8 hexadecimal digits after it
// (1..10FFFF, no surrogates), as UTF-8; none otherwise.
std::optional<std::string> refusal_character(const std::string& message);
