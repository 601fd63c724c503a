// The scissor: the point of a path nearest to a click, and the cut there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "scene/geometry/explicit_segments.h"

namespace svgscene {

// The answer of the pick.
struct PathPick {
  bool found = false;
  int segment = 0;  // position of the segment (a Z stands for its closing line)
  double t = 0;     // one of k/36, k = 1 … 35
  double x = 0, y = 0;
};

// The answer of the cut. An open subpath cut in two: first holds everything
// up to the cut (and the later subpaths), second the rest of that subpath. A
// closed subpath opens at the cut: alone in its path it is first (second
// empty); beside other subpaths, first holds the others, second the opened
// one, and rest is set.
struct PathSplit {
  bool ok = false;
  bool closed = false;
  std::string first;
  std::string second;
  bool rest = false;
};

// The sample of the path nearest to (px, py), taken at 35 interior points of
// every segment (never an anchor); the first of equally near samples wins.
PathPick nearest_path_point(std::string_view d, double px, double py);
// The segments the pick reads from path data, for picking often on the same
// data; false (ex empty) when the data cannot be read.
bool read_pick_segments(std::string_view d, std::vector<ExplicitSeg>& ex);
// The same pick over segments read by read_pick_segments.
PathPick nearest_path_point(const std::vector<ExplicitSeg>& ex, double px, double py);

// Cuts segment n (> 0) at parameter t. The cut point and the new control
// points of the two halves lie on the zoom grid (fmt_zoom_grid); every other
// number is written exactly. ok false (texts empty) when nothing can be cut.
PathSplit split_path_at(std::string_view d, int n, double t, double zoom);

// Which points of a segment go on the zoom grid when it is written.
enum GridPoints : unsigned { kGridNone = 0, kGridC1 = 1, kGridC2 = 2, kGridEnd = 4, kGridAll = 7 };

// One command ("M" x "," y, "L…", "C…", "Q…", "A rx,ry rot large,sweep x,y",
// "Z"); the chosen points on the zoom grid, every other number exact.
std::string segment_to_text(const ExplicitSeg& seg, double zoom, unsigned grid = kGridAll);

}  // namespace svgscene
