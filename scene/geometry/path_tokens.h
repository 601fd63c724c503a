// Letter-preserving rewriting of "d" text: moves and axis-aligned scales that
// keep every command letter as written and recompute only affected numbers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "scene/geometry/geom.h"

namespace svgscene {

// One command as written: its letter (z for both Z and z) and numbers.
struct PathToken {
  char letter = 0;
  std::vector<double> values;

  bool operator==(const PathToken&) const = default;
};

// True when at least one token was read and nothing was malformed.
bool tokenize_d(std::string_view d, std::vector<PathToken>& out);

// Letters followed by their numbers in fmt_num form; every group of numbers
// ends with one blank ("M11,22 l5,5 H41 v-3 z").
std::string write_d_tokens(const std::vector<PathToken>& tokens);

// Moves the absolute commands (and the first, whatever its case) by (dx, dy).
// Empty when the text does not tokenize.
std::string translate_d(std::string_view d, double dx, double dy);

// Applies x -> a·x + e, y -> d·y + f (b and c are ignored: callers pass a
// scale about a point). Relative numbers and arc radii are only scaled; the
// sweep flag flips under a mirror. Empty when the text does not tokenize.
std::string scale_d(std::string_view d, const Mat3& m);

}  // namespace svgscene
