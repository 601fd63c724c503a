// What both ruler containers around a canvas hold: the horizontal and the
// vertical ruler and their corner, children of the container, and the ghost
// that previews a guide being dragged out or the cross of a ruler origin.
#pragma once

#include <QWidget>

class VXMSkiaRulerView;
class VXMSkiaGhostView;

class VXMRulerFrameView : public QWidget {
  Q_OBJECT

 public:
  VXMSkiaRulerView* hRuler() const { return hRuler_; }
  VXMSkiaRulerView* vRuler() const { return vRuler_; }
  VXMSkiaRulerView* corner() const { return corner_; }
  VXMSkiaGhostView* ghost() const { return ghost_; }

 protected:
  explicit VXMRulerFrameView(QWidget* parent) : QWidget(parent) {}
  // Makes the rulers (stacked above the children made before them) and the
  // ghost, a child of `ghostParent`.
  void makeRulers(QWidget* ghostParent);
  // Shows or hides the two rulers and the corner together.
  void showRulers(bool shown);

  VXMSkiaRulerView* hRuler_ = nullptr;
  VXMSkiaRulerView* vRuler_ = nullptr;
  VXMSkiaRulerView* corner_ = nullptr;
  VXMSkiaGhostView* ghost_ = nullptr;
};
