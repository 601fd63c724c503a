#include "canvas/view/rulers.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "gfx/canvas.h"
#include "gfx/color.h"
#include "gfx/surface.h"
#include "platform/core/main_queue.h"

VXMCpuOverlayView::VXMCpuOverlayView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
  VXMFrameLoop::Hooks hooks;
  hooks.post = [](VXMFrameLoop::Task t) { platform::MainQueue::shared().post(std::move(t)); };
  hooks.postAfter = [this](double seconds, VXMFrameLoop::Task t) {
    QTimer::singleShot(int(std::lround(seconds * 1000)), this, [t = std::move(t)] { t(); });
  };
  hooks.visible = [this] { return isVisible(); };
  hooks.render = [this] { renderNow(); };
  frameLoop_ = std::make_unique<VXMFrameLoop>(std::move(hooks));
}

VXMCpuOverlayView::~VXMCpuOverlayView() = default;

double VXMCpuOverlayView::backingScale() const {
  if (!window() || !window()->windowHandle()) return 2;
  const double s = devicePixelRatioF();
  return s > 0 ? s : 1;
}

int VXMCpuOverlayView::drawableWidth() const {
  return static_cast<int>(std::max(backingScale() * width(), 1.0));
}

int VXMCpuOverlayView::drawableHeight() const {
  return static_cast<int>(std::max(backingScale() * height(), 1.0));
}

void VXMCpuOverlayView::setNeedsRender() {
  if (acceptsRenderRequests()) frameLoop_->setNeedsRender();
}

void VXMCpuOverlayView::renderNow() {
  if (drawFrame()) update();
}

bool VXMCpuOverlayView::drawFrame() {
  const int w = drawableWidth(), h = drawableHeight();
  if (w < 1 || h < 1) return false;
  if (!surface_ || surface_->width() != w || surface_->height() != h) {
    surface_ = gfx::Surface::MakeRaster(w, h);
    if (!surface_) return false;
  }
  frameLoop_->frameDrawing();
  sizeChanged_ = false;
  surfaceScale_ = backingScale();
  gfx::Canvas* canvas = surface_->getCanvas();
  canvas->clear(gfx::Color(0));
  if (hasContent()) {
    canvas->save();
    canvas->scale(surfaceScale_, surfaceScale_);
    drawContent(canvas);
    canvas->restore();
  }
  ++renderCount_;
  frameLoop_->renderFramePresented();
  return true;
}

void VXMCpuOverlayView::paintEvent(QPaintEvent*) {
  // Resized since the last frame: this paint shows a frame of its size.
  if (sizeChanged_) drawFrame();
  if (!surface_) return;
  QPainter p(this);
  QImage img(reinterpret_cast<const uchar*>(surface_->pixels()), surface_->width(), surface_->height(),
             qsizetype(surface_->rowBytes()), QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(surfaceScale_);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.drawImage(QPointF(0, 0), img);
}

void VXMCpuOverlayView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Drawn by the next render, or at the latest for the next paint: the sizes
  // a window's layout passes through as it is shown (before its camera and
  // its first frame) are never drawn. A hidden view queues nothing: it is
  // drawn when it shows (the guide ghost stays hidden until a drag, and a
  // frame of the whole canvas's size costs milliseconds of fresh pages).
  sizeChanged_ = true;
  if (isVisible()) setNeedsRender();
}

void VXMCpuOverlayView::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Resized while hidden, never drawn or drawn at another scale: the next
  // render draws it, or its first paint does (a frame of its size).
  if (!surface_ || sizeChanged_ || std::fabs(surfaceScale_ - backingScale()) > 1e-9) setNeedsRender();
}

// ---- ruler ------------------------------------------------------------------

VXMSkiaRulerView::VXMSkiaRulerView(QWidget* parent) : VXMCpuOverlayView(parent) {}

void VXMSkiaRulerView::updateWithBase(double base, double zoom) {
  model_.base = base;
  model_.zoom = zoom;
  setNeedsRender();
}

void VXMSkiaRulerView::setNumberingRuns(const std::vector<VXMRulerRunInput>& runs) {
  if (model_.setNumberingRuns(runs)) setNeedsRender();
}

void VXMSkiaRulerView::drawContent(gfx::Canvas* canvas) {
  model_.drawTicks(canvas, model_.horizontal ? width() : height(), vxmRulerTypeface(), backingScale());
}

// ---- ghost ------------------------------------------------------------------

VXMSkiaGhostView::VXMSkiaGhostView(QWidget* parent) : VXMCpuOverlayView(parent) { hide(); }

void VXMSkiaGhostView::showGuideKind(const std::string& kind, gfx::Point at, gfx::Rect span) {
  model_.showGuide(kind, at, span);
  show();
  raise();
  setNeedsRender();
}

void VXMSkiaGhostView::showCrossAt(gfx::Point at, gfx::Rect span) {
  model_.showCross(at, span);
  show();
  raise();
  setNeedsRender();
}

void VXMSkiaGhostView::hideGuide() {
  if (model_.hide()) hide();
}

void VXMSkiaGhostView::drawContent(gfx::Canvas* canvas) { model_.draw(canvas); }
