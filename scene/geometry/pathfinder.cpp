/*
 * Turns scene nodes into areas, combines them with boolean operations and writes the outcome as
 * path text. pathfinder_operands picks the nodes, operand_area makes one area of each, and
 * combine_shapes or pathfinder_pieces merges them into one shape or several; pathfinder_d then
 * produces checked text. One BoolTally travels through these steps, counting operations and
 * holding on to any failure. A failed step gives an empty result, so the tally must be read to
 * tell failure from an area that is really empty. Shapes are indexed from the bottom up.
 */
#include "scene/geometry/pathfinder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/path_boolean.h"
#include "scene/geometry/path_measure.h"
#include "scene/geometry/path_smooth.h"
#include "scene/geometry/presentation.h"
#include "scene/geometry/result_text.h"
#include "scene/geometry/transform.h"

namespace svgscene {

namespace {

// Relies on the shape tags being numbered without a gap from kTagPath to kTagPolygon; a tag added
// between them counts as a shape.
bool is_shape_tag(const Node& node) { return node.is_element() && node.tag >= kTagPath && node.tag <= kTagPolygon; }
bool is_container(const Node& node) { return node.is_element() && (node.tag == kTagSvg || node.tag == kTagG); }

bool shape_has_geometry(const Node& node) { return is_shape_tag(node) && !node_path(node).empty(); }

// Looks at this node only; a hidden ancestor has to be handled by whoever walks the tree.
bool displayed(const Node& node) { return trim_lower(pathfinder_property(node, "display")) != "none"; }

bool has_clip_or_mask(const Node& node) {
  for (const char* name : {"clip-path", "mask"}) {
    const std::string v = trim_lower(pathfinder_property(node, name));
    if (!v.empty() && v != "none") return true;
  }
  return false;
}

// flatten passes over the whole subtree of these, so shapes that only define a clip or a gradient
// do not add to a group's area.
bool skipped_in_flattening(const Node& node) {
  switch (node.tag) {
    case kTagDefs:
    case kTagLinearGradient:
    case kTagRadialGradient:
    case kTagStop:
    case kTagClipPath:
    case kTagFilter:
    case kTagMeshGradient:
      return true;
    default:
      return false;
  }
}

// Paint handed down while a group is flattened.
struct Inherited {
  // An empty string means not set. An unset fill still paints, while an unset stroke draws
  // nothing.
  std::string fill, stroke, stroke_width, linecap, linejoin, fill_rule;
};

// Starts from the parent's paint and replaces just the properties the node sets itself.
Inherited inherit(const Inherited& from, const Node& node) {
  Inherited out = from;
  auto take = [&](std::string& slot, std::string_view name) {
    std::string v = pathfinder_property(node, name);
    if (!v.empty()) slot = std::move(v);
  };
  take(out.fill, "fill");
  take(out.stroke, "stroke");
  take(out.stroke_width, "stroke-width");
  take(out.linecap, "stroke-linecap");
  take(out.linejoin, "stroke-linejoin");
  take(out.fill_rule, "fill-rule");
  return out;
}

// Stroke width of a flattened child; 0 for none.
double stroke_width_of(const std::string& text) {
  if (text.empty()) return 1;
  char* end = nullptr;
  const double w = std::strtod(text.c_str(), &end);
  // Only the leading number counts, so "2px" gives 2. Text without a number, zero and negative
  // widths all mean no outline.
  if (end == text.c_str() || !std::isfinite(w) || w <= 0) return 0;
  return w;
}

// Appends one piece per painted descendant in document order, each in the coordinates in which m
// places it.
void flatten(const Node& node, const Mat3& m, const Inherited& paint, std::vector<BoolShape>& out, BoolTally& tally) {
  for (const Node& child : node.children) {
    // At the piece limit the pieces gathered so far stand; after a failure operand_area discards
    // them.
    if (out.size() >= kMaxPathfinderPieces || tally.failed) return;
    if (!child.is_element() || skipped_in_flattening(child) || !displayed(child)) continue;
    // The parent matrix stands on the left, so the child's own transform applies first.
    const Mat3 cm = m * node_transform(child);
    const Inherited cp = inherit(paint, child);
    PathData geometry = node_path(child);
    // Only a container without geometry of its own is walked into; one that has a path is treated
    // as a shape.
    if (geometry.empty() && is_container(child)) {
      flatten(child, cm, cp, out, tally);
      continue;
    }
    if (geometry.empty() || child.tag == kTagImage) continue;
    BoolShape fill;
    if (trim_lower(cp.fill) != "none") fill = {geometry, trim_lower(cp.fill_rule) == "evenodd"};
    BoolShape outline;
    const std::string stroke = trim_lower(cp.stroke);
    if (!stroke.empty() && stroke != "none") {
      const double width = stroke_width_of(cp.stroke_width);
      if (width > 0) {
        const std::string cap = cp.linecap.empty() ? "butt" : cp.linecap;
        const std::string join = cp.linejoin.empty() ? "miter" : cp.linejoin;
        // The outline is built in the child's own coordinates and transformed afterwards, so an
        // uneven scale stretches the stroke as it does the fill.
        outline.path = stroke_outline(geometry, cap, join, width, 4);
      }
    }
    BoolShape piece;
    if (!fill.path.empty() && !outline.path.empty()) {
      piece.path = counted_boolean(fill, outline, kBooleanUnion, tally);
    } else if (!fill.path.empty()) {
      // A fill taken alone brings its even-odd flag along, which its untouched path still needs.
      piece = std::move(fill);
    } else {
      piece = std::move(outline);
    }
    if (piece.path.empty()) continue;
    if (!cm.is_identity()) transform_path(piece.path, cm);
    out.push_back(std::move(piece));
  }
}

// Depth first, testing a node before its children. The pointer refers into the tree and lasts only
// as long as that node.
const Node* first_with_geometry(const Node& node) {
  if (!node.is_element()) return nullptr;
  if (shape_has_geometry(node)) return &node;
  for (const Node& child : node.children)
    if (const Node* hit = first_with_geometry(child)) return hit;
  return nullptr;
}

}  // namespace

PathData counted_boolean(const BoolShape& a, const BoolShape& b, int op, BoolTally& tally) {
  ++tally.booleans;
  bool failed = false;
  PathData out = path_boolean(a.path, b.path, op, a.even_odd, b.even_odd, &failed);
  // The flag is set and not cleared here, so a later success cannot hide an earlier failure.
  if (failed) tally.failed = true;
  return out;
}

// A non-empty attribute wins; the inline style is asked only when the attribute is missing or
// empty.
std::string pathfinder_property(const Node& node, std::string_view name) {
  const std::string& attr = node.attr(name);
  if (!attr.empty()) return attr;
  return inline_style_property(node, name);
}

// Display is not looked at here; boolable_children tests it for the children it lists.
bool is_boolable(const Node& node) {
  if (!node.is_element()) return false;
  if (is_shape_tag(node)) return shape_has_geometry(node);
  if (!is_container(node)) return false;
  // Depth first over the descendants, stopping at the first shape.
  std::vector<const Node*> stack{&node};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    // The visiting order cannot change the answer, which is only whether some shape exists.
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) {
      if (!it->is_element()) continue;
      if (shape_has_geometry(*it)) return true;
      stack.push_back(&*it);
    }
  }
  return false;
}

