#include "scene/structure/compound.h"

#include "scene/core/node_batch.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/transform.h"
#include "scene/structure/structure_util.h"

namespace svgscene {

namespace {

constexpr const char* kBottomPaint[] = {"fill",           "fill-opacity",    "stroke",          "stroke-width",
                                        "stroke-opacity", "stroke-dasharray", "stroke-linejoin", "stroke-linecap",
                                        "opacity"};
constexpr const char* kReleasedAttrs[] = {"fill",           "fill-opacity",     "fill-rule",       "stroke",
                                          "stroke-width",   "stroke-opacity",   "stroke-dasharray", "stroke-linejoin",
                                          "stroke-linecap", "opacity",          "transform"};

bool separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ','; }

template <size_t N>
void take_attrs(const Node& from, const char* const (&names)[N], std::vector<std::pair<std::string, std::string>>& out) {
  for (const char* name : names)
    if (const Attr* a = from.find_attr(name); a && !a->value.empty()) out.push_back({name, a->value});
}

}  // namespace

std::string node_attr_d(const Node& node) { return node.attr("d"); }

std::vector<std::string> split_subpaths(std::string_view d) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < d.size() && separator(d[i])) ++i;
  while (i < d.size() && d[i] != 'M' && d[i] != 'm') ++i;
  while (i < d.size()) {
    size_t e = i + 1;
    while (e < d.size() && d[e] != 'M' && d[e] != 'm') ++e;
    size_t end = e;
    while (end > i && separator(d[end - 1])) --end;
    out.emplace_back(d.substr(i, end - i));
    i = e;
  }
  return out;
}

NodeResult make_compound_path(Scene& scene, const std::vector<uint64_t>& nids, const std::string& id) {
  NodeResult r;
  const std::vector<uint64_t> kept = structure::elements_in_order(scene, nids);
  if (kept.size() < 2) {
    r.reason = "need >=2 selected elements";
    return r;
  }
  const Node* bottom = scene.find(kept.front());
  if (!bottom) {
    r.reason = "bottom gone";
    return r;
  }
  std::string joined;
  for (uint64_t n : kept) {
    const Node& el = *scene.find(n);
    const Mat3 own = node_transform(el);
    std::string piece;
    if (local_name(el.name) == "path" && own.is_identity()) {
      piece = node_attr_d(el);
    } else {
      PathData p = structure::shape_path(el);
      if (!own.is_identity()) transform_path(p, own);
      // The user's numbers stay exact: 1234567.25 must not become 1.23457e+06.
      piece = path_to_d_exact(p);
    }
    if (piece.empty()) continue;
    if (!joined.empty()) joined += ' ';
    joined += piece;
  }
  if (joined.empty()) {
    r.reason = "no path data";
    return r;
  }
  std::vector<std::pair<std::string, std::string>> attrs = {{"id", id}, {"d", joined}, {"fill-rule", "evenodd"}};
  take_attrs(*bottom, kBottomPaint, attrs);
  uint64_t parent = 0;
  size_t index = 0;
  if (!scene.find_parent_and_index(kept.front(), parent, index)) {
    r.reason = "bottom has no parent";
    return r;
  }
  Transaction tx = scene.begin("Make compound path");
  const uint64_t path = tx.insert_node(parent, index, make_element("path", attrs));
  {
    NodeBatch batch(tx);
    for (uint64_t n : kept) batch.remove_node(n);
  }
  tx.set_selection_after({path});
  scene.commit(tx);
  r.ok = true;
  r.nid = path;
  return r;
}

NodeListResult release_compound_path(Scene& scene, uint64_t nid, const std::vector<std::string>& ids) {
  NodeListResult r;
  const Node* path = scene.find(nid);
  if (!path || !path->is_element() || local_name(path->name) != "path") {
    r.reason = "not a <path>";
    return r;
  }
  const std::vector<std::string> pieces = split_subpaths(node_attr_d(*path));
  if (pieces.size() < 2) {
    r.reason = "single subpath";
    return r;
  }
  if (ids.size() < pieces.size()) {
    r.reason = "not enough ids";
    return r;
  }
  uint64_t parent = 0;
  size_t index = 0;
  if (!scene.find_parent_and_index(nid, parent, index)) {
    r.reason = "no parent";
    return r;
  }
  std::vector<std::pair<std::string, std::string>> copied;
  take_attrs(*path, kReleasedAttrs, copied);
  Transaction tx = scene.begin("Release compound path");
  for (size_t j = 0; j < pieces.size(); ++j) {
    std::vector<std::pair<std::string, std::string>> attrs = {{"id", ids[j]}, {"d", pieces[j]}};
    attrs.insert(attrs.end(), copied.begin(), copied.end());
    r.nids.push_back(tx.insert_node(parent, index + j, make_element("path", attrs)));
  }
  tx.remove_node(nid);
  tx.set_selection_after(r.nids);
  scene.commit(tx);
  r.ok = true;
  return r;
}

}  // namespace svgscene
