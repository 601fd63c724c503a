/*
 * Carries a typed zoom from the field's text to the canvas. commit() parses text_ and passes the
 * number to apply(), which clamps it and posts the change as a main-queue task, while
 * fitOnScreen() calls the port at once. The port is looked up afresh on every call, so a null one
 * simply ends the work.
 */
#include "app/window/zoom_control_model.h"

#include <QPointer>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include "platform/core/main_queue.h"

namespace {

locale_t c_locale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
  return c;
}

}  // namespace

std::optional<float> vxmParseZoomEntry(std::string_view text) {
  std::string t;
  for (char ch : text)
    if (ch != '%') t.push_back(ch);
  const auto blank = [](char ch) { return ch == ' ' || ch == '\t'; };
  while (!t.empty() && blank(t.back())) t.pop_back();
  size_t start = 0;
  while (start < t.size() && blank(t[start])) ++start;
  t.erase(0, start);
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  // The fixed locale keeps the dot as decimal sign: "12.5" gives 12.5, while "12,5" stops at the
  // comma and fails the end check below.
  const float v = strtof_l(t.c_str(), &end, c_locale());
  if (end != t.c_str() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::string vxmZoomText(float percent) {
  double v = std::isfinite(percent) ? std::round(double(percent)) : 0;
  // Floats reach about 3.4e38; staying below 2^63 (about 9.22e18) keeps the cast to long long
  // defined.
  v = std::clamp(v, -9.2e18, 9.2e18);
  return std::to_string(static_cast<long long>(v)) + "%";
}

VXMZoomControlModel::VXMZoomControlModel(SVGBottomPanelVM& vm, PortLookup port, float minZoom, float maxZoom)
    : vm_(vm), port_(std::move(port)), min_(minZoom), max_(maxZoom) {
  text_ = vxmZoomText(vm_.svg_zoom());
}

void VXMZoomControlModel::commit() {
  if (std::optional<float> v = vxmParseZoomEntry(text_))
    apply(*v);
  else
    text_ = vxmZoomText(vm_.svg_zoom());
  if (std::shared_ptr<VXMZoomPort> port = port_ ? port_() : nullptr) port->canvasTakeFocus();
}

// Leaves text_ as typed; only the clamped number reaches the port and vm_.
void VXMZoomControlModel::apply(float v) {
  std::shared_ptr<VXMZoomPort> port = port_ ? port_() : nullptr;
  if (!port) return;
  if (v <= min_) v = min_;
  if (max_ < v) v = max_;
  // The task holds the controller; a canvas gone meanwhile is skipped.
  QPointer<SVGBottomPanelVM> vm(&vm_);
  platform::MainQueue::shared().post([port, vm, v] {
    port->canvasSetZoomPercent(v);
    port->setCurrentZoom(v);
    if (vm) vm->set_svg_zoom(v);
    port->refreshWorkareaScroll();
  });
}

void VXMZoomControlModel::fitOnScreen() {
  std::shared_ptr<VXMZoomPort> port = port_ ? port_() : nullptr;
  if (!port) return;
  port->canvasFitPage();
  port->refreshWorkareaScroll();
}
