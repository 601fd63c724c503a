/*
 * Turns a selection into a symbol in defs plus one use that shows it in place, and deletes,
 * duplicates or retitles symbols. A symbol and its instances are tied only by "#" plus the
 * symbol's id: creation writes that reference and deletion searches the whole tree for it. Each
 * command makes its checks before it opens its one transaction, so a refusal leaves the scene
 * untouched. Creation and duplication both drop the copied ids and put a fresh title first.
 */
#include "scene/structure/symbols.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "scene/core/node_batch.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/path_measure.h"
#include "scene/geometry/transform.h"
#include "scene/structure/clip_mask.h"
#include "scene/structure/layers.h"
#include "scene/structure/structure_util.h"

namespace svgscene {

std::string fmt_fixed3(double v) {
  if (!std::isfinite(v)) return "0";
  // Large enough for the biggest double in fixed notation, 309 digits, with sign, point and three
  // decimals.
  char buf[400];
  const bool whole = v == std::floor(v) && std::fabs(v) < 1e15;
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, whole ? 0 : 3);
  std::string s(buf, size_t(r.ptr - buf));
  // Only text with a decimal point is trimmed; trimming a whole number would turn 100 into 1. 2.5
  // is printed as "2.500" and ends as "2.5".
  if (!whole) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // Tiny negatives round to this: -0.0004 prints "-0.000", which trims to "-0".
  if (s == "-0") s = "0";
  return s;
}

Node make_title(std::string_view text) {
  Node t = make_element("title", {});
  t.children.push_back(make_text_node(escape_text(text)));
  return t;
}

const Node* find_element_by_id(const Node& root, std::string_view id) { return find_by_id(root, id); }

const Node* find_element_by_id(const Scene& scene, std::string_view id) { return find_by_id(scene.root(), id); }

// Adds the xlink prefix to the SVG root unless it is already declared, because the instance
// carries xlink:href beside the plain href. Taking the caller's transaction makes the declaration
// part of the same undo step.
void declare_xlink_namespace(const Scene& scene, Transaction& tx) {
  const Node* root = scene.svg_root();
  if (!root || std::any_of(root->attrs.begin(), root->attrs.end(), [](const Attr& a) { return a.name == "xmlns:xlink"; }))
    return;
  tx.set_attr(root->nid, "xmlns:xlink", std::string("http://www.w3.org/1999/xlink"));
}

NodePairResult create_symbol(Scene& scene, const std::vector<uint64_t>& nids, const std::string& symbol_id,
                             const std::string& instance_id, const std::string& title) {
  // The result carries the symbol's nid first and the instance's second. Contents are copied
  // before the transaction starts, and the originals are removed inside it.
  NodePairResult r;
  const std::vector<uint64_t> kept = structure::elements_in_order(scene, nids);
  if (kept.empty()) {
    r.reason = "empty selection";
    return r;
  }
  // The box holds the strokes too: a viewer that clips an instance at its
  // symbol's box (as many do, whatever the symbol's overflow) cuts nothing.
  Rect box;
  for (uint64_t n : kept) {
    const Node& el = *scene.find(n);
    PathData p = structure::shape_path(el);
    const Mat3 own = node_transform(el);
    // The copies keep their own transform, so the box must be measured with it applied.
    if (!own.is_identity()) transform_path(p, own);
    Rect b = path_bounds(p);
    if (b.empty()) continue;
    const double det = std::fabs(own.determinant());
    // The square root of the determinant is the mean scale of the transform: scale(2, 8) has
    // determinant 16 and gives 4. A collapsed transform falls back to 1. The box then grows by the
    // full resulting width on every side, not by half of it.
    const double reach = vxm_scaled_stroke_width(el, det > 0 ? std::sqrt(det) : 1.0);
    if (reach > 0 && std::isfinite(reach)) b = {b.xmin - reach, b.ymin - reach, b.xmax + reach, b.ymax + reach};
    box.add_rect(b);
  }
  // Used as it stands when no selected element yields bounds, for instance a selection of images
  // only.
  double x = 0, y = 0, w = 1, h = 1;
  if (!box.empty()) {
    x = box.xmin;
    y = box.ymin;
    // A vertical line without a stroke has zero width, and a viewBox with a zero side disables
    // rendering, so each side is at least 1.
    w = std::max(box.width(), 1.0);
    h = std::max(box.height(), 1.0);
  }
  Node symbol = make_element("symbol", {{"id", symbol_id},
                                        {"viewBox", fmt_fixed3(x) + " " + fmt_fixed3(y) + " " + fmt_fixed3(w) + " " +
                                                        fmt_fixed3(h)},
                                        {"overflow", "visible"}});
  symbol.children.push_back(make_title(title.empty() ? symbol_id : title));
  for (uint64_t n : kept) symbol.children.push_back(copy_without_ids(*scene.find(n)));

  // The front of the list is the lowest selected element in document order; the instance takes
  // over its place.
  uint64_t parent = 0;
  size_t index = 0;
  if (!scene.find_parent_and_index(kept.front(), parent, index)) {
    r.reason = "empty selection";  // a selected element always has a parent
    return r;
  }
  const Node* root = root_element(scene);
  // Must be asked before ensure_defs, after which the answer would no longer tell whether a defs
  // was added.
  const bool had_defs = find_defs(scene) != 0;

  Transaction tx = scene.begin("Create Symbol");
  declare_xlink_namespace(scene, tx);
  const uint64_t defs = ensure_defs(scene, tx);
  // A defs made in front of the bottom element's siblings shifts its place.
  if (!had_defs && defs && root && parent == root->nid) ++index;
  // Looked up after ensure_defs so the count is current; the symbol goes behind the existing
  // definitions.
  const size_t end = defs ? scene.find(defs)->children.size() : 0;
  const uint64_t sym = tx.insert_node(defs, end, std::move(symbol));
  {
    NodeBatch batch(tx);
    // No selected element comes before the front one in document order, so these removals leave
    // the instance's index valid.
    for (uint64_t n : kept) batch.remove_node(n);
  }
  const std::string href = "#" + symbol_id;
  // Position and size repeat the viewBox exactly, so symbol units map one to one and the drawing
  // stays where it was. A box at 10, 20 sized 30 by 40 gives viewBox "10 20 30 40" and a use with
  // those same four numbers.
  const uint64_t use = tx.insert_node(parent, index,
                                      make_empty_element("use", {{"id", instance_id},
                                                                 {"xlink:href", href},
                                                                 {"href", href},
                                                                 {"x", fmt_fixed3(x)},
                                                                 {"y", fmt_fixed3(y)},
                                                                 {"width", fmt_fixed3(w)},
                                                                 {"height", fmt_fixed3(h)}}));
  tx.set_selection_after({use});
  scene.commit(tx);
  r.ok = true;
  r.first = sym;
  r.second = use;
  return r;
}

