/*
 * Places the canvas and its rulers and carries out what a widget-free model decides. Mouse events
 * reach the model as container points, and it answers through the views hooks set in the
 * constructor, which draw on the ghost, convert points and switch the Escape filter. Camera
 * changes take another path: the canvas's callback runs refreshRulers, which feeds the rulers
 * without a new layout. layoutRulers writes the widget's size into the model first, because
 * placement and hit tests both work from it.
 */
#include "app/window/ruler_container.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "canvas/view/rulers.h"
#include "canvas/view/skia_view.h"

namespace {

// The translucent band behind a ruler: the window's colour, a little
// transparent; never hit by the mouse.
class VXMRulerBackdropView : public QWidget {
 public:
  explicit VXMRulerBackdropView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QColor c = palette().color(isActiveWindow() ? QPalette::Active : QPalette::Inactive, QPalette::Window);
    c.setAlphaF(0.85f);
    p.fillRect(rect(), c);
  }
};

// Left, top, width and height are rounded separately; the parts come from whole widget sizes and a
// band of 16, so neighbours still meet.
QRect to_qrect(const gfx::Rect& r) {
  return QRect(int(std::lround(r.left)), int(std::lround(r.top)), int(std::lround(r.width())),
               int(std::lround(r.height())));
}

gfx::Point point_of(const QMouseEvent* e) { return {e->position().x(), e->position().y()}; }

}  // namespace

VXMGPURulerContainerView::VXMGPURulerContainerView(VXMSkiaView* canvas, QWidget* parent)
    : VXMRulerFrameView(parent), canvas_(canvas) {
  setObjectName("VXMGPURulerContainerView");
  topBackdrop_ = new VXMRulerBackdropView(this);
  leftBackdrop_ = new VXMRulerBackdropView(this);
  canvas_->setParent(this);
  // Made after the backdrops, so the rulers stack above them. The canvas joined after the
  // backdrops too and would cover them if it were not lowered below.
  makeRulers(this);
  resize(900, 640);
  // Back to front: canvas, backdrops, rulers, corner, ghost.
  canvas_->lower();
  ghost_->raise();
  setMouseTracking(true);

  // The ghost spans the whole container, so container points pass to it unchanged.
  model_.views.showCross = [this](gfx::Point at, gfx::Rect span) { ghost_->showCrossAt(at, span); };
  model_.views.showGuide = [this](const std::string& kind, gfx::Point at, gfx::Rect span) {
    ghost_->showGuideKind(kind, at, span);
  };
  model_.views.hideGhost = [this] { ghost_->hideGuide(); };
  // The canvas counts from its own corner: with the rulers shown, container point (116, 66)
  // becomes view point (100, 50).
  model_.views.contentPoint = [this](gfx::Point p) {
    const gfx::Rect c = model_.layout().canvas;
    return canvas_->contentPointFromViewPoint(VXMViewPoint{p.x - c.left, p.y - c.top});
  };
  // The filter sits on the application, so Escape is seen whichever widget has the focus;
  // escMonitor_ keeps it from being installed twice.
  model_.views.installEscapeMonitor = [this] {
    if (!escMonitor_) qApp->installEventFilter(this);
    escMonitor_ = true;
  };
  model_.views.removeEscapeMonitor = [this] {
    if (escMonitor_) qApp->removeEventFilter(this);
    escMonitor_ = false;
  };

  // The canvas holds this callback, so it reaches the container through a QPointer, which turns
  // null once the container is gone.
  QPointer<VXMGPURulerContainerView> self(this);
  canvas_->onCameraChanged = [self] {
    if (!self) return;
    self->refreshRulers();
    if (self->onCameraChanged) self->onCameraChanged();
  };
  layoutRulers();
}

VXMGPURulerContainerView::~VXMGPURulerContainerView() {
  if (escMonitor_) qApp->removeEventFilter(this);
  // Child widgets are deleted after this body, in the QWidget destructor, so the canvas can still
  // be reached here to drop its callback.
  canvas_->onCameraChanged = nullptr;
}

void VXMGPURulerContainerView::layoutRulers() {
  model_.width = width();
  model_.height = height();
  const VXMRulerContainerLayout l = model_.layout();
  corner_->setGeometry(to_qrect(l.corner));
  hRuler_->setGeometry(to_qrect(l.hRuler));
  vRuler_->setGeometry(to_qrect(l.vRuler));
  topBackdrop_->setGeometry(to_qrect(l.topBackdrop));
  leftBackdrop_->setGeometry(to_qrect(l.leftBackdrop));
  canvas_->setGeometry(to_qrect(l.canvas));
  ghost_->setGeometry(to_qrect(l.ghost));
  refreshRulers();
}

void VXMGPURulerContainerView::refreshRulers() {
  const bool visible = model_.rulersVisible;
  showRulers(visible);
  topBackdrop_->setVisible(visible);
  leftBackdrop_->setVisible(visible);
  // Hidden rulers are not fed; the next refresh with the rulers visible brings them up to date.
  if (!visible) return;
  double zoom = 0, ox = 0, oy = 0;
  const bool answered = canvas_->rulerZoom(&zoom, &ox, &oy);
  const VXMRulerFeed feed =
      vxmRulerFeed(answered, zoom, ox, oy, rulerOrigin, answered ? canvas_->rulerSpreadRuns() : std::vector<VXMSpreadRun>{});
  hRuler_->updateWithBase(feed.hBase, feed.zoom);
  vRuler_->updateWithBase(feed.vBase, feed.zoom);
  vRuler_->setNumberingRuns(feed.vRuns);
}

void VXMGPURulerContainerView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  layoutRulers();
}

void VXMGPURulerContainerView::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !model_.mouseDown(point_of(e), 1)) QWidget::mousePressEvent(e);
}

// Qt sends this in place of the second press, hence the fixed click count of 2 here and 1 in
// mousePressEvent.
void VXMGPURulerContainerView::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !model_.mouseDown(point_of(e), 2)) QWidget::mouseDoubleClickEvent(e);
}

// Qt keeps sending moves to the widget that took the press, so a drag continues over the canvas.
// Moves without a button arrive through mouse tracking and set the cursor.
void VXMGPURulerContainerView::mouseMoveEvent(QMouseEvent* e) {
  if (model_.dragKind()) {
    model_.mouseDragged(point_of(e));
  } else {
    updateCursor(point_of(e));
    QWidget::mouseMoveEvent(e);
  }
}

void VXMGPURulerContainerView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && model_.dragKind()) {
    model_.mouseUp(point_of(e));
  } else {
    QWidget::mouseReleaseEvent(e);
  }
}

// The type is tested before the cast, and the model is asked last, since escapePressed cancels the
// drag as it answers.
bool VXMGPURulerContainerView::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape && model_.escapePressed())
    return true;
  return QWidget::eventFilter(watched, e);
}

void VXMGPURulerContainerView::updateCursor(gfx::Point p) {
  const gfx::Rect corner = model_.layout().corner;
  if (model_.rulersVisible && corner.width() > 0 && corner.contains(p)) {
    setCursor(Qt::CrossCursor);
  } else {
    unsetCursor();
  }
}
