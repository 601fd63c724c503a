/*
 * Turns a pointer drag about a pivot into scale, rotation, reflection or shear values, and applies
 * a matrix to the selected anchors of a path. For anchors, vxm_xform_points_plan works out once
 * from the base segments which numbers move; vxm_xform_points_apply writes them into a draft for a
 * given matrix, and vxm_xform_points_grips then updates the handles from that draft. A plan that
 * is not direct falls back to vxm_xform_selected_anchors and a full rebuild of the grips. Plan,
 * draft and grip lists must belong together, which the caller vouches for with the two bool flags.
 */
#include "canvas/core/xform_tools.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "scene/geometry/path_segments.h"

namespace {

constexpr double kXformRad = 180 / M_PI;

// With shift, 50 snaps to 45 and 70 to 90; a halfway value such as 22.5 goes away from zero, to
// 45.
double xformRound45(double degrees, bool shift) { return shift ? std::round(degrees / 45) * 45 : degrees; }

char xformUpper(char c) { return char(std::toupper(static_cast<unsigned char>(c))); }

// Where the numbers of a command hold points (pairs), given its letter.
// Arcs hold only their end point; H and V hold none (one coordinate).
std::vector<size_t> xformPointPairs(char up) {
  switch (up) {
    case 'M': case 'L': case 'T': return {0};
    case 'C': return {0, 2, 4};
    case 'S': case 'Q': return {0, 2};
    case 'A': return {5};
    default: return {};
  }
}

}  // namespace

std::string vxm_xform_kind_for_tool(std::string_view tool) {
  if (tool == "xscale") return "scale";
  if (tool == "xrotate") return "rotate";
  if (tool == "xreflect") return "reflect";
  return "shear";
}

// The smallest magnitude allowed is the one that leaves the extent 1 unit long: with extent 200 it
// is 0.005, so 0.001 becomes 0.005 and -0.001 becomes -0.005, still mirrored. An extent below 1
// would ask for a minimum above 1 and force growth, so 0.001 is used instead.
double vxm_sanitize_scale_factor(double s, double extent) {
  double min = extent > 1e-6 ? 1 / extent : 0.001;
  if (!std::isfinite(min) || min > 1) min = 0.001;
  if (!std::isfinite(s)) return 1;
  return std::copysign(std::max(std::fabs(s), min), s);
}

// p is the pivot, down the press point and w the pointer now. Values are measured from these, not
// from the previous step, and fields of other kinds return as they came in step.
VXMXformStep vxm_xform_drag_step(const std::string& kind, svgscene::Point p, svgscene::Point down,
                                 svgscene::Point w, bool shift, const svgscene::Rect& base, VXMXformStep step) {
  if (kind == "rotate") {
    // The difference is not wrapped: going from 170 to -170 gives -340, the same orientation as
    // 20.
    step.angle = xformRound45((std::atan2(w.y - p.y, w.x - p.x) - std::atan2(down.y - p.y, down.x - p.x)) * kXformRad,
                              shift);
  } else if (kind == "reflect") {
    step.reflect = xformRound45(std::atan2(w.y - p.y, w.x - p.x) * kXformRad, shift);
  } else if (kind == "scale") {
    // An axis on which the press lay within 0.001 of the pivot has no usable ratio and stays at 1.
    // With pivot 10, press 30 and pointer 50 the factor is 40 / 20 = 2.
    double tx = std::fabs(down.x - p.x) > 0.001 ? (w.x - p.x) / (down.x - p.x) : 1;
    double ty = std::fabs(down.y - p.y) > 0.001 ? (w.y - p.y) / (down.y - p.y) : 1;
    if (shift) {
      // Both axes take the mean magnitude but keep their own sign: 2 and -1 become 1.5 and -1.5.
      const double m = (std::fabs(tx) + std::fabs(ty)) / 2;
      tx = std::copysign(m, tx);
      ty = std::copysign(m, ty);
    }
    const double bw = base.empty() ? 0 : base.width(), bh = base.empty() ? 0 : base.height();
    step.sx = vxm_sanitize_scale_factor(tx, bw);
    step.sy = vxm_sanitize_scale_factor(ty, bh);
  } else {
    // The floor of 1 keeps the divisor positive when the pointer is level with the pivot, so
    // before rounding the angle stays between -90 and 90.
    step.shear = xformRound45(std::atan2(w.x - down.x, std::max(std::fabs(w.y - p.y), 1.0)) * kXformRad, shift);
  }
  return step;
}

