// Hatch Fill and Pattern Along Path: selection effects that leave the shapes
// as they are and add above each a new path derived from its outline, in the
// parent's user space, painted from the shape.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scene/geometry/selection_effects.h"

namespace svgscene {

// The stamp of Pattern Along Path; any other value is the circle.
enum class PatternStamp : int32_t { Circle = 0, Square = 1, Triangle = 2, Dash = 3 };
// How a stamp follows the outline; any other value is Translate.
enum class StampStyle : int32_t { Translate = 0, Rotate = 1, Morph = 2 };

// Not empty, "none" or "transparent" after trim_lower.
bool paint_is_visible(std::string_view paint);
// The first attribute's value when visible, else the second's when visible,
// else "#000000"; values as stored. Only the element's own attributes count.
std::string pick_paint(const Node& node, std::string_view first, std::string_view second);
// The element's own "fill-rule" attribute is "evenodd" (trim_lower).
bool uses_even_odd(const Node& node);

// The stamp outline of size (h = size / 2) centred on the origin.
PathData stamp_outline(PatternStamp stamp, double size);

// Straight lines across the interior at the angle (degrees; 0 horizontal),
// spacing apart, ends on a quarter-unit grid along each line. Empty for an
// empty path, a spacing that is not a positive finite number or an angle that
// is not finite.
PathData hatch_path(const PathData& path, bool even_odd, double angle, double spacing);

// The stamp placed along every contour every spacing units from the phase.
// Empty for an empty path or stamp, a spacing that is not a positive finite
// number or a phase that is not finite.
PathData stamp_along_path(const PathData& path, const PathData& stamp, StampStyle style, bool even_odd,
                          double spacing, double phase);

// "Hatch Fill": the lines stroked with the shape's fill (else its stroke) at
// the line width, butt caps. Refused unless spacing and width are positive.
SelectionEffectResult hatch_selection(Scene& scene, const std::vector<uint64_t>& nids, double angle, double spacing,
                                      double line_width, const IdSource& make_id);

// "Pattern Along Path": the stamps filled with the shape's stroke (else its
// fill). Refused unless size and spacing are positive.
SelectionEffectResult pattern_along_selection(Scene& scene, const std::vector<uint64_t>& nids, PatternStamp stamp,
                                              double size, double spacing, double phase, StampStyle style,
                                              const IdSource& make_id);

}  // namespace svgscene
