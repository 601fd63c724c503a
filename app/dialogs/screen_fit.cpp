#include "app/dialogs/screen_fit.h"
#include "app/window/widget_parts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr const char* kScrolledProperty = "vxmScreenFitScrolled";

// A layout item that holds only buttons and spacing: a dialog's closing row.
bool isButtonRow(QLayoutItem* item) {
  if (!item) return false;
  if (QWidget* w = item->widget()) return qobject_cast<QDialogButtonBox*>(w) || qobject_cast<QAbstractButton*>(w);
  QLayout* row = item->layout();
  if (!row) return false;
  bool any = false;
  for (int i = 0; i < row->count(); ++i) {
    QLayoutItem* child = row->itemAt(i);
    if (child->spacerItem()) continue;
    if (!isButtonRow(child)) return false;
    any = true;
  }
  return any;
}

bool fitsTheRule(const QWidget* w) {
  if (!w || !w->isWindow() || qobject_cast<const QMenu*>(w)) return false;
  const Qt::WindowFlags flags = w->windowFlags();
  if (flags.testFlag(Qt::FramelessWindowHint)) return false;
  const Qt::WindowType type = w->windowType();
  return type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool;
}

}  // namespace

QRect vxmFrameOnScreen(const QRect& frame, const QRect& visible) {
  QRect f = frame;
  if (f.height() > visible.height()) f.setHeight(visible.height());
  const int x = std::clamp(f.left(), visible.left(), std::max(visible.left(), visible.right() + 1 - f.width()));
  const int y = std::clamp(f.top(), visible.top(), std::max(visible.top(), visible.bottom() + 1 - f.height()));
  f.moveTopLeft(QPoint(x, y));
  return f;
}