// Read right to left: p is moved to the origin, m is applied, and p is moved back, so a purely
// linear m leaves p fixed.
svgscene::Mat3 vxm_about_point(const svgscene::Mat3& m, svgscene::Point p) {
  return svgscene::Mat3::translate(p.x, p.y) * m * svgscene::Mat3::translate(-p.x, -p.y);
}

svgscene::Point vxm_pivot_fractions(const svgscene::Rect& b, svgscene::Point pivot) {
  if (b.empty()) return {0.5, 0.5};
  return {b.width() > 1e-9 ? (pivot.x - b.xmin) / b.width() : 0.5,
          b.height() > 1e-9 ? (pivot.y - b.ymin) / b.height() : 0.5};
}

namespace {

// Which points the selected anchors move: each one's end point, its incoming
// handle when it is a C, the outgoing handle of the next C, and the
// subpath's start when it closes onto it.
struct XformMoved {
  std::vector<bool> end, c1, c2;
};

XformMoved xformMovedPoints(const std::vector<RawSeg>& base, const std::vector<VXMSegGeom>& geom,
                            const std::vector<int>& selected) {
  const size_t n = base.size();
  XformMoved moved{std::vector<bool>(n, false), std::vector<bool>(n, false), std::vector<bool>(n, false)};
  auto isZ = [&](size_t i) { return xformUpper(base[i].cmd) == 'Z'; };
  for (int a : selected) {
    if (a < 0 || size_t(a) >= n || isZ(size_t(a))) continue;
    const size_t ai = size_t(a);
    // b is the segment whose first control leaves this anchor, c the M that shares its place; -1
    // means none.
    int b = -1, c = -1;
    if (ai + 1 < n) {
      const char next = xformUpper(base[ai + 1].cmd);
      if (next == 'Z') {
        // Only an anchor the closing line ends on stands for the subpath's
        // start; an M that lies elsewhere is an anchor of its own.
        int last = -1, m = -1;
        // With M C C C Z whose last C ends on the M, selecting 3 gives c = 0 and b = 1, so the
        // start and the first C's outgoing handle move along and the contour stays closed.
        if (vxm_pe_closing_anchor(base, int(ai) + 1, &last, &m) && last == a) {
          c = m;
          if (size_t(m) + 1 < n) b = m + 1;
        }
      } else if (next != 'M') {
        b = a + 1;
      }
    }
    moved.end[ai] = true;
    if (geom[ai].cubic) moved.c2[ai] = true;
    if (b >= 0 && b != a && geom[size_t(b)].cubic) moved.c1[size_t(b)] = true;
    if (c >= 0 && c != a) moved.end[size_t(c)] = true;
  }
  return moved;
}

}  // namespace

