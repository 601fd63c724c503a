#include "scene/geometry/move.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "scene/core/attr_batch.h"
#include "scene/core/id_allocator.h"
#include "scene/core/prepare.h"
#include "scene/core/scene.h"
#include "scene/core/thread_crew.h"
#include "scene/core/writer.h"
#include "scene/geometry/aspect_ratio.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/lengths.h"
#include "scene/geometry/numfmt.h"
#include "scene/geometry/path_tokens.h"
#include "scene/geometry/presentation.h"
#include "scene/geometry/transform.h"

namespace svgscene {

namespace {

// The scene behind the transaction when it holds this root: its nid index
// spares a tree walk per lookup.
const Scene* scene_of(const Node& root, const Transaction& tx) {
  const Scene* s = tx.scene();
  return s && &s->root() == &root ? s : nullptr;
}

const Node* lookup(const Node& root, const Transaction& tx, uint64_t nid) {
  if (const Scene* s = scene_of(root, tx)) return s->find(nid);
  return root.find(nid);
}

// World matrix of the node, its own transform included. Climbs the scene's
// parent index for nodes near the top (the usual case, and cheap per node);
// deeper nodes take one walk of the tree instead.
Mat3 world_of(const Node& root, const Transaction& tx, uint64_t nid) {
  const Scene* s = scene_of(root, tx);
  if (s) {
    constexpr size_t kMaxClimb = 64;
    std::vector<const Node*> chain;
    uint64_t cur = nid;
    bool reached_top = false;
    while (chain.size() < kMaxClimb) {
      const Node* n = s->find(cur);
      if (!n) return {};
      chain.push_back(n);
      uint64_t parent = 0;
      size_t index = 0;
      if (!s->find_parent_and_index(cur, parent, index) || parent == root.nid) {
        reached_top = true;
        break;
      }
      cur = parent;
    }
    if (reached_top) {
      Mat3 m;
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) m = m * node_transform(**it);
      return m;
    }
  }
  return world_transform(root, nid);
}

// The nodes from the root down to the element of that nid, the root first
// (empty when it is not found): one walk of the tree.
std::vector<const Node*> path_to_element(const Node& root, uint64_t nid) {
  struct Frame {
    const Node* node;
    size_t depth;
  };
  std::vector<const Node*> path;
  std::vector<Frame> stack{{&root, 0}};
  while (!stack.empty()) {
    const Frame f = stack.back();
    stack.pop_back();
    path.resize(f.depth);
    path.push_back(f.node);
    if (f.node->nid == nid && f.node->is_element()) {
      return path;
    }
    for (size_t i = f.node->children.size(); i-- > 0;)
      if (f.node->children[i].is_element() || f.node->children[i].kind == NodeKind::Document)
        stack.push_back({&f.node->children[i], f.depth + 1});
  }
  return {};
}

// The element of that nid and its ancestors, nearest first, up to the
// outermost element (empty when it is not found): through the scene's parent
// index for nodes near the top, else one walk of the tree.
std::vector<const Node*> ancestry(const Node& root, const Transaction& tx, uint64_t nid) {
  std::vector<const Node*> out;
  if (const Scene* s = scene_of(root, tx)) {
    constexpr size_t kMaxClimb = 64;
    for (uint64_t cur = nid; out.size() < kMaxClimb;) {
      const Node* n = s->find(cur);
      if (!n) return {};
      if (n->is_element()) out.push_back(n);
      uint64_t parent = 0;
      size_t index = 0;
      if (!s->find_parent_and_index(cur, parent, index) || parent == root.nid) return out;
      cur = parent;
    }
    out.clear();
  }
  const std::vector<const Node*> path = path_to_element(root, nid);
  for (auto it = path.rbegin(); it != path.rend(); ++it)
    if ((*it)->is_element()) out.push_back(*it);
  return out;
}

// Sets a paint property of an element where it declares it: in its style
// when that declares the property, else in its attribute.
void set_declared(const Node& root, Transaction& tx, uint64_t nid, std::string_view name, const std::string& value) {
  const Node* el = lookup(root, tx, nid);
  if (!el) return;
  if (std::optional<DeclaredProperty> d = declared_property(*el, name); d && d->in_style) {
    std::string style = el->attr("style");
    if (set_style_declarations(style, name, value)) tx.set_attr(nid, "style", std::move(style));
    return;
  }
  tx.set_attr(nid, name, value);
}

// The element's own declaration of the paint property, when it has one other
// than "inherit": read from its style only when the style mentions the name.
std::optional<std::string> own_paint(const Node& el, std::string_view name) {
  const Attr* style = el.find_attr("style");
  std::optional<std::string> v;
  if (style && style->value.find(name) != std::string::npos) {
    if (std::optional<DeclaredProperty> d = declared_property(el, name)) v = std::move(d->value);
  } else if (const Attr* a = el.find_attr(name); a && a->hasValue && !a->value.empty()) {
    v = a->value;
  }
  if (v && trim_lower(*v) == "inherit") v.reset();
  return v;
}

// The world delta through the inverse of the linear part of w.
void local_delta(const Mat3& w, double dx, double dy, double& lx, double& ly) {
  const double det = w.a * w.d - w.c * w.b;
  if (std::fabs(det) < 1e-12) {
    lx = dx;
    ly = dy;
    return;
  }
  lx = (w.d * dx - w.c * dy) / det;
  ly = (w.a * dy - w.b * dx) / det;
}

// Reads a whole value as a list of numbers (separators allowed around them).
bool number_list(std::string_view v, std::vector<double>& out) {
  out.clear();
  size_t i = 0;
  while (true) {
    size_t j = i;
    while (j < v.size() && (is_geom_space(v[j]) || v[j] == ',')) ++j;
    if (j >= v.size()) return !out.empty();
    double x = 0;
    if (!scan_number(v, i, x)) return false;
    out.push_back(x);
  }
}

bool single_number(std::string_view v, double& out) {
  std::vector<double> nums;
  if (!number_list(v, nums) || nums.size() != 1) return false;
  out = nums[0];
  return true;
}

// True when every named attribute is absent, empty or one plain number, so
// that rewriting it cannot drop a unit or a percentage.
bool plain_numbers(const Node& el, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    const Attr* a = el.find_attr(name);
    if (!a || a->value.empty()) continue;
    double v;
    if (!single_number(a->value, v)) return false;
  }
  return true;
}

// Same for attributes that may hold lists of numbers (text positions).
bool plain_number_lists(const Node& el, std::initializer_list<std::string_view> names) {
  std::vector<double> nums;
  for (std::string_view name : names) {
    const Attr* a = el.find_attr(name);
    if (!a || a->value.empty()) continue;
    if (!number_list(a->value, nums)) return false;
  }
  return true;
}

// Edits go to a Transaction, or to an AttrBatch of one (the same calls).
template <typename Edits>
void set_num(Edits& tx, uint64_t nid, std::string_view name, double v) {
  tx.set_attr(nid, name, fmt_num(v));
}

// One geometry attribute of a shape, read once: whether it is there, and its
// number as attr_num reads it.
struct PlainAttr {
  bool present = false;
  double num = 0;
  const Attr* attr = nullptr;  // where it was read: good until the element is edited
};

// Reads the attribute when it is absent, empty or one plain number with
// separators (spaces, commas) around it: what plain_numbers accepts, so that
// rewriting it cannot drop a unit or a percentage; false for any other value.
// The number is attr_num's: `def` when absent or empty, and also when a comma
// comes first, where attr_num reads no number.
bool read_plain(const Attr* a, double def, PlainAttr& out) {
  out.present = a != nullptr;
  out.num = def;
  out.attr = a;
  if (!a || a->value.empty()) return true;
  const std::string_view v = a->value;
  size_t i = 0;
  double x = 0;
  if (!scan_number(v, i, x)) return false;
  for (size_t j = i; j < v.size(); ++j)
    if (!is_geom_space(v[j]) && v[j] != ',') return false;
  size_t first = 0;
  while (first < v.size() && is_geom_space(v[first])) ++first;
  if (v[first] != ',') out.num = x;
  return true;
}

// read_plain of each of the names (numbers defaulting to 0), found in one pass.
template <size_t N>
bool read_plains(const Node& el, const std::string_view (&names)[N], PlainAttr (&out)[N]) {
  const Attr* found[N];
  find_attrs(el, names, found);
  for (size_t k = 0; k < N; ++k)
    if (!read_plain(found[k], 0, out[k])) return false;
  return true;
}

// Whether rewriting a present size attribute with its own number changes
// it (a bare attribute, or a number not written as set_num writes it): only
// then is it rewritten, an edit that leaves the text as it is being none.
// Asked before the element is edited.
bool renewal_changes(const PlainAttr& a) {
  if (!a.present) return false;
  if (!a.attr->hasValue) return true;
  // An empty text, or one whose fraction ends in a zero (as set_num writes
  // none outside exponent forms), is rewritten unread: a rewrite that leaves
  // the text as it was changes nothing either.
  const std::string& v = a.attr->value;
  if (v.empty() || (v.back() == '0' && v.find('.') != std::string::npos)) return true;
  char text[kNumTextRoom];
  return std::string_view(text, write_num(text, a.num)) != a.attr->value;
}

// Writes "x,y " for each pair of numbers of a points list mapped by map
// (taking x, y, giving them as written); false when the list holds no pair
// (parse_points' reading: a number left without its partner, and anything
// after it, are dropped). What follows the last whole pair (an odd number, a
// word) stays as written: readers draw up to it, or nothing, as they did.
template <class Map>
bool mapped_points(std::string_view t, Map map, std::string& out) {
  out.reserve(t.size() + t.size() / 4 + 8);
  char text[2 * kNumTextRoom + 2];
  size_t i = 0, pairs_end = 0;
  bool any = false;
  while (true) {
    double x = 0, y = 0;
    if (!scan_number(t, i, x) || !scan_number(t, i, y)) break;
    pairs_end = i;
    map(x, y);
    char* at = text;
    at += write_num(at, x);
    *at++ = ',';
    at += write_num(at, y);
    *at++ = ' ';
    out.append(text, size_t(at - text));
    any = true;
  }
  const std::string_view tail = t.substr(pairs_end);
  if (tail.find_first_not_of(" \t\r\n,") != std::string_view::npos) out.append(tail);
  return any;
}

// A points list moved by (lx, ly).
bool moved_points(std::string_view t, double lx, double ly, std::string& out) {
  return mapped_points(
      t,
      [&](double& x, double& y) {
        x = sum_without_noise(x, lx);
        y = sum_without_noise(y, ly);
      },
      out);
}

// A points list scaled by (sx, sy), then shifted by (ex, ey).
bool scaled_points(std::string_view t, double sx, double sy, double ex, double ey, std::string& out) {
  return mapped_points(
      t,
      [&](double& x, double& y) {
        x = sx * x + ex;
        y = sy * y + ey;
      },
      out);
}

bool clip_or_mask_target_exists(const Node& root, std::string_view value) {
  size_t at = 0;
  while ((at = value.find("url(", at)) != std::string_view::npos) {
    size_t i = at + 4;
    at = i;
    while (i < value.size() && is_geom_space(value[i])) ++i;
    if (i < value.size() && (value[i] == '\'' || value[i] == '"')) ++i;
    if (i >= value.size() || value[i] != '#') continue;
    ++i;
    size_t e = i;
    while (e < value.size() && !is_geom_space(value[e]) && value[e] != '\'' && value[e] != '"' && value[e] != ')') ++e;
    if (e == i) continue;
    if (find_by_id(root, value.substr(i, e - i))) return true;
  }
  return false;
}

