/*
 * Stores a dragged axis as a linear gradient and points elements at it, or writes changed numbers
 * into a gradient that is already there. The two creation functions check their targets first and
 * then share create, which opens the transaction, inserts the definition, sets the paint
 * attributes and commits. Editing finds its gradient by node id and runs a transaction of its own,
 * so the elements that refer to the gradient need no change.
 */
#include "scene/paint/gradient_tool.h"

#include <utility>

#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/paint/paint_text.h"

namespace svgscene {

namespace {

constexpr const char* kLabel = "Gradient Tool";

Node tool_gradient(const char* units, const std::string& start_color, double x1, double y1, double x2, double y2) {
  Node g = make_element("linearGradient", {{"gradientUnits", units},
                                           {"x1", fmt_fixed5(x1)},
                                           {"y1", fmt_fixed5(y1)},
                                           {"x2", fmt_fixed5(x2)},
                                           {"y2", fmt_fixed5(y2)}});
  g.children.push_back(
      make_empty_element("stop", {{"offset", "0"}, {"stop-color", start_color.empty() ? "#808080" : start_color}}));
  g.children.push_back(make_empty_element("stop", {{"offset", "1"}, {"stop-color", "#ffffff"}}));
  return g;
}

PaintServerResult create(Scene& scene, const std::vector<uint64_t>& targets, PaintTarget target, const char* units,
                         const std::string& start_color, const std::string& id, double x1, double y1, double x2,
                         double y2) {
  PaintServerResult r;
  Transaction tx = scene.begin(kLabel);
  // The definition and the references to it are written in one transaction, so undoing the step
  // takes both away together.
  r.nid = insert_def(scene, tx, tool_gradient(units, start_color, x1, y1, x2, y2), id);
  const std::string paint = "url(#" + id + ")";
  for (uint64_t t : targets) set_paint_attr(tx, scene, t, paint_target_name(target), paint);
  scene.commit(tx);
  r.ok = true;
  r.id = id;
  return r;
}

}  // namespace

bool gradient_tool_edit(Scene& scene, uint64_t gradient, const GradientEdit& e) {
  const Node* g = scene.find(gradient);
  if (!g || !g->is_element() || (g->tag != kTagLinearGradient && g->tag != kTagRadialGradient)) return false;
  // The table holds pointers to the optionals of e, not copies, so one list serves both the test
  // for an empty edit and the writing. It is not matched against the tag: a cx given for a linear
  // gradient is written too.
  const std::pair<const char*, const std::optional<double>*> values[] = {
      {"x1", &e.x1}, {"y1", &e.y1}, {"x2", &e.x2}, {"y2", &e.y2}, {"cx", &e.cx},
      {"cy", &e.cy}, {"r", &e.r},   {"fx", &e.fx}, {"fy", &e.fy}};
  bool any = false;
  for (const auto& [name, v] : values) any = any || v->has_value();
  if (!any) return false;
  Transaction tx = scene.begin(kLabel);
  for (const auto& [name, v] : values)
    if (*v) tx.set_attr(gradient, name, fmt_fixed5(**v));
  scene.commit(tx);
  return true;
}

PaintServerResult gradient_tool_create(Scene& scene, uint64_t nid, PaintTarget target, const std::string& start_color,
                                       const std::string& id, double x1, double y1, double x2, double y2) {
  const Node* el = scene.find(nid);
  if (!el || !el->is_element()) {
    PaintServerResult r;
    r.error = "bad element";
    return r;
  }
  // The axis is in fractions of the element's box: (0, 0.5) to (1, 0.5) runs from its left edge to
  // its right edge.
  return create(scene, {nid}, target, "objectBoundingBox", start_color, id, x1, y1, x2, y2);
}

PaintServerResult gradient_tool_create_multi(Scene& scene, const std::vector<uint64_t>& nids, PaintTarget target,
                                             const std::string& start_color, const std::string& id, double x1,
                                             double y1, double x2, double y2) {
  // The count is taken after ids without an element are dropped, so three ids of which two are
  // gone are refused.
  const std::vector<uint64_t> targets = existing_elements(scene, nids);
  if (targets.size() < 2) {
    PaintServerResult r;
    r.error = "multi gradient needs >= 2 elements";
    return r;
  }
  return create(scene, targets, target, "userSpaceOnUse", start_color, id, x1, y1, x2, y2);
}

}  // namespace svgscene