std::vector<RawSeg> vxm_xform_selected_anchors(const std::vector<RawSeg>& base, const std::vector<int>& selected,
                                               const svgscene::Mat3& L) {
  const size_t n = base.size();
  const std::vector<VXMSegGeom> geom = vxm_raw_seg_geometry(base);
  const XformMoved moved = xformMovedPoints(base, geom, selected);
  // Every point a segment writes, absolute: its end and the two controls of a C.
  std::vector<svgscene::Point> end(n), c1(n), c2(n);
  for (size_t i = 0; i < n; ++i) {
    end[i] = moved.end[i] ? L.apply(geom[i].end) : geom[i].end;
    c1[i] = moved.c1[i] ? L.apply(geom[i].c1) : geom[i].c1;
    c2[i] = moved.c2[i] ? L.apply(geom[i].c2) : geom[i].c2;
  }
  // Written back: absolute commands take the points as they are, relative ones
  // relative to where the segment now starts.
  std::vector<RawSeg> out = base;
  // The pen runs along the new path, not the old one. In "M 0 0 l 10 0 l 10 0", moving anchor 1 by
  // (0, 5) makes the last segment "l 10 -5", so its end stays at (20, 0).
  svgscene::Point cur{0, 0}, start{0, 0};
  for (size_t i = 0; i < n; ++i) {
    RawSeg& s = out[i];
    const char up = xformUpper(s.cmd);
    const bool rel = std::islower(static_cast<unsigned char>(s.cmd)) != 0;
    const svgscene::Point oldStart = geom[i].start;
    auto put = [&](size_t k, svgscene::Point abs) {
      if (s.nums.size() < k + 2) return;
      s.nums[k] = rel ? abs.x - cur.x : abs.x;
      s.nums[k + 1] = rel ? abs.y - cur.y : abs.y;
    };
    // Rebased first, then overwritten below where the switch handles the point; this is what holds
    // the control of a relative Q or S in place when its start moves.
    if (rel)
      for (size_t k : xformPointPairs(up))  // points the transform leaves stay where they were
        if (s.nums.size() >= k + 2)
          put(k, {oldStart.x + base[i].nums[k], oldStart.y + base[i].nums[k + 1]});
    switch (up) {
      case 'M': case 'L': case 'T': put(0, end[i]); break;
      case 'C': put(0, c1[i]), put(2, c2[i]), put(4, end[i]); break;
      case 'S': case 'Q': put(2, end[i]); break;
      case 'A': put(5, end[i]); break;
      case 'H':
        if (!s.nums.empty()) s.nums[0] = rel ? end[i].x - cur.x : end[i].x;
        break;
      case 'V':
        if (!s.nums.empty()) s.nums[0] = rel ? end[i].y - cur.y : end[i].y;
        break;
      default: break;
    }
    if (up == 'M') start = end[i];
    cur = up == 'Z' ? start : (up == 'H' ? svgscene::Point{end[i].x, cur.y}
                                         : up == 'V' ? svgscene::Point{cur.x, end[i].y} : end[i]);
  }
  return out;
}

std::vector<RawSeg> vxm_xform_snapshot(const std::vector<RawSeg>& segs) {
  if (segs.empty()) return segs;
  std::vector<RawSeg> norm = vxm_raw_segments_from_d(svgscene::normalize_path_d(vxm_raw_segments_to_d(segs)));
  // Anchors are chosen by index, so the normalised form is taken only if it has as many segments
  // as before.
  if (norm.size() == segs.size()) return norm;
  // Made absolute in place: every point as it lies, H and V as lines.
  const std::vector<VXMSegGeom> geom = vxm_raw_seg_geometry(segs);
  std::vector<RawSeg> out = segs;
  for (size_t i = 0; i < out.size(); ++i) {
    RawSeg& s = out[i];
    const char up = xformUpper(s.cmd);
    const svgscene::Point o = std::islower(static_cast<unsigned char>(s.cmd)) ? geom[i].start : svgscene::Point{0, 0};
    if (up == 'H' || up == 'V') {
      // As an L the anchor can move on both axes: "h 5" from (10, 20) becomes "L 15 20".
      s = {'L', {geom[i].end.x, geom[i].end.y}};
      continue;
    }
    for (size_t k : xformPointPairs(up))
      if (s.nums.size() >= k + 2) s.nums[k] += o.x, s.nums[k + 1] += o.y;
    s.cmd = up;
  }
  return out;
}

