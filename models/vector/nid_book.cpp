#include "models/vector/nid_book.h"

#include <algorithm>
#include <utility>

#include "models/vector/model_helpers.h"
#include "scene/core/change.h"
#include "scene/core/id_allocator.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/node_walk.h"

using svgscene::Node;
using svgscene::Walk;

namespace {

// Pending work is bounded: past this many entries the book forgets them and
// falls back to one walk of the document.
constexpr size_t kMaxTodo = 200000;

}  // namespace

bool vxm_data_nid_value(std::string_view text, int64_t& out) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
  int64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > kMaxDataNid) return false;
  }
  out = negative ? -v : v;
  return true;
}

int64_t vxm_max_data_nid(const Node& node, int64_t start) {
  int64_t m = start;
  svgscene::walk_preorder(node, [&](const Node& n) {
    int64_t v = 0;
    if (n.is_element() && vxm_data_nid_value(n.attr(kDataNidAttr), v)) m = std::max(m, v);
    return Walk::Continue;
  });
  return m;
}

void vxm_ensure_data_nid_attr(Node& node, const std::string& text) {
  for (const svgscene::Attr& a : node.attrs)
    if (a.name == kDataNidAttr) return;
  node.attrs.push_back(svgscene::make_attr(kDataNidAttr, text));
}

int64_t vxm_dedupe_nids(Node& node, int64_t largest) {
  std::unordered_set<std::string> seen;
  svgscene::walk_preorder(node, [&](Node& n) {
    if (!n.is_element()) return Walk::Continue;
    const std::string& t = n.attr(kDataNidAttr);
    if (t.empty()) return Walk::Continue;
    if (seen.insert(t).second) return Walk::Continue;
    const std::string fresh = std::to_string(++largest);
    svgscene::put_attr(n, kDataNidAttr, fresh);
    seen.insert(fresh);
    return Walk::Continue;
  });
  return largest;
}

bool NidTextIndex::plain_number(std::string_view text, size_t& value) {
  if (text.empty() || text.size() > 9 || text[0] < '1' || text[0] > '9') return false;
  size_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + size_t(c - '0');
  }
  value = v;
  return true;
}

uint64_t NidTextIndex::find(std::string_view text) const {
  size_t v = 0;
  if (plain_number(text, v) && v < dense_.size() && dense_[v] != 0) return dense_[v];
  if (other_.empty()) return 0;
  auto it = other_.find(std::string(text));
  return it == other_.end() ? 0 : it->second;
}

void NidTextIndex::assign(std::string_view text, uint64_t nid) {
  size_t v = 0;
  const bool plain = plain_number(text, v);
  if (!other_.empty() || !plain) {
    // A number that went to the map before the table reached it stays there.
    auto it = other_.find(std::string(text));
    if (it != other_.end()) {
      it->second = nid;
      return;
    }
  }
  // The table grows only while it stays within a few times what is held, so
  // a few large numbers cannot make it huge.
  constexpr size_t kMinTable = 4096;
  if (plain && v >= dense_.size() && v < std::max(kMinTable, 4 * (dense_held_ + 1)))
    dense_.resize(std::max(v + 1, std::min(2 * dense_.size(), std::max(kMinTable, 4 * (dense_held_ + 1)))), 0);
  if (plain && v < dense_.size()) {
    if (dense_[v] == 0) ++dense_held_;
    dense_[v] = nid;
    return;
  }
  other_[std::string(text)] = nid;
}

void NidTextIndex::clear() {
  std::fill(dense_.begin(), dense_.end(), 0);
  dense_held_ = 0;
  other_.clear();
}

NidBook::NidBook(svgscene::Scene& scene) : scene_(scene) {}

NidBook::~NidBook() = default;

svgscene::IdAllocator& NidBook::ids() {
  if (!ids_) {
    // The allocator reads the document's ids as it stands; as with what
    // enters later, only those with its prefix.
    ids_ = std::make_unique<svgscene::IdAllocator>(scene_, true);
    drop_queued(false);
    return *ids_;
  }
  drain();
  return *ids_;
}

void NidBook::queue(uint64_t nid, bool subtree, bool learn, bool note, uint64_t skip) {
  learn = learn && complete_;
  note = note && ids_;
  if (!learn && !note) return;
  if (!subtree && !todo_.empty() && todo_.back().nid == nid) {
    Todo& last = todo_.back();
    learn_queued_ += learn && !last.learn;
    note_queued_ += note && !last.note;
    last.learn = last.learn || learn;
    last.note = last.note || note;
    return;
  }
  todo_.push_back({nid, subtree, learn, note, skip});
  learn_queued_ += learn;
  note_queued_ += note;
}

