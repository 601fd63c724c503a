// Nudge, delete, duplicate, and the clipboard as SVG text.
#include <algorithm>
#include <cmath>
#include <utility>

#include "models/vector/area_text.h"
#include "models/vector/extents.h"
#include "models/vector/model_helpers.h"
#include "models/vector/model_internal.h"
#include "models/vector/model_moves.h"
#include "models/vector/nid_book.h"
#include "models/vector/skia_model.h"
#include "scene/core/id_allocator.h"
#include "scene/core/node_batch.h"
#include "scene/core/prepare.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/brush_expand.h"
#include "scene/geometry/move.h"
#include "scene/geometry/numfmt.h"

using svgscene::fmt_g;
using svgscene::Node;

namespace {

// Bytes of definitions a copy may carry along.
constexpr size_t kCopyDefsBudget = 0x40000;

// A length with an optional unit, in points; false when the number or the
// unit cannot be read.
bool length_in_points(std::string_view text, double& out) {
  // Examples: "2in" gives 144, "200px" gives 150, and "10 mm" gives about 28.35, as spaces around
  // the unit are dropped. Units outside the list, such as "%" or "em", fail. `out` is written only
  // on success.
  double v = 0;
  const size_t end = svgscene::read_c_number(text, 0, v);
  if (end == 0 || !std::isfinite(v)) return false;
  std::string unit;
  for (char c : text.substr(end))
    if (!svgscene::is_xml_space(c)) unit += c;
  double factor = 0;
  if (unit.empty() || unit == "pt") factor = 1;
  else if (unit == "px") factor = 0.75;
  else if (unit == "in") factor = 72;
  else if (unit == "pc") factor = 12;
  else if (unit == "mm") factor = 72 / 25.4;
  else if (unit == "cm") factor = 72 / 2.54;
  else return false;
  out = v * factor;
  return true;
}

// The transform that carries a pasted document's units into points: empty
// when there is no usable viewBox or nothing to change.
bool unit_transform(const Node& svg, std::string& out) {
  // The return value and `out` say different things: false means there is no usable viewBox, while
  // true with an empty `out` means the viewBox is usable and the units already match.
  // paste_candidates treats the two differently.
  std::string box = svg.attr("viewBox");
  if (box.empty()) return false;
  for (char& c : box)
    if (c == ',') c = ' ';
  double v[4];
  size_t pos = 0;
  for (double& n : v)
    if (!svgscene::scan_number(box, pos, n)) return false;
  if (!(v[2] > 0) || !(v[3] > 0)) return false;
  // The scale stays 1 unless both lengths can be read and are positive. A width and height of
  // "200px" with the viewBox "10 20 100 100" are 150 points each, so the result is "scale(1.5,1.5)
  // translate(-10,-20)".
  double sx = 1, sy = 1, w = 0, h = 0;
  if (length_in_points(svg.attr("width"), w) && length_in_points(svg.attr("height"), h) && w > 0 && h > 0) {
    sx = w / v[2];
    sy = h / v[3];
  }
  out.clear();
  if (sx != 1 || sy != 1) out = "scale(" + fmt_g(sx) + "," + fmt_g(sy) + ")";
  // The translation stands to the right of the scale and so applies first, while coordinates are
  // still in viewBox units. Swapping the two would shift the content by an unscaled amount.
  if (v[0] != 0 || v[1] != 0) {
    if (!out.empty()) out += ' ';
    out += "translate(" + fmt_g(-v[0]) + "," + fmt_g(-v[1]) + ")";
  }
  return true;
}

// The elements to paste from SVG text, brought into the drawing's units;
// `declared` takes the namespace declarations of the text's svg element
// (prefix, namespace), which its elements' prefixed names lean on.
std::vector<Node> paste_candidates(const std::string& text,
                                   std::vector<std::pair<std::string, std::string>>& declared) {
  // The prepared copy only when preparing changes something: a placed
  // image's markup can be tens of megabytes.
  std::string prepared;
  svgscene::Document doc = svgscene::parse_svg(svgscene::prepared_text(text, prepared));
  // Text without an svg element is accepted too: the document root then serves as the container,
  // and its elements are returned below without any unit conversion.
  Node* container = &doc.root;
  for (Node& c : doc.root.children)
    if (c.is_element() && svgscene::local_name(c.name) == "svg") {
      container = &c;
      break;
    }
  // Collects only prefixed declarations that have a value. The size test leaves out a bare
  // "xmlns:" with no prefix after it, and the default namespace is not collected.
  for (const svgscene::Attr& a : container->attrs)
    if (a.hasValue && !a.value.empty() && a.name.size() > 6 && a.name.compare(0, 6, "xmlns:") == 0)
      declared.emplace_back(a.name.substr(6), a.value);
  // Moved out of the parsed text: a placed image's data is never copied here.
  std::vector<Node> candidates;
  for (Node& c : container->children)
    if (c.is_element()) candidates.push_back(std::move(c));
  std::string unit;
  if (candidates.empty() || container == &doc.root || !unit_transform(*container, unit)) return candidates;
  // Text made up only of groups, with or without definitions, keeps its groups as separate
  // elements. Anything else is wrapped in one new group, so that a single transform covers all of
  // it.
  bool only_groups = true, any_group = false;
  for (const Node& c : candidates) {
    const std::string_view name = svgscene::local_name(c.name);
    any_group = any_group || name == "g";
    only_groups = only_groups && (name == "g" || name == "defs");
  }
  if (only_groups && any_group) {
    for (Node& c : candidates) {
      if (svgscene::local_name(c.name) != "g") continue;
      if (!unit.empty()) {
        // The unit transform goes in front of the group's own, so it applies last, to coordinates
        // the group has already placed.
        const std::string old = c.attr("transform");
        svgscene::put_attr(c, "transform", old.empty() ? unit : unit + " " + old);
      }
      // The name is saved now, from the label or else the id, because pasteText gives the copies
      // new ids and the old one would be lost as a name.
      if (!c.has_attr("data-name")) {
        std::string name = c.attr("label");
        if (name.empty()) name = c.attr("id");
        if (!name.empty()) c.attrs.push_back(svgscene::make_attr("data-name", name));
      }
    }
    return candidates;
  }
  // The wrapper is used even when there is no transform to apply, so loose elements arrive as one
  // group. Building it goes through text: the candidates are written out and parsed again as
  // children of the new group.
  std::string wrapped = unit.empty() ? "<g>" : "<g transform=\"" + unit + "\">";
  for (const Node& c : candidates) wrapped += svgscene::serialize(c);
  wrapped += "</g>";
  svgscene::Document again = svgscene::parse_svg(wrapped);
  std::vector<Node> one;
  for (Node& c : again.root.children)
    if (c.is_element()) {
      one.push_back(std::move(c));
      break;
    }
  return one;
}

// The centring move of a pasted element: a group (or an element whose
// geometry cannot be rewritten) takes a translation, anything else is
// rewritten with its paint servers.
void centre_move(svgscene::Scene& scene, svgscene::Transaction& tx, uint64_t nid, double dx, double dy) {
  // A missing node is simply ignored.
  const Node* el = std::as_const(scene).find(nid);
  if (!el) return;
  if (el->tag != svgscene::kTagG) {
    const svgscene::MoveResult r = svgscene::translate_node(std::as_const(scene).root(), tx, nid, dx, dy);
    // The rewrite counts as done when something moved or nothing was left for the fallback. Only
    // when no element moved and some need the fallback does control go on to the translation
    // below, so an element is not shifted twice.
    if (!r.moved.empty() || r.fallback.empty()) {
      svgscene::translate_paint_servers(std::as_const(scene).root(), tx, r.moved, dx, dy);
      return;
    }
  }
  vxm_prepend_translate(scene, tx, nid, dx, dy);
}

}  // namespace

