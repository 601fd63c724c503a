/*
 * Turns a layer's or object's svg text into a small picture and paints it, along with two small
 * controls of a row. A thumbnail view's paint asks layerThumbnailImage for a picture at its device
 * pixel size; that function looks in one process-wide cache and, on a miss, joins the text with
 * its shared definitions, renders it and keeps the result. The cache and the draw counter are
 * statics without a lock, so calls have to stay on one thread.
 */
#include "palettes/layers/layers_thumbnails.h"

#include <QCache>
#include <QEnterEvent>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionToolButton>

#include <algorithm>
#include <cmath>

#include "app/controller/layers_parse.h"
#include "app/icons/icon_lookup.h"
#include "export/engine/svg_export.h"
#include "gfx/canvas.h"
#include "gfx/surface.h"
#include "scene/core/prepare.h"
#include "scene/core/scene.h"
#include "scene/render/renderer.h"
#include "palettes/layers/layers_palette_model.h"
#include "palettes/common/palette_widgets.h"

namespace vxm::layers {

namespace {

// A thumbnail's cache key: its text in the model's two pieces (the shared
// definitions and the rest) and the folder its links are read from. Equal
// keys stand for equal texts; the definitions are compared by pointer first.
struct ThumbKey {
  // Holding the shared pointer keeps the definitions alive as long as an entry is in the cache, so
  // their text can still be compared after the model has moved on to newer ones.
  std::shared_ptr<const VXMThumbDefs> defs;
  std::string svg;
  std::string baseDir;
  int longSide = 0;
  size_t hash = 0;

  bool operator==(const ThumbKey& o) const {
    // The hash is compared first so that unequal keys are usually told apart without reading the
    // texts; equal hashes still get the full comparison, so a collision cannot return the wrong
    // picture.
    if (hash != o.hash || longSide != o.longSide || svg != o.svg || baseDir != o.baseDir) return false;
    if (defs == o.defs) return true;
    const std::string_view a = defs ? std::string_view(defs->text) : std::string_view();
    const std::string_view b = o.defs ? std::string_view(o.defs->text) : std::string_view();
    return a == b;
  }
};

size_t qHash(const ThumbKey& key, size_t seed = 0) { return key.hash ^ seed; }

constexpr qsizetype kThumbCacheBytes = qsizetype(64) << 20;

QCache<ThumbKey, QImage>& thumb_cache() {
  // Made on first use and not destroyed at exit. The limit counts bytes because each entry is
  // inserted with its picture's byte size: 96 x 48 pixels at 4 bytes cost 18432.
  static QCache<ThumbKey, QImage>* cache = new QCache<ThumbKey, QImage>(kThumbCacheBytes);
  return *cache;
}

int64_t& thumb_draws() {
  static int64_t draws = 0;
  return draws;
}

// The thumbnail text drawn by the scene renderer, its view box stretched
// over a picture of the box's proportions.
QImage layers_thumb_render(const std::string& text, const std::string& baseDir, int longSidePixels) {
  std::string storage;
  const std::string_view prepared = svgscene::prepared_text(text, storage);
  svg_export::Prepared p;
  if (!svg_export::prepare(prepared, p)) return {};
  const double boxW = p.hasViewBox ? p.viewBoxWidth : p.pageWidth;
  const double boxH = p.hasViewBox ? p.viewBoxHeight : p.pageHeight;
  // Written as !(box > 0) so that NaN is refused along with zero and negative sizes; infinity
  // needs the isfinite tests.
  if (!(boxW > 0) || !(boxH > 0) || !std::isfinite(boxW) || !std::isfinite(boxH)) return {};
  const double longSide = std::max(boxW, boxH);
  // The longer side gets longSidePixels and the other its share: a 200 x 100 box at 96 gives 96 x
  // 48. The floor of 1 keeps a very thin box, such as 1000 x 1, from rounding to no pixels.
  const int w = std::max(1, int(std::lround(longSidePixels * boxW / longSide)));
  const int h = std::max(1, int(std::lround(longSidePixels * boxH / longSide)));
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  std::unique_ptr<gfx::Surface> surface =
      gfx::Surface::MakeRasterDirect(w, h, reinterpret_cast<uint32_t*>(image.bits()), size_t(image.bytesPerLine()));
  if (!surface) return {};
  gfx::Canvas* canvas = surface->getCanvas();
  // The scale is set before the translation, so a point is first moved by the box's origin and
  // then scaled; the shift is thus in the drawing's own units.
  canvas->scale(w / boxW, h / boxH);
  canvas->translate(-(p.hasViewBox ? p.viewBoxX : 0), -(p.hasViewBox ? p.viewBoxY : 0));
  svgscene::SceneRenderer renderer(p.document.get());
  renderer.baseDir = baseDir.empty() ? "." : baseDir;
  renderer.draw(canvas, p.bounds);
  // The surface draws straight into the image's pixels, so it is let go before the image is handed
  // out.
  surface.reset();
  return image;
}

}  // namespace

QImage layerThumbnailImage(const std::shared_ptr<const VXMThumbDefs>& defs, const std::string& svg,
                           const std::string& baseDir, int longSide) {
  if (svg.empty() || longSide <= 0) return {};
  ThumbKey key{defs, svg, baseDir, longSide, 0};
  key.hash = std::hash<std::string>{}(svg) ^ (defs ? defs->hash * 31 : 0) ^ (std::hash<std::string>{}(baseDir) << 1) ^
             (size_t(longSide) << 7);
  QCache<ThumbKey, QImage>& cache = thumb_cache();
  if (QImage* hit = cache.object(key)) return *hit;
  ++thumb_draws();
  QImage image = layers_thumb_render(VXMLayersParsing::withDefinitions(svg, defs ? defs->text : std::string()), baseDir,
                                     longSide);
  // A failed render leaves no entry, so the same text is tried and counted again on the next call.
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};
  // QCache owns the new copy and may drop it, even during the insert if it costs more than the
  // limit; the caller gets its own implicitly shared QImage, not a pointer into the cache.
  cache.insert(key, new QImage(image), qsizetype(image.sizeInBytes()));
  return image;
}

