// What the canvas chrome draws over the document, as plain arithmetic: the
// layer and group colours of selected nodes, the outlines of the selection
// (boxes past 400 elements), the nine handles of the selection box and the
// move ghost's outlines. Everything in drawable pixels.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gfx/path.h"
#include "scene/geometry/geom.h"

namespace svgscene {
struct Node;
struct PathData;
struct FlattenMemo;
class Scene;
class ChangeSet;
}  // namespace svgscene

inline constexpr uint32_t kVXMChromeAccent = 0xFF4F80FF;

// "#RRGGBB" or "#RGB" as an opaque colour; the accent for anything else.
uint32_t vxm_chrome_colour(std::string_view hex);
// The colour of the first layer (document order) holding the node: its
// "data-vxm-color", else entry (position mod 9) of the layer palette; the
// accent for a node in no layer.
uint32_t vxm_layer_colour(const svgscene::Scene& scene, uint64_t nid);
// The "data-vxm-color" of the nearest g at or above the node; the accent when none.
uint32_t vxm_group_colour(const svgscene::Node& root, uint64_t nid);

using VXMPolyline = std::vector<svgscene::Point>;
// The local box of an element without geometry (a sized use, a text).
using VXMFallbackBox = std::function<bool(const svgscene::Node& el, svgscene::Rect* local)>;
// More selected elements than this are outlined by their boxes.
inline constexpr size_t kVXMEdgeBoxLimit = 400;
// Outlines of the listed nodes' subtrees in their group colours, ordered by
// colour: curves flattened at tol world units (boxes past the limit), texts
// and uses by their fallback box, the path a textPath refers to included;
// every world point is moved by offset, then mapped by m. *boxesUsed tells
// whether the boxes stood in. huge, when set, gets the huge shapes that are
// not outlined by boxes and whose geometry is not given, in place of their
// outlines (the caller draws them off its thread: huge_outlines.h).
// geometry, when set, may answer the path data of a shape in place of
// reading it from its attributes (null: read them).
// memo, when set, may answer where a shape's flattening is kept from one
// call to the next (null: none), so that only its changed curves are
// flattened again.
// boxMemo, when set, keeps the boxes of each listed node's subtree from one
// call to the next (the caller empties it whenever the scene or what the
// callbacks answer may have changed): a call whose nodes it all holds, and
// that takes boxes, reads them from it with no walk of the tree; a call that
// takes boxes adds the nodes it lacked.
struct VXMEdgeBoxMemo {
  struct Entry {
    bool found = false;
    uint32_t colour = 0;
    size_t elements = 0;
    // The node found for the id and its world matrix (valid while found).
    const svgscene::Node* node = nullptr;
    svgscene::Mat3 world;
    // Each box: the world matrix of its element and its local box.
    std::vector<std::pair<svgscene::Mat3, svgscene::Rect>> boxes;
  };
  std::unordered_map<uint64_t, Entry> nodes;
};
// The local box of each element's own geometry as its attributes give it
// (the bounds of its path; empty for none), read once and kept from one call
// to the next until the caller empties it (whenever the scene may have
// changed). The selection's outline and its cage share one.
// The box of a huge shape is kept beyond the memo (geometry_local_bounds):
// the cage of a selected path of a million segments is read once.
// A call of vxm_selection_edges that lacks the boxes of many elements reads
// them at once on up to `threads` threads (at most the tile cache's).
struct VXMShapeBoundsMemo {
  std::unordered_map<const svgscene::Node*, svgscene::Rect> bounds;
  int threads = 1;
};
// The element's local geometry box, kept in memo (null: read each time).
svgscene::Rect vxm_shape_local_bounds(const svgscene::Node& el, VXMShapeBoundsMemo* memo);
// A huge shape (svgscene::is_huge_geometry) that vxm_selection_edges left
// out of its outlines when asked to (see huge below): its element, its
// local units to the outlines' units (offset and m applied), its colour.
struct VXMHugeShapeRef {
  const svgscene::Node* element = nullptr;
  svgscene::Mat3 toDevice;
  uint32_t colour = 0;
};
using VXMEdgeGeometry = std::function<const svgscene::PathData*(const svgscene::Node& el)>;
using VXMEdgeMemo = std::function<svgscene::FlattenMemo*(const svgscene::Node& el)>;
// The nodes from a child of the root down to the node with that nid, both
// included (as Scene::node_chain gives them); false when it is not found. A
// few listed nodes are then located through their chains rather than by a
// walk of the whole tree, with the same element, matrix and colour.
using VXMEdgeChain = std::function<bool(uint64_t nid, std::vector<const svgscene::Node*>& chain)>;
std::vector<std::pair<uint32_t, std::vector<VXMPolyline>>> vxm_selection_edges(
    const svgscene::Node& root, const std::vector<uint64_t>& nodes, const svgscene::Mat3& m, double tol,
    const VXMFallbackBox& fallback, svgscene::Point offset = {0, 0}, bool allowBoxes = true,
    bool* boxesUsed = nullptr, const VXMEdgeGeometry& geometry = {}, const VXMEdgeMemo& memo = {},
    VXMEdgeBoxMemo* boxMemo = nullptr, VXMShapeBoundsMemo* shapeMemo = nullptr, const VXMEdgeChain& chain = {},
    std::vector<VXMHugeShapeRef>* huge = nullptr);
// Whether a change set leaves which elements are page-layout text frames
// (paths whose "data-idml-kind" is "TextFrame") as they were: every change
// in it (nested sets looked into) sets or removes single attributes, none of
// them "data-idml-kind". Anything else (nodes put in, taken out, moved or
// replaced, a whole attribute list written) may change them.
bool vxm_changes_keep_text_frames(const svgscene::ChangeSet& changes);
// The nine handle squares of a box (left, middle, right × top, middle,
// bottom; the centre is index 4), side `side`.
std::vector<svgscene::Rect> vxm_cage_handle_rects(const svgscene::Rect& box, double side);
// The rows of a view h pixels high (top, bottom; merged) where two outlines
// of lines differ, each a list of paths by colour: the points between their
// common start and their common end (of as many points, each place they
// differ at), with the unchanged point on each side, grown by reach; with
// boxes, the box of those points grown so too, for each of the rows; with
// shared, for each path how many verbs (with their points) the two share at
// their start and at their end. False when they cannot be compared so
// (another count or order of colours, curves).
bool vxm_chrome_changed_rows(const std::vector<std::pair<uint32_t, gfx::Path>>& was,
                             const std::vector<std::pair<uint32_t, gfx::Path>>& now, double reach, int h,
                             std::vector<std::pair<int, int>>* rows, std::vector<gfx::Rect>* boxes = nullptr,
                             std::vector<std::array<size_t, 2>>* shared = nullptr);
// The same for an outline of one path now against the one it was before the
// points listed in was (ascending, each with its value then) were written in
// place, every verb the same: only those places are compared, and the answer
// is the one comparing the two outlines whole gives.
bool vxm_chrome_changed_rows_at(const std::vector<std::pair<uint32_t, gfx::Path>>& now,
                                const std::vector<std::pair<uint32_t, gfx::Point>>& was, double reach, int h,
                                std::vector<std::pair<int, int>>* rows, std::vector<gfx::Rect>* boxes = nullptr,
                                std::vector<std::array<size_t, 2>>* shared = nullptr);
