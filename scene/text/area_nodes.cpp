#include "scene/text/area_nodes.h"

#include <string>
#include <utility>
#include <vector>

#include "scene/geometry/attr_util.h"
#include "scene/text/char_styles.h"

namespace svgscene {

Node area_line_node(const AreaTspan& line, std::string_view escapedText) {
  std::vector<std::pair<std::string, std::string>> attrs{
      {"x", format_2dp(line.x)}, {"y", format_2dp(line.y)}, {"xml:space", "preserve"}};
  if (!line.anchor.empty()) attrs.push_back({"text-anchor", line.anchor});
  if (line.justifyWidth > 0) {
    attrs.push_back({"textLength", format_2dp(line.justifyWidth)});
    attrs.push_back({"lengthAdjust", "spacing"});
  }
  Node n = make_element("tspan", attrs);
  if (!escapedText.empty()) {
    Node t;
    t.kind = NodeKind::Text;
    t.raw = std::string(escapedText);
    n.children.push_back(std::move(t));
  }
  return n;
}

}  // namespace svgscene
