// The swatch cell: a small rounded square in the swatch's colour (white for
// the none swatch), with the marks that tell none, tint and spot swatches
// apart, clipped to its rounded square and outlined in the primary colour at
// 35 %. And the drawing stops of a gradient payload (displayStops), which
// the gradient presets' chips and the swatch chips of gradient swatches
// paint. Main thread (drawing).
#pragma once

#include <QGradient>
#include <QWidget>

#include <optional>
#include <string>

#include "engines/values/gradient_payload.h"

class QPainter;
class QPalette;
class QRectF;

namespace vxm::palettes {

// The payload's stops sorted by offset (stable; the sort key clamped to
// -1e6...1e6, an offset that is not finite sorting as 0), each the colour of
// its text (colorFromHex) at its opacity (clamped to 0...1; 1 when absent or
// not finite), located at its offset clamped to 0...1 (0 when not finite).
// A payload without stops gives one clear stop at 0.
QGradientStops displayStops(const VXMGradientPayload& payload);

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
