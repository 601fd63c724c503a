// The element-level attributes of one area text, read into AreaAttrs: its
// base font, leading, alignment, indents and spacing, insets, paragraph
// overrides and the paragraph-engine mark. Values that read as infinite or
// NaN count as their defaults, so layout never sees them.
#pragma once

#include <string_view>

#include "scene/text/area_layout.h"

namespace svgscene {

struct Node;

// The content-box insets of "data-vxm-inset" (one number for all sides, or
// top, right, bottom, left) in a frame of the given size; opposite insets
// wider than the frame are scaled to fit it.
AreaInsets parse_area_insets(std::string_view value, double width, double height);

// The frame of an area text: x and y, and the size of "data-vxm-area"
// ("w,h", each at least 1). A null node gives {0, 0, 1, 1}.
AreaFrame area_frame_of(const Node* element);

// Every field of AreaAttrs but the wrap exclusions, which need the scene;
// the defaults for a null node.
AreaAttrs resolve_area_attrs(const Node* element);

}  // namespace svgscene
