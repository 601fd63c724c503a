#include "scene/core/id_allocator.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "scene/core/scene.h"

namespace svgscene {

IdAllocator::IdAllocator(const Scene& scene) : IdAllocator(scene.root()) {}

IdAllocator::IdAllocator(const Node& root) { read(root, false); }

IdAllocator::IdAllocator(const Scene& scene, bool candidates_only) { read(scene.root(), candidates_only); }

void IdAllocator::read(const Node& root, bool candidates_only) {
  prefix_ = "svg_";
  for (const Node& c : root.children) {
    if (c.is_element() && c.tag == kTagSvg) {
      const std::string& nonce = c.attr("nonce");
      if (!nonce.empty()) prefix_ += nonce + "_";
      break;
    }
  }
  // A reference to an id that no element holds ("#svg_7" in an href,
  // url(#svg_7) in a paint, a style attribute or a style sheet) counts as
  // used: handed out, the id would bind the reference to the new element (a
  // drawing saved with a reference left dangling drew otherwise when opened
  // again). Only references in the candidates' form can meet one.
  const std::string mark = "#" + prefix_;
  auto note_references = [&](const std::string& text) {
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
      size_t end = at + 1;
      while (end < text.size() && !std::strchr(" \t\r\n)\"';,>", text[end])) ++end;
      used_.insert(text.substr(at + 1, end - at - 1));
    }
  };
  std::vector<const Node*> stack{&root};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->is_element()) {
      const std::string& id = n->attr("id");
      if (!id.empty() && (!candidates_only || (id.size() > prefix_.size() && id.starts_with(prefix_))))
        used_.insert(id);
      for (const Attr& a : n->attrs) note_references(a.value);
      if (n->name == "style" || n->name.ends_with(":style"))
        for (const Node& c : n->children) note_references(c.raw);
    }
    for (const Node& c : n->children) stack.push_back(&c);
  }
}

std::string IdAllocator::next() {
  while (true) {
    ++counter_;
    std::string candidate = prefix_ + std::to_string(counter_);
    auto it = used_.find(candidate);
    if (it == used_.end()) return candidate;
    // Passed now, so spent() answers for it from here on: the set shrinks
    // (its entries, read long before, are cold by the time they are met).
    used_.erase(it);
  }
}

bool IdAllocator::spent(const std::string& id) const {
  if (id.size() <= prefix_.size() || id.size() - prefix_.size() > 18 || !id.starts_with(prefix_)) return false;
  const std::string_view digits = std::string_view(id).substr(prefix_.size());
  if (digits[0] < '1' || digits[0] > '9') return false;  // "0", "01", signs: never a candidate's text
  int64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  return v <= counter_;
}

}  // namespace svgscene
