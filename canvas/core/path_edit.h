// Anchor editing of path data, as plain arithmetic: path commands exactly as
// written (RawSeg: letter and case kept, one command per implicit
// repetition), their text, the grips an edit session shows (anchors and the
// handles of cubic segments), moving anchors with their handles, the
// symmetric-handle test, handle retraction distance and the drag's grid and
// 45° rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/geometry/geom.h"

namespace svgscene {
struct PathData;
}

struct RawSeg {
  char cmd = 0;  // M L H V C S Q T A Z, either case
  std::vector<double> nums;
  bool operator==(const RawSeg&) const = default;
};

// Commands of "d" text in source order. Separators are white space and
// commas; every implicit repetition is a command of its own (a repeated M
// continues as L, m as l); parsing ends at the first number that cannot be read.
std::vector<RawSeg> vxm_raw_segments_from_d(std::string_view d);
// The commands as text: "M 10 20 L 30 40 Z" (numbers in their shortest exact
// form, arc flags as 0 or 1).
std::string vxm_raw_segments_to_d(const std::vector<RawSeg>& segs);
// The same text, writing again only the commands that differ from those the
// memo holds (the last segments written through it); the others are copied
// from its text. A drag's preview rewrites a long path's text on every event.
struct VXMRawTextMemo {
  std::vector<RawSeg> segs;
  std::string text;
  std::vector<size_t> starts;  // where each command's text starts
  size_t rewritten = 0;        // commands the last call wrote again
  uint64_t stamp = 0;          // a number no other memo's write has had
};
std::string vxm_raw_segments_to_d(const std::vector<RawSeg>& segs, VXMRawTextMemo* memo);
// The same, for segments differing from those the memo holds at most in the
// touched ones (any order, repeats allowed): only those are compared, and the
// text of those that differ is replaced in the memo's text in place. A memo
// holding another count of commands, a touched index out of range, or more
// than 64 touched commands, takes the road above.
std::string vxm_raw_segments_to_d(const std::vector<RawSeg>& segs, const std::vector<int>& touched,
                                  VXMRawTextMemo* memo);

// The path data reading vxm_raw_segments_to_d(segs) gives, built straight
// from the segments, for paths whose commands each stand alone: absolute M,
// L, C, Q, A and Z with their count of finite numbers. False (out left
// alone) for any other command: relative ones, H, V, S and T depend on the
// commands before them.
bool vxm_raw_segments_read_directly(const std::vector<RawSeg>& segs, svgscene::PathData* out);
// The same data in out, which holds it for segments differing from segs at
// most in the touched ones: only their commands are read again. False when
// out holds another count of commands, or a touched command does not stand
// alone (out may then be partly written).
bool vxm_raw_segments_read_directly_at(const std::vector<RawSeg>& segs, const std::vector<int>& touched,
                                       svgscene::PathData* out);

// The box svgscene::path_bounds gives for path data, worked out per command
// and kept: a command's part depends only on it and on where it starts (for
// Z, where its subpath starts), so an edit of a few commands works out only
// theirs and those starting where they end. Data not starting with M is
// bounded whole.
struct VXMPathBoundsMemo {
  struct Entry {
    svgscene::PathCmd cmd;
    svgscene::Point from, start;
    svgscene::Rect box;
  };
  std::vector<Entry> entries;
  size_t recomputed = 0;  // commands the last call worked out again
  // For the touched road: the entries' boxes as a tree of unions (leaves from
  // index leaves, a power of two; each node the union of its two), where each
  // command's subpath starts (the last M before it, -1: none) and the
  // commands always compared (Zs and those after one), while the commands'
  // letters are those they were made for (the whole road lets them go).
  std::vector<svgscene::Rect> tree;
  std::vector<int32_t> lastM;
  std::vector<uint32_t> zs;
  size_t leaves = 0;
  bool treeValid = false;
};
svgscene::Rect vxm_path_bounds(const svgscene::PathData& path, VXMPathBoundsMemo* memo);
// The same box, for data differing from that the memo was last given at most
// in the touched commands (any order, repeats allowed): a command neither
// touched nor after a touched one, and neither a Z nor after one, starts where
// it started and is not compared. Another count of commands, data not
// starting with M or a touched index out of range take the road above.
svgscene::Rect vxm_path_bounds(const svgscene::PathData& path, const std::vector<int>& touched,
                               VXMPathBoundsMemo* memo);

// Where each command lies, in the path's local coordinates: its start (the
// current point before it), its end, and for C its two control points.
struct VXMSegGeom {
  svgscene::Point start, end, c1, c2;
  bool cubic = false;
};
std::vector<VXMSegGeom> vxm_raw_seg_geometry(const std::vector<RawSeg>& segs);
// Whether segment i is a Z whose last drawn segment ends on the subpath's
// start (within 1e-6): that segment's anchor stands for the start too.
// *lastSeg and *moveSeg receive that segment and the subpath's M.
bool vxm_pe_closing_anchor(const std::vector<RawSeg>& segs, int z, int* lastSeg, int* moveSeg);

