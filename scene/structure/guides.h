// Guides: "line" elements in one special layer (the guides layer, which the
// renderer never draws), saved, undone and redone like any other edit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scene/core/node.h"
#include "scene/structure/layers.h"

namespace svgscene {

class Scene;

// An element whose id is "vxm_guides_layer" or whose "data-vxm-guides-layer"
// is not empty: the guides layer, which the layer commands pass over.
bool is_guides_layer_node(const Node& node);
// The first child of the SVG root that is a g passing is_guides_layer_node;
// null when none.
const Node* find_guides_layer(const Scene& scene);
// A new guides layer: locked, pointer-events none, titled "Guides".
Node make_guides_layer();
// A guide line: vertical ("v") at x = c from y −100000 to height + 100000,
// horizontal at y = c from x −100000 to width + 100000; numbers in fmt_num
// form; the id attribute is written even when empty.
Node make_guide_line(const std::string& orientation, const std::string& id, double c, double width, double height);

// "Create Guide": orientation exactly "v" or "h"; makes the guides layer
// when there is none, in the same step. Clears the selection. 0 on refusal.
uint64_t guide_create(Scene& scene, const std::string& orientation, const IdSource& ids, double c, double width,
                      double height);
// "Move Guide": the coordinate rounded to a whole number (halves away from
// zero); false when the guide already stands there or the node is no guide.
bool guide_move(Scene& scene, uint64_t guide, double c);
// "Make Guides": lines that are vertical or horizontal become one guide,
// rects four (their raw attributes), other shapes four around their world
// box grown by their own stroke; the sources are removed. Answers how many
// elements were turned into guides. Clears the selection.
int32_t guides_from_selection(Scene& scene, const std::vector<uint64_t>& nids, const IdSource& ids, double width,
                              double height);
// "Clear Guides": removes every element with a "data-vxm-guide", wherever
// it stands; the guides layer stays.
bool guide_clear(Scene& scene);
// The orientation and coordinate of a guide; false for an unknown nid or an
// element without "data-vxm-guide".
bool guide_read(const Scene& scene, uint64_t guide, std::string& orientation, double& c);

}  // namespace svgscene