// Removes the symbol together with each use whose href is exactly "#" plus its id, in one undo
// step. Anything that is not a symbol element is refused.
bool delete_symbol(Scene& scene, uint64_t symbol) {
  const Node* s = scene.find(symbol);
  if (!s || !s->is_element() || local_name(s->name) != "symbol") return false;
  const std::string href = "#" + s->attr("id");
  // Nids are gathered first and removed later, so the walk never holds node pointers across an
  // edit.
  std::vector<uint64_t> uses;
  std::vector<const Node*> stack{&scene.root()};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->is_element() && local_name(n->name) == "use" && n->href() == href) uses.push_back(n->nid);
    // Pushed last to first, so nodes are popped, and uses listed, in document order.
    for (size_t i = n->children.size(); i-- > 0;) stack.push_back(&n->children[i]);
  }
  Transaction tx = scene.begin("Delete Symbol");
  {
    NodeBatch batch(tx);
    for (uint64_t u : uses) batch.remove_node(u);
    batch.remove_node(symbol);
  }
  tx.set_selection_after({});
  scene.commit(tx);
  return true;
}

// Puts a renamed copy directly after the source and answers its nid. Answers 0 when the node is no
// symbol, or the new id is empty or already used in the scene, since a shared id would make
// references ambiguous.
uint64_t duplicate_symbol(Scene& scene, uint64_t symbol, const std::string& new_id, const std::string& title) {
  const Node* s = scene.find(symbol);
  if (!s || !s->is_element() || local_name(s->name) != "symbol") return 0;
  if (new_id.empty() || find_element_by_id(scene, new_id)) return 0;
  uint64_t parent = 0;
  size_t index = 0;
  if (!scene.find_parent_and_index(symbol, parent, index)) return 0;
  Node copy = copy_without_ids(*s);
  copy.attrs.insert(copy.attrs.begin(), make_attr("id", new_id));
  // The source's titles would otherwise remain beside the new one; an empty title falls back to
  // the new id.
  std::erase_if(copy.children, [](const Node& c) { return c.is_element() && local_name(c.name) == "title"; });
  copy.children.insert(copy.children.begin(), make_title(title.empty() ? new_id : title));
  Transaction tx = scene.begin("Duplicate Symbol");
  const uint64_t nid = tx.insert_node(parent, index + 1, std::move(copy));
  scene.commit(tx);
  return nid;
}

bool set_symbol_title(Scene& scene, uint64_t symbol, const std::string& title) {
  const Node* s = scene.find(symbol);
  if (!s || !s->is_element() || local_name(s->name) != "symbol" || title.empty()) return false;
  const Node* current = find_title(*s);
  // Stored text is escaped, so the new title is escaped before comparing: "A&B" matches a stored
  // "A&amp;B" and no undo step is made.
  if ((current ? direct_text(*current) : std::string()) == escape_text(title)) return false;
  size_t at = 0;
  uint64_t old = 0;
  if (current) {
    old = current->nid;
    // The title's offset in the child array is its index, so the replacement lands in the same
    // spot. Without an old title it goes in at 0.
    at = size_t(current - s->children.data());
  }
  Transaction tx = scene.begin("Symbol Options");
  if (old) tx.remove_node(old);
  tx.insert_node(symbol, at, make_title(title));
  scene.commit(tx);
  return true;
}

}  // namespace svgscene
