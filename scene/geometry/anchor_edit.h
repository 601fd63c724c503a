// Anchor editing: pure functions on "d" text that the canvas's anchor tools
// and the Add Anchor Points, Smooth and Round Corners commands call.
//
// Every operation reads the text into the absolute segment list (see
// absolute_segments), where anchors and segments are command positions: a
// drawing command's end point is anchor i, an M is the anchor that starts a
// subpath, a Z is never an anchor. It answers the new text in the compact
// absolute form (write_segments, five decimals at most) or "" when nothing
// changed, the positions were unusable, or the text holds a number that is
// not finite. A path is never half-changed, nothing throws for bad input, and
// the operations keep no state. Where an edit removes, reorders or reshapes
// the command before an S or a T, that command is written as the equal C or Q
// first, so its shape stays as it was.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "scene/geometry/path_segments.h"

namespace svgscene {

// Kinds of segment shared with the canvas.
enum SegKind : int { kSegMove = 2, kSegLine = 4, kSegCubic = 6, kSegQuad = 8, kSegArc = 10 };

// ---- handles and segment kinds ----------------------------------------------

// Halves each listed line and cubic at its middle (a new anchor there); other
// kinds, position 0 and positions out of range are left alone.
std::string add_midpoint_anchors(std::string_view d, const std::vector<int>& segments);

// Mode 4 makes the listed L and C segments lines, 6 straight cubics (controls
// at the thirds), 0 toggles by the last listed segment that is usable (a
// cubic there makes all lines, a line makes all cubics).
std::string set_segment_kind(std::string_view d, const std::vector<int>& segments, int mode);

// Lays both handles of the anchor onto it (a cubic's control on each side;
// for a closing anchor drawn back to the start, the first segment's).
std::string make_corner(std::string_view d, int anchor);

// Symmetric handles: the incoming handle at anchor − v, the outgoing at
// anchor + v; lines on either side become cubics. v = (0, 0) changes nothing.
std::string set_anchor_handles(std::string_view d, int anchor, double vx, double vy);

// Retracts one handle of cubic segment i onto its anchor (which 1: the one at
// the start, 2: the one at the end); a cubic left with both handles on its
// ends becomes a line and sets collapsed.
std::string retract_handle(std::string_view d, int segment, int which, bool* collapsed = nullptr);

// ---- deleting anchors --------------------------------------------------------

// Deletes the listed anchors. Joining (break_closed false): neighbours are
// joined by the segment that followed each deleted anchor; refused ("") when
// a listed anchor closes a subpath. Breaking (true): the segments on both
// sides go too, so closed subpaths open and open ones fall apart; pieces of
// one anchor vanish. path_gone (set false on entry) becomes true, with "",
// when nothing drawable is left and the caller should remove the element.
std::string delete_anchors(std::string_view d, const std::vector<int>& anchors, bool* path_gone,
                           bool break_closed);

// ---- subpath structure -------------------------------------------------------

// The closed subpath around a position.
struct ClosedSubpathInfo {
  int start = 0;         // position of its M
  int z = 0;             // position of its Z
  int end = 0;           // z + 1
  int segments = 0;      // commands between the M and the Z
  int anchor_count = 0;  // segments when the closing anchor coincides, else segments + 1
  bool coincide = false; // the last segment ends on the M point (and there are two or more)
};

// One element of a piece list: a move, line, cubic, quadratic or arc ending
// at (x, y). Arcs carry their radii, rotation and flags; fields a kind does
// not use are 0.
struct PathPiece {
  int kind = kSegMove;
  double x = 0, y = 0;
  double c1x = 0, c1y = 0;
  double c2x = 0, c2y = 0;
  double rx = 0, ry = 0, rotation = 0;
  bool large_arc = false, sweep = false;
};

// False when the position is out of range, names a Z, or does not lie in a
// closed subpath (one with at least one segment).
bool closed_subpath_info(const std::vector<PathSeg>& segs, int pos, ClosedSubpathInfo& out);

// Ordinal of the anchor at pos inside the closed subpath: 0 for the M and for
// a coinciding closing anchor, else pos − start; −1 outside or on the Z.
int anchor_ordinal(const std::vector<PathSeg>& segs, const ClosedSubpathInfo& info, int pos);

// Closes the open subpath of the anchor with a line back to its start and a
// Z, or opens a closed one. Opened at its start anchor, the subpath loses its
// Z; opened at another anchor, it is first made to start there (as
// reorient_subpath does) and then loses its Z, so the gap lies at that anchor.
// select (−1 on entry) receives the position to select.
std::string toggle_subpath_closed(std::string_view d, int anchor, int* select = nullptr);

// The position that reorient_subpath should make the start of its closed
// subpath for the selection, or −1 (empty selection, positions in several
// subpaths or an open one, or only the start anchor selected).
int reorient_target(std::string_view d, const std::vector<int>& selected);

// Makes the anchor at pos the start of its closed subpath, keeping the
// direction; select (−1 on entry) receives the new start position.
std::string reorient_subpath(std::string_view d, int pos, int* select = nullptr);

// Joins two end anchors: the two ends of one open subpath close it; ends of
// two open subpaths make one open subpath (written last), with a line between
// them unless they lie within 0.5 of each other.
std::string join_endpoints(std::string_view d, int b, int c);

// The commands first..last as pieces: C, Q and A keep their shape (an S or T
// is resolved to its C or Q), M is a move, any other drawing command a line.
std::vector<PathPiece> pieces_of(const std::vector<PathSeg>& segs, int first, int last);
// The pieces of the subpath first..last starting at start_at: unchanged when
// that is first, else reversed (a move to the last end, then every piece
// backwards, cubic controls swapped, arcs with the sweep flipped).
std::vector<PathPiece> pieces_from(const std::vector<PathSeg>& segs, int first, int last, int start_at);
// Appends the pieces: the first as an M only when with_move, then Q, C, A and
// L commands, and a Z when close.
void write_pieces(std::vector<PathSeg>& target, const std::vector<PathPiece>& pieces, bool with_move, bool close);

// ---- fillets, smoothing, polygon corners -------------------------------------

// Rounds the selected corners with a quadratic whose control is the corner,
// cut back by radius along both sides (at most half of either chord). select
// (cleared on entry) receives the two new anchors of every rounded corner
// together with the given positions, renumbered.
std::string fillet_anchors(std::string_view d, const std::vector<int>& anchors, std::vector<int>* select,
                           double radius);

// Makes the selected anchors smooth: handles on one line parallel to the chord
// between the neighbouring anchors, each a third of its adjacent chord. select
// (cleared on entry) receives the anchors smoothed, renumbered.
std::string smooth_anchors(std::string_view d, const std::vector<int>& anchors, std::vector<int>* select = nullptr);

// Samples every subpath and refits it with corner-aware curve fitting at a
// tolerance of 0.5% of the drawing's diagonal (at least 1). Subpaths that
// have no length or cannot be fitted are carried unchanged; "" when none was
// refitted.
std::string smooth_path(std::string_view d);

// Rounds every corner of the closed straight-line polygons of a path made only
// of M, L and Z, with quadratics cut back by radius (at most half of either
// adjacent edge), numbers written with three decimals. Open polylines and
// closed ones of two points or fewer are carried unchanged. "" when the path
// holds any other command or nothing was rounded.
std::string round_polygon_corners(std::string_view d, double radius);

}  // namespace svgscene
