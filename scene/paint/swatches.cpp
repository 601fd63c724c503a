/*
 * Writes fill and stroke colours on elements and keeps their swatch links in step with the library
 * stored on the root element. Most commands reduce the selection or the drawing to a list of
 * elements, open a transaction, write attributes through an AttrBatch and commit; link_swatches
 * and swatch_update_preview work inside a transaction the caller owns. A colour change has a fixed
 * order: paints written, old links dropped, batch closed, then relinking, because relinking leaves
 * a link alone while its id is in the library. Node pointers are gathered before the writes and
 * stay usable because only attributes change after that.
 */
#include "scene/paint/swatches.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>
#include <utility>

#include "scene/core/attr_batch.h"
#include "scene/core/scene.h"
#include "scene/geometry/node_walk.h"
#include "scene/paint/paint_text.h"
#include "scene/render/style.h"
#include "scene/structure/clip_mask.h"
#include "scene/text/char_styles.h"

namespace svgscene {

namespace {

bool is_hex(char c) { return hex_digit_value(c) >= 0; }

char upper_char(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Case-insensitive equality with a lower-case ASCII word.
bool name_is(std::string_view name, std::string_view lower) {
  // Only name is folded to lower case; lower is compared as given, so a word passed with a capital
  // in it would never match.
  if (name.size() != lower.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool is_group(const Node& n) { return name_is(local_name(n.name), "g"); }

// The guides layer (its first id attribute says so) or an element marked as
// a guide or non-printing; one pass over the attributes.
bool is_nonprinting_root(const Node& n) {
  bool id_seen = false;
  for (const Attr& a : n.attrs) {
    const std::string_view local = local_name(a.name);
    if (local == "id") {
      // Only the first attribute with the local name "id" is compared, so a second one cannot mark
      // the layer. The data marks below count wherever they stand and whatever their value, even
      // an empty one.
      if (!id_seen && a.value == "vxm_guides_layer") return true;
      id_seen = true;
    } else if (local == "data-vxm-guides-layer" || local == "data-vxm-guide" || local == "data-vxm-nonprint") {
      return true;
    }
  }
  return false;
}

// The element descendants of the root element in document order, each with
// whether it is non-printing.
struct Listed {
  // Points into the scene's tree, so a list of these must not outlive a change that adds, moves or
  // removes nodes.
  const Node* node;
  bool nonprinting;
};

// Walks with an explicit stack, so deep nesting cannot exhaust the call stack. The root itself is
// not listed, but its own non-printing mark is handed to everything below it.
std::vector<Listed> list_elements(const Node& root) {
  std::vector<Listed> out;
  std::vector<std::pair<const Node*, bool>> stack;
  const bool root_np = is_nonprinting_root(root);
  // Children are pushed last to first, so that the first child is popped first and the list comes
  // out in document order.
  for (auto it = root.children.rbegin(); it != root.children.rend(); ++it) stack.emplace_back(&*it, root_np);
  while (!stack.empty()) {
    auto [n, inherited] = stack.back();
    stack.pop_back();
    bool np = inherited;
    if (n->is_element()) {
      // Once an ancestor is non-printing, no descendant can turn it off again.
      np = inherited || is_nonprinting_root(*n);
      out.push_back({n, np});
    }
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.emplace_back(&*it, np);
  }
  return out;
}

// Elements whose paint gets a swatch but no link of their own.
bool is_text_run(std::string_view local) { return name_is(local, "tspan") || name_is(local, "textpath"); }

// The words in the list must be lower case, as name_is folds only the element's name.
bool skipped_by_relink(std::string_view local) {
  static constexpr std::string_view kSkip[] = {"g",     "svg",   "defs",           "stop",
                                               "title", "style", "lineargradient", "radialgradient"};
  for (std::string_view s : kSkip)
    if (name_is(local, s)) return true;
  return false;
}

// Links are written under the prefixed name, such as "se:fill-swatch", and looked up through
// link_local by "fill-swatch"; the two must change together.
std::string link_name(const char* prop) { return std::string("se:") + prop + "-swatch"; }
std::string link_local(const char* prop) { return std::string(prop) + "-swatch"; }

std::string upper(std::string s) {
  for (char& c : s) c = upper_char(c);
  return s;
}

// Removes the paint's link from every leaf the selection reaches.
void drop_links(Scene& scene, AttrBatch& batch, const std::vector<uint64_t>& sel, const char* prop) {
  // The walk stops at the first non-group element, so a tspan inside a selected text keeps its
  // link. Lines and polylines are included even for the fill, although paint_targets leaves out
  // those selected directly.
  const std::string link = link_name(prop);
  for (uint64_t n : sel)
    if (const Node* el = std::as_const(scene).find(n))
      for_each_painted_leaf(*el, [&](uint64_t leaf) { batch.set_attr(leaf, link, std::nullopt); });
}

}  // namespace

std::string normalize_hex_color(std::string_view text) {
  const std::string t = trim(text);
  if (t.empty()) return {};
  if (t.size() == 4 && t[0] == '#' && is_hex(t[1]) && is_hex(t[2]) && is_hex(t[3])) {
    std::string out = "#";
    // Each digit is doubled: "#1af" becomes "#11AAFF".
    for (int i = 1; i < 4; ++i) out.append(2, upper_char(t[size_t(i)]));
    return out;
  }
  if (t.size() == 7 && t[0] == '#') {
    bool ok = true;
    for (size_t i = 1; i < 7; ++i) ok = ok && is_hex(t[i]);
    if (ok) return upper(t);
  }
  // Ten characters is the shortest possible form, "rgb(0,0,0)".
  if (t.size() >= 10 && (t[0] == 'r' || t[0] == 'R')) {
    const std::string l = lower_ascii(t);
    if (!l.starts_with("rgb(") || l.back() != ')') return {};
    // Cuts the four characters of "rgb(" and the closing parenthesis: for "rgb(0,0,0)" this takes
    // 5 of the 10 characters from position 4, "0,0,0".
    const std::string_view inner = std::string_view(l).substr(4, l.size() - 5);
    int values[3];
    int count = 0;
    size_t pos = 0;
    while (true) {
      size_t comma = inner.find(',', pos);
      const std::string piece = trim(inner.substr(pos, comma == std::string_view::npos ? std::string_view::npos
                                                                                         : comma - pos));
      // Refuses empty parts, as in "1,,3" or after a trailing comma, and a fourth part before it
      // could be written past the end of values.
      if (piece.empty() || count == 3) return {};
      int v = 0;
      for (char c : piece) {
        if (c < '0' || c > '9') return {};
        // Capping at every digit keeps a long run of digits from overflowing: "300" goes 3, 30,
        // 255.
        v = std::min(255, v * 10 + (c - '0'));
      }
      values[count++] = v;
      if (comma == std::string_view::npos) break;
      pos = comma + 1;
    }
    if (count != 3) return {};
    char buf[8];
    // The buffer holds "#", six digits and the terminating zero, which fits because no value
    // exceeds 255. "rgb(255, 0, 16)" gives "#FF0010".
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", values[0], values[1], values[2]);
    return buf;
  }
  return {};
}

// The text is neither trimmed nor changed in case: "ff0000" becomes "#ff0000". Comparing colours
// is left to normalize_hex_color.
std::string normalize_paint_value(std::string_view text) {
  if (text == "none" || text == "one") return "none";
  if (text.starts_with("#")) return std::string(text);
  return "#" + std::string(text);
}

std::vector<uint64_t> paint_targets(const Scene& scene, const std::vector<uint64_t>& nids, PaintTarget target) {
  std::vector<uint64_t> out;
  for (uint64_t n : nids) {
    const Node* el = scene.find(n);
    if (!el || !el->is_element()) continue;
    const std::string_view local = local_name(el->name);
    if (name_is(local, "g")) {
      // Takes non-group descendants at every depth, so a text and the tspans inside it are both
      // listed. Lines and polylines inside a group are listed for the fill too; the exclusion
      // below applies to directly selected ones.
      walk_preorder(*el, [&](const Node& d) {
        if (&d != el && d.is_element() && !is_group(d)) out.push_back(d.nid);
        return Walk::Continue;
      });
    } else if (target == PaintTarget::Stroke || !(name_is(local, "line") || name_is(local, "polyline"))) {
      out.push_back(n);
    }
  }
  return out;
}

// An el that is not a group is reported itself and not entered; an empty group reports nothing.
void for_each_painted_leaf(const Node& el, const std::function<void(uint64_t)>& fn) {
  std::vector<const Node*> stack{&el};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (!is_group(*n)) {
      fn(n->nid);
      continue;
    }
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
      if (it->is_element()) stack.push_back(&*it);
  }
}

void collect_element_nids(const Node& node, std::vector<uint64_t>& out) {
  walk_preorder(node, [&](const Node& n) {
    if (&n != &node && n.is_element()) out.push_back(n.nid);
    return Walk::Continue;
  });
}

// Unlike list_elements, this includes the starting node. The caller passes inherited as true when
// an ancestor of that node is already non-printing.
void collect_nonprinting(const Node& node, bool inherited, std::set<uint64_t>& out) {
  std::vector<std::pair<const Node*, bool>> stack{{&node, inherited}};
  while (!stack.empty()) {
    auto [n, inh] = stack.back();
    stack.pop_back();
    bool pass = inh;
    if (n->is_element() && (inh || is_nonprinting_root(*n))) {
      out.insert(n->nid);
      pass = true;
    }
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.emplace_back(&*it, pass);
  }
}

// Without a root element it returns with the counters untouched. Otherwise it makes one pass for
// fills and one for strokes over the same element list, and adds to the counters rather than
// resetting them.
void link_swatches(Transaction& tx, SwatchContext& context, int32_t& created, int32_t& linked) {
  Scene& scene = *tx.scene();
  const Node* root = root_element(scene);
  if (!root) return;
  const uint64_t root_nid = root->nid;
  std::vector<SwatchEntry> entries = read_swatch_library(scene);
  std::map<std::string, size_t> by_color;
  std::unordered_set<std::string> ids;
  for (size_t i = 0; i < entries.size(); ++i) {
    // When several entries share a colour, the last one is the one linked. Gradient entries are
    // left out, so a plain colour is not tied to a gradient.
    if (!entries[i].hex.empty() && !entries[i].gradient) by_color[upper(entries[i].hex)] = i;
    if (!entries[i].id.empty()) ids.insert(entries[i].id);
  }
  const std::set<std::string> tombs = read_swatch_tombs(scene);
  // Only attributes change below, so the listed nodes stay where they are.
  const std::vector<Listed> elements = list_elements(*root);

  int32_t made = 0, links = 0;
  AttrBatch batch(tx);
  // The colour map is shared by both passes, so a colour first met as a fill is reused for
  // strokes: one element with a new red on both paints adds one swatch and two links.
  for (const char* prop : {"fill", "stroke"}) {
    const std::string local_link = link_local(prop);
    const std::string link = link_name(prop);
    for (const Listed& item : elements) {
      if (item.nonprinting) continue;
      const Node& el = *item.node;
      const std::string_view local = local_name(el.name);
      if (skipped_by_relink(local)) continue;
      // A link to a swatch of the library stays, whatever the paint.
      const std::string& current = el.attr(local_link);
      if (!current.empty() && ids.count(current)) continue;
      const std::string key = normalize_hex_color(el.attr(prop));
      if (key.empty()) continue;
      std::string id;
      if (auto it = by_color.find(key); it != by_color.end()) {
        id = entries[it->second].id;
      } else if (tombs.count(key)) {
        continue;
      } else {
        id = context.make_id ? context.make_id() : new_swatch_id();
        // The colour serves as the name too. The empty raw text makes write_swatch_library build
        // the entry from its fields.
        entries.push_back(SwatchEntry{id, key, key, false, {}});
        by_color[key] = entries.size() - 1;
        // The new id counts as known at once, so a link that already names it is kept later in the
        // pass.
        ids.insert(id);
        ++made;
      }
      // Tested only after the swatch was made, so a colour used by a tspan alone still reaches the
      // library.
      if (is_text_run(local)) continue;
      batch.set_attr(el.nid, link, id);
      ++links;
    }
  }
  created += made;
  linked += links;
  // The library goes into the same transaction as the links, so one undo takes back both.
  if (made > 0 || links > 0) batch.set_attr(root_nid, "se:swatches", write_swatch_library(entries));
}

ColorResult set_color(Scene& scene, const std::vector<uint64_t>& nids, PaintTarget target, const std::string& value,
                      SwatchContext& context, const std::function<void(Transaction&)>& callback) {
  ColorResult r;
  const std::vector<uint64_t> sel = existing_elements(scene, nids);
  if (sel.empty()) {
    r.message = "empty selection";
    return r;
  }
  const char* prop = paint_target_name(target);
  const std::string written = normalize_paint_value(value);
  Transaction tx = scene.begin(vxm_attr_undo_label(prop));
  {
    AttrBatch batch(tx);
    // Targets are computed from the existing selected elements, before any paint is written.
    for (uint64_t t : paint_targets(scene, sel, target)) batch.set_attr(t, prop, written);
    // Runs after the paints are written and before the links are dropped, so relinking sees the
    // colours it sets, while a link for this paint that it puts on a selected leaf is removed
    // again.
    if (callback) callback(tx);
    // Without this, a shape linked to a red swatch and now painted blue would keep the red link,
    // since link_swatches does not compare a known link with the paint.
    drop_links(scene, batch, sel, prop);
  }
  // Comes after the block so that the batch above has ended before link_swatches opens its own on
  // this transaction.
  link_swatches(tx, context, r.created, r.linked);
  tx.set_selection_after(sel);
  // Must be read before the commit, while the transaction still holds what was recorded.
  r.changed = !tx.changes().empty();
  scene.commit(tx);
  r.ok = true;
  return r;
}

bool swatch_apply(Scene& scene, const std::vector<uint64_t>& nids, PaintTarget target, const std::string& id,
                  const std::string& hex) {
  const std::vector<uint64_t> sel = existing_elements(scene, nids);
  if (sel.empty() || id.empty()) return false;
  const char* prop = paint_target_name(target);
  const std::string written = normalize_paint_value(hex);
  const std::string key = normalize_hex_color(hex);
  const bool none = hex == "none" || hex == "one";
  Transaction tx = scene.begin(vxm_attr_undo_label(prop));
  const std::vector<uint64_t> targets = paint_targets(scene, sel, target);
  {
    AttrBatch batch(tx);
    for (uint64_t t : targets) batch.set_attr(t, prop, written);
    drop_links(scene, batch, sel, prop);
    const std::string link = link_name(prop);
    for (uint64_t t : targets) {
      const Node* el = std::as_const(scene).find(t);
      if (!el || !el->is_element()) continue;
      const std::string& current = el->attr(prop);
      // Compares what the element now holds: "none" literally, a readable colour by its key, so
      // that "#f00" matches "#FF0000", and anything else by the exact text written. A hex of
      // "ff0000" has no key and takes the last way, against "#ff0000".
      const bool match =
          none ? current == "none" : !key.empty() ? normalize_hex_color(current) == key : current == written;
      if (match) batch.set_attr(t, link, id);
    }
  }
  tx.set_selection_after(sel);
  const bool changed = !tx.changes().empty();
  scene.commit(tx);
  return changed;
}

// ok is true even when nothing was done, as in a drawing without a root element; changed tells the
// difference.
ColorResult swatch_autocreate(Scene& scene, SwatchContext& context) {
  ColorResult r;
  Transaction tx = scene.begin("Add Unused Colors");
  link_swatches(tx, context, r.created, r.linked);
  r.changed = !tx.changes().empty();
  scene.commit(tx);
  r.ok = true;
  return r;
}

// Non-printing elements are updated too. The colour is written exactly as given, without
// normalizing.
uint32_t swatch_update(Scene& scene, const std::string& id, const std::string& hex) {
  if (id.empty() || hex.empty()) return 0;
  const Node* root = root_element(scene);
  if (!root) return 0;
  const std::vector<Listed> elements = list_elements(*root);
  Transaction tx = scene.begin("Update Swatch");
  uint32_t count = 0;
  {
    AttrBatch batch(tx);
    for (const char* prop : {"fill", "stroke"}) {
      const std::string local_link = link_local(prop);
      for (const Listed& item : elements) {
        const Node& el = *item.node;
        if (el.attr(local_link) != id) continue;
        // Counts links, not writes: an element linked on both paints adds 2, and one that already
        // has the colour still counts. Character-style runs are not counted.
        ++count;
        if (el.attr(prop) != hex) batch.set_attr(el.nid, prop, hex);
      }
    }
    for (const Listed& item : elements) {
      const std::string& styles = item.node->attr("data-vxm-charstyles");
      std::string retinted;
      if (!styles.empty() && retint_swatch_in_char_styles(styles, id, hex, retinted))
        batch.set_attr(item.node->nid, "data-vxm-charstyles", std::move(retinted));
    }
  }
  scene.commit(tx);
  return count;
}

// Neither the library entry nor the character styles are touched. While the library keeps a plain
// entry of that colour, a later link_swatches links the remaining paints again.
bool swatch_delete_refs(Scene& scene, const std::string& id) {
  if (id.empty()) return false;
  const Node* root = root_element(scene);
  if (!root) return false;
  const std::vector<Listed> elements = list_elements(*root);
  Transaction tx = scene.begin("Delete Swatch");
  {
    AttrBatch batch(tx);
    for (const char* prop : {"fill", "stroke"}) {
      const std::string local_link = link_local(prop);
      const std::string link = link_name(prop);
      for (const Listed& item : elements)
        if (item.node->attr(local_link) == id) batch.set_attr(item.node->nid, link, std::nullopt);
    }
  }
  const bool changed = !tx.changes().empty();
  scene.commit(tx);
  return changed;
}

uint32_t swatch_update_preview(Transaction& tx, const std::string& id, const std::string& hex) {
  if (id.empty() || hex.empty() || !tx.scene()) return 0;
  const Scene& scene = *tx.scene();
  std::vector<const Node*> elements;
  // Starts at the scene's root node instead of the root element, which is how the root element's
  // own links are included. The list is complete before the first write.
  walk_preorder(scene.root(), [&](const Node& n) {
    if (n.is_element()) elements.push_back(&n);
    return Walk::Continue;
  });
  uint32_t count = 0;
  AttrBatch batch(tx);
  for (const char* prop : {"fill", "stroke"}) {
    const std::string local_link = link_local(prop);
    for (const Node* el : elements) {
      if (el->attr(local_link) != id) continue;
      ++count;
      if (el->attr(prop) != hex) batch.set_attr(el->nid, prop, hex);
    }
  }
  return count;
}

// Ids are counted as written in the links, without checking that the library has them. A swatch
// nobody uses has no key in the result, so look it up with find rather than expecting a zero.
std::map<std::string, int> swatch_usage(const Scene& scene) {
  std::map<std::string, int> out;
  const Node* root = root_element(scene);
  if (!root) return out;
  const std::vector<Listed> elements = list_elements(*root);
  for (const char* prop : {"fill", "stroke"}) {
    const std::string local_link = link_local(prop);
    for (const Listed& item : elements) {
      if (item.nonprinting) continue;
      const std::string& link = item.node->attr(local_link);
      if (link.empty()) continue;
      // A paint server reference hides the swatch's colour, so the leftover link is no use of it.
      if (lower_ascii(item.node->attr(prop)).starts_with("url(")) continue;
      ++out[link];
    }
  }
  return out;
}

}  // namespace svgscene
