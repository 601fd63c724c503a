// The small picture of a pattern kind or built-in fill the Pattern and Hatch
// palettes show in their cells and preview: the tile repeated over the whole
// area from the top-left corner, on the background colour. An approximation
// of what the engine generates, drawn without the document. Main thread.
#pragma once

#include <QColor>
#include <QWidget>

#include <string>

class QPainter;

namespace vxm::palettes {

struct VXMPatternSwatchStyle {
  std::string type;  // a classic kind or "pf:" + a built-in fill's id
  double tile = 9;   // the cell size in points
  QColor color = Qt::black;
  QColor background = Qt::transparent;
  QColor paper = Qt::white;
};

// Paints the swatch into area (its top left the tile's origin).
void paintPatternSwatch(QPainter& p, const QRectF& area, const VXMPatternSwatchStyle& style);

// The transparency checkerboard behind a swatch, a rounded clip of radius 3
// and its outline (2 points in the accent colour when selected, else 1 in
// the separator colour).
void paintPatternCell(QPainter& p, const QRectF& box, const VXMPatternSwatchStyle& style, bool selected,
                      const QPalette& palette);

class VXMPatternSwatch : public QWidget {
  Q_OBJECT
 public:
  explicit VXMPatternSwatch(QWidget* parent = nullptr);
  void setStyle(const VXMPatternSwatchStyle& style);
  const VXMPatternSwatchStyle& swatchStyle() const { return style_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  VXMPatternSwatchStyle style_;
};

}  // namespace vxm::palettes
