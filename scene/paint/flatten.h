// Flatten Transparency: the partial transparency of the selected objects
// becomes opaque colour. Each plain-colour fill and stroke seen through
// transparency (element opacities inside the object, fill-opacity,
// stroke-opacity, own or inherited) is composited over one background colour
// and written back as an opaque "#RRGGBB", and the opacities folded in become
// 1. Only the background is taken into account, not what lies underneath nor
// the overlap of fill and stroke.
//
// An object is flattened as a whole or not at all: a paint under
// transparency that is no plain colour (a gradient, a pattern, currentColor)
// or a use, image, video or foreign object under transparency leaves it
// untouched, and so does a semi-transparent ancestor (flatten the group
// instead). An element whose own opacity is at most 1e-9 stays invisible: it
// keeps its opacity and neither it nor anything inside it is folded.
//
// Values are written where they were read from: the element's inline style
// when it declares the property there, else an attribute. One step "Flatten
// Transparency"; the selection stays.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scene/paint/color_adjust.h"

namespace svgscene {

class Scene;
struct Node;

// One planned write.
struct FlattenEdit {
  uint64_t nid = 0;
  std::string name;   // "opacity", "fill", "fill-opacity", "stroke" or "stroke-opacity"
  std::string value;
  bool in_style = false;
};

// background: a colour text (white when it is none). The result counts the
// objects flattened and the paints rewritten.
RecolorResult flatten_transparency(Scene& scene, const std::vector<uint64_t>& nids, const std::string& background);
// Whether some object would change when flattened over white.
bool can_flatten_transparency(const Scene& scene, const std::vector<uint64_t>& nids);
// The writes that flatten one object, and the number of paints rewritten;
// false (nothing handed out) when the object cannot be flattened or has no
// paint to rewrite.
bool flatten_object(const Scene& scene, uint64_t nid, const RGB& background, std::vector<FlattenEdit>& edits,
                    int32_t& paints);

// The reading and writing rules of Flatten Transparency (apart from the
// renderer's own readings of the same properties).
namespace flatten {

// The property: the first declaration of the inline style with that name
// (case-insensitive) when its value is not empty (in_style set), else the
// attribute, trimmed.
std::string read_paint_property(const Node& el, std::string_view name, bool& in_style);
// The "opacity" property as a number clamped to 0..1; 1 when absent.
double element_opacity(const Node& el);
// The opacity of chain[i] (the chain running from the document down), where
// "inherit" takes the value of the nearest element above it that says
// something else; 1 when none does.
double element_opacity(const std::vector<const Node*>& chain, size_t i);
// The leading number of the text (strtod); 1 when empty, unreadable or not
// finite.
double parse_number_text(std::string_view text);
// The style with the declaration's value replaced (everything between its
// ":" and ";"), or the declaration appended.
std::string set_style_property(std::string_view style, std::string_view name, std::string_view value);

}  // namespace flatten
}  // namespace svgscene
