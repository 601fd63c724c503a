// The pictures of a live move's unselected content, cut from the recording of
// the whole document instead of drawn again.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "gfx/shader.h"

namespace svgscene {
struct Node;
}

// What a draw of every element but moving, painted between the paint
// positions from and to (order: each element's interval, as the renderer
// hands it out), records, taken from document: a marked, unculled recording
// of the whole document as it is now. The elements left out are passed over
// in place, so the groups around them keep their layers, clips and masks.
// Null for an empty range, and when document cannot say it (an element left
// out was drawn twice, or lies in or across an edit spliced in since).
gfx::PictureRef vxmMoveRestPicture(const gfx::PictureRef& document,
                                   const std::unordered_map<uint64_t, std::pair<uint32_t, uint32_t>>& order,
                                   const std::unordered_set<uint64_t>& moving, uint32_t from, uint32_t to);

// What a draw of only the moving elements (and the groups around them),
// painted between the paint positions from and to, records, taken from
// document as above: the renderer's own rule for such a draw leaves out an
// element whose interval misses the range, and a shape, image or use that
// neither moves nor lies inside an element that moves; the groups around
// the moving elements keep their layers, clips and masks. root: the scene's
// root node. Null as above.
gfx::PictureRef vxmMoveSelectedPicture(const gfx::PictureRef& document, const svgscene::Node& root,
                                       const std::unordered_map<uint64_t, std::pair<uint32_t, uint32_t>>& order,
                                       const std::unordered_set<uint64_t>& moving, uint32_t from, uint32_t to);
