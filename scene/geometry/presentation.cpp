/*
 * Reads how one element is painted from its own style text and attributes, edits such style text,
 * and reduces simple shapes to straight contours. The inline reader and the two setters walk a
 * style the same way: find a colon, then the semicolon after it, compare the name, and move on.
 * The declared-property reader instead works on parsed declarations and weighs priority markers.
 * Normalised values build on the inline reader, and the stroke test combines them with the
 * contours. No state is kept between calls; the setters change the caller's string in place.
 */
#include "scene/geometry/presentation.h"

#include <cmath>

#include "scene/core/prepare.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/numfmt.h"
#include "scene/geometry/path_data.h"
#include "scene/geometry/transform.h"

namespace svgscene {

namespace {

// The result is a view into the caller's text, so it must not outlive that text.
std::string_view trim_css_blanks(std::string_view v) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!v.empty() && blank(v.front())) v.remove_prefix(1);
  while (!v.empty() && blank(v.back())) v.remove_suffix(1);
  return v;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // the value is lower-cased already
}

// "#rgb" and "#rrggbb" as "rgb(r, g, b)"; "" for anything else.
std::string hex_colour(std::string_view v) {
  if (v.empty() || v[0] != '#' || (v.size() != 4 && v.size() != 7)) return {};
  int ch[3];
  for (int i = 0; i < 3; ++i) {
    if (v.size() == 4) {
      const int d = hex_value(v[1 + i]);
      if (d < 0) return {};
      // Multiplying by 17 doubles the digit, as short hex colours require: 8 gives 8 * 16 + 8 =
      // 136, and f gives 255.
      ch[i] = d * 17;
    } else {
      const int hi = hex_value(v[1 + 2 * i]), lo = hex_value(v[2 + 2 * i]);
      if (hi < 0 || lo < 0) return {};
      ch[i] = hi * 16 + lo;
    }
  }
  return "rgb(" + std::to_string(ch[0]) + ", " + std::to_string(ch[1]) + ", " + std::to_string(ch[2]) + ")";
}

// An rgb/rgba function with its number tokens joined by ", ".
std::string rgb_colour(const std::string& v) {
  std::vector<std::string> tokens;
  std::string cur;
  for (char c : v) {
    // Any other character ends the current token, so commas, blanks and a slash all separate:
    // "rgb(255 136 0 / .5)" yields 255, 136, 0 and .5.
    if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
      cur += c;
    } else if (!cur.empty()) {
      tokens.push_back(std::move(cur));
      cur.clear();
    }
  }
  if (!cur.empty()) tokens.push_back(std::move(cur));
  if (tokens.size() != 3 && tokens.size() != 4) return v;
  // The function name follows the number of tokens, not the name in the input: four numbers give
  // rgba even when the text said rgb.
  std::string out = tokens.size() == 4 ? "rgba(" : "rgb(";
  for (size_t i = 0; i < tokens.size(); ++i) out += (i ? ", " : "") + tokens[i];
  return out + ")";
}

std::string_view initial_value(std::string_view name) {
  if (name == "fill") return "#000000";
  if (name == "stroke") return "none";
  if (name == "stroke-width" || name == "opacity") return "1";
  if (name == "mix-blend-mode") return "normal";
  return {};
}

bool finite_points(const std::vector<Point>& pts) {
  for (const Point& p : pts)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  return true;
}

// Contours of a path made of M, L and Z only; absent for anything else.
std::optional<std::vector<Polyline>> path_polylines(const Node& node) {
  // Builds contours command by command. After a Z no contour is open, but the start point is kept:
  // M 0 0, L 10 0, Z, L 5 5 gives a closed contour and then an open one from 0,0 to 5,5.
  const PathData path = parse_path(node.attr("d"));
  std::vector<Polyline> out;
  bool open = false;  // a polyline is being built
  Point start{};
  for (const PathCmd& c : path.cmds) {
    switch (c.op) {
      case PathOp::M:
        out.push_back({{{c.x, c.y}}, false});
        start = {c.x, c.y};
        open = true;
        break;
      case PathOp::L:
        if (out.empty()) return std::nullopt;
        if (!open) out.push_back({{start}, false}), open = true;  // a line after Z starts from the start point
        out.back().points.push_back({c.x, c.y});
        break;
      case PathOp::Z:
        // A second Z in a row finds nothing open and changes nothing.
        if (!out.empty() && open) out.back().closed = true;
        open = false;
        break;
      default: return std::nullopt;
    }
  }
  return out;
}

}  // namespace

