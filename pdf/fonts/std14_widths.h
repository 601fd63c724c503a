// Advance widths of the twelve Latin standard fonts (Helvetica, Times and
// Courier in four styles each) at their WinAnsiEncoding positions, and the
// measuring of authored text in a standard or an embedded face.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace pdfm {

struct EmbeddedFont;

// Width of a text of bytes (one code a byte) in ems, at size 1.
using WidthEm = std::function<double(const std::string& text)>;

// The 224 advances (1/1000 em) of codes 32..255 of the standard face a
// BaseFont name selects: a subset tag is skipped; "Bold"/"bold" selects
// bold, "Italic", "Oblique" or "-It" italic; the family part (up to the
// first "-" or ",") must begin with "Helvetica" or "Arial", "Times" or
// "Courier". Null for any other name. An entry of 0 means no glyph.
const int16_t* standard14_widths(const std::string& base_font);

// Measures with the standard widths of a name: each byte of 32 or more adds
// its table entry when the name has a table and the entry is above 0; every
// other byte adds 556 (the width of a Helvetica digit).
WidthEm width_em_for(const std::string& base_font);
// Measures with an embedded face's /Widths (codes outside them add 0), or,
// without one, width_em_for of the BaseFont name. The function keeps its own
// copy of what it needs.
WidthEm width_em_for_face(const EmbeddedFont* embedded, const std::string& base_font);

}  // namespace pdfm
