/*
 * Shows a gradient's stops as a strip with round markers and turns mouse gestures on it into
 * edits. The bar works on its own copy of the stops and reports presses, moves, additions and
 * releases through callbacks. The ramp applies these to the shared VXMGradientVM, whose
 * notifications bring the new list back into the bar. A drag changes the model as it goes but
 * commits on release, while an added stop commits at once. Stops are passed by id, since a drag
 * can change their order in the list.
 */
#include "palettes/gradient/gradient_stop_bar.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/values/colour/colour_values.h"
#include "palettes/gradient/gradient_model.h"
#include "palettes/common/palette_widgets.h"

namespace vxm::palettes {

namespace {

constexpr double kStopBarStripHeight = 26;

double stopBarUnit(double v) { return std::clamp(v, 0.0, 1.0); }

QColor stopBarWithAlpha(QColor c, double alpha) {
  c.setAlphaF(float(alpha));
  return c;
}

}  // namespace

// Grey cells of 5 points repeat every 10, with odd rows shifted by 5, and the last cells are cut
// at the edges. In an area 12 wide from 0, the first row is grey at 0 to 5 and 10 to 12, the
// second at 5 to 10.
void paintAlphaChecker(QPainter& p, const QRectF& area) {
  p.fillRect(area, Qt::white);
  const QColor grey = QColor::fromRgbF(0.8f, 0.8f, 0.8f);
  int row = 0;
  for (double y = area.top(); y < area.bottom(); y += 5, ++row)
    for (double x = area.left() + (row % 2 ? 5 : 0); x < area.right(); x += 10)
      p.fillRect(QRectF(x, y, std::min(5.0, area.right() - x), std::min(5.0, area.bottom() - y)), grey);
}

// ---- the bar -------------------------------------------------------------------------------------------

VXMGradientBarView::VXMGradientBarView(QWidget* parent) : QWidget(parent) {
  setToolTip(tr("Drag a stop to move it \u00b7 double-click the bar to add one \u00b7 drag a stop down to remove it"));
  setFocusPolicy(Qt::NoFocus);
  // Without tracking, Qt sends moves only while a button is down and hover() would not run.
  setMouseTracking(true);
  setCursor(Qt::CrossCursor);
}

// Leaves the held stop alone, so a drag goes on while each move feeds a new list back through
// here.
void VXMGradientBarView::setStops(const std::vector<Stop>& stops, const std::optional<std::string>& selected) {
  paletteRepaintOnChange(*this, std::tie(stops_, selected_), std::tuple(stops, selected));
}

double VXMGradientBarView::stripWidth() const {
  // Seven points on each side leave room for the markers at offsets 0 and 1. The minimum of 1
  // keeps offsetAtX() from dividing by zero.
  const double w = width() - 14.0;
  return w <= 1 ? 1 : w;
}

double VXMGradientBarView::markerX(double offset) const { return 7 + stopBarUnit(offset) * stripWidth(); }

// The inverse of markerX() except near the ends, where the outer 1.5 percent snaps to 0 or 1 so
// that the exact ends are easy to hit. In a bar 214 wide the strip is 200: x = 57 gives 0.25, and
// x = 9 gives 0 instead of 0.01.
double VXMGradientBarView::offsetAtX(double x) const {
  double t = (x - 7) / stripWidth();
  if (t < 0.015) t = 0;
  if (t > 0.985) t = 1;
  return stopBarUnit(t);
}

// Only x counts, so a press at any height can take a stop. The nearest marker within 11 points
// wins, and on a tie the first in the list.
std::optional<std::string> VXMGradientBarView::stopAtX(double x) const {
  std::optional<size_t> best;
  double distance = 0;
  for (size_t i = 0; i < stops_.size(); ++i) {
    const double d = std::fabs(markerX(stops_[i].offset) - x);
    if (!best || d < distance) {
      best = i;
      distance = d;
    }
  }
  if (!best || distance > 11) return std::nullopt;
  return stops_[*best].id;
}

void VXMGradientBarView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF strip(7, 0, stripWidth(), kStopBarStripHeight);
  QPainterPath path;
  path.addRoundedRect(strip, 3, 3);
  p.save();
  p.setClipPath(path);
  paintAlphaChecker(p, strip);
  // With fewer than two stops the strip shows just the checker.
  if (stops_.size() >= 2) {
    std::vector<Stop> sorted = stops_;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Stop& a, const Stop& b) { return a.offset < b.offset; });
    QLinearGradient g(QPointF(strip.left(), strip.center().y()), QPointF(strip.right(), strip.center().y()));
    double at = 0;
    for (const Stop& s : sorted) {
      // Keeps positions within 0 to 1 and not falling, as setColorAt() refuses values outside that
      // range: -0.2, 0.5, 1.3 become 0, 0.5, 1.
      at = std::max(at, std::min(s.offset, 1.0));
      g.setColorAt(at, stopBarWithAlpha(s.color, stopBarUnit(s.opacity)));
    }
    g.setSpread(QGradient::PadSpread);
    p.fillRect(strip, g);
  }
  // Drops the clip before the outline is drawn, or the outer half of its stroke would be cut off.
  p.restore();
  QColor separator = palette().color(QPalette::WindowText);
  separator.setAlphaF(0.25f);
  p.setPen(QPen(separator, 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);

  auto drawStop = [&](const Stop& s) {
    const double cx = markerX(s.offset);
    p.save();
    // The marker fades while letting go would delete its stop.
    if (pending_delete_ == s.id) p.setOpacity(0.3);
    // The disc is centred on y = 26, the strip's lower edge, so half of it hangs below.
    const QRectF disc(cx - 6.5, 19.5, 13, 13);
    QPainterPath oval;
    oval.addEllipse(disc);
    p.save();
    p.setClipPath(oval);
    p.fillRect(disc, Qt::white);
    const double o = stopBarUnit(s.opacity);
    // A translucent stop shows its opaque colour on the left half and the colour at its opacity,
    // over white, on the right.
    if (o < 1) {
      p.fillRect(QRectF(disc.left(), disc.top(), 6.5, 13), stopBarWithAlpha(s.color, 1));
      p.fillRect(QRectF(disc.left() + 6.5, disc.top(), 6.5, 13), stopBarWithAlpha(s.color, o));
    } else {
      p.fillRect(disc, stopBarWithAlpha(s.color, 1));
    }
    p.restore();
    p.setPen(QPen(stopBarWithAlpha(Qt::white, 0.9), 1.5));
    p.drawEllipse(QRectF(cx - 7.5, 18.5, 15, 15));
    const QColor accent = palette().color(QPalette::Highlight);
    if (selected_ == s.id)
      p.setPen(QPen(accent, 2));
    else if (hovered_ == s.id)
      p.setPen(QPen(stopBarWithAlpha(accent, 0.7), 1.5));
    else
      p.setPen(QPen(stopBarWithAlpha(Qt::black, 0.55), 1));
    p.drawEllipse(disc);
    p.restore();
  };
  // The selected marker is held back and drawn last, so that it lies on top of any it overlaps.
  const Stop* chosen = nullptr;
  for (const Stop& s : stops_) {
    if (selected_ == s.id) {
      if (!chosen) chosen = &s;
      continue;
    }
    drawStop(s);
  }
  if (chosen) drawStop(*chosen);
}