std::vector<uint64_t> boolable_children(const Node& node) {
  std::vector<uint64_t> out;
  // The children of a clipped or masked group would lose that clip if taken singly, so such a
  // group yields none.
  if (!is_container(node) || has_clip_or_mask(node)) return out;
  for (const Node& child : node.children) {
    if (out.size() >= kMaxPathfinderPieces) break;
    if (child.is_element() && displayed(child) && is_boolable(child)) out.push_back(child.nid);
  }
  return out;
}

std::vector<uint64_t> pathfinder_operands(const Scene& scene, const std::vector<uint64_t>& nids) {
  std::vector<uint64_t> list = nids;
  // A single selected container stands for its children, provided at least two of them can be
  // combined.
  if (list.size() == 1) {
    if (const Node* only = scene.find(list.front())) {
      std::vector<uint64_t> kids = boolable_children(*only);
      if (kids.size() >= 2) list = std::move(kids);
    }
  }
  if (list.size() < 2) return {};
  std::vector<uint64_t> out;
  std::unordered_set<uint64_t> seen;
  for (uint64_t nid : sort_in_document_order(scene, list)) {
    const Node* n = scene.find(nid);
    // Drops ids that are not in the scene and repeats, keeping the first of each.
    if (!n || !n->is_element() || !seen.insert(nid).second) continue;
    out.push_back(nid);
  }
  // Counted again because duplicates may have gone: {5, 5} passes the first test and fails here.
  if (out.size() < 2) return {};
  return out;
}

// The area is in the node's own coordinates, since its transform is not applied. A plain shape
// gives its fill area alone, whereas shapes inside a group also add their strokes.
BoolShape operand_area(const Node& node, BoolTally& tally) {
  PathData own = node_path(node);
  // An image has no outline to combine, so its path is emptied; flatten leaves images out too.
  if (node.tag == kTagImage) own.cmds.clear();
  if (!own.empty() || !is_container(node)) {
    return {std::move(own), trim_lower(pathfinder_property(node, "fill-rule")) == "evenodd"};
  }
  std::vector<BoolShape> pieces;
  // Starting from blank paint, the group's own properties become the defaults for its children.
  flatten(node, Mat3::identity(), inherit(Inherited{}, node), pieces, tally);
  if (tally.failed) return {};
  return balanced_union(std::move(pieces), tally);
}

