// Document settings (colour mode, size, ruler origin, page to selection) and
// the read-only selection and document queries.
#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>

#include "models/vector/extents.h"
#include "models/vector/model_helpers.h"
#include "models/vector/model_internal.h"
#include "models/vector/model_moves.h"
#include "models/vector/nid_book.h"
#include "models/vector/skia_model.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/numfmt.h"
#include "scene/structure/layers.h"
#include "scene/text/text_engine.h"

using nlohmann::json;
using svgscene::fmt_g;
using svgscene::Mat3;
using svgscene::Node;
using svgscene::Rect;

namespace {

// v × 100 rounded (halves away from zero), divided by 100.
double hundredths(double v) { return std::round(v * 100) / 100; }

// Subtree visual boxes of every element in one post-order pass, handed to
// `record` for each element with an id (outside the guides layer).
template <typename Record>
void subtree_boxes(const svgscene::Scene& scene, Record&& record) {
  // One element still open in the walk. `next` is the index of the child to visit next, `world`
  // the product of the transforms from the root down to this node, and `box` the union of the
  // children finished so far. `node` points into the scene, so `record` must not change the tree
  // during the pass.
  struct Frame {
    const Node* node;
    Mat3 world;
    size_t next = 0;
    Rect box;
    bool skipped;  // inside the guides layer
  };
  std::vector<Frame> stack;
  stack.push_back({&scene.root(), Mat3{}, 0, Rect{}, false});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.node->children.size()) {
      const Node& c = f.node->children[f.next++];
      if (!c.is_element()) continue;
      // The mark is inherited, so everything below a guides layer is skipped too. `world` and
      // `skipped` are worked out before the push because push_back may reallocate the stack, after
      // which `f` must not be used.
      const bool skipped = f.skipped || vxm_is_guides_layer(c);
      const Mat3 world = f.world * svgscene::node_transform(c);
      stack.push_back({&c, world, 0, Rect{}, skipped});
      continue;
    }
    Frame done = stack.back();
    stack.pop_back();
    const Node& n = *done.node;
    Rect box;
    if (n.is_element()) {
      // For these tags `box` stays empty, so what a gradient, clip path or definitions element
      // holds never widens the box of an ancestor.
      switch (n.tag) {
        case svgscene::kTagDefs: case svgscene::kTagLinearGradient: case svgscene::kTagRadialGradient:
        case svgscene::kTagStop: case svgscene::kTagPattern: case svgscene::kTagClipPath:
        case svgscene::kTagFilter: case svgscene::kTagFilterPrimitive:
          break;  // never painted: no box, whatever is inside
        default: {
          box = done.box;
          Rect own = vxm_element_bounds_at(scene, n, done.world);
          box.add_rect(own);
          if (!done.skipped && !n.attr("id").empty()) record(n, box);
        }
      }
    }
    // The finished frame is already popped, so the top of the stack is now the parent. This is how
    // each box reaches its ancestors without a second pass.
    if (!stack.empty()) stack.back().box.add_rect(box);
  }
}

// Unpacks a four-byte font tag, highest byte first: 0x77676874 gives "wght". It stops at the first
// zero byte, so such a tag comes out shorter than four characters and fontVariationAxes drops it.
std::string tag_text(int32_t tag) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = char((uint32_t(tag) >> shift) & 0xFF);
    if (c == 0) break;
    s += c;
  }
  return s;
}

}  // namespace

// Writes the attribute straight to the root node without a transaction, so there is no step to
// undo. Any value other than "cmyk" is stored as "rgb"; an absent mode is refused.
bool VXMSkiaModel::masterSetColorMode(const VXMOptString& mode) {
  if (!_master || !mode) return false;
  return vxm_guarded(false, [&] {
    Node* root = _master->svg_root();
    if (!root) return false;
    const std::string value = *mode == "cmyk" ? "cmyk" : "rgb";
    bool found = false;
    // An attribute that is already there is rewritten in place and keeps its position and its
    // quote character. A double quote is filled in only when none was recorded.
    for (svgscene::Attr& a : root->attrs) {
      if (a.name != "data-vxm-color-mode") continue;
      a.value = value;
      a.hasValue = true;
      if (a.quote == 0) a.quote = '"';
      a.dirty = true;
      found = true;
      break;
    }
    if (!found) root->attrs.push_back(svgscene::make_attr("data-vxm-color-mode", value));
    _pristine = false;  // a change outside the history
    _untrackedSinceClean = true;
    return true;
  });
}