void VXMGradientBarView::beginPress(QPointF p, bool multipleClick) {
  // Closes a press whose release did not arrive, so that its onEnd still comes before the next
  // onPress.
  if (held_) endPress();
  moved_ = false;
  pending_delete_.reset();
  if (const std::optional<std::string> h = stopAtX(p.x())) {
    held_ = *h;
    press_offset_ = 0;
    for (const Stop& s : stops_)
      if (s.id == *h) {
        press_offset_ = s.offset;
        break;
      }
    // A double-click on a marker is just another press; it adds a stop only where stopAtX() finds
    // none.
    if (onPress) onPress(*h);
  } else if (multipleClick) {
    const double o = offsetAtX(p.x());
    if (onAdd)
      if (std::optional<std::string> added = onAdd(o)) {
        // The new stop is held at once, so the same gesture can go on to drag it. If onAdd returns
        // none, nothing is held and the release does nothing.
        held_ = *added;
        press_offset_ = o;
        if (onPress) onPress(*added);
      }
  }
  QWidget::update();
}

void VXMGradientBarView::continuePress(QPointF p) {
  if (!held_) return;
  const double o = offsetAtX(p.x());
  // The offset is compared with the stop's own at the press, and stays marked as moved even if
  // dragged back. The grab distance is not kept: with a 200-point strip, a stop at 0.5 held 4
  // points to its right goes to 0.52 on the first move.
  if (o != press_offset_) moved_ = true;
  const std::string id = *held_;
  if (onMove) onMove(id, o);
  // Armed below y = 48, and with at least three stops so that two remain. Moving back up disarms
  // it.
  const bool armed = stops_.size() >= 3 && p.y() - kStopBarStripHeight > 22;
  const std::optional<std::string> pending = armed ? std::optional<std::string>(id) : std::nullopt;
  if (pending != pending_delete_) {
    pending_delete_ = pending;
    QWidget::update();
  }
}

