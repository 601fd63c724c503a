// Symbols and shape-library placement: Create Symbol, the symbol palette's
// delete, duplicate, rename and break-link commands, and placing a library
// shape as a path or as a symbol with one instance.
#include <algorithm>
#include <cmath>
#include <utility>

#include "models/vector/model_helpers.h"
#include "models/vector/model_internal.h"
#include "models/vector/nid_book.h"
#include "models/vector/skia_model.h"
#include "scene/core/id_allocator.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/path_data.h"
#include "scene/geometry/numfmt.h"
#include "scene/geometry/path_measure.h"
#include "scene/geometry/transform.h"
#include "scene/structure/break_link.h"
#include "scene/structure/clip_mask.h"
#include "scene/structure/symbols.h"

using svgscene::Node;

namespace {

// The symbol element with that id (local name "symbol"), or null.
const Node* symbol_by_id(const svgscene::Scene& scene, const std::string& id) {
  if (id.empty()) return nullptr;
  // Only the one element the lookup finds is tested. If it is not a symbol the answer is null,
  // even when a symbol with the same id stands elsewhere; first_symbol_with_id covers that case.
  const Node* n = svgscene::find_element_by_id(scene, id);
  return n && svgscene::local_name(n->name) == "symbol" ? n : nullptr;
}

// The first symbol element in document order with that id.
const Node* first_symbol_with_id(const Node& node, const std::string& id) {
  // An explicit stack replaces recursion, so deeply nested groups do not use up the call stack.
  // The start node itself is tested as well.
  std::vector<const Node*> stack{&node};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->is_element() && svgscene::local_name(n->name) == "symbol" && n->attr("id") == id) return n;
    // Children are pushed last to first so that the first is popped next. For children A and B the
    // stack gets B, then A, and the whole of A's subtree is visited before B, which is document
    // order.
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(&*it);
  }
  return nullptr;
}

// Library path data sized and centred on the page; false for data without
// commands or bounds.
bool place_library_path(const std::string& d, double size, double pageWidth, double pageHeight,
                        svgscene::PathData& out) {
  out = svgscene::parse_path(d);
  if (out.empty()) return false;
  const svgscene::Rect box = svgscene::path_bounds(out);
  if (box.empty() || !std::isfinite(box.width()) || !std::isfinite(box.height())) return false;
  // A size of zero or less, or one that is not a number, fails the comparison and falls back to
  // 150.
  const double target = size > 0 ? size : 150;
  // One scale serves both axes, so the shape keeps its proportions and fits a target by target
  // square. A 300 by 100 box with target 150 gives min(0.5, 1.5) = 0.5, so 150 by 50. Sides below
  // 1 count as 1, which keeps the divisor off zero for flat shapes.
  const double s = std::min(target / std::max(box.width(), 1.0), target / std::max(box.height(), 1.0));
  const double cx = pageWidth > 0 ? pageWidth / 2 : 200;
  const double cy = pageHeight > 0 ? pageHeight / 2 : 200;
  const double mx = (box.xmin + box.xmax) / 2, my = (box.ymin + box.ymax) / 2;
  // The offset undoes the scaling of the centre and then moves it to the page centre. With mx =
  // 50, s = 0.5 and a page 400 wide, the offset is 200 - 25 = 175, and 50 maps to 25 + 175 = 200.
  svgscene::transform_path(out, svgscene::Mat3{s, 0, 0, s, cx - s * mx, cy - s * my});
  // An infinite size passes the check above and shows up only here as an infinite scale. The path
  // has been transformed by then, so a caller must not use it after false.
  return std::isfinite(s);
}

}  // namespace

VXMStrings VXMSkiaModel::masterSymbolCreate(const VXMStrings& nids) {
  if (!_master) return {};
  return vxm_guarded(VXMStrings{}, [&]() -> VXMStrings {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return {};
    svgscene::IdAllocator& ids = _nids->ids();
    // Both ids are drawn before the symbol is made, so a refused creation still uses them up.
    const std::string symbol = ids.next();
    const std::string instance = ids.next();
    dropPreview();
    const svgscene::NodePairResult r = svgscene::create_symbol(*_master, list, symbol, instance, "Symbol");
    return r.ok ? textsFor({r.second}) : VXMStrings{};
  });
}

