#include "palettes/navigator/navigator_geometry.h"

#include <algorithm>
#include <cmath>

#include "app/window/panel_view_models.h"

namespace {

bool navigator_geometry_finite_rect(const gfx::Rect& r) {
  return std::isfinite(r.width()) && std::isfinite(r.height()) && std::isfinite(r.left) && std::isfinite(r.top);
}

}  // namespace

std::optional<std::pair<double, gfx::Rect>> VXMNavigatorGeometry::fitPage(double boxW, double boxH, double cw,
                                                                         double ch) {
  if (!(std::isfinite(boxW) && std::isfinite(boxH) && boxW > 1 && boxH > 1)) return std::nullopt;
  if (!(std::isfinite(cw) && std::isfinite(ch) && cw > 0 && ch > 0)) return std::nullopt;
  const double margin = std::min(std::min(boxW, boxH) / 5, 6.0);
  const double innerW = boxW - 2 * margin, innerH = boxH - 2 * margin;
  if (!(innerW > 0 && innerH > 0)) return std::nullopt;
  const double scale = std::min(innerW / cw, innerH / ch);
  if (!(scale > 0 && std::isfinite(scale))) return std::nullopt;
  const double w = cw * scale, h = ch * scale;
  return std::make_pair(scale, gfx::Rect::XYWH((boxW - w) / 2, (boxH - h) / 2, w, h));
}

std::optional<VXMNavigatorGeometry> VXMNavigatorGeometry::fromCanvas(double boxW, double boxH, const gfx::Rect& page,
                                                                     const gfx::Rect& visible, double pointsPerUnit) {
  const auto fit = fitPage(boxW, boxH, page.width(), page.height());
  if (!fit) return std::nullopt;
  VXMNavigatorGeometry g;
  g.scale = fit->first;
  g.pageRect = fit->second;
  const gfx::Rect view = gfx::Rect::XYWH(g.pageRect.left + (visible.left - page.left) * g.scale,
                                         g.pageRect.top + (visible.top - page.top) * g.scale,
                                         visible.width() * g.scale, visible.height() * g.scale);
  if (!navigator_geometry_finite_rect(view)) {
    g.hasCamera = false;
    g.viewRect = g.pageRect;
    g.zoom = std::max(pointsPerUnit, 0.0001);
  } else {
    g.hasCamera = true;
    g.viewRect = view;
    g.zoom = pointsPerUnit;
  }
  return g;
}

std::optional<VXMNavigatorGeometry> VXMNavigatorGeometry::fromStatus(double boxW, double boxH, double cw, double ch,
                                                                     double zoomPercent,
                                                                     const std::optional<VXMWorkareaScroll>& s) {
  const auto fit = fitPage(boxW, boxH, cw, ch);
  if (!fit) return std::nullopt;
  VXMNavigatorGeometry g;
  g.scale = fit->first;
  g.pageRect = fit->second;
  const double z = zoomPercent / 100;
  if (s && z > 0 && std::isfinite(z) && s->content_w > 0 && s->content_h > 0 && s->view_w > 0 && s->view_h > 0) {
    const double ox = ((s->content_w - cw * z) / 2 - s->scroll_x) / z;
    const double oy = ((s->content_h - ch * z) / 2 - s->scroll_y) / z;
    const gfx::Rect view = gfx::Rect::XYWH(g.pageRect.left - ox * g.scale, g.pageRect.top - oy * g.scale,
                                           s->view_w / z * g.scale, s->view_h / z * g.scale);
    g.hasCamera = navigator_geometry_finite_rect(view);
    g.viewRect = g.hasCamera ? view : g.pageRect;
    g.zoom = z;
    return g;
  }
  g.hasCamera = false;
  g.viewRect = g.pageRect;
  g.zoom = z > 0.0001 ? z : 0.0001;
  return g;
}

gfx::Point VXMNavigatorGeometry::clampToPage(gfx::Point p) const {
  return {std::min(std::max(p.x, pageRect.left), pageRect.right),
          std::min(std::max(p.y, pageRect.top), pageRect.bottom)};
}
