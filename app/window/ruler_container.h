// VXMGPURulerContainerView: the canvas with its rulers. A horizontal ruler
// along the top, a vertical ruler down the left, the corner square where they
// meet, two translucent backdrops behind the bands and the guide ghost over
// everything; the canvas fills the rest. It hands the canvas's camera to the
// rulers after every camera change (numbering the vertical ruler per spread),
// and turns drags out of the rulers into guides and the corner's drag into a
// ruler origin (ruler_container_model.h). The document controller sets
// rulersVisible and rulerOrigin and installs the three callbacks.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

#include "app/window/ruler_container_model.h"
#include "app/window/ruler_frame.h"

class VXMSkiaView;
class VXMSkiaRulerView;
class VXMSkiaGhostView;

class VXMGPURulerContainerView : public VXMRulerFrameView {
  Q_OBJECT

 public:
  // The only way to make one: around a canvas, which becomes its child.
  explicit VXMGPURulerContainerView(VXMSkiaView* canvas, QWidget* parent = nullptr);
  ~VXMGPURulerContainerView() override;

  VXMSkiaView* skiaView() const { return canvas_; }
  QWidget* topBackdrop() const { return topBackdrop_; }
  QWidget* leftBackdrop() const { return leftBackdrop_; }

  // Callbacks (see the model); the controller installs them.
  std::function<void(const std::string& kind, double position)>& onGuideCreateContent() {
    return model_.onGuideCreateContent;
  }
  std::function<void(const std::string& label, double position)>& onGuideDialog() { return model_.onGuideDialog; }
  std::function<void(double x, double y)>& onRulerOriginSet() { return model_.onRulerOriginSet; }
  // Told after every camera change of the canvas, after the rulers.
  std::function<void()> onCameraChanged;

  // Written by the document controller, which then calls layoutRulers or
  // refreshRulers when the value changed.
  gfx::Point rulerOrigin;
  bool rulersVisible() const { return model_.rulersVisible; }
  void setRulersVisible(bool visible) { model_.rulersVisible = visible; }

  void layoutRulers();
  void refreshRulers();

  const VXMRulerContainerModel& model() const { return model_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void updateCursor(gfx::Point p);

  VXMSkiaView* canvas_;
  QWidget* topBackdrop_;
  QWidget* leftBackdrop_;
  VXMRulerContainerModel model_;
  bool escMonitor_ = false;
};
