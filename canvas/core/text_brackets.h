// The start, middle and end brackets of a text on a path as plain
// arithmetic: where they are drawn (a root on the path and a tip 15 view
// points off it, on the side the text stands), which one a pointer hits, the
// offsets a drag gives and the attribute values it writes. Headless; the
// canvas (skia_view_text_brackets.cpp) gathers the text's run and draws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "scene/geometry/geom.h"

namespace svgscene {
struct TextPathBrackets;
}

enum VXMBracketKind : int32_t { kVXMBracketStart = 0, kVXMBracketMiddle = 1, kVXMBracketEnd = 2 };

struct VXMBracketGeom {
  svgscene::Point root[3];  // start, middle, end, device pixels
  svgscene::Point tip[3];
};

// The three brackets in device pixels: toDevice maps the text's local
// coordinates to device pixels (camera × the text's world matrix), s is the
// backing scale.
VXMBracketGeom vxm_bracket_device_geom(const svgscene::TextPathBrackets& b, const svgscene::Mat3& toDevice, double s);

// The bracket whose hit segment (4·s behind the root to the tip) lies within
// 6·s device pixels of the point, nearest first; the middle one wins a tie,
// then the earlier of start and end. -1 for none.
int32_t vxm_bracket_hit(const VXMBracketGeom& g, svgscene::Point device, double s);

// A bracket drag, and where it puts the offsets. dist is the distance along the path of the
// path point q nearest to the pointer p (all in the text's local
// coordinates), theta the path's direction there. A start that rounds to 0
// (hundredths) is 0.
struct VXMBracketDrag {
  bool active = false;
  int32_t kind = kVXMBracketStart;
  uint64_t text = 0, textPath = 0;  // node ids
  bool moved = false;               // a move found the path at least once
  double start = 0, end = -1;       // what the drag sets; end -1: none
  bool flip = false;
  double origStart = 0, origEnd = -1;  // as they were at the press
  bool origFlip = false;
};
struct VXMBracketOffsets {
  double start = 0, end = -1;
  bool flip = false;
};
VXMBracketOffsets vxm_bracket_drag_offsets(const VXMBracketDrag& drag, const svgscene::TextPathBrackets& b,
                                           double dist, svgscene::Point p, svgscene::Point q, double theta,
                                           bool noFlip);

// The attribute values a drag previews on the textPath: startOffset (none
// for exactly 0), the end (none at or past the path's length, or below 0)
// and the flip ("1" or none). Offsets are rounded to hundredths.
std::optional<std::string> vxm_bracket_start_attr(double start);
std::optional<std::string> vxm_bracket_end_attr(double end, double pathLength);
