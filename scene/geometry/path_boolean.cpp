/*
 * Runs area operations on path data: each call turns its input into gfx paths, lets gfx compute,
 * and reads the answer back as commands. A fill rule travels as the fill type of the gfx path, and
 * join and cap keywords become gfx enums before a stroke is described. The offset and stroke
 * functions test their numbers first and answer with an empty path when gfx fails. The two boolean
 * functions can also report a failure through an optional flag, since empty may be a true answer
 * there.
 */
#include "scene/geometry/path_boolean.h"

#include <cmath>

#include "gfx/path_ops.h"
#include "gfx/stroke.h"
#include "scene/geometry/gfx_bridge.h"

namespace svgscene {

namespace {

gfx::FillType fill_of(bool even_odd) { return even_odd ? gfx::FillType::EvenOdd : gfx::FillType::Winding; }

gfx::PathOp gfx_op(int index) {
  switch (index) {
    case kBooleanDifference: return gfx::PathOp::Difference;
    case kBooleanIntersect: return gfx::PathOp::Intersect;
    case kBooleanXor: return gfx::PathOp::XOR;
    default: return gfx::PathOp::Union;
  }
}

// One Z anywhere makes the whole path count as a shape, so a path that mixes open and closed
// subpaths is offset by region, not as a band.
bool has_close(const PathData& path) {
  for (const PathCmd& c : path.cmds)
    if (c.op == PathOp::Z) return true;
  return false;
}

gfx::StrokeStyle stroke_style(double width, gfx::StrokeCap cap, std::string_view join, double miter_limit) {
  gfx::StrokeStyle s;
  s.width = width;
  s.cap = cap;
  s.join = join_from_keyword(join);
  // The comparison is also false for NaN, which therefore gets 4 like zero and negative limits.
  s.miterLimit = miter_limit > 0 ? miter_limit : 4;
  return s;
}

}  // namespace

PathData path_boolean(const PathData& a, const PathData& b, int op, bool a_even_odd, bool b_even_odd, bool* failed) {
  if (failed) *failed = false;
  gfx::Path result;
  if (!gfx::Op(to_skpath(a, fill_of(a_even_odd)), to_skpath(b, fill_of(b_even_odd)), gfx_op(op), &result)) {
    if (failed) *failed = true;
    return {};
  }
  return from_skpath(result);
}

PathData path_union_all(const std::vector<std::pair<const PathData*, bool>>& paths, size_t* booleans,
                        bool* failed) {
  std::vector<gfx::Path> operands;
  operands.reserve(paths.size());
  for (const auto& [path, even_odd] : paths) operands.push_back(to_skpath(*path, fill_of(even_odd)));
  gfx::Path result;
  // Counted in a local because booleans may be null; the count is handed out even when the union
  // fails.
  size_t count = 0;
  const bool ok = gfx::UnionAll(operands, &result, &count);
  if (booleans) *booleans = count;
  if (failed) *failed = !ok;
  return ok ? from_skpath(result) : PathData();
}

gfx::StrokeJoin join_from_keyword(std::string_view keyword) {
  if (keyword == "round") return gfx::StrokeJoin::Round;
  if (keyword == "bevel") return gfx::StrokeJoin::Bevel;
  return gfx::StrokeJoin::Miter;
}

gfx::StrokeCap cap_from_keyword(std::string_view keyword) {
  if (keyword == "round") return gfx::StrokeCap::Round;
  if (keyword == "square") return gfx::StrokeCap::Square;
  return gfx::StrokeCap::Butt;
}

PathData offset_outline(const PathData& path, std::string_view join, bool even_odd, double distance,
                        double miter_limit) {
  if (!std::isfinite(distance) || distance == 0 || path.empty()) return {};
  const gfx::Path source = to_skpath(path, fill_of(even_odd));
  if (source.isEmpty()) return {};
  // A stroke lies half on each side of its outline, so a distance of -3 needs width 6 to reach 3
  // inwards. The sign is lost here and reaches gfx only through offsetPath.
  const gfx::StrokeStyle style = stroke_style(2 * std::fabs(distance), gfx::StrokeCap::Butt, join, miter_limit);
  gfx::Path result;
  // Open subpaths only: the band of their stroke (non-overlapping as the
  // stroker makes it), whatever the sign.
  if (!has_close(path)) return gfx::strokeToPath(source, style, &result) ? from_skpath(result) : PathData();
  // A shape: its region united with, or less, that stroke, offset from its
  // outline on one side.
  return gfx::offsetPath(source, distance, style, &result) ? from_skpath(result) : PathData();
}

PathData stroke_outline(const PathData& path, std::string_view cap, std::string_view join, double width,
                        double miter_limit) {
  // Written as a negated test so that NaN is refused too; infinity passes it and is caught by
  // isfinite.
  if (!(width > 0) || !std::isfinite(width) || path.empty()) return {};
  const gfx::Path source = to_skpath(path);
  if (source.isEmpty()) return {};
  gfx::Path outline;
  if (!gfx::strokeToPath(source, stroke_style(width, cap_from_keyword(cap), join, miter_limit), &outline)) return {};
  return from_skpath(outline);  // non-overlapping as the stroker makes it
}

}  // namespace svgscene