// A zero or non-finite offset is refused before the preview is touched or a transaction opened.
bool VXMSkiaModel::masterNudgeSelection(const VXMStrings& nids, double dx, double dy) {
  if (!_master || (dx == 0 && dy == 0) || !std::isfinite(dx) || !std::isfinite(dy)) return false;
  return vxm_guarded(false, [&] {
    dropPreview();
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return false;
    // The partners join only the list that moves. The selection after the step is still `list`, so
    // a nudge does not select more than the user had.
    std::vector<uint64_t> moving = list;
    vxm_add_area_partners(*_master, moving);
    // Read before the transaction begins, because _lastTranslation pairs the content state before
    // the move with the one after the commit.
    const uint64_t before = _master->content_state();
    svgscene::Transaction tx = _master->begin("position");
    vxm_move_elements(*_master, tx, moving, dx, dy);
    tx.set_selection_after(list);
    if (!vxm_commit_if_changed(*_master, tx)) return false;
    // The commit moved these by (dx, dy) and changed nothing else.
    std::sort(moving.begin(), moving.end());
    moving.erase(std::unique(moving.begin(), moving.end()), moving.end());
    // Set only after a successful commit, as the second content_state call must see the new state.
    // The nids are stored sorted and without duplicates; the sorting waits until here so that the
    // move gets them in their original order.
    _lastTranslation = {before, _master->content_state(), std::move(moving), dx, dy};
    return true;
  });
}