bool VXMSkiaModel::masterSetResolution(double width, double height) {
  if (!_master) return false;
  return vxm_guarded(false, [&] {
    dropPreview();
    const Node* root = std::as_const(*_master).svg_root();
    if (!root) return false;
    // A missing attribute reads as 0. When both numbers already match, no transaction is opened
    // and the caller gets false.
    if (root->attr_num("width", 0) == width && root->attr_num("height", 0) == height) return false;
    // The nid is kept because the transaction addresses nodes by nid, so nothing here depends on
    // the root pointer once editing has begun.
    const uint64_t nid = root->nid;
    svgscene::Transaction tx = _master->begin("Change Image Dimensions");
    tx.set_attr(nid, "width", fmt_g(width));
    tx.set_attr(nid, "height", fmt_g(height));
    tx.set_attr(nid, "viewBox", "0 0 " + fmt_g(width) + " " + fmt_g(height));
    return vxm_commit_if_changed(*_master, tx);
  });
}

// Stores the origin as "x,y" text, the form masterRulerOrigin reads back. Infinite and NaN values
// are refused, and the comparison is made on the formatted text, so two values that format alike
// make no new step.
bool VXMSkiaModel::masterSetRulerOrigin(double x, double y) {
  if (!_master) return false;
  return vxm_guarded(false, [&] {
    dropPreview();
    const Node* root = std::as_const(*_master).svg_root();
    if (!std::isfinite(x) || !std::isfinite(y) || !root) return false;
    const std::string value = fmt_g(x) + "," + fmt_g(y);
    if (root->attr("data-vxm-ruler-origin") == value) return false;
    const uint64_t nid = root->nid;
    svgscene::Transaction tx = _master->begin("Ruler Origin");
    tx.set_attr(nid, "data-vxm-ruler-origin", value);
    return vxm_commit_if_changed(*_master, tx);
  });
}

// Gives the default point for a missing or malformed attribute, so callers cannot tell that apart
// from an origin that was never set.
VXMPoint VXMSkiaModel::masterRulerOrigin() const {
  if (!_master) return {};
  return vxm_guarded(VXMPoint{}, [&] {
    const Node* root = std::as_const(*_master).svg_root();
    if (!root) return VXMPoint{};
    const std::string& v = root->attr("data-vxm-ruler-origin");
    double x = 0, y = 0;
    // read_c_number returns the position after the number, or the start position when there is
    // none. For "12.5,-3" the first read ends at 4, where the comma stands, and the second starts
    // at 5 and ends at 7. Text after the second number is ignored.
    size_t pos = svgscene::read_c_number(v, 0, x);
    if (pos == 0) return VXMPoint{};
    while (pos < v.size() && svgscene::is_xml_space(v[pos])) ++pos;
    if (pos >= v.size() || v[pos] != ',') return VXMPoint{};
    if (svgscene::read_c_number(v, pos + 1, y) == pos + 1) return VXMPoint{};
    if (!std::isfinite(x) || !std::isfinite(y)) return VXMPoint{};
    return VXMPoint{x, y};
  });
}

// Moves the artwork so that the selection's visual box starts at 0,0, then gives the page the size
// of that box. A box from 30,20 to 130,70 moves things by -30,-20, makes the page 100 by 50 and
// returns "30,20", the old corner. The result is empty when nothing had to change.
VXMOptString VXMSkiaModel::masterPageToSelection(const VXMStrings& nids) {
  if (!_master) return std::nullopt;
  return vxm_guarded<VXMOptString>(std::nullopt, [&]() -> VXMOptString {
    dropPreview();
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return std::nullopt;
    const Rect b = vxm_selection_visual_box(*_master, list);
    const Node* root = std::as_const(*_master).svg_root();
    if (b.empty() || !root) return std::nullopt;
    const uint64_t root_nid = root->nid;
    svgscene::Transaction tx = _master->begin("Set Page to Selection");
    if (b.xmin != 0 || b.ymin != 0) {
      // The nids are gathered in full before vxm_move_elements runs, because the move edits the
      // same tree these loops walk. Hidden layers and the guides layer stay where they are.
      std::vector<uint64_t> children;
      for (const svgscene::LayerInfo& l : svgscene::list_layers(*_master)) {
        const Node* g = std::as_const(*_master).find(l.nid);
        if (!g || !l.visible || vxm_is_guides_layer(*g)) continue;
        for (const Node& c : g->children)
          if (vxm_is_selectable(c)) children.push_back(c.nid);
      }
      vxm_move_elements(*_master, tx, children, -b.xmin, -b.ymin);
    }
    // Page sizes are whole numbers of at least 1: a box 0.3 wide rounds to 0 and is raised to 1,
    // so a thin line cannot produce a page without width.
    const double w = std::max(std::round(b.width()), 1.0), h = std::max(std::round(b.height()), 1.0);
    // The root is looked up again since the moves above have edited the scene after `root` was
    // taken.
    const Node* r = std::as_const(*_master).find(root_nid);
    if (r && (r->attr_num("width", 0) != w || r->attr_num("height", 0) != h)) {
      tx.set_attr(root_nid, "width", fmt_g(w));
      tx.set_attr(root_nid, "height", fmt_g(h));
      tx.set_attr(root_nid, "viewBox", "0 0 " + fmt_g(w) + " " + fmt_g(h));
    }
    // The selection stays on the elements the caller named, not on all the children that were
    // moved.
    tx.set_selection_after(list);
    if (!vxm_commit_if_changed(*_master, tx)) return std::nullopt;
    _nids->seed_unmarked();
    return fmt_g(b.xmin) + "," + fmt_g(b.ymin);
  });
}

