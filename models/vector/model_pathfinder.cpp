// The pathfinder: shape modes (one result path) and the pathfinders that cut
// objects into pieces, over the geometry of scene/geometry/pathfinder.h, and
// the operand report of the pathfinder palette.
#include <cmath>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "models/vector/model_helpers.h"
#include "models/vector/model_internal.h"
#include "models/vector/nid_book.h"
#include "models/vector/skia_model.h"
#include "scene/core/id_allocator.h"
#include "scene/core/node_batch.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/pathfinder.h"
#include "scene/geometry/transform.h"

using svgscene::BoolShape;
using svgscene::BoolTally;
using svgscene::Mat3;
using svgscene::Node;

namespace {

// The inverse of an affine matrix; false when it is singular.
bool invert_affine(const Mat3& m, Mat3& out) { return std::abs(m.determinant()) >= 1e-12 && m.invert(out); }

// Each operand's area mapped by `to` after its world transform; false when
// one is missing or covers nothing, or a boolean failed.
bool operand_areas(const svgscene::Scene& scene, const std::vector<uint64_t>& operands, const Mat3& to,
                   std::vector<BoolShape>& out, BoolTally& tally) {
  // On success out[i] belongs to operands[i]. After a false answer it may hold some of the areas,
  // so callers must not use it then.
  out.clear();
  for (uint64_t nid : operands) {
    const Node* node = scene.find(nid);
    if (!node) return false;
    BoolShape area = svgscene::operand_area(*node, tally);
    // One unusable operand stops the whole run. Skipping it would shift the later areas against
    // the operand list, and pieces refer to their operands by position.
    if (tally.failed || area.path.empty()) return false;
    // The world transform applies first and `to` second. With `to` as the inverse of a style
    // object shifted by 10 in x, an operand shifted by 30 lands at 20, which is its place in the
    // style object's own coordinates.
    const Mat3 m = to * svgscene::world_transform(scene, nid);
    if (!m.is_identity()) svgscene::transform_path(area.path, m);
    out.push_back(std::move(area));
  }
  return true;
}

// The operands to remove: those still in the tree that no other operand
// holds (removing the outer one takes the inner ones along), except keep.
std::vector<uint64_t> outermost(const svgscene::Scene& scene, const std::vector<uint64_t>& operands, uint64_t keep) {
  const std::unordered_set<uint64_t> all(operands.begin(), operands.end());
  std::unordered_set<uint64_t> holding_keep;  // removing one would take the result along
  std::vector<const Node*> chain;
  // The chain ends with the node itself, so keep is protected together with its ancestors. A keep
  // of 0 switches the protection off.
  if (keep && scene.node_chain(keep, chain))
    for (const Node* n : chain) holding_keep.insert(n->nid);
  std::vector<uint64_t> out;
  for (uint64_t nid : operands) {
    // node_chain fails for an operand that has already left the tree, so such an operand is
    // skipped and not removed twice.
    if (holding_keep.count(nid) || !scene.node_chain(nid, chain)) continue;
    bool inner = false;
    // The last chain entry is the operand itself and is left out, or each operand would count as
    // held by itself. With group 5 and its child 8 both operands, the chain of 8 contains 5, so
    // only 5 is listed.
    for (size_t i = 0; i + 1 < chain.size() && !inner; ++i) inner = all.count(chain[i]->nid) > 0;
    if (!inner) out.push_back(nid);
  }
  return out;
}

}  // namespace