struct PEGrip {
  bool ctrl = false;
  int seg = 0;
  int num = 0;  // 0 an anchor, 1 and 2 the controls of a C
  svgscene::Point pos;
};
struct PELine {
  svgscene::Point handle, anchor;
};
// A further path edited with the session's path: its data, grips and
// matrices, and its selected anchors (segment indexes).
struct PECompanion {
  uint64_t nid = 0;
  std::vector<RawSeg> raw, draft;
  std::vector<PEGrip> grips;
  std::vector<PELine> lines;
  svgscene::Mat3 abs, inv;
  std::vector<int> selected;
};

// The grips in segment order (each anchor before its handles) and the
// handle lines; the M of a subpath closed onto its start shows no anchor of
// its own.
void vxm_pe_build_grips(const std::vector<RawSeg>& segs, std::vector<PEGrip>* grips, std::vector<PELine>* lines);

// Where vxm_pe_build_grips lays out the grips and lines of a path whose
// commands each stand alone (absolute M, L, T, C, S, Q, A and Z with their
// count of numbers; direct false for any other): each segment's first grip
// and line, each segment's subpath M, the Ms a closing anchor stands for,
// the closings (the anchor before a Z, its M), the segment after each Z by
// its M, and the counts.
struct VXMGripLayout {
  bool direct = false;
  std::vector<char> cmds;
  std::vector<uint32_t> grip, line;
  std::vector<int32_t> moveOf;
  std::vector<char> hidden;
  std::vector<std::pair<uint32_t, uint32_t>> closings, afterZ;
  size_t grips = 0, lines = 0;
};
VXMGripLayout vxm_pe_grip_layout(const std::vector<RawSeg>& segs);
// Writes again, in grips and lines that hold vxm_pe_build_grips of segments
// differing from segs at most in the numbers of the touched segments, the
// grips and lines those numbers place, so that they hold
// vxm_pe_build_grips(segs). The indices written are added to changedGrips
// and changedLines. False, with nothing written, when the layout does not
// hold for segs: not direct, other counts or letters, or a closing anchor
// that met or left its subpath's start.
bool vxm_pe_regrip(const VXMGripLayout& layout, const std::vector<RawSeg>& segs, const std::vector<int>& touched,
                   std::vector<PEGrip>* grips, std::vector<PELine>* lines, std::vector<uint32_t>* changedGrips = nullptr,
                   std::vector<uint32_t>* changedLines = nullptr);

// Moves the anchor of segment seg by (dx, dy) in local units, with the
// handles at it (the C's second control, the next C's first control; the
// subpath's start when it is the closing anchor). Letters never change.
// The segments it may write are added to touched.
void vxm_pe_move_anchor(std::vector<RawSeg>& segs, int seg, double dx, double dy, std::vector<int>* touched = nullptr);
// Moves control num (1 or 2) of C segment seg by (dx, dy); false when seg
// is no complete C.
bool vxm_pe_move_control(std::vector<RawSeg>& segs, int seg, int num, double dx, double dy,
                         std::vector<int>* touched = nullptr);
// Sets control num of C segment seg to a point (local units).
bool vxm_pe_set_control(std::vector<RawSeg>& segs, int seg, int num, svgscene::Point p,
                        std::vector<int>* touched = nullptr);

// The handle pressed (control num of C segment seg) has a partner across its
// anchor that mirrors it: both segments at the anchor are cubic, the two
// handle lengths differ by less than 5 units and their directions, each
// rounded to whole degrees, differ by exactly 180.
bool vxm_pe_symmetric_handles(const std::vector<RawSeg>& segs, int seg, int num);
// The opposite handle of control num of seg: (segment, control), or seg -1.
void vxm_pe_opposite_handle(const std::vector<RawSeg>& segs, int seg, int num, int* oseg, int* onum);
// The anchor a control belongs to: the end of seg for 2, the end of the
// previous segment for 1 (false for segment 0 or no C).
bool vxm_pe_handle_anchor(const std::vector<RawSeg>& segs, int seg, int num, svgscene::Point* anchor,
                          svgscene::Point* handle);

// v on the grid origin + step·k (halfway away from zero).
double vxm_pe_grid(double v, double step, double origin);
// The point from base to p keeping its length, turned to the nearest 45°.
svgscene::Point vxm_pe_constrain45(svgscene::Point base, svgscene::Point p);

// Paint levels of marks drawn in order, each covering (at most) its box:
// level i is one more than the highest level of an earlier box it overlaps,
// 0 when it overlaps none. Marks of one level share no pixel, and a mark that
// covers part of an earlier one has a higher level, so drawing level after
// level (any order within a level) gives what drawing them in order gives.
// A box that is not finite (or beyond 1e9) gets a level above every earlier
// one, and every later box one above it.
std::vector<int> vxm_paint_levels(const std::vector<svgscene::Rect>& boxes);