void NidBook::drop_queued(bool learn) {
  std::erase_if(todo_, [&](Todo& t) {
    (learn ? t.learn : t.note) = false;
    return !t.learn && !t.note;
  });
  (learn ? learn_queued_ : note_queued_) = 0;
}

void NidBook::drain() {
  if (todo_.empty()) return;
  // Only ids the allocator could hand out (its prefix, then anything) are
  // noted: no other id can ever equal one of its candidates.
  const std::string* prefix = ids_ ? &ids_->prefix() : nullptr;
  for (const Todo& t : todo_) {
    const bool learning = t.learn && complete_;
    const bool noting = t.note && prefix;
    if (!learning && !noting) continue;
    const Node* n = std::as_const(scene_).find(t.nid);
    if (!n) continue;
    auto visit = [&](const Node& e) {
      if (t.skip != 0 && e.nid == t.skip && &e != n) return Walk::SkipChildren;
      if (!e.is_element()) return Walk::Continue;
      // One pass over the attributes for both names (the first of each, as
      // Node::attr finds it).
      const std::string* text = nullptr;
      const std::string* id = nullptr;
      for (const svgscene::Attr& a : e.attrs) {
        if (learning && !text && svgscene::has_local_name(a.name, kDataNidAttr)) text = &a.value;
        if (noting && !id && svgscene::has_local_name(a.name, "id")) id = &a.value;
      }
      if (text) learn(e, *text);
      if (id && id->size() > prefix->size() && id->starts_with(*prefix)) ids_->note_used(*id);
      return Walk::Continue;
    };
    if (t.subtree)
      svgscene::walk_preorder(*n, visit);
    else
      visit(*n);
  }
  todo_.clear();
  learn_queued_ = note_queued_ = 0;
}

void NidBook::learn(const Node& el, const std::string& t) {
  if (t.empty()) return;
  int64_t v = 0;
  if (vxm_data_nid_value(t, v)) largest_ = std::max(largest_, v);
  const uint64_t held_nid = index_.find(t);
  if (held_nid == 0) {
    index_.assign(t, el.nid);
    return;
  }
  if (held_nid == el.nid) return;
  const Node* held = std::as_const(scene_).find(held_nid);
  if (held && held->is_element() && held->attr(kDataNidAttr) == t)
    repeated_.insert(t);
  else
    index_.assign(t, el.nid);
}

void NidBook::rebuild() {
  index_.clear();
  repeated_.clear();
  svgscene::walk_preorder(std::as_const(scene_).root(), [&](const Node& n) {
    if (!n.is_element()) return Walk::Continue;
    const std::string& t = n.attr(kDataNidAttr);
    if (t.empty()) return Walk::Continue;
    int64_t v = 0;
    if (vxm_data_nid_value(t, v)) largest_ = std::max(largest_, v);
    if (index_.find(t) != 0)
      repeated_.insert(t);
    else
      index_.assign(t, n.nid);
    return Walk::Continue;
  });
  drop_queued(true);
  complete_ = exact_ = true;
}

// The allocator's part of the queue goes with the index's: both read the
// same subtrees that entered, so each is walked once.
void NidBook::settle() { drain(); }

bool NidBook::same_as_last(const std::vector<std::string>& texts) const {
  return last_texts_ && (&texts == last_texts_.get() || texts == *last_texts_);
}

std::vector<uint64_t> NidBook::resolve(const std::vector<std::string>& texts) {
  if (texts.size() < kMinKeptResolve) return resolve_afresh(texts);
  return *resolve_shared(texts);
}

std::shared_ptr<const std::vector<uint64_t>> NidBook::resolve_shared(const std::vector<std::string>& texts) {
  // A long list asked again (the steps of a live preview, the description
  // after a command) gets the same answer while no notice or numbering has
  // since changed which element carries which text. Inside an open
  // transaction the tree may differ from what the notices told: no reuse.
  const bool keep = texts.size() >= kMinKeptResolve && !scene_.in_transaction();
  // The selection's list as current_texts_shared handed it out is held
  // rather than copied, so that the same list asked again reads no text.
  const bool own_list = last_nid_texts_ && &texts == last_nid_texts_.get();
  if (keep && last_valid_ && last_structure_ == std::as_const(scene_).structure_revision() && same_as_last(texts)) {
    if (own_list) last_texts_ = last_nid_texts_;
    return last_found_;
  }
  auto out = std::make_shared<const std::vector<uint64_t>>(resolve_afresh(texts));
  if (keep) {
    last_texts_ = own_list ? last_nid_texts_ : std::make_shared<const std::vector<std::string>>(texts);
    last_found_ = out;
    last_structure_ = std::as_const(scene_).structure_revision();
    last_valid_ = true;
  }
  return out;
}

