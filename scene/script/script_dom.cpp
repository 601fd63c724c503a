/*
 * Gives a script handles to elements and carries out DOM-style reads, edits and measurements
 * through them. A handle below kRecordHandleBase is the nid of a scene element; one above it names
 * a slot in the run's records, where an element made by the script lives until it is inserted.
 * Most methods pass the handle to resolve and then branch on record or scene node. Inserting a
 * record under a scene element builds real nodes from it and its child records, and from then on
 * its old handle leads to the new node. Scene edits go through the run's transaction and do
 * nothing without one.
 */
#include "scene/script/script_dom.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "gfx/font_manager.h"
#include "platform/tolvendi/code_point.h"
#include "scene/core/node.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/path_measure.h"
#include "scene/geometry/transform.h"
#include "scene/paint/gradients.h"
#include "scene/render/style.h"
#include "scene/render/text_runs.h"
#include "scene/structure/layers.h"
#include "scene/trace/image_sample.h"
#include "scene/text/text_engine.h"

namespace svgscene {

namespace {

bool local_eq(std::string_view a, std::string_view b) { return local_name(a) == local_name(b); }

// A name the writer can put in a tag without breaking the markup.
bool writable_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    // These characters would end the name or the tag, or start an entity. A colon passes, so
    // "xml:space" is accepted while "a b" is refused.
    if (is_xml_space(c) || c == '<' || c == '>' || c == '=' || c == '"' || c == '\'' || c == '/' || c == '&')
      return false;
  }
  return true;
}

bool valid_utf8(std::string_view s) { return tolvendi::well_formed_utf8(s); }

// The leading decimal number of a text ("12px" gives 12); nullopt without one.
std::optional<double> leading_number(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && is_xml_space(s[i])) ++i;
  size_t start = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // Counts the digits on both sides of the point, so ".5" and "5." are numbers while "." or a lone
  // sign is not.
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    // The exponent is taken only when a digit follows the letter and its sign. "1e3" gives 1000,
    // but "2em" stops before the "e" and gives 2.
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && s[j] >= '0' && s[j] <= '9') {
      while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
      i = j;
    }
  }
  std::string num(s.substr(start, i - start));
  double v = c_strtod(num.c_str(), nullptr);
  // A number too large for a double, such as "1e999", becomes infinite and counts as no number.
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// The text of a node's own text children, entities decoded.
std::string own_text(const Node& n) {
  std::string out;
  for (const Node& c : n.children)
    if (c.kind == NodeKind::Text) out += decode_entities(c.raw);
  return out;
}

// Every text node of the subtree, entities decoded, in document order; the
// walk descends through elements only.
std::string subtree_text(const Node& root) {
  // Most texts hold one text node: no walk.
  if (root.children.size() == 1 && root.children[0].kind == NodeKind::Text) return decode_entities(root.children[0].raw);
  std::string out;
  // Holds each open element with the index of its next child, so deeply nested markup uses heap
  // rather than call stack.
  std::vector<std::pair<const Node*, size_t>> stack{{&root, 0}};
  while (!stack.empty()) {
    auto& [n, i] = stack.back();
    if (i == n->children.size()) {
      stack.pop_back();
      continue;
    }
    // The index moves on before the push below, because a push can move the stack's storage and
    // leave n and i dangling.
    const Node& c = n->children[i++];
    if (c.kind == NodeKind::Text) out += decode_entities(c.raw);
    else if (c.is_element()) stack.push_back({&c, 0});
  }
  return out;
}

Node text_node(std::string_view text) {
  Node t;
  t.kind = NodeKind::Text;
  // raw holds markup, so the text is escaped here; own_text and subtree_text decode it again when
  // they read it.
  t.raw = xml_escape_text(text);
  return t;
}

void remove_all_children(Transaction& tx, const Node& n) {
  // The nids are gathered first because each removal changes the list of children that would
  // otherwise be walked.
  std::vector<uint64_t> nids;
  for (const Node& c : n.children) nids.push_back(c.nid);
  for (uint64_t nid : nids) tx.remove_node(nid);
}

}  // namespace

uint64_t handle_from_number(double v) {
  if (!(v >= 1)) return 0;  // NaN, negatives and fractions below 1
  // The literal rounds to 2^64 as a double. Casting a value that large to uint64_t is undefined,
  // so it is capped first; smaller values lose their fraction, as 3.9 gives 3.
  if (v >= 18446744073709551615.0) return UINT64_MAX;
  return uint64_t(v);
}

// Quotes pass unchanged, so the result fits element content and not an attribute value.
std::string xml_escape_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

namespace {

// Each `name: value` declaration of a style attribute, in order, both without
// their surrounding blanks; fn returns false to stop.
template <class Fn>
void for_each_script_style_declaration(std::string_view style, Fn&& fn) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  // The last declaration needs no semicolon: end then becomes the length of the style, and the
  // next start lies past it, which ends the loop.
  for (size_t at = 0; at <= style.size();) {
    size_t end = style.find(';', at);
    if (end == std::string_view::npos) end = style.size();
    size_t n = at;
    while (n < end && blank(style[n])) ++n;
    size_t e = n;
    while (e < end && !blank(style[e]) && style[e] != ':') ++e;
    const std::string_view name = style.substr(n, e - n);
    while (e < end && blank(style[e])) ++e;
    // A piece without a colon right after its first word is skipped without a call to fn, which
    // also covers the empty pieces that doubled or trailing semicolons leave.
    if (e < end && style[e] == ':') {
      size_t v = e + 1, w = end;
      while (v < w && blank(style[v])) ++v;
      while (w > v && blank(style[w - 1])) --w;
      if (!fn(name, style.substr(v, w - v))) return;
    }
    at = end + 1;
  }
}

}  // namespace

