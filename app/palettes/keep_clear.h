// What palettes never open over: a widget marked here (a document window's
// menu bar and tool band, the organise-pages bar) is kept clear by the
// palette manager: a palette placed by default opens beside or below it,
// and one placed by default that lies over it when it appears, moves or
// grows steps below it. A place the user chose is kept. Main thread.
#pragma once

#include <QVariant>
#include <QWidget>

namespace vxm::palettes {

inline constexpr const char* kKeepClearProperty = "vxmPaletteKeepClear";

inline void markKeepClear(QWidget* widget) {
  if (widget) widget->setProperty(kKeepClearProperty, true);
}

inline bool isMarkedKeepClear(const QWidget* widget) {
  return widget && widget->property(kKeepClearProperty).toBool();
}

}  // namespace vxm::palettes
