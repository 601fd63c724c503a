// Carets of mixed-direction text: the clusters of a line that holds
// right-to-left text with their visual edges, and the caret at a boundary
// on the leading edge of the character after it (in that character's run
// direction), at the end on the trailing edge of the last one. Left-to-right
// lines need none of this: their carets are the sums of advances.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "scene/text/area_layout.h"

namespace svgscene {

struct VisualCluster {
  size_t start = 0, end = 0;  // bytes of the line
  double left = 0, right = 0;
  bool rtl = false;
};

// Whether the text holds a strong right-to-left character.
bool holds_rtl_text(std::string_view text);

// The clusters (in text order, as the engine's measure answers them) with
// their left and right edges and run direction; empty when the text holds no
// right-to-left character or a cluster does not fit the text.
std::vector<VisualCluster> visual_clusters(std::string_view text, const std::vector<AreaCluster>& clusters);

// The caret x at a byte offset of the line.
double visual_caret_x(const std::vector<VisualCluster>& v, size_t offset);

}  // namespace svgscene
