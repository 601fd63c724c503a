// The windows the canvas opens over itself: the context menu
// (skia_view_context_menu.cpp) and the alert it shows (skia_view_alerts.cpp).
#pragma once

#include <QPointer>
#include <QWidget>

class QMenu;

struct VXMViewPopups {
  QPointer<QWidget> userAlert_;
  QMenu* canvasMenu_ = nullptr;
};