// A non-empty attribute comes before the style, and an empty one counts as absent. Within the
// style the first declaration wins, so "fill:red;fill:blue" gives "red" for "fill".
// text_box_properties follows the same order and must change along with this.
std::string style_property(const Node& el, std::string_view style, std::string_view name) {
  if (const Attr* a = el.find_attr(name); a && !a->value.empty()) return a->value;
  // A piece such as ":red" is reported with an empty name, which an empty request would otherwise
  // match.
  if (name.empty()) return "";
  std::string out;
  for_each_script_style_declaration(style, [&](std::string_view n, std::string_view v) {
    if (n != name) return true;
    out = std::string(v);
    return false;
  });
  return out;
}

// The records start with one placeholder, so slot 0 stands for no record and the handle
// kRecordHandleBase itself resolves to nothing.
RunCtx::RunCtx(Scene& s, std::vector<uint64_t> sel, std::string_view current_layer)
    : scene(s), records(1), selection(std::move(sel)) {
  if (const Node* root = s.svg_root()) root_nid = root->nid;
  std::vector<LayerInfo> layers = list_layers(s);
  if (!layers.empty()) {
    // The last layer of the list is the default. A name that matches replaces it with the first
    // layer of that name, and an unknown name leaves the default.
    layer_nid = layers.back().nid;
    if (!current_layer.empty()) {
      for (const LayerInfo& l : layers) {
        if (l.name == current_layer) {
          layer_nid = l.nid;
          break;
        }
      }
    }
  }
}

// ---- handles ----

ScriptDom::Ref ScriptDom::resolve(uint64_t h) const {
  // The result holds a scene node, a record, or neither when the handle is 0, unknown or names
  // something other than an element. Callers test for both cases, since a handle can outlive its
  // element.
  Ref r;
  if (h == 0) return r;
  if (h < kRecordHandleBase) {
    r.node = ctx_.scene.find(h);
    if (r.node && !r.node->is_element()) r.node = nullptr;
    return r;
  }
  uint64_t slot = h - kRecordHandleBase;
  if (slot == 0 || slot >= ctx_.records.size()) return r;
  DetachedElement& rec = ctx_.records[slot];
  // Once a record has been inserted, its handle stands for the scene node. If that node is later
  // removed the handle resolves to nothing; it does not fall back to the record.
  if (rec.nid) {
    r.node = ctx_.scene.find(rec.nid);
    if (r.node && !r.node->is_element()) r.node = nullptr;
    return r;
  }
  r.rec = &rec;
  r.slot = size_t(slot);
  return r;
}

uint64_t ScriptDom::node_nid(const Ref& r) const { return r.node ? r.node->nid : 0; }

uint64_t ScriptDom::new_record(std::string tag) {
  // The size includes the placeholder in slot 0, so exactly kMaxDetachedRecords records can be
  // made before this answers 0. Slots are not reused, which keeps old handles from naming a
  // different element.
  if (ctx_.records.size() > kMaxDetachedRecords) return 0;
  DetachedElement rec;
  rec.tag = std::move(tag);
  ctx_.records.push_back(std::move(rec));
  return kRecordHandleBase + (ctx_.records.size() - 1);
}

// ---- lookups ----

uint64_t ScriptDom::get_element_by_id(std::string_view id) const {
  // This id is answered with the root's nid before any search, even if some element carries it.
  if (id == "svgcontent") return ctx_.root_nid;
  std::vector<const Node*> stack{&ctx_.scene.root()};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->is_element()) {
      if (const Attr* a = n->find_attr("id"); a && a->value == id) return n->nid;
    }
    // Children are pushed last to first so that they are popped in document order; with duplicate
    // ids the first element in the document wins. Records are not searched.
    for (size_t i = n->children.size(); i-- > 0;) stack.push_back(&n->children[i]);
  }
  return 0;
}

uint64_t ScriptDom::create(std::string_view tag) {
  // The name ends up in a tag once the record is inserted, so a bad one is refused here with
  // handle 0.
  if (!writable_name(tag)) return 0;
  return new_record(std::string(tag));
}

uint64_t ScriptDom::current_layer() const {
  // The layer was chosen when the run began and may have been removed since, so its nid is
  // answered only while the scene still finds it. selection filters its list for the same reason.
  return ctx_.layer_nid && ctx_.scene.find(ctx_.layer_nid) ? ctx_.layer_nid : 0;
}

std::vector<uint64_t> ScriptDom::selection() const {
  std::vector<uint64_t> out;
  for (uint64_t nid : ctx_.selection)
    if (nid && ctx_.scene.find(nid)) out.push_back(nid);
  return out;
}

