/*
 * Brings model changes to the palettes' lists and builds the widgets that their rows are made of.
 * A change seen by the observer from follow() queues a single showModel() on the event loop. In a
 * list, setting the row count, resizing, scrolling and scrollToRow() all end in layoutRows(),
 * which alone moves widgets between shown_ and free_. A row widget therefore stands for different
 * rows over time, and binding has to replace whatever it showed before. A tree row ignores clicks
 * until bindPlace() gives it an id of 0 or more.
 */
#include "pdfui/common/tree_rows.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/icons/icon_lookup.h"
#include "app/palettes/palette_chrome.h"
#include "pdfui/common/view_parts.h"

namespace vxm::pdfui {

// With duplicate titles the first in list order wins. Separators are passed over even when they
// carry a matching text.
QAction* optionsMenuAction(const QList<QAction*>& items, const QString& title) {
  for (QAction* a : items)
    if (!a->isSeparator() && a->text() == title) return a;
  return nullptr;
}

// The chrome gets the new items before the old ones are let go. deleteLater() keeps an old action
// alive until control is back in the event loop, so an action whose own handler leads here is not
// destroyed while it runs. The two lists must not share an action, or one still on the menu would
// be deleted.
void publishOptionsMenu(QWidget* view, const QList<QAction*>& items, const QList<QAction*>& old) {
  if (palettes::VXMPaletteChromeView* chrome = palettes::VXMPaletteChromeView::of(view)) chrome->setOptionsItems(items);
  for (QAction* a : old) a->deleteLater();
}

// Neither this function nor the lambda in follow() resets the flag, so showModel() has to clear
// show_pending_; left set, it would hold back each later change. With `owner` as the timer's
// context, the call is dropped if the owner dies first.
void showOnceLater(QObject* owner, bool& pending, std::function<void()> show) {
  if (pending) return;
  pending = true;
  QTimer::singleShot(0, owner, std::move(show));
}

// changes_ is a plain pointer that relies on the owner held in followed_. Members are released
// only after this body, so the observer is removed while that owner is still held.
VXMPdfPaletteView::~VXMPdfPaletteView() {
  if (changes_) changes_->unobserve(observer_);
  if (palettes::VXMPaletteChromeView* chrome = palettes::VXMPaletteChromeView::of(this)) chrome->setOptionsItems({});
}

// Call it once per view: observer_ holds one token, and the destructor unregisters only that one.
void VXMPdfPaletteView::follow(std::shared_ptr<void> owner, VXMChangeObservers& changes) {
  followed_ = std::move(owner);
  changes_ = &changes;
  const QPointer<VXMPdfPaletteView> self(this);
  observer_ = changes.observe([self] {
    if (self) showOnceLater(self, self->show_pending_, [view = self.data()] { view->showModel(); });
  });
}

// ---- the lazy list ---------------------------------------------------------------------------

VXMLazyRowList::VXMLazyRowList(int rowHeight, Make make, Bind bind, QWidget* parent)
    : QAbstractScrollArea(parent), row_height_(rowHeight), make_(std::move(make)), bind_(std::move(bind)) {
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  // One arrow step scrolls by one row. The row height must be at least 1, since layoutRows()
  // divides by it.
  verticalScrollBar()->setSingleStep(row_height_);
}

// An unchanged count is not skipped, because the same number of rows may now stand for different
// items.
void VXMLazyRowList::setRowCount(size_t count) {
  count_ = count;
  layoutRows();
}

// Positions stay as they are. bind_ must not change the row count or scroll from here, as that
// would replace shown_ during the loop.
void VXMLazyRowList::rebind() {
  for (auto& [index, widget] : shown_) bind_(widget, index);
}

QWidget* VXMLazyRowList::rowWidget(size_t index) const {
  const auto it = shown_.find(index);
  return it == shown_.end() ? nullptr : it->second;
}

QWidget* VXMLazyRowList::rowWidgetOf(const std::vector<int64_t>& shown, int64_t id) const {
  for (size_t i = 0; i < shown.size(); ++i)
    if (shown[i] == id) return rowWidget(i);
  return nullptr;
}

// With rows of 20, a viewport of 100 and the bar at 0, row 7 spans 140 to 160, so the bar goes to
// 60 and the row ends at the bottom edge. The bar clamps to the range of the last layout, so set a
// new row count before scrolling to one of its rows.
void VXMLazyRowList::scrollToRow(size_t index) {
  const int top = int(index) * row_height_;
  QScrollBar* bar = verticalScrollBar();
  if (top < bar->value())
    bar->setValue(top);
  else if (top + row_height_ > bar->value() + viewport()->height())
    bar->setValue(top + row_height_ - viewport()->height());
  layoutRows();
}

void VXMLazyRowList::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  layoutRows();
}

