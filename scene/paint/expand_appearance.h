// Expand Appearance: drop shadows become ordinary objects. Every chosen
// element whose filter is a drop shadow (a "filter" whose only element child
// is an feDropShadow) is replaced, in its place, by a new group holding a
// shadow copy (recoloured to the flood colour, moved by the offset inside the
// element's own coordinates, its opacity times the flood opacity, and blurred
// by a new Gaussian-blur filter when the deviation is above 0) and then the
// element itself, same nid and subtree, without its filter. Drop-shadow
// filters nothing refers to any more leave defs. One step "Expand
// Appearance" selecting the new groups; nothing expanded opens nothing (or
// rolls back).
//
// The targets are fixed first (document order) and each is read again when
// its turn comes. Fresh ids come from the generator in this order per
// target: the ids inside the copy, the group, the blur filter. The filters
// are found through one id table per call, and the group takes the
// element's place with the element moved (not copied) into it, so the cost
// follows the selection and one walk of the document.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/core/node.h"

namespace svgscene {

class Scene;
class FilterPlan;

using ExpandIdGenerator = std::function<std::string()>;
// Sees each new group (its id set, not yet in the tree) just before it takes
// its element's place; it may add one attribute, for which the group's list
// has room.
using ExpandGroupMarker = std::function<void(Node&)>;

// A drop shadow as read from an element's filter (feDropShadow's defaults
// for what it lacks).
struct DropShadowInfo {
  double dx = 2;
  double dy = 2;
  double blur = 2;
  std::string color = "#000000";  // flood-color as written; "#000000" when empty
  double opacity = 1;             // flood-opacity clamped to 0..1
  uint64_t filter_nid = 0;
  std::string filter_id;
};

struct ExpandResult {
  bool ok = false;
  int32_t count = 0;
  std::vector<uint64_t> groups;     // the new groups, in document order of their elements
  std::vector<uint64_t> selection;  // the same when ok
};

// With mark_group, a caller that gives new elements its own marks (a number
// of its own) gives each group its mark as it is made, inside the step,
// rather than writing it into the tree after the step.
ExpandResult expand_appearance(Scene& scene, const std::vector<uint64_t>& nids, const ExpandIdGenerator& ids,
                               const ExpandGroupMarker& mark_group = {});
// Whether any of the nids has a drop shadow.
bool can_expand_appearance(const Scene& scene, const std::vector<uint64_t>& nids);
bool has_drop_shadow(const Scene& scene, uint64_t nid);
// The element's drop shadow; false when its filter is none.
bool read_drop_shadow(const Scene& scene, const Node& node, DropShadowInfo& out);
bool read_drop_shadow(FilterPlan& plan, const Node& node, DropShadowInfo& out);

// On detached nodes (no transaction):
// Every node of the subtree gets nid 0; every element loses its
// data-vxm-nid and an element with an id gets the generator's next one.
void reid_copy(Node& node, const ExpandIdGenerator& ids);
// fill (shapes, text and uses: unless "none"; other elements: when set and
// not "none") and a set stroke (not "none") become the colour, where they
// were found (inline style or attribute).
void recolor_shadow(Node& node, const std::string& color);
// Sets the first attribute with that local name (rebuilt, one leading blank
// when it had none), or appends a new one.
void set_node_attr(Node& node, std::string_view name, std::string_view value);
// The property's value from the inline style (true) when declared there
// with a non-empty value, else the attribute (false).
std::pair<std::string, bool> get_presentation(const Node& node, std::string_view name);
// Writes the property back where get_presentation found it.
void set_presentation(Node& node, std::string_view name, const std::string& value, bool in_style);
// The text's leading number as strtod reads it; the default when there is
// none, when it is empty or out of range.
double parse_double_or(std::string_view text, double fallback);

}  // namespace svgscene
