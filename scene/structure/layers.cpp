/*
 * Turns the titled groups directly under the svg root into layers, and lists, edits, merges and
 * reorders them. A layer has no record of its own: list_layers reads name, visibility and lock
 * afresh from each group's title and attributes, and the commands check their arguments against
 * that list or the tree before they open a transaction. They pass nids rather than node pointers
 * into the edits. Refused commands return false or 0 before a transaction begins. identify_layers
 * prepares a drawing by wrapping loose top-level content into layers and, given an id source,
 * seeding ids.
 */
#include "scene/structure/layers.h"

#include <set>
#include <unordered_set>

#include "scene/core/node_batch.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/structure/structure_util.h"

namespace svgscene {

namespace {

// Local names that count as drawn content. identify_layers reads the list twice: for top-level
// strays, where g is handled before the lookup, and for nested elements that need an id, where g
// does count. Elements such as defs or title are absent, so they are neither wrapped nor given
// ids.
constexpr std::string_view kVisualNames[] = {"a",    "circle",   "ellipse", "foreignObject", "g",
                                             "image", "line",    "path",    "polygon",       "polyline",
                                             "rect", "svg",      "text",    "tspan",         "use"};

// A layer made here: g > se:title > the escaped name. The g takes the
// root's prefix: in a drawing whose svg elements are all prefixed (no
// default namespace), a bare g would be in no namespace and draw nothing.
Node make_layer(const Node* root, const std::string& name,
                const std::vector<std::pair<std::string, std::string>>& attrs) {
  // The prefix is copied with its colon: a root named svg:svg gives svg:g, a root named svg gives
  // plain g.
  std::string tag = "g";
  if (root) {
    const std::string_view qname = root->name;
    if (const size_t colon = qname.find(':'); colon != std::string_view::npos)
      tag = std::string(qname.substr(0, colon + 1)) + "g";
  }
  Node g = make_element(tag, attrs);
  Node title = new_element("se:title");
  title.children.push_back(make_text_node(escape_text(name)));
  g.children.push_back(std::move(title));
  return g;
}

// The listed layer with that nid, or null.
const LayerInfo* listed(const std::vector<LayerInfo>& layers, uint64_t nid) {
  for (const LayerInfo& l : layers)
    if (l.nid == nid) return &l;
  return nullptr;
}


// Replaces the title's text with the escaped name.
void retitle(Scene& scene, Transaction& tx, uint64_t layer, const std::string& name) {
  // The layer must exist and have a title, since neither lookup is checked here; callers test both
  // first. The title element itself stays, with its attributes, and only its content is replaced.
  const Node* title = find_title(*scene.find(layer));
  const uint64_t t = title->nid;
  // The nids are gathered before the first removal, because removing nodes changes the list of
  // children being walked.
  std::vector<uint64_t> old;
  for (const Node& c : title->children) old.push_back(c.nid);
  for (size_t i = old.size(); i-- > 0;) tx.remove_node(old[i]);
  tx.insert_node(t, 0, make_text_node(escape_text(name)));
}

// Locking writes one attribute, but unlocking clears both: list_layers reports a layer as locked
// when either is "true", so a leftover data-locked would keep it locked.
void set_lock(Transaction& tx, uint64_t layer, bool locked) {
  if (locked) {
    tx.set_attr(layer, "data-vxm-locked", std::string("true"));
  } else {
    tx.set_attr(layer, "data-vxm-locked", std::nullopt);
    tx.set_attr(layer, "data-locked", std::nullopt);
  }
}

// Appends the children of `from` other than title elements to `to`.
void append_content(const Scene& scene, NodeBatch& batch, uint64_t from, uint64_t to) {
  // Collected first, since each move takes a child out of the list being read. Text between the
  // elements moves too; the title stays behind, so the receiving layer keeps its own name.
  std::vector<uint64_t> moving;
  for (const Node& c : scene.find(from)->children)
    if (!(c.is_element() && local_name(c.name) == "title")) moving.push_back(c.nid);
  for (uint64_t n : moving) batch.reorder_node(n, to, batch.child_count(to));
}

}  // namespace

// ---- supporting pieces -------------------------------------------------------

const Node* find_title(const Node& node) {
  // Looks at direct children only and compares the local name, so both title and se:title match.
  // The first one wins.
  for (const Node& c : node.children)
    if (c.is_element() && local_name(c.name) == "title") return &c;
  return nullptr;
}

// Joins the raw text children and skips nested elements. The result is still in escaped form, so
// compare it with escape_text(name), not with a name as typed.
std::string direct_text(const Node& title) {
  std::string s;
  for (const Node& c : title.children)
    if (c.kind == NodeKind::Text) s += c.raw;
  return s;
}

// A looser test than the layer list: a node at any depth with a title child passes. Commands that
// need a child of the root check that separately.
const Node* layer_node(const Scene& scene, uint64_t nid) {
  const Node* n = scene.find(nid);
  return n && find_title(*n) ? n : nullptr;
}

// Works in one pass over the input, so the ampersands it writes are not escaped again, but text
// that is already escaped would be escaped twice. Quotes are left alone: the result suits text
// content, not attribute values.
std::string escape_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

// The text is stored exactly as given, so the caller escapes it beforehand.
Node make_text_node(std::string_view raw) {
  Node t;
  t.kind = NodeKind::Text;
  t.raw = std::string(raw);
  return t;
}

Node new_element(std::string_view qname) { return make_element(qname, {}); }

// Counts the node itself when it is an element, plus its descendants. The explicit stack keeps
// deep nesting off the call stack; the order of visits does not affect the sum.
size_t count_elements(const Node& node) {
  size_t n = 0;
  std::vector<const Node*> stack{&node};
  while (!stack.empty()) {
    const Node* x = stack.back();
    stack.pop_back();
    if (x->is_element()) ++n;
    for (const Node& c : x->children) stack.push_back(&c);
  }
  return n;
}

// Ids are handed out in the order elements are finished: for a g holding a rect and a circle and
// the ids a, b, c, the rect gets a, the circle b and the g c. The counter belongs to the caller,
// so several pieces can draw on one list in turn. Once the list is used up, the remaining elements
// keep the id attributes they were copied with.
void reid_copy(Node& copy, const std::vector<std::string>& ids, size_t& counter) {
  // Post-order without recursion: children before their parent.
  struct Frame {
    Node* node;
    size_t next;
  };
  std::vector<Frame> stack{{&copy, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.node->children.size()) {
      // The child is fetched and the counter advanced before the push, which may move the frames
      // and leave f dangling; f is not used afterwards.
      Node* c = &f.node->children[f.next++];
      stack.push_back({c, 0});
      continue;
    }
    // Refers to the node, not the frame, so it stays valid after the pop.
    Node& n = *f.node;
    stack.pop_back();
    // The copy must not carry the nids of its source; text nodes are cleared as well, hence before
    // the element test.
    n.nid = 0;
    if (!n.is_element()) continue;
    std::erase_if(n.attrs, [](const Attr& a) { return local_name(a.name) == "data-vxm-pivot"; });
    if (counter < ids.size()) {
      if (Attr* a = n.find_attr("id")) {
        a->value = ids[counter];
        a->hasValue = true;
        a->dirty = true;
      } else {
        n.attrs.push_back(make_attr("id", ids[counter]));
      }
      ++counter;
    }
  }
}

// Returns the parent and sets index to the node's place among all its children, text nodes
// included, which is the numbering insert_node and children[] use. Null when the node has no
// parent to report.
const Node* find_parent_index(const Scene& scene, uint64_t nid, size_t& index) {
  uint64_t parent = 0;
  if (!scene.find_parent_and_index(nid, parent, index)) return nullptr;
  return scene.find(parent);
}

bool is_visual_element_name(std::string_view local) {
  for (std::string_view v : kVisualNames)
    if (v == local) return true;
  return false;
}

// ---- the layer list -------------------------------------------------------------

std::vector<LayerInfo> list_layers(const Scene& scene) {
  std::vector<LayerInfo> out;
  const Node* root = scene.svg_root();
  if (!root) return out;
  for (const Node& c : root->children) {
    if (!c.is_element() || local_name(c.name) != "g") continue;
    const Node* title = find_title(c);
    if (!title) continue;
    LayerInfo info;
    info.nid = c.nid;
    info.name = direct_text(*title);
    // Only the exact value "none" hides a layer; a missing attribute or any other value counts as
    // visible.
    info.visible = c.attr("display") != "none";
    info.locked = c.attr("data-vxm-locked") == "true" || c.attr("data-locked") == "true";
    out.push_back(std::move(info));
  }
  return out;
}

// ---- Identify Layers ---------------------------------------------------------

bool identify_layers(Scene& scene, const IdSource& ids) {
  // A null root ends the work before any edit.
  const Node* root = scene.svg_root();
  if (!root) return false;
  const uint64_t root_nid = root->nid;
  bool has_se = false;
  // Layers made here name their title se:title, so the root has to declare that prefix; it is
  // added below only when absent.
  for (const Attr& a : root->attrs) has_se = has_se || a.name == "xmlns:se";

  // The root's element children: strays (top-level visual elements and
  // untitled groups), and what is drawn and stays (titled layers, switch).
  struct Item {
    uint64_t nid;
    bool stray;
    bool drawn_and_stays;
  };
  std::vector<Item> items;
  std::set<std::string> taken;
  bool group_seen = false;
  const size_t child_count = root->children.size();
  for (const Node& c : root->children) {
    if (!c.is_element()) continue;
    const std::string_view name = local_name(c.name);
    if (name == "g") {
      group_seen = true;
      const Node* title = find_title(c);
      // A group whose title is empty counts as untitled here and gets wrapped, although
      // list_layers would list it.
      const std::string text = title ? direct_text(*title) : std::string();
      if (!text.empty()) {
        taken.insert(text);
        items.push_back({c.nid, false, true});
      } else {
        items.push_back({c.nid, true, false});
      }
    } else if (is_visual_element_name(name)) {
      items.push_back({c.nid, true, false});
    } else {
      // A switch can draw, so it counts when deciding what lies above a stray. Others, such as
      // defs, do not, though they still end a run of strays.
      items.push_back({c.nid, false, name == "switch"});
    }
  }
  // Gives the lowest free number and reserves it: with "Layer 1" taken, two calls give "Layer 2"
  // and "Layer 3".
  auto free_name = [&] {
    for (int n = 1;; ++n) {
      std::string name = "Layer " + std::to_string(n);
      if (taken.insert(name).second) return name;
    }
  };

  bool changed = false;
  const bool any_stray = std::any_of(items.begin(), items.end(), [](const Item& i) { return i.stray; });
  // Skipped only when groups exist and nothing is stray. A drawing with neither groups nor strays
  // therefore still gets one empty layer.
  if (!(group_seen && !any_stray)) {
    // Wrapping strays where they stand keeps the stacking order; appending
    // one layer above everything does so only when they are already on top.
    bool on_top = true, drawn_seen = false;
    // Walks from the topmost item down. For rect, titled group, path, the path is passed first,
    // then the group sets drawn_seen, and the rect below it makes on_top false.
    for (size_t i = items.size(); i-- > 0;) {
      drawn_seen = drawn_seen || items[i].drawn_and_stays;
      if (items[i].stray && drawn_seen) on_top = false;
    }
    Transaction tx = scene.begin("Identify Layers");
    if (!has_se) tx.set_attr(root_nid, "xmlns:se", std::string(kSeNamespaceUri));
    if (on_top) {
      const uint64_t layer = tx.insert_node(root_nid, child_count, make_layer(scene.svg_root(), free_name(), {}));
      NodeBatch batch(tx);
      // Place 0 in the new layer is its title, so content starts at 1 and keeps its order.
      size_t k = 1;
      for (const Item& i : items)
        if (i.stray) batch.reorder_node(i.nid, layer, k++);
    } else {
      // Neighbouring strays share a layer. Rect, titled group, path gives two runs, named from the
      // bottom up as "Layer 1" and "Layer 2" when those names are free.
      std::vector<std::vector<uint64_t>> runs;
      bool in_run = false;
      for (const Item& i : items) {
        if (i.stray) {
          if (!in_run) runs.emplace_back();
          runs.back().push_back(i.nid);
        }
        in_run = i.stray;
      }
      std::vector<std::string> names;
      for (size_t r = 0; r < runs.size(); ++r) names.push_back(free_name());
      // Top run first, so that the places of the runs below stay put.
      for (size_t r = runs.size(); r-- > 0;) {
        size_t at = 0;
        find_parent_index(scene, runs[r].front(), at);
        const uint64_t layer = tx.insert_node(root_nid, at, make_layer(scene.svg_root(), names[r], {}));
        NodeBatch batch(tx);
        size_t k = 1;
        for (uint64_t n : runs[r]) batch.reorder_node(n, layer, k++);
      }
    }
    // Read before the commit, while the transaction still holds its changes.
    changed = !tx.changes().empty();
    scene.commit_untracked(tx);
  }

  if (ids) {
    // Elements directly under the root are not given ids, only what lies inside them. Children are
    // pushed last to first so that they pop in document order, and the nids are collected before
    // any attribute is set.
    std::vector<uint64_t> bare;
    if (const Node* r = scene.svg_root()) {
      for (const Node& top : r->children) {
        if (!top.is_element()) continue;
        std::vector<const Node*> stack;
        for (size_t i = top.children.size(); i-- > 0;) stack.push_back(&top.children[i]);
        while (!stack.empty()) {
          const Node* n = stack.back();
          stack.pop_back();
          if (!n->is_element()) continue;
          if (n->attr("id").empty() && is_visual_element_name(local_name(n->name))) bare.push_back(n->nid);
          for (size_t i = n->children.size(); i-- > 0;) stack.push_back(&n->children[i]);
        }
      }
    }
    if (!bare.empty()) {
      Transaction tx = scene.begin("Seed Element Ids");
      for (uint64_t n : bare) tx.set_attr(n, "id", ids());
      changed = changed || !tx.changes().empty();
      scene.commit_untracked(tx);
    }
  }
  return changed;
}

// ---- layer commands ---------------------------------------------------------

uint64_t layer_create(Scene& scene, const std::string& name) {
  const Node* root = scene.svg_root();
  if (!root) return 0;
  const uint64_t root_nid = root->nid;
  std::string id = name;
  if (const size_t blank = id.find(' '); blank != std::string::npos) id[blank] = '_';
  Transaction tx = scene.begin("Create Layer");
  const uint64_t layer = tx.insert_node(root_nid, root->children.size(), make_layer(root, name, {{"id", id}}));
  scene.commit(tx);
  return layer;
}

bool layer_delete(Scene& scene, uint64_t layer) {
  const std::vector<LayerInfo> layers = list_layers(scene);
  // The last remaining layer cannot be deleted, nor can a node that is not in the list.
  if (layers.size() <= 1 || !listed(layers, layer)) return false;
  Transaction tx = scene.begin("Delete Layer");
  tx.remove_node(layer);
  tx.set_selection_after({});
  return structure::commit_recorded(scene, tx);
}

bool layer_rename(Scene& scene, uint64_t layer, const std::string& name) {
  const std::vector<LayerInfo> layers = list_layers(scene);
  if (layers.empty()) return false;
  // Names are compared as stored, so "A & B" and its escaped form agree.
  const std::string stored = escape_text(name);
  const LayerInfo* self = listed(layers, layer);
  for (const LayerInfo& l : layers)
    if (l.nid != layer && l.name == stored) return false;
  if (!self || self->name == stored || !find_title(*scene.find(layer))) return false;
  Transaction tx = scene.begin("Rename Layer");
  retitle(scene, tx, layer, name);
  scene.commit(tx);
  return true;
}

bool layer_set_visible(Scene& scene, uint64_t layer, bool visible) {
  if (!listed(list_layers(scene), layer)) return false;
  Transaction tx = scene.begin("Layer Visibility");
  // Showing writes "inline" rather than dropping the attribute; list_layers reads it as visible
  // either way.
  tx.set_attr(layer, "display", std::string(visible ? "inline" : "none"));
  scene.commit(tx);
  return true;
}

bool layer_set_locked(Scene& scene, uint64_t layer, bool locked) {
  if (!listed(list_layers(scene), layer)) return false;
  Transaction tx = scene.begin("Layer Lock");
  set_lock(tx, layer, locked);
  scene.commit(tx);
  return true;
}

bool layer_move(Scene& scene, uint64_t layer, size_t target) {
  const std::vector<LayerInfo> layers = list_layers(scene);
  const Node* root = scene.svg_root();
  if (!root || target >= layers.size()) return false;
  std::vector<size_t> child_index(layers.size(), 0);
  size_t self = SIZE_MAX;
  for (size_t i = 0; i < layers.size(); ++i) {
    find_parent_index(scene, layers[i].nid, child_index[i]);
    if (layers[i].nid == layer) self = i;
  }
  if (self == SIZE_MAX || self == target) return false;
  // target is a place in the layer list, while d is a place among all the root's children, which
  // may include defs or text. Moving down takes the target's place; moving up takes the place of
  // the layer after it, or the end.
  size_t d;
  if (self > target)
    d = child_index[target];
  else if (target + 1 < layers.size())
    d = child_index[target + 1];
  else
    d = root->children.size();
  const uint64_t root_nid = root->nid;
  Transaction tx = scene.begin("Move Layer");
  // The destination counts places with the layer taken out. With defs, A, B, C, moving A to target
  // 1 gives d = 3, and A stands before it, so 2: the result is defs, B, A, C.
  tx.reorder_node(layer, root_nid, child_index[self] < d ? d - 1 : d);
  return structure::commit_recorded(scene, tx);
}

bool layer_move_elements(Scene& scene, const std::vector<uint64_t>& nids, uint64_t layer) {
  if (!listed(list_layers(scene), layer)) return false;
  std::vector<const Node*> chain;
  scene.node_chain(layer, chain);
  // The chain holds the layer and its ancestors. Moving one of those into the layer would put a
  // node inside itself, so they are passed over and the rest still move.
  std::unordered_set<uint64_t> above;
  for (const Node* n : chain) above.insert(n->nid);
  Transaction tx = scene.begin("Move Elements to Layer");
  {
    NodeBatch batch(tx);
    for (uint64_t n : nids)
      if (!above.count(n)) batch.reorder_node(n, layer, batch.child_count(layer));
  }
  return structure::commit_recorded(scene, tx);
}

bool layer_set_color(Scene& scene, uint64_t layer, const std::string& hex) {
  if (!layer_node(scene, layer)) return false;
  Transaction tx = scene.begin("Layer Color");
  tx.set_attr(layer, "data-vxm-color", hex);
  return structure::commit_recorded(scene, tx);
}

// An empty name or hex, or no value for locked, leaves that property as it is; visibility is
// written regardless. Unlike layer_rename, a name clash drops only the renaming and the other
// options still apply.
bool layer_set_options(Scene& scene, uint64_t layer, const std::string& name, const std::string& hex, bool visible,
                       std::optional<bool> locked) {
  const std::vector<LayerInfo> layers = list_layers(scene);
  const LayerInfo* self = listed(layers, layer);
  if (layers.empty() || !self) return false;
  const std::string stored = escape_text(name);
  bool clash = false;
  for (const LayerInfo& l : layers) clash = clash || (!name.empty() && l.nid != layer && l.name == stored);
  if (!layer_node(scene, layer)) return false;
  const bool rename = !name.empty() && self->name != stored && !clash;
  Transaction tx = scene.begin("Layer Options");
  if (!hex.empty()) tx.set_attr(layer, "data-vxm-color", hex);
  tx.set_attr(layer, "display", std::string(visible ? "inline" : "none"));
  if (locked) set_lock(tx, layer, *locked);
  if (rename) retitle(scene, tx, layer, name);
  return structure::commit_recorded(scene, tx);
}

// Matches the number of ids layer_duplicate uses for the same layer: both skip the layer's own
// title and the group itself, and count nested elements.
size_t layer_element_count(const Scene& scene, uint64_t layer) {
  const Node* n = scene.find(layer);
  if (!n) return 0;
  size_t count = 0;
  for (const Node& c : n->children)
    if (c.is_element() && local_name(c.name) != "title") count += count_elements(c);
  return count;
}

uint64_t layer_duplicate(Scene& scene, uint64_t layer, const std::string& name, const std::vector<std::string>& ids) {
  const Node* source = layer_node(scene, layer);
  const Node* root = scene.svg_root();
  size_t k = 0;
  // Only a direct child of the root qualifies; k becomes its place there.
  if (!source || !root || root->children.empty() || find_parent_index(scene, layer, k) != root) return 0;
  const uint64_t root_nid = root->nid;
  Node copy = make_layer(root, name, {});
  size_t counter = 0;
  // Only elements are copied, and the group's own attributes are not, so the copy starts visible,
  // unlocked and without a colour. The shared counter carries on from one piece to the next.
  for (const Node& c : source->children) {
    if (!c.is_element() || local_name(c.name) == "title") continue;
    Node piece = c;
    reid_copy(piece, ids, counter);
    copy.children.push_back(std::move(piece));
  }
  Transaction tx = scene.begin("Duplicate Layer");
  // One place after the source, so the copy is painted directly above it.
  const uint64_t nid = tx.insert_node(root_nid, k + 1, std::move(copy));
  scene.commit(tx);
  return nid;
}

bool layer_merge_down(Scene& scene, uint64_t layer) {
  const Node* root = scene.svg_root();
  size_t k = 0;
  if (!layer_node(scene, layer) || !root || find_parent_index(scene, layer, k) != root || k < 1) return false;
  uint64_t target = 0;
  // Searches downwards for the nearest group, titled or not, stepping over text and other
  // elements. Without one the merge is refused.
  for (size_t i = k; i-- > 0;)
    if (root->children[i].is_element() && root->children[i].tag == kTagG) {
      target = root->children[i].nid;
      break;
    }
  if (target == 0) return false;
  Transaction tx = scene.begin("Merge Layer");
  {
    NodeBatch batch(tx);
    append_content(scene, batch, layer, target);
    // Comes after the content has moved out, so what goes with the layer is its title.
    batch.remove_node(layer);
  }
  return structure::commit_recorded(scene, tx);
}

bool layer_merge_all(Scene& scene) {
  const std::vector<LayerInfo> layers = list_layers(scene);
  if (layers.size() < 2) return false;
  Transaction tx = scene.begin("Merge all Layers");
  {
    NodeBatch batch(tx);
    // The bottom layer receives the others from the lowest up, each appended at the end, so their
    // stacking order is kept.
    for (size_t i = 1; i < layers.size(); ++i) {
      batch.finish();  // the layer's children are read from the tree
      append_content(scene, batch, layers[i].nid, layers[0].nid);
      batch.remove_node(layers[i].nid);
    }
  }
  return structure::commit_recorded(scene, tx);
}

bool layers_reverse(Scene& scene) {
  const Node* root = scene.svg_root();
  if (!root) return false;
  const uint64_t root_nid = root->nid;
  std::vector<uint64_t> groups;
  for (const Node& c : root->children)
    if (c.is_element() && local_name(c.name) == "g") groups.push_back(c.nid);
  if (groups.size() < 2) return false;
  Transaction tx = scene.begin("Reverse Layer Order");
  {
    NodeBatch batch(tx);
    // Appends the groups from the topmost to the lowest: defs, A, B, C becomes defs, C, B, A.
    // Untitled groups take part, and other children of the root end up before all the groups.
    for (size_t i = groups.size(); i-- > 0;) batch.reorder_node(groups[i], root_nid, batch.child_count(root_nid));
  }
  return structure::commit_recorded(scene, tx);
}

}  // namespace svgscene
