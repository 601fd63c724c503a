// How an element is painted, read the way Outline Stroke, Expand and Reset
// Bounding Box need it (its own inline style before its attributes, then
// SVG's initial values; nothing inherited, no style sheet), and its geometry
// as straight-segment contours.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/node.h"
#include "scene/geometry/geom.h"

namespace svgscene {

// One straight-segment contour; a closed one does not repeat its first point.
struct Polyline {
  std::vector<Point> points;
  bool closed = false;
};

// The value of the first declaration of the property (name lower case) in
// the element's "style" attribute, blanks trimmed; "" when there is none.
// Declarations are found by their ":" first, so a name never spans a ";"
// wrongly; a priority marker stays part of the value. (The renderer's
// style_property resolves styles for drawing; this one reads what is
// written.)
std::string inline_style_property(const Node& node, std::string_view name);

// Gives the first declaration of the property in a "style" text (found as
// inline_style_property finds it) the value, the rest as written; false when
// the text declares no such property.
bool set_style_declaration(std::string& style, std::string_view name, std::string_view value);

// A property as the element declares it, taken as readers take it: from its
// "style" attribute (the last declaration of it that reads, one marked
// "!important" before any that is not) before its presentation attribute
// (one whose value is marked "!important" counting as not given). The
// value is trimmed and without the marker; in_style tells where it was
// found. Nothing when the element declares no such property.
struct DeclaredProperty {
  std::string value;
  bool in_style = false;
};
std::optional<DeclaredProperty> declared_property(const Node& node, std::string_view name);

// Gives every declaration of the property in a "style" text the value, each
// keeping its "!important" marker, so that whichever one readers take has
// it; false when the text declares no such property.
bool set_style_declarations(std::string& style, std::string_view name, std::string_view value);

// inline_style_property, or when that is empty the attribute as stored.
std::string style_then_attr(const Node& node, std::string_view name);

// The property from the style, the attribute, or its initial value ("fill"
// "#000000", "stroke" "none", "stroke-width" "1", "opacity" "1",
// "mix-blend-mode" "normal", others ""), trimmed and lower-cased. Colours of
// fill and stroke in one form ("#f80" and "#ff8800" as "rgb(255, 136, 0)",
// "rgb(…)"/"rgba(…)" with ", " between their numbers); stroke-width and
// opacity as their leading number in fmt_short form.
std::string presentation_value(const Node& node, std::string_view name);

// The contours of a polyline, polygon, rect without rounded corners, line, or
// path of M, L and Z only, in the user space of the element's parent (its own
// transform applied); contours of fewer than two points are dropped. Absent
// for any other element, curves, an L before any M, a coordinate that is not
// finite, or no contour left.
std::optional<std::vector<Polyline>> element_polylines(const Node& node);

// The element has a plain-coloured stroke of positive width and straight
// geometry.
bool can_outline_stroke(const Node& node);

}  // namespace svgscene
