// The transform tools with a pivot ("xscale", "xrotate", "xshear",
// "xreflect") as plain arithmetic: the kind of each tool, the scale-factor
// guard, one drag step's factors and angles, the matrices the commits write,
// the pivot as fractions of a box, and the point-set transform of selected
// path anchors (with the snapshot it starts from).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/core/path_edit.h"
#include "scene/geometry/geom.h"

// "scale", "rotate", "reflect"; every other tool "shear".
std::string vxm_xform_kind_for_tool(std::string_view tool);

// The factor s kept at least 1/extent in magnitude (0.001 for an extent not
// above 1e-6, or when 1/extent is not finite or above 1), its sign kept; a
// factor that is not finite is 1.
double vxm_sanitize_scale_factor(double s, double extent);

// One drag step of a transform tool: the pointer against the press about the
// pivot, in world units; base is the gesture's box (its width and height feed
// the guard). Only the numbers of the kind change.
struct VXMXformStep {
  double sx = 1, sy = 1;   // scale
  double angle = 0;        // rotate, degrees
  double shear = 0;        // horizontal skew, degrees
  double reflect = 0;      // reflection axis, degrees
};
VXMXformStep vxm_xform_drag_step(const std::string& kind, svgscene::Point pivot, svgscene::Point down,
                                 svgscene::Point pointer, bool shift, const svgscene::Rect& base,
                                 VXMXformStep step = {});

// T(p) · m · T(−p).
svgscene::Mat3 vxm_about_point(const svgscene::Mat3& m, svgscene::Point p);

// The pivot as fractions of the box (0.5 on an axis of extent 1e-9 or less,
// and for an empty box).
svgscene::Point vxm_pivot_fractions(const svgscene::Rect& box, svgscene::Point pivot);

// The anchor transform of the point-set tools: a copy of base where each
// selected anchor (its end point, its incoming handle when it is a C, the
// outgoing handle of the next C, and the subpath's start when it closes onto
// it) is mapped by L in local units. Indexes out of range and Z segments are
// skipped; unselected anchors and their handles stay. Relative commands are
// written relative to where the (possibly moved) previous segment ends.
std::vector<RawSeg> vxm_xform_selected_anchors(const std::vector<RawSeg>& base, const std::vector<int>& selected,
                                               const svgscene::Mat3& L);

// The snapshot a point-set gesture starts from: the segments normalised
// (absolute numbers) when that keeps their count, else the segments with
// relative commands made absolute (H and V as L).
std::vector<RawSeg> vxm_xform_snapshot(const std::vector<RawSeg>& segs);

// A point-set gesture's plan, made once from the snapshot: the segments, the
// selection and, when every command is absolute and holds its own points (no
// H or V), where each point the selection moves is written (segment, index
// of its x) with its place in the snapshot. Each event then writes only those
// numbers.
struct VXMXformPointsPlan {
  struct Slot {
    uint32_t seg, at;
    svgscene::Point point;
  };
  std::vector<RawSeg> base;
  std::vector<int> selected;
  std::vector<Slot> slots;
  // The segments the slots write, ascending.
  std::vector<int> written;
  bool direct = false;
  // Where the grips of the snapshot lie (vxm_pe_build_grips' order): each
  // segment's first grip and handle line, the segments whose grips or lines
  // the slots move (sorted), the anchors before each closing Z with their
  // subpath's M (hidden when they meet), each Z's M, and the counts.
  struct Grips {
    std::vector<uint32_t> grip, line, touched;
    std::vector<std::pair<uint32_t, uint32_t>> closings;
    std::vector<int32_t> moveOf;
    std::vector<char> hidden;
    size_t grips = 0, lines = 0;
  } layout;
};
VXMXformPointsPlan vxm_xform_points_plan(const std::vector<RawSeg>& base, const std::vector<int>& selected);
// Writes into draft the segments vxm_xform_selected_anchors(base, selected,
// L) gives. With draftIsPlanned (draft holds what an earlier call wrote for
// this plan) only the moved numbers are written; else the whole base first.
void vxm_xform_points_apply(const VXMXformPointsPlan& plan, const svgscene::Mat3& L, bool draftIsPlanned,
                            std::vector<RawSeg>* draft);
// The grips and handle lines vxm_pe_build_grips(draft) gives, for a draft
// vxm_xform_points_apply wrote for this plan. With gripsArePlanned (they hold
// what an earlier call gave for this plan, and it answered true) only those
// of the segments whose points move are written again; else all of them.
// True when they lie as the snapshot's do (no closing anchor met or left its
// subpath's start), so that the next call may write only those. With
// written, it tells whether only those were written, and the indices of the
// grips and lines they are (ascending) go to writtenGrips and writtenLines.
struct VXMXformGripsWritten {
  bool onlyTouched = false;
  std::vector<uint32_t> grips, lines;
};
bool vxm_xform_points_grips(const VXMXformPointsPlan& plan, const std::vector<RawSeg>& draft, bool gripsArePlanned,
                            std::vector<PEGrip>* grips, std::vector<PELine>* lines,
                            VXMXformGripsWritten* written = nullptr);
