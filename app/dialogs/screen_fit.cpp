#include "app/dialogs/screen_fit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <algorithm>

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

bool vxmScrollDialogContent(QWidget* dialog) {
  if (!dialog) return false;
  if (dialog->property(kScrolledProperty).toBool()) return true;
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
  dialog->setProperty(kScrolledProperty, true);
  return true;
}

void vxmFitWindowOnScreen(QWidget* w) {
  if (!fitsTheRule(w)) return;
  QScreen* screen = w->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect visible = screen->availableGeometry();
  const QRect frame = w->frameGeometry(), inside = w->geometry();
  // Before the window manager frames it the title bar is not known: room
  // is kept for one of about two lines of text.
  const int above = frame != inside ? inside.top() - frame.top() : w->fontMetrics().height() * 2;
  const int below = frame != inside ? frame.bottom() - inside.bottom() : 0;
  const int room = visible.height() - above - below;
  const int wanted = std::max(w->height(), w->minimumSizeHint().height());
  if (wanted > room && room > 0) {
    vxmScrollDialogContent(w);
    if (w->minimumHeight() > room) w->setMinimumHeight(room);
    if (w->maximumHeight() < room) w->setMaximumHeight(room);
    w->resize(w->width(), room);
  }
  const QRect framed(w->frameGeometry().topLeft(), QSize(w->width() + (frame.width() - inside.width()),
                                                         w->height() + above + below));
  const QRect fitted = vxmFrameOnScreen(framed, visible);
  if (fitted.topLeft() != framed.topLeft()) w->move(fitted.topLeft());
}

void VXMScreenFit::install() {
  static bool installed = false;
  if (installed || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  installed = true;
  qApp->installEventFilter(new VXMScreenFit);  // for the run
}

bool VXMScreenFit::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
  auto* w = static_cast<QWidget*>(watched);
  if (!fitsTheRule(w)) return false;
  vxmFitWindowOnScreen(w);
  QPointer<QWidget> weak(w);
  QTimer::singleShot(0, this, [weak] {
    if (weak && weak->isVisible()) vxmFitWindowOnScreen(weak);
  });
  return false;
}
