// The one transaction of the commands that add an element: insert it, remove
// what it replaces, select it, commit.
#pragma once

#include <cstdint>
#include <string_view>

#include "scene/core/node.h"

namespace svgscene {

class Scene;

// Inserts node under parent at index as one undo step labelled label; removes
// remove_nid when it is not 0 and makes the new node the whole selection when
// select is set (otherwise the selection stays). Answers the new nid, or 0,
// with no history entry, when the parent is missing.
uint64_t insert_as_one_step(Scene& scene, std::string_view label, uint64_t parent, size_t index, Node node,
                            uint64_t remove_nid, bool select);

}  // namespace svgscene