std::optional<std::string> ScriptDom::gradient_def(const GradientSpec& spec) {
  if (spec.stops.size() < 2 || !ctx_.tx) return std::nullopt;
  PaintServerResult r = insert_gradient_def(ctx_.scene, *ctx_.tx, spec, ctx_.ids().next());
  if (!r.ok || r.id.empty()) return std::nullopt;
  // Callers must refer to the gradient by this id, which comes from the result and not from the id
  // proposed above.
  return r.id;
}

// ---- attributes ----

std::optional<std::string> ScriptDom::get_attr(uint64_t el, std::string_view name) const {
  Ref r = resolve(el);
  if (r.rec) {
    for (const auto& [k, v] : r.rec->attributes)
      if (local_eq(k, name)) return v;
    return std::nullopt;
  }
  if (r.node) return r.node->attr_opt(name);
  return std::nullopt;
}

void ScriptDom::set_attr(uint64_t el, std::string_view name, std::string_view value) {
  if (!writable_name(name)) return;
  Ref r = resolve(el);
  if (r.rec) {
    // Names are compared by local name, as get_attr and remove_attr do for records. A match keeps
    // its stored name and place and only its value changes, so no second attribute of the same
    // local name is added.
    for (auto& [k, v] : r.rec->attributes) {
      if (local_eq(k, name)) {
        v = std::string(value);
        return;
      }
    }
    r.rec->attributes.emplace_back(std::string(name), std::string(value));
  } else if (r.node && ctx_.tx) {
    ctx_.tx->set_attr(r.node->nid, name, std::string(value));
  }
}

void ScriptDom::remove_attr(uint64_t el, std::string_view name) {
  Ref r = resolve(el);
  if (r.rec) {
    auto& attrs = r.rec->attributes;
    for (auto it = attrs.begin(); it != attrs.end(); ++it) {
      if (local_eq(it->first, name)) {
        attrs.erase(it);
        return;
      }
    }
  } else if (r.node && ctx_.tx && r.node->find_attr(name)) {
    // An empty optional removes the attribute. The check above keeps an attribute that is not
    // there from reaching the transaction.
    ctx_.tx->set_attr(r.node->nid, name, std::nullopt);
  }
}

// ---- structure ----

void ScriptDom::insert_before(uint64_t parent, uint64_t child, uint64_t reference) {
  // An index of −1 appends. It stays when there is no reference, and also when the reference is
  // not among the parent's children.
  long long index = -1;
  if (reference != 0) {
    std::vector<uint64_t> kids = children(parent);
    for (size_t i = 0; i < kids.size(); ++i) {
      if (kids[i] == reference) {
        index = (long long)i;
        break;
      }
    }
  }
  insert_at(parent, child, index);
}

void ScriptDom::insert_into_record(size_t parent_slot, uint64_t child, long long index) {
  // A scene element cannot be moved into a record, so such a call changes nothing.
  if (child < kRecordHandleBase) return;
  uint64_t child_slot = child - kRecordHandleBase;
  if (child_slot == 0 || child_slot >= ctx_.records.size()) return;
  // A record cannot hold itself or one of its own holders (a record without
  // children holds nobody, so only then is the walk up needed).
  uint64_t parent_handle = kRecordHandleBase + parent_slot;
  if (parent_handle == child) return;
  // If A holds B and A is to go into B, the walk goes from B up to A, meets the child and returns
  // with both lists untouched. A record without a holder has parent 0, which ends the walk.
  for (uint64_t up = parent_handle; !ctx_.records[child_slot].children.empty() && up >= kRecordHandleBase;) {
    if (up == child) return;
    uint64_t s = up - kRecordHandleBase;
    if (s == 0 || s >= ctx_.records.size()) break;
    up = ctx_.records[s].parent;
  }
  DetachedElement& c = ctx_.records[child_slot];
  // A record has one holder at a time, so it leaves the old holder's list before it joins the new
  // one.
  if (c.parent >= kRecordHandleBase) {
    uint64_t old = c.parent - kRecordHandleBase;
    if (old > 0 && old < ctx_.records.size()) {
      auto& list = ctx_.records[old].children;
      for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == child) {
          list.erase(it);
          break;
        }
      }
    }
  }
  auto& list = ctx_.records[parent_slot].children;
  if (index < 0 || size_t(index) >= list.size()) list.push_back(child);
  else list.insert(list.begin() + index, child);
  // This field and the holder's list must agree: the walk above, parent and remove go by the
  // field, while children and materialise read the list.
  c.parent = parent_handle;
}

void ScriptDom::insert_at(uint64_t parent, uint64_t child, long long index) {
  Ref p = resolve(parent);
  if (p.rec) {
    insert_into_record(p.slot, child, index);
    return;
  }
  if (!p.node || !ctx_.tx) return;
  Ref c = resolve(child);
  if (!c) return;
  // The raw position among all child nodes.
  const Node& pn = *p.node;
  size_t raw = pn.children.size();
  // The index counts elements only, while the transaction takes a position among all child nodes.
  // With the children text, g, text, rect, index 1 skips the texts, passes g and gives raw 3. An
  // index past the last element leaves raw at the end.
  if (index >= 0) {
    long long k = 0;
    for (size_t i = 0; i < pn.children.size(); ++i) {
      if (!pn.children[i].is_element()) continue;
      if (k++ == index) {
        raw = i;
        break;
      }
    }
  }
  uint64_t parent_nid = pn.nid;
  if (c.node) {
    uint64_t cn = c.node->nid;
    if (cn == parent_nid) return;
    // For a move within one parent, raw is counted as if the child had already left. Moving the
    // child at 0 to before the one at 3 therefore asks for 2; without this step it would land one
    // place too far.
    for (size_t i = 0; i < pn.children.size(); ++i) {
      if (pn.children[i].nid == cn) {
        if (i < raw) --raw;
        break;
      }
    }
    ctx_.tx->reorder_node(cn, parent_nid, raw);
  } else {
    materialise(c.slot, parent_nid, raw);
  }
}