// The removals, the cleared selection and the commit form one step, which reports false if nothing
// changed.
bool VXMSkiaModel::masterDeleteSelection(const VXMStrings& nids) {
  if (!_master) return false;
  return vxm_guarded(false, [&] {
    dropPreview();
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return false;
    svgscene::Transaction tx = _master->begin("Delete Elements");
    {
      // The inner scope ends the batch before the selection is set and the transaction committed.
      // vxm_area_frames_first settles the order of removal.
      svgscene::NodeBatch batch(tx);
      for (uint64_t nid : vxm_area_frames_first(*_master, list)) batch.remove_node(nid);
    }
    tx.set_selection_after({});
    return vxm_commit_if_changed(*_master, tx);
  });
}

VXMStrings VXMSkiaModel::masterDuplicateSelection(const VXMStrings& nids) {
  return masterDuplicateSelection(nids, 0, 0);
}

// Works in two passes: the first clones everything and fills the id map, the second rewires the
// clones and inserts them.
VXMStrings VXMSkiaModel::masterDuplicateSelection(const VXMStrings& nids, double offsetX, double offsetY) {
  if (!_master || !std::isfinite(offsetX) || !std::isfinite(offsetY)) return {};
  return vxm_guarded<VXMStrings>({}, [&]() -> VXMStrings {
    dropPreview();
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return {};
    svgscene::IdAllocator& ids = _nids->ids();
    // One map serves all the copies. It pairs old ids with new ones across the whole selection,
    // which lets one copy refer to another.
    VXMIdMap map;
    svgscene::Transaction tx = _master->begin("Clone Elements");
    // A text on a path is cloned with its path, the clone on the path's clone.
    std::vector<uint64_t> ordered = vxm_area_frames_first(*_master, list);
    svgscene::add_text_path_targets(std::as_const(*_master).root(), ordered);
    // A clone waiting outside the tree, with the nid of the parent it will join. Holding the
    // clones back keeps the tree unchanged while the first loop still reads from it.
    struct Copy {
      uint64_t parent;
      Node node;
    };
    std::vector<Copy> copies;
    for (uint64_t nid : ordered) {
      const Node* n = std::as_const(*_master).find(nid);
      uint64_t parent = 0;
      size_t index = 0;
      // A nid that no longer leads to a node with a parent is skipped, and the rest are still
      // duplicated.
      if (!n || !_master->find_parent_and_index(nid, parent, index)) continue;
      Node copy = vxm_clone_reid(*n, ids, &map);
      vxm_strip_data_nids(copy);
      copies.push_back({parent, std::move(copy)});
    }
    // Must not be merged with the loop above: a copy may refer to an element cloned after it, and
    // the map knows that element's new id only once all the clones exist.
    for (Copy& c : copies) {
      vxm_remap_area_links(c.node, map);
      // What the copies draw from one another (a use and its target, a text
      // and its path, a shape and a gradient of its group) they draw from
      // the copies: deleting the originals leaves them whole.
      vxm_remap_id_refs(c.node, map);
      vxm_clone_external_clip_defs(tx, std::as_const(*_master).root(), ids, c.node, map);
      // Each copy goes to the end of its parent's children, above its siblings in paint order. The
      // parent is looked up every time because earlier inserts may have lengthened its list.
      const Node* parent = std::as_const(*_master).find(c.parent);
      tx.insert_node(c.parent, parent ? parent->children.size() : 0, std::move(c.node));
    }
    // The offset is applied to the originals in `ordered`; the copies stay where the elements
    // stood. The step is then finished with `list`, again the originals.
    if (offsetX != 0 || offsetY != 0) vxm_move_elements(*_master, tx, ordered, offsetX, offsetY);
    return finishSelectionStep(tx, list, true);
  });
}

