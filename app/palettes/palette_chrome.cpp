/*
 * Builds the frame widgets around a palette body and turns mouse drags on them into window moves
 * and resizes. A press records the window's place, each drag step computes the new place from that
 * record rather than from the step before, and the release tells the manager when the place
 * differs. The chrome lays out strip, title band, body and grip in its constructor; later only the
 * options menu's entries, the grip's position and the scroll area around the body change. Closing,
 * resetting and clamping go to the manager, which is held by reference and so must outlive these
 * widgets.
 */
#include "app/palettes/palette_chrome.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/icons/icon_lookup.h"
#include "app/palettes/palette_placement.h"
#include "app/palettes/palette_window_manager.h"
#include "app/window/widget_parts.h"

namespace vxm::palettes {

// --- handles -------------------------------------------------------------------

PaletteWindowHandle::PaletteWindowHandle(PaletteWindowManager& manager, QWidget* parent)
    : QWidget(parent), manager_(manager) {}

// Both places are kept because Qt counts them differently: pos() and move() include the window
// frame, geometry() and setGeometry() leave it out. Moving works from the first, resizing from the
// second.
void PaletteWindowHandle::mousePressEvent(QMouseEvent* event) {
  start_position_ = window()->pos();
  start_geometry_ = window()->geometry();
  press_ = event->globalPosition();
}

void PaletteWindowHandle::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) dragTo(event->globalPosition());
}

// The mark is set before released() runs, so the clamp done there cannot make a merely clicked
// window count as placed by the user.
void PaletteWindowHandle::mouseReleaseEvent(QMouseEvent*) {
  if (placeChanged()) manager_.markUserPlaced(window());
  released();
}

// --- dragging ------------------------------------------------------------------

PaletteDragArea::PaletteDragArea(PaletteWindowManager& manager, bool ridge, QWidget* parent)
    : PaletteWindowHandle(manager, parent), ridge_(ridge) {
  setObjectName(QStringLiteral("vxm.palette.drag"));
}

// Keeps the pointer at the same spot of the window. With the window at (100, 50) and the press at
// (130, 60) the offset is (30, 10), so a pointer at (200, 100) puts the window at (170, 90).
void PaletteDragArea::dragTo(QPointF global) {
  window()->move((global - (pressPoint() - QPointF(startPosition()))).toPoint());
}

bool PaletteDragArea::placeChanged() const { return window()->pos() != startPosition(); }

// Runs after a plain click too, since the base class calls it on each release.
void PaletteDragArea::released() { manager_.clampDraggedWindow(window()); }

void PaletteDragArea::paintEvent(QPaintEvent*) {
  if (!ridge_) return;
  // Four points stay free at each end; at a width of 8 or less there is nothing to draw.
  const double w = width() - 8;
  if (w <= 0) return;
  QPainter painter(this);
  QColor dark = palette().color(QPalette::WindowText);
  dark.setAlphaF(0.35f);
  const bool dark_mode = palette().color(QPalette::Window).lightness() < 128;
  const QColor light(255, 255, 255, dark_mode ? 46 : 153);
  // The two dark and light line pairs cover rows 0, 1, 3 and 4, five points in all, so starting
  // 2.5 above the middle centres them.
  const double y0 = height() / 2.0 - 2.5;
  painter.fillRect(QRectF(4, y0, w, 1), dark);
  painter.fillRect(QRectF(4, y0 + 1, w, 1), light);
  painter.fillRect(QRectF(4, y0 + 3, w, 1), dark);
  painter.fillRect(QRectF(4, y0 + 4, w, 1), light);
}

// --- resizing ------------------------------------------------------------------

PaletteResizeGrip::PaletteResizeGrip(PaletteWindowManager& manager, GripConfig config, QWidget* parent)
    : PaletteWindowHandle(manager, parent), config_(config) {
  setObjectName(QStringLiteral("vxm.palette.grip"));
  setFixedSize(15, 15);
  if (config_.horizontal && config_.vertical)
    setCursor(Qt::CrossCursor);
  else if (config_.vertical)
    setCursor(Qt::SizeVerCursor);
  else
    setCursor(Qt::SizeHorCursor);
}