void VXMGradientBarView::endPress() {
  if (!held_) return;
  const std::string id = *held_;
  // The count is checked again because the list may have changed since the last move.
  const bool remove = pending_delete_ == id && stops_.size() > 2;
  const bool moved = moved_;
  // The press is cleared before onEnd runs, so a callback that leads back into the bar finds
  // nothing held.
  held_.reset();
  pending_delete_.reset();
  moved_ = false;
  QWidget::update();
  if (onEnd) onEnd(id, moved, remove);
}

void VXMGradientBarView::hover(QPointF p) {
  const std::optional<std::string> h = stopAtX(p.x());
  setCursor(h ? Qt::OpenHandCursor : Qt::CrossCursor);
  if (h == hovered_) return;
  hovered_ = h;
  QWidget::update();
}

void VXMGradientBarView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  hovered_.reset();
  beginPress(event->position(), false);
}

void VXMGradientBarView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  beginPress(event->position(), true);
}

void VXMGradientBarView::mouseMoveEvent(QMouseEvent* event) {
  // A move event carries no button of its own, so the held buttons are tested instead.
  if (event->buttons() & Qt::LeftButton)
    continuePress(event->position());
  else
    hover(event->position());
}

void VXMGradientBarView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) endPress();
}

void VXMGradientBarView::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (!hovered_) return;
  hovered_.reset();
  QWidget::update();
}

// ---- the ramp ---------------------------------------------------------------------------------------------

VXMGradientRamp::VXMGradientRamp(VXMGradientVM& vm, std::function<void()> onCommit, QWidget* parent)
    : QWidget(parent), vm_(vm), on_commit_(std::move(onCommit)), bar_(new VXMGradientBarView(this)) {
  setFixedHeight(38);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(bar_);
  bar_->setObjectName(QStringLiteral("vxm.gradient.bar"));
  bar_->onPress = [this](const std::string& id) {
    // stopDragActive lasts from here to onEnd, also for a click that moves nothing.
    vm_.setSelected(id);
    vm_.stopDragActive = true;
  };
  bar_->onMove = [this](const std::string& id, double offset) {
    std::vector<VXMGradientStop> stops = vm_.stops();
    for (VXMGradientStop& s : stops)
      if (s.id == id) {
        // An unchanged offset returns before setStops(), which spares the observers a
        // notification.
        if (s.offset == offset) return;
        s.offset = offset;
        return vm_.setStops(std::move(stops));
      }
  };
  bar_->onEnd = [this](const std::string& id, bool moved, bool remove) {
    // Cleared before the removal and the commit, so the code they run sees the drag as over.
    vm_.stopDragActive = false;
    if (remove) {
      vm_.removeStop(id);
      if (on_commit_) on_commit_();
    } else if (moved && on_commit_) {
      on_commit_();
    }
  };
  bar_->onAdd = [this](double offset) -> std::optional<std::string> {
    const VXMGradientStop stop = vm_.addStop(offset);
    // Commits here because a release without movement commits nothing; dragging the new stop on
    // commits a second time.
    if (on_commit_) on_commit_();
    return stop.id;
  };
  observer_ = vm_.observe([this](VXMGradientVM::Field f) {
    if (f == VXMGradientVM::Field::stops || f == VXMGradientVM::Field::selected) refresh();
  });
  refresh();
}

// The observer captures this, so it must go before the ramp does, and the model must outlive the
// ramp.
VXMGradientRamp::~VXMGradientRamp() { vm_.unobserve(observer_); }

void VXMGradientRamp::refresh() {
  std::vector<VXMGradientStop> sorted = vm_.stops();
  sortStopsByOffset(sorted);
  std::vector<VXMGradientBarView::Stop> stops;
  for (const VXMGradientStop& s : sorted) {
    const VXMColorValue c = rgbFromHex(s.color);
    // The colour goes in opaque with the opacity beside it, since the markers need both.
    stops.push_back({s.id, s.offset, QColor::fromRgbF(float(c.r), float(c.g), float(c.b)), s.opacity});
  }
  bar_->setStops(stops, vm_.selected());
}

VXMAlphaChecker::VXMAlphaChecker(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void VXMAlphaChecker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintAlphaChecker(p, QRectF(rect()));
}

}  // namespace vxm::palettes
