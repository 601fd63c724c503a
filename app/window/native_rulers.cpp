/*
 * Turns eleven reported numbers into placed rulers, and drags that start on those rulers into
 * guide requests. A geometry set on the model raises a signal, on which the wrapper hands the
 * visibility and geometry to the overlay. The overlay forwards its mouse events, with the geometry
 * in force, to a drag state that knows no widgets and answers through the callbacks the overlay
 * wires in its constructor. A press has to start a drag before moves, Escape or a release have any
 * effect, and the release ends it.
 */
#include "app/window/native_rulers.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegion>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/window/ruler_container_model.h"
#include "canvas/view/rulers.h"

std::optional<VXMRulerGeom> VXMRulerGeom::fromDictionary(const nlohmann::json& d) {
  if (!d.is_object() || d.empty()) return std::nullopt;
  VXMRulerGeom g;
  const std::pair<const char*, double*> fields[] = {{"cx", &g.cx}, {"cy", &g.cy}, {"cw", &g.cw}, {"ch", &g.ch},
                                                    {"wx", &g.wx}, {"wy", &g.wy}, {"ww", &g.ww}, {"wh", &g.wh},
                                                    {"contentX", &g.contentX}, {"contentY", &g.contentY},
                                                    {"zoom", &g.zoom}};
  // One missing or non-numeric key rejects the whole object, so no half-filled geometry gets out.
  // Integers count as numbers and become doubles; further keys are ignored.
  for (const auto& [key, into] : fields) {
    auto it = d.find(key);
    if (it == d.end() || !it->is_number()) return std::nullopt;
    *into = it->get<double>();
  }
  return g;
}

double VXMRulerGeom::suggestion(const std::string& kind) const {
  // The middle of the work area in content units: y for "h", x for any other kind. With wy 100, wh
  // 400, cy 50, contentY 50 and zoom 2 it is (100 + 200 - 50 - 50) / 2 = 100, which is then passed
  // to vxmGuideSuggestion. A zoom of 0 gives no finite number and ends as 0.
  const double v = kind == "h" ? (wy + wh * 0.5 - cy - contentY) / zoom : (wx + ww * 0.5 - cx - contentX) / zoom;
  return std::isfinite(v) ? vxmGuideSuggestion(v) : 0;
}

void VXMNativeRulersVM::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Q_EMIT enabledChanged();
}

void VXMNativeRulersVM::setGeom(std::optional<VXMRulerGeom> geom) {
  // The comparison is exact in all eleven numbers, so a host may report on every layout and only a
  // real change is announced.
  if (geom_ == geom) return;
  geom_ = geom;
  Q_EMIT geomChanged();
}

// ---- drags ------------------------------------------------------------------

bool VXMNativeRulersDrag::hits(const std::optional<VXMRulerGeom>& g, gfx::Point p) {
  if (!g || !g->usable()) return false;
  return g->hRulerFrame().contains(p) || g->vRulerFrame().contains(p);
}

bool VXMNativeRulersDrag::mouseDown(const std::optional<VXMRulerGeom>& g, gfx::Point p) {
  if (!g || !g->usable()) return false;
  std::string kind;
  if (g->hRulerFrame().contains(p)) {
    kind = "h";
  } else if (g->vRulerFrame().contains(p)) {
    // The corner square lies inside the vertical ruler's frame, so a point on it counts as "v".
    kind = "v";
  } else {
    return false;
  }
  dragKind_ = kind;
  start_ = p;
  draggedOut_ = false;
  cancelled_ = false;
  if (escapeMonitor) {
    // Removed before it is installed, so that a drag that never saw its release leaves no second
    // monitor behind.
    escapeMonitor(false);
    escapeMonitor(true);
  }
  return true;
}

void VXMNativeRulersDrag::mouseDragged(const std::optional<VXMRulerGeom>& g, gfx::Point p) {
  // A cancelled drag stays active until the release, but its moves must not bring the ghost back.
  if (!dragKind_ || cancelled_ || !g) return;
  const gfx::Rect drop = g->dropArea();
  if (drop.contains(p)) {
    // Stays set for the rest of the drag: once the pointer has been in the drop area, a release
    // back at the start is no longer a click.
    draggedOut_ = true;
    if (showGuide) showGuide(*dragKind_, p, drop);
  } else if (hideGhost) {
    hideGhost();
  }
}

void VXMNativeRulersDrag::mouseUp(const std::optional<VXMRulerGeom>& g, gfx::Point p, VXMNativeRulersVM* vm) {
  if (!dragKind_ || !g) {
    endDrag();
    return;
  }
  if (hideGhost) hideGhost();
  if (!cancelled_) {
    const std::string kind = *dragKind_;
    // A moved drag makes a guide only when released in the drop area, and released elsewhere it
    // asks for nothing. A press that neither moved nor left the ruler is a click and asks for a
    // position, under "guide:new-h" for example.
    if (vxmRulerDragMoved(start_, p) || draggedOut_) {
      if (g->dropArea().contains(p) && vm && vm->onGuideCreateViewport) vm->onGuideCreateViewport(kind, p.x, p.y);
    } else if (vm && vm->onGuideDialog) {
      vm->onGuideDialog("guide:new-" + kind, g->suggestion(kind));
    }
  }
  endDrag();
}

bool VXMNativeRulersDrag::escapePressed() {
  if (!dragKind_) return false;
  // The kind is kept, so that the coming release still finds the drag and ends it without a
  // request. Outside a drag the false result leaves Escape to others.
  cancelled_ = true;
  if (hideGhost) hideGhost();
  return true;
}

