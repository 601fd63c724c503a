/*
 * Turns the difference between two scene states into an ordered list of edits, matching elements
 * by nid. build_mirror, mirror_subtree and read_page_matrices produce the recorded state;
 * build_plan makes a small second mirror of the touched ids and sends each id through plan_node.
 * That function sorts an id into removed, created or kept, and hands attribute changes, placed
 * pictures and moves to plan_attribute_edits, plan_placement and plan_reorder. A broken rule
 * throws Refusal, which build_plan catches, so the whole commit is refused with no edits. Edits
 * are gathered in nid order; their final order comes only from the kind and sort_key each one
 * carries.
 */
#include "models/pdf/writeback/plan.h"

#include <algorithm>
#include <functional>

#include "scene/core/node.h"
#include "scene/core/scene.h"

namespace pdfp {

namespace {

// MirrorEntry::attr returns a reference, so a missing name needs an empty string that outlives the
// call.
const std::string kEmpty;

// Because the digest stands in for the picture, a changed data href shows up in the mirror as a
// different length or hash. A 5000-byte value becomes "data:#5000:" and its hash. Code that needs
// the picture itself must read the node, as plan_placement does.
std::string mirror_value(std::string_view local, const std::string& value) {
  if (local == "href" && value.compare(0, 5, "data:") == 0) {
    return "data:#" + std::to_string(value.size()) + ":" +
           std::to_string(uint64_t(std::hash<std::string_view>{}(value)));
  }
  return value;
}

// The index is passed in, since a node does not tell its own position here. Both mirror builders
// use this function, so their entries can be compared attribute by attribute.
MirrorEntry entry_of(const svgscene::Node& n, uint64_t parent, size_t index) {
  MirrorEntry e;
  e.parent = parent;
  e.element_index = index;
  for (const svgscene::Attr& a : n.attrs) {
    const std::string_view local = svgscene::local_name(a.name);
    e.attrs[std::string(local)] = mirror_value(local, a.value);
  }
  e.object_id = e.attr("data-pdf-oid");
  return e;
}

bool is_page_group(const svgscene::Node& n) { return n.is_element() && n.attr("class") == "vxm-pdf-page"; }

// Page 0 is a possible result, so success is reported through ok and not through the return value.
// "p12" gives 12; a lone "p" or a missing attribute leaves ok false.
int32_t page_of_group(const svgscene::Node& g, bool& ok) {
  const std::string& v = g.attr("data-pdf-page");
  ok = false;
  if (v.size() < 2 || v[0] != 'p') return 0;
  char* end = nullptr;
  const long n = std::strtol(v.c_str() + 1, &end, 10);
  if (end == v.c_str() + 1) return 0;
  ok = true;
  return int32_t(n);
}

}  // namespace

const std::string& MirrorEntry::attr(const std::string& name) const {
  auto it = attrs.find(name);
  return it == attrs.end() ? kEmpty : it->second;
}

// The root gets no entry of its own, but its nid is recorded as the parent of its element
// children.
SceneMirror build_mirror(const svgscene::Node& root) {
  SceneMirror mirror;
  // Iterative depth-first walk: projected trees can be deep.
  struct Frame {
    const svgscene::Node* node;
    size_t child = 0;
    // Counts only the element children seen so far, so text between elements does not shift
    // element_index. child counts every child.
    size_t elements = 0;
  };
  std::vector<Frame> stack{{&root}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.child >= f.node->children.size()) {
      stack.pop_back();
      continue;
    }
    const svgscene::Node& c = f.node->children[f.child++];
    if (!c.is_element()) continue;
    mirror[c.nid] = entry_of(c, f.node->nid, f.elements++);
    // The push may reallocate the stack and leave f dangling, so f must not be used after it. c
    // stays valid because it refers to the tree and not to the stack.
    stack.push_back({&c});
  }
  return mirror;
}

// build_mirror leaves out the node it is given, so the node is entered first and its descendants
// are merged after it. Nothing is erased: entries of elements that have left the subtree stay
// until the caller removes them.
void mirror_subtree(SceneMirror& mirror, uint64_t parent, size_t element_index, const svgscene::Node& node) {
  mirror[node.nid] = entry_of(node, parent, element_index);
  for (auto& [nid, entry] : build_mirror(node)) mirror[nid] = std::move(entry);
}

