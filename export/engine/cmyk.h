// CMYK rewrite of an exported single-page PDF: colours that equal a document
// swatch are written with that swatch's own CMYK values (k/K, or DeviceCMYK
// scn/SCN); every other colour stays RGB. Works on the file as Latin-1 text
// for the layout the PDF writer produces (objects 1…n, generation 0, a classic
// cross-reference table, no object streams, no encryption); anything else
// comes back unchanged. Never fails and never returns partial work.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace svg_export {

// 24-bit RGB (red × 65536 + green × 256 + blue) to c, m, y, k fractions.
using SwatchCmykMap = std::map<uint32_t, std::array<double, 4>>;

struct CmykResult {
  std::vector<uint8_t> bytes;
  int replaced = 0;  // colour operators rewritten; 0 when bytes are the input
};

// pdf: the exported file; svg: the drawing's text before any preparation.
CmykResult convert_pdf_to_cmyk(const std::vector<uint8_t>& pdf, std::string_view svg);
// The used swatches of the drawing's library ("se:swatches", JSON or its Base64).
SwatchCmykMap read_swatch_cmyk_map(std::string_view svg);
// True when the drawing has a swatch library with at least one used swatch.
inline bool swatches_in_use(std::string_view svg) { return !read_swatch_cmyk_map(svg).empty(); }

// Rewrites the colour operators of a decoded content stream; false (out
// untouched) when nothing was replaced or the stream holds an inline image.
bool convert_content_stream(std::string_view in, const SwatchCmykMap& map, std::string& out, int& count);
// The numbers directly before tokens[op] (at most expected + 1), in stream order.
std::vector<double> collect_operands(const std::vector<std::string_view>& tokens, size_t op, size_t expected);
// "0.8 0.4 0 0.4": whole values as integers, others "%.4f" without trailing zeros.
std::string format_cmyk(double c, double m, double y, double k);

// FlateDecode in both directions over raw DEFLATE; the zlib header is
// skipped on the way in (its checksum ignored) and written as 78 5E on the way out.
bool inflate_stream(std::string_view in, std::string& out);
bool deflate_stream(std::string_view in, std::string& out);
// The text of the last trailer's dictionary, "<<" through ">>".
bool find_trailer_dictionary(std::string_view pdf, std::string& out);
// The integer an object "N 0 obj <int> endobj" holds, −1 when there is none.
long long resolve_indirect_length(std::string_view pdf, long long number);

}  // namespace svg_export
