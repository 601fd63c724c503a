// Driving a bound view with the mouse and keys as a user would: points are
// given in world units and sent as the view points that show them; every
// press carries a time stamp one second after the last one, so presses are
// single clicks unless a test asks for a double click.
#pragma once

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <string>

#include "canvas/view/view_test_support.h"

class VXMToolViewTest : public VXMBoundViewTest {
 protected:
  // As the editor engine does after opening: every element gets its "data-vxm-nid".
  void bindDrawing(const std::string& svg, int width, int height) {
    bindNewView(svg, width, height);
    model->masterSeedUnmarkedNids();
  }
  // The view point showing a world point.
  QPointF at(double x, double y) const {
    const gfx::Point d = view->cameraMatrix().mapPoint({x, y});
    const double bs = view->backingScale();
    return {d.x / bs, d.y / bs};
  }
  // A left-button event; presses advance the clock by a second unless ms is given.
  void mouse(QEvent::Type type, QPointF p, Qt::KeyboardModifiers mods = Qt::NoModifier, double ms = -1) {
    const bool press = type == QEvent::MouseButtonPress;
    const bool release = type == QEvent::MouseButtonRelease;
    if (ms >= 0)
      clock = ms;
    else if (press)
      clock += 1000;
    QMouseEvent e(type, p, p, press || release ? Qt::LeftButton : Qt::NoButton,
                  release ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton), mods);
    e.setTimestamp(quint64(clock));
    QCoreApplication::sendEvent(view.get(), &e);
  }
  void drag(QPointF a, QPointF b, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    mouse(QEvent::MouseButtonPress, a, mods);
    mouse(QEvent::MouseMove, QPointF((a.x() + b.x()) / 2, (a.y() + b.y()) / 2), mods);
    mouse(QEvent::MouseMove, b, mods);
    mouse(QEvent::MouseButtonRelease, b, mods);
  }
  void click(QPointF p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    mouse(QEvent::MouseButtonPress, p, mods);
    mouse(QEvent::MouseButtonRelease, p, mods);
  }
  // A second click 50 ms after a first one at the same point.
  void doubleClick(QPointF p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    click(p, mods);
    mouse(QEvent::MouseButtonPress, p, mods, clock + 50);
    mouse(QEvent::MouseButtonRelease, p, mods);
  }
  void hover(QPointF p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent e(QEvent::MouseMove, p, p, Qt::NoButton, Qt::NoButton, mods);
    QCoreApplication::sendEvent(view.get(), &e);
  }
  void key(int k, QEvent::Type type = QEvent::KeyPress, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(type, k, mods);
    QCoreApplication::sendEvent(view.get(), &e);
  }

  double clock = 0;
};
