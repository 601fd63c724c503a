/*
 * Maps the visible area and the content to scrollbar values in view points, and turns a wanted
 * scrollbar offset back into a pan.
 */
#include "app/controller/scroll_geometry.h"

#include <algorithm>

std::optional<VXMWorkareaScroll> vxmScrollGeometry(const gfx::Rect& v, double s, const gfx::Rect& c, double w,
                                                   double h) {
  if (!(s > 0) || !(c.width() > 0) || !(c.height() > 0) || !(w > 0) || !(h > 0)) return std::nullopt;
  const double left = std::min(v.left, c.left), top = std::min(v.top, c.top);
  const double right = std::max(v.right, c.right), bottom = std::max(v.bottom, c.bottom);
  VXMWorkareaScroll g;
  g.content_w = std::max(s * (right - left), w);
  g.content_h = std::max(s * (bottom - top), h);
  // The offset runs from the union's edge: with content from 0, a view from 50 and a scale of 2,
  // it is 100.
  g.scroll_x = s * (v.left - left);
  g.scroll_y = s * (v.top - top);
  g.view_w = w;
  g.view_h = h;
  return g;
}

gfx::Point vxmScrollPan(const VXMWorkareaScroll& g, double x, double y) {
  auto target = [](double wanted, double content, double view) {
    const double most = content - view;
    if (most < 0 || !(wanted > 0)) return 0.0;
    return std::min(wanted, most);
  };
  const double dx = target(x, g.content_w, g.view_w) - g.scroll_x;
  const double dy = target(y, g.content_h, g.view_h) - g.scroll_y;
  if (dx == 0 && dy == 0) return {0, 0};
  // Negated because scrolling further right or down moves the content left or up.
  return {-dx, -dy};
}