VXMOptString VXMSkiaModel::masterCopySelectionSVG(const VXMStrings& nids) {
  if (!_master) return std::nullopt;
  return vxm_guarded<VXMOptString>(std::nullopt, [&]() -> VXMOptString {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return std::nullopt;
    std::string elements;
    // A text on a path is copied with its path (the path drawn beside it,
    // before it; one kept in definitions goes with the definitions below).
    std::vector<uint64_t> copied = vxm_area_frames_first(*_master, list);
    {
      std::vector<uint64_t> withPaths = copied;
      svgscene::add_text_path_targets(std::as_const(*_master).root(), withPaths);
      std::vector<uint64_t> paths;
      // add_text_path_targets appends, so the entries from copied.size() on are the ones it added.
      // With 3 elements copied and 5 in the extended list, indices 3 and 4 are looked at.
      for (size_t i = copied.size(); i < withPaths.size(); ++i)
        if (!vxm_inside_definitions(*_master, withPaths[i])) paths.push_back(withPaths[i]);
      copied.insert(copied.begin(), paths.begin(), paths.end());
    }
    for (uint64_t nid : copied) {
      const Node* n = std::as_const(*_master).find(nid);
      if (!n) continue;
      // A copy is taken because stripping the data nids would otherwise alter the drawing itself.
      Node copy = *n;
      vxm_strip_data_nids(copy);
      svgscene::write_node(copy, elements);
    }
    if (elements.empty()) return std::nullopt;
    // The definitions are found from the markup just written, so the elements must be complete
    // first. They go in front of the elements in the result.
    const std::string defs = svgscene::referenced_defs_markup(std::as_const(*_master).root(), elements, kCopyDefsBudget);
    if (!defs.empty()) elements = "<defs>" + defs + "</defs>" + elements;
    return vxm_wrap_svg_fragment(elements);
  });
}

// The copy comes first, and nothing is removed when it yields no text, so elements are not deleted
// without something to paste back.
VXMOptString VXMSkiaModel::masterCutSelectionSVG(const VXMStrings& nids) {
  if (!_master) return std::nullopt;
  return vxm_guarded<VXMOptString>(std::nullopt, [&]() -> VXMOptString {
    VXMOptString text = masterCopySelectionSVG(nids);
    if (!text) return std::nullopt;
    dropPreview();
    const std::vector<uint64_t> list = resolve(nids);
    svgscene::Transaction tx = _master->begin("Cut Elements");
    {
      svgscene::NodeBatch batch(tx);
      for (uint64_t nid : vxm_area_frames_first(*_master, list)) batch.remove_node(nid);
    }
    tx.set_selection_after({});
    vxm_commit_if_changed(*_master, tx);
    return text;
  });
}

// An absent place means "top", an absent anchor means none, and an absent label names the step
// "Paste elements".
VXMStrings VXMSkiaModel::masterPasteSVG(const VXMOptString& svg, const VXMOptString& currentLayer,
                                        const VXMOptString& place, const VXMOptString& anchorNid,
                                        const std::optional<VXMPoint>& centerAt, const VXMOptString& label) {
  if (!_master || !svg || svg->empty()) return {};
  return vxm_guarded<VXMStrings>({}, [&] {
    return pasteText(*svg, currentLayer, place.value_or("top"), anchorNid.value_or(""), centerAt,
                     label.value_or("Paste elements"));
  });
}