template <typename Edits>
void shift_attr_in(Edits& tx, const Node& el, uint64_t nid, std::string_view name, double delta) {
  const Attr* a = el.find_attr(name);
  if (!a || !a->hasValue) return;
  std::vector<double> nums;
  if (number_list(a->value, nums) && nums.size() > 1) {
    std::string s;
    for (size_t i = 0; i < nums.size(); ++i) {
      if (i) s += ' ';
      append_num(s, sum_without_noise(nums[i], delta));
    }
    tx.set_attr(nid, name, std::move(s));
    return;
  }
  set_num(tx, nid, name, sum_without_noise(el.attr_num(name, 0), delta));
}

// What the lengths of a text's positions refer to, where the move can
// read them as readers do: the nearest viewport's size (a viewBox, else a
// width and height in user units) and the element's font size (given in
// user units on it or an ancestor, or as a percentage or ems of a known
// one). Unknown ones stay at 0.
struct PositionBasis {
  double width = 0, height = 0;
  double fontSize = 0;
};

// The font size an element gives its content from its parent's (0 when
// unknown): its own "font-size" when that is in user units, or of a known
// parent's size; unknown for any other value or a style that sets fonts.
double own_font_size(const Node& el, double parent) {
  if (const Attr* style = el.find_attr("style"); style && style->value.find("font") != std::string::npos) return 0;
  const Attr* a = el.find_attr("font-size");
  if (!a) return parent;
  double v = 0;
  const int relative = length_relativity(a->value);
  if (relative == 0) {
    LengthBasis none;
    return read_length(a->value, LengthAxis::Y, none, v) && v > 0 ? v : 0;
  }
  if (parent <= 0 || (relative != kLengthOfViewport && relative != kLengthOfFont)) return 0;
  // A percentage or ems of the parent's size (other font units are not read alike).
  std::string_view t = a->value;
  while (!t.empty() && is_geom_space(t.back())) t.remove_suffix(1);
  if (relative == kLengthOfFont && !(t.size() > 2 && (t.ends_with("em") || t.ends_with("EM")))) return 0;
  LengthBasis b;
  b.viewportWidth = b.viewportHeight = parent;
  b.fontSize = parent;
  return read_length(a->value, LengthAxis::X, b, v) && v > 0 ? v : 0;
}

// The viewport an svg element sets up: its viewBox's size, else its width
// and height in user units; false when neither tells.
bool viewport_of(const Node& svg, double& w, double& h) {
  std::vector<double> box;
  if (const Attr* vb = svg.find_attr("viewBox"); vb && number_list(vb->value, box)) {
    if (box.size() == 4 && box[2] > 0 && box[3] > 0) {
      w = box[2];
      h = box[3];
      return true;
    }
    return false;
  }
  const Attr* aw = svg.find_attr("width");
  const Attr* ah = svg.find_attr("height");
  if (!aw || !ah || length_relativity(aw->value) != 0 || length_relativity(ah->value) != 0) return false;
  LengthBasis none;
  return read_length(aw->value, LengthAxis::X, none, w) && read_length(ah->value, LengthAxis::Y, none, h) && w > 0 &&
         h > 0;
}

// The basis of the element of that nid, from the path down to it; false
// when it is not found.
bool position_basis(const Node& root, uint64_t nid, PositionBasis& out) {
  const std::vector<const Node*> path = path_to_element(root, nid);
  for (const Node* n : path) {
    if (!n->is_element()) continue;
    if (n->tag == kTagSvg && !viewport_of(*n, out.width, out.height)) out.width = out.height = 0;
    out.fontSize = own_font_size(*n, out.fontSize);
  }
  return !path.empty();
}

// A text position list (x or y of a text or tspan) in user units: each item
// a number, alone or with an absolute unit, a percentage of the viewport's
// width (x) or height (y), or ems of the element's font size, where the
// basis knows them. False when an item is anything else (font units other
// than em, which readers measure differently, viewport units, a reference
// unknown): the move then goes through the transform, which readers read alike.
bool position_list(std::string_view v, LengthAxis axis, const PositionBasis& basis, std::vector<double>& out) {
  out.clear();
  LengthBasis b;
  b.viewportWidth = basis.width;
  b.viewportHeight = basis.height;
  b.fontSize = basis.fontSize;
  size_t i = 0;
  while (true) {
    while (i < v.size() && (is_geom_space(v[i]) || v[i] == ',')) ++i;
    if (i >= v.size()) return !out.empty();
    size_t e = i;
    while (e < v.size() && !is_geom_space(v[e]) && v[e] != ',') ++e;
    const std::string_view item = v.substr(i, e - i);
    i = e;
    const int relative = length_relativity(item);
    if (relative == kLengthOfRoot) return false;
    if (relative == kLengthOfViewport && (basis.width <= 0 || basis.height <= 0)) return false;
    if (relative == kLengthOfFont) {
      const std::string_view unit = item.substr(item.size() - 2);
      if (basis.fontSize <= 0 || !(unit == "em" || unit == "EM" || unit == "Em" || unit == "eM")) return false;
    }
    double x = 0;
    if (!read_length(item, axis, b, x)) return false;
    out.push_back(x);
  }
}

// The moved text of a position list: each of its numbers shifted.
std::string shifted_list(const std::vector<double>& nums, double delta) {
  std::string s;
  for (size_t i = 0; i < nums.size(); ++i) {
    if (i) s += ' ';
    append_num(s, sum_without_noise(nums[i], delta));
  }
  return s;
}

// The positions of a text and the tspans in it, as a move rewrites them:
// for each element and axis that moves, the attribute's new text (or, for a
// text without one, the delta itself). False when one of them cannot be
// read as readers read it: nothing is then rewritten.
struct PositionEdit {
  uint64_t nid;
  std::string_view name;
  std::string value;
};
bool plan_text_positions(const Node& root, const Node& text, uint64_t nid, double lx, double ly,
                         std::vector<PositionEdit>& out) {
  // Plain numbers need no basis: it is looked up only when a unit moves.
  auto is_tspan = [](const Node& c) { return c.is_element() && local_name(c.name) == "tspan"; };
  bool units = false;
  {
    std::vector<const Node*> stack{&text};
    std::vector<double> nums;
    while (!stack.empty() && !units) {
      const Node* n = stack.back();
      stack.pop_back();
      for (auto [name, delta] : {std::pair<std::string_view, double>{"x", lx}, {"y", ly}})
        if (const Attr* a = n->find_attr(name); a && delta != 0 && !number_list(a->value, nums)) units = true;
      for (const Node& c : n->children)
        if (is_tspan(c)) stack.push_back(&c);
    }
  }
  PositionBasis basis;
  if (units && !position_basis(root, nid, basis)) return false;
  struct Item {
    const Node* node;
    uint64_t nid;
    double fontSize;
  };
  std::vector<Item> stack{{&text, nid, basis.fontSize}};
  while (!stack.empty()) {
    const Item it = stack.back();
    stack.pop_back();
    const Node& n = *it.node;
    for (auto [name, delta, axis] : {std::tuple<std::string_view, double, LengthAxis>{"x", lx, LengthAxis::X},
                                     {"y", ly, LengthAxis::Y}}) {
      const Attr* a = n.find_attr(name);
      if (!a) {
        // A text without the coordinate stands at 0: it gets one. A tspan
        // without one follows the text before it and keeps doing so.
        if (&n == &text && delta != 0) out.push_back({it.nid, name, fmt_num(delta)});
        continue;
      }
      std::vector<double> nums;
      if (number_list(a->value, nums)) {
        // Plain numbers: a single one is written afresh, a list only when it moves.
        if (nums.size() == 1) out.push_back({it.nid, name, fmt_num(sum_without_noise(nums[0], delta))});
        else if (delta != 0) out.push_back({it.nid, name, shifted_list(nums, delta)});
        continue;
      }
      if (delta == 0) continue;
      PositionBasis own = basis;
      own.fontSize = it.fontSize;
      if (!position_list(a->value, axis, own, nums)) return false;
      out.push_back({it.nid, name, shifted_list(nums, delta)});
    }
    for (const Node& c : n.children)
      if (is_tspan(c)) stack.push_back({&c, c.nid, units ? own_font_size(c, it.fontSize) : 0});
  }
  return true;
}

bool marked_transform_only(const Node& el) {
  static constexpr std::string_view kNames[] = {"data-idml-self", "data-pdf-oid"};
  const Attr* found[2];
  find_attrs(el, kNames, found);
  return found[0] || found[1];
}

// is_transform_only, also telling (when `marked` is given and the answer is
// false) whether an element below the top is marked to move through its
// transform only: one pass over each element's attributes finds the four
// names.
bool transform_only_scan(const Node& root, const Node& el, bool* marked) {
  if (marked_transform_only(el)) return true;
  if (marked) *marked = false;
  std::vector<const Node*> stack{&el};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->is_element()) {
      // A filter's region and its primitives (noise, lights, images) lie in
      // user space as clip paths and masks do: rewriting the geometry would
      // leave the effect where it was.
      static constexpr std::string_view kNames[] = {"clip-path", "mask",  "data-idml-self",
                                                    "data-pdf-oid", "filter", "style"};
      const Attr* found[6];
      find_attrs(*n, kNames, found);
      for (size_t i : {0, 1, 4}) {
        // One its style declares wins over the attribute.
        if (found[5] && found[5]->value.find(kNames[i]) != std::string::npos) {
          const std::optional<DeclaredProperty> d = declared_property(*n, kNames[i]);
          if (d && clip_or_mask_target_exists(root, d->value)) return true;
        } else if (found[i] && clip_or_mask_target_exists(root, found[i]->value)) {
          return true;
        }
      }
      if (marked && (found[2] || found[3])) *marked = true;
    }
    for (const Node& c : n->children) stack.push_back(&c);
  }
  return false;
}

// Walks a group's element children (groups through, without recursion) and
// hands each other element with its world matrix to leaf; collects the moved
// and fallback nids. A group none of whose descendants moved falls back
// itself, after them. Leaves only edit attributes, so the walked nodes stay
// where they are.
// note_fills: the moved elements that fill with a "url(" reference are also
// listed in `filled`, read while each is at hand.
// el is the top's node (null when none has its nid); world_of_top() gives
// its world matrix, asked only when it is walked.
template <typename World, typename Leaf>
MoveResult bake_walk(const Node& root, const Node* el, uint64_t top, World&& world_of_top, bool note_fills,
                     Leaf&& leaf) {
  MoveResult r;
  bool marked_below = true;
  // Text on a path goes where its path goes, its effects with it: moved by
  // its transform as well, it would move twice.
  const bool on_path = el && el->tag == kTagText && text_path_target(root, *el);
  if (!el || !el->is_element() || (transform_only_scan(root, *el, &marked_below) && !on_path)) {
    r.fallback.push_back(top);
    return r;
  }
  struct Frame {
    const Node* node;
    size_t next;
    Mat3 world;
    size_t moved_before;
  };
  std::vector<Frame> stack;
  auto visit = [&](const Node* n, const Mat3& world) {
    if (n->tag == kTagG) {
      stack.push_back({n, 0, world, r.moved.size()});
    } else if (leaf(n, n->nid, world)) {
      r.moved.push_back(n->nid);
      if (note_fills)
        if (std::string id = url_ref_id(n->attr("fill")); !id.empty()) r.filled.emplace_back(n->nid, std::move(id));
    } else {
      r.fallback.push_back(n->nid);
    }
  };
  visit(el, world_of_top());
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next >= f.node->children.size()) {
      if (r.moved.size() == f.moved_before) r.fallback.push_back(f.node->nid);
      stack.pop_back();
      continue;
    }
    const Node* n = &f.node->children[f.next++];
    if (!n->is_element()) continue;
    // Clip and mask references below the top were checked with it.
    if (marked_below && marked_transform_only(*n)) {
      r.fallback.push_back(n->nid);
      continue;
    }
    const Mat3 world = f.world * node_transform(*n);
    visit(n, world);  // may grow the stack: f is not used after this
  }
  return r;
}