namespace {

// A dialog whose children are placed by hand: they move onto a page of the
// dialog's size inside a scroll area, and the push buttons along its bottom
// edge onto a strip below the scroll area.
bool scrollPlacedContent(QWidget* dialog) {
  const QSize full = dialog->size();
  if (full.width() <= 1 || full.height() <= 1) return false;
  std::vector<QWidget*> children, row;
  int row_top = full.height();
  for (QObject* o : dialog->children()) {
    auto* c = qobject_cast<QWidget*>(o);
    if (!c || c->isWindow()) continue;
    if (qobject_cast<QAbstractButton*>(c) && c->isVisibleTo(dialog) && c->y() >= full.height() - 80) {
      row.push_back(c);
      row_top = std::min(row_top, c->y());
    } else {
      children.push_back(c);
    }
  }
  if (children.empty()) return false;
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("vxm.screenfit.content"));
  page->setFixedSize(full.width(), row.empty() ? full.height() : row_top);
  for (QWidget* c : children) {
    const bool shown = c->isVisibleTo(dialog);
    c->setParent(page);
    if (shown) c->show();
  }
  auto* scroll = new QScrollArea(dialog);
  scroll->setObjectName(QStringLiteral("vxm.screenfit.scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(page);
  auto* column = vxmFlushColumn(dialog);
  column->addWidget(scroll, 1);
  if (!row.empty()) {
    auto* strip = new QWidget(dialog);
    strip->setFixedSize(full.width(), full.height() - row_top);
    for (QWidget* b : row) {
      const QPoint at = b->pos();
      b->setParent(strip);
      b->move(at.x(), at.y() - row_top);
      b->show();
    }
    column->addWidget(strip);
    strip->show();
  }
  const int bar = dialog->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  dialog->setMinimumSize(0, 0);
  dialog->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  dialog->resize(full.width() + bar, full.height());
  scroll->show();
  return true;
}

}  // namespace

bool vxmScrollDialogContent(QWidget* dialog) {
  if (!dialog) return false;
  if (dialog->property(kScrolledProperty).toBool()) return true;
  if (!dialog->layout()) {
    const bool done = scrollPlacedContent(dialog);
    if (done) dialog->setProperty(kScrolledProperty, true);
    return done;
  }
  auto* top = qobject_cast<QBoxLayout*>(dialog->layout());
  if (!top || top->count() == 0) return false;
  const bool keepLast = top->count() > 1 && isButtonRow(top->itemAt(top->count() - 1));
  auto* inner = new QWidget;
  inner->setObjectName(QStringLiteral("vxm.screenfit.content"));
  auto* column = new QBoxLayout(top->direction(), inner);
  column->setContentsMargins(top->contentsMargins());
  column->setSpacing(top->spacing());
  while (top->count() > (keepLast ? 1 : 0)) {
    const int stretch = top->stretch(0);
    QLayoutItem* item = top->takeAt(0);
    if (QWidget* w = item->widget()) {
      column->addWidget(w, stretch, item->alignment());
      delete item;
    } else if (QLayout* l = item->layout()) {
      l->setParent(nullptr);
      column->addLayout(l, stretch);
    } else if (QSpacerItem* s = item->spacerItem()) {
      column->addItem(s);
    } else {
      delete item;
    }
  }
  auto* scroll = new QScrollArea(dialog);
  scroll->setObjectName(QStringLiteral("vxm.screenfit.scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(inner);
  const int bar = dialog->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  scroll->setMinimumWidth(inner->sizeHint().width() + bar);
  top->insertWidget(0, scroll, 1);
  scroll->show();
  // The closing row keeps the dialog's own margins; the content's now scroll.
  if (keepLast) {
    const QMargins m = top->contentsMargins();
    top->setContentsMargins(0, 0, 0, m.bottom());
    if (QLayoutItem* row = top->itemAt(top->count() - 1); row && row->layout())
      row->layout()->setContentsMargins(m.left(), 0, m.right(), 0);
    else if (row && row->widget())
      row->widget()->setContentsMargins(m.left(), 0, m.right(), 0);
  }
  top->setSizeConstraint(QLayout::SetDefaultConstraint);
  // Wider by the scroll bar, even when its width was fixed.
  top->activate();
  const int need = std::max(dialog->width(), top->totalMinimumSize().width());
  if (dialog->maximumWidth() < need) dialog->setMaximumWidth(need);
  if (dialog->width() < need) dialog->resize(need, dialog->height());
  dialog->setProperty(kScrolledProperty, true);
  return true;
}

namespace {

struct ScreenRoom {
  QRect visible;
  int above = 0, below = 0, room = 0;
  bool framed = false;
};

std::optional<ScreenRoom> screenRoom(QWidget* w) {
  QScreen* screen = w->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return std::nullopt;
  ScreenRoom r;
  r.visible = screen->availableGeometry();
  const QRect frame = w->frameGeometry(), inside = w->geometry();
  r.framed = frame != inside;
  // Before the window manager frames it the title bar is not known: room
  // is kept for one of about two lines of text.
  r.above = r.framed ? inside.top() - frame.top() : w->fontMetrics().height() * 2;
  r.below = r.framed ? frame.bottom() - inside.bottom() : 0;
  r.room = r.visible.height() - r.above - r.below;
  return r;
}

}  // namespace

void vxmFitWindowHeight(QWidget* w) {
  if (!fitsTheRule(w) || w->width() <= 1 || w->height() <= 1) return;
  const std::optional<ScreenRoom> r = screenRoom(w);
  if (!r || r->room <= 0) return;
  const int wanted = std::max(w->height(), w->minimumSizeHint().height());
  if (wanted <= r->room) return;
  vxmScrollDialogContent(w);
  if (w->minimumHeight() > r->room) w->setMinimumHeight(r->room);
  if (w->maximumHeight() < r->room) w->setMaximumHeight(r->room);
  w->resize(w->width(), r->room);
}

void vxmFitWindowOnScreen(QWidget* w) {
  if (!fitsTheRule(w)) return;
  vxmFitWindowHeight(w);
  const std::optional<ScreenRoom> r = screenRoom(w);
  // Placed once the window manager has framed it: before, where the title
  // bar will go is not known.
  if (!r || !r->framed) return;
  const QRect frame = w->frameGeometry();
  const QRect fitted = vxmFrameOnScreen(frame, r->visible);
  if (fitted.topLeft() != frame.topLeft()) w->move(fitted.topLeft());
}

namespace {

class ScreenFitFilter : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace

void VXMScreenFit::install() {
  static bool installed = false;
  if (installed || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  installed = true;
  qApp->installEventFilter(new ScreenFitFilter);  // for the run
}

bool ScreenFitFilter::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize) || !watched->isWidgetType())
    return false;
  auto* w = static_cast<QWidget*>(watched);
  if (!w->isWindow()) return false;
  constexpr const char* kPending = "vxmScreenFitPending";
  constexpr const char* kSettleBy = "vxmScreenFitSettleBy";
  if (type == QEvent::Show) {
    if (!fitsTheRule(w)) return false;
    w->setProperty(kPending, true);
    w->setProperty(kSettleBy, QDateTime::currentMSecsSinceEpoch() + 1500);
  } else if (!w->property(kPending).toBool()) {
    return false;
  }
  // Until the window manager has framed the window (its title bar known) and
  // it lies on the screen, each move and resize is looked at again.
  QPointer<QWidget> weak(w);
  QTimer::singleShot(0, this, [weak] {
    if (!weak || !weak->isVisible()) return;
    vxmFitWindowOnScreen(weak);
    const std::optional<QRect> visible = weak->screen() ? std::optional<QRect>(weak->screen()->availableGeometry())
                                                        : std::nullopt;
    const QRect frame = weak->frameGeometry();
    // Done once framed and on the screen, and past the first second and a half
    // (a window manager may still apply size hints it read before the fit).
    if (frame != weak->geometry() && visible && visible->contains(frame) &&
        QDateTime::currentMSecsSinceEpoch() > weak->property(kSettleBy).toLongLong())
      weak->setProperty(kPending, false);
  });
  // At the show itself only the height: the dialog is placed over its
  // parent after this, and a move now would keep it from being so. A window
  // the window manager leaves unframed for a second is placed all the same,
  // room kept for the title bar it may still get.
  if (type == QEvent::Show) {
    vxmFitWindowHeight(w);
    QTimer::singleShot(1000, this, [weak] {
      if (!weak || !weak->isVisible() || !weak->property(kPending).toBool()) return;
      if (weak->frameGeometry() != weak->geometry()) return;
      const std::optional<ScreenRoom> r = screenRoom(weak);
      if (!r) return;
      const QRect inside = weak->geometry();
      const QRect frame(inside.left(), inside.top() - r->above, inside.width(), inside.height() + r->above);
      const QRect fitted = vxmFrameOnScreen(frame, r->visible);
      if (fitted.topLeft() != frame.topLeft()) weak->move(fitted.topLeft() + QPoint(0, r->above));
    });
  }
  return false;
}