// Combines the operands into one path that takes the position and paint of one of them, the style
// object. Geometry and path text are worked out before the preview is dropped and the transaction
// begun, so a refusal up to that point changes nothing.
VXMStrings VXMSkiaModel::masterPathfinder(const VXMStrings& nids, const VXMOptString& op) {
  if (!op || !_master) return {};
  return vxm_guarded(VXMStrings{}, [&]() -> VXMStrings {
    svgscene::ShapeMode mode;
    if (!svgscene::parse_shape_mode(*op, mode)) return {};
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return {};
    const std::vector<uint64_t> operands = svgscene::pathfinder_operands(*_master, list);
    if (operands.size() < 2) return {};
    // With operands 4, 7, 9, Subtract styles the result after 4 and the other modes after 9.
    const uint64_t style_nid = mode == svgscene::ShapeMode::Subtract ? operands.front() : operands.back();
    Mat3 inverse;
    // The result is written in the style object's local coordinates because that object's
    // transform stays in force on it. A singular transform cannot be undone, so the command is
    // refused.
    if (!invert_affine(svgscene::world_transform(*_master, style_nid), inverse)) return {};
    BoolTally tally;
    std::vector<BoolShape> shapes;
    if (!operand_areas(*_master, operands, inverse, shapes, tally)) return {};
    const BoolShape result = svgscene::combine_shapes(shapes, mode, tally);
    if (tally.failed) return {};
    std::string d;
    // An empty text is refused as well; otherwise the operands would be exchanged for a path that
    // draws nothing.
    if (!svgscene::pathfinder_d(result.path, d) || d.empty()) return {};

    dropPreview();
    // Looked up after dropPreview, so no node pointer is carried across that call.
    const Node* style = std::as_const(*_master).find(style_nid);
    if (!style) return {};
    svgscene::Transaction tx = _master->begin("Pathfinder " + *op);
    uint64_t result_nid = 0;
    // A path can take the new data in place and keeps its node, id and remaining attributes. Any
    // other element, such as a rect, is replaced by a new path node.
    if (style->tag == svgscene::kTagPath) {
      tx.set_attr(style_nid, "d", d);
      // The combined outline relies on the even-odd rule; a rule left over from the old path could
      // fill its holes.
      tx.set_attr(style_nid, "fill-rule", std::string("evenodd"));
      result_nid = style_nid;
    } else {
      uint64_t parent = 0;
      size_t index = 0;
      // Parent and index have to be read while the node is still in the tree.
      if (!_master->find_parent_and_index(style_nid, parent, index)) {
        _master->rollback(tx);
        return {};
      }
      // Paint and transform are copied out before remove_node, because style points at the node
      // about to go.
      std::vector<std::pair<std::string, std::string>> attrs = svgscene::pathfinder_paint(*style);
      const std::string transform = style->attr("transform");
      if (!transform.empty()) attrs.emplace_back("transform", transform);
      attrs.emplace_back("id", _nids->ids().next());
      attrs.emplace_back("d", d);
      attrs.emplace_back("fill-rule", "evenodd");
      // Removing first makes index the slot just vacated. Replacing B in A, B, C means index 1:
      // removal leaves A, C and the insert gives A, new, C.
      tx.remove_node(style_nid);
      result_nid = tx.insert_node(parent, index, svgscene::make_path_node(attrs));
    }
    {
      // If the style object was a path, passing it as keep spares the result. If it was replaced,
      // it is no longer in the tree and outermost passes over it. The block ends the batch before
      // the commit.
      const std::vector<uint64_t> gone = outermost(*_master, operands, style_nid);
      svgscene::NodeBatch batch(tx);  // many operands of one parent stay linear
      for (uint64_t nid : gone) batch.remove_node(nid);
    }
    tx.set_selection_after({result_nid});
    if (!vxm_commit_if_changed(*_master, tx)) return {};
    return textsFor({result_nid});
  });
}

