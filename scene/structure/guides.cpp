#include "scene/structure/guides.h"

#include <cmath>
#include <cstdlib>

#include "scene/core/node_batch.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/numfmt.h"
#include "scene/geometry/path_measure.h"
#include "scene/render/context.h"
#include "scene/structure/structure_util.h"

namespace svgscene {

namespace {

// Beyond the page on both sides, so a guide looks endless.
constexpr double kGuideReach = 100000;

struct Guide {
  const char* orientation;
  double c;
};

// The guides the element yields (none for diagonal lines, shapes without
// outline, non-elements).
std::vector<Guide> guides_of(const Scene& scene, const Node& el) {
  std::vector<Guide> out;
  if (!el.is_element()) return out;
  const std::string_view name = local_name(el.name);
  if (name == "line") {
    const double x1 = el.attr_num("x1", 0), y1 = el.attr_num("y1", 0);
    const double x2 = el.attr_num("x2", 0), y2 = el.attr_num("y2", 0);
    if (std::fabs(x1 - x2) < 0.01)
      out.push_back({"v", x1});
    else if (std::fabs(y1 - y2) < 0.01)
      out.push_back({"h", y1});
    return out;
  }
  if (name == "rect") {
    const double x = el.attr_num("x", 0), y = el.attr_num("y", 0);
    const double w = el.attr_num("width", 0), h = el.attr_num("height", 0);
    return {{"v", x}, {"v", x + w}, {"h", y}, {"h", y + h}};
  }
  const Rect local = path_bounds(structure::shape_path(el));
  if (local.empty()) return out;
  const Mat3 m = world_transform(scene, el.nid);
  const Rect box = transform_rect(local, m);
  const double det = m.a * m.d - m.b * m.c;
  const double r = vxm_scaled_stroke_width(el, det == 0 ? 1 : std::sqrt(std::fabs(det)));
  return {{"v", box.xmin - r}, {"v", box.xmax + r}, {"h", box.ymin - r}, {"h", box.ymax + r}};
}

// The guides layer, made and appended to the SVG root when missing; 0 when
// the insertion fails.
uint64_t guides_layer(Scene& scene, Transaction& tx) {
  if (const Node* layer = find_guides_layer(scene)) return layer->nid;
  const Node* root = scene.svg_root();
  return root ? tx.insert_node(root->nid, root->children.size(), make_guides_layer()) : 0;
}

std::string next_id(const IdSource& ids) { return ids ? ids() : std::string(); }

}  // namespace

bool is_guides_layer_node(const Node& node) {
  return node.is_element() && (node.attr("id") == "vxm_guides_layer" || !node.attr("data-vxm-guides-layer").empty());
}

const Node* find_guides_layer(const Scene& scene) {
  const Node* root = scene.svg_root();
  if (!root) return nullptr;
  for (const Node& c : root->children)
    if (c.is_element() && local_name(c.name) == "g" && is_guides_layer_node(c)) return &c;
  return nullptr;
}

Node make_guides_layer() {
  Node g = make_element("g", {{"id", "vxm_guides_layer"},
                              {"data-vxm-locked", "true"},
                              {"data-vxm-guides-layer", "1"},
                              {"style", "pointer-events:none"},
                              {"display", "inline"}});
  Node title = new_element("se:title");
  title.children.push_back(make_text_node("Guides"));
  g.children.push_back(std::move(title));
  return g;
}

Node make_guide_line(const std::string& orientation, const std::string& id, double c, double width, double height) {
  const bool vertical = orientation == "v";
  const double x1 = vertical ? c : -kGuideReach, y1 = vertical ? -kGuideReach : c;
  const double x2 = vertical ? c : width + kGuideReach, y2 = vertical ? height + kGuideReach : c;
  return make_empty_element("line", {{"x1", fmt_num(x1)},
                                     {"y1", fmt_num(y1)},
                                     {"x2", fmt_num(x2)},
                                     {"y2", fmt_num(y2)},
                                     {"data-vxm-guide", orientation},
                                     {"fill", "none"},
                                     {"stroke", "#00d0ff"},
                                     {"stroke-width", "1"},
                                     {"vector-effect", "non-scaling-stroke"},
                                     {"shape-rendering", "crispEdges"},
                                     {"id", id}});
}

uint64_t guide_create(Scene& scene, const std::string& orientation, const IdSource& ids, double c, double width,
                      double height) {
  if ((orientation != "v" && orientation != "h") || !scene.svg_root()) return 0;
  Node line = make_guide_line(orientation, next_id(ids), c, width, height);
  Transaction tx = scene.begin("Create Guide");
  const uint64_t layer = guides_layer(scene, tx);
  const size_t end = layer ? scene.find(layer)->children.size() : 0;
  const uint64_t guide = layer ? tx.insert_node(layer, end, std::move(line)) : 0;
  if (guide == 0) {
    scene.rollback(tx);
    return 0;
  }
  tx.set_selection_after({});
  scene.commit(tx);
  return guide;
}

bool guide_move(Scene& scene, uint64_t guide, double c) {
  const Node* n = scene.find(guide);
  if (!n || !n->is_element() || n->attr("data-vxm-guide").empty()) return false;
  const std::string text = fmt_num(std::round(c));
  const bool vertical = n->attr("data-vxm-guide") == "v";
  const char* a = vertical ? "x1" : "y1";
  const char* b = vertical ? "x2" : "y2";
  if (n->attr(a) == text && n->attr(b) == text) return false;
  Transaction tx = scene.begin("Move Guide");
  tx.set_attr(guide, a, text);
  tx.set_attr(guide, b, text);
  if (tx.changes().empty()) {
    scene.rollback(tx);
    return false;
  }
  scene.commit(tx);
  return true;
}

int32_t guides_from_selection(Scene& scene, const std::vector<uint64_t>& nids, const IdSource& ids, double width,
                              double height) {
  if (!scene.svg_root()) return 0;
  std::vector<std::pair<uint64_t, std::vector<Guide>>> sources;
  for (uint64_t nid : nids) {
    const Node* n = scene.find(nid);
    if (!n || !n->is_element()) continue;
    std::vector<Guide> g = guides_of(scene, *n);
    if (!g.empty()) sources.push_back({nid, std::move(g)});
  }
  if (sources.empty()) return 0;
  Transaction tx = scene.begin("Make Guides");
  const uint64_t layer = guides_layer(scene, tx);
  if (layer == 0) {
    scene.rollback(tx);
    return 0;
  }
  // All guides first, then the sources go in one pass over their parents.
  for (const auto& [nid, guides] : sources)
    for (const Guide& g : guides) {
      const size_t end = scene.find(layer)->children.size();
      if (tx.insert_node(layer, end, make_guide_line(g.orientation, next_id(ids), g.c, width, height)) == 0) {
        scene.rollback(tx);
        return 0;
      }
    }
  {
    NodeBatch batch(tx);
    for (const auto& source : sources) batch.remove_node(source.first);
  }
  tx.set_selection_after({});
  if (tx.changes().empty()) {
    scene.rollback(tx);
    return 0;
  }
  scene.commit(tx);
  return int32_t(sources.size());
}

bool guide_clear(Scene& scene) {
  std::vector<uint64_t> guides;
  std::vector<const Node*> stack{&scene.root()};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->is_element() && !n->attr("data-vxm-guide").empty()) guides.push_back(n->nid);
    for (size_t i = n->children.size(); i-- > 0;) stack.push_back(&n->children[i]);
  }
  if (guides.empty()) return false;
  Transaction tx = scene.begin("Clear Guides");
  {
    NodeBatch batch(tx);
    for (uint64_t g : guides) batch.remove_node(g);
  }
  if (tx.changes().empty()) {
    scene.rollback(tx);
    return false;
  }
  scene.commit(tx);
  return true;
}

bool guide_read(const Scene& scene, uint64_t guide, std::string& orientation, double& c) {
  const Node* n = scene.find(guide);
  if (!n || !n->is_element() || !n->has_attr("data-vxm-guide")) return false;
  orientation = n->attr("data-vxm-guide");
  c = c_strtod(n->attr(orientation == "v" ? "x1" : "y1").c_str(), nullptr);  // not the host locale
  return true;
}

}  // namespace svgscene
