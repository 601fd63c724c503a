// Break Link to Symbol: an instance replaced by editable copies of what it
// shows, placed by a transform, so that the drawing looks the same but no
// longer depends on the definition. Its viewBox mapping is read as the
// renderer reads it (parse_preserve_aspect_ratio, viewbox_fit).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace svgscene {

class Scene;

struct BreakLinkResult {
  bool ok = false;
  std::vector<uint64_t> nids;  // the new groups, in document order
  int32_t replaced = 0;
  std::string reason;
};
// "Break Link to Symbol": each selected use that refers by "#" to another
// element with content is replaced by a g with the use's other attributes,
// its placement and viewBox mapping as a transform, and copies of the
// content. Refusals: "no symbol instance in the selection", "no resolvable
// symbol instance", "nothing replaced".
BreakLinkResult break_link_to_symbol(Scene& scene, const std::vector<uint64_t>& nids);

}  // namespace svgscene
