/*
 * Replaces use elements by copies of what they point at, and gathers the definitions a piece of
 * markup needs. expand_one builds the group for a single use and expand_within swaps such groups
 * into a tree; they call each other, bounded by a falling depth and a shared copy budget. Targets
 * are looked up through an IdIndex, which points into the tree and so must not outlive an edit of
 * it. expand_brush_groups therefore builds its replacements first and edits through the
 * transaction afterwards, and expand_brush_strokes wraps that in one undo step.
 */
#include "scene/geometry/brush_expand.h"

#include "scene/geometry/aspect_ratio.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <unordered_set>

#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/brush.h"
#include "scene/geometry/copy_budget.h"
#include "scene/geometry/node_walk.h"
#include "scene/geometry/numfmt.h"

namespace svgscene {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Elements by id (the first in document order), built once per lookup round.
class IdIndex {
 public:
  explicit IdIndex(const Node& root) : root_(root) {}
  const Node* find(std::string_view id) {
    // Built on the first lookup, so a context that meets no local reference costs no tree walk.
    if (!built_) build();
    auto it = map_.find(id);
    return it == map_.end() ? nullptr : it->second;
  }

 private:
  void build() {
    built_ = true;
    walk_preorder(root_, [&](const Node& n) {
      // emplace leaves an existing key alone, which is what makes the first element win when an id
      // occurs twice. The keys are views of the attribute values, so changing an id invalidates
      // the map as well.
      if (n.is_element())
        if (const Attr* a = n.find_attr("id")) map_.emplace(a->value, &n);
      return Walk::Continue;
    });
  }
  const Node& root_;
  bool built_ = false;
  std::unordered_map<std::string_view, const Node*> map_;
};

struct ExpandContext {
  IdIndex ids;
  CopyBudget* budget;
};

bool expand_one(const Node& use, ExpandContext& ctx, int32_t depth, Node& out, int32_t& counter);

// Handles the uses below node, never node itself. Overwriting a child in place does not resize the
// children vector, so the pointers on the stack stay valid.
void expand_within(Node& node, ExpandContext& ctx, int32_t depth, int32_t& counter) {
  std::vector<Node*> stack{&node};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    for (Node& child : n->children) {
      if (!child.is_element()) continue;
      if (local_name(child.name) == "use") {
        Node replacement;
        if (expand_one(child, ctx, depth, replacement, counter)) {
          child = std::move(replacement);
          // A replacement is not searched again, because expand_one has already expanded its
          // inside with one level less. A use that could not be replaced is pushed below like any
          // other element.
          continue;
        }
      }
      stack.push_back(&child);
    }
  }
}

void append_blank_separated(std::string& text, std::string_view piece) {
  if (!text.empty()) text += ' ';
  text += piece;
}

