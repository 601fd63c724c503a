// The palettes' small colour vocabulary: paint texts ("#rrggbb", "none",
// "mixed", "url(...)") turned into colours on screen, the test for a paint
// that paints nothing, the ten layer colours with their menu swatch, and the
// two drawings every paint control shares: the red stripe of "no paint" and
// the preview of a gradient or pattern paint. Main thread (drawing); the
// functions without a painter are pure.
#pragma once

#include <QColor>
#include <QGradient>
#include <QPixmap>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engines/panel/selected_panel.h"

class QPainter;
class QRectF;

namespace vxm::toolbox {

// A paint text as a colour: spaces and tabs trimmed, one leading "#" dropped;
// "none" (any case) and the empty text are the clear colour, "mixed" (any
// case) the light grey of white level 0.85; anything else is read by
// rgbFromHex (the longest run of hex digits, laid out by the text's length:
// 3 characters RGB, 8 RRGGBBAA with the alpha ignored, others RRGGBB), always
// opaque. "transparent" is black: callers that take that word test
// isNoneOrTransparentPaint first.
QColor colorFromHex(std::string_view text);

// The drawing stops of a gradient payload: its stops sorted by offset
// (stable; the sort key clamped to -1e6...1e6, an offset that is not finite
// sorting as 0), each the colour of its text at its opacity (clamped to
// 0...1; 1 when absent or not finite), located at its offset clamped to
// 0...1 (0 when not finite). A payload without stops gives one clear stop.
QGradientStops displayStops(const VXMGradientPayload& payload);

// Spaces and tabs trimmed, "none" or "transparent" in any case. "#00000000"
// and the empty text are not.
bool isNoneOrTransparentPaint(std::string_view text);

// One of the layer colours of the Layers palette's menus.
struct VXMLayerColorOption {
  std::string name;  // the menu label
  std::string hex;   // "#RRGGBB", upper-case digits

  bool operator==(const VXMLayerColorOption&) const = default;

  // The ten colours in menu order, from "Light Blue" to "Black".
  static const std::vector<VXMLayerColorOption>& all();
  // The name of the first listed colour whose hex equals the text ignoring
  // case, "Custom" for any other text. The text is compared whole: nothing
  // is trimmed and no "#" is added or dropped. (Named so beside the field
  // `name`, which a function of the same name would hide.)
  static std::string nameForHex(std::string_view hex);
};

// The menu swatch of a colour: a size x size image (at the device pixel
// ratio) holding a rounded square at (0.5, 0.5), (size - 1) on a side, corner
// radius 3, filled with rgbFromHex of the text, outlined in black at 0.22
// with a 0.5 line. It keeps its colours in menus (not a mask).
QPixmap layerColorSwatchImage(std::string_view hex, double size, qreal devicePixelRatio = 1.0);

// ---- drawings ----------------------------------------------------------------------------------

// The "no paint" mark in `box`: one straight line from the lower left to the
// upper right corner, each end `inset` in from both edges, in the system red
// with butt caps.
void paintNoneStripe(QPainter& p, const QRectF& box, double lineWidth, double inset);

// How a pattern paint is previewed: the tile kind ("image" and "unknown"
// become "checker") and the cell size, the smaller of max(side x 0.5, 4) and
// max(tileSize, 4), where side is the larger of the view's width and height.
struct VXMPatternPreviewSpec {
  std::string kind;
  double cell = 4;
  bool operator==(const VXMPatternPreviewSpec&) const = default;
};
VXMPatternPreviewSpec patternPreviewSpec(const VXMPaintPreview& paint, double side);

// What the preview of a paint shows.
enum class VXMPaintPreviewKind { pattern, linear, radial, conical, sweep, none };
// "pattern" for a pattern paint; else, with a gradient, by its type: "conical",
// "radial" or "radialGradient", "sweep", anything else linear; else none.
VXMPaintPreviewKind paintPreviewKind(const VXMPaintPreview& paint);

// The preview of a gradient or pattern paint filling `box`: the pattern's
// cells (its ink on its background, white where the background paints
// nothing, over white paper) or the gradient's stops (sorted by offset,
// colours through colorFromHex at their opacity); nothing for any other paint.
// Patterns draw as a checker of their cells until the pattern tiles' own
// drawings exist.
void paintPaintPreview(QPainter& p, const QRectF& box, const VXMPaintPreview& paint);

// ---- views ---------------------------------------------------------------------------------------

// The stripe as a view filling what it is given; it takes no clicks.
class VXMNoneStripe : public QWidget {
 public:
  VXMNoneStripe(double lineWidth, double inset, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double line_width_, inset_;
};

// The preview of a paint as a view filling what it is given; it takes no clicks.
class VXMPaintPreviewFill : public QWidget {
 public:
  explicit VXMPaintPreviewFill(VXMPaintPreview paint, QWidget* parent = nullptr);
  const VXMPaintPreview& paint() const { return paint_; }
  void setPaint(VXMPaintPreview paint);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  VXMPaintPreview paint_;
};

}  // namespace vxm::toolbox

template <>
struct std::hash<vxm::toolbox::VXMLayerColorOption> {
  std::size_t operator()(const vxm::toolbox::VXMLayerColorOption& o) const noexcept {
    const std::size_t a = std::hash<std::string>{}(o.name);
    return a ^ (std::hash<std::string>{}(o.hex) + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  }
};
