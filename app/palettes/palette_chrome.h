// The chrome around every palette body: a strip with the close button and a
// drag area, a title band with the palette's name and its options menu
// (contributed items, "Close …", "Reset … Palette…"; the toolbox has no
// title band), the body, and a resize grip for the list palettes and the
// wide console. Painted with rounded corners of radius 9.
#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include "app/palettes/palette_catalogue.h"

class QAction;
class QMenu;
class QScrollArea;
class QToolButton;

namespace vxm::palettes {

class PaletteWindowManager;

// A part of the chrome that the left button drags to move or resize its
// window. The press notes the window's place and the pointer's; on release,
// a window whose place changed counts as placed by the user.
class PaletteWindowHandle : public QWidget {
  Q_OBJECT
 public:
  PaletteWindowHandle(PaletteWindowManager& manager, QWidget* parent);

 protected:
  // The window's place on the screen (with its frame, and its geometry) and
  // the pointer's at the press.
  QPoint startPosition() const { return start_position_; }
  QRectF startGeometry() const { return start_geometry_; }
  QPointF pressPoint() const { return press_; }
  // The pointer, the left button held, reached `global`.
  virtual void dragTo(QPointF global) = 0;
  virtual bool placeChanged() const = 0;
  // After the release has counted the place.
  virtual void released() {}

  PaletteWindowManager& manager_;

 private:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

  QPoint start_position_;
  QRectF start_geometry_;
  QPointF press_;
};

// Moves its window with the mouse; on release the window is pulled back on
// its screen (16 points of overhang allowed, the top never above).
class PaletteDragArea : public PaletteWindowHandle {
  Q_OBJECT
 public:
  PaletteDragArea(PaletteWindowManager& manager, bool ridge, QWidget* parent = nullptr);

 protected:
  void dragTo(QPointF global) override;
  bool placeChanged() const override;
  void released() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool ridge_;
};

// The bottom-trailing resize grip.
class PaletteResizeGrip : public PaletteWindowHandle {
  Q_OBJECT
 public:
  PaletteResizeGrip(PaletteWindowManager& manager, GripConfig config, QWidget* parent = nullptr);

 protected:
  void dragTo(QPointF global) override;
  bool placeChanged() const override;
  void paintEvent(QPaintEvent* event) override;

 private:
  GripConfig config_;
};

class VXMPaletteChromeView : public QWidget {
  Q_OBJECT
 public:
  VXMPaletteChromeView(const QString& name, QWidget* body, PaletteWindowManager& manager, QWidget* parent = nullptr);

  // The chrome around a widget of a palette body, or null.
  static VXMPaletteChromeView* of(QWidget* widget);
  // A body's contribution to the options menu; the last contribution wins.
  void setOptionsItems(QList<QAction*> items);
  QWidget* body() const { return body_; }
  QMenu* optionsMenu() const { return options_menu_; }
  // Puts the body in a scroll area (once): a palette shortened to fit its
  // screen scrolls its content rather than pressing it together.
  void scrollBody();
  QScrollArea* bodyScroll() const { return scroll_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuildOptionsMenu();

  QString name_;
  QWidget* body_;
  PaletteWindowManager& manager_;
  QMenu* options_menu_ = nullptr;
  QList<QAction*> contributed_;
  PaletteResizeGrip* grip_ = nullptr;
  QScrollArea* scroll_ = nullptr;
};

}  // namespace vxm::palettes