// The deltas are not needed: layoutRows() places each row from the bar's current value.
void VXMLazyRowList::scrollContentsBy(int, int) { layoutRows(); }

void VXMLazyRowList::layoutRows() {
  QScrollBar* bar = verticalScrollBar();
  const int height = viewport()->height();
  // Capping the count keeps the pixel height within an int: rows of 20 stop adding height after
  // 107374182 of them.
  const int total = int(std::min<size_t>(count_, size_t(INT32_MAX / std::max(1, row_height_)))) * row_height_;
  // If the list got shorter, setRange() may lower the bar's value, which calls layoutRows() again
  // through scrollContentsBy(). The range is therefore set before the value and shown_ are read
  // below.
  bar->setRange(0, std::max(0, total - height));
  bar->setPageStep(std::max(1, height));
  const int top = bar->value();
  const size_t first = size_t(top / row_height_);
  // The end is exclusive and takes in a row cut by the bottom edge. With rows of 20, a height of
  // 100 and the bar at 30, rows 1 to 6 are laid out, the first at -10 and the last at 90.
  const size_t last = std::min(count_, size_t((top + height) / row_height_ + 1));
  std::map<size_t, QWidget*> next;
  // Rows that stay on screen keep their widgets; the others are reused.
  for (auto it = shown_.begin(); it != shown_.end();) {
    if (it->first >= first && it->first < last) {
      next[it->first] = it->second;
    } else {
      it->second->hide();
      free_.push_back(it->second);
    }
    it = shown_.erase(it);
  }
  const int width = viewport()->width();
  for (size_t i = first; i < last; ++i) {
    QWidget*& widget = next[i];
    if (!widget) {
      if (!free_.empty()) {
        widget = free_.back();
        free_.pop_back();
      } else {
        widget = make_(viewport());
      }
    }
    // Rows that kept their widget are bound again too, which setRowCount() relies on. Binding runs
    // on each scroll step, so it should be cheap.
    bind_(widget, i);
    widget->setGeometry(0, int(i) * row_height_ - top, width, row_height_);
    widget->show();
  }
  shown_ = std::move(next);
}

// ---- the disclosure --------------------------------------------------------------------------

VXMTreeDisclosure::VXMTreeDisclosure(QWidget* parent) : QToolButton(parent) {
  setFixedSize(12, 12);
  setAutoRaise(true);
  setFocusPolicy(Qt::NoFocus);
  setState(false, false);
}

void VXMTreeDisclosure::setState(bool hasChildren, bool expanded) {
  has_children_ = hasChildren;
  expanded_ = expanded;
  setEnabled(hasChildren);
  // Without children the press falls through to the row beneath and counts as a press on the row.
  setAttribute(Qt::WA_TransparentForMouseEvents, !hasChildren);
  const QString symbol = hasChildren ? (expanded ? "chevron.down" : "chevron.right") : QString();
  setProperty("vxm_symbol", symbol);
  setToolTip(hasChildren ? (expanded ? tr("Collapse") : tr("Expand")) : QString());
  update();
}

void VXMTreeDisclosure::paintEvent(QPaintEvent*) {
  if (!has_children_) return;
  QPainter p(this);
  const std::string name = expanded_ ? "chevron.down" : "chevron.right";
  // The symbol at 9 points, centred in the 12-point frame.
  vxm::icons::icon(name, paletteSecondary(palette())).paint(&p, QRect(1, 1, 10, 10));
}

// ---- row background --------------------------------------------------------------------------

void VXMTreeRowBase::setMarks(bool selected, bool highlighted) {
  if (selected == selected_ && highlighted == highlighted_) return;
  selected_ = selected;
  highlighted_ = highlighted;
  update();
}

void VXMTreeRowBase::paintEvent(QPaintEvent*) {
  if (!selected_ && !highlighted_) return;
  QPainter p(this);
  // The marks do not add up: a row both selected and highlighted gets 0.25.
  p.fillRect(rect(), accentColour(*this, selected_ ? 0.25 : 0.10));
}

// ---- symbols and texts -----------------------------------------------------------------------

