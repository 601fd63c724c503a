/*
 * Looks up, copies, edits, searches and frees the nodes of an SVG tree. Copies and searches keep
 * their own stack instead of recursing, and the destructor recurses only to a bounded depth, so a
 * deeply nested file does not exhaust the call stack. Attribute readers go through find_attr and
 * match local names, while erase_attr and put_attr match the full qualified name. Searches stop at
 * the first match in document order, and the pointers they return last only until a list holding
 * the target changes.
 */
#include "scene/core/node.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#if defined(__APPLE__)
#include <xlocale.h>
#endif

#include "scene/core/small_stack.h"

namespace svgscene {

// The result is a view into qname's own characters and lives no longer than they do.
std::string_view local_name(std::string_view qname) {
  size_t colon = qname.rfind(':');
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

namespace {

struct NameEntry {
  std::string_view name;
  int32_t id;
};

constexpr NameEntry kNames[] = {
    {"svg", kTagSvg},
    {"g", kTagG},
    {"path", kTagPath},
    {"rect", kTagRect},
    {"circle", kTagCircle},
    {"ellipse", kTagEllipse},
    {"line", kTagLine},
    {"polyline", kTagPolyline},
    {"polygon", kTagPolygon},
    {"text", kTagText},
    {"tspan", kTagTspan},
    {"image", kTagImage},
    {"use", kTagUse},
    {"defs", kTagDefs},
    {"linearGradient", kTagLinearGradient},
    {"radialGradient", kTagRadialGradient},
    {"stop", kTagStop},
    {"pattern", kTagPattern},
    {"clipPath", kTagClipPath},
    {"filter", kTagFilter},
    {"meshgradient", kTagMeshGradient},
    {"meshrow", kTagMeshRow},
    {"meshpatch", kTagMeshPatch},
};

}  // namespace

// The prefix is ignored and case counts: "svg:rect" gives kTagRect, "Rect" gives kTagOther.
int32_t tag_of(std::string_view qname) {
  std::string_view ln = local_name(qname);
  // The table is a constant array: nothing to initialise at run time, so any
  // thread may call this at any time.
  for (const NameEntry& e : kNames)
    if (e.name == ln) return e.id;
  // Filter primitives are known by shape, not listed: "feBlend" qualifies by its capital third
  // letter, "feature" does not.
  if (ln.size() >= 3 && ln[0] == 'f' && ln[1] == 'e' && ln[2] >= 'A' && ln[2] <= 'Z')
    return kTagFilterPrimitive;
  return kTagOther;
}

namespace {

// Copies every field but the children.
// With room, the attribute list has that many places more; without
// start_tag, the start tag as read stays empty.
void copy_fields(Node& d, const Node& s, size_t room = 0, bool start_tag = true) {
  // A field added to Node must be copied here and also in the drop branch of copy_for_edit, which
  // lists the fields itself.
  d.kind = s.kind;
  d.tag = s.tag;
  d.nid = s.nid;
  d.stamp = s.stamp;
  if (room != 0) {
    // Reserved before the copy, so the list is allocated once and the caller can append `room`
    // attributes without moving the others.
    d.attrs.reserve(s.attrs.size() + room);
    d.attrs.assign(s.attrs.begin(), s.attrs.end());
  } else {
    d.attrs = s.attrs;
  }
  d.selfClosing = s.selfClosing;
  d.name = s.name;
  d.raw = s.raw;
  if (start_tag) d.startTag = s.startTag;
  d.endTag = s.endTag;
  d.tail = s.tail;
}

void copy_children(Node& dst, const Node& src) {
  if (src.children.empty()) {
    dst.children.clear();
    return;
  }
  detail::SmallStack<std::pair<Node*, const Node*>> work;
  work.push({&dst, &src});
  while (!work.empty()) {
    auto [d, s] = work.pop();
    d->children.clear();
    // Needed for correctness, not only speed: the work stack holds pointers to the new children,
    // and a reallocation during emplace_back would leave them dangling.
    d->children.reserve(s->children.size());
    for (const Node& c : s->children) {
      Node& nc = d->children.emplace_back();
      copy_fields(nc, c);
      if (!c.children.empty()) work.push({&nc, &c});
    }
  }
}

// Counts the nested destructor calls running on this thread, so trees freed on different threads
// do not disturb each other's limit.
thread_local int t_destroy_depth = 0;

}  // namespace

Node::Node(const Node& other) {
  copy_fields(*this, other);
  copy_children(*this, other);
}

Node copy_for_edit(const Node& node, size_t room, std::initializer_list<std::string_view> drop) {
  Node c;
  if (drop.size() == 0) {
    copy_fields(c, node, room, false);
  } else {
    // Compares local names, so dropping "href" also drops "xlink:href".
    const auto dropped = [&](const Attr& a) {
      const std::string_view local = local_name(a.name);
      return std::find(drop.begin(), drop.end(), local) != drop.end();
    };
    // Counted first so that one allocation fits: five attributes with two dropped and room for one
    // reserve four places.
    size_t kept = 0;
    for (const Attr& a : node.attrs) kept += dropped(a) ? 0 : 1;
    c.kind = node.kind;
    c.tag = node.tag;
    c.nid = node.nid;
    c.stamp = node.stamp;
    c.attrs.reserve(kept + room);
    for (const Attr& a : node.attrs)
      if (!dropped(a)) c.attrs.push_back(a);
    c.selfClosing = node.selfClosing;
    c.name = node.name;
    c.raw = node.raw;
    c.endTag = node.endTag;
    c.tail = node.tail;
  }
  // Descendants are copied whole, start tags included; `drop` and `room` concern the top node
  // alone.
  copy_children(c, node);
  return c;
}

Node& Node::operator=(const Node& other) {
  if (this != &other) {
    // The full copy is made before anything here is released, so `other` may lie inside this
    // node's own subtree.
    Node copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Node::~Node() {
  if (children.empty()) return;
  // Clearing the children runs their destructors, each one level deeper. Up to 200 levels this
  // plain recursion is used; below that the explicit list takes over.
  if (t_destroy_depth < 200) {
    ++t_destroy_depth;
    children.clear();
    --t_destroy_depth;
    return;
  }
  // Deep below: free the rest of the subtree level by level.
  std::vector<Node> pending = std::move(children);
  while (!pending.empty()) {
    Node n = std::move(pending.back());
    pending.pop_back();
    // Children move to the list before n dies. What stays behind are emptied nodes, whose
    // destructors return at once, so nothing recurses from here.
    for (Node& c : n.children) pending.push_back(std::move(c));
    n.children.clear();
  }
}

double c_strtod(const char* text, char** end) {
  // Created once, on first use, and kept for the life of the process. If creation fails, the plain
  // strtod below follows the process locale.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  if (c_locale) return strtod_l(text, end, c_locale);
  return std::strtod(text, end);
}

// has_local_name is find_attr's test: searching each qualified name for its
// last colon was a fifth of resolving 10,000 node ids.
// No local name holds a colon: a name with one finds nothing. It is looked
// for only once an attribute matches, as most searches find none.
const Attr* Node::find_attr(std::string_view local) const {
  for (const Attr& a : attrs)
    if (has_local_name(a.name, local)) return local.find(':') == std::string_view::npos ? &a : nullptr;
  return nullptr;
}

Attr* Node::find_attr(std::string_view local) {
  for (Attr& a : attrs)
    if (has_local_name(a.name, local)) return local.find(':') == std::string_view::npos ? &a : nullptr;
  return nullptr;
}

std::optional<std::string> Node::attr_opt(std::string_view local) const {
  if (const Attr* a = find_attr(local)) return a->value;
  return std::nullopt;
}

const std::string& Node::attr(std::string_view local) const {
  // Shared by all absent attributes, so the returned reference is valid even when nothing was
  // found.
  static const std::string empty;
  const Attr* a = find_attr(local);
  return a ? a->value : empty;
}

double Node::attr_num(std::string_view local, double def) const {
  const Attr* a = find_attr(local);
  if (!a || a->value.empty()) return def;
  const char* s = a->value.c_str();
  // A value that begins with a letter ("inf", "nan", "none") is no number.
  const char* q = s;
  while (*q == ' ' || (*q >= '\t' && *q <= '\r')) ++q;
  if (*q == '+' || *q == '-') ++q;
  // strtod itself would accept "inf" and "nan", so the first character after the sign must be a
  // digit or a point. " -.5px" passes and reads as -0.5.
  if (!(*q >= '0' && *q <= '9') && *q != '.') return def;
  char* end = nullptr;
  double v = c_strtod(s, &end);
  // Catches what the first character let through without being a number, such as "." or "-.x".
  if (end == s) return def;
  return v;
}

void Node::erase_attr(std::string_view qname) {
  std::erase_if(attrs, [&](const Attr& a) { return a.name == qname; });
}

void Node::put_attr(std::string_view qname, std::string_view value) {
  Attr* target = nullptr;
  for (Attr& a : attrs) {
    if (a.name == qname) {
      target = &a;
      break;
    }
  }
  if (!target) {
    target = &attrs.emplace_back();
    // Only a new attribute gets the blank; an existing one keeps the whitespace it was read with.
    target->ws.assign(1, ' ');
    target->name.assign(qname.data(), qname.size());
  }
  target->value.assign(value.data(), value.size());
  target->hasValue = true;
  target->quote = '"';
  // The old source text no longer matches the value, so it is dropped and the attribute marked for
  // rebuilding.
  target->raw.clear();
  target->dirty = true;
}

const Node* Node::find(uint64_t id) const {
  if (nid == id) return this;
  // Iterative pre-order walk: deep trees must not exhaust the stack.
  struct Frame {
    const Node* n;
    size_t i;
  };
  std::vector<Frame> stack;
  stack.push_back({this, 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.i >= f.n->children.size()) {
      stack.pop_back();
      continue;
    }
    // The child is taken and the index advanced before the push below, which may reallocate the
    // stack and invalidate f.
    const Node* c = &f.n->children[f.i++];
    if (c->nid == id) return c;
    if (!c->children.empty()) stack.push_back({c, 0});
  }
  return nullptr;
}

// Unlike Node::find, top itself is never a match. For top > A > B, searching B's nid gives {A, B}.
bool chain_to(const Node& top, uint64_t nid, std::vector<const Node*>& out) {
  out.clear();
  // Depth-first without recursion; the stack holds the path from top.
  struct Frame {
    const Node* node;
    size_t next;
  };
  std::vector<Frame> stack{{&top, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next >= f.node->children.size()) {
      stack.pop_back();
      continue;
    }
    const Node* child = &f.node->children[f.next++];
    if (child->nid == nid) {
      // Starts at 1 because the bottom frame is top, which the chain leaves out.
      for (size_t i = 1; i < stack.size(); ++i) out.push_back(stack[i].node);
      out.push_back(child);
      return true;
    }
    // Childless nodes are pushed too and popped on the next pass.
    stack.push_back({child, 0});
  }
  return false;
}

Node* Node::find(uint64_t id) {
  return const_cast<Node*>(static_cast<const Node*>(this)->find(id));
}

}  // namespace svgscene

using svgscene::Node;

bool vxm_find_parent_and_index(const Node& root, uint64_t nid, uint64_t& parent_nid,
                               size_t& index) {
  struct Frame {
    const Node* n;
    size_t i;
  };
  std::vector<Frame> stack;
  stack.push_back({&root, 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.i >= f.n->children.size()) {
      stack.pop_back();
      continue;
    }
    // Index and parent are copied out of the frame because the push below may move it.
    size_t i = f.i++;
    const Node* parent = f.n;
    const Node* c = &parent->children[i];
    if (c->nid == nid) {
      parent_nid = parent->nid;
      index = i;
      return true;
    }
    if (!c->children.empty()) stack.push_back({c, 0});
  }
  return false;
}

// Surrounding blanks and letter case do not matter: " Inside " gives 0. A missing or unknown value
// counts as centred, 0.5.
double vxm_stroke_align_factor(const Node& el) {
  const std::string& v = el.attr("data-vxm-stroke-align");
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  size_t b = 0, e = v.size();
  while (b < e && blank(v[b])) ++b;
  while (e > b && blank(v[e - 1])) --e;
  std::string s = v.substr(b, e - b);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (s == "inside") return 0.0;
  if (s == "outside") return 1.0;
  return 0.5;
}

// Zero when the element has no stroke attribute of its own, or an empty one or "none". Otherwise a
// centred stroke of width 4 with factor 1 gives 1 * 0.5 * 4 = 2; a missing width counts as 1.
double vxm_scaled_stroke_width(const Node& el, double factor) {
  const svgscene::Attr* stroke = el.find_attr("stroke");
  if (!stroke || stroke->value.empty() || stroke->value == "none") return 0.0;
  return factor * vxm_stroke_align_factor(el) * el.attr_num("stroke-width", 1.0);
}

double vxm_attr_x(const Node& el, double def) { return el.attr_num("x", def); }
double vxm_attr_y(const Node& el, double def) { return el.attr_num("y", def); }
