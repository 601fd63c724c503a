// The tspan elements that hold the laid-out lines of area text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/core/id_allocator.h"
#include "scene/core/node.h"
#include "scene/text/area_layout.h"

namespace svgscene {

// A detached "tspan" for one line: x, y, xml:space="preserve", text-anchor
// (only for a non-empty anchor), textLength and lengthAdjust="spacing" (only
// for a positive justify width); numbers by the two-decimal rule; the
// escaped text, when not empty, as its one text child.
Node area_line_node(const AreaTspan& line, std::string_view escapedText);

// The ids of the lines of an area frame that a relayout writes anew, and of
// the styled spans inside them, so that a line or span that survives the
// relayout keeps its id.
class AreaLineIds {
 public:
  // Reads the frame's children: whether any line has an id, and the ids of
  // the styled spans of the lines [from, to) with their attributes.
  void read(const Node& frame, size_t from, size_t to);
  // The line takes `id` ("" for none), and each of its styled spans the id
  // of the first span read with the same attributes (apart from "id" and
  // "data-vxm-nid") not yet given out.
  void give(Node& line, const std::string& id);
  // A fresh id for a line added to lines that carry ids; "" when they carry none.
  std::string added(const Scene& scene);

 private:
  std::vector<std::pair<std::string, std::string>> spans_;  // attributes, id
  std::vector<bool> given_;
  bool lines_ = false;
  std::optional<IdAllocator> fresh_;
};

}  // namespace svgscene