// The visible frame is asked for with the geometry at the press, not the current one, so growing
// the palette does not change which place the limits are taken from.
void PaletteResizeGrip::dragTo(QPointF global) {
  GripDrag drag{config_, startGeometry(), pressPoint(), double(window()->minimumWidth())};
  const QRectF next = gripResize(drag, global, manager_.visibleFrameOf(startGeometry()));
  if (next != QRectF(window()->geometry())) window()->setGeometry(next.toRect());
}

bool PaletteResizeGrip::placeChanged() const { return QRectF(window()->geometry()) != startGeometry(); }

void PaletteResizeGrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QColor c = palette().color(QPalette::WindowText);
  c.setAlphaF(0.45f);
  painter.setPen(QPen(c, 1));
  const double w = width(), h = height();
  // At the fixed size of 15 this draws three strokes, for a = 4, 7.5 and 11, the longest running
  // from (12, 4) to (4, 12).
  for (double a = 4; a <= w - 3; a += 3.5) painter.drawLine(QPointF(w - 3, h - a), QPointF(w - a, h - 3));
}

// --- the body's scroll area ------------------------------------------------------

namespace {

// A palette shortened to fit its screen scrolls its body; the chrome still
// asks for the body's whole size (the palette is fitted to it) but may be
// made as short as a few lines.
class PaletteBodyScroll : public QScrollArea {
 public:
  explicit PaletteBodyScroll(QWidget* parent) : QScrollArea(parent) {}
  // QScrollArea caps its own hint at a multiple of the font height, which would make a tall body's
  // palette too short; the body's hint is passed on uncapped instead.
  QSize sizeHint() const override {
    const QWidget* w = widget();
    return w ? w->sizeHint().expandedTo(w->minimumSizeHint()) : QScrollArea::sizeHint();
  }
  // The width is the body's full minimum because the horizontal scroll bar is switched off. The
  // height is at most 80: a body needing 300 reports 80, one needing 40 reports 40.
  QSize minimumSizeHint() const override {
    const QWidget* w = widget();
    return QSize(w ? w->minimumSizeHint().width() : 0, std::min(80, w ? w->minimumSizeHint().height() : 80));
  }
};

}  // namespace

// --- chrome ----------------------------------------------------------------------

VXMPaletteChromeView::VXMPaletteChromeView(const QString& name, QWidget* body, PaletteWindowManager& manager,
                                           QWidget* parent)
    : QWidget(parent), name_(name), body_(body), manager_(manager) {
  setObjectName(QStringLiteral("vxm.palette.chrome"));
  auto* column = vxmFlushColumn(this);

  auto* strip = new QHBoxLayout;
  strip->setContentsMargins(4, 0, 4, 0);
  strip->setSpacing(5);
  auto* close = new QToolButton(this);
  close->setObjectName(QStringLiteral("vxm.palette.close"));
  close->setIcon(vxm::icons::icon("xmark", palette().color(QPalette::PlaceholderText)));
  close->setIconSize(QSize(8, 8));
  close->setAutoRaise(true);
  close->setFixedSize(10, 10);
  close->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
  close->setToolTip(tr("Close %1").arg(name));
  close->setAccessibleName(close->toolTip());
  const std::string key = name.toStdString();
  connect(close, &QToolButton::clicked, this, [this, key] { manager_.hidePalette(key); });
  strip->addWidget(close);
  auto* drag = new PaletteDragArea(manager, true, this);
  drag->setFixedHeight(10);
  strip->addWidget(drag, 1);
  column->addLayout(strip);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  column->addWidget(divider);

  // Without the title band options_menu_ stays null, which rebuildOptionsMenu() must allow for.
  if (name != QStringLiteral("Tools")) {
    auto* title = new QHBoxLayout;
    title->setContentsMargins(8, 2, 4, 2);
    auto* label = new QLabel(name, this);
    label->setObjectName(QStringLiteral("vxm.palette.title"));
    title->addWidget(label);
    auto* header = new PaletteDragArea(manager, false, this);
    title->addWidget(header, 1);
    auto* options = new QToolButton(this);
    options->setObjectName(QStringLiteral("vxm.palette.options"));
    options->setIcon(vxm::icons::icon("line.3.horizontal"));
    options->setIconSize(QSize(14, 14));
    options->setFixedWidth(22);
    options->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    options->setToolTip(tr("%1 options").arg(name));
    options->setAccessibleName(options->toolTip());
    options->setAutoRaise(true);
    options->setPopupMode(QToolButton::InstantPopup);
    // setMenu() does not take ownership, so the button is made the menu's parent.
    options_menu_ = new QMenu(options);
    options->setMenu(options_menu_);
    title->addWidget(options);
    column->addLayout(title);
    rebuildOptionsMenu();
  }
  column->addWidget(body, 1);

  const GripConfig grip = gripConfig(key);
  // The grip is in no layout: it floats over the body's corner, is positioned by resizeEvent() and
  // has to be raised to stay above the body.
  if (grip.has_grip) {
    grip_ = new PaletteResizeGrip(manager, grip, this);
    grip_->raise();
  }
}