std::vector<uint64_t> NidBook::resolve_afresh(const std::vector<std::string>& texts) {
  std::vector<uint64_t> out = resolve_each(texts);
  std::erase(out, uint64_t(0));
  return out;
}

std::vector<uint64_t> NidBook::resolve_each(const std::vector<std::string>& texts) {
  // resolve's last answer, when it dropped nothing, is this one's too.
  if (texts.size() >= kMinKeptResolve && !scene_.in_transaction() && last_valid_ &&
      last_structure_ == std::as_const(scene_).structure_revision() && last_found_->size() == texts.size() &&
      same_as_last(texts))
    return *last_found_;
  settle();
  if (!complete_) rebuild();
  std::vector<uint64_t> found(texts.size(), 0);
  auto look = [&](const std::string& t) -> uint64_t {
    const uint64_t held = index_.find(t);
    if (held == 0) return uint64_t(0);
    const Node* n = std::as_const(scene_).find(held);
    return n && n->is_element() && n->attr(kDataNidAttr) == t ? held : 0;
  };
  std::vector<size_t> pending;
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string& t = texts[i];
    if (t.empty()) continue;
    if (exact_ || !repeated_.count(t)) found[i] = look(t);
    if (found[i] == 0 && !exact_) pending.push_back(i);
  }
  if (!pending.empty()) {
    rebuild();
    for (size_t i : pending) found[i] = look(texts[i]);
  }
  return found;
}

uint64_t NidBook::resolve_one(std::string_view text) {
  const std::vector<uint64_t> r = resolve({std::string(text)});
  return r.empty() ? 0 : r.front();
}

int64_t NidBook::next_number() {
  forget_last();  // a text that named nothing may name this element
  return ++largest_;
}

std::string NidBook::number(Node& el) {
  std::string t = std::to_string(next_number());
  const svgscene::Attr* a = el.find_attr(kDataNidAttr);
  if (!a) {
    // The usual case, a node that never had a text: it is the only one now.
    el.attrs.push_back(svgscene::make_attr(kDataNidAttr, t));
    index_.assign(t, el.nid);
    return t;
  }
  if (a->name == kDataNidAttr)
    svgscene::put_attr(el, kDataNidAttr, t);
  else
    vxm_ensure_data_nid_attr(el, t);
  index_.assign(t, el.nid);
  return el.attr(kDataNidAttr);
}

std::string NidBook::text_of(Node& el) {
  if (const svgscene::Attr* a = el.find_attr(kDataNidAttr); a && !a->value.empty()) return a->value;
  settle();
  if (!complete_) rebuild();
  return number(el);
}

// An element that has its text is read through a const scene; only one that
// must be numbered is reached for writing.
std::string NidBook::text_for(uint64_t nid) {
  const Node* seen = std::as_const(scene_).find(nid);
  if (!seen || !seen->is_element()) return {};
  if (const svgscene::Attr* a = seen->find_attr(kDataNidAttr); a && !a->value.empty()) return a->value;
  Node* n = scene_.find(nid);
  return n ? text_of(*n) : std::string();
}

void NidBook::number_entering(Node& el) {
  // As text_of: the largest number must be known before counting on.
  settle();
  if (!complete_) rebuild();
  vxm_ensure_data_nid_attr(el, std::to_string(next_number()));
}

std::vector<std::string> NidBook::texts_for(const std::vector<uint64_t>& nids) {
  std::vector<std::string> out;
  out.reserve(nids.size());
  for (uint64_t nid : nids) {
    const Node* seen = std::as_const(scene_).find(nid);
    if (!seen) continue;
    if (!seen->is_element()) {
      out.emplace_back();
    } else if (const svgscene::Attr* a = seen->find_attr(kDataNidAttr); a && !a->value.empty()) {
      out.push_back(a->value);
    } else if (Node* n = scene_.find(nid)) {
      out.push_back(text_of(*n));
    }
  }
  return out;
}

std::string NidBook::current_text(uint64_t nid) const {
  const Node* n = std::as_const(scene_).find(nid);
  return n && n->is_element() ? n->attr(kDataNidAttr) : std::string();
}

std::vector<std::string> NidBook::read_texts(const std::vector<uint64_t>& nids) const {
  const svgscene::Scene& scene = scene_;
  std::vector<std::string> out;
  out.reserve(nids.size());
  for (uint64_t nid : nids) {
    const Node* n = scene.find(nid);
    if (n && n->is_element())
      if (const std::string& t = n->attr(kDataNidAttr); !t.empty()) out.push_back(t);
  }
  return out;
}

