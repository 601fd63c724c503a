// The colour mode of a drawing made from a PDF page, by a vote over the
// page's colour operators and colour-space resources, and the colour mode of
// a drawing's SVG text, from its own attribute or else from the CMYK swatches
// it uses. Pure functions of their input (read, count, answer); any thread.
//
// The page vote reads the page dictionary's own entries (nothing inherited):
// its content streams, its "ColorSpace" resources and the forms of its
// "XObject" resources, forms down to four levels below the page and colour
// spaces three levels deep. A form reached along several paths is voted once
// a vote (each verdict is only whether a count is above 0, so the answer is
// the same as voting it every time, in bounded time).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/shell/appkit_utils.h"

class QPDFObjectHandle;
class QPDFObjGen;

// The running tally of one vote.
struct VXMPDFColorVote {
  int64_t cmyk = 0;
  int64_t rgb = 0;
  // The forms voted already (object number and generation).
  std::set<std::pair<int, int>> visitedForms;
};

// The vote of page `page` (1-based; out of range votes page 1): cmyk when any
// CMYK evidence was found, else rgb when any RGB evidence was, else none
// (also for bytes that do not open).
std::optional<VXMColorMode> detectPDFPageColorMode(const std::string& pdf, int64_t page);
// One content stream's decoded bytes.
void scanContentStreamColors(std::string_view content, VXMPDFColorVote& vote);
// A page or form dictionary (its content and resources) at a depth.
void voteColorsInPageObject(QPDFObjectHandle dictionary, VXMPDFColorVote& vote, int depth);
// A colour space object at a depth.
void voteColorSpace(QPDFObjectHandle space, VXMPDFColorVote& vote, int depth);
// One value of an XObject resource dictionary, voted when it is a form.
void voteFormXObject(QPDFObjectHandle xobject, VXMPDFColorVote& vote, int depth);

// A drawing's colour mode: its first data-vxm-color-mode="…" ("cmyk" or
// "rgb" in any case), else cmyk when it uses a CMYK swatch of its library,
// else rgb.
VXMColorMode svgDocumentColorMode(std::string_view svg);
// Whether the swatch library (se:swatches, JSON or base64 of JSON) holds a
// swatch with all four CMYK values and a valid hex colour that the drawing
// uses (by se:fill-swatch / se:stroke-swatch id, or its hex in the text).
bool usedCMYKSwatches(std::string_view svg);