void VXMPaletteChromeView::scrollBody() {
  if (scroll_ || !body_) return;
  auto* column = qobject_cast<QVBoxLayout*>(layout());
  if (!column) return;
  // The slot is read before the body leaves the layout, so the scroll area can take the same place
  // below the title band.
  const int at = column->indexOf(body_);
  scroll_ = new PaletteBodyScroll(this);
  scroll_->setObjectName(QStringLiteral("vxm.palette.scroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  column->removeWidget(body_);
  // The body now belongs to the scroll area, but its parent chain still leads here, so of() keeps
  // finding this chrome.
  scroll_->setWidget(body_);
  column->insertWidget(at < 0 ? column->count() : at, scroll_, 1);
  // Shown now, not in a later turn: the palette's fit reads its size.
  scroll_->show();
  // Reparenting hides a widget, so the body needs a show of its own.
  body_->show();
  // A child added later is stacked on top, so the new scroll area would cover the grip.
  if (grip_) grip_->raise();
}

VXMPaletteChromeView* VXMPaletteChromeView::of(QWidget* widget) {
  for (; widget; widget = widget->parentWidget())
    if (auto* chrome = qobject_cast<VXMPaletteChromeView*>(widget)) return chrome;
  return nullptr;
}

// The list holds plain pointers and the menu does not own the actions added to it, so contributed
// actions must stay alive until another call replaces them.
void VXMPaletteChromeView::setOptionsItems(QList<QAction*> items) {
  contributed_ = std::move(items);
  rebuildOptionsMenu();
}

void VXMPaletteChromeView::rebuildOptionsMenu() {
  if (!options_menu_) return;
  // clear() deletes the actions the menu itself owns, among them Close and Reset, so both are
  // created and connected anew below.
  options_menu_->clear();
  for (QAction* action : contributed_) options_menu_->addAction(action);
  if (!contributed_.isEmpty()) options_menu_->addSeparator();
  const std::string key = name_.toStdString();
  QAction* close = options_menu_->addAction(tr("Close %1").arg(name_));
  connect(close, &QAction::triggered, this, [this, key] { manager_.hidePalette(key); });
  QAction* reset = options_menu_->addAction(tr("Reset %1 Palette\u2026").arg(name_));
  // The document window is asked for when the action fires, not when the menu is built.
  connect(reset, &QAction::triggered, this,
          [this, key] { manager_.confirmResetPalette(key, manager_.documentWindow()); });
}

void VXMPaletteChromeView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 9, 9);
  painter.fillPath(path, palette().color(QPalette::Window));
}

void VXMPaletteChromeView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (grip_) grip_->move(width() - grip_->width(), height() - grip_->height());
}

}  // namespace vxm::palettes
