// Element ids that no element of a document carries yet.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "scene/core/node.h"

namespace svgscene {

class Scene;

// A snapshot of the ids of a document, handing out "svg_<n>" ids (or
// "svg_<nonce>_<n>" when the root svg element has a nonce) that are unused.
class IdAllocator {
 public:
  explicit IdAllocator(const Scene& scene);
  explicit IdAllocator(const Node& document_root);

  std::string next();
  const std::string& prefix() const { return prefix_; }
  bool is_used(const std::string& id) const { return used_.count(id) != 0; }
  // Counts an id that entered the document after the snapshot, so that a
  // long-lived allocator never hands it out.
  void note_used(const std::string& id) { used_.insert(id); }

 private:
  std::string prefix_;
  std::unordered_set<std::string> used_;
  int64_t counter_ = 0;
};

}  // namespace svgscene