VXMXformPointsPlan vxm_xform_points_plan(const std::vector<RawSeg>& base, const std::vector<int>& selected) {
  VXMXformPointsPlan plan;
  plan.base = base;
  plan.selected = selected;
  for (const RawSeg& seg : base) {
    const char up = xformUpper(seg.cmd);
    const bool rel = std::islower(static_cast<unsigned char>(seg.cmd)) != 0;
    const size_t need = up == 'C' ? 6 : up == 'S' || up == 'Q' ? 4 : up == 'A' ? 7 : up == 'Z' ? 0 : 2;
    // A point can be overwritten without adjusting its neighbours only in absolute commands that
    // store both coordinates. base and selected are already set, so a plan refused here still
    // serves the general route.
    if ((rel && up != 'Z') || up == 'H' || up == 'V' || seg.nums.size() != need) return plan;  // not direct
  }
  const std::vector<VXMSegGeom> geom = vxm_raw_seg_geometry(base);
  const XformMoved moved = xformMovedPoints(base, geom, selected);
  // Where each moved point is written (as vxm_xform_selected_anchors writes it).
  for (size_t i = 0; i < base.size(); ++i) {
    const char up = xformUpper(base[i].cmd);
    auto slot = [&](size_t k, svgscene::Point p) { plan.slots.push_back({uint32_t(i), uint32_t(k), p}); };
    if (moved.end[i]) {
      switch (up) {
        case 'M': case 'L': case 'T': slot(0, geom[i].end); break;
        case 'C': slot(4, geom[i].end); break;
        case 'S': case 'Q': slot(2, geom[i].end); break;
        case 'A': slot(5, geom[i].end); break;
        default: break;
      }
    }
    if (up == 'C' && moved.c1[i]) slot(0, geom[i].c1);
    if (up == 'C' && moved.c2[i]) slot(2, geom[i].c2);
  }
  for (const VXMXformPointsPlan::Slot& sl : plan.slots)
    if (plan.written.empty() || plan.written.back() != int(sl.seg)) plan.written.push_back(int(sl.seg));
  // The grips' places, as vxm_pe_build_grips lays them out.
  VXMXformPointsPlan::Grips& G = plan.layout;
  const size_t n = base.size();
  G.grip.assign(n, 0), G.line.assign(n, 0), G.moveOf.assign(n, -1), G.hidden.assign(n, 0);
  int m = -1;
  for (size_t z = 0; z < n; ++z) {
    const char up = xformUpper(base[z].cmd);
    if (up == 'M') m = int(z);
    if (up != 'Z') continue;
    G.moveOf[z] = m;
    if (m < 0 || int(z) - 1 <= m) continue;
    G.closings.push_back({uint32_t(z - 1), uint32_t(m)});
    const svgscene::Point a = geom[z - 1].end, b = geom[size_t(m)].end;
    if (std::fabs(a.x - b.x) <= 1e-6 && std::fabs(a.y - b.y) <= 1e-6) G.hidden[size_t(m)] = 1;
  }
  for (size_t i = 0; i < n; ++i) {
    G.grip[i] = uint32_t(G.grips), G.line[i] = uint32_t(G.lines);
    if (xformUpper(base[i].cmd) == 'Z') continue;
    if (!G.hidden[i]) ++G.grips;
    if (geom[i].cubic) G.grips += 2, G.lines += 2;
  }
  // A moved point moves its segment's grips and lines, the next segment's
  // start, and for an M the start of what follows its subpath's Zs.
  std::vector<char> touched(n, 0), movedM(n, 0);
  for (const VXMXformPointsPlan::Slot& sl : plan.slots) {
    touched[sl.seg] = 1;
    if (sl.seg + 1 < n) touched[sl.seg + 1] = 1;
    if (xformUpper(base[sl.seg].cmd) == 'M') movedM[sl.seg] = 1;
  }
  for (size_t z = 0; z + 1 < n; ++z)
    if (G.moveOf[z] >= 0 && movedM[size_t(G.moveOf[z])]) touched[z + 1] = 1;
  for (size_t i = 0; i < n; ++i)
    if (touched[i]) G.touched.push_back(uint32_t(i));
  plan.direct = true;
  return plan;
}

namespace {

// Where a segment of a direct draft ends, as vxm_raw_seg_geometry reads it.
svgscene::Point xformDirectEnd(const VXMXformPointsPlan& plan, const std::vector<RawSeg>& draft, size_t i) {
  const RawSeg& s = draft[i];
  auto at = [&](size_t k) { return svgscene::Point{0.0 + s.nums[k], 0.0 + s.nums[k + 1]}; };
  switch (xformUpper(s.cmd)) {
    case 'C': return at(4);
    case 'S': case 'Q': return at(2);
    case 'A': return at(5);
    case 'Z': {
      const int32_t m = plan.layout.moveOf[i];
      return m >= 0 ? xformDirectEnd(plan, draft, size_t(m)) : svgscene::Point{0, 0};
    }
    default: return at(0);
  }
}

}  // namespace