// bake_walk from the node of the top's nid, its world matrix read as it is
// walked.
template <typename Leaf>
MoveResult bake_tree(const Node& root, const Transaction& tx, uint64_t top, bool note_fills, Leaf&& leaf) {
  return bake_walk(root, lookup(root, tx, top), top, [&] { return world_of(root, tx, top); }, note_fills,
                   std::forward<Leaf>(leaf));
}

}  // namespace

bool is_transform_only(const Node& root, const Node& el) { return transform_only_scan(root, el, nullptr); }

bool is_transform_only_nid(const Node& root, uint64_t nid) {
  const Node* n = root.find(nid);
  return n && n->is_element() && is_transform_only(root, *n);
}

void shift_attr(Transaction& tx, const Node& el, uint64_t nid, std::string_view name, double delta) {
  shift_attr_in(tx, el, nid, name, delta);
}

namespace {

// Rewrites one non-group element for a move; false when it must fall back.
// (holds_text_path: move.h.)
template <typename Edits>
bool move_leaf(const Node& root, Edits& tx, const Node* el, uint64_t nid, const Mat3& world, double dx, double dy) {
  double lx, ly;
  local_delta(world, dx, dy, lx, ly);
  if (is_huge_geometry(*el)) return false;
  switch (el->tag) {
    case kTagPath: {
      std::string d = translate_d(el->attr("d"), lx, ly);
      if (d.empty()) return false;
      tx.set_attr(nid, "d", std::move(d));
      break;
    }
    case kTagRect:
    case kTagImage: {
      static constexpr std::string_view kNames[] = {"x", "y", "width", "height"};
      PlainAttr a[4];
      if (!read_plains(*el, kNames, a)) return false;
      const bool renew_w = renewal_changes(a[2]), renew_h = renewal_changes(a[3]);
      set_num(tx, nid, "x", sum_without_noise(a[0].num, lx));
      set_num(tx, nid, "y", sum_without_noise(a[1].num, ly));
      if (renew_w) set_num(tx, nid, "width", a[2].num);
      if (renew_h) set_num(tx, nid, "height", a[3].num);
      break;
    }
    case kTagCircle:
    case kTagEllipse: {
      static constexpr std::string_view kNames[] = {"cx", "cy", "r", "rx", "ry"};
      PlainAttr a[5];
      if (!read_plains(*el, kNames, a)) return false;
      const bool circle = el->tag == kTagCircle;
      const bool renew_a = renewal_changes(a[circle ? 2 : 3]), renew_b = !circle && renewal_changes(a[4]);
      set_num(tx, nid, "cx", sum_without_noise(a[0].num, lx));
      set_num(tx, nid, "cy", sum_without_noise(a[1].num, ly));
      if (circle) {
        if (renew_a) set_num(tx, nid, "r", a[2].num);
      } else {
        if (renew_a) set_num(tx, nid, "rx", a[3].num);
        if (renew_b) set_num(tx, nid, "ry", a[4].num);
      }
      break;
    }
    case kTagLine: {
      static constexpr std::string_view kNames[] = {"x1", "y1", "x2", "y2"};
      PlainAttr a[4];
      if (!read_plains(*el, kNames, a)) return false;
      set_num(tx, nid, "x1", sum_without_noise(a[0].num, lx));
      set_num(tx, nid, "y1", sum_without_noise(a[1].num, ly));
      set_num(tx, nid, "x2", sum_without_noise(a[2].num, lx));
      set_num(tx, nid, "y2", sum_without_noise(a[3].num, ly));
      break;
    }
    case kTagPolyline:
    case kTagPolygon: {
      std::string points;
      if (!moved_points(el->attr("points"), lx, ly, points)) return false;
      tx.set_attr(nid, "points", std::move(points));
      break;
    }
    case kTagText:
    case kTagTspan:
    case kTagUse:
    case kTagSvg:
      // A nested viewport moves by its x and y, as a use does: readers that
      // take no transform on it would leave it where it stood.
      // Text on a path is placed by its path, which moves in its stead
      // (translate_partners): its x and y would shift it along the path in
      // other readers, and past the path's end.
      // On a path that names no element of the drawing there is none to move
      // in its stead: it moves by its transform.
      if (el->tag == kTagText && holds_text_path(*el)) return text_path_target(root, *el) != nullptr;
      if (el->tag == kTagText) {
        // Its tspans' positions move with it, each in user units.
        std::vector<PositionEdit> edits;
        if (!plan_text_positions(root, *el, nid, lx, ly, edits)) return false;
        for (PositionEdit& e : edits) tx.set_attr(e.nid, e.name, std::move(e.value));
        break;
      }
      if (!plain_number_lists(*el, {"x", "y"})) return false;
      for (auto [name, delta] : {std::pair<std::string_view, double>{"x", lx}, {"y", ly}}) {
        // A use or viewport without the coordinate stands at 0: it gets one. A
        // tspan without one follows the text before it and keeps doing so.
        if (!el->find_attr(name) && el->tag != kTagTspan) {
          if (delta != 0) set_num(tx, nid, name, delta);
        } else {
          shift_attr_in(tx, *el, nid, name, delta);
        }
      }
      break;
    default:
      return false;
  }
  return true;
}

}  // namespace

bool holds_text_path(const Node& text) {
  for (const Node& c : text.children)
    if (c.is_element()) return local_name(c.name) == "textPath";
  return false;
}

const Node* text_path_target(const Node& root, const Node& text) {
  if (!holds_text_path(text)) return nullptr;
  for (const Node& c : text.children) {
    if (!c.is_element()) continue;
    std::string_view ref = c.href();
    if (ref.size() < 2 || ref.front() != '#') return nullptr;
    return find_by_id(root, ref.substr(1));
  }
  return nullptr;
}

std::vector<const Node*> text_path_targets(const Node& root, const Node& text) {
  std::vector<const Node*> out;
  if (!holds_text_path(text)) return out;
  for (const Node& c : text.children) {
    if (!c.is_element() || local_name(c.name) != "textPath") continue;
    std::string_view ref = c.href();
    if (ref.size() < 2 || ref.front() != '#') continue;
    const Node* target = find_by_id(root, ref.substr(1));
    if (target && std::find(out.begin(), out.end(), target) == out.end()) out.push_back(target);
  }
  return out;
}

void add_text_path_targets(const Node& root, std::vector<uint64_t>& nids) {
  std::unordered_set<uint64_t> listed(nids.begin(), nids.end());
  const size_t count = nids.size();
  for (size_t i = 0; i < count; ++i) {
    const Node* n = root.find(nids[i]);
    if (!n) continue;
    // The texts at or below the listed node.
    std::vector<const Node*> stack{n};
    while (!stack.empty()) {
      const Node* e = stack.back();
      stack.pop_back();
      if (e->tag == kTagText) {
        const Node* target = text_path_target(root, *e);
        if (target && target->nid != 0 && listed.insert(target->nid).second) nids.push_back(target->nid);
        continue;
      }
      for (const Node& c : e->children)
        if (c.is_element()) stack.push_back(&c);
    }
  }
  // A target inside another listed element's subtree moves with it.
  std::vector<uint64_t> kept;
  kept.reserve(nids.size());
  for (size_t i = 0; i < nids.size(); ++i) {
    bool inside = false;
    if (i >= count)
      for (size_t k = 0; k < nids.size() && !inside; ++k) {
        if (k == i) continue;
        const Node* top = root.find(nids[k]);
        inside = top && top->tag != kTagDefs && top->nid != nids[i] && top->find(nids[i]) != nullptr;
      }
    if (!inside) kept.push_back(nids[i]);
  }
  nids = std::move(kept);
}

MoveResult translate_node(const Node& root, Transaction& tx, uint64_t nid, double dx, double dy) {
  return bake_tree(root, tx, nid, true, [&](const Node* el, uint64_t id, const Mat3& world) {
    return move_leaf(root, tx, el, id, world, dx, dy);
  });
}

namespace {

// translate_edit_bound, its count stopping once it reaches `limit`.
size_t edit_bound_upto(const Node& top, size_t limit) {
  size_t edits = 0;
  std::vector<const Node*> stack{&top};
  while (!stack.empty() && edits < limit) {
    const Node* n = stack.back();
    stack.pop_back();
    switch (n->tag) {
      case kTagG:
      case kTagText:
        if (n->tag == kTagText) edits += 2;
        for (const Node& c : n->children)
          if (c.is_element()) stack.push_back(&c);
        break;
      case kTagRect:
      case kTagImage:
      case kTagEllipse:
      case kTagLine:
        edits += 4;
        break;
      case kTagCircle:
        edits += 3;
        break;
      case kTagTspan:
      case kTagUse:
        edits += 2;
        break;
      default:
        edits += 1;
    }
  }
  return edits;
}

}  // namespace

size_t translate_edit_bound(const Node& top) { return edit_bound_upto(top, SIZE_MAX); }

MoveResult translate_node(const Node& root, AttrBatch& batch, uint64_t nid, double dx, double dy) {
  return bake_tree(root, batch.transaction(), nid, true, [&](const Node* el, uint64_t id, const Mat3& world) {
    return move_leaf(root, batch, el, id, world, dx, dy);
  });
}

namespace detail {
MovePlanning g_move_planning = MovePlanning::Auto;
}  // namespace detail

namespace {

// Edits kept in a list instead of made.
struct EditRecorder {
  std::vector<PlannedEdit>& out;
  void set_attr(uint64_t nid, std::string_view name, std::optional<std::string> value) {
    out.push_back({nid, name, std::move(value)});
  }
};

// Below this many elements, or this many edits in all, a move is planned
// on the caller's thread: waking the threads costs more than they save.
constexpr size_t kPlanMinElements = 8;
constexpr size_t kPlanMinEdits = 2000;
// The caller's share of a plan (each element's lookup, world matrix and
// ancestors, the checks) is about what moving one shape costs: elements
// of a few edits each (10,000 shapes selected one by one) are moved on the
// caller's thread. The first kPlanSample elements tell: fewer than
// kPlanMinEditsEach edits each on average, and none is planned.
constexpr size_t kPlanSample = 32;
constexpr size_t kPlanMinEditsEach = 16;
// Lanes a plan runs on (the caller's among them), as far as the cores go.
constexpr size_t kPlanMaxLanes = 12;

size_t plan_cores() {
  static const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return cores;
}

// The threads that plan moves beside the calling one, one for each lane
// beside the caller's as far as the cores go (see ThreadCrew): one plan at
// a time uses them; another, on another thread, finds them busy.
ThreadCrew& plan_crew() {
  static ThreadCrew crew(std::max<size_t>(1, std::min(plan_cores(), kPlanMaxLanes) - 1));
  return crew;
}

// The nids of every node of the subtree, sorted.
void subtree_nids(const Node& top, std::vector<uint64_t>& out) {
  out.clear();
  std::vector<const Node*> stack{&top};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    out.push_back(n->nid);
    for (const Node& c : n->children) stack.push_back(&c);
  }
  std::sort(out.begin(), out.end());
}

