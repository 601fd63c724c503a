/*
 * Draws one scrollbar and turns its clicks and drags into calls on a scroll model. The outer
 * widget owns the model and sets two arrow buttons around a track that refers to the same model.
 * Arrows send fixed steps, while the track sends the distance dragged since the press. News comes
 * back through the view model's changed signal, which repaints the track or asks for a new scroll
 * sync.
 */
#include "app/window/scrollbar.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <optional>

#include "app/window/controller_ports.h"
#include "app/icons/icon_lookup.h"

namespace {

constexpr int kAcross = 16;
constexpr int kArrowAlong = 18;

// The bar between the arrows. A drag exists while press_ is set, and it counts as started once the
// pointer has gone far enough.
class Track final : public QWidget {
 public:
  Track(VXMScrollbarModel& model, QWidget* parent) : QWidget(parent), model_(model) { setMouseTracking(true); }

  double length() const { return model_.vertical() ? height() : width(); }
  double across() const { return model_.vertical() ? width() : height(); }

  // A new scroll record: repainted only when the thumb moved or changed
  // length (a pan along the other axis leaves this bar alone).
  void scrollChanged() {
    // painted_ is empty until the first paint, so before that a record leads to an update.
    if (painted_ && *painted_ == model_.thumbMetrics(length())) return;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const VXMScrollbarModel::Thumb thumb = model_.thumbMetrics(length());
    painted_ = thumb;
    // A bar 16 across gets a thumb 8 wide with 4 free on either side, and the radius of half the
    // shorter side rounds its ends fully.
    const double w = std::max(0.0, across() - 8);
    const double side = (across() - w) / 2;
    QRectF r = model_.vertical() ? QRectF(side, thumb.offset, w, thumb.length)
                                 : QRectF(thumb.offset, side, thumb.length, w);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette().color(QPalette::PlaceholderText));
    const double radius = std::min(r.width(), r.height()) / 2;
    p.drawRoundedRect(r, radius, radius);
  }

  void mousePressEvent(QMouseEvent* e) override {
    // Only the position along the bar is compared, so a press in the free margin beside the thumb
    // also takes hold of it.
    const VXMScrollbarModel::Thumb thumb = model_.thumbMetrics(length());
    const double at = model_.vertical() ? e->position().y() : e->position().x();
    // A click on the track outside the thumb does nothing.
    if (at < thumb.offset || at > thumb.offset + thumb.length) return;
    press_ = e->position();
    // The length at the press is kept and handed on with every move of this drag, even if the
    // thumb changes length meanwhile.
    thumb_length_ = thumb.length;
    started_ = false;
  }

  void mouseMoveEvent(QMouseEvent* e) override {
    if (!press_) return;
    // Measured from the press, not from the last move: a press at y 50 followed by moves to 70 and
    // 75 gives 20, then 25. The start threshold counts both axes, but only the bar's own axis is
    // passed on.
    const QPointF d = e->position() - *press_;
    if (!started_ && std::hypot(d.x(), d.y()) < VXMScrollbarModel::kDragStart) return;
    started_ = true;
    model_.dragChanged(model_.vertical() ? d.y() : d.x(), length(), thumb_length_);
  }

  void mouseReleaseEvent(QMouseEvent*) override {
    // The flag is copied before the reset, so the press is already cleared when the model hears of
    // the end. A press that never became a drag ends silently.
    const bool dragged = started_;
    press_.reset();
    started_ = false;
    if (dragged) model_.dragEnded();
  }

 private:
  // Belongs to the outer widget, whose members are destroyed before its child widgets, so a
  // destructor of Track must not use it.
  VXMScrollbarModel& model_;
  std::optional<QPointF> press_;
  double thumb_length_ = 0;
  bool started_ = false;
  std::optional<VXMScrollbarModel::Thumb> painted_;
};

// An arrow button: the symbol at 7 points in the secondary text colour.
QToolButton* arrow(QWidget* parent, const QIcon& icon, bool vertical) {
  auto* b = new QToolButton(parent);
  b->setAutoRaise(true);
  b->setIcon(icon);
  b->setFixedSize(vertical ? QSize(kAcross, kArrowAlong) : QSize(kArrowAlong, kAcross));
  b->setIconSize(QSize(7, 7));
  // Clicking an arrow leaves the keyboard focus where it was.
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

}  // namespace

// Without a port lookup, the default one captures vm by reference, so vm must outlive this widget.
VXMScrollbarSUI::VXMScrollbarSUI(SVGBottomPanelVM& vm, bool vertical, VXMScrollbarModel::PortLookup port,
                                 QWidget* parent)
    : QWidget(parent),
      model_(vm, vertical,
             port ? std::move(port)
                  : VXMScrollbarModel::PortLookup([&vm] { return vxmScrollPortOf(vm); })) {
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Window);
  auto* box = new QBoxLayout(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  const QColor secondary = palette().color(QPalette::PlaceholderText);
  back_ = arrow(this, vxm::icons::icon(vertical ? "arrowtriangle.up.fill" : "arrowtriangle.left.fill", secondary), vertical);
  forward_ =
      arrow(this, vxm::icons::icon(vertical ? "arrowtriangle.down.fill" : "arrowtriangle.right.fill", secondary), vertical);
  // An arrow type would be drawn in place of the icon, so Qt's own arrow is chosen only when the
  // symbol lookup gave a null icon.
  if (vertical) {
    back_->setArrowType(back_->icon().isNull() ? Qt::UpArrow : Qt::NoArrow);
    forward_->setArrowType(forward_->icon().isNull() ? Qt::DownArrow : Qt::NoArrow);
  } else {
    back_->setArrowType(back_->icon().isNull() ? Qt::LeftArrow : Qt::NoArrow);
    forward_->setArrowType(forward_->icon().isNull() ? Qt::RightArrow : Qt::NoArrow);
  }
  track_ = new Track(model_, this);
  box->addWidget(back_);
  // The stretch of 1 gives the track all the length the fixed-size arrows leave.
  box->addWidget(track_, 1);
  box->addWidget(forward_);
  if (vertical)
    setFixedWidth(kAcross);
  else
    setFixedHeight(kAcross);
  const double step = VXMScrollbarModel::kArrowStep;
  // Backward is negative; the first argument moves horizontally, the second vertically.
  connect(back_, &QToolButton::clicked, this, [this, vertical, step] {
    vertical ? model_.step(0, -step) : model_.step(-step, 0);
  });
  connect(forward_, &QToolButton::clicked, this, [this, vertical, step] {
    vertical ? model_.step(0, step) : model_.step(step, 0);
  });
  // A new canvas size asks the model for a sync, whereas a scroll record only concerns the drawing
  // of the thumb.
  connect(&vm, &SVGBottomPanelVM::changed, this, [this](const QString& property) {
    if (property == QLatin1String("svg_workarea_scroll")) static_cast<Track*>(track_)->scrollChanged();
    if (property == QLatin1String("svg_canvas_size")) model_.requestScrollSync();
  });
}

// Asks for a sync at each show, so the bar does not wait for the next change of canvas size.
void VXMScrollbarSUI::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  model_.requestScrollSync();
}