bool expand_one(const Node& use, ExpandContext& ctx, int32_t depth, Node& out, int32_t& counter) {
  // The depth also ends reference cycles, such as a symbol whose content uses that same symbol:
  // the innermost use is simply left in place.
  if (depth <= 0 || (ctx.budget && ctx.budget->exhausted())) return false;
  const std::string ref = trim_blanks(use.href());
  if (ref.size() < 2 || ref[0] != '#') return false;
  const Node* target = ctx.ids.find(std::string_view(ref).substr(1));
  // Nodes with nid 0 are excluded from the nid comparison, since two unrelated nodes may both
  // carry 0.
  if (!target || target == &use || (use.nid != 0 && target->nid == use.nid)) return false;
  // Charged before anything is copied; the extra 1 stands for the wrapping group.
  if (ctx.budget && !ctx.budget->take(count_nodes(*target) + 1)) return false;

  Node group = make_element("g", {});
  // The id of the use is not in the skipped list, so the group takes it over and references to it
  // still find an element.
  for (const Attr& a : use.attrs) {
    const std::string_view local = local_name(a.name);
    if (local == "x" || local == "y" || local == "href" || local == "width" || local == "height" ||
        local == "transform")
      continue;
    group.attrs.push_back(make_attr(a.name, a.value));
  }
  // Transforms in a list apply from the right, so the order of appending matters: the use's own
  // transform stays outermost, then its position, then the viewport mapping.
  std::string transform = use.attr("transform");
  const double x = use.attr_num("x", 0), y = use.attr_num("y", 0);
  if (x != 0 || y != 0) append_blank_separated(transform, "translate(" + fmt_milli(x) + "," + fmt_milli(y) + ")");
  const std::string_view kind = local_name(target->name);
  const bool viewport = kind == "symbol" || kind == "svg";
  if (viewport) {
    double w = use.attr_num("width", 0), h = use.attr_num("height", 0);
    // Written as !(w > 0) so that a NaN falls back to the target's own size just like zero or a
    // negative number.
    if (!(w > 0)) w = target->attr_num("width", 0);
    if (!(h > 0)) h = target->attr_num("height", 0);
    const std::vector<double> vb = leading_number_list(target->attr("viewBox"));
    // Without a positive size and a complete viewBox there is no mapping, and the divisions below
    // are never reached with a zero.
    if (w > 0 && h > 0 && vb.size() == 4 && vb[2] > 0 && vb[3] > 0) {
      const AspectRatio ar = parse_preserve_aspect_ratio(target->attr("preserveAspectRatio"));
      double sx = w / vb[2], sy = h / vb[3];
      // For w 48, h 96 and viewBox "0 0 24 24" the factors are 2 and 4. Meet takes 2, so with ay
      // 0.5 ty becomes (96 - 48) * 0.5 = 24, while tx is 0. Slice would take 4.
      if (!ar.none) sx = sy = ar.slice ? std::max(sx, sy) : std::min(sx, sy);
      // The last term brings the viewBox origin to zero: with sx 2 and a viewBox starting at x 10
      // it contributes -20.
      const double tx = (w - vb[2] * sx) * ar.ax - sx * vb[0];
      const double ty = (h - vb[3] * sy) * ar.ay - sy * vb[1];
      if (tx != 0 || ty != 0) append_blank_separated(transform, "translate(" + fmt_milli(tx) + "," + fmt_milli(ty) + ")");
      if (sx == sy && sx != 1) append_blank_separated(transform, "scale(" + fmt_milli(sx) + ")");
      else if (sx != sy) append_blank_separated(transform, "scale(" + fmt_milli(sx) + "," + fmt_milli(sy) + ")");
    }
  }
  if (!transform.empty()) group.attrs.push_back(make_attr("transform", transform));
  if (viewport) {
    Node inner = make_element("g", {});
    for (const Attr& a : target->attrs) {
      const std::string_view local = local_name(a.name);
      if (local == "id" || local == "viewBox" || local == "width" || local == "height" ||
          local == "preserveAspectRatio" || local == "overflow")
        continue;
      inner.attrs.push_back(make_attr(a.name, a.value));
    }
    for (const Node& c : target->children) {
      if (!c.is_element()) continue;
      const std::string_view local = local_name(c.name);
      if (local == "desc" || local == "title") continue;
      inner.children.push_back(copy_without_ids(c));
    }
    // A symbol with nothing but text nodes, desc or title ends here. All work so far is in locals,
    // so out is still untouched.
    if (inner.children.empty()) return false;
    // The inner group exists just to carry the target's remaining attributes; with none left, the
    // children move up one level.
    if (inner.attrs.empty()) {
      for (Node& c : inner.children) group.children.push_back(std::move(c));
    } else {
      group.children.push_back(std::move(inner));
    }
  } else {
    group.children.push_back(copy_without_ids(*target));
  }
  // Runs once the copies are in place, so that uses inside them are found. A nested use that fails
  // stays as it is and does not make this one fail. A use whose target holds two replaceable uses
  // adds 3 to counter in total.
  expand_within(group, ctx, depth - 1, counter);
  ++counter;
  out = std::move(group);
  return true;
}

}  // namespace

bool has_class_word(const Node& el, std::string_view word) {
  const std::string& cls = el.attr("class");
  if (cls.empty() || word.empty()) return false;
  size_t from = 0;
  while (true) {
    const size_t at = cls.find(word, from);
    if (at == std::string::npos) return false;
    const size_t end = at + word.size();
    const bool before = at == 0 || std::isspace(static_cast<unsigned char>(cls[at - 1]));
    const bool after = end == cls.size() || std::isspace(static_cast<unsigned char>(cls[end]));
    if (before && after) return true;
    // Continuing after the failed match skips no token as long as word holds no blanks. For "ab"
    // in "ab-x ab" the hit at 0 is followed by '-', and the next search finds the one at 5.
    from = end;
  }
}

bool is_brush_group(const Node& node) {
  if (!node.is_element() || local_name(node.name) != "g") return false;
  return has_class_word(node, "vxm-brush-stroke") || !node.attr("data-vxm-brush-spine").empty();
}

namespace {

// Appends, in document order, the nids of the nodes that match, not looking
// inside a match.
template <typename Pred>
void collect_outermost(const Node& node, std::vector<uint64_t>& out, Pred&& match) {
  walk_preorder(node, [&](const Node& n) {
    if (!match(n)) return Walk::Continue;
    out.push_back(n.nid);
    return Walk::SkipChildren;
  });
}

}  // namespace