// True when no nid is in two of the sorted lists, nor twice in one, nor
// among `others`.
bool nids_apart(const std::vector<std::vector<uint64_t>>& lists, const std::vector<uint64_t>& others) {
  // Subtrees numbered in turn hold runs of nids that do not overlap: then
  // the runs, ordered by their first nids, settle it.
  std::vector<size_t> order;
  order.reserve(lists.size());
  for (size_t i = 0; i < lists.size(); ++i)
    if (!lists[i].empty()) order.push_back(i);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return lists[a].front() < lists[b].front(); });
  bool runs_apart = true;
  for (size_t k = 1; k < order.size() && runs_apart; ++k)
    runs_apart = lists[order[k - 1]].back() < lists[order[k]].front();
  std::vector<uint64_t> all;
  if (!runs_apart) {
    for (const std::vector<uint64_t>& l : lists) all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
  }
  auto holds = [&](uint64_t nid) {
    if (!runs_apart) return std::binary_search(all.begin(), all.end(), nid);
    auto it = std::upper_bound(order.begin(), order.end(), nid,
                               [&](uint64_t v, size_t i) { return v < lists[i].front(); });
    if (it == order.begin()) return false;
    const std::vector<uint64_t>& l = lists[*(it - 1)];
    return std::binary_search(l.begin(), l.end(), nid);
  };
  for (uint64_t nid : others)
    if (holds(nid)) return false;
  if (!runs_apart) return std::adjacent_find(all.begin(), all.end()) == all.end();
  for (const std::vector<uint64_t>& l : lists)
    if (std::adjacent_find(l.begin(), l.end()) != l.end()) return false;
  return true;
}

}  // namespace

bool plan_translates(const Node& root, const Transaction& tx, const std::vector<uint64_t>& nids, double dx,
                     double dy, std::vector<PlannedMove>& out) {
  out.clear();
  const detail::MovePlanning road = detail::g_move_planning;
  if (road == detail::MovePlanning::Serial) return false;
  const bool forced = road == detail::MovePlanning::Threads;
  const size_t lanes = forced ? std::max<size_t>(2, std::min(plan_cores(), kPlanMaxLanes))
                              : std::min(plan_cores(), kPlanMaxLanes);
  if (!forced && (nids.size() < kPlanMinElements || lanes < 3)) return false;
  const Scene* scene = scene_of(root, tx);
  if (!scene || nids.empty()) return false;
  if (!forced) {
    const size_t sample = std::min(nids.size(), kPlanSample);
    const size_t want = sample * kPlanMinEditsEach;
    size_t sampled = 0;
    for (size_t i = 0; i < sample && sampled < want; ++i)
      if (const Node* n = lookup(root, tx, nids[i])) sampled += edit_bound_upto(*n, want - sampled);
    if (sampled < want) return false;
  }

  // Each element's node, and its world matrix as its move would read it:
  // the edits of the others never reach their ancestors (checked below).
  const size_t count = nids.size();
  std::vector<const Node*> nodes(count);
  std::vector<Mat3> worlds(count);
  size_t edits = 0;
  for (size_t i = 0; i < count; ++i) {
    nodes[i] = lookup(root, tx, nids[i]);
    if (!nodes[i] || !nodes[i]->is_element()) return false;
    if (!forced && edits < kPlanMinEdits) edits += edit_bound_upto(*nodes[i], kPlanMinEdits - edits);
  }
  if (!forced && edits < kPlanMinEdits) return false;

  // None inside another, none twice: the ancestors of each (a climb of the
  // scene's parent index) hold no listed nid. The check of the subtrees'
  // nids after the plans would find these too; here they cost no plan.
  std::unordered_set<uint64_t> listed(nids.begin(), nids.end());
  if (listed.size() != count) return false;
  std::unordered_set<uint64_t> ancestors;
  for (uint64_t nid : nids) {
    uint64_t cur = nid, parent = 0;
    size_t index = 0;
    while (scene->find_parent_and_index(cur, parent, index) && parent != root.nid) {
      if (listed.count(parent)) return false;
      if (!ancestors.insert(parent).second) break;  // the rest of the way is known
      cur = parent;
    }
  }
  for (size_t i = 0; i < count; ++i) worlds[i] = world_of(root, tx, nids[i]);

  std::vector<PlannedMove> plans(count);
  std::vector<std::vector<uint64_t>> subtree(count);
  std::vector<std::exception_ptr> failed(count);
  std::atomic<size_t> next{0};
  const std::function<void(size_t)> job = [&](size_t) {
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
      try {
        EditRecorder rec{plans[i].edits};
        plans[i].result = bake_walk(root, nodes[i], nids[i], [&] { return worlds[i]; }, true,
                                    [&](const Node* el, uint64_t id, const Mat3& world) {
                                      return move_leaf(root, rec, el, id, world, dx, dy);
                                    });
        subtree_nids(*nodes[i], subtree[i]);
      } catch (...) {
        failed[i] = std::current_exception();
      }
    }
  };
  if (!plan_crew().run(lanes, job)) return false;
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
  // An edit goes to the first node carrying its nid: with nids shared
  // between the subtrees, or with an ancestor, one element's edits could
  // reach what another's plan read.
  if (!nids_apart(subtree, std::vector<uint64_t>(ancestors.begin(), ancestors.end()))) return false;
  out = std::move(plans);
  return true;
}

namespace {

template <typename Edits>
void translate_by_transform_in(const Node& root, const Transaction& tx, Edits& edits, uint64_t nid, double dx,
                               double dy) {
  if (dx == 0 && dy == 0) return;
  const Node* el = lookup(root, tx, nid);
  if (!el || !el->is_element()) return;
  Mat3 parent_world;
  uint64_t parent = 0;
  size_t index = 0;
  bool found = false;
  if (const Scene* s = scene_of(root, tx)) {
    found = s->find_parent_and_index(nid, parent, index);
  } else if (const Node* p = vxm_find_parent(root, nid)) {
    found = true;
    parent = p->nid;
  }
  if (found && parent != root.nid) parent_world = world_of(root, tx, parent);
  double lx, ly;
  local_delta(parent_world, dx, dy, lx, ly);
  if (std::optional<std::string> style = style_with_translate(*el, lx, ly)) {
    edits.set_attr(nid, "style", std::move(*style));
    return;
  }
  // A transform in error is drawn as none: kept behind the move, it would
  // put the move in error too. A translate leading it takes the move.
  const std::string& old = el->attr("transform");
  const bool kept = !old.empty() && read_transform_attribute(old);
  edits.set_attr(nid, "transform", translate_before(kept ? std::string_view(old) : std::string_view(), lx, ly, &fmt_num));
}

}  // namespace

std::optional<std::string> style_with_transform_before(const Node& el, std::string_view transform) {
  std::string style = el.attr("style");
  if (style.empty()) return std::nullopt;
  const std::string old = inline_style_property(el, "transform");
  if (old.empty() || !parse_css_transform(old)) return std::nullopt;
  std::string t(transform);
  if (old != "none") append_transform(t, old);
  if (!set_style_declaration(style, "transform", t)) return std::nullopt;
  return style;
}

std::optional<std::string> style_with_translate(const Node& el, double lx, double ly) {
  std::string style = el.attr("style");
  if (style.empty()) return std::nullopt;
  const std::string old = inline_style_property(el, "transform");
  if (old.empty() || !parse_css_transform(old)) return std::nullopt;
  // A translate leading the declaration takes the move, as in the attribute.
  const std::string t = translate_before(old == "none" ? std::string_view() : std::string_view(old), lx, ly, &fmt_num,
                                         true);
  if (!set_style_declaration(style, "transform", t)) return std::nullopt;
  return style;
}

void translate_by_transform(const Node& root, Transaction& tx, uint64_t nid, double dx, double dy) {
  translate_by_transform_in(root, tx, tx, nid, dx, dy);
}

void translate_by_transform(const Node& root, AttrBatch& batch, uint64_t nid, double dx, double dy) {
  translate_by_transform_in(root, batch.transaction(), batch, nid, dx, dy);
}

std::string url_ref_id(std::string_view v) {
  if (!v.starts_with("url(")) return {};
  size_t hash = v.find('#');
  if (hash == std::string_view::npos) return {};
  size_t end = v.find(')', hash + 1);
  std::string_view id = v.substr(hash + 1, end == std::string_view::npos ? std::string_view::npos : end - hash - 1);
  while (!id.empty() && (id.back() == ' ' || id.back() == '"' || id.back() == '\'')) id.remove_suffix(1);
  return std::string(id);
}

void translate_paint_servers(const Node& root, Transaction& tx, const std::vector<uint64_t>& moved, double dx,
                             double dy) {
  if (moved.empty() || (dx == 0 && dy == 0)) return;
  std::vector<std::pair<uint64_t, std::string>> filled;
  for (uint64_t nid : moved) {
    const Node* el = lookup(root, tx, nid);
    if (!el || !el->is_element()) continue;
    std::string id = url_ref_id(el->attr("fill"));
    if (!id.empty()) filled.emplace_back(nid, std::move(id));
  }
  translate_paint_servers(root, tx, filled, moved, dx, dy);
}

void collect_paint_users(const Node& root, std::string_view id, std::vector<uint64_t>& out) {
  std::vector<const Node*> stack{&root};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->is_element())
      for (const char* property : {"fill", "stroke"})
        if (std::optional<std::string> own = own_paint(*n, property); own && url_ref_id(*own) == id) {
          out.push_back(n->nid);
          break;
        }
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(&*it);
  }
}

namespace {

bool is_gradient(const Node& n) { return n.tag == kTagLinearGradient || n.tag == kTagRadialGradient; }

// An attribute as a paint server has it: its own, or from the first server
// of its family (gradients, patterns) its href chain leads to that states
// it; "" when none does (a chain that loops ends where it does).
std::string chained_server_attr(const Node& root, const Node* server, std::string_view name) {
  const bool gradient = is_gradient(*server);
  std::vector<const Node*> seen;
  for (const Node* s = server; s && (gradient ? is_gradient(*s) : s->tag == kTagPattern) &&
                               std::find(seen.begin(), seen.end(), s) == seen.end() && seen.size() < 64;) {
    seen.push_back(s);
    if (const Attr* a = s->find_attr(name); a && a->hasValue) return a->value;
    const std::string& ref = s->href();
    if (ref.size() < 2 || ref.front() != '#') break;
    s = find_by_id(root, std::string_view(ref).substr(1));
  }
  return {};
}

// Points the references inside a server's copy that name the server itself
// (its href, paint within its content) at the copy, so the copy refers to
// itself as the server did.
void retarget_self_references(Node& n, std::string_view id, const std::string& fresh) {
  for (Attr& a : n.attrs) {
    if (local_name(a.name) == "href" && a.value.size() == id.size() + 1 && a.value.front() == '#' &&
        std::string_view(a.value).substr(1) == id)
      a.value = "#" + fresh;
    else if ((a.name == "fill" || a.name == "stroke") && url_ref_id(a.value) == id)
      a.value = "url(#" + fresh + ")";
    else
      continue;
    a.dirty = true;
  }
  for (Node& c : n.children)
    if (c.is_element()) retarget_self_references(c, id, fresh);
}

}  // namespace

