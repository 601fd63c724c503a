/*
 * Builds new outlines from a shape's path and hands them, with paint attributes, to a shared
 * selection routine. Both selection entry points check their sizes first, then pass
 * derive_selection_paths two callbacks: one turns a shape's path and fill rule into the derived
 * path, the other picks the new element's attributes. The geometry goes through a gfx path effect
 * and back to PathData, while the paint comes from the source node's own attributes.
 */
#include "scene/geometry/derived_paths.h"

#include <algorithm>
#include <cmath>

#include "gfx/path_effects.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/gfx_bridge.h"
#include "scene/geometry/numfmt.h"
#include "scene/geometry/outline_effects.h"

namespace svgscene {

namespace {

gfx::FillType fill_of(bool even_odd) { return even_odd ? gfx::FillType::EvenOdd : gfx::FillType::Winding; }

PathCmd point_cmd(PathOp op, double x, double y) { return point_command(op, {x, y}); }

PathCmd arc_cmd(double r, double x, double y) {
  PathCmd c = point_cmd(PathOp::A, x, y);
  c.rx = c.ry = r;
  c.large_arc = true;
  c.sweep = false;
  return c;
}

// The first point finds the command list empty and becomes M, later ones become L, and Z draws the
// last edge, so callers don't repeat the start point.
PathData polygon(std::initializer_list<Point> pts) {
  PathData p;
  for (const Point& q : pts) p.cmds.push_back(point_cmd(p.cmds.empty() ? PathOp::M : PathOp::L, q.x, q.y));
  p.cmds.push_back(point_cmd(PathOp::Z, 0, 0));
  return p;
}

}  // namespace

bool paint_is_visible(std::string_view paint) {
  const std::string p = trim_lower(paint);
  return !p.empty() && p != "none" && p != "transparent";
}

std::string pick_paint(const Node& node, std::string_view first, std::string_view second) {
  // Visibility is tested on a trimmed, lowercased copy, but the attribute itself is returned. With
  // "none" first and "Red" second the result is "Red".
  if (const std::string& a = node.attr(first); paint_is_visible(a)) return a;
  if (const std::string& b = node.attr(second); paint_is_visible(b)) return b;
  return "#000000";
}

bool uses_even_odd(const Node& node) { return trim_lower(node.attr("fill-rule")) == "evenodd"; }

PathData stamp_outline(PatternStamp stamp, double size) {
  const double h = size * 0.5;
  switch (stamp) {
    case PatternStamp::Square: return polygon({{-h, -h}, {h, -h}, {h, h}, {-h, h}});
    case PatternStamp::Triangle: return polygon({{0, -h}, {h, h}, {-h, h}});
    case PatternStamp::Dash: {
      // Half the bar's thickness: size 12 gives t = 2, a bar 12 by 4. Below size 0.6 the floor of
      // 0.1 keeps it from thinning away.
      const double t = std::max(size / 6, 0.1);
      return polygon({{-h, -t}, {h, -t}, {h, t}, {-h, t}});
    }
    default: {
      PathData p;
      // Two half circles, because a single arc ending on its own start point would draw nothing.
      p.cmds = {point_cmd(PathOp::M, -h, 0), arc_cmd(h, h, 0), arc_cmd(h, -h, 0), point_cmd(PathOp::Z, 0, 0)};
      return p;
    }
  }
}

PathData hatch_path(const PathData& path, bool even_odd, double angle, double spacing) {
  // Written as !(spacing > 0) so that NaN is refused along with zero and negatives.
  if (path.empty() || !(spacing > 0) || !std::isfinite(spacing) || !std::isfinite(angle)) return {};
  // The scale acts before the rotation, so spacing is measured across the lines at any angle.
  const gfx::Matrix lattice = gfx::Matrix::RotateDeg(angle) * gfx::Matrix::Scale(0.25, spacing);
  return apply_path_effect(gfx::makeLine2DPathEffect(0, lattice), to_skpath(path, fill_of(even_odd)));
}

PathData stamp_along_path(const PathData& path, const PathData& stamp, StampStyle style, bool even_odd,
                          double spacing, double phase) {
  if (path.empty() || stamp.empty() || !(spacing > 0) || !std::isfinite(spacing) || !std::isfinite(phase)) return {};
  gfx::Path1DStyle s = gfx::Path1DStyle::Translate;
  if (style == StampStyle::Rotate) s = gfx::Path1DStyle::Rotate;
  if (style == StampStyle::Morph) s = gfx::Path1DStyle::Morph;
  return apply_path_effect(gfx::makePath1DPathEffect(to_skpath(stamp), spacing, phase, s),
                           to_skpath(path, fill_of(even_odd)));
}

SelectionEffectResult hatch_selection(Scene& scene, const std::vector<uint64_t>& nids, double angle, double spacing,
                                      double line_width, const IdSource& make_id) {
  if (!(spacing > 0) || !(line_width > 0)) return {};
  const std::string width = fmt_num(line_width);
  // The callbacks capture locals by reference, so they must not be kept beyond this call.
  return derive_selection_paths(
      scene, nids, "Hatch Fill",
      [&](const PathData& p, const Node& n) { return hatch_path(p, uses_even_odd(n), angle, spacing); },
      [&](const Node& n) {
        return AttrPairs{{"fill", "none"},
                         {"stroke", pick_paint(n, "fill", "stroke")},
                         {"stroke-width", width},
                         {"stroke-linecap", "butt"}};
      },
      make_id);
}

SelectionEffectResult pattern_along_selection(Scene& scene, const std::vector<uint64_t>& nids, PatternStamp stamp,
                                              double size, double spacing, double phase, StampStyle style,
                                              const IdSource& make_id) {
  if (!(size > 0) || !(spacing > 0)) return {};
  const PathData outline = stamp_outline(stamp, size);
  return derive_selection_paths(
      scene, nids, "Pattern Along Path",
      [&](const PathData& p, const Node& n) {
        return stamp_along_path(p, outline, style, uses_even_odd(n), spacing, phase);
      },
      [](const Node& n) {
        // With nonzero, overlapping stamps wound the same way stay solid; a winding of 2 would be
        // a hole under evenodd.
        return AttrPairs{{"fill", pick_paint(n, "stroke", "fill")}, {"stroke", "none"}, {"fill-rule", "nonzero"}};
      },
      make_id);
}

}  // namespace svgscene