// Cuts the operands into pieces, inserts each as a new path painted like its source operand, and
// then removes the operands. Pieces are computed in world coordinates and converted to their
// parent's coordinates when written.
VXMStrings VXMSkiaModel::masterPathfinderEx(const VXMStrings& nids, const VXMOptString& op) {
  if (!op || !_master) return {};
  return vxm_guarded(VXMStrings{}, [&]() -> VXMStrings {
    svgscene::PieceMode mode;
    if (!svgscene::parse_piece_mode(*op, mode)) return {};
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return {};
    const std::vector<uint64_t> operands = svgscene::pathfinder_operands(*_master, list);
    if (operands.size() < 2) return {};
    // Divide takes exactly two operands; the other piece modes accept two or more.
    if (mode == svgscene::PieceMode::Divide && operands.size() != 2) return {};
    BoolTally tally;
    std::vector<BoolShape> shapes;
    // The identity keeps the areas in world coordinates, the one space shared by operands that may
    // sit under different parents.
    if (!operand_areas(*_master, operands, Mat3::identity(), shapes, tally)) return {};
    std::vector<std::vector<std::pair<std::string, std::string>>> paints;
    std::vector<std::string> fills;
    // Both lists run parallel to operands and are read before the edit removes the nodes. The
    // lookup needs no null test because operand_areas has just found every operand.
    for (uint64_t nid : operands) {
      const Node* node = std::as_const(*_master).find(nid);
      paints.push_back(svgscene::pathfinder_paint(*node));
      fills.push_back(svgscene::pathfinder_property(*node, "fill"));
    }
    const std::vector<svgscene::Piece> pieces = svgscene::pathfinder_pieces(shapes, mode, fills, tally);
    if (tally.failed || pieces.empty()) return {};
    // Every piece's text first: one that cannot be written faithfully
    // refuses the command rather than lose its source's area.
    std::vector<std::pair<uint64_t, std::string>> texts;  // parent, d (empty: skipped)
    for (const svgscene::Piece& piece : pieces) {
      uint64_t parent = 0;
      size_t index = 0;
      if (!_master->find_parent_and_index(operands[piece.source], parent, index)) {
        // A skipped piece still gets an entry, so texts[k] keeps matching pieces[k] in the
        // insertion loop; parent 0 marks it.
        texts.emplace_back(0, std::string());
        continue;
      }
      svgscene::PathData path = piece.path;
      Mat3 inverse;
      // The new path carries no transform of its own, so the parent's has to be taken out of the
      // points. Under a parent shifted by 50 in x, a world x of 70 is written as 20.
      if (invert_affine(svgscene::world_transform(*_master, parent), inverse) && !inverse.is_identity())
        svgscene::transform_path(path, inverse);
      std::string d;
      if (!svgscene::pathfinder_d(path, d)) return {};
      texts.emplace_back(parent, std::move(d));
    }

    dropPreview();
    svgscene::IdAllocator& ids = _nids->ids();
    svgscene::Transaction tx = _master->begin("Pathfinder " + *op);
    std::vector<uint64_t> made;
    for (size_t k = 0; k < pieces.size(); ++k) {
      const svgscene::Piece& piece = pieces[k];
      const uint64_t source = operands[piece.source];
      auto& [parent, d] = texts[k];
      size_t index = 0;
      uint64_t current_parent = 0;
      // The index is looked up anew for each piece because earlier inserts push the source along.
      // With the source at 2, the first piece goes in at 2 and moves it to 3, where the second
      // goes in, so the pieces keep their order in front of it.
      if (parent == 0 || d.empty() || !_master->find_parent_and_index(source, current_parent, index)) continue;
      std::vector<std::pair<std::string, std::string>> attrs;
      for (const auto& [name, value] : paints[piece.source]) {
        // For a piece without keep_stroke, just these two properties are dropped; the other paint
        // entries are copied.
        if (!piece.keep_stroke && (name == "stroke" || name == "stroke-width")) continue;
        attrs.emplace_back(name, value);
      }
      attrs.emplace_back("id", ids.next());
      attrs.emplace_back("d", std::move(d));
      attrs.emplace_back("fill-rule", "evenodd");
      made.push_back(tx.insert_node(parent, index, svgscene::make_path_node(attrs)));
    }
    if (made.empty()) {
      _master->rollback(tx);
      return {};
    }
    {
      // No operand is itself a result here, hence keep 0. The removal comes after the inserts
      // because the operands mark where the pieces go.
      const std::vector<uint64_t> gone = outermost(*_master, operands, 0);
      svgscene::NodeBatch batch(tx);
      for (uint64_t nid : gone) batch.remove_node(nid);
    }
    tx.set_selection_after(made);
    if (!vxm_commit_if_changed(*_master, tx)) return {};
    return textsFor(made);
  });
}

// Counts the selected elements and how many of them can be combined. When a single selected
// element has at least two usable children, the children are counted in its place and expanded is
// 1.
nlohmann::json VXMSkiaModel::masterPathfinderOperands() {
  // This zero report is the answer without a scene and also the fallback handed to vxm_guarded.
  nlohmann::json out = {{"total", 0u}, {"boolable", 0u}, {"expanded", 0}};
  if (!_master) return out;
  return vxm_guarded(out, [&]() -> nlohmann::json {
    std::vector<const Node*> elements;
    for (uint64_t nid : _master->selection()) {
      const Node* n = std::as_const(*_master).find(nid);  // a query: the revision stays
      // Elements without this attribute are left out of total as well, not just out of boolable.
      if (!n || !n->is_element() || n->attr(kDataNidAttr).empty()) continue;
      elements.push_back(n);
    }
    if (elements.size() == 1) {
      // One element with three usable children gives total 3, boolable 3, expanded 1. With a
      // single usable child it is counted itself, so total is 1.
      const size_t kids = svgscene::boolable_children(*elements.front()).size();
      if (kids >= 2) return {{"total", kids}, {"boolable", kids}, {"expanded", 1}};
    }
    size_t boolable = 0;
    for (const Node* n : elements)
      if (svgscene::is_boolable(*n)) ++boolable;
    return {{"total", elements.size()}, {"boolable", boolable}, {"expanded", 0}};
  });
}