// page is written even when the matrix then fails to parse; matrix is written only on success.
// Callers must use neither after false.
bool read_page_matrix(const svgscene::Node& group, int32_t& page, Affine& matrix) {
  bool ok = false;
  page = page_of_group(group, ok);
  if (!ok) return false;
  const std::string& m = group.attr("data-pdf-pagem");
  const char* p = m.c_str();
  Affine a{};
  for (int k = 0; k < 6; ++k) {
    char* end = nullptr;
    a[size_t(k)] = svgscene::c_strtod(p, &end);
    // No progress means that a number is missing, which also covers an empty attribute. Otherwise
    // the next number is read from where this one stopped.
    if (end == p) return false;
    p = end;
  }
  matrix = a;
  return true;
}

PageMatrices read_page_matrices(const svgscene::Node& root) {
  PageMatrices out;
  for (const svgscene::Node* g : collect_page_groups(root)) {
    int32_t page = 0;
    Affine a{};
    // An unreadable group adds no entry. When two groups name the same page, the later one in
    // document order wins.
    if (read_page_matrix(*g, page, a)) out[page] = a;
  }
  return out;
}

// "p3/12" gives page 3 and index 12. The shortest accepted form has four characters, such as
// "p1/2". The outputs are written only once the whole text has been accepted.
bool parse_object_id(std::string_view t, int32_t& page, int32_t& index) {
  if (t.size() < 4 || t[0] != 'p') return false;
  const size_t slash = t.find('/');
  if (slash == std::string_view::npos || t.find('/', slash + 1) != std::string_view::npos) return false;
  if (slash < 2 || slash + 1 >= t.size()) return false;
  int64_t p = 0, i = 0;
  for (size_t k = 1; k < slash; ++k) {
    if (t[k] < '0' || t[k] > '9') return false;
    // Clamping at every digit keeps a long digit run from overflowing: the value before each step
    // is at most INT32_MAX, and ten times that still fits in 64 bits.
    p = std::min<int64_t>(p * 10 + (t[k] - '0'), INT32_MAX);
  }
  for (size_t k = slash + 1; k < t.size(); ++k) {
    if (t[k] < '0' || t[k] > '9') return false;
    i = std::min<int64_t>(i * 10 + (t[k] - '0'), INT32_MAX);
  }
  page = int32_t(p);
  index = int32_t(i);
  return true;
}

// The given node itself is not tested, only what lies below it. Children are pushed in reverse so
// that the first child is popped first, which yields document order.
std::vector<const svgscene::Node*> collect_page_groups(const svgscene::Node& node) {
  std::vector<const svgscene::Node*> out;
  std::vector<const svgscene::Node*> stack;
  for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) stack.push_back(&*it);
  while (!stack.empty()) {
    const svgscene::Node* n = stack.back();
    stack.pop_back();
    if (!n->is_element()) continue;
    if (is_page_group(*n)) {
      out.push_back(n);
      continue;
    }
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(&*it);
  }
  return out;
}

// Unlike the page group search, this goes on below a match, so an object nested in another is
// listed right after its container and any earlier nested objects. plan_reorder relies on this
// order as the stacking order.
std::vector<const svgscene::Node*> collect_object_nodes(const svgscene::Node& node) {
  std::vector<const svgscene::Node*> out;
  std::vector<const svgscene::Node*> stack;
  for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) stack.push_back(&*it);
  while (!stack.empty()) {
    const svgscene::Node* n = stack.back();
    stack.pop_back();
    if (!n->is_element()) continue;
    if (!n->attr("data-pdf-oid").empty()) out.push_back(n);
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(&*it);
  }
  return out;
}

namespace {

// Thrown from any depth of the planning functions in this file and caught in build_plan, which
// copies the text into the plan.
struct Refusal {
  std::string reason;
};

// The pre-gesture node of each object id (the newest when several carry it),
// built on first use: most gestures never ask.
class PreIndex {
 public:
  explicit PreIndex(const SceneMirror& stored) : stored_(stored) {}
  const std::unordered_map<std::string, uint64_t>& get() const {
    if (!built_) {
      for (const auto& [nid, e] : stored_) {
        if (e.object_id.empty()) continue;
        auto it = map_.find(e.object_id);
        // The highest nid wins whatever order the hash map is walked in: if nids 12 and 40 both
        // carry p1/3, the index keeps 40.
        if (it == map_.end() || it->second < nid) map_[e.object_id] = nid;
      }
      built_ = true;
    }
    return map_;
  }

