/*
 * Records each role as a dynamic property on the widget itself, so the marks need no registry and
 * go when the widget does.
 */
#include "app/palettes/keep_clear.h"

#include <QVariant>
#include <QWidget>

namespace vxm::palettes {

void markKeepClear(QWidget* widget) {
  if (widget) widget->setProperty(kKeepClearProperty, true);
}

bool isMarkedKeepClear(const QWidget* widget) { return widget && widget->property(kKeepClearProperty).toBool(); }

void markWorkArea(QWidget* widget) {
  if (widget) widget->setProperty(kWorkAreaProperty, true);
}

bool isMarkedWorkArea(const QWidget* widget) { return widget && widget->property(kWorkAreaProperty).toBool(); }

void markDockStrip(QWidget* strip, DockSide side) {
  if (!strip) return;
  strip->setProperty(kDockStripProperty, side == DockSide::left ? "left" : "right");
  // Fixes minimum and maximum width together, so a layout cannot give the strip room.
  strip->setFixedWidth(0);
}

// A widget never marked matches neither side.
bool isDockStrip(const QWidget* widget, DockSide side) {
  return widget && widget->property(kDockStripProperty).toString() == (side == DockSide::left ? "left" : "right");
}

}  // namespace vxm::palettes
