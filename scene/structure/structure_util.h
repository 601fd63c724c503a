// Helpers private to the structural commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/geometry/path_data.h"

namespace svgscene {

namespace structure {

// The nids that name elements of the scene, in the given order.
std::vector<uint64_t> existing_elements(const Scene& scene, const std::vector<uint64_t>& nids);
// The same in document order.
std::vector<uint64_t> elements_in_order(const Scene& scene, const std::vector<uint64_t>& nids);

// Commits; answers whether the transaction recorded a change.
bool commit_recorded(Scene& scene, Transaction& tx);

// Ends a command that answers a list: refused with the reason (the
// transaction rolled back) when it did nothing, else the list becomes the
// selection and the step is committed.
template <typename Result>
Result finish_list(Scene& scene, Transaction& tx, Result r, bool done, const char* reason) {
  if (!done) {
    scene.rollback(tx);
    Result refused;
    refused.reason = reason;
    return refused;
  }
  tx.set_selection_after(r.nids);
  scene.commit(tx);
  r.ok = true;
  return r;
}

// The geometry of path, rect, circle, ellipse, line, polyline and polygon
// elements; nothing for any other node (images, text, groups, uses).
PathData shape_path(const Node& node);

// Definitions that are not drawn where they stand: defs, gradients, stops,
// patterns, clip paths, filters.
bool is_definition_tag(int32_t tag);

// A decimal number at the start of the text (leading blanks skipped, the
// rest ignored); nothing when none can be read or it is not finite.
std::optional<double> leading_number(std::string_view text);

// The parent nid and index of a node below the document node.
bool parent_and_index(const Scene& scene, uint64_t nid, uint64_t& parent, size_t& index);

}  // namespace structure
}  // namespace svgscene
