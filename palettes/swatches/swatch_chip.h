// The swatch cell: a small rounded square in the swatch's colour (white for
// the none swatch), with the marks that tell none, tint and spot swatches
// apart, clipped to its rounded square and outlined in the primary colour at
// 35 %. Main thread (drawing).
#pragma once

#include <QWidget>

#include <optional>
#include <string>

#include "engines/values/gradient_payload.h"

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
  std::optional<VXMGradientPayload> gradient;  // drawn in place of the colour
};

// Paints the chip into the s x s square at the rectangle's top-left.
void paintSwatchChip(QPainter& p, const QRectF& box, const VXMSwatchChipLook& look, const QPalette& palette);

class VXMSwatchChip : public QWidget {
  Q_OBJECT
 public:
  explicit VXMSwatchChip(VXMSwatchChipLook look, QWidget* parent = nullptr);
  const VXMSwatchChipLook& look() const { return look_; }
  void setLook(VXMSwatchChipLook look);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  VXMSwatchChipLook look_;
};

// The mode icon of a list row: CMYK (four triangles), RGB (three bands),
// none (a red slash on white) or a tint (its colour); its help text names
// the mode.
class VXMSwatchModeIcon : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { tint, cmyk, rgb, none };
  VXMSwatchModeIcon(Kind kind, std::string tintHex, double s, QWidget* parent = nullptr);
  Kind kind() const { return kind_; }
  static QString helpText(Kind kind);
  static void paint(QPainter& p, Kind kind, const std::string& tintHex, double s, const QPalette& palette);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Kind kind_;
  std::string tint_hex_;
  double s_;
};

}  // namespace vxm::palettes