namespace {

// The servers elements fill and stroke with as they draw: the ids their own
// declarations name, else their ancestors' (each ancestor read once, and
// an element's climb stopping at the first one read already).
class PaintRefs {
 public:
  using Refs = std::array<std::string, 2>;  // fill, stroke; "" for none
  PaintRefs(const Node& root, const Transaction& tx) : root_(root), tx_(tx), scene_(scene_of(root, tx)) {}
  const Refs& of(uint64_t nid) {
    static const Refs kNone;
    // The element and its ancestors not read yet, nearest first.
    std::vector<const Node*> fresh;
    const Refs* known = nullptr;
    bool climbed = false;
    if (scene_) {
      constexpr size_t kMaxClimb = 64;
      for (uint64_t cur = nid; fresh.size() < kMaxClimb;) {
        const Node* n = scene_->find(cur);
        if (!n) return kNone;
        if (auto it = memo_.find(n); it != memo_.end()) {
          known = &it->second;
          climbed = true;
          break;
        }
        if (n->is_element()) fresh.push_back(n);
        uint64_t parent = 0;
        size_t index = 0;
        if (!scene_->find_parent_and_index(cur, parent, index) || parent == root_.nid) {
          climbed = true;
          break;
        }
        cur = parent;
      }
    }
    if (!climbed) {
      fresh = ancestry(root_, tx_, nid);
      known = nullptr;
      size_t i = 0;
      while (i < fresh.size() && !memo_.count(fresh[i])) ++i;
      if (i < fresh.size()) known = &memo_.at(fresh[i]);
      fresh.resize(i);
    }
    if (fresh.empty()) return known ? *known : kNone;
    for (size_t k = fresh.size(); k-- > 0;) {
      Refs refs = k + 1 < fresh.size() ? memo_.at(fresh[k + 1]) : known ? *known : Refs{};
      for (int p = 0; p < 2; ++p)
        if (std::optional<std::string> own = own_paint(*fresh[k], p == 0 ? "fill" : "stroke")) refs[p] = url_ref_id(*own);
      memo_.emplace(fresh[k], std::move(refs));
    }
    return memo_.at(fresh.front());
  }

 private:
  const Node& root_;
  const Transaction& tx_;
  const Scene* scene_;
  std::unordered_map<const Node*, Refs> memo_;
};

// Whether every element that paints through the declarer's value of the
// property is listed: the declarer itself, or each shape below it that
// does not declare its own (one listed taking what lies below it along).
bool declaration_covered(const Node& declarer, std::string_view property, const std::unordered_set<uint64_t>& listed) {
  if (listed.count(declarer.nid)) return true;
  bool any = false;
  std::vector<const Node*> stack;
  for (const Node& c : declarer.children)
    if (c.is_element()) stack.push_back(&c);
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (listed.count(n->nid)) {
      any = true;
      continue;
    }
    if (own_paint(*n, property)) continue;
    if (n->tag >= kTagPath && n->tag <= kTagUse && n->tag != kTagTspan) return false;
    for (const Node& c : n->children)
      if (c.is_element()) stack.push_back(&c);
  }
  return any;
}

// The paint servers in user space (gradients always, patterns when
// `patterns` says) that the listed elements fill or stroke with, each given
// the transform `next` makes of its own (through its href chain too), with
// the first user's nid and whether the server's tile lies by the user's
// bounding box; none from `next` leaves it. A server other elements paint
// with too is copied for the listed ones first.
template <typename Next>
// origins: the edit next gives (its answer · t⁻¹) is one of the root's user
// space, which a server that turns about a "transform-origin" O takes
// outside it: O⁻¹ · edit · O goes before its transform.
void retransform_paint_servers(const Node& root, Transaction& tx, const std::vector<uint64_t>& nids, bool patterns,
                               Next&& next, bool origins = false) {
  struct Use {
    uint64_t nid;
    std::string id;
    const char* property;
  };
  std::vector<Use> uses;
  uses.reserve(nids.size());
  PaintRefs refs(root, tx);
  std::unordered_set<uint64_t> seen;
  for (uint64_t nid : nids) {
    // A use paints nothing itself: its content takes its fill and stroke and
    // draws in a space the edit already reaches, so its servers stay.
    const Node* el = lookup(root, tx, nid);
    if (!el || !el->is_element() || el->tag == kTagUse || !seen.insert(nid).second) continue;
    const PaintRefs::Refs& paints = refs.of(nid);
    for (int p = 0; p < 2; ++p)
      if (!paints[p].empty()) uses.push_back({nid, paints[p], p == 0 ? "fill" : "stroke"});
  }
  struct Server {
    uint64_t nid;
    std::string id;
    bool gradient;
    bool tile_moves;                // a pattern whose tile the element's bounding box places
    std::vector<const Use*> users;  // the listed elements' paints with it
    Mat3 transform;                 // its transform before the edit, through its href chain too
  };
  std::vector<Server> servers;
  // Many elements paint with the same few servers: each id is looked up once.
  std::unordered_map<std::string, const Node*> targets;
  for (const Use& use : uses) {
    const auto [known, fresh] = targets.try_emplace(use.id, nullptr);
    if (fresh) known->second = find_by_id(root, use.id);
    const Node* target = known->second;
    if (!target) continue;
    bool gradient = false, tile_moves = false;
    // Units as the server has them, through its href chain too.
    if (is_gradient(*target)) {
      if (chained_server_attr(root, target, "gradientUnits") != "userSpaceOnUse") continue;
      gradient = true;
    } else if (target->tag == kTagPattern && patterns) {
      tile_moves = chained_server_attr(root, target, "patternUnits") != "userSpaceOnUse";
    } else {
      continue;
    }
    auto it = std::find_if(servers.begin(), servers.end(), [&](const Server& s) { return s.nid == target->nid; });
    if (it != servers.end()) {
      it->users.push_back(&use);
      continue;
    }
    const Mat3 transform =
        parse_transform(chained_server_attr(root, target, gradient ? "gradientTransform" : "patternTransform"));
    servers.push_back({target->nid, use.id, gradient, tile_moves, {&use}, transform});
  }
  if (servers.empty()) return;
  const std::unordered_set<uint64_t> listed(seen.begin(), seen.end());
  IdAllocator ids(root);
  for (const Server& s : servers) {
    std::optional<Mat3> moved = next(s.transform, s.users.front()->nid, s.tile_moves);
    if (!moved) continue;
    const Node* server = lookup(root, tx, s.nid);
    if (!server) continue;
    if (std::vector<const Node*> chain; origins && node_chain(root, s.nid, chain))
      if (const std::optional<Point> o = transform_origin_point(chain, &root)) {
        Mat3 t_inverse;
        if (!s.transform.invert(t_inverse)) continue;
        moved = Mat3::translate(-o->x, -o->y) * *moved * t_inverse * Mat3::translate(o->x, o->y) * s.transform;
      }
    const char* attr = s.gradient ? "gradientTransform" : "patternTransform";
    const std::string value = matrix_to_attr(*moved);
    // Every element that declares this server for its fill or stroke.
    std::vector<std::pair<uint64_t, const char*>> declarers;
    std::vector<const Node*> stack{&root};
    while (!stack.empty()) {
      const Node* n = stack.back();
      stack.pop_back();
      if (n->is_element())
        for (const char* property : {"fill", "stroke"})
          if (std::optional<std::string> own = own_paint(*n, property); own && url_ref_id(*own) == s.id)
            declarers.emplace_back(n->nid, property);
      for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(&*it);
    }
    const bool all_listed = std::all_of(declarers.begin(), declarers.end(), [&](const auto& d) {
      const Node* n = lookup(root, tx, d.first);
      return n && declaration_covered(*n, d.second, listed);
    });
    if (all_listed) {
      tx.set_attr(s.nid, attr, value);
      continue;
    }
    uint64_t parent_nid = 0;
    size_t index = 0;
    if (!vxm_find_parent_and_index(root, s.nid, parent_nid, index)) continue;
    const std::string fresh = ids.next();
    Node copy = *server;
    vxm_clear_node_ids(copy);
    retarget_self_references(copy, s.id, fresh);
    put_attr(copy, "id", fresh);
    put_attr(copy, attr, value);
    if (tx.insert_node(parent_nid, index + 1, std::move(copy)) == 0) continue;
    for (const Use* u : s.users) set_declared(root, tx, u->nid, u->property, "url(#" + fresh + ")");
  }
}

}  // namespace

void translate_paint_servers(const Node& root, Transaction& tx,
                             const std::vector<std::pair<uint64_t, std::string>>& filled,
                             const std::vector<uint64_t>& stroked, double dx, double dy) {
  if ((filled.empty() && stroked.empty()) || (dx == 0 && dy == 0)) return;
  std::vector<uint64_t> nids;
  nids.reserve(filled.size() + stroked.size());
  for (const auto& f : filled) nids.push_back(f.first);
  nids.insert(nids.end(), stroked.begin(), stroked.end());
  retransform_paint_servers(root, tx, nids, true,
                            [&](const Mat3& t, uint64_t user, bool tile_moves) -> std::optional<Mat3> {
                              double lx, ly;
                              local_delta(world_of(root, tx, user), dx, dy, lx, ly);
                              if (lx == 0 && ly == 0) return std::nullopt;
                              // A tile placed by the element's bounding box moves
                              // with it, but in the space of the pattern's
                              // transform (user space, about a fixed origin): under
                              // anything but a translation it moves otherwise, and
                              // the transform is taken around the move.
                              if (!tile_moves) return Mat3::translate(lx, ly) * t;
                              if (t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1) return std::nullopt;
                              return Mat3::translate(lx, ly) * t * Mat3::translate(-lx, -ly);
                            });
}

namespace {
bool g_scale_strokes = true;
bool g_transform_pattern_tiles = false;
}  // namespace

void set_scale_strokes(bool on) { g_scale_strokes = on; }
bool scale_strokes() { return g_scale_strokes; }
void set_transform_pattern_tiles(bool on) { g_transform_pattern_tiles = on; }
bool transform_pattern_tiles() { return g_transform_pattern_tiles; }

