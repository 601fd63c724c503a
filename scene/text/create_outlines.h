// Create Outlines: text elements become groups of filled paths that look
// the same (one path per glyph outline, colour layer or decoration), in one
// undo step.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scene/core/scene.h"

namespace svgscene {

struct CreateOutlinesResult {
  bool ok = false;               // at least one text was converted
  std::vector<uint64_t> groups;  // the new groups, in conversion order
  int32_t converted = 0;
  int32_t skipped = 0;  // texts left in place (no outline, or no parent)
};

// Converts every text element in the subtrees of the given nodes, in
// document order, each text once; nextId gives a fresh element id per call.
// One transaction "Create Outlines" selecting the new groups; none when
// nothing was converted.
CreateOutlinesResult create_outlines(Scene& scene, const std::vector<uint64_t>& nids,
                                     const std::function<std::string()>& nextId);

// Appends the nid of every text element of the subtree, in document order,
// without looking inside text elements (the node itself when it is one).
void collect_text_elements(const Node& node, std::vector<uint64_t>& out);

// element_path_to, which finds the elements between a text and the
// characters of an outline, lives with the outline pieces in
// scene/render/text_runs.h.

}  // namespace svgscene