// Turns a record and the records below it into one tree of nodes, inserts that with a single call
// on the transaction, then writes the new nids back into the records. Returns the nid of the top
// node, or 0 when nothing was inserted.
uint64_t ScriptDom::materialise(size_t slot, uint64_t parent_nid, size_t raw_pos) {
  auto build = [&](size_t s) {
    const DetachedElement& rec = ctx_.records[s];
    Node n = make_element(rec.tag, rec.attributes);
    if (!rec.text.empty()) n.children.push_back(text_node(rec.text));
    return n;
  };
  // Gives 0 for a handle that names no record. Both walks below skip such children in the same
  // way, which keeps records and built nodes in step.
  auto slot_of = [&](uint64_t h) -> size_t {
    if (h < kRecordHandleBase) return 0;
    uint64_t s = h - kRecordHandleBase;
    return s < ctx_.records.size() ? size_t(s) : 0;
  };
  // Built without recursion: records may nest as deep as a script likes.
  struct Frame {
    size_t slot;
    Node node;
    size_t next = 0;
  };
  std::vector<Frame> stack;
  stack.push_back({slot, build(slot)});
  Node whole;
  while (!stack.empty()) {
    Frame& top = stack.back();
    const auto& kids = ctx_.records[top.slot].children;
    if (top.next < kids.size()) {
      size_t s = slot_of(kids[top.next++]);
      // The push may move the frames and leave top dangling, so its next index was advanced
      // beforehand and the loop starts over at once.
      if (s) stack.push_back({s, build(s)});
      continue;
    }
    // A frame reaches this point when its children are complete. Its node is moved out before the
    // pop destroys it, then goes to the end of the parent's children, so siblings keep their
    // order.
    Node done = std::move(top.node);
    stack.pop_back();
    if (stack.empty()) whole = std::move(done);
    else stack.back().node.children.push_back(std::move(done));
  }
  uint64_t nid = ctx_.tx->insert_node(parent_nid, raw_pos, std::move(whole));
  if (!nid) return 0;
  // Give each record the nid of the node built from it (same walk, same order).
  const Node* top = ctx_.scene.find(nid);
  if (!top) return nid;
  std::vector<std::pair<size_t, const Node*>> walk{{slot, top}};
  while (!walk.empty()) {
    auto [s, n] = walk.back();
    walk.pop_back();
    DetachedElement& rec = ctx_.records[s];
    // From here on resolve sends the record's handle to the scene node, so later edits through it
    // go to the transaction and not to the record.
    rec.nid = n->nid;
    // build puts a non-empty text in front of the child elements, so the first child record is
    // then found at position 1.
    size_t at = rec.text.empty() ? 0 : 1;
    for (uint64_t h : rec.children) {
      size_t cs = slot_of(h);
      if (!cs) continue;
      if (at < n->children.size()) walk.push_back({cs, &n->children[at]});
      ++at;
    }
  }
  return nid;
}

void ScriptDom::remove(uint64_t el) {
  Ref r = resolve(el);
  if (r.rec) {
    uint64_t ph = r.rec->parent;
    if (ph >= kRecordHandleBase && ph - kRecordHandleBase < ctx_.records.size()) {
      auto& list = ctx_.records[ph - kRecordHandleBase].children;
      for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == el) {
          list.erase(it);
          break;
        }
      }
    }
    // The record itself stays in its slot with its attributes, text and children, so the script
    // can insert it again through the same handle.
    r.rec->parent = 0;
  } else if (r.node && ctx_.tx) {
    ctx_.tx->remove_node(r.node->nid);
  }
}

uint64_t ScriptDom::clone(uint64_t el, bool deep) {
  if (!resolve(el)) return 0;
  // (source handle, the new record's parent handle) in pre-order.
  std::vector<std::pair<uint64_t, uint64_t>> todo{{el, 0}};
  uint64_t first = 0;
  while (!todo.empty()) {
    auto [src, holder] = todo.back();
    todo.pop_back();
    Ref r = resolve(src);
    if (!r) continue;
    uint64_t h = new_record(tag(src));
    // When no more records can be made the copying stops. The result is then the part copied so
    // far, or 0 if not even the top element was copied.
    if (!h) break;
    DetachedElement& rec = ctx_.records.back();
    if (r.rec) {
      rec.attributes = r.rec->attributes;
      rec.text = r.rec->text;
    } else {
      for (const Attr& a : r.node->attrs) rec.attributes.emplace_back(a.name, a.value);
      // Only the element's own text: text inside element children comes
      // with their clones, so a deep clone does not carry it twice.
      rec.text = own_text(*r.node);
    }
    if (holder) {
      // holder was made earlier in this loop, because an element is copied before its children are
      // queued.
      ctx_.records[holder - kRecordHandleBase].children.push_back(h);
      ctx_.records[h - kRecordHandleBase].parent = holder;
    } else {
      first = h;
    }
    if (deep) {
      std::vector<uint64_t> kids = children(src);
      // Queued last to first, so the copies are made, and added to their holder, in the order of
      // the source.
      for (size_t i = kids.size(); i-- > 0;) todo.push_back({kids[i], h});
    }
  }
  return first;
}

