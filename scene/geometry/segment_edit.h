// Working helpers of the anchor-editing operations: reading "d" text into an
// absolute segment list, the points of a command, the closing-anchor rule and
// the final write that turns "nothing changed" into an empty answer.
//
// Conventions of every operation built on these: anchors and segments are
// command positions in the absolute list; two numbers are equal within 1e-6.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "scene/geometry/geom.h"
#include "scene/geometry/path_segments.h"

namespace svgscene::segedit {

inline constexpr double kEps = 1e-6;

// The absolute segment list of the text; false when it has no command or
// holds a number that is not finite (1e999, "nan"): no operation edits such
// a path.
bool read_segments(std::string_view d, std::vector<PathSeg>& out);

// True when every number of every command is finite.
bool all_finite(const std::vector<PathSeg>& segs);

// The last two numbers of a command; (0, 0) for one with fewer than two.
Point end_of(const PathSeg& s);
// Replaces the last two numbers (nothing for a command with fewer than two).
void set_end(PathSeg& s, Point p);
// The pair of numbers starting at index k.
inline Point pair_at(const PathSeg& s, size_t k) { return {s.values[k], s.values[k + 1]}; }
inline void set_pair(PathSeg& s, size_t k, Point p) {
  s.values[k] = p.x;
  s.values[k + 1] = p.y;
}

// Both coordinates within tol.
inline bool same_point(Point a, Point b, double tol = kEps) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  return dx < tol && dx > -tol && dy < tol && dy > -tol;
}

inline bool is_drawing(char c) { return c != 'M' && c != 'Z'; }

// Start point of every command: the end of the one before it; after a Z the
// point of the M that began the closed subpath; (0, 0) for the first.
std::vector<Point> start_points(const std::vector<PathSeg>& segs);

// Position of the nearest M at or before i, or -1.
long move_before(const std::vector<PathSeg>& segs, long i);

// Outgoing segment of a closing anchor i (its next command is a Z): the first
// segment of its subpath when the subpath is drawn closed through anchor i
// (the anchor lies on the M point), else -1.
long closing_target(const std::vector<PathSeg>& segs, long i);

// The implied first control of an S or control of a T at position k, resolved
// from the command before it (a reflection about the start point, or the start
// point itself); false for other letters.
bool implied_control(const std::vector<PathSeg>& segs, const std::vector<Point>& starts, size_t k, Point& out);

// The implied controls of every S and T of the list, resolved in one pass
// (other positions hold (0, 0)); has[k] tells whether position k has one.
std::vector<Point> implied_controls(const std::vector<PathSeg>& segs, const std::vector<Point>& starts,
                                    std::vector<char>& has);

// Writes an S at k as the equal C, a T as the equal Q, so that editing or
// removing the command before it cannot change its shape.
void pin_smooth(std::vector<PathSeg>& segs, const std::vector<Point>& starts, size_t k);

// The same for every S and T whose position is marked (marks as long as the
// list), resolved in one pass.
void pin_marked(std::vector<PathSeg>& segs, const std::vector<Point>& starts, const std::vector<char>& marks);

// The same for every S and T at positions from..to (inclusive), last first
// so each one still sees the unchanged command before it.
void pin_smooth_range(std::vector<PathSeg>& segs, const std::vector<Point>& starts, size_t from, size_t to);

// Compact text of the edited list, or "" when it writes the same text as the
// original list or holds a number that is not finite.
std::string finish(const std::vector<PathSeg>& edited, const std::vector<PathSeg>& original);

}  // namespace svgscene::segedit
