// The picture pane of the comparison windows: one image in a scroll view
// that magnifies from 0.02 to 8 (Ctrl + wheel, or fitted to a rectangle),
// over the under-page grey.
#pragma once

#include <QGraphicsView>
#include <QImage>

class QFont;
class QGraphicsPixmapItem;
class QGraphicsScene;
class QPainter;

class VXMMagnifyingView : public QGraphicsView {
 public:
  static constexpr double kMinMagnification = 0.02;
  static constexpr double kMaxMagnification = 8;

  explicit VXMMagnifyingView(QWidget* parent = nullptr);

  // A null image clears the view.
  void setImage(const QImage& image);
  const QImage& image() const { return image_; }
  bool hasImage() const { return !image_.isNull(); }
  // Magnifies so the rectangle (image pixels) fills the view, within the limits.
  void magnifyToFit(const QRectF& rect);
  void setMagnification(double magnification);
  double magnification() const;
  // Scrolls until the rectangle (image pixels) is in sight.
  void scrollRectToVisible(const QRectF& rect);

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  QGraphicsScene* scene_;
  QGraphicsPixmapItem* item_;
  QImage image_;
};

// One side of a comparison picture: the image in its box (its colours as they
// are), a light grey frame and the caption in black at `captionAt`.
void vxmDrawCaptionedSide(QPainter& p, const QRectF& box, const QImage& side, const QFont& font,
                          const QPointF& captionAt, const char* caption);
