#include "scene/core/id_allocator.h"

#include <vector>

#include "scene/core/scene.h"

namespace svgscene {

IdAllocator::IdAllocator(const Scene& scene) : IdAllocator(scene.root()) {}

IdAllocator::IdAllocator(const Node& root) : prefix_("svg_") {
  for (const Node& c : root.children) {
    if (c.is_element() && c.tag == kTagSvg) {
      const std::string& nonce = c.attr("nonce");
      if (!nonce.empty()) prefix_ += nonce + "_";
      break;
    }
  }
  std::vector<const Node*> stack{&root};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->is_element()) {
      const std::string& id = n->attr("id");
      if (!id.empty()) used_.insert(id);
    }
    for (const Node& c : n->children) stack.push_back(&c);
  }
}

std::string IdAllocator::next() {
  while (true) {
    ++counter_;
    std::string candidate = prefix_ + std::to_string(counter_);
    if (used_.insert(candidate).second) return candidate;
  }
}

}  // namespace svgscene