uint64_t ScriptDom::parent(uint64_t el) const {
  Ref r = resolve(el);
  if (r.rec) return r.rec->parent;
  if (!r.node) return 0;
  uint64_t p = 0;
  size_t idx = 0;
  return ctx_.scene.find_parent_and_index(r.node->nid, p, idx) ? p : 0;
}

uint64_t ScriptDom::first_child(uint64_t el) const {
  std::vector<uint64_t> kids = children(el);
  return kids.empty() ? 0 : kids.front();
}

// Only the sign of step counts: above zero gives the next sibling, anything else the previous one,
// and 0 comes back at either end. Text between elements is passed over, since children lists
// elements only.
uint64_t ScriptDom::sibling(uint64_t el, int step) const {
  uint64_t p = parent(el);
  if (!p) return 0;
  std::vector<uint64_t> kids = children(p);
  for (size_t i = 0; i < kids.size(); ++i) {
    if (kids[i] != el) continue;
    if (step > 0) return i + 1 < kids.size() ? kids[i + 1] : 0;
    return i > 0 ? kids[i - 1] : 0;
  }
  return 0;
}

std::string ScriptDom::tag(uint64_t el) const {
  Ref r = resolve(el);
  if (r.rec) return r.rec->tag;
  return r.node ? r.node->name : std::string();
}

std::vector<uint64_t> ScriptDom::children(uint64_t el) const {
  Ref r = resolve(el);
  if (r.rec) return r.rec->children;
  std::vector<uint64_t> out;
  if (r.node)
    for (const Node& c : r.node->children)
      if (c.is_element()) out.push_back(c.nid);
  return out;
}

std::vector<uint64_t> ScriptDom::descendants(uint64_t el, std::string_view filter) const {
  std::vector<std::string_view> names;
  size_t start = 0;
  // One round past the end closes the last name. Empty pieces are dropped, so "rect, path" gives
  // two names, and a filter without names matches nothing.
  for (size_t i = 0; i <= filter.size(); ++i) {
    if (i == filter.size() || filter[i] == ',' || filter[i] == ' ') {
      if (i > start) names.push_back(filter.substr(start, i - start));
      start = i + 1;
    }
  }
  std::vector<uint64_t> out;
  if (names.empty()) return out;
  std::vector<uint64_t> stack = children(el);
  // Reversed, as are the children pushed below, so that matches come in document order. The
  // starting element is not among them.
  std::reverse(stack.begin(), stack.end());
  while (!stack.empty()) {
    uint64_t h = stack.back();
    stack.pop_back();
    std::string t = tag(h);
    for (std::string_view n : names) {
      // The tag is compared in full, prefix included. The break lists an element once even if the
      // filter repeats its name.
      if (t == n) {
        out.push_back(h);
        break;
      }
    }
    std::vector<uint64_t> kids = children(h);
    stack.insert(stack.end(), kids.rbegin(), kids.rend());
  }
  return out;
}

// ---- text ----

std::string ScriptDom::get_text(uint64_t el) const {
  Ref r = resolve(el);
  if (r.rec) return r.rec->text;
  return r.node ? subtree_text(*r.node) : std::string();
}

// On a scene element the text replaces every child, elements included. On a record only the text
// changes and the child records stay.
void ScriptDom::set_text(uint64_t el, std::string_view text) {
  Ref r = resolve(el);
  if (r.rec) {
    r.rec->text = std::string(text);
    return;
  }
  if (!r.node || !ctx_.tx) return;
  uint64_t nid = r.node->nid;
  remove_all_children(*ctx_.tx, *r.node);
  if (!text.empty()) ctx_.tx->insert_node(nid, 0, text_node(text));
}

std::vector<ScriptTextRun> ScriptDom::text_runs(uint64_t el) const {
  std::vector<ScriptTextRun> out;
  Ref r = resolve(el);
  if (r.rec) {
    if (!r.rec->text.empty()) out.push_back({r.rec->text, "", ""});
    return out;
  }
  if (!r.node) return out;
  struct Frame {
    const Node* node;
    size_t next;
    std::string style, fill;
  };
  // The runs start with empty style and fill, so the attributes of the text element itself are not
  // reported; only those of the tspans are.
  std::vector<Frame> stack{{r.node, 0, "", ""}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.node->children.size()) {
      stack.pop_back();
      continue;
    }
    const Node& c = f.node->children[f.next++];
    if (c.kind == NodeKind::Text) {
      std::string t = decode_entities(c.raw);
      if (!t.empty()) out.push_back({std::move(t), f.style, f.fill});
    } else if (c.is_element() && local_name(c.name) == "tspan") {
      // A tspan passes its style and fill down to the tspans inside it. An attribute on the inner
      // one replaces the inherited string as a whole; the two styles are not merged.
      Frame in{&c, 0, f.style, f.fill};
      if (const Attr* a = c.find_attr("style")) in.style = a->value;
      if (const Attr* a = c.find_attr("fill")) in.fill = a->value;
      stack.push_back(std::move(in));
    }
  }
  return out;
}

