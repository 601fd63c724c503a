// Clipping masks: the top-most selected element clips the others, which go
// into a new group; the clipping element goes into a new clipPath in defs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scene/structure/groups.h"

namespace svgscene {

class Scene;
class Transaction;
struct Node;

struct ClipCaps {
  bool make = false;
  bool release = false;
};

// The root element: the first element child of the document that is an svg
// element, else the first element child; null when there is none.
const Node* root_element(const Scene& scene);
// The nid of the root element's first "defs" child; 0 when none.
uint64_t find_defs(const Scene& scene);
// The nid of that defs, made empty as the root element's first child
// inside the transaction when missing; 0 without a root element.
uint64_t ensure_defs(Scene& scene, Transaction& tx);

// "Make mask": the others go, in document order, into a new g (id group_id,
// "clip-path" url(#clip_id), "data-vxm-mask" clip_id) in the bottom-most
// one's place; the top-most goes into a new userSpaceOnUse clipPath
// (id clip_id) at the end of defs. Selects the group; answers the group and
// the clipPath. Refusals: "need >=2 selected elements", "no parent".
NodePairResult make_clip_mask(Scene& scene, const std::vector<uint64_t>& nids, const std::string& group_id,
                              const std::string& clip_id);
// "Release mask": the group's elements (titles excepted), then the
// clipPath's above them, take the group's place, so that all stand in the
// order they had before the mask was made; the group's transform is
// multiplied into theirs; the clipPath (when the reference resolves) and the
// group go. Selects and answers the lifted elements, the clip shapes first. Refusals: "not a <g>", "no
// clip-path", "no parent".
NodeListResult release_clip_mask(Scene& scene, uint64_t group);
// Which of the two commands apply to a selection.
ClipCaps clip_caps(const Scene& scene, const std::vector<uint64_t>& nids);

}  // namespace svgscene