// Uses pasteText with a callback that empties the drawing. As the callback runs inside the paste's
// own transaction, clearing, resizing and importing are one step, and a failure on the way leaves
// the old drawing in place.
VXMStrings VXMSkiaModel::masterReplaceWithSVG(int64_t width, int64_t height, const VXMOptString& svg,
                                              const VXMOptString& label) {
  if (!_master || !svg || svg->empty() || width <= 0 || height <= 0) return {};
  return vxm_guarded<VXMStrings>({}, [&] {
    return pasteText(*svg, std::nullopt, "top", "", std::nullopt, label.value_or("Import SVG"),
                     [&](svgscene::Transaction& tx) -> uint64_t {
                       const Node* root = std::as_const(*_master).svg_root();
                       if (!root) return 0;
                       const uint64_t rootNid = root->nid;
                       // The nids are listed first because remove_node changes the child list
                       // being read. They are then removed from last to first; the countdown form
                       // of the loop also copes with an empty list, where an unsigned index could
                       // not go below 0.
                       std::vector<uint64_t> children;
                       for (const Node& c : root->children)
                         if (c.nid != 0) children.push_back(c.nid);
                       for (size_t i = children.size(); i-- > 0;) tx.remove_node(children[i]);
                       tx.set_attr(rootNid, "width", std::to_string(width));
                       tx.set_attr(rootNid, "height", std::to_string(height));
                       tx.set_attr(rootNid, "viewBox", std::nullopt);
                       // The fresh layer is parsed inside an svg element and then moved out of it
                       // into the drawing. Its nid becomes the parent for the imported elements,
                       // while 0 tells pasteText to give up.
                       svgscene::Document page = svgscene::parse_svg(
                           "<svg xmlns=\"http://www.w3.org/2000/svg\"><g class=\"layer\"><title>Layer 1</title></g></svg>");
                       for (Node& top : page.root.children) {
                         if (!top.is_element()) continue;
                         for (Node& g : top.children)
                           if (g.is_element()) return tx.insert_node(rootNid, 0, std::move(g));
                       }
                       return 0;
                     });
  });
}