void ScriptDom::set_text_runs(uint64_t el, const std::vector<ScriptTextRun>& runs) {
  Ref r = resolve(el);
  if (r.rec) {
    // A record has a single text, so the runs are joined and their style and fill are dropped.
    std::string all;
    for (const ScriptTextRun& run : runs) all += run.text;
    r.rec->text = std::move(all);
    return;
  }
  if (!r.node || !ctx_.tx) return;
  uint64_t nid = r.node->nid;
  remove_all_children(*ctx_.tx, *r.node);
  // Counts the nodes inserted rather than the runs, so skipped empty runs leave no gap in the
  // positions.
  size_t placed = 0;
  for (const ScriptTextRun& run : runs) {
    if (run.text.empty()) continue;
    Node n;
    if (!run.style.empty() || !run.fill.empty()) {
      std::vector<std::pair<std::string, std::string>> attrs;
      if (!run.fill.empty()) attrs.emplace_back("fill", run.fill);
      if (!run.style.empty()) attrs.emplace_back("style", run.style);
      // A run may begin or end with a space that separates it from its neighbour, and default
      // white space handling could drop it.
      attrs.emplace_back("xml:space", "preserve");
      n = make_element("tspan", attrs);
      n.children.push_back(text_node(run.text));
    } else {
      n = text_node(run.text);
    }
    ctx_.tx->insert_node(nid, placed++, std::move(n));
  }
}

// ---- geometry ----

namespace {

// The properties a text box reads, each as `style_property` finds it (a
// non-empty attribute, else the style's first declaration of it), in one pass
// over the attributes and one over the style: a script asking the boxes of
// many texts pays for seven lookups on every one.
enum TextBoxProperty : int {
  kTbFamily, kTbSize, kTbWeight, kTbStyle, kTbStretch, kTbVariation, kTbAnchor, kTbCount
};
// The order must match TextBoxProperty, because an index into this table is used as that enum's
// value.
constexpr std::string_view kTextBoxPropertyNames[kTbCount] = {
    "font-family", "font-size", "font-weight", "font-style", "font-stretch", "font-variation-settings", "text-anchor"};

int text_box_property_index(std::string_view name) {
  for (int i = 0; i < kTbCount; ++i)
    if (kTextBoxPropertyNames[i] == name) return i;
  return -1;
}

// The results are views into the element's attributes, so the element must outlive them.
void text_box_properties(const Node& el, std::array<std::string_view, kTbCount>& out) {
  // The two flags differ for an empty attribute: it is seen, which shuts out later attributes of
  // the name, but it decides nothing. An empty font-size attribute with "font-size:12px" in the
  // style therefore gives "12px".
  std::array<bool, kTbCount> attr_seen{}, decided{};
  std::string_view style;
  bool style_seen = false;
  for (const Attr& a : el.attrs) {
    const std::string_view local = local_name(a.name);
    if (local == "style") {
      if (!style_seen) style = a.value, style_seen = true;
      continue;
    }
    const int i = text_box_property_index(local);
    if (i < 0 || attr_seen[size_t(i)]) continue;
    attr_seen[size_t(i)] = true;  // only the first attribute of a name counts
    if (!a.value.empty()) out[size_t(i)] = a.value, decided[size_t(i)] = true;
  }
  for_each_script_style_declaration(style, [&](std::string_view name, std::string_view value) {
    const int i = text_box_property_index(name);
    if (i >= 0 && !decided[size_t(i)]) out[size_t(i)] = value, decided[size_t(i)] = true;
    return true;
  });
}

}  // namespace

bool ScriptDom::text_box(const Node& el, const std::string& text, Rect& out) const {
  TextEngine* engine = nullptr;
  // A measure function in the context replaces the text engine altogether; without one, a missing
  // or unusable engine means no box.
  if (!ctx_.measure) {
    engine = shared_usable_text_engine();
    if (!engine) return false;
  }
  if (text.empty()) return false;
  std::array<std::string_view, kTbCount> p{};
  text_box_properties(el, p);
  TextFont font;
  font.familyList = "Sans";
  if (!p[kTbFamily].empty()) font.familyList = std::string(p[kTbFamily]);
  if (auto v = leading_number(p[kTbSize])) font.size = *v;
  if (!p[kTbWeight].empty()) {
    const std::string v(p[kTbWeight]);
    if (v == "bold") {
      font.cssWeight = 700;
    } else {
      char* end = nullptr;
      long w = std::strtol(v.c_str(), &end, 10);
      // A word such as "normal" has no digits, so the font keeps its default weight. The clamp
      // makes the long fit into 32 bits.
      if (end != v.c_str()) font.cssWeight = int32_t(std::clamp(w, -1000000L, 1000000L));
    }
  }
  const std::string_view fs = p[kTbStyle];
  font.slant = fs == "italic" ? 1 : fs == "oblique" ? 2 : 0;
  if (!p[kTbStretch].empty()) {
    // The parser works on copies, so a value it rejects leaves the font as it was.
    int wc = font.width;
    double pct = font.stretchPct;
    if (parse_font_stretch(p[kTbStretch], wc, pct)) {
      font.width = wc;
      font.stretchPct = pct;
    }
  }
  if (!p[kTbVariation].empty()) font.axes = parse_font_variation_settings(p[kTbVariation]);
  const std::string_view anchor = p[kTbAnchor];
  double x = leading_number(el.attr("x")).value_or(0);
  double y = leading_number(el.attr("y")).value_or(0);
  // A box needs the advance and the vertical metrics only, not the clusters.
  const TextMeasure m = engine ? engine->measure_extent(text, font) : ctx_.measure(text, font);
  double w = m.advance;
  // With x at 100 and an advance of 40, "middle" starts the box at 80, "end" at 60 and any other
  // anchor at 100.
  double left = anchor == "middle" ? x - w / 2 : anchor == "end" ? x - w : x;
  if (!(w > 0 || m.descent - m.ascent > 0)) return false;
  // y is the baseline and runs downward, so the ascent is negative above it: at y 50, an ascent of
  // −8 and a descent of 2 give a box from 42 to 52.
  out = Rect{left, y + m.ascent, left + w, y + m.descent};
  return true;
}

