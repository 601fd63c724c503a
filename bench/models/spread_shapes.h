// The selection the model benchmarks time their commands on: `count` rects
// and paths spread evenly over a loaded drawing (after the model has seeded
// its node ids), in document order.
#pragma once

#include <algorithm>
#include <vector>

#include "models/vector/skia_model.h"

namespace modelbench {

inline VXMStrings spread_shapes(VXMSkiaModel& model, size_t count) {
  std::vector<const svgscene::Node*> shapes;
  std::vector<const svgscene::Node*> stack{&model.masterScene()->root()};
  while (!stack.empty()) {
    const svgscene::Node* n = stack.back();
    stack.pop_back();
    if (n->is_element() && (n->name == "rect" || n->name == "path") && !n->attr("data-vxm-nid").empty())
      shapes.push_back(n);
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(&*it);
  }
  VXMStrings selected;
  const size_t step = count ? std::max<size_t>(1, shapes.size() / count) : 1;
  for (size_t i = 1; i < shapes.size() && selected.size() < count; i += step)
    selected.push_back(shapes[i]->attr("data-vxm-nid"));
  return selected;
}

}  // namespace modelbench
