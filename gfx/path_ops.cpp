#include "gfx/path_ops.h"

#include <cmath>
#include <exception>

#include "gfx/clipper_bridge.h"
#include "gfx/path_internal.h"

namespace gfx {

namespace {

using namespace detail;

// Bounds that also count paths of zero area (a line has empty bounds).
void growBounds(const Path& p, Rect* r, bool* any) {
  if (p.countPoints() == 0) return;
  Rect b = p.bounds();
  if (!*any) {
    *r = b;
    *any = true;
  } else {
    r->joinPoint({b.left, b.top});
    r->joinPoint({b.right, b.bottom});
  }
}

// What to ask Clipper for, given the operation and which operands are inverse.
struct Plan {
  ClipperLib::ClipType type;
  bool swap;     // run with two as the subject
  bool inverse;  // the answer is the outside of Clipper's result
};

Plan planFor(PathOp op, bool inv1, bool inv2) {
  using namespace ClipperLib;
  if (op == PathOp::ReverseDifference) {
    Plan p = planFor(PathOp::Difference, inv2, inv1);
    p.swap = !p.swap;
    return p;
  }
  // A, B: the operands' own regions; the operands are A or not-A, B or not-B.
  switch (op) {
    case PathOp::Union:
      if (!inv1 && !inv2) return {ctUnion, false, false};
      if (inv1 && !inv2) return {ctDifference, false, true};  // not(A - B)
      if (!inv1 && inv2) return {ctDifference, true, true};   // not(B - A)
      return {ctIntersection, false, true};                   // not(A and B)
    case PathOp::Intersect:
      if (!inv1 && !inv2) return {ctIntersection, false, false};
      if (inv1 && !inv2) return {ctDifference, true, false};  // B - A
      if (!inv1 && inv2) return {ctDifference, false, false};  // A - B
      return {ctUnion, false, true};                           // not(A or B)
    case PathOp::Difference:
      if (!inv1 && !inv2) return {ctDifference, false, false};
      if (inv1 && !inv2) return {ctUnion, false, true};          // not A and not B
      if (!inv1 && inv2) return {ctIntersection, false, false};  // A and B
      return {ctDifference, true, false};                        // B - A
    case PathOp::XOR:
    default:
      return {ctXor, false, inv1 != inv2};
  }
}

bool clipperOp(const Path& one, const Path& two, PathOp op, Path* result) {
  Rect bounds;
  bool any = false;
  growBounds(one, &bounds, &any);
  growBounds(two, &bounds, &any);
  const Plan plan = planFor(op, one.isInverseFillType(), two.isInverseFillType());
  Path out;
  out.setFillType(plan.inverse ? FillType::InverseWinding : FillType::Winding);
  if (!any) {
    *result = std::move(out);
    return true;
  }
  ClipperScale scale;
  if (!scale.init(bounds)) return false;
  const double tol = booleanTolerance(bounds);
  std::vector<FlatContour> flat;
  ClipperLib::Paths subj, clip;
  const Path& s = plan.swap ? two : one;
  const Path& c = plan.swap ? one : two;
  flatten(s, tol, &flat);
  toClipper(flat, scale, &subj);
  flatten(c, tol, &flat);
  toClipper(flat, scale, &clip);
  if (subj.empty() && clip.empty()) {
    *result = std::move(out);
    return true;
  }
  try {
    ClipperLib::Clipper clipper;
    bool added = clipper.AddPaths(subj, ClipperLib::ptSubject, true);
    added = clipper.AddPaths(clip, ClipperLib::ptClip, true) || added;
    ClipperLib::Paths sol;
    // Nothing with area on either side: the answer is empty (or everything).
    if (added && !clipper.Execute(plan.type, sol, clipperFill(s), clipperFill(c))) return false;
    fromClipper(sol, scale, &out);
  } catch (const std::exception&) {
    return false;
  }
  *result = std::move(out);
  return true;
}

}  // namespace

bool Op(const Path& one, const Path& two, PathOp op, Path* result) {
  if (!result) return false;
  if (!one.isFinite() || !two.isFinite()) return false;
  return clipperOp(one, two, op, result);
}

bool Simplify(const Path& path, Path* result) {
  if (!result) return false;
  if (!path.isFinite()) return false;
  // The union with nothing resolves the path under its own fill rule.
  Path none;
  return clipperOp(path, none, PathOp::Union, result);
}

}  // namespace gfx