int64_t layerThumbnailDraws() { return thumb_draws(); }

void clearLayerThumbnailCache() { thumb_cache().clear(); }

// ---- thumbnail view -------------------------------------------------------------------------

VXMLayerThumbView::VXMLayerThumbView(int width, int height, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("vxm.layers.thumbnail"));
  setFixedSize(width, height);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VXMLayerThumbView::setThumbnail(std::shared_ptr<const VXMThumbDefs> defs, std::string svg, std::string baseDir) {
  vxm::palettes::paletteRepaintOnChange(*this, std::tie(defs_, svg_, base_dir_),
                                        std::tuple(std::move(defs), std::move(svg), std::move(baseDir)));
}

void VXMLayerThumbView::setThumbSize(int width, int height) {
  if (width == this->width() && height == this->height()) return;
  setFixedSize(width, height);
  update();
}

void VXMLayerThumbView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath frame;
  frame.addRoundedRect(QRectF(rect()), 2, 2);
  p.fillPath(frame, Qt::white);
  const QRectF inner = QRectF(rect()).adjusted(1, 1, -1, -1);
  // A 26 x 20 view has a 24 x 18 inner frame, so at a pixel ratio of 2 the picture is asked for at
  // 48 pixels. A screen with another ratio leads to another cache key.
  const int longSide = int(std::ceil(std::max(inner.width(), inner.height()) * devicePixelRatioF()));
  const QImage image = layerThumbnailImage(defs_, svg_, base_dir_, longSide);
  if (!image.isNull()) p.drawImage(inner, image);
  QColor outline = palette().color(QPalette::WindowText);
  outline.setAlphaF(0.3f);
  p.setPen(QPen(outline, 0.5));
  p.drawPath(frame);
}

// ---- target circle --------------------------------------------------------------------------------

VXMTargetCircleView::VXMTargetCircleView(QWidget* parent) : QAbstractButton(parent) {
  setFixedSize(14, 14);
  setCursor(Qt::ArrowCursor);
}

void VXMTargetCircleView::setTargeted(bool targeted, std::optional<QColor> color) {
  if (vxm::palettes::paletteRepaintOnChange(*this, std::tie(targeted_, color_), std::tuple(targeted, color)))
    setAccessibleDescription(targeted ? QStringLiteral("targeted") : QString());
}

void VXMTargetCircleView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c = QRectF(rect()).center();
  QColor primary = palette().color(QPalette::WindowText);
  auto ring = [&](double diameter, double alpha, double width) {
    QColor colour = primary;
    colour.setAlphaF(float(alpha));
    p.setPen(QPen(colour, width));
    // The dot drawn before the inner ring leaves its brush set, which would fill the ring if it
    // were not cleared here.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, diameter / 2, diameter / 2);
  };
  ring(9, 0.65, 1);
  if (!targeted_) return;
  if (color_) {
    p.setPen(Qt::NoPen);
    p.setBrush(*color_);
    p.drawEllipse(c, 2.5, 2.5);
    ring(5, 0.5, 0.5);
  } else {
    ring(5, 0.8, 1);
  }
}

// ---- object lock button ------------------------------------------------------------------------------

VXMObjectLockButton::VXMObjectLockButton(QWidget* parent) : QToolButton(parent) {
  setObjectName(QStringLiteral("vxm.layers.object.lock"));
  setAutoRaise(true);
  setFixedSize(14, 16);
  setIconSize(QSize(9, 9));
  setAttribute(Qt::WA_Hover);
}

void VXMObjectLockButton::setState(bool locked, bool inherited, const std::string& name) {
  locked_ = locked;
  inherited_ = inherited;
  setEnabled(!inherited);
  setToolTip(QString::fromStdString(objectLockHelp(locked, inherited, name)));
  setAccessibleDescription(locked || inherited ? QStringLiteral("locked") : QStringLiteral("unlocked"));
  setProperty("vxm_symbol", symbol());
  update();
}

const char* VXMObjectLockButton::symbol() const { return locked_ || inherited_ ? "lock.fill" : "lock.open"; }

double VXMObjectLockButton::symbolOpacity() const {
  // An open lock is invisible until hovered, yet the button keeps its place in the row and still
  // takes clicks.
  if (inherited_ || locked_) return 1;
  return hovering_ ? 0.45 : 0;
}

void VXMObjectLockButton::enterEvent(QEnterEvent* event) {
  hovering_ = true;
  update();
  QToolButton::enterEvent(event);
}

void VXMObjectLockButton::leaveEvent(QEvent* event) {
  hovering_ = false;
  update();
  QToolButton::leaveEvent(event);
}

void VXMObjectLockButton::paintEvent(QPaintEvent*) {
  const double opacity = symbolOpacity();
  if (opacity <= 0) return;
  QPainter p(this);
  p.setOpacity(opacity);
  // An inherited lock shows in the secondary colour: the icon's disabled form.
  const QIcon icon = vxm::icons::icon(symbol());
  const QRect box(QPoint((width() - 9) / 2, (height() - 9) / 2), QSize(9, 9));
  icon.paint(&p, box, Qt::AlignCenter, inherited_ ? QIcon::Disabled : QIcon::Normal);
}

}  // namespace vxm::layers
