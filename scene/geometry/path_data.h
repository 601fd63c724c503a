// Path data: the in-memory form of an element's geometry, its reader from SVG
// "d" text and its writer back to "d" text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "scene/geometry/geom.h"

namespace svgscene {

// A normalised path: absolute M, L, Q, C, A and Z commands only.
struct PathData {
  std::vector<PathCmd> cmds;
  bool ok = true;            // false when the reader stopped at an error
  size_t error_offset = 0;   // byte offset of that error

  bool empty() const { return cmds.empty(); }
};

// Makes path an empty one, as new, that keeps its commands' storage.
void clear_path(PathData& path);

// A command of the kind ending at p (M, L, A) or starting with p as its first
// point (Q, C); other fields 0.
PathCmd point_command(PathOp op, Point p);

// Reads "d" text. Relative commands become absolute, H and V lines, S and T
// curves with explicit first controls. Never throws; stops at the first error
// with ok false, keeping the commands read before it.
PathData parse_path(std::string_view d);
// The same into out, whose storage it reuses (what out held is replaced).
void parse_path(std::string_view d, PathData& out);

// The commands of d that lie wholly within its first `bytes` bytes, as
// parse_path reads them (ok false when d is longer): the first anchors of a
// huge path without reading the rest of it.
PathData parse_path_head(std::string_view d, size_t bytes);

// "d" text of the commands, absolute and upper-case, numbers in fmt_g6 form,
// each letter and number separated by one blank ("M 0 0 L 10 0 Z").
std::string path_to_d(const PathData& path);
// The same layout with each number in fmt_num form, the shortest text that
// reads back exactly.
std::string path_to_d_exact(const PathData& path);

}  // namespace svgscene