VXMOptString VXMSkiaModel::masterSelectionPageBox(const VXMStrings& nids) {
  if (!_master) return std::nullopt;
  return vxm_guarded<VXMOptString>(std::nullopt, [&]() -> VXMOptString {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return std::nullopt;
    const Rect b = vxm_selection_visual_box(*_master, list);
    if (b.empty()) return std::nullopt;
    return json{{"x", b.xmin}, {"y", b.ymin}, {"w", b.width()}, {"h", b.height()}}.dump();
  });
}

// Measures how far the paint reaches beyond the geometry on each side. With geometry from x 10 to
// 50 and ink from 8 to 53, "l" is 2 and "r" is 3. A side where the ink stays inside the geometry
// gives 0.
VXMOptString VXMSkiaModel::masterSelectionInkHalo(const VXMStrings& nids) {
  if (!_master) return std::nullopt;
  return vxm_guarded<VXMOptString>(std::nullopt, [&]() -> VXMOptString {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return std::nullopt;
    const Rect ink = vxm_selection_visual_box(*_master, list);
    const Rect geo = vxm_selection_geometry_box(*_master, list);
    if (ink.empty() || geo.empty()) return std::nullopt;
    auto at_least_0 = [](double v) { return v > 0 ? v : 0.0; };  // NaN gives 0 too
    return json{{"l", at_least_0(geo.xmin - ink.xmin)},
                {"t", at_least_0(geo.ymin - ink.ymin)},
                {"r", at_least_0(ink.xmax - geo.xmax)},
                {"b", at_least_0(ink.ymax - geo.ymax)}}
        .dump();
  });
}

// Despite the name, the map has an entry for each recorded element, not just layers, as id to [x,
// y, width, height]. If two elements share an id, the one finished later in the walk replaces the
// earlier one.
VXMOptString VXMSkiaModel::masterLayerBBoxesJSON() {
  if (!_master) return std::nullopt;
  return vxm_guarded<VXMOptString>(std::string("{}"), [&]() -> VXMOptString {
    json map = json::object();
    subtree_boxes(*_master, [&](const Node& n, const Rect& box) {
      // Written as negated comparisons so that a NaN edge is rejected along with boxes of zero
      // width or height.
      if (!(box.xmax > box.xmin) || !(box.ymax > box.ymin)) return;
      map[n.attr("id")] = json::array({hundredths(box.xmin), hundredths(box.ymin), hundredths(box.width()),
                                       hundredths(box.height())});
    });
    // dump throws when a string is not valid UTF-8, which an id taken from a file can be. The
    // caller then gets an empty map.
    try {
      return map.dump();
    } catch (const json::exception&) {
      return std::string("{}");
    }
  });
}

VXMStrings VXMSkiaModel::masterSelectionNids() {
  if (!_master) return {};
  // Declared outside the guarded call, so there is still a valid empty list to return when the
  // lookup does not complete.
  VXMStrings out;
  vxm_guarded_void([&] { out = _nids->current_texts(_master->selection()); });
  return out;
}

std::shared_ptr<const VXMStrings> VXMSkiaModel::masterSelectionNidsShared() {
  std::shared_ptr<const VXMStrings> out;
  if (_master) vxm_guarded_void([&] { out = _nids->current_texts_shared(_master->selection()); });
  // Callers can dereference the result without a test: an empty list stands in when there is no
  // drawing or no shared list.
  return out ? out : std::make_shared<const VXMStrings>();
}

std::vector<uint64_t> VXMSkiaModel::masterNodeIdsForNids(const VXMStrings& nids) {
  if (!_master || nids.empty()) return {};
  return vxm_guarded<std::vector<uint64_t>>({}, [&] { return resolve(nids); });
}

json VXMSkiaModel::fontVariationAxes(const VXMOptString& family) {
  if (!family || family->empty()) return json::array();
  return vxm_guarded<json>(json::array(), [&] {
    // One engine for the process, made on first use and kept.
    static svgscene::TextEngine* engine = new svgscene::TextEngine();
    json out = json::array();
    if (!engine->usable()) return out;
    for (const svgscene::FontAxisInfo& axis : engine->variation_axes(*family, 400, 0)) {
      const std::string tag = tag_text(axis.tag);
      // A tag cut short by a zero byte is left out, since a variation axis is named by exactly
      // four characters.
      if (tag.size() != 4) continue;
      out.push_back({{"tag", tag}, {"min", axis.min}, {"def", axis.def}, {"max", axis.max}, {"hidden", axis.hidden}});
    }
    return out;
  });
}