VXMSymbolLabel::VXMSymbolLabel(int width, int size, QWidget* parent) : QWidget(parent), size_(size) {
  setFixedSize(width, std::max(size, 12));
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VXMSymbolLabel::setSymbol(const std::string& name, const QColor& colour) {
  if (name == symbol_ && colour == colour_) return;
  symbol_ = name;
  colour_ = colour;
  setProperty("vxm_symbol", QString::fromStdString(name));
  update();
}

void VXMSymbolLabel::paintEvent(QPaintEvent*) {
  if (symbol_.empty()) return;
  QPainter p(this);
  // A symbol of 9 in a label 11 wide and 12 high starts at 1, 1.
  const QRect box((width() - size_) / 2, (height() - size_) / 2, size_, size_);
  vxm::icons::icon(symbol_, colour_).paint(&p, box);
}

VXMElidedLabel::VXMElidedLabel(QWidget* parent, Qt::TextElideMode mode) : QLabel(parent), mode_(mode) {
  setTextFormat(Qt::PlainText);
  // The layout alone decides the width; a long title can neither widen the row nor, with the zero
  // minimum width below, stop it from shrinking.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void VXMElidedLabel::setFullText(const QString& text) {
  // A repeated text is skipped only while something is shown; an empty label is worked out again.
  if (text == full_ && !QLabel::text().isEmpty()) return;
  full_ = text;
  elide();
}

QSize VXMElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void VXMElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

// Cutting starts from full_ each time, so widening the label brings characters back. Before the
// label has a width the whole text is set, and the next resize cuts it.
void VXMElidedLabel::elide() {
  const int room = contentsRect().width();
  setText(room > 0 ? fontMetrics().elidedText(full_, mode_, room) : full_);
}

VXMTreeItemRow::VXMTreeItemRow(const QString& name, int vertical, int symbolSize, QWidget* parent)
    : VXMTreeRowBase(parent), vertical_(vertical) {
  setObjectName(name);
  auto* row = vxmBoxLayout<QHBoxLayout>(this, {8, vertical, 8, vertical}, 4);
  disclosure_ = new VXMTreeDisclosure(this);
  row->addWidget(disclosure_);
  icon_ = new VXMSymbolLabel(11, symbolSize, this);
  row->addWidget(icon_);
  title_ = new VXMElidedLabel(this);
  title_->setFont(paletteFont(title_, 11));
  // Presses on the title must reach the row's mousePressEvent().
  title_->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(title_, 1);
  connect(disclosure_, &QToolButton::clicked, this, [this] {
    if (id_ >= 0) toggle();
  });
}

int VXMTreeItemRow::leadingInset() const { return layout()->contentsMargins().left(); }

QHBoxLayout* VXMTreeItemRow::line() const { return static_cast<QHBoxLayout*>(layout()); }

// Depth 2 gives a left inset of 30. A negative id leaves the row visible but deaf to clicks.
void VXMTreeItemRow::bindPlace(int64_t id, int64_t depth, bool hasChildren, bool expanded) {
  id_ = id;
  layout()->setContentsMargins(treeRowInset(depth), vertical_, 8, vertical_);
  disclosure_->setState(hasChildren, expanded);
}

void VXMTreeItemRow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || id_ < 0) return QWidget::mousePressEvent(event);
  event->accept();
  pressed();
}

QColor accentColour(const QWidget& w, double alpha) {
  QColor c = w.palette().color(QPalette::Highlight);
  c.setAlphaF(float(alpha));
  return c;
}

// `parent` must not be null, as its palette supplies the colour. The colour is taken once, at
// creation.
QLabel* paletteSecondaryLabel(const QString& text, double points, QWidget* parent, QFont::Weight weight) {
  auto* label = new QLabel(text, parent);
  label->setFont(paletteFont(label, points, weight));
  vxmSetPaletteColor(label, QPalette::WindowText, paletteSecondary(parent->palette()));
  return label;
}

VXMPaletteMessageState::VXMPaletteMessageState(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->addStretch(1);
  icon_ = new QLabel(this);
  icon_->setAlignment(Qt::AlignCenter);
  text_ = new QLabel(this);
  text_->setAlignment(Qt::AlignCenter);
  text_->setWordWrap(true);
  vxmSetPaletteColor(text_, QPalette::WindowText, paletteSecondary(palette()));
  column->addWidget(icon_);
  column->addWidget(text_);
  column->addStretch(1);
}

void VXMPaletteMessageState::setPicture(const QPixmap& picture) { icon_->setPixmap(picture); }
void VXMPaletteMessageState::setMessage(const QString& message) { text_->setText(message); }
QString VXMPaletteMessageState::message() const { return text_->text(); }

// `parent` may be null, and the caller then owns the box; `symbol` may not, since it becomes a
// std::string.
QWidget* paletteEmptyState(const char* symbol, const QString& message, int minHeight, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("vxm.pdfui.empty"));
  box->setMinimumHeight(minHeight);
  auto* column = vxmBoxLayout<QVBoxLayout>(box, {20, 20, 20, 20}, 6);
  column->addStretch();
  auto* picture = new VXMSymbolLabel(22, 22, box);
  picture->setSymbol(symbol, paletteSecondary(box->palette()));
  column->addWidget(picture, 0, Qt::AlignHCenter);
  auto* text = new QLabel(message, box);
  text->setObjectName(QStringLiteral("vxm.pdfui.empty.message"));
  text->setFont(paletteFont(text, 11));
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  vxmSetPaletteColor(text, QPalette::WindowText, paletteSecondary(box->palette()));
  column->addWidget(text);
  column->addStretch();
  return box;
}

}  // namespace vxm::pdfui
