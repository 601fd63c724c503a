// Text wrap: an area text names the objects its lines flow around
// ("data-vxm-wrap-targets", ids separated by spaces; each object points back
// with "data-vxm-wrap-text"); their world boxes, seen from the text's space and
// grown by "data-vxm-wrap-offset", are the layout's exclusions. The commands
// are TextEditor operations; the commit-time hook keeps wraps live.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/text/area_layout.h"

namespace svgscene {

class Scene;

// The exclusion rectangles of an area text in its own user space.
std::vector<AreaExclusion> wrap_exclusions(const Scene& scene, uint64_t nid);
// The same with the caller's id lookup (an editor's index).
std::vector<AreaExclusion> wrap_exclusions(const Scene& scene, uint64_t nid,
                                           const std::function<uint64_t(std::string_view)>& resolve);

// The area text whose wrap a selection concerns, or 0.
uint64_t wrap_text_for_selection(const Scene& scene, const std::vector<uint64_t>& nids);

// Installs the scene's wrap reflow hook: each area text whose wrap objects a
// commit touched is laid out again, with this measure, in the committing
// transaction. An empty measure removes the hook.
void install_area_wrap_reflow(std::function<double(const std::string&, const AreaFont&)> measure);

}  // namespace svgscene
