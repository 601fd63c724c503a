// The scrollbars' geometry of a canvas that has no scroll view of its own:
// the scrollable extent is the union of the visible area and the content,
// in view points. Pure functions; the controller feeds them the canvas's
// answers.
#pragma once

#include <optional>

#include "app/window/panel_view_models.h"
#include "gfx/geometry.h"

// `visible` and `content` in document units, `scale` view points per unit,
// the view's size in points. None unless the scale, the content's sides and
// the view's sides are all above 0.
std::optional<VXMWorkareaScroll> vxmScrollGeometry(const gfx::Rect& visible, double scale, const gfx::Rect& content,
                                                   double viewW, double viewH);

// The pan (view points) that moves the geometry's offset to the wanted one,
// each axis clamped to 0 ... content − view (0 when the content is smaller
// or the wanted offset is not above 0). {0, 0} when nothing moves.
gfx::Point vxmScrollPan(const VXMWorkareaScroll& geometry, double x, double y);