namespace {

struct Computed;
std::optional<Computed> computed_inherited(const std::vector<const Node*>& chain, std::string_view name);
bool scales_evenly_only(const Node& root, const Transaction& tx, const Node& el, uint64_t nid);
bool marks_in_user_space(const Node& root, const Transaction& tx, const Node& el, uint64_t nid);

// Whether the element's style declares a geometry property (x, y, width,
// height, cx, cy, r, rx, ry), which readers of SVG 2 take over the attribute.
bool style_declares_geometry(const Node& el) {
  const Attr* style = el.find_attr("style");
  if (!style || style->value.find(':') == std::string::npos) return false;
  const std::string_view text = style->value;
  for (size_t i = 0; i <= text.size();) {
    const size_t end = css_declaration_end(text, i);
    const std::string_view piece = text.substr(i, end - i);
    i = end + 1;
    const size_t colon = piece.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string name = trim_lower(piece.substr(0, colon));
    for (std::string_view g : {"x", "y", "width", "height", "cx", "cy", "r", "rx", "ry"})
      if (name == g) return true;
  }
  return false;
}

// Bakes a scale into one non-group element; false when it must fall back.
bool scale_leaf(Transaction& tx, const Node* el, uint64_t nid, const Mat3& world, double sx, double sy, double px,
                double py) {
  if (el->has_attr("transform") || !world.is_identity()) return false;
  // Geometry its style declares wins over the attributes in readers that
  // take it there: rewriting the attributes would leave it as it was.
  if (style_declares_geometry(*el)) return false;
  const Mat3 m = Mat3::translate(px, py) * Mat3::scale(sx, sy) * Mat3::translate(-px, -py);
  const double ex = m.e, ey = m.f;
  auto num = [&](std::string_view name) { return el->attr_num(name, 0); };
  if (is_huge_geometry(*el)) return false;
  switch (el->tag) {
    case kTagPath: {
      std::string d = scale_d(el->attr("d"), m);
      if (d.empty()) return false;
      tx.set_attr(nid, "d", std::move(d));
      break;
    }
    case kTagRect:
    case kTagImage: {
      if (!plain_numbers(*el, {"x", "y", "width", "height", "rx", "ry"})) return false;
      const double w = num("width"), h = num("height");
      // The corners' radii scale with the sides; one radius given stands
      // for both, and scaled unevenly the other is written.
      const bool has_rx = !el->attr("rx").empty(), has_ry = !el->attr("ry").empty();
      const double rx = num("rx"), ry = num("ry");
      set_num(tx, nid, "x", sx * num("x") + ex + std::min(sx * w, 0.0));
      set_num(tx, nid, "y", sy * num("y") + ey + std::min(sy * h, 0.0));
      if (el->has_attr("width")) set_num(tx, nid, "width", std::fabs(sx * w));
      if (el->has_attr("height")) set_num(tx, nid, "height", std::fabs(sy * h));
      if (el->tag == kTagRect && (has_rx || has_ry)) {
        const bool uneven = std::fabs(sx) != std::fabs(sy);
        if (has_rx || uneven) set_num(tx, nid, "rx", std::fabs(sx) * (has_rx ? rx : ry));
        if (has_ry || uneven) set_num(tx, nid, "ry", std::fabs(sy) * (has_ry ? ry : rx));
      }
      break;
    }
    case kTagCircle: {
      if (!plain_numbers(*el, {"cx", "cy", "r"})) return false;
      // Scaled unevenly it is an ellipse: its transform takes the scale.
      if (std::fabs(std::fabs(sx) - std::fabs(sy)) > 1e-12 * std::max(std::fabs(sx), std::fabs(sy))) return false;
      const double rr = std::fabs(num("r") * sx);
      set_num(tx, nid, "cx", sx * num("cx") + ex);
      set_num(tx, nid, "cy", sy * num("cy") + ey);
      if (rr != 0) set_num(tx, nid, "r", rr);
      break;
    }
    case kTagEllipse: {
      if (!plain_numbers(*el, {"cx", "cy", "rx", "ry"})) return false;
      set_num(tx, nid, "cx", sx * num("cx") + ex);
      set_num(tx, nid, "cy", sy * num("cy") + ey);
      // One radius given stands for both (as a rect's corners): scaled
      // unevenly, the other is written.
      const bool has_rx = !el->attr("rx").empty(), has_ry = !el->attr("ry").empty();
      const bool uneven = std::fabs(sx) != std::fabs(sy);
      const double rx = num(has_rx ? "rx" : "ry"), ry = num(has_ry ? "ry" : "rx");
      if (has_rx || (uneven && has_ry)) set_num(tx, nid, "rx", std::fabs(sx * rx));
      if (has_ry || (uneven && has_rx)) set_num(tx, nid, "ry", std::fabs(sy * ry));
      break;
    }
    case kTagLine:
      if (!plain_numbers(*el, {"x1", "y1", "x2", "y2"})) return false;
      set_num(tx, nid, "x1", sx * num("x1") + ex);
      set_num(tx, nid, "y1", sy * num("y1") + ey);
      set_num(tx, nid, "x2", sx * num("x2") + ex);
      set_num(tx, nid, "y2", sy * num("y2") + ey);
      break;
    case kTagPolyline:
    case kTagPolygon: {
      std::string points;
      if (!scaled_points(el->attr("points"), sx, sy, ex, ey, points)) return false;
      tx.set_attr(nid, "points", std::move(points));
      break;
    }
    default:
      return false;
  }
  return true;
}

}  // namespace

namespace {

// Whether the element or one below it draws with a filter function whose
// lengths lie in its user space (blur, drop-shadow): the geometry rewritten
// for a scale would leave those lengths as they were.
bool filters_by_lengths_below(const Node& el) {
  std::vector<const Node*> stack{&el};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (!n->is_element()) continue;
    if (n->find_attr("filter") || (n->find_attr("style") && n->attr("style").find("filter") != std::string::npos))
      if (const std::optional<DeclaredProperty> d = declared_property(*n, "filter")) {
        const std::string v = trim_lower(d->value);
        if (v.find("blur(") != std::string::npos || v.find("drop-shadow(") != std::string::npos) return true;
      }
    for (const Node& c : n->children) stack.push_back(&c);
  }
  return false;
}

}  // namespace

MoveResult bake_scale(const Node& root, Transaction& tx, uint64_t nid, double sx, double sy, double px, double py) {
  if (const Node* el = lookup(root, tx, nid); el && el->is_element() && filters_by_lengths_below(*el)) {
    MoveResult whole;
    whole.fallback.push_back(nid);
    return whole;
  }
  const bool uneven = std::fabs(std::fabs(sx) - std::fabs(sy)) > 1e-12 * std::max(std::fabs(sx), std::fabs(sy));
  PaintRefs refs(root, tx);
  std::unordered_map<std::string, bool> box_tiles;
  // Whether the element paints with a pattern whose tile its bounding box
  // places but whose content lies in user space (or in a view box, or under
  // a pattern transform, which the box's move carries otherwise): its tiles
  // follow a rewritten box, its content would not scale with them.
  auto paints_with_box_tiles = [&](uint64_t id) {
    for (const std::string& ref : refs.of(id)) {
      if (ref.empty()) continue;
      const auto [known, fresh] = box_tiles.try_emplace(ref, false);
      if (fresh) {
        const Node* server = find_by_id(root, ref);
        known->second = server && server->tag == kTagPattern &&
                        chained_server_attr(root, server, "patternUnits") != "userSpaceOnUse" &&
                        (chained_server_attr(root, server, "patternContentUnits") != "objectBoundingBox" ||
                         !chained_server_attr(root, server, "viewBox").empty() ||
                         !parse_transform(chained_server_attr(root, server, "patternTransform")).is_identity());
      }
      if (known->second) return true;
    }
    return false;
  };
  return bake_tree(root, tx, nid, false,
                   [&](const Node* el, uint64_t id, const Mat3& world) {
                     // Scaled unevenly, a stroke, its markers and an image kept
                     // in its aspect change shape: only the transform draws
                     // them as the scale made by hand does.
                     if (uneven && scales_evenly_only(root, tx, *el, id)) return false;
                     // Markers drawn in user units keep their size by the
                     // geometry alone.
                     if (marks_in_user_space(root, tx, *el, id)) return false;
                     // With pattern tiles transformed, so is their content.
                     if (g_transform_pattern_tiles && paints_with_box_tiles(id)) return false;
                     return scale_leaf(tx, el, id, world, sx, sy, px, py);
                   });
}

namespace {

// An inherited property's value for the first element of the chain: the
// declaration of the nearest element that declares it ("inherit" passing
// it on), with that element's place in the chain; nothing when none does.
struct Computed {
  size_t depth = 0;
  std::string value;
};
std::optional<Computed> computed_inherited(const std::vector<const Node*>& chain, std::string_view name) {
  for (size_t i = 0; i < chain.size(); ++i) {
    std::optional<DeclaredProperty> d = declared_property(*chain[i], name);
    if (!d || trim_lower(d->value) == "inherit") continue;
    return Computed{i, std::move(d->value)};
  }
  return std::nullopt;
}

// Whether an element declares its font size (or fonts through its style).
// Whether the element draws something a geometry rewritten for an uneven
// scale would misdraw: a stroke that scales with it (the scale strokes option
// on, no non-scaling stroke), markers, an image fitted to its box in its own
// aspect.
bool scales_evenly_only(const Node& root, const Transaction& tx, const Node& el, uint64_t nid) {
  if (el.tag == kTagImage) {
    const std::optional<DeclaredProperty> ar = declared_property(el, "preserveAspectRatio");
    return !(ar && parse_preserve_aspect_ratio(ar->value).none);
  }
  std::vector<const Node*> chain = ancestry(root, tx, nid);
  if (chain.empty() || chain.front() != &el) chain = {&el};
  for (const char* marker : {"marker-start", "marker-mid", "marker-end"})
    if (const std::optional<Computed> m = computed_inherited(chain, marker); m && !url_ref_id(m->value).empty())
      return true;
  if (!scale_strokes()) return false;
  if (const std::optional<DeclaredProperty> effect = declared_property(el, "vector-effect");
      effect && trim_lower(effect->value) == "non-scaling-stroke")
    return false;
  const std::optional<Computed> paint = computed_inherited(chain, "stroke");
  return paint && trim_lower(paint->value) != "none";
}

// Whether the element draws a marker whose content lies in user units
// (markerUnits userSpaceOnUse), which a scale of the geometry leaves at its size.
bool marks_in_user_space(const Node& root, const Transaction& tx, const Node& el, uint64_t nid) {
  if (el.tag != kTagPath && el.tag != kTagLine && el.tag != kTagPolyline && el.tag != kTagPolygon) return false;
  std::vector<const Node*> chain;
  for (const char* marker : {"marker-start", "marker-mid", "marker-end"}) {
    if (chain.empty()) {
      chain = ancestry(root, tx, nid);
      if (chain.empty() || chain.front() != &el) chain = {&el};
    }
    const std::optional<Computed> m = computed_inherited(chain, marker);
    const std::string id = m ? url_ref_id(m->value) : std::string();
    if (id.empty()) continue;
    const Node* target = find_by_id(root, id);
    if (target && local_name(target->name) == "marker" && target->attr("markerUnits") == "userSpaceOnUse")
      return true;
  }
  return false;
}

bool declares_font(const Node& el) {
  if (el.find_attr("font-size")) return true;
  const Attr* style = el.find_attr("style");
  return style && style->value.find("font") != std::string::npos;
}

// A length list (one length, or the items of a dash array) with each length
// multiplied by the factor, its unit kept and the separators as written;
// false when an item reads as no length. Font-relative items of a value the
// element inherits are taken at the declaring element's font size when that
// differs from the element's own: as user units where both are known
// (`font_from`, the declarer's size, > 0), else the value is refused.
bool scaled_length_list(std::string_view v, double factor, bool fonts_differ, double font_from, std::string& out) {
  out.clear();
  size_t i = 0;
  bool any = false;
  while (i < v.size()) {
    if (is_geom_space(v[i]) || v[i] == ',') {
      out += v[i++];
      continue;
    }
    size_t e = i;
    while (e < v.size() && !is_geom_space(v[e]) && v[e] != ',') ++e;
    const std::string_view item = v.substr(i, e - i);
    size_t n = 0;
    double x = 0;
    LengthBasis basis;
    double ignored = 0;
    if (!scan_number(item, n, x) || !std::isfinite(x) || !read_length(item, LengthAxis::Diagonal, basis, ignored))
      return false;
    const std::string_view unit = item.substr(n);
    if (fonts_differ && (length_relativity(item) & kLengthOfFont)) {
      if (font_from <= 0) return false;
      basis.fontSize = font_from;
      double px = 0;
      if (!read_length(item, LengthAxis::Diagonal, basis, px)) return false;
      out += fmt_num(factor * px);
    } else {
      out += fmt_num(factor * x);
      out += unit;
    }
    any = true;
    i = e;
  }
  return any;
}

}  // namespace