void collect_brush_groups(const Node& node, std::vector<uint64_t>& out) {
  collect_outermost(node, out, [](const Node& n) { return is_brush_group(n); });
}

void collect_use_nids(const Node& node, std::vector<uint64_t>& out) {
  collect_outermost(node, out, [](const Node& n) { return n.is_element() && local_name(n.name) == "use"; });
}

std::string trim_blanks(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

std::vector<double> leading_number_list(std::string_view text) {
  std::vector<double> out;
  size_t i = 0;
  while (true) {
    while (i < text.size() && (blank(text[i]) || text[i] == ',')) ++i;
    if (i >= text.size()) break;
    double v = 0;
    const size_t end = read_c_number(text, i, v);
    // Nothing could be read here. Stopping also guarantees progress: "0 0 24 x 24" gives three
    // numbers, so it fails the four-number test for a viewBox.
    if (end == i) break;
    out.push_back(v);
    i = end;
  }
  return out;
}

bool expand_use(const Node& use, const Node& root, int32_t depth, Node& out, int32_t& counter, CopyBudget* budget) {
  ExpandContext ctx{IdIndex(root), budget};
  return expand_one(use, ctx, depth, out, counter);
}

void expand_uses_in(Node& node, const Node& root, int32_t depth, int32_t& counter, CopyBudget* budget) {
  ExpandContext ctx{IdIndex(root), budget};
  expand_within(node, ctx, depth, counter);
}

ExpandBrushResult expand_brush_groups(Scene& scene, Transaction& tx, const std::vector<uint64_t>& nids) {
  ExpandBrushResult r;
  CopyBudget budget;
  static constexpr const char* kBrushAttrs[] = {"data-vxm-brush-spine", "data-vxm-brush-id", "data-vxm-brush-def"};
  for (uint64_t nid : nids) {
    const Node* node = scene.find(nid);
    if (!node || !node->is_element()) continue;
    std::vector<const char*> present;
    for (const char* name : kBrushAttrs)
      if (node->has_attr(name)) present.push_back(name);
    const bool word = has_class_word(*node, "vxm-brush-stroke");
    // Also skips a group listed twice, for example through overlapping nids, since its first pass
    // has removed every marker.
    if (present.empty() && !word) continue;
    std::string cls;
    if (word) {
      const std::string& old = node->attr("class");
      size_t i = 0;
      // Rebuilds the list without the brush word and with single spaces: "a vxm-brush-stroke  b"
      // becomes "a b".
      while (i < old.size()) {
        while (i < old.size() && std::isspace(static_cast<unsigned char>(old[i]))) ++i;
        size_t e = i;
        while (e < old.size() && !std::isspace(static_cast<unsigned char>(old[e]))) ++e;
        const std::string_view token(old.data() + i, e - i);
        if (!token.empty() && token != "vxm-brush-stroke") append_blank_separated(cls, token);
        i = e;
      }
    }
    for (const char* name : present) tx.set_attr(nid, name, std::nullopt);
    if (word) tx.set_attr(nid, "class", cls.empty() ? std::nullopt : std::optional<std::string>(cls));
    // Build every replacement while the tree stands still, then apply them.
    std::vector<uint64_t> uses;
    if (const Node* group = scene.find(nid)) collect_use_nids(*group, uses);
    std::vector<std::pair<uint64_t, Node>> replacements;
    {
      // A fresh index for each group, because the previous group's edits changed the tree. The
      // block ends its life before the edits below.
      ExpandContext ctx{IdIndex(scene.root()), &budget};
      for (uint64_t use_nid : uses) {
        const Node* use = scene.find(use_nid);
        if (!use) continue;
        Node out;
        int32_t counter = 0;
        if (expand_one(*use, ctx, kUseExpandDepth, out, counter)) {
          replacements.emplace_back(use_nid, std::move(out));
          r.uses += counter;
        }
      }
    }
    // Replacements are keyed by nid and their position is looked up at this point, so earlier
    // edits cannot leave a stale index. The new group goes in at the use's index before the use is
    // removed, which keeps the drawing order.
    for (auto& [use_nid, node_out] : replacements) {
      uint64_t parent = 0;
      size_t index = 0;
      if (!scene.find_parent_and_index(use_nid, parent, index)) continue;
      tx.insert_node(parent, index, std::move(node_out));
      tx.remove_node(use_nid);
    }
    r.nids.push_back(nid);
    ++r.groups;
  }
  r.ok = r.groups > 0;
  return r;
}

ExpandBrushResult expand_brush_strokes(Scene& scene, const std::vector<uint64_t>& nids, std::string_view label) {
  ExpandBrushResult r;
  std::vector<uint64_t> groups;
  for (uint64_t nid : nids)
    if (const Node* n = scene.find(nid)) collect_brush_groups(*n, groups);
  if (groups.empty()) return r;
  const std::string used_label = label.empty() ? std::string("Expand") : std::string(label);
  Transaction tx = scene.begin(used_label, false);
  ExpandBrushResult done = expand_brush_groups(scene, tx, groups);
  // Returns the untouched r, so a caller sees ok false and an empty label.
  if (!done.ok || tx.changes().empty()) {
    scene.rollback(tx);
    return r;
  }
  tx.set_selection_after(done.nids);
  scene.commit(tx);
  done.label = used_label;
  return done;
}

// ---- definitions referenced by markup ---------------------------------------------

Node copy_for_defs(const Node& node) { return copy_rebuilt(node, "data-vxm-nid"); }

namespace {

// The local ids a text refers to, each once, in order of first appearance.
std::vector<std::string> referenced_ids(std::string_view text) {
  std::vector<std::pair<size_t, std::string>> found;
  for (size_t from = 0;;) {
    const size_t at = text.find("url(", from);
    if (at == std::string_view::npos) break;
    size_t i = at + 4;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) ++i;
    if (i < text.size() && text[i] == '#') {
      size_t e = ++i;
      while (e < text.size() && text[e] != '"' && text[e] != '\'' && text[e] != ')' &&
             !std::isspace(static_cast<unsigned char>(text[e])))
        ++e;
      found.emplace_back(at, std::string(text.substr(i, e - i)));
      i = e;
    }
    from = i;
  }
  // A second pass for quoted references such as href="#b". Its hits come after all the url( hits
  // in found, so sorting by position is needed to restore the order of appearance.
  for (size_t at = text.find('='); at != std::string_view::npos; at = text.find('=', at + 1)) {
    if (at + 2 >= text.size()) break;
    const char q = text[at + 1];
    if ((q != '"' && q != '\'') || text[at + 2] != '#') continue;
    size_t e = text.find(q, at + 3);
    if (e == std::string_view::npos) e = text.size();
    found.emplace_back(at, std::string(text.substr(at + 3, e - at - 3)));
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> ids;
  std::unordered_set<std::string> seen;
  for (auto& [pos, id] : found)
    if (!id.empty() && seen.insert(id).second) ids.push_back(std::move(id));
  return ids;
}

}  // namespace

std::string referenced_defs_markup(const Node& root, std::string_view markup, size_t budget) {
  std::string result;
  if (markup.empty()) return result;
  IdIndex index(root);
  std::vector<std::string> work{std::string(markup)};
  std::unordered_set<std::string> handled;
  // What the markup defines itself (a text on a path copied with its path)
  // is not copied again.
  for (size_t at = markup.find(" id="); at != std::string_view::npos; at = markup.find(" id=", at + 4)) {
    const size_t open = at + 4;
    if (open >= markup.size() || (markup[open] != '"' && markup[open] != '\'')) continue;
    const size_t close = markup.find(markup[open], open + 1);
    if (close == std::string_view::npos) break;
    handled.insert(std::string(markup.substr(open + 1, close - open - 1)));
  }
  // The drawing's own svg element is never a definition; a nested one a
  // use draws is.
  const Node* drawing = root.is_element() ? &root : nullptr;
  for (size_t i = 0; !drawing && i < root.children.size(); ++i)
    if (root.children[i].is_element()) drawing = &root.children[i];
  // work grows while it is being read, which gives the breadth-first order. The ids are owned
  // strings, so a reallocation of work does not affect them.
  for (size_t w = 0; w < work.size(); ++w) {
    const std::vector<std::string> ids = referenced_ids(work[w]);
    for (const std::string& id : ids) {
      // An id is marked before it is looked up, so one that is unknown or too large is not tried
      // again, and definitions that refer to each other do not loop.
      if (!handled.insert(id).second) continue;
      const Node* el = index.find(id);
      if (!el || el == drawing) continue;
      const std::string_view local = local_name(el->name);
      if (local == "defs") continue;
      std::string text = serialize(copy_for_defs(*el));
      // A piece that does not fit is skipped with its references, but later ones may still fit:
      // with budget 100 and 80 bytes used, 30 bytes are refused and a following 15 accepted.
      if (text.empty() || result.size() + text.size() > budget) continue;
      result += text;
      work.push_back(std::move(text));
    }
  }
  return result;
}

}  // namespace svgscene
