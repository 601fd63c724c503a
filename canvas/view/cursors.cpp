/*
 * Builds the canvas's mouse cursors from image files, from drawings made with QPainter, or from
 * Qt's system shapes, falling back from one source to the next when a step fails. The duplicate,
 * named and ring cursors are kept in function-local statics allocated on the heap, so repeated
 * calls return copies without drawing or reading files again. These statics have no lock, which is
 * why calls must stay on one thread. The last function is separate and filters dropped URLs.
 */
#include "canvas/view/cursors.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointF>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>

#include "canvas/core/drop_types.h"
#include "models/vector/skia_model.h"

namespace {

constexpr const char* kCursorRoot = "plimbard";

// <resource folder>/plimbard, or "" when the application has no resource folder.
std::filesystem::path cursorRoot(const std::string& resourceFolder) {
  if (resourceFolder.empty()) return {};
  return std::filesystem::path(resourceFolder) / kCursorRoot;
}

// A valid image read from the file, or a null one.
QImage loadImage(const std::filesystem::path& file) {
  QImage image;
  // QImage::load reports failure by its return value, so a missing or undecodable file ends as a
  // null image, which callers test with isNull().
  if (file.empty() || !image.load(QString::fromStdString(file.string()))) return {};
  return image.width() > 0 && image.height() > 0 ? image : QImage();
}

// The duplicate cursor's arrow outline, tip at the origin.
QPainterPath arrowOutline(QPointF at) {
  static constexpr QPointF kPoints[] = {{0, 0}, {0, 12.4}, {3.1, 9.4}, {5.4, 14.6}, {7.4, 13.7}, {5.1, 8.5}, {9.3, 8.5}};
  QPainterPath path;
  path.moveTo(kPoints[0] + at);
  for (size_t i = 1; i < std::size(kPoints); ++i) path.lineTo(kPoints[i] + at);
  path.closeSubpath();
  return path;
}

void drawArrow(QPainter& p, QPointF at, const QColor& stroke, const QColor& fill) {
  const QPainterPath arrow = arrowOutline(at);
  p.fillPath(arrow, fill);
  // Stroked after the fill, so the inner half of the 1.6-wide line stays visible over it.
  p.strokePath(arrow, QPen(stroke, 1.6, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
}

// A copy arrow behind the pointing arrow, both drawn.
QImage drawnDuplicateImage() {
  QImage image(22, 22, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  image.fill(Qt::transparent);
  QPainter p(&image);
  if (!p.isActive()) return {};
  p.setRenderHint(QPainter::Antialiasing);
  // Painted back to front: the second arrow covers the first where they overlap, and its tip at
  // (1, 1) is the hot spot the caller sets.
  drawArrow(p, {8, 8}, Qt::black, Qt::white);
  drawArrow(p, {1, 1}, Qt::white, Qt::black);
  p.end();
  return image;
}

// A coordinate that may be anything, as a pixel of an image side.
int hotSpotPixel(double v, int side) {
  // Clamping comes before the conversion, so a huge value never reaches the int cast. With side
  // 24, -3 gives 0, 7.6 gives 8 and 30 gives 23. NaN would pass both tests, so the caller must
  // replace it first.
  if (v <= 0 || side <= 1) return 0;
  if (v >= side - 1) return side - 1;
  return int(std::nearbyint(v));
}

}  // namespace

QCursor vxmMakeDuplicateCursor(const std::string& resourceFolder) {
  const std::filesystem::path root = cursorRoot(resourceFolder);
  if (!root.empty()) {
    for (const char* name : {"ai_cursor_select_duplicate.png", "ai_cursor_arrow_copy.png"}) {
      const QImage image = loadImage(root / "images" / "ai-cursors" / name);
      if (!image.isNull()) return QCursor(QPixmap::fromImage(image), 1, 1);
    }
  }
  const QImage drawn = drawnDuplicateImage();
  if (!drawn.isNull()) {
    QPixmap pixmap = QPixmap::fromImage(drawn);
    if (!pixmap.isNull()) return QCursor(pixmap, 1, 1);
  }
  return QCursor(Qt::DragCopyCursor);
}

QCursor vxmDuplicateCursor() {
  // Kept until the process ends: never destroyed after the application.
  static const QCursor* cursor = new QCursor(vxmMakeDuplicateCursor(vxm_resource_folder()));
  return *cursor;
}

QCursor vxmNamedCursor(const std::string& path, double hx, double hy, const QCursor* fallback) {
  // Done before the key is built, so a NaN hot spot shares the entry of 0.
  if (!std::isfinite(hx)) hx = 0;
  if (!std::isfinite(hy)) hy = 0;
  // Path and hot spot; a path that failed to load keeps no cursor.
  static auto* cache = new std::map<std::string, std::optional<QCursor>, std::less<>>();
  std::string key = path;
  char spot[640];  // room for two of the longest finite doubles
  // Hot spots are keyed as whole numbers: 7.6 and 8.2 both give "|8" and share one cursor.
  std::snprintf(spot, sizeof spot, "|%.0f|%.0f", hx, hy);
  key += spot;
  auto it = cache->find(key);
  if (it == cache->end()) {
    std::optional<QCursor> made;
    const std::filesystem::path root = cursorRoot(vxm_resource_folder());
    const QImage image = root.empty() || path.empty() ? QImage() : loadImage(root / path);
    if (!image.isNull()) {
      const QPixmap pixmap = QPixmap::fromImage(image);
      if (!pixmap.isNull())
        made = QCursor(pixmap, hotSpotPixel(hx, pixmap.width()), hotSpotPixel(hy, pixmap.height()));
    }
    it = cache->emplace(std::move(key), std::move(made)).first;
  }
  if (it->second) return *it->second;
  // The fallback is not stored in the cache, so each call for a failed path gets the one it
  // passed.
  return fallback ? *fallback : QCursor(Qt::ArrowCursor);
}

QCursor vxmBrushRingCursor(double diameter, const QCursor* fallback) {
  const QCursor otherwise = fallback ? *fallback : QCursor(Qt::CrossCursor);
  if (!std::isfinite(diameter) || diameter < 1) return otherwise;
  const long d = std::lround(diameter);
  // Tested after rounding: 512.4 becomes 512 and is drawn, 512.5 becomes 513 and is not.
  if (d > kVXMMaxBrushRingDiameter) return otherwise;
  static auto* cache = new std::map<long, QCursor>();
  if (auto it = cache->find(d); it != cache->end()) return it->second;

  // Two spare pixels on each side hold the white pen, which reaches 1.25 beyond the ring. For d =
  // 20 the side is 24, the ring starts at (2, 2) and the hot spot is 12.
  const int side = int(d) + 4;
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return otherwise;
  image.fill(Qt::transparent);
  QPainter p(&image);
  if (!p.isActive()) return otherwise;
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  const QRectF ring((side - d) / 2.0, (side - d) / 2.0, double(d), double(d));
  p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.92f), 2.5));
  p.drawEllipse(ring);
  // The 1-wide black line runs along the middle of the 2.5-wide white one, leaving 0.75 of white
  // on both sides, so the ring shows on dark and light artwork.
  p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.85f), 1));
  p.drawEllipse(ring);
  p.end();
  const int hot = int(std::lround(side / 2.0));
  return cache->emplace(d, QCursor(QPixmap::fromImage(image), hot, hot)).first->second;
}

QCursor vxmResizeCursorNWSE() { return QCursor(Qt::SizeFDiagCursor); }
QCursor vxmResizeCursorNESW() { return QCursor(Qt::SizeBDiagCursor); }

bool vxmAcceptsDroppedUrl(const QUrl& url) {
  return url.isLocalFile() && vxmAcceptsDroppedFile(url.toLocalFile().toStdString());
}
