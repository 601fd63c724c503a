/*
 * Builds detached nodes, edits their attributes and searches node trees. The element makers all go
 * through make_element, and the copies through copy_rebuilt; both leave nids at 0. The searches
 * and the nid clearing share detail_walk, whose callback ends the walk by returning false. Sorting
 * by document order is the one job that asks the scene, using its index instead of a walk.
 */
#include "scene/geometry/attr_util.h"

#include <algorithm>
#include <unordered_map>

#include "scene/core/scene.h"
#include "scene/geometry/node_walk.h"

namespace svgscene {

Attr make_attr(std::string_view name, std::string_view value) {
  Attr a;
  a.ws = " ";
  a.name = std::string(name);
  a.hasValue = true;
  a.quote = '"';
  a.value = std::string(value);
  a.dirty = true;
  return a;
}

std::string trim_lower(std::string_view v) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  size_t b = 0, e = v.size();
  while (b < e && blank(v[b])) ++b;
  while (e > b && blank(v[e - 1])) --e;
  std::string s(v.substr(b, e - b));
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool is_geometry_attr(std::string_view name) {
  static constexpr std::string_view kNames[] = {"x",  "y",  "width", "height", "rx", "ry", "cx",     "cy",
                                                "r",  "x1", "y1",    "x2",     "y2", "d",  "points", "data-vxm-nid"};
  const std::string_view local = local_name(name);
  for (std::string_view n : kNames)
    if (n == local) return true;
  return false;
}

void erase_attr(Node& node, std::string_view name) { node.erase_attr(name); }

void put_attr(Node& node, std::string_view name, std::string_view value) { node.put_attr(name, value); }

namespace {
// Pre-order walk without recursion; fn returns false to stop.
template <typename N, typename Fn>
void detail_walk(N& top, Fn&& fn) {
  // The stack holds pointers into the children vectors. The callback may change the node it is
  // given, but must not resize a vector whose nodes are still waiting, or their pointers would
  // dangle.
  std::vector<N*> stack{&top};
  while (!stack.empty()) {
    N* n = stack.back();
    stack.pop_back();
    if (!fn(*n)) return;
    // Pushed last to first, so that the first child is popped next and the order stays pre-order.
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(&*it);
  }
}
}  // namespace

void collect_descendant_nids(const Node& node, std::vector<uint64_t>& out) {
  detail_walk(node, [&](const Node& n) {
    if (&n != &node) out.push_back(n.nid);
    return true;
  });
}

std::vector<uint64_t> sort_in_document_order(const Scene& scene, const std::vector<uint64_t>& nids) {
  // Each node's place is the list of child indices from the document node
  // down to it, found through the scene's index: the cost follows the nids,
  // not the document.
  struct Keyed {
    std::vector<uint32_t> path;  // empty: not in the document
    uint64_t nid;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(nids.size());
  std::vector<const Node*> chain;
  const Node& root = scene.root();
  for (uint64_t id : nids) {
    Keyed k{{}, id};
    // A nid that is not found, or has no chain below the root, keeps an empty path and is sorted
    // to the end.
    if (scene.node_chain(id, chain) && !chain.empty()) {
      const Node* parent = &root;
      for (const Node* n : chain) {
        // Children lie in one contiguous vector, so the pointer difference is the child's index.
        // The third child of the root's first child gets the path 0, 2.
        k.path.push_back(uint32_t(n - parent->children.data()));
        parent = n;
      }
    }
    keyed.push_back(std::move(k));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    // Two empty paths compare as equal, and the stable sort then keeps their given order.
    if (a.path.empty() || b.path.empty()) return !a.path.empty() && b.path.empty();
    // Lexicographic order puts a parent before its descendants, as 1 is a prefix of 1, 0.
    return a.path < b.path;
  });
  std::vector<uint64_t> out;
  out.reserve(keyed.size());
  for (const Keyed& k : keyed) out.push_back(k.nid);
  return out;
}

const Node* find_by_id(const Node& node, std::string_view id) {
  const Node* found = nullptr;
  detail_walk(node, [&](const Node& n) {
    if (n.is_element()) {
      const Attr* a = n.find_attr("id");
      if (a && a->value == id) {
        found = &n;
        return false;
      }
    }
    return true;
  });
  return found;
}

// The self-closing flag, the tail and the end tag have to agree, so make_empty_element changes all
// three together.
Node make_element(std::string_view name, const std::vector<std::pair<std::string, std::string>>& attrs) {
  Node n;
  n.kind = NodeKind::Element;
  n.name = std::string(name);
  n.tag = tag_of(name);
  n.attrs.reserve(attrs.size());
  for (const auto& [k, v] : attrs) n.attrs.push_back(make_attr(k, v));
  n.selfClosing = false;
  n.tail = ">";
  n.endTag = "</" + std::string(name) + ">";
  n.nid = 0;
  return n;
}

Node make_empty_element(std::string_view name, const std::vector<std::pair<std::string, std::string>>& attrs) {
  Node n = make_element(name, attrs);
  n.selfClosing = true;
  n.tail = "/>";
  n.endTag.clear();
  return n;
}

Node make_path_node(const std::vector<std::pair<std::string, std::string>>& attrs) {
  return make_empty_element("path", attrs);
}

Node make_group_node(const std::vector<std::pair<std::string, std::string>>& attrs) {
  return make_element("g", attrs);
}

Node copy_rebuilt(const Node& node, std::string_view drop) {
  Node copy = node;
  walk_preorder(copy, [&](Node& n) {
    // Done before the element test, so that text and other nodes lose their nid as well.
    n.nid = 0;
    if (!n.is_element()) return Walk::Continue;
    for (auto it = n.attrs.begin(); it != n.attrs.end(); ++it)
      if (local_name(it->name) == drop) {
        // Erasing invalidates the iterator, so the loop has to stop here; a second attribute with
        // the same local name stays.
        n.attrs.erase(it);
        break;
      }
    // Rebuilt from name and value: the source texts are never written.
    for (Attr& a : n.attrs) {
      a.dirty = true;
      a.raw.clear();
      a.raw.shrink_to_fit();
    }
    // The kept start tag text still holds the dropped attribute, so it is cleared along with the
    // raw text of the attributes.
    n.startTag.clear();
    n.startTag.shrink_to_fit();
    n.tail = n.selfClosing ? "/>" : ">";
    return Walk::Continue;
  });
  return copy;
}

Node copy_without_ids(const Node& node) { return copy_rebuilt(node, "id"); }

}  // namespace svgscene

void vxm_clear_node_ids(svgscene::Node& node) {
  using svgscene::Node;
  svgscene::detail_walk(node, [](Node& n) {
    n.nid = 0;
    return true;
  });
}

// Looks at the children of each visited node, so the top node's own nid is not compared. A nid of
// 0 matches the first child that has none assigned.
const svgscene::Node* vxm_find_parent(const svgscene::Node& top, uint64_t nid) {
  using svgscene::Node;
  const Node* found = nullptr;
  svgscene::detail_walk(top, [&](const Node& n) {
    for (const Node& c : n.children)
      if (c.nid == nid) {
        found = &n;
        return false;
      }
    return true;
  });
  return found;
}

svgscene::Node* vxm_find_parent(svgscene::Node& top, uint64_t nid) {
  using svgscene::Node;
  // The cast only gives back the write access the caller already had, since the node found lies in
  // the non-const tree passed in.
  return const_cast<Node*>(vxm_find_parent(static_cast<const Node&>(top), nid));
}