void scale_stroke_widths(const Node& root, Transaction& tx, const std::vector<uint64_t>& nids, double factor) {
  if (!std::isfinite(factor) || std::fabs(factor - 1) < 1e-6) return;
  for (uint64_t nid : nids) {
    const Node* el = lookup(root, tx, nid);
    if (!el || !el->is_element()) continue;
    if (std::optional<DeclaredProperty> effect = declared_property(*el, "vector-effect");
        effect && trim_lower(effect->value) == "non-scaling-stroke")
      continue;
    // The stroke as the element draws it: its own declarations (in its
    // style, which wins, or its attributes), else its ancestors'.
    std::vector<const Node*> chain = ancestry(root, tx, nid);
    if (chain.empty() || chain.front() != el) chain = {el};
    const std::optional<DeclaredProperty> own = declared_property(*el, "stroke-width");
    const std::optional<Computed> paint = computed_inherited(chain, "stroke");
    bool stroked = paint && trim_lower(paint->value) != "none";
    // Markers drawn in stroke widths scale with the width, stroked or not.
    for (const char* marker : {"marker-start", "marker-mid", "marker-end"})
      if (const std::optional<Computed> m = computed_inherited(chain, marker); m && !url_ref_id(m->value).empty())
        stroked = true;
    if (!stroked && !own) continue;
    if (!own && el->tag == kTagImage) continue;  // an image draws no stroke
    // The width with the dash pattern, which is laid along the stroke and
    // scales with it: each rewritten where the element declares it, else
    // declared on the element (so an inherited one stays as it is for the
    // others that inherit it).
    for (std::string_view name : {"stroke-width", "stroke-dasharray", "stroke-dashoffset"}) {
      const std::optional<Computed> c = computed_inherited(chain, name);
      if (!c && name != "stroke-width") continue;
      const std::string value = c ? c->value : "1";
      if (trim_lower(value) == "none") continue;
      // An inherited length in ems is the declaring element's: the same
      // here unless an element between declares another font size.
      bool fonts_differ = false;
      double font_from = 0;
      if (c && c->depth > 0) {
        for (size_t i = 0; i < c->depth; ++i) fonts_differ = fonts_differ || declares_font(*chain[i]);
        if (fonts_differ) {
          double size = 0;
          for (size_t i = chain.size(); i-- > c->depth;) size = own_font_size(*chain[i], size);
          font_from = size;
        }
      }
      std::string text;
      if (!scaled_length_list(value, factor, fonts_differ, font_from, text)) continue;
      if (std::optional<DeclaredProperty> mine = declared_property(*el, name); mine && mine->in_style) {
        std::string style = el->attr("style");
        if (set_style_declarations(style, name, text)) tx.set_attr(nid, "style", std::move(style));
      } else {
        tx.set_attr(nid, name, std::move(text));
      }
      el = lookup(root, tx, nid);
      if (!el) break;
      chain.front() = el;
    }
  }
}

void scale_paint_servers(const Node& root, Transaction& tx, const std::vector<uint64_t>& nids, const Mat3& m,
                         bool patterns) {
  if (m.is_identity() || nids.empty()) return;
  for (double v : {m.a, m.b, m.c, m.d, m.e, m.f})
    if (!std::isfinite(v)) return;
  // A tile placed by the element's bounding box follows the box.
  retransform_paint_servers(
      root, tx, nids, patterns,
      [&](const Mat3& t, uint64_t, bool tile_moves) -> std::optional<Mat3> {
        if (tile_moves) return std::nullopt;
        return m * t;
      },
      true);
}

void transform_fill_patterns(const Node& root, Transaction& tx, const std::vector<uint64_t>& nids, const Mat3& m) {
  if (m.is_identity()) return;
  for (double v : {m.a, m.b, m.c, m.d, m.e, m.f})
    if (!std::isfinite(v)) return;
  std::unordered_set<uint64_t> done;
  for (uint64_t nid : nids) {
    const Node* el = lookup(root, tx, nid);
    if (!el || !el->is_element()) continue;
    const std::string id = url_ref_id(el->attr("fill"));
    if (id.empty()) continue;
    // The first pattern element with that id.
    const Node* pattern = nullptr;
    std::vector<const Node*> stack{&root};
    while (!stack.empty() && !pattern) {
      const Node* n = stack.back();
      stack.pop_back();
      if (n->is_element() && n->tag == kTagPattern && n->attr("id") == id) pattern = n;
      for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(&*it);
    }
    if (!pattern || pattern->attr("patternUnits") != "userSpaceOnUse") continue;
    if (!done.insert(pattern->nid).second) continue;
    tx.set_attr(pattern->nid, "patternTransform",
                matrix_to_attr(m * parse_transform(pattern->attr("patternTransform"))));
  }
}

}  // namespace svgscene

namespace svgscene {

namespace {

// The element a use draws ("#id" in its href), or null.
const Node* use_target(const std::unordered_map<std::string_view, const Node*>& ids, const Node& use) {
  std::string_view ref = use.href();
  if (ref.size() < 2 || ref.front() != '#') return nullptr;
  auto it = ids.find(ref.substr(1));
  return it == ids.end() ? nullptr : it->second;
}

std::string written(const Node& n) {
  std::string out;
  write_node(n, out);
  return out;
}

std::optional<std::string> attr_text(const Node& el, std::string_view name) {
  const Attr* a = el.find_attr(name);
  if (!a) return std::nullopt;
  return a->value;
}

// Every element's id (the first element of each, in document order) and
// parent, from one walk that also shows `visit` each node.
struct TreeIndex {
  std::unordered_map<std::string_view, const Node*> ids;
  std::unordered_map<const Node*, const Node*> parents;
  // Whether the node or one of its ancestors is listed (moves as a whole).
  bool moves_whole(const Node* n, const std::unordered_set<uint64_t>& listed) const {
    for (; n; n = parents.count(n) ? parents.at(n) : nullptr)
      if (n->nid != 0 && listed.count(n->nid)) return true;
    return false;
  }
};

template <class Visit>
TreeIndex index_tree(const Node& root, Visit&& visit) {
  TreeIndex out;
  std::vector<const Node*> stack{&root};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (const Attr* id = n->find_attr("id"); id && !id->value.empty()) out.ids.emplace(id->value, n);
    visit(n);
    for (size_t i = n->children.size(); i-- > 0;) {
      const Node& c = n->children[i];
      if (!c.is_element()) continue;
      out.parents.emplace(&c, n);
      stack.push_back(&c);
    }
  }
  return out;
}

}  // namespace

LinkedUses find_linked_uses(const Node& root, const std::vector<uint64_t>& nids) {
  LinkedUses out;
  // The ids (the first element of each, in document order) and every
  // element's parent, from one walk.
  std::vector<const Node*> tops;
  const std::unordered_set<uint64_t> listed(nids.begin(), nids.end());
  const TreeIndex index = index_tree(root, [&](const Node* n) {
    if (n->nid != 0 && listed.count(n->nid)) tops.push_back(n);
  });
  const auto& ids = index.ids;
  const auto& parents = index.parents;
  auto moves_whole = [&](const Node* n) { return index.moves_whole(n, listed); };
  // A listed use of a listed target under the same linear transform follows
  // its target by itself: it is left out of the move (its bytes stay).
  const auto linear = [&](uint64_t nid) {
    Mat3 w = world_transform(root, nid);
    w.e = w.f = 0;
    return w;
  };
  const auto same = [](const Mat3& a, const Mat3& b) {
    return std::fabs(a.a - b.a) + std::fabs(a.b - b.b) + std::fabs(a.c - b.c) + std::fabs(a.d - b.d) <= 1e-12;
  };
  std::unordered_set<uint64_t> left_out;
  for (const Node* top : tops) {
    if (top->tag != kTagUse) continue;
    const Node* target = use_target(ids, *top);
    const Node* parent = target && parents.count(target) ? parents.at(target) : nullptr;
    if (target && target != top && target->nid != 0 && listed.count(target->nid) && parent &&
        same(linear(top->nid), linear(parent->nid)))
      left_out.insert(top->nid);
  }
  for (uint64_t nid : nids)
    if (left_out.count(nid)) out.left_out.push_back(nid);
  for (const Node* top : tops) {
    if (left_out.count(top->nid)) continue;
    std::vector<const Node*> stack{top};
    while (!stack.empty()) {
      const Node* n = stack.back();
      stack.pop_back();
      for (const Node& c : n->children)
        if (c.is_element()) stack.push_back(&c);
      if (n->tag != kTagUse || n->nid == 0) continue;
      const Node* target = use_target(ids, *n);
      if (!target || target->nid == 0 || !moves_whole(target)) continue;
      const Node* parent = parents.count(target) ? parents.at(target) : nullptr;
      out.uses.push_back({n->nid, target->nid, parent ? parent->nid : 0, attr_text(*n, "x"), attr_text(*n, "y"),
                          attr_text(*n, "transform")});
      // The target as it stands, and along a chain of uses each one's target.
      const Node* t = target;
      for (int32_t depth = 0; t && t->nid != 0 && depth < 64; ++depth) {
        if (!out.before.emplace(t->nid, written(*t)).second) break;
        if (t->tag != kTagUse) break;
        const Node* next = use_target(ids, *t);
        if (!next || next->nid == 0) break;
        out.target_of.emplace(t->nid, next->nid);
        t = next;
      }
    }
  }
  return out;
}

void settle_linked_uses(const Node& root, Transaction& tx, const LinkedUses& links, double dx, double dy) {
  if (links.uses.empty() || (dx == 0 && dy == 0)) return;
  // Whether what the element draws changed: its subtree, or, for a use,
  // what its target draws.
  std::unordered_map<uint64_t, bool> changed;
  std::function<bool(uint64_t, int32_t)> draws_anew = [&](uint64_t nid, int32_t depth) -> bool {
    if (auto it = changed.find(nid); it != changed.end()) return it->second;
    bool result = false;
    auto before = links.before.find(nid);
    const Node* n = lookup(root, tx, nid);
    if (n && before != links.before.end()) {
      result = written(*n) != before->second;
      if (!result && depth < 64)
        if (auto next = links.target_of.find(nid); next != links.target_of.end())
          result = draws_anew(next->second, depth + 1);
    }
    changed.emplace(nid, result);
    return result;
  };
  for (const LinkedUse& link : links.uses) {
    if (!draws_anew(link.target, 0)) continue;
    const Node* use = lookup(root, tx, link.use);
    if (!use || !use->is_element()) continue;
    // The target moved by the world delta in its parent's space, and its
    // copy moves by that in the use's space: take it back there.
    double lx, ly;
    local_delta(link.target_parent ? world_of(root, tx, link.target_parent) : Mat3{}, dx, dy, lx, ly);
    if (plain_numbers(*use, {"x", "y"})) {
      for (auto [name, delta, was] : {std::tuple<std::string_view, double, const std::optional<std::string>*>{
                                          "x", -lx, &link.x},
                                      {"y", -ly, &link.y}}) {
        double now = 0, old = 0;
        if (const Attr* a = use->find_attr(name); a && !a->value.empty() && !single_number(a->value, now)) continue;
        const bool had = *was && !(*was)->empty() && single_number(**was, old);
        const double value = sum_without_noise(now, delta);
        // Back where it was: the attribute as it was written.
        if (std::fabs(value - old) <= 1e-9 * std::max(1.0, std::fabs(old)) && (had || !*was))
          tx.set_attr(link.use, name, *was);
        else
          set_num(tx, link.use, name, value);
        use = lookup(root, tx, link.use);
        if (!use) break;
      }
    } else {
      const Mat3 w = world_of(root, tx, link.use);
      translate_by_transform(root, tx, link.use, -(w.a * lx + w.c * ly), -(w.b * lx + w.d * ly));
      // Back where it was: the transform as it was written.
      use = lookup(root, tx, link.use);
      if (!use) continue;
      const Mat3 now = parse_transform(use->attr("transform"));
      const Mat3 was = parse_transform(link.transform.value_or(""));
      const double scale = std::max({1.0, std::fabs(was.e), std::fabs(was.f)});
      if (std::fabs(now.a - was.a) + std::fabs(now.b - was.b) + std::fabs(now.c - was.c) +
              std::fabs(now.d - was.d) <= 1e-12 &&
          std::fabs(now.e - was.e) + std::fabs(now.f - was.f) <= 1e-9 * scale)
        tx.set_attr(link.use, "transform", link.transform);
    }
  }
}

}  // namespace svgscene

