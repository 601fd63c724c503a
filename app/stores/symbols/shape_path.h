// VXMShapePath: just enough of SVG path data to split a path into its
// subpaths, measure each by the end points of its segments, and drop the
// framing square some library shapes draw around their artwork. Pure
// functions; any thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VXMShapePath {

struct Token {
  enum class Kind { cmd, num } kind = Kind::num;
  char cmd = 0;      // the letter as written
  double num = 0;
  bool operator==(const Token&) const = default;
};

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
  Rect united(const Rect& o) const;
  bool contains(const Rect& o) const;
};

struct Subpath {
  Point start;
  std::string text;
  Rect box;
};

// Numbers one segment of each upper-case command takes.
const std::map<char, int>& argCounts();

std::vector<Token> tokenize(std::string_view d);
// The subpaths that visit a point, in order.
std::vector<Subpath> subpaths(std::string_view d);
std::optional<Rect> unionOf(const std::vector<Subpath>& parts);
// The subpath's text with its first move-to written absolute ("M%.5f,%.5f").
std::string absoluteStart(const Subpath& part);
// The path without its first subpath when that subpath frames the rest:
// nearly square, covering nearly all of the drawing, holding the rest within
// one unit, and the rest covering between 2 % and 30 % of it. Otherwise the
// text unchanged.
std::string dropFrame(std::string_view d);

}  // namespace VXMShapePath