BoolShape balanced_union(std::vector<BoolShape> pieces, BoolTally& tally) {
  if (pieces.empty()) return {};
  // A lone piece is passed through without a boolean and keeps its fill rule.
  if (pieces.size() == 1) return std::move(pieces.front());
  std::vector<std::pair<const PathData*, bool>> paths;
  paths.reserve(pieces.size());
  // Stores pointers into pieces, so that vector must not change until the union has run.
  for (const BoolShape& p : pieces) paths.emplace_back(&p.path, p.even_odd);
  size_t booleans = 0;
  bool failed = false;
  PathData out = path_union_all(paths, &booleans, &failed);
  tally.booleans += booleans;
  if (failed) {
    tally.failed = true;
    return {};
  }
  return {std::move(out), false};
}

std::vector<std::pair<std::string, std::string>> pathfinder_paint(const Node& node) {
  static const char* const kNames[] = {"fill",           "fill-opacity",    "stroke",
                                       "stroke-width",   "stroke-opacity",  "stroke-dasharray",
                                       "stroke-linecap", "stroke-linejoin", "opacity"};
  const Node* fallback = nullptr;
  // A group without its own geometry borrows from its first shape, property by property. A red
  // group holding a blue shape with a black stroke gives red fill and black stroke.
  if (is_container(node) && node_path(node).empty()) fallback = first_with_geometry(node);
  std::vector<std::pair<std::string, std::string>> out;
  for (const char* name : kNames) {
    std::string v = pathfinder_property(node, name);
    if (v.empty() && fallback) v = pathfinder_property(*fallback, name);
    if (!v.empty()) out.emplace_back(name, std::move(v));
  }
  return out;
}

// An unknown code returns false and leaves out as it was.
bool parse_shape_mode(std::string_view code, ShapeMode& out) {
  if (code == "unite") out = ShapeMode::Unite;
  else if (code == "subtract") out = ShapeMode::Subtract;
  else if (code == "subtract_back") out = ShapeMode::SubtractBack;
  else if (code == "intersect") out = ShapeMode::Intersect;
  else if (code == "exclude") out = ShapeMode::Exclude;
  else return false;
  return true;
}

bool parse_piece_mode(std::string_view code, PieceMode& out) {
  if (code == "trim") out = PieceMode::Trim;
  else if (code == "merge") out = PieceMode::Merge;
  else if (code == "crop") out = PieceMode::Crop;
  else if (code == "divide") out = PieceMode::Divide;
  else return false;
  return true;
}

BoolShape combine_shapes(const std::vector<BoolShape>& shapes, ShapeMode mode, BoolTally& tally) {
  if (shapes.empty()) return {};
  // Three or more shapes go to one joint union; two take the pairwise loop below.
  if (mode == ShapeMode::Unite && shapes.size() >= 3) return balanced_union(shapes, tally);
  int op = kBooleanUnion;
  switch (mode) {
    case ShapeMode::Unite: op = kBooleanUnion; break;
    case ShapeMode::Subtract:
    case ShapeMode::SubtractBack: op = kBooleanDifference; break;
    case ShapeMode::Intersect: op = kBooleanIntersect; break;
    // Applied in turn, this keeps the points covered by an odd number of shapes.
    case ShapeMode::Exclude: op = kBooleanXor; break;
  }
  const bool reversed = mode == ShapeMode::SubtractBack;
  const size_t n = shapes.size();
  // For A, B, C from the bottom up, Subtract gives A - B - C and SubtractBack gives C - B - A.
  auto at = [&](size_t i) -> const BoolShape& { return shapes[reversed ? n - 1 - i : i]; };
  // A single shape skips the loop and comes back unchanged, fill rule included.
  BoolShape running = at(0);
  for (size_t i = 1; i < n && !tally.failed; ++i) running = {counted_boolean(running, at(i), op, tally), false};
  if (tally.failed) return {};
  return running;
}

