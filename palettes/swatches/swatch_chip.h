// The swatch cell: a small rounded square in the swatch's colour (white for
// the none swatch), with the marks that tell none, tint and spot swatches
// apart, clipped to its rounded square and outlined in the primary colour at
// 35 %. Main thread (drawing).
#pragma once

#include <QWidget>

#include <optional>
#include <string>

class QPainter;
class QPalette;
class QRectF;

namespace vxm::palettes {

struct VXMSwatchChipLook {
  std::string hex;
  bool isNone = false;
  bool isTint = false;
  bool isSpot = false;
  double size = 16;
};

// Paints the chip into the s x s square at the rectangle's top-left.
void paintSwatchChip(QPainter& p, const QRectF& box, const VXMSwatchChipLook& look, const QPalette& palette);

class VXMSwatchChip : public QWidget {
  Q_OBJECT
 public:
  explicit VXMSwatchChip(VXMSwatchChipLook look, QWidget* parent = nullptr);
  const VXMSwatchChipLook& look() const { return look_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  VXMSwatchChipLook look_;
};

}  // namespace vxm::palettes
