// The native rulers overlay: rulers over a canvas whose geometry the overlay
// does not own. A host reports the ruler geometry (VXMRulerGeom, eleven
// numbers) to the rulers model (VXMNativeRulersVM); the overlay
// (VXMNativeRulersContainerView) places a horizontal ruler, a vertical
// ruler, the corner and a ghost from it and turns drags out of the rulers
// into guide requests on the model. The overlay takes clicks only on its two
// ruler strips (its mask); everything else reaches the views below. Its ghost
// stands beside it in the same parent, so that the mask never clips it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "app/window/ruler_frame.h"
#include "gfx/geometry.h"

class VXMSkiaRulerView;
class VXMSkiaGhostView;

struct VXMRulerGeom {
  double cx = 0, cy = 0, cw = 0, ch = 0, wx = 0, wy = 0, ww = 0, wh = 0, contentX = 0, contentY = 0, zoom = 0;
  bool operator==(const VXMRulerGeom&) const = default;

  // A non-empty object holding all eleven keys as numbers; none otherwise.
  static std::optional<VXMRulerGeom> fromDictionary(const nlohmann::json& dictionary);
  // Shown at all: zoom, ww and wh above 0.
  bool usable() const { return zoom > 0 && ww > 0 && wh > 0; }
  // The guide drop area: the work area less its top ruler band.
  gfx::Rect dropArea() const { return gfx::Rect::XYWH(wx, wy + 16, ww, wh - 16); }
  gfx::Rect hRulerFrame() const { return gfx::Rect::XYWH(wx, wy, ww, 16); }
  gfx::Rect vRulerFrame() const { return gfx::Rect::XYWH(wx - 16, wy, 16, wh); }
  gfx::Rect cornerFrame() const { return gfx::Rect::XYWH(wx - 16, wy, 16, 16); }
  double hBase() const { return cx + contentX - wx; }
  double vBase() const { return cy + contentY - wy; }
  // The suggested position (content units) of a click on a ruler of kind.
  double suggestion(const std::string& kind) const;
};

class VXMNativeRulersVM : public QObject {
  Q_OBJECT

 public:
  explicit VXMNativeRulersVM(QObject* parent = nullptr) : QObject(parent) {}

  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  const std::optional<VXMRulerGeom>& geom() const { return geom_; }
  void setGeom(std::optional<VXMRulerGeom> geom);

  // A guide dragged out to a point of the overlay (the receiver converts it).
  std::function<void(const std::string& kind, double x, double y)> onGuideCreateViewport;
  // A ruler clicked: ask for a guide position.
  std::function<void(const std::string& label, double position)> onGuideDialog;

 Q_SIGNALS:
  void enabledChanged();
  void geomChanged();

 private:
  bool enabled_ = false;
  std::optional<VXMRulerGeom> geom_;
};

// The drags of the overlay, without widgets.
class VXMNativeRulersDrag {
 public:
  std::function<void(const std::string& kind, gfx::Point at, gfx::Rect span)> showGuide;
  std::function<void()> hideGhost;
  std::function<void(bool)> escapeMonitor;  // install (true) or remove (false)

  // Whether a point of the overlay hits it: only on a ruler strip, with a geometry.
  static bool hits(const std::optional<VXMRulerGeom>& geom, gfx::Point p);
  // False when the point is not on a ruler (the inherited handling runs).
  bool mouseDown(const std::optional<VXMRulerGeom>& geom, gfx::Point p);
  void mouseDragged(const std::optional<VXMRulerGeom>& geom, gfx::Point p);
  void mouseUp(const std::optional<VXMRulerGeom>& geom, gfx::Point p, VXMNativeRulersVM* vm);
  bool escapePressed();
  const std::optional<std::string>& dragKind() const { return dragKind_; }

 private:
  void endDrag();
  std::optional<std::string> dragKind_;
  gfx::Point start_;
  bool draggedOut_ = false, cancelled_ = false;
};

class VXMNativeRulersContainerView : public VXMRulerFrameView {
  Q_OBJECT

 public:
  explicit VXMNativeRulersContainerView(QWidget* parent = nullptr);
  ~VXMNativeRulersContainerView() override;

  QPointer<VXMNativeRulersVM> vm;
  // Applies a geometry: a usable one places and shows the parts and hands
  // the rulers their bases; anything else hides them.
  void applyGeometry(const std::optional<VXMRulerGeom>& geom);
  const std::optional<VXMRulerGeom>& currentGeom() const { return current_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void updateMask();
  std::optional<VXMRulerGeom> current_;
  VXMNativeRulersDrag drag_;
  bool escMonitor_ = false;
};

// The wrapper the main layout places: makes the overlay for the model and
// applies the model's geometry on every change.
class VXMNativeRulersRep : public QObject {
  Q_OBJECT

 public:
  VXMNativeRulersRep(VXMNativeRulersVM* vm, QWidget* host);
  VXMNativeRulersContainerView* view() const { return view_; }
  void update();

 private:
  QPointer<VXMNativeRulersVM> vm_;
  VXMNativeRulersContainerView* view_;
};