bool NidBook::keeps_texts(const std::vector<uint64_t>& nids) const {
  return nids.size() >= kMinKeptResolve && !scene_.in_transaction();
}

bool NidBook::kept_texts_hold(const std::vector<uint64_t>& nids) const {
  return last_texts_valid_ && last_texts_structure_ == std::as_const(scene_).structure_revision() &&
         nids == last_text_nids_;
}

void NidBook::keep_texts(const std::vector<uint64_t>& nids, std::shared_ptr<const std::vector<std::string>> texts) {
  last_text_nids_ = nids;
  last_nid_texts_ = std::move(texts);
  last_texts_structure_ = std::as_const(scene_).structure_revision();
  last_texts_valid_ = true;
}

std::vector<std::string> NidBook::current_texts(const std::vector<uint64_t>& nids) {
  if (!keeps_texts(nids)) return read_texts(nids);
  return *current_texts_shared(nids);
}

std::shared_ptr<const std::vector<std::string>> NidBook::current_texts_shared(const std::vector<uint64_t>& nids) {
  const bool keep = keeps_texts(nids);
  if (keep && kept_texts_hold(nids)) return last_nid_texts_;
  auto out = std::make_shared<const std::vector<std::string>>(read_texts(nids));
  if (keep) keep_texts(nids, out);
  return out;
}

void NidBook::dedupe() {
  settle();
  if (!complete_) rebuild();
  // A complete index has learnt every text that entered or changed since its
  // walk, so every text carried twice is among the repeated ones (which may
  // also hold some no longer repeated): with none, there is nothing to do
  // and no walk is needed.
  if (repeated_.empty()) return;
  if (!exact_) {
    rebuild();
    if (repeated_.empty()) return;
  }
  largest_ = vxm_dedupe_nids(scene_.root(), largest_);
  forget_last();
  rebuild();
}

bool NidBook::locate(uint64_t nid, std::vector<size_t>& path, bool& in_defs) const {
  // One chain from the top, so a node deep in the tree costs its depth once.
  std::vector<const Node*> chain;
  path.clear();
  in_defs = false;
  if (!scene_.node_chain(nid, chain)) return false;
  const Node* parent = &std::as_const(scene_).root();
  for (const Node* n : chain) {
    if (parent->children.empty()) return false;
    path.push_back(size_t(n - parent->children.data()));
    if (n != chain.back() && n->is_element() && n->tag == svgscene::kTagDefs) in_defs = true;
    parent = n;
  }
  return true;
}

void NidBook::seed_walk(Node& top, bool inside, uint64_t skip) {
  std::vector<std::pair<Node*, bool>> stack{{&top, inside}};
  while (!stack.empty()) {
    auto [n, in_defs] = stack.back();
    stack.pop_back();
    if (skip != 0 && n->nid == skip && n != &top) continue;
    if (!n->is_element()) {
      if (n->kind == svgscene::NodeKind::Document)
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back({&*it, in_defs});
      continue;
    }
    if (n->attr(kDataNidAttr).empty() && (!n->attr("id").empty() || (!in_defs && vxm_is_drawable_tag(*n))))
      number(*n);
    const bool child_in_defs = in_defs || n->tag == svgscene::kTagDefs;
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back({&*it, child_in_defs});
  }
}

void NidBook::seed_unmarked() {
  dedupe();
  if (!seeded_) {
    seed_walk(scene_.root(), false);
    seeded_ = true;
    seed_todo_.clear();
    return;
  }
  // Only what entered the tree or was edited since the last walk can lack a
  // text; number it in document order, as a walk would.
  struct Keyed {
    std::vector<size_t> path;
    bool in_defs;
    Todo todo;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(seed_todo_.size());
  for (const Todo& t : seed_todo_) {
    // A node an undo or a later edit removed again is skipped at once: the
    // index answers that, where locating it would search the whole tree.
    if (!std::as_const(scene_).find(t.nid)) continue;
    Keyed k{{}, false, t};
    if (locate(t.nid, k.path, k.in_defs)) keyed.push_back(std::move(k));
  }
  seed_todo_.clear();
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.path < b.path; });
  for (const Keyed& k : keyed) {
    const Todo& todo = k.todo;
    const bool in_defs = k.in_defs;
    Node* n = scene_.find(todo.nid);
    if (!n) continue;
    if (todo.subtree) {
      seed_walk(*n, in_defs, todo.skip);
    } else if (n->is_element() && n->attr(kDataNidAttr).empty() &&
               (!n->attr("id").empty() || (!in_defs && vxm_is_drawable_tag(*n)))) {
      number(*n);
    }
  }
}