 private:
  const SceneMirror& stored_;
  mutable std::unordered_map<std::string, uint64_t> map_;
  mutable bool built_ = false;
};

// Mirror entries of the touched elements alone, as build_mirror would
// write them.
SceneMirror mirror_of_touched(const svgscene::Scene& scene, const std::set<uint64_t>& touched) {
  SceneMirror out;
  for (uint64_t nid : touched) {
    const svgscene::Node* n = scene.find(nid);
    uint64_t parent = 0;
    size_t index = 0;
    // An id left out here looks removed to plan_node if the stored mirror has it. If neither
    // mirror has it, as with a touched text node, it is ignored.
    if (!n || !n->is_element() || !scene.find_parent_and_index(nid, parent, index)) continue;
    const svgscene::Node* p = scene.find(parent);
    if (!p) continue;
    size_t elements = 0;
    // The scene index counts all children, so it is converted to a count of elements. For text,
    // rect, text, path, the path has index 3 but element index 1.
    for (size_t i = 0; i < index && i < p->children.size(); ++i) elements += p->children[i].is_element();
    out[nid] = entry_of(*n, parent, elements);
  }
  return out;
}

// Z-order rule for an object that moved under the same parent.
void plan_reorder(const PlanInputs& in, uint64_t nid, const std::string& id, int32_t page, const PreIndex& pre,
                  std::vector<WriteBackEdit>& edits) {
  const svgscene::Node* node = in.scene.find(nid);
  if (!node) throw Refusal{"moved node vanished mid-partition"};
  const svgscene::Node* root = &in.scene.root();
  for (const svgscene::Node* g : collect_page_groups(*root)) {
    const std::vector<const svgscene::Node*> objects = collect_object_nodes(*g);
    auto it = std::find(objects.begin(), objects.end(), node);
    if (it == objects.end()) continue;
    // The position among all objects of the page group, not among siblings, since anchors are
    // looked up in that same list.
    const size_t n = size_t(it - objects.begin());
    WriteBackEdit e;
    e.kind = WriteBackEditKind::Reorder;
    e.page = page;
    e.object_id = id;
    // Reorders are sorted by rising position, so when neighbours at positions 4 and 5 both moved,
    // 4 is placed before 5 uses it as its anchor.
    e.sort_key = double(n);
    if (n > 0) {
      e.anchor_id = objects[n - 1]->attr("data-pdf-oid");
      if (!pre.get().count(e.anchor_id)) throw Refusal{"z-order anchor '" + e.anchor_id + "' is not a pre-gesture object"};
      e.anchor_place = 1;
    } else {
      // The only object of a page group has nothing to be placed against, so no edit is made.
      if (objects.size() < 2) return;
      e.anchor_id = objects[1]->attr("data-pdf-oid");
      e.anchor_place = 0;
    }
    edits.push_back(std::move(e));
    return;
  }
  throw Refusal{"moved object is outside every page group"};
}

// Plans one touched id. Presence in the stored and the current mirror decides the case: only
// stored is a removal, only current a creation, both a possible change.
void plan_node(const PlanInputs& in, const SceneMirror& now, uint64_t nid, const PreIndex& pre,
               std::vector<WriteBackEdit>& edits) {
  auto o = in.stored.find(nid);
  auto n = now.find(nid);
  const bool had = o != in.stored.end(), has = n != now.end();
  if (!had && !has) return;
  int32_t page = 0, index = 0;

  if (had && !has) {
    const MirrorEntry& old = o->second;
    if (!old.object_id.empty()) {
      if (!parse_object_id(old.object_id, page, index))
        throw Refusal{"object '" + old.object_id + "' lives inside an inlined form \u2014 not independently deletable"};
      WriteBackEdit e;
      e.kind = WriteBackEditKind::Delete;
      e.page = page;
      e.object_id = old.object_id;
      // Negating the index makes higher indices sort first: deleting p1/7 has key -7 and comes
      // before deleting p1/3 with key -3.
      e.sort_key = -double(index);
      edits.push_back(std::move(e));
      return;
    }
    // A removed wrapper needs no edit of its own if the stored mirror has an object directly under
    // it; such objects are planned under their own nids. Only direct children count.
    for (const auto& [id, entry] : in.stored)
      if (entry.parent == nid && !entry.object_id.empty()) return;
    throw Refusal{"a non-object node was removed \u2014 no PDF write-back"};
  }

  if (!had && has) {
    const MirrorEntry& created = n->second;
    if (created.object_id.empty()) {
      std::string reason;
      if (!plan_placement(in.scene, nid, in.pages, edits, reason)) throw Refusal{reason};
      return;
    }
    // A copy still carries the object id of its source, so the id leads back to the stored node it
    // was made from.
    auto src = pre.get().find(created.object_id);
    if (src == pre.get().end()) throw Refusal{"created node carries unknown oid '" + created.object_id + "'"};
    if (!parse_object_id(created.object_id, page, index))
      throw Refusal{"object '" + created.object_id + "' lives inside an inlined form \u2014 not duplicable"};
    WriteBackEdit e;
    e.kind = WriteBackEditKind::Duplicate;
    e.page = page;
    e.object_id = created.object_id;
    e.sort_key = -double(index);
    const std::string& source_transform = in.stored.at(src->second).attr("transform");
    const std::string& copy_transform = created.attr("transform");
    // Equal texts skip the matrix work. Different texts can still amount to no movement, and then
    // matrix_set stays false and the copy gets no extra matrix.
    if (source_transform != copy_transform) {
      SpaceResult d = pdf_space_delta(in.pages, page, source_transform, copy_transform, created.object_id,
                                      DeltaUse::duplicate);
      if (!d.ok) throw Refusal{d.reason};
      if (!is_identity(d.matrix)) {
        e.matrix = d.matrix;
        e.matrix_set = true;
      }
    }
    edits.push_back(std::move(e));
    return;
  }

  const MirrorEntry& old = o->second;
  const MirrorEntry& cur = n->second;
  const bool same_attrs = old.attrs == cur.attrs;
  const bool same_place = old.parent == cur.parent && old.element_index == cur.element_index;
  if (same_attrs && same_place) return;
  if (old.object_id.empty()) throw Refusal{"a non-object node changed (" + old.attr("class") + ") \u2014 no PDF write-back"};
  // The stored id is used, not the current one. A changed or removed data-pdf-oid lands in the
  // changed set below and is refused there.
  if (!parse_object_id(old.object_id, page, index))
    throw Refusal{"object '" + old.object_id + "' lives inside an inlined form \u2014 not independently editable"};
  if (!same_attrs) {
    // Holds names that were added, altered or removed; the second loop is needed because a removed
    // name appears only in the old entry.
    std::set<std::string> changed;
    for (const auto& [k, v] : cur.attrs) {
      auto it = old.attrs.find(k);
      if (it == old.attrs.end() || it->second != v) changed.insert(k);
    }
    for (const auto& [k, v] : old.attrs)
      if (!cur.attrs.count(k)) changed.insert(k);
    std::string reason;
    // The set is passed by value, so names erased in there are still present here. That function
    // skips "transform", which is planned below.
    if (!plan_attribute_edits(old.object_id, page, index, changed, old, cur, in.pages, edits, reason))
      throw Refusal{reason};
    if (changed.count("transform")) {
      const std::string& a = old.attr("transform");
      const std::string& b = cur.attr("transform");
      if (a != b) {
        SpaceResult d = pdf_space_delta(in.pages, page, a, b, old.object_id, DeltaUse::moved);
        if (!d.ok) throw Refusal{d.reason};
        if (!is_identity(d.matrix)) {
          WriteBackEdit e;
          e.kind = WriteBackEditKind::Transform;
          e.page = page;
          e.object_id = old.object_id;
          e.matrix = d.matrix;
          e.sort_key = -double(index);
          edits.push_back(std::move(e));
        }
      }
    }
  }
  if (!same_place) {
    if (old.parent != cur.parent)
      throw Refusal{"object '" + old.object_id + "' changed container \u2014 group/reparent has no PDF write-back"};
    plan_reorder(in, nid, old.object_id, page, pre, edits);
  }
}

}  // namespace

// An empty touched set gives an accepted plan with no edits.
WriteBackPlan build_plan(const PlanInputs& in, const std::set<uint64_t>& touched) {
  WriteBackPlan plan;
  const SceneMirror now = mirror_of_touched(in.scene, touched);
  const PreIndex pre(in.stored);
  std::vector<WriteBackEdit> edits;
  try {
    for (uint64_t nid : touched) plan_node(in, now, nid, pre, edits);
  } catch (const Refusal& r) {
    plan.reason = r.reason;
    return plan;
  }
  // All reorders go after all other edits, then keys rise within each part. Stability matters
  // because the edits of one object share a key: its paint and width edits stay ahead of its
  // transform.
  std::stable_sort(edits.begin(), edits.end(), [](const WriteBackEdit& a, const WriteBackEdit& b) {
    const bool ra = a.kind == WriteBackEditKind::Reorder, rb = b.kind == WriteBackEditKind::Reorder;
    if (ra != rb) return !ra;
    return a.sort_key < b.sort_key;
  });
  plan.accepted = true;
  plan.edits = std::move(edits);
  return plan;
}

}  // namespace pdfp
