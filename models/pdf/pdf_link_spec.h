// Link specifications as the link tools, the link dialog and the MCP tools
// write them (a JSON object of short strings and numbers), read into the
// annotation engine's form, and the JSON entry of one listed link.
#pragma once

#include <array>
#include <cstdint>

#include <nlohmann/json_fwd.hpp>

namespace pdfl {
struct LinkSpec;
struct LinkRow;
}  // namespace pdfl

namespace vxm_pdflinks {

// Reads "border", "highlight", "width", "style", "color", "action", "uri",
// "page1", "magnification", "x", "y" and "zoom"; a value of the wrong type
// counts as absent and unknown strings give the defaults. "page1" is
// 1-based and pulled inside 1..pageCount (when the count is above 0).
pdfl::LinkSpec parse_link_spec(const nlohmann::json& spec, int32_t pageCount);

// One link of a page's list: "objNum", "minted", "rect" (page-local, y down
// from the top of a page `pageHeight` high), the border, highlight, width,
// style, colour and action names, "summary", the destination ("page1",
// "magnification", "x", "y", "zoom") of a go-to link with a known page,
// "uri" of a web link, "carried" when the link keeps entries of its own.
nlohmann::json link_entry(const pdfl::LinkRow& row, const std::array<double, 6>& display);

}  // namespace vxm_pdflinks