void ScriptDom::add_box(uint64_t el, Rect& box) const {
  // The handles still to visit: none for a text or a shape, so the common
  // box allocates nothing here.
  std::vector<uint64_t> stack;
  auto visit = [&](uint64_t h) {
    // One lookup a handle: the tag, text and children come from it.
    const Ref r = resolve(h);
    if (!r) return;
    if ((r.rec ? r.rec->tag : r.node->name) == "text") {
      Rect t;
      bool has = false;
      // The temporary element lives until text_box returns, which covers the views that it takes
      // of the attributes.
      if (r.rec) has = text_box(make_element(r.rec->tag, r.rec->attributes), r.rec->text, t);
      else has = text_box(*r.node, subtree_text(*r.node), t);
      if (has) box.add_rect(t);
      return;
    }
    // A shape is measured by its outline. An image gets none here and adds no box of its own, and
    // an element whose outline is empty, such as a group, is measured through its children.
    PathData outline;
    if (r.node) {
      if (local_name(r.node->name) != "image") outline = node_path(*r.node);
    } else if (local_name(r.rec->tag) != "image") {
      outline = node_path(make_element(r.rec->tag, r.rec->attributes));
    }
    if (!outline.empty()) {
      box.add_rect(path_bounds(outline));
      return;
    }
    std::vector<uint64_t> kids = children(h);
    stack.insert(stack.end(), kids.rbegin(), kids.rend());
  };
  visit(el);
  while (!stack.empty()) {
    const uint64_t h = stack.back();
    stack.pop_back();
    visit(h);
  }
}

ScriptBBox ScriptDom::bbox(uint64_t el) const {
  Rect box;
  add_box(el, box);
  if (box.empty()) return {};
  return {box.xmin, box.ymin, box.width(), box.height()};
}

std::string ScriptDom::serialize() const {
  std::string s = serialize_document(ctx_.scene.document());
  // A result that is not valid UTF-8 is dropped whole, so callers see an empty string and not
  // broken text.
  return valid_utf8(s) ? s : std::string();
}

Mat3 ScriptDom::matrix(uint64_t el) const {
  Ref r = resolve(el);
  // A record has no place in the drawing and therefore no transform to report.
  if (!r.node) return Mat3::identity();
  return world_transform(ctx_.scene, r.node->nid);
}

const Node* ScriptDom::sampled_image(uint64_t el) const {
  const Ref r = resolve(el);
  if (!r.node || !is_image_element(*r.node)) return nullptr;
  // Pictures inside the drawing only: never a path on disk.
  std::string_view href = r.node->href();
  while (!href.empty() && (href.front() == ' ' || href.front() == '\t' || href.front() == '\n' || href.front() == '\r'))
    href.remove_prefix(1);
  // The length check keeps the loop below within the text. The scheme is matched in either case,
  // so "DATA:" passes too.
  if (href.size() < 5) return nullptr;
  for (size_t i = 0; i < 5; ++i)
    if (char(std::tolower(static_cast<unsigned char>(href[i]))) != "data:"[i]) return nullptr;
  return r.node;
}

std::optional<std::array<double, 2>> ScriptDom::raster_size(uint64_t el) const {
  const Node* image = sampled_image(el);
  if (!image) return std::nullopt;
  const BitmapSize size = image_pixel_size(*image, "");
  if (!size.ok) return std::nullopt;
  return std::array<double, 2>{double(size.width), double(size.height)};
}