// Each piece records the index of the shape it came from, so callers can look up its paint. Fewer
// than two shapes give no pieces.
std::vector<Piece> pathfinder_pieces(const std::vector<BoolShape>& shapes, PieceMode mode,
                                     const std::vector<std::string>& fills, BoolTally& tally) {
  std::vector<Piece> out;
  const size_t n = shapes.size();
  if (n < 2) return out;
  switch (mode) {
    case PieceMode::Crop: {
      const BoolShape& top = shapes.back();
      // The top shape only cuts the others and gives no piece of its own.
      for (size_t j = 0; j + 1 < n && !tally.failed; ++j) {
        PathData p = counted_boolean(shapes[j], top, kBooleanIntersect, tally);
        if (!p.empty()) out.push_back({j, true, std::move(p)});
      }
      break;
    }
    case PieceMode::Divide: {
      // Dividing is defined here for exactly two shapes; any other number returns nothing and
      // leaves the tally alone.
      if (n != 2) return {};
      const BoolShape& a = shapes[0];
      const BoolShape& b = shapes[1];
      PathData ab = counted_boolean(a, b, kBooleanDifference, tally);
      PathData ba = counted_boolean(b, a, kBooleanDifference, tally);
      PathData both = counted_boolean(a, b, kBooleanIntersect, tally);
      if (!ab.empty()) out.push_back({0, true, std::move(ab)});
      if (!ba.empty()) out.push_back({1, true, std::move(ba)});
      // The overlap is credited to shape 1, the upper one, which is what shows there.
      if (!both.empty()) out.push_back({1, true, std::move(both)});
      break;
    }
    case PieceMode::Trim:
    case PieceMode::Merge: {
      // From the top down, the union of everything above grows by one
      // operand per step.
      std::vector<Piece> reversed;
      BoolShape above;
      // For A, B, C from the bottom up, this yields C whole, then B - C, then A - (B + C). The
      // test decrements k, so an unsigned index can reach 0 without wrapping.
      for (size_t k = n; k-- > 0 && !tally.failed;) {
        const BoolShape& s = shapes[k];
        PathData piece = above.path.empty() ? s.path : counted_boolean(s, above, kBooleanDifference, tally);
        if (!piece.empty()) reversed.push_back({k, false, std::move(piece)});
        // Nothing lies below the first shape, so one more union would be wasted work.
        if (k == 0) break;
        // The first shape is copied whole, so its fill rule stays with its path for the next
        // difference.
        if (above.path.empty()) above = s;
        else above = {counted_boolean(above, s, kBooleanUnion, tally), false};
      }
      // The pieces were found from the top down and are turned back to bottom-up order.
      out.assign(std::make_move_iterator(reversed.rbegin()), std::make_move_iterator(reversed.rend()));
      if (mode == PieceMode::Merge && !tally.failed) {
        std::vector<Piece> merged;
        std::vector<std::string> keys;
        // Pieces with the same fill text are joined even when they are not neighbours, at the
        // place of the lowest. Fills red, blue, red leave two pieces: red from shapes 0 and 2,
        // then blue.
        for (Piece& p : out) {
          // Looked up by source shape, since empty pieces were skipped and positions no longer
          // match. Shapes without an entry share the empty key.
          const std::string key = p.source < fills.size() ? fills[p.source] : std::string();
          size_t at = 0;
          while (at < keys.size() && keys[at] != key) ++at;
          if (at == keys.size()) {
            keys.push_back(key);
            merged.push_back(std::move(p));
          } else {
            merged[at].path = counted_boolean({merged[at].path, false}, {p.path, false}, kBooleanUnion, tally);
          }
        }
        out = std::move(merged);
      }
      break;
    }
  }
  // Pieces gathered before a failure are dropped, so callers do not get a partial set.
  if (tally.failed) return {};
  return out;
}

// An empty path succeeds with empty text. False also leaves out empty, so only the return value
// tells the two apart.
bool pathfinder_d(const PathData& path, std::string& out) {
  out.clear();
  if (path.empty()) return true;
  const Rect box = path_bounds(path);
  const std::string text = result_path_d(path);
  if (text.empty()) return false;
  std::string refit = smooth_path_d(text, 0.1);
  // Reads back the final text, so errors from writing and from refitting are both measured against
  // the original box.
  const Rect written = path_bounds(parse_path(refit));
  const double size = std::max(box.width(), box.height());
  // Half a unit is allowed up to a size of 500,000; beyond that the limit grows, so 2,000,000
  // allows 2.
  const double allowed = std::max(0.5, 1e-6 * size);
  // The finite test is needed because comparisons with NaN are false and would let a broken box
  // pass.
  if (box.empty() || written.empty() || !std::isfinite(size) || std::abs(written.xmin - box.xmin) > allowed ||
      std::abs(written.ymin - box.ymin) > allowed || std::abs(written.xmax - box.xmax) > allowed ||
      std::abs(written.ymax - box.ymax) > allowed)
    return false;
  out = std::move(refit);
  return true;
}

}  // namespace svgscene
