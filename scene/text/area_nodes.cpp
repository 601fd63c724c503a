/*
 * Builds the detached tspan element of a laid-out line and carries element ids over from old lines
 * to the new ones. The id keeper works in order: read collects the old ids while the old lines are
 * still in the frame, give hands them to the new lines, and added makes ids for further lines.
 * They share the list of spans read.
 */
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

namespace {

bool area_nodes_is_tspan(const Node& n) { return n.is_element() && local_name(n.name) == "tspan"; }

// The attributes of a span apart from the drawing model's "id" and
// "data-vxm-nid": spans written alike read alike.
std::string area_nodes_span_key(const Node& n) {
  // Attributes are joined in the order they stand, so two spans match only when theirs also come
  // in the same order.
  std::string key;
  for (const Attr& a : n.attrs) {
    if (a.name == "id" || a.name == "data-vxm-nid") continue;
    key += a.name;
    key += '=';
    key += a.value;
    key += '\n';
  }
  return key;
}

}  // namespace

void AreaLineIds::read(const Node& frame, size_t from, size_t to) {
  for (size_t j = 0; j < frame.children.size(); ++j) {
    const Node& line = frame.children[j];
    // Tested before the range check, because added depends on an id on any line of the frame, not
    // just on those in the range.
    if (!line.attr("id").empty()) lines_ = true;
    if (j < from || j >= to) continue;
    for (const Node& c : line.children)
      if (area_nodes_is_tspan(c) && !c.attr("id").empty()) spans_.push_back({area_nodes_span_key(c), c.attr("id")});
  }
  given_.assign(spans_.size(), false);
}

void AreaLineIds::give(Node& line, const std::string& id) {
  if (!id.empty()) line.attrs.push_back(make_attr("id", id));
  if (spans_.empty()) return;
  for (Node& c : line.children) {
    if (!area_nodes_is_tspan(c)) continue;
    const std::string key = area_nodes_span_key(c);
    for (size_t s = 0; s < spans_.size(); ++s) {
      // Spans with equal keys are told apart by order alone: with ids a and b read for one key,
      // the first such new span takes a, the second b, and a third goes without.
      if (given_[s] || spans_[s].first != key) continue;
      given_[s] = true;
      c.attrs.push_back(make_attr("id", spans_[s].second));
      break;
    }
  }
}

std::string AreaLineIds::added(const Scene& scene) {
  if (!lines_) return {};
  // Built on the first call and kept; later calls draw from the same allocator and leave scene
  // unused.
  if (!fresh_) {
    // The ids of spans read are out of the document while it is written.
    fresh_.emplace(scene, true);
    for (const auto& span : spans_) fresh_->note_used(span.second);
  }
  return fresh_->next();
}

}  // namespace svgscene