// Shared by paste and replace. It parses the text, settles the parent and index, clones the
// elements under new ids, inserts them, optionally centres them, and commits it all as one step.
// `clear`, when given, overrides the placement with the parent it returns.
VXMStrings VXMSkiaModel::pasteText(const std::string& svg, const VXMOptString& currentLayer, const std::string& place,
                                   const std::string& anchor, const std::optional<VXMPoint>& centerAt,
                                   const std::string& label,
                                   const std::function<uint64_t(svgscene::Transaction&)>& clear) {
  std::vector<std::pair<std::string, std::string>> declared;
  // Parsing comes before anything is changed, so text without elements leaves both the preview and
  // the drawing alone.
  std::vector<Node> candidates = paste_candidates(svg, declared);
  if (candidates.empty()) return {};
  uint64_t parent = 0;
  size_t index = 0;
  // With `clear` there is no layer to look up yet, so the layer search below is skipped and the
  // parent is filled in once the transaction is open.
  bool placed = static_cast<bool>(clear);
  // The new elements go next to the anchor, under the same parent. For an anchor at index 3,
  // "front" inserts at 4 and "back" at 3. An anchor that cannot be resolved falls through to the
  // layer placement.
  if ((place == "front" || place == "back") && !anchor.empty()) {
    const uint64_t a = _nids->resolve_one(anchor);
    if (a != 0 && _master->find_parent_and_index(a, parent, index)) {
      if (place == "front") ++index;
      placed = true;
    }
  }
  if (!placed) {
    parent = vxm_resolve_layer(*_master, currentLayer.value_or(""), _currentLayer);
    if (parent == 0) return {};
    const Node* layer = std::as_const(*_master).find(parent);
    // Without an anchor, "back" means the bottom of the layer and any other place its top, after
    // the last child.
    index = place == "back" || !layer ? 0 : layer->children.size();
  }
  dropPreview();
  svgscene::IdAllocator& ids = _nids->ids();
  VXMIdMap map;
  svgscene::Transaction tx = _master->begin(label);
  if (clear) {
    parent = clear(tx);
    if (parent == 0) return {};  // the open transaction rolls back
    index = 0;
  }
  // As in duplication, all the copies are made before any reference is remapped, so the map is
  // complete when the insert loop uses it.
  std::vector<Node> copies;
  for (Node& c : candidates) {
    Node copy = vxm_clone_reid(std::move(c), ids, &map);
    vxm_strip_data_nids(copy);
    copies.push_back(std::move(copy));
  }
  // A prefix the pasted elements use (a placed image's "xlink:href") is
  // declared on the drawing's root in the same step, with the namespace the
  // pasted text gave it, unless the root declares it already.
  if (const Node* root = std::as_const(*_master).svg_root()) {
    // Each prefix is listed once, however many copies use it.
    std::vector<std::string> wanted;
    for (const Node& copy : copies)
      for (std::string& p : svgscene::undeclared_prefixes(copy))
        if (std::find(wanted.begin(), wanted.end(), p) == wanted.end()) wanted.push_back(std::move(p));
    const uint64_t rootNid = root->nid;
    for (const std::string& p : wanted) {
      const std::string qname = "xmlns:" + p;
      // A declaration already on the root is left as it is, even if the pasted text ties the
      // prefix to another namespace. A prefix that the text did not declare either is passed over.
      if (std::any_of(root->attrs.begin(), root->attrs.end(), [&](const svgscene::Attr& a) { return a.name == qname; }))
        continue;
      for (const auto& [prefix, ns] : declared)
        if (prefix == p) {
          tx.set_attr(rootNid, qname, ns);
          // The edit may have replaced the root node, so the pointer is fetched again before the
          // next round reads its attributes.
          root = std::as_const(*_master).find(rootNid);
          break;
        }
      if (!root) break;
    }
  }
  std::vector<uint64_t> pasted;
  for (Node& copy : copies) {
    vxm_remap_area_links(copy, map);
    vxm_remap_id_refs(copy, map);
    // The index grows only after a successful insert, so the elements stay together in their
    // original order: from index 4 they land at 4, 5, 6. A failed insert leaves no gap.
    const uint64_t nid = tx.insert_node(parent, index, std::move(copy));
    if (nid == 0) continue;
    pasted.push_back(nid);
    ++index;
  }
  // Centring waits until the elements are in the tree, because their visual boxes are measured in
  // place. It applies only to the "top" placement, not beside an anchor or at the back.
  if (centerAt && place == "top") {
    svgscene::Rect box;
    for (uint64_t nid : pasted)
      if (const Node* n = std::as_const(*_master).find(nid)) box.add_rect(vxm_subtree_visual_box(*_master, *n));
    if (!box.empty()) {
      // The distance from the centre of the joint box to the wanted point: a box from x 10 to 30
      // has its centre at 20, so a target of 100 gives a dx of 80.
      const double dx = svgscene::sum_without_noise(centerAt->x, -(box.xmin + box.xmax) / 2);
      const double dy = svgscene::sum_without_noise(centerAt->y, -(box.ymin + box.ymax) / 2);
      if (dx != 0 || dy != 0) {
        // Definitions draw nothing where they stand; a pasted text on a path
        // goes where its path goes (in the pasted definitions or beside it).
        std::vector<uint64_t> moving;
        for (uint64_t nid : pasted)
          if (const Node* n = std::as_const(*_master).find(nid); n && n->tag != svgscene::kTagDefs) moving.push_back(nid);
        svgscene::add_text_path_targets(std::as_const(*_master).root(), moving);
        // All the elements move by the same amount, so their arrangement among themselves is kept.
        for (uint64_t nid : moving) centre_move(*_master, tx, nid, dx, dy);
      }
    }
  }
  // The selection becomes the elements that were inserted, without any path added just for the
  // move.
  tx.set_selection_after(pasted);
  if (!vxm_commit_if_changed(*_master, tx)) return {};
  return textsFor(pasted);
}
