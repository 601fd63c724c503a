/*
 * Turns the published scroll record into thumb geometry, and arrow or thumb input back into canvas
 * offsets. Metrics are read from the record in the status model, while moves ask the port for
 * fresh geometry and pan through it. The calls of one drag share a stored origin, which dragEnded
 * clears for the next drag.
 */
#include "app/window/scrollbar_model.h"

#include "platform/core/main_queue.h"

VXMScrollbarModel::VXMScrollbarModel(SVGBottomPanelVM& vm, bool vertical, PortLookup port)
    : vm_(vm), vertical_(vertical), port_(std::move(port)) {}

VXMScrollbarModel::Axis VXMScrollbarModel::axis(const VXMWorkareaScroll& g) const {
  return vertical_ ? Axis{g.scroll_y, g.content_h, g.view_h} : Axis{g.scroll_x, g.content_w, g.view_w};
}

VXMScrollbarModel::Thumb VXMScrollbarModel::thumbMetrics(double track) const {
  const std::optional<VXMWorkareaScroll>& g = vm_.svg_workarea_scroll();
  if (!g) return {track, 0};
  const Axis a = axis(*g);
  // Negated so that NaN also counts as nothing to scroll; past here the divisor extent - visible
  // exceeds 1.
  if (!(a.visible + 1 < a.extent)) return {track, 0};
  // A track of 200 with 500 of 2000 visible at offset 750 gives length 50, travel 150 and offset
  // 750 / 1500 * 150 = 75.
  double length = track * a.visible / a.extent;
  if (!(length > kMinThumb)) length = kMinThumb;
  double travel = track - length;
  if (!(travel > 0)) travel = 0;
  double offset = a.offset / (a.extent - a.visible) * travel;
  if (!(offset > 0)) offset = 0;
  if (offset > travel) offset = travel;
  return {length, offset};
}

void VXMScrollbarModel::step(double dx, double dy) {
  std::shared_ptr<VXMScrollPort> port = port_ ? port_() : nullptr;
  if (!port) return;
  std::optional<VXMWorkareaScroll> g = port->scrollGeometry();
  if (!g) return;
  port->scrollTo(*g, g->scroll_x + dx, g->scroll_y + dy);
}

void VXMScrollbarModel::dragChanged(double translation, double track, double thumbLength) {
  std::optional<VXMWorkareaScroll> shown = vm_.svg_workarea_scroll();
  if (!shown) return;
  const Axis a = axis(*shown);
  if (!(a.visible + 1 < a.extent) || !(thumbLength < track)) return;
  if (!drag_origin_) drag_origin_ = a.offset;
  const double range = a.extent - a.visible;
  // Measured from the drag's origin, not the last offset, so repeated changes don't add up.
  double wanted = *drag_origin_ + range * translation / (track - thumbLength);
  if (!(wanted > 0)) wanted = 0;
  if (wanted > range) wanted = range;
  (vertical_ ? shown->scroll_y : shown->scroll_x) = wanted;
  // Published before the pan, so the record follows the drag even when the port is gone.
  vm_.set_svg_workarea_scroll(shown);
  std::shared_ptr<VXMScrollPort> port = port_ ? port_() : nullptr;
  if (!port) return;
  std::optional<VXMWorkareaScroll> g = port->scrollGeometry();
  if (!g) return;
  if (vertical_)
    port->scrollTo(*g, g->scroll_x, wanted);
  else
    port->scrollTo(*g, wanted, g->scroll_y);
}

void VXMScrollbarModel::dragEnded() {
  drag_origin_.reset();
  requestScrollSync();
}

void VXMScrollbarModel::requestScrollSync() {
  // The task may outlive the bar, so it captures copies and never touches this.
  std::weak_ptr<bool> alive = alive_;
  PortLookup lookup = port_;
  platform::MainQueue::shared().post([alive, lookup] {
    if (alive.expired() || !lookup) return;
    if (std::shared_ptr<VXMScrollPort> port = lookup()) port->syncWorkareaScroll();
  });
}