std::optional<std::array<double, 4>> ScriptDom::raster_pixel(uint64_t el, double x, double y) const {
  const Node* image = sampled_image(el);
  // A NaN would slip through the range test below, where each comparison with it is false, and
  // then reach the integer cast.
  if (!image || !std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  const BitmapRef bitmap = image_bitmap(*image, "");
  if (!bitmap) return std::nullopt;
  // Rounds down, so x 2.9 reads column 2, and −0.5 becomes −1 and is refused; a plain cast would
  // turn it into column 0.
  const double fx = std::floor(x), fy = std::floor(y);
  if (fx < 0 || fy < 0 || fx >= bitmap->width || fy >= bitmap->height) return std::nullopt;
  const ColorSample c = bitmap_pixel(*bitmap, int64_t(fx), int64_t(fy));
  if (!c.ok) return std::nullopt;
  return std::array<double, 4>{double(c.r), double(c.g), double(c.b), c.alpha};
}

std::optional<std::array<double, 12>> ScriptDom::raster_matrix(uint64_t el) const {
  const Node* image = sampled_image(el);
  if (!image) return std::nullopt;
  const ImagePlacement p = image_placement(ctx_.scene, *image, "");
  if (!p.ok) return std::nullopt;
  const Mat3 &to = p.toPixels, &from = p.toWorld;
  // The first six numbers are the matrix to pixels and the last six the matrix to the drawing,
  // each in the order a to f.
  return std::array<double, 12>{to.a, to.b, to.c, to.d, to.e, to.f, from.a, from.b, from.c, from.d, from.e, from.f};
}

std::optional<std::array<double, 4>> ScriptDom::raster_average(uint64_t el, const ScriptRasterRegion& region) const {
  const Node* image = sampled_image(el);
  if (!image) return std::nullopt;
  PathData path;
  auto rectangle = [&path](double x, double y, double w, double h) {
    const Point corners[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    for (int i = 0; i < 4; ++i) path.cmds.push_back(point_command(i == 0 ? PathOp::M : PathOp::L, corners[i]));
    path.cmds.push_back(point_command(PathOp::Z, {}));
  };
  // A rectangle takes precedence over a node and is used as given, without a transform.
  if (region.rect) {
    const auto& r = *region.rect;
    rectangle(r[0], r[1], r[2], r[3]);
  } else {
    if (region.node == 0) return std::nullopt;
    const Ref shape = resolve(region.node);
    if (shape.node) {
      path = node_path(*shape.node);
      // The outline is in the element's own coordinates, so it is brought into those of the
      // drawing before sampling.
      transform_path(path, world_transform(ctx_.scene, shape.node->nid));
    }
    // A record, or an element without an outline, is sampled over its box instead. The region is
    // refused only when neither side of the box is above zero, so a box with one flat side still
    // goes on.
    if (path.empty()) {
      const ScriptBBox box = bbox(region.node);
      if (box.width <= 0 && box.height <= 0) return std::nullopt;
      rectangle(box.x, box.y, box.width, box.height);
    }
  }
  // A sample count below 1 means the default of 32.
  const int32_t samples = region.samples < 1 ? 32 : region.samples;
  const ColorSample c = average_image_color(ctx_.scene, *image, path, region.even_odd, samples, "");
  if (!c.ok) return std::nullopt;
  return std::array<double, 4>{double(c.r), double(c.g), double(c.b), c.alpha};
}

ScriptBBox element_bbox(Scene& scene, uint64_t nid) {
  RunCtx ctx(scene, {}, "");
  // The context made here holds no records of a script, so a record handle could not lead
  // anywhere.
  if (nid >= kRecordHandleBase) return {};
  return ScriptDom(ctx).bbox(nid);
}

}  // namespace svgscene

namespace svgscene {

const std::vector<ScriptFont>& script_font_list() {
  // Built on the first call and kept for the life of the process, so fonts installed later do not
  // show up.
  static const std::vector<ScriptFont> fonts = [] {
    std::vector<ScriptFont> out;
    gfx::FontManager& fm = gfx::FontManager::Default();
    for (const std::string& family : fm.familyNames()) {
      for (const gfx::FontFaceInfo& face : fm.familyMembers(family)) {
        if (face.postScriptName.empty() || face.family.empty()) continue;
        // The line above has ruled out empty names, so reading the first character is allowed
        // here.
        if (face.postScriptName[0] == '.' || face.family[0] == '.') continue;
        out.push_back({face.postScriptName, face.family, face.style.empty() ? "Regular" : face.style});
      }
    }
    // The sort has to come before the unique below, which removes only equal neighbours.
    std::sort(out.begin(), out.end(), [](const ScriptFont& a, const ScriptFont& b) {
      return a.family != b.family ? a.family < b.family : a.name < b.name;
    });
    // A face listed under two family names of one file comes once per name.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }();
  return fonts;
}

std::vector<ScriptFontAxis> script_font_axes(const std::string& family) {
  std::vector<ScriptFontAxis> out;
  if (family.empty()) return out;
  TextEngine* engine = shared_usable_text_engine();
  if (!engine) return out;
  for (const FontAxisInfo& axis : engine->variation_axes(family, 400, 0)) {
    std::string tag;
    // Unpacks the four letters of the tag from the highest byte down: 0x77676874 gives "wght". A
    // byte outside printable ASCII ends the loop early, and the axis is then skipped because its
    // tag is shorter than four letters.
    for (int shift = 24; shift >= 0; shift -= 8) {
      const char c = char((uint32_t(axis.tag) >> shift) & 0xff);
      if (c < 0x20 || c > 0x7e) break;
      tag += c;
    }
    if (tag.size() != 4) continue;
    out.push_back({tag, axis.min, axis.def, axis.max, axis.hidden});
  }
  return out;
}

}  // namespace svgscene

