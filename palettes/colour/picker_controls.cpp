/*
 * Paints the picker's field and strip from a VXMAxisSpec and turns mouse positions back into
 * values for a pick callback. A paint first tries the widget's own scaled picture, then the
 * process-wide map of small images, and renders through make when neither has the image. A pick
 * leaves the control's spec as it is: the ring or the knob moves when setSpec brings a new one,
 * which repaints as little as the image keys allow. Those keys round to 1/512 of a range, so
 * nearby values share a picture. The axis radio and the window activator stand apart from this
 * path.
 */
#include "palettes/colour/picker_controls.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPointer>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/core/main_queue.h"
#include "palettes/common/palette_widgets.h"

namespace vxm::palettes {

namespace {

// A place of v in the range as a fraction, 0 for a range without width.
double pickerControlsFraction(double v, VXMRange r) {
  // Not clamped: 450 in 0...360 gives 1.25. Code that needs a place inside the widget passes the
  // result through pickerControlsUnit.
  const double width = r.upper - r.lower;
  return width > 0 ? (v - r.lower) / width : 0;
}

// A fraction that isn't finite becomes step 0, because llround has no defined result for it. In
// 0...360 both 180 and 180.1 give 256 (256.14 rounds down), so they lead to the same cached image.
long long pickerControlsSteps(double v, VXMRange r) {
  const double f = pickerControlsFraction(v, r);
  return std::isfinite(f) ? std::llround(f * 512) : 0;
}

double pickerControlsUnit(double v) { return std::clamp(v, 0.0, 1.0); }

// The clamp comes first because converting a double outside the byte's range is undefined. The
// fraction is cut, not rounded: 0.5 gives 127 (from 127.5), and 255 needs a full 1.
uint8_t pickerControlsByte(double v) { return static_cast<uint8_t>(pickerControlsUnit(v) * 255); }

// One mutex guards both maps, so counting or clearing sees the two at the same moment.
struct PickerImageCaches {
  std::mutex mu;
  std::map<std::string, QImage> fields, strips;
};

// The local static is built on the first call, once even if several threads arrive together.
PickerImageCaches& pickerImageCaches() {
  static PickerImageCaches caches;
  return caches;
}

// The member pointer selects which of the two maps to use. The lock is dropped between lookup and
// insertion so that a slow render doesn't hold up other threads; two threads missing the same key
// may therefore both render it, and the later one replaces an equal image.
QImage pickerControlsCached(std::map<std::string, QImage> PickerImageCaches::*map, size_t limit,
                            const std::string& key, const std::function<QImage()>& render) {
  PickerImageCaches& caches = pickerImageCaches();
  {
    std::lock_guard<std::mutex> lock(caches.mu);
    auto& m = caches.*map;
    if (auto it = m.find(key); it != m.end()) return it->second;
  }
  QImage image = render();
  std::lock_guard<std::mutex> lock(caches.mu);
  auto& m = caches.*map;
  // The size is tested before the insertion. With a limit of 32 the 33rd image still goes in, and
  // the 34th empties the map first and is then alone in it.
  if (m.size() > limit) m.clear();
  m[key] = image;
  return image;
}

QColor pickerControlsSeparator(const QPalette& palette) {
  QColor c = palette.color(QPalette::WindowText);
  c.setAlphaF(0.25f);
  return c;
}

// A 1-wide pen is centred on its path, so the half-unit inset puts the whole line inside the
// widget; on the bare edge half of it would be cut off.
void pickerControlsOutline(QPainter& p, const QWidget& w) {
  p.setPen(QPen(pickerControlsSeparator(w.palette()), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(w.rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// The picture of a field or a strip (VXMPickerScaledPicture) for the widget's
// image key and pixel size, made again when either changed.
const VXMPickerScaledPicture& pickerControlsScaled(const QWidget& w, const std::string& key,
                                                  const std::function<QImage()>& image,
                                                  VXMPickerScaledPicture& kept) {
  const qreal ratio = w.devicePixelRatioF();
  // Device pixels, at least 1 each way so that scaling has a target: a 100 x 100 widget at ratio 2
  // gets a 200 x 200 picture.
  const QSize pixels(std::max(1, int(std::lround(w.width() * ratio))), std::max(1, int(std::lround(w.height() * ratio))));
  // The key also holds the separator colour, because the outline is painted into the framed
  // picture, and the widget's logical size, because 200 pixels may be 200 units at ratio 1 or 100
  // at ratio 2.
  const std::string full = key + "@" + std::to_string(pixels.width()) + "x" + std::to_string(pixels.height()) + "/" +
                           std::to_string(pickerControlsSeparator(w.palette()).rgba()) + "/" +
                           std::to_string(w.width()) + "x" + std::to_string(w.height());
  if (full != kept.key || kept.plain.isNull()) {
    kept.plain = image()
                     .scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_RGB32);
    // With the ratio set, the picture is drawn at the widget's logical size, and the painter on
    // the framed copy below takes widget coordinates, so the outline code serves both the copy and
    // the widget itself.
    kept.plain.setDevicePixelRatio(ratio);
    kept.framed = kept.plain.copy();
    kept.framed.setDevicePixelRatio(ratio);
    QPainter p(&kept.framed);
    p.setRenderHint(QPainter::Antialiasing);
    pickerControlsOutline(p, w);
    kept.key = full;
  }
  return kept;
}

}  // namespace

// ---- images --------------------------------------------------------------------------------------------

std::string fieldImageKey(const VXMAxisSpec& spec) {
  // The field's x and y are left out because the picture spans their whole ranges; they move just
  // the ring.
  return std::string(rawValue(spec.axis)) + "|" + std::to_string(pickerControlsSteps(spec.fixed, spec.fixedRange));
}

std::string stripImageKey(const VXMAxisSpec& spec) {
  const bool hue = spec.axis == VXMColorAxis::hue;
  // 512 is the step of a full fraction of 1, matching the 1 and 1 stripImage renders the hue strip
  // with. Key and rendering have to change together, or one key would stand for different
  // pictures.
  const long long x = hue ? 512 : pickerControlsSteps(spec.x, spec.xRange);
  const long long y = hue ? 512 : pickerControlsSteps(spec.y, spec.yRange);
  return std::string(rawValue(spec.axis)) + "|" + std::to_string(x) + "|" + std::to_string(y);
}

QImage renderFieldImage(int width, int height, const VXMAxisSpec& spec, double scale) {
  if (width <= 0 || height <= 0 || !spec.make) return QImage();
  QImage image(width, height, QImage::Format_RGBX8888);
  if (image.isNull()) return QImage(width, height, QImage::Format_RGBX8888);
  const double xw = spec.xRange.upper - spec.xRange.lower, yw = spec.yRange.upper - spec.yRange.lower;
  for (int i = 0; i < height; ++i) {
    uint8_t* row = image.scanLine(i);
    // Samples at pixel centres, with the upper end of y at the top: at scale 128 row 0 gives 1 -
    // 0.5 / 128 = 0.996 and row 127 gives 0.004. Pixels beyond the scale repeat the edge colour
    // through the clamp.
    const double yf = pickerControlsUnit(1 - (i + 0.5) / scale);
    const double y = spec.yRange.lower + yw * yf;
    for (int j = 0; j < width; ++j) {
      const double xf = pickerControlsUnit((j + 0.5) / scale);
      const VXMColorValue c = spec.make(spec.fixed, spec.xRange.lower + xw * xf, y);
      row[j * 4] = pickerControlsByte(c.r);
      row[j * 4 + 1] = pickerControlsByte(c.g);
      row[j * 4 + 2] = pickerControlsByte(c.b);
      row[j * 4 + 3] = 255;
    }
  }
  return image;
}

QImage renderStripImage(int width, int height, const VXMAxisSpec& spec, double scale, double x, double y) {
  if (width <= 0 || height <= 0 || !spec.make) return QImage();
  QImage image(width, height, QImage::Format_RGBX8888);
  if (image.isNull()) return QImage(width, height, QImage::Format_RGBX8888);
  const double fw = spec.fixedRange.upper - spec.fixedRange.lower;
  for (int i = 0; i < height; ++i) {
    double g = (i + 0.5) / scale;
    if (spec.axis != VXMColorAxis::hue) g = 1 - g;
    // The colour changes along the height alone, so make runs once per row and the inner loop
    // repeats its result.
    const VXMColorValue c = spec.make(spec.fixedRange.lower + fw * pickerControlsUnit(g), x, y);
    uint8_t* row = image.scanLine(i);
    for (int j = 0; j < width; ++j) {
      row[j * 4] = pickerControlsByte(c.r);
      row[j * 4 + 1] = pickerControlsByte(c.g);
      row[j * 4 + 2] = pickerControlsByte(c.b);
      row[j * 4 + 3] = 255;
    }
  }
  return image;
}

QImage fieldImage(const VXMAxisSpec& spec) {
  return pickerControlsCached(&PickerImageCaches::fields, 32, fieldImageKey(spec),
                              [&] { return renderFieldImage(128, 128, spec, 128); });
}

QImage stripImage(const VXMAxisSpec& spec) {
  const bool hue = spec.axis == VXMColorAxis::hue;
  return pickerControlsCached(&PickerImageCaches::strips, 192, stripImageKey(spec), [&] {
    return renderStripImage(4, 256, spec, 256, hue ? 1 : spec.x, hue ? 1 : spec.y);
  });
}

VXMPickerImageCacheCounts pickerImageCacheCounts() {
  PickerImageCaches& caches = pickerImageCaches();
  std::lock_guard<std::mutex> lock(caches.mu);
  return {caches.fields.size(), caches.strips.size()};
}

// Images already handed out stay valid, since QImage shares its pixels by reference count.
void clearPickerImageCaches() {
  PickerImageCaches& caches = pickerImageCaches();
  std::lock_guard<std::mutex> lock(caches.mu);
  caches.fields.clear();
  caches.strips.clear();
}

// Out-of-range values rest at the nearer end. A hue of 90 in 0...360 lies at 0.25 from the top; on
// another axis, 25 in 0...100 lies at 0.75.
double sliderFraction(const VXMAxisSpec& spec, double value) {
  const double c = pickerControlsFraction(value, spec.fixedRange);
  return pickerControlsUnit(spec.axis == VXMColorAxis::hue ? c : 1 - c);
}

// The inverse of sliderFraction within the range; fractions beyond 0...1, as a drag past the ends
// gives, yield the end values.
double sliderValue(const VXMAxisSpec& spec, double fraction) {
  const double t = pickerControlsUnit(spec.axis == VXMColorAxis::hue ? fraction : 1 - fraction);
  return spec.fixedRange.lower + (spec.fixedRange.upper - spec.fixedRange.lower) * t;
}

// ---- field ------------------------------------------------------------------------------------------------

namespace {

// The ring's half extent: its radius, half its pen and the antialiased edge, rounded up.
constexpr double kPickerControlsRingReach = 8;
// The knob's: the triangles' half height and the antialiased edge, rounded up.
constexpr double kPickerControlsKnobReach = 6;

QPointF pickerControlsRingCentre(const QWidget& w, const VXMAxisSpec& spec) {
  const double fx = pickerControlsUnit(pickerControlsFraction(spec.x, spec.xRange));
  const double fy = pickerControlsUnit(pickerControlsFraction(spec.y, spec.yRange));
  return {fx * w.width(), (1 - fy) * w.height()};
}

// Rounded outwards to whole units and cut to the widget. setSpec repaints this area and paintEvent
// clips to it, so it must cover everything the ring touches: a centre at (50, 50) gives 42 to 58
// both ways.
QRect pickerControlsRingRect(const QWidget& w, const VXMAxisSpec& spec) {
  const QPointF c = pickerControlsRingCentre(w, spec);
  return QRectF(c.x() - kPickerControlsRingReach, c.y() - kPickerControlsRingReach, 2 * kPickerControlsRingReach,
                2 * kPickerControlsRingReach)
             .toAlignedRect() &
         w.rect();
}

// The rows the strip's knob covers, the whole width.
QRect pickerControlsKnobRect(const QWidget& w, const VXMAxisSpec& spec) {
  const double ky = w.height() * sliderFraction(spec, spec.fixed);
  return QRectF(0, ky - kPickerControlsKnobReach, w.width(), 2 * kPickerControlsKnobReach).toAlignedRect() & w.rect();
}

}  // namespace

void VXMAxisControl::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pickAt(event->position());
}

void VXMAxisControl::mouseMoveEvent(QMouseEvent* event) {
  // Move events carry no button of their own, so the held ones are tested. During a drag the
  // position may lie outside the widget, which the pickAt methods clamp.
  if (event->buttons() & Qt::LeftButton) pickAt(event->position());
}

VXMModelField::VXMModelField(VXMAxisSpec spec, std::function<void(double, double)> onPick, QWidget* parent)
    : VXMAxisControl(std::move(spec), parent), on_pick_(std::move(onPick)) {
  // Qt then skips filling the background before a paint, which relies on paintEvent covering the
  // whole widget with an opaque picture.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void VXMModelField::setSpec(const VXMAxisSpec& spec) {
  // The keys and the old ring area must be taken before spec_ is replaced, or the old ring would
  // stay on screen.
  const bool sameImage = fieldImageKey(spec) == fieldImageKey(spec_);
  const QRect before = pickerControlsRingRect(*this, spec_);
  spec_ = spec;
  // Over the same picture only the ring moves: its old and new places are painted again.
  if (!sameImage) return update();
  update(QRegion(before) | pickerControlsRingRect(*this, spec_));
}

void VXMModelField::pickAt(QPointF p) {
  // The minimum of 1 avoids dividing by zero in a widget without size. In a 200 x 100 field the
  // point (50, 25) gives 0.25 of the x range and 0.75 of the y range, as y grows upwards.
  const double w = std::max(1, width()), h = std::max(1, height());
  const double xf = pickerControlsUnit(p.x() / w), yf = pickerControlsUnit(1 - p.y() / h);
  if (on_pick_)
    on_pick_(spec_.xRange.lower + (spec_.xRange.upper - spec_.xRange.lower) * xf,
             spec_.yRange.lower + (spec_.yRange.upper - spec_.yRange.lower) * yf);
}

void VXMModelField::paintEvent(QPaintEvent*) {
  const VXMPickerScaledPicture& picture =
      pickerControlsScaled(*this, fieldImageKey(spec_), [this] { return fieldImage(spec_); }, picture_);
  const QRect ring = pickerControlsRingRect(*this, spec_);
  // The outline goes over the ring: where the ring reaches it, that corner is
  // drawn in the order of the whole picture (field, ring, outline).
  const bool overOutline = !rect().adjusted(2, 2, -2, -2).contains(ring);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.drawImage(QPointF(0, 0), picture.framed);
  if (overOutline) {
    p.setClipRect(ring);
    // The plain picture covers the outline already in the framed one. The outline is translucent,
    // so drawing it again on top of itself would darken it; the clip keeps the redraw to the
    // ring's area.
    p.drawImage(QPointF(0, 0), picture.plain);
  }
  const VXMColorValue c = spec_.make ? spec_.make(spec_.fixed, spec_.x, spec_.y) : VXMColorValue{};
  // The ring contrasts with the colour under it: black above a brightness of 0.55, white
  // otherwise.
  p.setPen(QPen(hsbFromRGB(c.r, c.g, c.b).b > 0.55 ? Qt::black : Qt::white, 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(pickerControlsRingCentre(*this, spec_), 5.5, 5.5);
  if (overOutline) pickerControlsOutline(p, *this);
}

// ---- strip ------------------------------------------------------------------------------------------------

VXMModelSlider::VXMModelSlider(VXMAxisSpec spec, std::function<void(double)> onPick, QWidget* parent)
    : VXMAxisControl(std::move(spec), parent), on_pick_(std::move(onPick)) {}

void VXMModelSlider::setSpec(const VXMAxisSpec& spec) {
  const bool sameImage = stripImageKey(spec) == stripImageKey(spec_);
  // Compared as exact fractions. When image and knob both stay, as for a value moving beyond an
  // end, nothing is repainted.
  const bool sameKnob = sliderFraction(spec, spec.fixed) == sliderFraction(spec_, spec_.fixed);
  const QRect before = pickerControlsKnobRect(*this, spec_);
  spec_ = spec;
  if (!sameImage) return update();
  if (!sameKnob) update(QRegion(before) | pickerControlsKnobRect(*this, spec_));
}

void VXMModelSlider::pickAt(QPointF p) {
  if (on_pick_) on_pick_(sliderValue(spec_, p.y() / std::max(1, height())));
}

void VXMModelSlider::paintEvent(QPaintEvent*) {
  const VXMPickerScaledPicture& picture =
      pickerControlsScaled(*this, stripImageKey(spec_), [this] { return stripImage(spec_); }, picture_);
  const double w = width(), ky = height() * sliderFraction(spec_, spec_.fixed);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.drawImage(QPointF(0, 0), picture.framed);
  // The knob's rows in the order of the whole picture: strip, knob, outline.
  p.setClipRect(pickerControlsKnobRect(*this, spec_));
  p.drawImage(QPointF(0, 0), picture.plain);
  p.setPen(Qt::NoPen);
  p.setBrush(palette().color(QPalette::WindowText));
  // Two triangles point inwards from the side edges, their tips 5 units in at the value's height.
  const QPointF left[] = {{0, ky - 4}, {5, ky}, {0, ky + 4}};
  const QPointF right[] = {{w, ky - 4}, {w - 5, ky}, {w, ky + 4}};
  p.drawPolygon(left, 3);
  p.drawPolygon(right, 3);
  pickerControlsOutline(p, *this);
}

// ---- axis radio ----------------------------------------------------------------------------------------------

VXMAxisRadio::VXMAxisRadio(bool on, const QString& help, std::function<void()> select, QWidget* parent)
    : QAbstractButton(parent), on_(on) {
  setFixedSize(14, 14);
  setToolTip(help);
  setAccessibleName(help);
  setFocusPolicy(Qt::NoFocus);
  // A click leaves on_ alone and just calls select; the dot follows setOn.
  connect(this, &QAbstractButton::clicked, this, [select = std::move(select)] {
    if (select) select();
  });
}

void VXMAxisRadio::setOn(bool on) {
  paletteRepaintOnChange(*this, on_, on);
}

void VXMAxisRadio::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF centre(width() / 2.0, height() / 2.0);
  p.setPen(QPen(pickerControlsSeparator(palette()), 1));
  p.setBrush(palette().color(QPalette::Base));
  p.drawEllipse(centre, 6, 6);
  if (on_) {
    p.setPen(Qt::NoPen);
    p.setBrush(palette().color(QPalette::WindowText));
    p.drawEllipse(centre, 3, 3);
  }
}

// ---- window activator ------------------------------------------------------------------------------------------

VXMPickerWindowActivator::VXMPickerWindowActivator(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(0, 0);
}

void VXMPickerWindowActivator::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The widget may be destroyed before the queued turn runs; the QPointer is then null and the
  // turn does nothing.
  QPointer<VXMPickerWindowActivator> weak(this);
  platform::MainQueue::shared().post([weak] {
    if (weak) weak->makeWindowKeyIfNeeded();
  });
}

void VXMPickerWindowActivator::makeWindowKeyIfNeeded() {
  assert(platform::MainQueue::is_main_thread() && "VXMColorPicker+Controls: main thread only");
  QWidget* w = window();
  // Tested when the turn runs, since the window may have been hidden or activated after the show
  // event.
  if (!w || !w->isVisible() || w->isActiveWindow()) return;
  w->activateWindow();
  w->raise();
}

}  // namespace vxm::palettes
