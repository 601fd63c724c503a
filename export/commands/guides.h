// The guides layer never reaches an export, print or preview: every export
// road renders from text passed through strip_guides_layer.
#pragma once

#include <string>
#include <string_view>

namespace vxm_export {

// The marker the scene's guide commands put on the guides layer's group.
inline constexpr std::string_view kGuidesLayerMarker = "id=\"vxm_guides_layer\"";

// The text without its first guides layer: the g element whose own start tag
// carries the marker (outside comments, CDATA sections and processing
// instructions), through its matching end tag, or the start tag alone when it
// closes itself. Every other byte is kept as it was; without such a layer, or
// when its end tag is missing, the text comes back unchanged.
std::string strip_guides_layer(std::string_view svg);

}  // namespace vxm_export