void NidBook::note_change(const svgscene::ChangeSet& cs, int kind) {
  exact_ = false;
  // Only edits of attributes other than the texts keep the last resolve's
  // answer: anything else may move, add, remove or renumber elements.
  // Edited nodes are learnt again (their text may have changed); only nodes
  // that entered the tree can bring elements without a text.
  auto add = [&](uint64_t nid, bool subtree) {
    queue(nid, subtree, true, true);
    if (seeded_ && subtree) seed_todo_.push_back({nid, subtree});
  };
  std::vector<const svgscene::ChangeSet*> sets{&cs};
  while (!sets.empty()) {
    const svgscene::ChangeSet* s = sets.back();
    sets.pop_back();
    for (size_t i = 0; i < s->size(); ++i) {
      const svgscene::Change& c = s->at(i);
      switch (c.kind()) {
        case svgscene::kChangeSetKind:
          sets.push_back(static_cast<const svgscene::ChangeSet*>(&c));
          break;
        case svgscene::kReplaceNodeChange:
        case svgscene::kReplaceNodesChange:
          forget_last();
          // A swap in place: the node now under the parent (or inside the
          // node now there, as a wrapped element is) has just entered. Both
          // are queued without asking the tree which: the one that left is
          // not found when the queue is read, and a node in the tree is
          // always safe to learn (even one a later change moved on).
          c.for_each_replacement([&](uint64_t, uint64_t before, uint64_t after) {
            // In nid order, as the nodes of a change have always been learnt.
            add(std::min(before, after), true);
            if (after != before) add(std::max(before, after), true);
          });
          break;
        case svgscene::kWrapNodesChange:
          forget_last();
          // A commit's or a redo's wrap puts a group in, around a node that
          // stays in the tree and holds what it held: only the group's own
          // nodes are new. An undo's unwrap only takes them out again.
          if (kind == svgscene::kNoticeUndo) break;
          c.for_each_wrap([&](uint64_t, uint64_t group, uint64_t wrapped) {
            queue(group, true, true, true, wrapped);
            if (seeded_) seed_todo_.push_back({group, true, false, false, wrapped});
          });
          break;
        case svgscene::kInsertNodeChange:
        case svgscene::kRemoveNodeChange:
        case svgscene::kInsertNodesChange:
        case svgscene::kRemoveNodesChange: {
          forget_last();
          // The nodes a commit's or a redo's insertion put in, or an undo's
          // removal put back, have just entered with everything below
          // them; the others have left. They are queued without asking the
          // tree: one that a later change took out again is not found when
          // the queue is read, and one that a later change moved is safe to
          // learn where it stands.
          const bool removal = c.kind() == svgscene::kRemoveNodeChange || c.kind() == svgscene::kRemoveNodesChange;
          if (removal != (kind == svgscene::kNoticeUndo)) break;
          std::vector<uint64_t> placed;
          c.for_each_placement([&](uint64_t, uint64_t n) { placed.push_back(n); });
          std::sort(placed.begin(), placed.end());  // nid order, as ever
          placed.erase(std::unique(placed.begin(), placed.end()), placed.end());
          for (uint64_t n : placed) add(n, true);
          break;
        }
        case svgscene::kSetAttrChange:
        case svgscene::kSetAttrsChange:
          // Only a node's text or id matters here: other attribute edits
          // leave nothing to learn.
          if (!c.for_each_attr_edit([&](uint64_t nid, std::string_view key) {
                if (key == kDataNidAttr) {
                  forget_last();
                  queue(nid, false, true, false);
                } else if (key == "id") {
                  queue(nid, false, false, true);
                }
              }))
            forget_last();
          break;
        case svgscene::kSetOrderedAttrsChange: {
          forget_last();
          std::vector<uint64_t> touched;
          c.collect_touched(touched);
          for (uint64_t n : svgscene::TouchedNids(std::move(touched))) add(n, false);
          break;
        }
        default:
          forget_last();  // a reorder changes which holder of a text comes first
          break;
      }
    }
  }
  if (learn_queued_ > kMaxTodo) {
    drop_queued(true);
    complete_ = false;
  }
  if (seed_todo_.size() > kMaxTodo) {
    seed_todo_.clear();
    seeded_ = false;
  }
  if (note_queued_ > kMaxTodo) {
    drop_queued(false);
    ids_.reset();  // read afresh when next asked
  }
}
