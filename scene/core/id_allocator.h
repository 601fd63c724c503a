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
  // Reads only the document's ids that start with the prefix, the only ones
  // a candidate can equal, so that a document of many other ids costs no
  // entry for each and next() probes a small set; is_used then answers
  // false for any other id.
  IdAllocator(const Scene& scene, bool candidates_only);

  std::string next();
  const std::string& prefix() const { return prefix_; }
  // Whether next() will never hand the id out: one of the document's, one
  // noted, or one it handed out already.
  bool is_used(const std::string& id) const { return spent(id) || used_.count(id) != 0; }
  // Counts an id that entered the document after the snapshot, so that a
  // long-lived allocator never hands it out.
  void note_used(const std::string& id) {
    if (!spent(id)) used_.insert(id);
  }

 private:
  // The count only goes up, so a candidate it has passed (the prefix and a
  // number up to the count, written as next() writes it) never comes again
  // and needs no entry: a command that makes thousands of ids, and the
  // notes of them when they enter the tree, stay out of the set, and a used
  // id leaves it once the count passes it.
  bool spent(const std::string& id) const;
  void read(const Node& root, bool candidates_only);

  std::string prefix_;
  std::unordered_set<std::string> used_;
  int64_t counter_ = 0;
};

}  // namespace svgscene