void VXMNativeRulersDrag::endDrag() {
  // Also reached when no drag runs, so the monitor has to accept a removal without an
  // installation.
  if (escapeMonitor) escapeMonitor(false);
  dragKind_.reset();
  draggedOut_ = false;
  cancelled_ = false;
}

// ---- overlay ----------------------------------------------------------------

namespace {
// Position and size are each rounded to the nearest whole number, halves away from zero: a left
// edge of 10.5 becomes 11.
QRect to_qrect(const gfx::Rect& r) {
  return QRect(int(std::lround(r.left)), int(std::lround(r.top)), int(std::lround(r.width())),
               int(std::lround(r.height())));
}
}  // namespace

VXMNativeRulersContainerView::VXMNativeRulersContainerView(QWidget* parent) : VXMRulerFrameView(parent) {
  setObjectName("VXMNativeRulersContainerView");
  // The ghost beside the overlay, so that its mask (the two strips) never clips the line.
  makeRulers(parent ? parent : this);
  showRulers(false);
  drag_.showGuide = [this](const std::string& kind, gfx::Point at, gfx::Rect span) {
    // Beside the overlay the ghost takes its geometry in the parent, inside it the plain
    // rectangle. Either way both origins coincide, so the point and span need no conversion.
    ghost_->setGeometry(parentWidget() && ghost_->parentWidget() == parentWidget() ? geometry() : rect());
    ghost_->raise();
    ghost_->showGuideKind(kind, at, span);
  };
  drag_.hideGhost = [this] { ghost_->hideGuide(); };
  drag_.escapeMonitor = [this](bool on) {
    // The filter sits on the application, so Escape is seen whichever widget has the focus. The
    // flag makes repeated calls harmless.
    if (on && !escMonitor_) qApp->installEventFilter(this);
    if (!on && escMonitor_) qApp->removeEventFilter(this);
    escMonitor_ = on;
  };
  updateMask();
}

VXMNativeRulersContainerView::~VXMNativeRulersContainerView() {
  if (escMonitor_) qApp->removeEventFilter(this);
  // A ghost that is a sibling is not deleted along with this widget's children, so it is deleted
  // here.
  if (ghost_->parentWidget() != this) delete ghost_;
}

void VXMNativeRulersContainerView::applyGeometry(const std::optional<VXMRulerGeom>& g) {
  if (g && g->usable()) {
    current_ = g;
    hRuler_->setGeometry(to_qrect(g->hRulerFrame()));
    vRuler_->setGeometry(to_qrect(g->vRulerFrame()));
    corner_->setGeometry(to_qrect(g->cornerFrame()));
    showRulers(true);
    hRuler_->updateWithBase(g->hBase(), g->zoom);
    vRuler_->updateWithBase(g->vBase(), g->zoom);
  } else {
    // A drag under way now gets no geometry: its moves do nothing and its release ends it without
    // a request.
    current_.reset();
    showRulers(false);
    ghost_->hideGuide();
  }
  updateMask();
}

void VXMNativeRulersContainerView::updateMask() {
  if (!current_) {
    // An empty region would remove the mask and let the whole overlay take clicks, hence one pixel
    // outside it.
    setMask(QRegion(-1, -1, 1, 1));  // nothing of the overlay takes clicks
    return;
  }
  setMask(QRegion(to_qrect(current_->hRulerFrame())) + QRegion(to_qrect(current_->vRulerFrame())));
}

void VXMNativeRulersContainerView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (ghost_->parentWidget() == parentWidget() && parentWidget()) ghost_->setGeometry(geometry());
  else ghost_->setGeometry(rect());
}

void VXMNativeRulersContainerView::mousePressEvent(QMouseEvent* e) {
  const gfx::Point p{e->position().x(), e->position().y()};
  if (e->button() != Qt::LeftButton || !drag_.mouseDown(current_, p)) QWidget::mousePressEvent(e);
}

void VXMNativeRulersContainerView::mouseMoveEvent(QMouseEvent* e) {
  drag_.mouseDragged(current_, {e->position().x(), e->position().y()});
}

void VXMNativeRulersContainerView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) drag_.mouseUp(current_, {e->position().x(), e->position().y()}, vm);
}

bool VXMNativeRulersContainerView::eventFilter(QObject* watched, QEvent* e) {
  // The type is tested before the cast, and escapePressed comes last because it cancels the drag.
  if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape && drag_.escapePressed())
    return true;
  return QWidget::eventFilter(watched, e);
}

VXMNativeRulersRep::VXMNativeRulersRep(VXMNativeRulersVM* vm, QWidget* host)
    : QObject(host), vm_(vm), view_(new VXMNativeRulersContainerView(host)) {
  view_->vm = vm;
  if (vm) {
    connect(vm, &VXMNativeRulersVM::geomChanged, this, &VXMNativeRulersRep::update);
    connect(vm, &VXMNativeRulersVM::enabledChanged, this, &VXMNativeRulersRep::update);
  }
  // The signals report only later changes, so the state the model already has is applied here.
  update();
}

void VXMNativeRulersRep::update() {
  view_->vm = vm_;
  // Without a model, or after it is destroyed, the overlay hides and loses its geometry.
  view_->setVisible(vm_ && vm_->enabled());
  view_->applyGeometry(vm_ ? vm_->geom() : std::nullopt);
}