// Returns whether the lists now have the planned layout, also after a rebuild; the result can be
// handed back as gripsArePlanned next time.
bool vxm_xform_points_grips(const VXMXformPointsPlan& plan, const std::vector<RawSeg>& draft, bool gripsArePlanned,
                            std::vector<PEGrip>* grips, std::vector<PELine>* lines, VXMXformGripsWritten* written) {
  const VXMXformPointsPlan::Grips& G = plan.layout;
  if (written) written->onlyTouched = false, written->grips.clear(), written->lines.clear();
  if (!plan.direct || draft.size() != plan.base.size()) {
    vxm_pe_build_grips(draft, grips, lines);
    return false;
  }
  // A closing anchor that met or left its subpath's start shows or hides that start's grip.
  bool asPlanned = true;
  for (const auto& [last, m] : G.closings) {
    const svgscene::Point a = xformDirectEnd(plan, draft, last), b = xformDirectEnd(plan, draft, m);
    // Coincidence must match the plan for every closing: one start grip more or less would shift
    // the indices after it.
    asPlanned = asPlanned && (std::fabs(a.x - b.x) <= 1e-6 && std::fabs(a.y - b.y) <= 1e-6) == (G.hidden[m] != 0);
  }
  // Equal sizes alone do not prove that the lists hold this plan's layout, hence the flag as well.
  if (!asPlanned || !gripsArePlanned || grips->size() != G.grips || lines->size() != G.lines) {
    vxm_pe_build_grips(draft, grips, lines);
    return asPlanned;
  }
  for (uint32_t i : G.touched) {
    const RawSeg& s = draft[i];
    const char up = xformUpper(s.cmd);
    if (up == 'Z') continue;
    const svgscene::Point end = xformDirectEnd(plan, draft, i);
    // A segment's grips lie in the order end, first control, second control; with the end hidden,
    // g already points at the first control.
    size_t g = G.grip[i];
    if (!G.hidden[i]) {
      if (written) written->grips.push_back(uint32_t(g));
      (*grips)[g++] = {false, int(i), 0, end};
    }
    if (up != 'C') continue;
    const svgscene::Point c1{0.0 + s.nums[0], 0.0 + s.nums[1]}, c2{0.0 + s.nums[2], 0.0 + s.nums[3]};
    const svgscene::Point start = i == 0 ? svgscene::Point{0, 0} : xformDirectEnd(plan, draft, i - 1);
    (*grips)[g] = {true, int(i), 1, c1};
    (*grips)[g + 1] = {true, int(i), 2, c2};
    (*lines)[G.line[i]] = {c1, start};
    (*lines)[G.line[i] + 1] = {c2, end};
    if (written) {
      written->grips.insert(written->grips.end(), {uint32_t(g), uint32_t(g + 1)});
      written->lines.insert(written->lines.end(), {G.line[i], G.line[i] + 1});
    }
  }
  if (written) written->onlyTouched = true;
  return true;
}

// Starts from the points stored in the plan, so repeated calls do not add up: scaling a 10 by 2
// and then by 3 gives 20 and then 30, not 60.
void vxm_xform_points_apply(const VXMXformPointsPlan& plan, const svgscene::Mat3& L, bool draftIsPlanned,
                            std::vector<RawSeg>* draft) {
  if (!plan.direct) {
    *draft = vxm_xform_selected_anchors(plan.base, plan.selected, L);
    return;
  }
  // A draft already written from this plan differs from base only in the slots, which are
  // rewritten below, so the copy can be skipped.
  if (!draftIsPlanned || draft->size() != plan.base.size()) *draft = plan.base;
  for (const VXMXformPointsPlan::Slot& s : plan.slots) {
    const svgscene::Point p = L.apply(s.point);
    std::vector<double>& nums = (*draft)[s.seg].nums;
    nums[s.at] = p.x;
    nums[s.at + 1] = p.y;
  }
}