bool VXMSkiaModel::masterSymbolDelete(const VXMOptString& symbolId) {
  if (!_master || !symbolId || symbolId->empty()) return false;
  return vxm_guarded(false, [&] {
    // This searches for symbols only, so an earlier element of another kind with the same id does
    // not hide the symbol.
    const Node* symbol = first_symbol_with_id(std::as_const(*_master).root(), *symbolId);
    if (!symbol) return false;
    dropPreview();
    return svgscene::delete_symbol(*_master, symbol->nid);
  });
}

VXMOptString VXMSkiaModel::masterSymbolDuplicate(const VXMOptString& symbolId, const VXMOptString& title) {
  if (!_master || !symbolId) return std::nullopt;
  return vxm_guarded(VXMOptString{}, [&]() -> VXMOptString {
    const Node* symbol = symbol_by_id(*_master, *symbolId);
    if (!symbol) return std::nullopt;
    // The id is chosen here and handed to the operation, which is why it can be returned without
    // reading the copy back. A missing title goes on as an empty text, whereas masterSymbolRename
    // refuses both.
    const std::string id = _nids->ids().next();
    dropPreview();
    const uint64_t copy = svgscene::duplicate_symbol(*_master, symbol->nid, id, title.value_or(""));
    if (copy == 0) return std::nullopt;
    return id;
  });
}

bool VXMSkiaModel::masterSymbolRename(const VXMOptString& symbolId, const VXMOptString& title) {
  if (!_master || !symbolId || !title || title->empty()) return false;
  return vxm_guarded(false, [&] {
    const Node* symbol = symbol_by_id(*_master, *symbolId);
    if (!symbol) return false;
    dropPreview();
    return svgscene::set_symbol_title(*_master, symbol->nid, *title);
  });
}

VXMStrings VXMSkiaModel::masterBreakLinkToSymbol(const VXMStrings& nids) {
  if (!_master) return {};
  return vxm_guarded(VXMStrings{}, [&]() -> VXMStrings {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return {};
    dropPreview();
    const svgscene::BreakLinkResult r = svgscene::break_link_to_symbol(*_master, list);
    // The answer is built from the nids the operation reports, not from the input list, so callers
    // should take the returned texts as the new selection.
    return r.ok ? textsFor(r.nids) : VXMStrings{};
  });
}

VXMOptString VXMSkiaModel::masterPlaceShapePath(const VXMOptString& pathData, double size, double pageWidth,
                                                double pageHeight, const VXMOptString& currentLayer) {
  if (!_master || !pathData || pathData->empty()) return std::nullopt;
  return vxm_guarded(VXMOptString{}, [&]() -> VXMOptString {
    svgscene::PathData placed;
    // The data, the bounds and the layer are all checked before dropPreview and begin, so a call
    // refused for one of them leaves a live preview in place and adds no undo step.
    if (!place_library_path(*pathData, size, pageWidth, pageHeight, placed)) return std::nullopt;
    const std::string d = svgscene::path_to_d(placed);
    if (d.empty()) return std::nullopt;
    const uint64_t layer = vxm_resolve_layer(*_master, currentLayer.value_or(""), _currentLayer);
    if (layer == 0) return std::nullopt;
    VXMAttrPairs attrs{{"d", d}, {"id", _nids->ids().next()}};
    // The path takes the current shape fill, stroke and stroke width; masterPlaceLibrarySymbol
    // uses fixed black without a stroke instead.
    vxm_add_paint_attrs(attrs, _curShapeFill, _curShapeStroke, vxm_stroke_width_text(_curShapeStrokeWidth, "1"),
                        true);
    dropPreview();
    svgscene::Transaction tx = _master->begin("Place Symbol");
    const Node* layer_node = std::as_const(*_master).find(layer);
    // The child count as index appends the path, and SVG paints later siblings on top, so the new
    // shape lies above the rest of its layer.
    const uint64_t path =
        tx.insert_node(layer, layer_node ? layer_node->children.size() : 0, svgscene::make_path_node(attrs));
    tx.set_selection_after({path});
    if (!vxm_commit_if_changed(*_master, tx)) return std::nullopt;
    return textFor(path);
  });
}

