/*
 * Shows one image as a single pixmap item in a graphics scene, so that scene coordinates equal
 * image pixels and zooming is a plain uniform scale of the view. Wheel and fit requests both go
 * through setMagnification, which keeps the limits.
 */
#include "services/compare/ui/magnifying_view.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPixmap>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

VXMMagnifyingView::VXMMagnifyingView(QWidget* parent)
    : QGraphicsView(parent), scene_(new QGraphicsScene(this)), item_(new QGraphicsPixmapItem()) {
  setScene(scene_);
  scene_->addItem(item_);
  item_->setTransformationMode(Qt::SmoothTransformation);
  setBackgroundBrush(QColor(0x9A, 0x9A, 0x9A));
  setFrameShape(QFrame::StyledPanel);
  setDragMode(QGraphicsView::ScrollHandDrag);
  setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
  setRenderHint(QPainter::SmoothPixmapTransform);
}

void VXMMagnifyingView::setImage(const QImage& image) {
  image_ = image;
  item_->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
  scene_->setSceneRect(image.isNull() ? QRectF() : QRectF(QPointF(0, 0), QSizeF(image.size())));
}

// The horizontal factor stands for both axes, because setMagnification sets the same scale on
// each.
double VXMMagnifyingView::magnification() const { return transform().m11(); }

void VXMMagnifyingView::setMagnification(double magnification) {
  const double m = std::clamp(magnification, kMinMagnification, kMaxMagnification);
  setTransform(QTransform::fromScale(m, m));
}

void VXMMagnifyingView::magnifyToFit(const QRectF& rect) {
  if (rect.isEmpty()) return;
  const QSizeF room = viewport()->size();
  // The tighter side decides: a 1600 x 600 rectangle in an 800 x 600 viewport gives min(0.5, 1) =
  // 0.5.
  setMagnification(std::min(room.width() / rect.width(), room.height() / rect.height()));
  centerOn(rect.center());
}

void VXMMagnifyingView::scrollRectToVisible(const QRectF& rect) { ensureVisible(rect, 0, 0); }

void VXMMagnifyingView::wheelEvent(QWheelEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier)) return QGraphicsView::wheelEvent(event);
  const double steps = event->angleDelta().y() / 120.0;
  // One wheel notch is 120 units and multiplies by 1.25, so two notches give 1.5625 and a notch
  // back divides by 1.25.
  setMagnification(magnification() * std::pow(1.25, steps));
  event->accept();
}

void vxmDrawCaptionedSide(QPainter& p, const QRectF& box, const QImage& side, const QFont& font,
                          const QPointF& captionAt, const char* caption) {
  // Source mode copies the pixels with their alpha instead of blending them; SourceOver must
  // return before the frame and the text are drawn.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(box, side);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setPen(QPen(QColor::fromRgbF(0.8, 0.8, 0.8), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(box);
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(captionAt, QString::fromUtf8(caption));
}
