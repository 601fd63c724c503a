/*
 * Writes the outline of a shape element as "d" text straight from its attributes, with no command
 * list in between. leaf_to_d deals with a line itself and passes anything else on to shape_to_d,
 * which picks a writer by the local element name. Numbers are read with a fallback of 0, and the
 * writers answer a shape that has no area or no points with an empty string.
 */
#include "scene/geometry/shape_text.h"

#include <algorithm>

#include "scene/geometry/numfmt.h"
#include "scene/geometry/transform.h"

namespace svgscene {

namespace {

void pt(std::string& s, double x, double y) {
  append_short(s, x);
  s += ',';
  append_short(s, y);
}

// Used for the control points of curves, while pt writes the points the outline passes through.
void pt3(std::string& s, double x, double y) { s += fmt_point_short3({x, y}); }

std::string rect_text(const Node& n) {
  const double x = n.attr_num("x", 0), y = n.attr_num("y", 0);
  const double w = n.attr_num("width", 0), h = n.attr_num("height", 0);
  if (!(w > 0) || !(h > 0)) return {};
  // A radius left out (or not a length, or negative) is the other one's;
  // one given as 0 squares the corners.
  auto given = [&](const char* name) {
    // attr_num with its fallback of 0 can't tell a missing radius from one given as 0, so the
    // attribute is looked up and scanned here.
    const Attr* a = n.find_attr(name);
    double v = 0;
    size_t i = 0;
    return a && scan_number(a->value, i, v) && v >= 0;
  };
  const bool has_rx = given("rx"), has_ry = given("ry");
  double rx = has_rx ? n.attr_num("rx", 0) : 0, ry = has_ry ? n.attr_num("ry", 0) : 0;
  if (!has_ry) ry = rx;
  if (!has_rx) rx = ry;
  rx = std::min(rx, w / 2);
  ry = std::min(ry, h / 2);
  std::string s;
  if (!(rx > 0) || !(ry > 0)) {
    // The comma binds looser than +=, so the letter is appended first and pt then adds the point
    // after it.
    s += 'M', pt(s, x, y);
    s += 'L', pt(s, x + w, y);
    s += 'L', pt(s, x + w, y + h);
    s += 'L', pt(s, x, y + h);
    s += 'Z';
    return s;
  }
  // The part shared by the four corners: radii, no rotation, small arc, sweep 1. Its trailing
  // space lets pt append the end point directly.
  std::string arc = "A";
  pt(arc, rx, ry);
  arc += " 0 0 1 ";
  s += 'M', pt(s, x + rx, y);
  s += 'L', pt(s, x + w - rx, y);
  s += arc, pt(s, x + w, y + ry);
  s += 'L', pt(s, x + w, y + h - ry);
  s += arc, pt(s, x + w - rx, y + h);
  s += 'L', pt(s, x + rx, y + h);
  s += arc, pt(s, x, y + h - ry);
  s += 'L', pt(s, x, y + ry);
  s += arc, pt(s, x + rx, y);
  s += 'Z';
  return s;
}

std::string ellipse_text(double cx, double cy, double rx, double ry) {
  if (!(rx > 0) || !(ry > 0)) return {};
  // Length of a control arm as a share of the radius, so that one cubic per quarter follows the
  // ellipse closely: a radius of 100 gives arms of about 55.2.
  constexpr double k = 0.5522847498307936;
  const double kx = k * rx, ky = k * ry;
  // From the rightmost point, through the bottom first, as readers draw the
  // shape: a dash pattern starts where theirs does.
  std::string s;
  s += 'M', pt(s, cx + rx, cy);
  s += 'C', pt3(s, cx + rx, cy + ky), s += ' ', pt3(s, cx + kx, cy + ry), s += ' ', pt(s, cx, cy + ry);
  s += 'C', pt3(s, cx - kx, cy + ry), s += ' ', pt3(s, cx - rx, cy + ky), s += ' ', pt(s, cx - rx, cy);
  s += 'C', pt3(s, cx - rx, cy - ky), s += ' ', pt3(s, cx - kx, cy - ry), s += ' ', pt(s, cx, cy - ry);
  s += 'C', pt3(s, cx + kx, cy - ry), s += ' ', pt3(s, cx + rx, cy - ky), s += ' ', pt(s, cx + rx, cy);
  s += 'Z';
  return s;
}

std::string poly_text(const Node& n, bool closed) {
  std::vector<Point> pts = parse_points(n.attr("points"));
  if (pts.empty()) return {};
  std::string s;
  for (size_t i = 0; i < pts.size(); ++i) {
    s += i == 0 ? 'M' : 'L';
    pt(s, pts[i].x, pts[i].y);
  }
  if (closed) s += 'Z';
  return s;
}

}  // namespace

std::string shape_to_d(const Node& n) {
  if (!n.is_element()) return {};
  const std::string_view name = local_name(n.name);
  // A path's own text is returned as it stands, neither parsed nor reformatted.
  if (name == "path") return n.attr("d");
  if (name == "rect") return rect_text(n);
  if (name == "circle") {
    const double r = n.attr_num("r", 0);
    return ellipse_text(n.attr_num("cx", 0), n.attr_num("cy", 0), r, r);
  }
  if (name == "ellipse") return ellipse_text(n.attr_num("cx", 0), n.attr_num("cy", 0), n.attr_num("rx", 0), n.attr_num("ry", 0));
  if (name == "polyline") return poly_text(n, false);
  if (name == "polygon") return poly_text(n, true);
  return {};
}

std::string leaf_to_d(const Node& n) {
  if (!n.is_element()) return {};
  if (local_name(n.name) == "line") {
    const double x1 = n.attr_num("x1", 0), y1 = n.attr_num("y1", 0);
    const double x2 = n.attr_num("x2", 0), y2 = n.attr_num("y2", 0);
    // Compares the values before they are rounded for output, so ends that differ only slightly
    // still give a line.
    if (x1 == x2 && y1 == y2) return {};
    std::string s = "M";
    pt(s, x1, y1);
    s += 'L';
    pt(s, x2, y2);
    return s;
  }
  return shape_to_d(n);
}

}  // namespace svgscene