VXMStrings VXMSkiaModel::masterPlaceLibrarySymbol(const VXMOptString& pathData, const VXMOptString& symbolId,
                                                  const VXMOptString& title, double size, double pageWidth,
                                                  double pageHeight, const VXMOptString& currentLayer) {
  if (!_master || !pathData || pathData->empty()) return {};
  return vxm_guarded(VXMStrings{}, [&]() -> VXMStrings {
    svgscene::PathData placed;
    if (!place_library_path(*pathData, size, pageWidth, pageHeight, placed)) return {};
    const std::string d = svgscene::path_to_d(placed);
    if (d.empty()) return {};
    const uint64_t layer = vxm_resolve_layer(*_master, currentLayer.value_or(""), _currentLayer);
    if (layer == 0) return {};
    // The box is measured again on the placed path, because the viewBox and the instance below
    // need page coordinates, not those of the library data.
    const svgscene::Rect box = svgscene::path_bounds(placed);
    if (box.empty()) return {};
    // A viewBox with a zero side turns off rendering in SVG, so each side is at least 1.
    const double w = std::max(box.width(), 1.0), h = std::max(box.height(), 1.0);

    svgscene::IdAllocator& ids = _nids->ids();
    const std::string wanted = symbolId.value_or("");
    std::string sid = wanted;
    // The wanted id is kept only while no element in the drawing has it; a second holder would
    // make "#id" ambiguous.
    if (sid.empty() || svgscene::find_element_by_id(*_master, sid)) sid = ids.next();
    std::string uid = ids.next();
    // A wanted id that was free in the drawing may be just the one the allocator hands out next.
    // The symbol is not inserted yet, so the clash is caught here by drawing once more.
    if (uid == sid) uid = ids.next();
    const std::string name = title && !title->empty() ? *title : sid;

    // Drawn as the library shows it: a filled shape without a stroke (so
    // nothing of it reaches past the symbol's box).
    VXMAttrPairs paint{{"d", d}};
    vxm_add_paint_attrs(paint, "#000000", "none", vxm_stroke_width_text(_curShapeStrokeWidth, "1"), true);
    // The viewBox equals the rectangle of the use element below, so the symbol shows at scale 1
    // where the path was placed. A box at 125,175 of 150 by 50 gives viewBox "125 175 150 50" and
    // an instance with x 125, y 175, width 150 and height 50.
    Node symbol = svgscene::make_element(
        "symbol", {{"id", sid},
                   {"viewBox", svgscene::fmt_g(box.xmin) + " " + svgscene::fmt_g(box.ymin) + " " + svgscene::fmt_g(w) +
                                   " " + svgscene::fmt_g(h)},
                   {"overflow", "visible"}});
    symbol.children.push_back(svgscene::make_title(name));
    symbol.children.push_back(svgscene::make_path_node(paint));
    // The link is written twice: href is the SVG 2 form, and xlink:href serves readers that know
    // only SVG 1.1.
    Node use = svgscene::make_empty_element("use", {{"id", uid},
                                                     {"xlink:href", "#" + sid},
                                                     {"href", "#" + sid},
                                                     {"x", svgscene::fmt_g(box.xmin)},
                                                     {"y", svgscene::fmt_g(box.ymin)},
                                                     {"width", svgscene::fmt_g(w)},
                                                     {"height", svgscene::fmt_g(h)}});
    const Node* root = svgscene::root_element(*_master);
    if (!root) return {};
    dropPreview();
    svgscene::Transaction tx = _master->begin("Place Symbol");
    // The xlink prefix must be declared for the attribute to be valid namespaced XML. Declaring it
    // in this transaction makes it part of the same undo step.
    svgscene::declare_xlink_namespace(*_master, tx);
    // The symbol joins the end of an existing defs. Otherwise a new defs is built around it and
    // put first in the root, ahead of the drawn content. The node is moved in exactly one of the
    // two branches.
    if (const uint64_t defs = svgscene::find_defs(*_master)) {
      const Node* defs_node = std::as_const(*_master).find(defs);
      tx.insert_node(defs, defs_node ? defs_node->children.size() : 0, std::move(symbol));
    } else {
      Node defs_node = svgscene::make_element("defs", {});
      defs_node.children.push_back(std::move(symbol));
      tx.insert_node(root->nid, 0, std::move(defs_node));
    }
    // The layer is looked up after the defs insert, so the pointer and the child count come from
    // the tree as it now stands.
    const Node* layer_node = std::as_const(*_master).find(layer);
    const uint64_t instance = tx.insert_node(layer, layer_node ? layer_node->children.size() : 0, std::move(use));
    // The instance is selected rather than the symbol, which is a definition and is not drawn by
    // itself.
    tx.set_selection_after({instance});
    if (!vxm_commit_if_changed(*_master, tx)) return {};
    return textsFor({instance});
  });
}