namespace svgscene {

namespace {

// The id of the "url(#id)" filter the element draws with (its style's
// declaration before its attribute), or "".
std::string filter_ref_id(const Node& el) {
  const std::optional<DeclaredProperty> d = declared_property(el, "filter");
  return d ? url_ref_id(d->value) : std::string();
}

// Whether the element may name a filter: a filter attribute, or a style
// that mentions one.
bool may_name_filter(const Node& el) {
  if (el.find_attr("filter")) return true;
  const Attr* style = el.find_attr("style");
  return style && style->value.find("filter") != std::string::npos;
}

// The element's name prefix ("svg:" of "svg:filter"), for elements made beside it.
std::string_view name_prefix(const Node& el) {
  const size_t colon = el.name.find(':');
  return colon == std::string::npos ? std::string_view() : std::string_view(el.name).substr(0, colon + 1);
}

// Whether the element is a use as settle_filter_images makes one: alone in
// its defs, an id, a reference and a transform written as the settle writes
// it (one translate or matrix), nothing else that draws (data attributes,
// such as an editor's node ids, aside).
bool settle_made_use(const Node& el, const Node& defs) {
  if (el.tag != kTagUse) return false;
  for (const Node& c : defs.children)
    if (c.is_element() && &c != &el) return false;
  int id = 0, href = 0, transform = 0;
  for (const Attr& a : el.attrs) {
    const std::string_view name = local_name(a.name);
    const std::string_view v = a.value;
    if (name == "id" && !v.empty()) {
      ++id;
    } else if (name == "href" && v.size() > 1 && v.front() == '#') {
      ++href;
    } else if (name == "transform" && (v.starts_with("translate(") || v.starts_with("matrix(")) &&
               v.find(')') == v.size() - 1 && read_transform_attribute(v)) {
      ++transform;
    } else if (!a.name.starts_with("data-")) {
      return false;
    }
  }
  return id == 1 && href == 1 && transform == 1;
}

// Counts, for each id of `counts`, the attributes that name it ("#id" or
// "url(#id)" anywhere in their value).
void count_references(const Node& root, std::unordered_map<std::string_view, int32_t>& counts) {
  std::vector<const Node*> stack{&root};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    for (const Attr& a : n->attrs) {
      const std::string_view v = a.value;
      for (size_t at = v.find('#'); at != std::string_view::npos; at = v.find('#', at + 1)) {
        size_t end = at + 1;
        while (end < v.size() && v[end] != ')' && v[end] != '"' && v[end] != '\'' && !is_xml_space(v[end]))
          ++end;
        if (auto it = counts.find(v.substr(at + 1, end - at - 1)); it != counts.end()) ++it->second;
      }
    }
    for (const Node& c : n->children)
      if (c.is_element()) stack.push_back(&c);
  }
}

}  // namespace

FilterImages find_filter_images(const Node& root, const std::vector<uint64_t>& nids) {
  FilterImages out;
  std::vector<const Node*> filtered;
  const std::unordered_set<uint64_t> listed(nids.begin(), nids.end());
  const TreeIndex index = index_tree(root, [&](const Node* n) {
    if (n->is_element() && may_name_filter(*n)) filtered.push_back(n);
  });
  if (filtered.empty()) return out;
  const auto& ids = index.ids;
  const auto& parents = index.parents;
  auto moves_whole = [&](const Node* n) { return index.moves_whole(n, listed); };
  std::vector<const Node*> filters;
  for (const Node* user : filtered) {
    const std::string id = filter_ref_id(*user);
    auto it = id.empty() ? ids.end() : ids.find(id);
    if (it == ids.end() || it->second->nid == 0 || local_name(it->second->name) != "filter") continue;
    const Node* filter = it->second;
    if (moves_whole(user)) {
      std::vector<uint64_t>& users = out.moved_users[filter->nid];
      if (users.empty()) filters.push_back(filter);
      users.push_back(user->nid);
    } else {
      out.shared[filter->nid] = true;
    }
  }
  std::vector<std::pair<size_t, std::string_view>> settled;
  for (const Node* filter : filters)
    for (const Node& c : filter->children) {
      if (!c.is_element() || c.nid == 0 || local_name(c.name) != "feImage") continue;
      const Node* named = use_target(ids, c);
      if (!named || named->nid == 0) continue;
      // Through a chain of uses (a move settled before draws through one)
      // to the element drawn.
      const Node* target = named;
      Mat3 chain;
      for (int32_t depth = 0; target->tag == kTagUse && depth < 64; ++depth) {
        const Node* next = use_target(ids, *target);
        if (!next || next->nid == 0 || next == target) break;
        chain = chain * node_transform(*target) *
                Mat3::translate(target->attr_num("x", 0), target->attr_num("y", 0));
        target = next;
      }
      if (target->tag == kTagUse) {
        target = named;
        chain = Mat3{};
      }
      const Node* parent = parents.count(target) ? parents.at(target) : nullptr;
      const Mat3 parent_world = parent && parent->nid != 0 ? drawn_world_transform(root, parent->nid) : Mat3{};
      out.images.push_back({c.nid, filter->nid, named->nid, target->nid, parent ? parent->nid : 0, written(*target),
                            chain, parent_world});
      if (named != target && parents.count(named)) {
        const Node* holder = parents.at(named);
        if (holder->is_element() && local_name(holder->name) == "defs" && settle_made_use(*named, *holder))
          settled.emplace_back(out.images.size() - 1, named->attr("id"));
      }
    }
  // A use the settle made is taken back in place only while nothing but its
  // primitive names it.
  if (!settled.empty()) {
    std::unordered_map<std::string_view, int32_t> named_by;
    for (const auto& [i, id] : settled) named_by.emplace(id, 0);
    count_references(root, named_by);
    for (const auto& [i, id] : settled) out.images[i].settled_use = named_by.at(id) == 1;
  }
  return out;
}

namespace {

// settle_filter_images with undo(link): the inverse of the target's edit as
// seen from its parent (none when it cannot be undone).
template <class Undo>
void settle_images(const Node& root, Transaction& tx, const FilterImages& links, Undo&& undo) {
  IdAllocator ids(root);
  // Filters in document order of their first primitive; each one's
  // primitives to take back, with the use each draws through.
  std::vector<uint64_t> order;
  std::unordered_map<uint64_t, std::vector<std::pair<const FilterImage*, std::string>>> by_filter;
  for (const FilterImage& link : links.images) {
    const Node* target = lookup(root, tx, link.target);
    Mat3 inverse;
    if (!target || !lookup(root, tx, link.named) || !link.chain.invert(inverse) || written(*target) == link.before ||
        !undo(link))
      continue;
    auto& list = by_filter[link.filter];
    if (list.empty()) order.push_back(link.filter);
    list.emplace_back(&link, ids.next());
  }
  for (uint64_t filter_nid : order) {
    const Node* filter = lookup(root, tx, filter_nid);
    uint64_t parent_nid = 0;
    size_t index = 0;
    if (!filter || !vxm_find_parent_and_index(root, filter_nid, parent_nid, index)) continue;
    const std::string prefix(name_prefix(*filter));
    const auto& list = by_filter.at(filter_nid);
    // A filter that an element left in place names too keeps drawing for
    // it as it did: the moved elements get a copy.
    const auto shared = links.shared.find(filter_nid);
    const bool copied = shared != links.shared.end() && shared->second;
    // The uses, each taking its target's edit back in the filtered
    // element's space (the target's picture there took m as seen from the
    // target's parent).
    Node defs = make_element(prefix + "defs", {});
    std::vector<std::pair<const FilterImage*, std::string>> drawn_through;
    for (const auto& [link, fresh] : list) {
      const Node* named = lookup(root, tx, link->named);
      if (!named) continue;
      // The target's edit seen through the chain: chain · edit⁻¹ · chain⁻¹.
      const std::optional<Mat3> local_inverse = undo(*link);
      Mat3 inverse;
      if (!link->chain.invert(inverse) || !local_inverse) continue;
      const Mat3 back = link->chain * *local_inverse * inverse;
      // A use an earlier edit made for this primitive alone takes this
      // edit back too, before its own: one use however many edits.
      const bool in_place = link->settled_use && !copied;
      const Mat3 shift_m = in_place ? back * node_transform(*named) : back;
      std::string shift;
      if (shift_m.a == 1 && shift_m.b == 0 && shift_m.c == 0 && shift_m.d == 1) {
        shift = "translate(";
        append_num(shift, shift_m.e);
        shift += ' ';
        append_num(shift, shift_m.f);
        shift += ')';
      } else {
        shift = matrix_to_attr(shift_m);
      }
      if (in_place) {
        tx.set_attr(link->named, "transform", std::move(shift));
        continue;
      }
      defs.children.push_back(make_empty_element(
          prefix + "use", {{"id", fresh}, {"href", "#" + std::string(named->attr("id"))}, {"transform", shift}}));
      drawn_through.emplace_back(link, fresh);
    }
    if (drawn_through.empty()) continue;
    if (copied) {
      const std::string fresh = ids.next();
      Node copy = *filter;
      vxm_clear_node_ids(copy);
      put_attr(copy, "id", fresh);
      for (const auto& [link, use_id] : drawn_through) {
        // The primitive's place in the filter is its place in the copy.
        for (size_t i = 0; i < filter->children.size(); ++i)
          if (filter->children[i].nid == link->image)
            for (Attr& a : copy.children[i].attrs)
              if (local_name(a.name) == "href") {
                a.value = "#" + use_id;
                a.dirty = true;
              }
      }
      if (tx.insert_node(parent_nid, index + 1, std::move(copy)) == 0) continue;
      ++index;
      for (uint64_t user : links.moved_users.at(filter_nid)) set_declared(root, tx, user, "filter", "url(#" + fresh + ")");
    } else {
      for (const auto& [link, use_id] : drawn_through) {
        const Node* image = lookup(root, tx, link->image);
        if (!image) continue;
        std::vector<std::string> names;
        for (const Attr& a : image->attrs)
          if (local_name(a.name) == "href") names.push_back(a.name);
        for (const std::string& name : names) tx.set_attr(link->image, name, "#" + use_id);
      }
    }
    tx.insert_node(parent_nid, index + 1, std::move(defs));
  }
}

}  // namespace

void settle_filter_images(const Node& root, Transaction& tx, const FilterImages& links, double dx, double dy) {
  if (links.images.empty() || (dx == 0 && dy == 0)) return;
  settle_images(root, tx, links, [&](const FilterImage& link) -> std::optional<Mat3> {
    double lx, ly;
    local_delta(link.target_parent ? world_of(root, tx, link.target_parent) : Mat3{}, dx, dy, lx, ly);
    return Mat3::translate(-lx, -ly);
  });
}

void settle_filter_images(const Node& root, Transaction& tx, const FilterImages& links, const Mat3& m) {
  if (links.images.empty() || m.is_identity()) return;
  settle_images(root, tx, links, [&](const FilterImage& link) -> std::optional<Mat3> {
    // An image of the filtered element itself is a cycle the rule ignores:
    // it stays as it is.
    if (const auto users = links.moved_users.find(link.filter); users != links.moved_users.end())
      for (uint64_t user : users->second)
        if (user == link.target) return std::nullopt;
    // m seen from the target's parent before the edit, P⁻¹ · m · P (m
    // itself where P cannot be undone).
    Mat3 parent_inverse, local_inverse;
    const Mat3 local = link.parent_world.invert(parent_inverse) ? parent_inverse * m * link.parent_world : m;
    if (!local.invert(local_inverse)) return std::nullopt;
    return local_inverse;
  });
}

}  // namespace svgscene