std::string inline_style_property(const Node& node, std::string_view name) {
  const std::string& style = node.attr("style");
  size_t at = 0;
  // The bound includes the end of the text because a trailing semicolon leaves the position
  // exactly there; the colon search then fails and ends the loop.
  while (at <= style.size()) {
    const size_t colon = style.find(':', at);
    if (colon == std::string::npos) return {};
    const size_t semi = style.find(';', colon + 1);
    const std::string_view value = std::string_view(style).substr(
        colon + 1, semi == std::string::npos ? std::string_view::npos : semi - colon - 1);
    // The first match decides even when its value is blank; the empty result then makes
    // style_then_attr and presentation_value fall back to the attribute.
    if (trim_lower(std::string_view(style).substr(at, colon - at)) == name) return std::string(trim_css_blanks(value));
    if (semi == std::string::npos) return {};
    at = semi + 1;
  }
  return {};
}

namespace {

// The value without a trailing "!important" (the word in any case, blanks
// around it), and whether it had one.
std::string_view without_priority(std::string_view v, bool& important) {
  important = false;
  const size_t bang = v.rfind('!');
  // Only a final "!" followed by that word counts, so "red ! IMPORTANT" becomes "red" with the
  // flag set, while other text after a "!" stays in the value.
  if (bang == std::string_view::npos || trim_lower(v.substr(bang + 1)) != "important") return trim_css_blanks(v);
  important = true;
  return trim_css_blanks(v.substr(0, bang));
}

}  // namespace

std::optional<DeclaredProperty> declared_property(const Node& node, std::string_view name) {
  if (const Attr* style = node.find_attr("style"); style && style->value.find(':') != std::string::npos) {
    std::optional<DeclaredProperty> found;
    bool held = false;
    for (const auto& [prop, value] : parse_declaration_block(style->value)) {
      if (prop != name) continue;
      bool important = false;
      const std::string_view bare = without_priority(value, important);
      // Blank values are passed over, leaving an earlier one in force. Once a marked declaration
      // is held, only another marked one replaces it: "fill:red !important;fill:blue" reads as
      // red.
      if (bare.empty() || (held && !important)) continue;
      found = DeclaredProperty{std::string(bare), true};
      held = held || important;
    }
    if (found) return found;
  }
  // Reached only when the style gave no usable value, so a style that declares just other
  // properties does not hide the attribute.
  const Attr* a = node.find_attr(name);
  if (!a || !a->hasValue) return std::nullopt;
  bool important = false;
  const std::string_view bare = without_priority(a->value, important);
  if (important || bare.empty()) return std::nullopt;
  return DeclaredProperty{std::string(bare), false};
}

bool set_style_declarations(std::string& style, std::string_view name, std::string_view value) {
  bool any = false;
  size_t at = 0;
  while (at <= style.size()) {
    const size_t colon = style.find(':', at);
    if (colon == std::string::npos) break;
    size_t semi = style.find(';', colon + 1);
    if (trim_lower(std::string_view(style).substr(at, colon - at)) == name) {
      const size_t end = semi == std::string::npos ? style.size() : semi;
      bool important = false;
      // The marker has to be read before the replacement below overwrites the text it stands in.
      without_priority(std::string_view(style).substr(colon + 1, end - colon - 1), important);
      std::string text(value);
      if (important) text += " !important";
      style.replace(colon + 1, end - colon - 1, text);
      // The replacement can change the length, so the semicolon's position is worked out again. In
      // "fill:red;x:1" it is 8; with "#00ff00" written it becomes 4 + 1 + 7 = 12, and the walk
      // resumes after it.
      if (semi != std::string::npos) semi = colon + 1 + text.size();
      any = true;
    }
    if (semi == std::string::npos) break;
    at = semi + 1;
  }
  return any;
}

