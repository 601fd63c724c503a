// Segment form of path data: commands as written in "d" text, their absolute
// form, and the compact writers used by anchor editing and by saving.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "scene/geometry/geom.h"

namespace svgscene {

// One command with its numbers in written order (M L T 2; C 6; Q S 4; H V 1;
// A 7: rx, ry, rotation, large-arc, sweep, x, y; Z none).
struct PathSeg {
  char cmd = 0;
  std::vector<double> values;

  bool operator==(const PathSeg&) const = default;
};

// Splits "d" text into commands as written. Unknown letters and stray
// characters are skipped; an incomplete command ends the split.
std::vector<PathSeg> split_d(std::string_view d);

// The commands with absolute numbers: letters M, L, C, Q, S, T, A and Z only
// (H and V become L; S and T stay S and T).
std::vector<PathSeg> absolute_segments(std::string_view d);

// Compact absolute text of absolute segments ("M0,0L10,0L10,10z").
std::string write_segments(const std::vector<PathSeg>& segs);

// write_segments(absolute_segments(d)); empty when there is no command.
std::string normalize_path_d(std::string_view d);

// Compact relative text ("m10,20l20,0z"); empty when there is no command.
std::string relative_path_d(std::string_view d);

// The control point of the quadratic command at pos in an absolute segment
// list, given the start point of every command: a Q's first pair; for a T the
// reflection of the previous Q or T control about its start point, or its own
// start point when no Q or T precedes it. False when pos is out of range or
// names neither a Q nor a T.
bool quad_control_at(const std::vector<PathSeg>& segs, long pos, const std::vector<Point>& starts, Point& out);

// The same question in the path-data reader's terms: the segments with
// upper-case letters and, per segment, the x and y of the current point where
// it starts. A Q answers its first two numbers; a T after a Q or T answers
// the reflection of that one's control point (resolved back through the run)
// about its own start, and none when that control point cannot be resolved;
// any other T answers its own start. False for other letters, for an index
// out of range and for a point list too short to answer.
bool quad_control_point(const std::vector<PathSeg>& segs, long index, const std::vector<double>& cur_x,
                        const std::vector<double>& cur_y, Point& out);

}  // namespace svgscene