bool set_style_declaration(std::string& style, std::string_view name, std::string_view value) {
  size_t at = 0;
  while (at <= style.size()) {
    const size_t colon = style.find(':', at);
    if (colon == std::string::npos) return false;
    const size_t semi = style.find(';', colon + 1);
    if (trim_lower(std::string_view(style).substr(at, colon - at)) == name) {
      const size_t end = semi == std::string::npos ? style.size() : semi;
      // Everything between colon and semicolon goes, including a priority marker, which survives
      // only if the new value brings its own.
      style.replace(colon + 1, end - colon - 1, std::string(value));
      return true;
    }
    if (semi == std::string::npos) return false;
    at = semi + 1;
  }
  return false;
}

std::string style_then_attr(const Node& node, std::string_view name) {
  std::string v = inline_style_property(node, name);
  return v.empty() ? node.attr(name) : v;
}

std::string presentation_value(const Node& node, std::string_view name) {
  std::string raw = inline_style_property(node, name);
  if (raw.empty()) raw = node.attr(name);
  if (raw.empty()) raw = std::string(initial_value(name));
  std::string v = trim_lower(raw);
  if (name == "fill" || name == "stroke") {
    // Keywords and paint references leave here, before the colour forms are tried.
    if (v.empty() || v == "none" || v == "currentcolor" || v.rfind("url(", 0) == 0) return v;
    if (std::string hex = hex_colour(v); !hex.empty()) return hex;
    if (v.rfind("rgb", 0) == 0) return rgb_colour(v);
    return v;
  }
  if (name == "stroke-width" || name == "opacity") {
    double number = 0;
    // Text without a leading number falls through and is returned as it is, so callers that need a
    // number must still check for one.
    if (read_c_number(v, 0, number) != 0) return fmt_short(number);
  }
  return v;
}

std::optional<std::vector<Polyline>> element_polylines(const Node& node) {
  if (!node.is_element()) return std::nullopt;
  const std::string_view local = local_name(node.name);
  std::vector<Polyline> lines;
  auto num = [&](std::string_view a) { return node.attr_num(a, 0); };
  if (local == "polyline" || local == "polygon") {
    lines.push_back({parse_points(node.attr("points")), local == "polygon"});
  } else if (local == "rect") {
    // Rounded corners are curves, which straight contours cannot represent.
    if (num("rx") > 0 || num("ry") > 0) return std::nullopt;
    const double x = num("x"), y = num("y"), w = num("width"), h = num("height");
    lines.push_back({{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, true});
  } else if (local == "line") {
    lines.push_back({{{num("x1"), num("y1")}, {num("x2"), num("y2")}}, false});
  } else if (local == "path") {
    auto from_path = path_polylines(node);
    if (!from_path) return std::nullopt;
    lines = std::move(*from_path);
  } else {
    return std::nullopt;
  }
  std::vector<Polyline> kept;
  for (Polyline& p : lines) {
    // Short contours are dropped before the finite check, so a lone bad point does not reject the
    // whole element.
    if (p.points.size() < 2) continue;
    if (!finite_points(p.points)) return std::nullopt;
    if (p.closed && p.points.size() > 2) {
      const Point a = p.points.front(), b = p.points.back();
      // A closed contour must not repeat its first point: 0,0 10,0 10,10 0,0 keeps three points.
      // The size test above leaves at least two, and the tolerance applies in the element's own
      // units, before its transform.
      if (std::fabs(a.x - b.x) <= 1e-6 && std::fabs(a.y - b.y) <= 1e-6) p.points.pop_back();
    }
    kept.push_back(std::move(p));
  }
  if (kept.empty()) return std::nullopt;
  const Mat3 m = node_transform(node);
  if (!m.is_identity()) {
    for (Polyline& p : kept) {
      for (Point& q : p.points) q = m.apply(q);
      // Finite coordinates can still overflow when multiplied by the matrix, hence a second check.
      if (!finite_points(p.points)) return std::nullopt;
    }
  }
  return kept;
}

bool can_outline_stroke(const Node& node) {
  if (!node.is_element()) return false;
  const std::string stroke = presentation_value(node, "stroke");
  if (stroke.empty() || stroke == "none" || stroke.rfind("url(", 0) == 0) return false;
  double width = 0;
  const std::string w = presentation_value(node, "stroke-width");
  // Rejects a width with no leading number as well as zero, negative and NaN widths. The paint
  // tests come first, so geometry is built only for a usable stroke.
  if (read_c_number(w, 0, width) == 0 || !(width > 0)) return false;
  return element_polylines(node).has_value();
}

}  // namespace svgscene
