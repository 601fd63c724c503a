/*
 * Builds the row of page buttons, field and labels, and keeps it in step with the page model.
 * Clicks and Return go to the model first and then to refresh, which writes the model's state into
 * the widgets. The same refresh follows a page change, a settings change and the control coming on
 * screen. Typing is stored in the model at once, so a refresh in between finds the same text and
 * leaves the field alone.
 */
#include "app/window/page_control.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <QToolButton>

#include "app/settings/pref_ui_obj.h"
#include "app/window/setup_units.h"
#include "app/window/widget_parts.h"
#include "app/icons/icon_lookup.h"

namespace {

// A page button: the symbol at 8 points in a 14-point column.
QToolButton* pageButton(const QIcon& icon, const char* tip, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setFixedWidth(14);
  button->setIcon(icon);
  button->setIconSize(QSize(10, 10));
  button->setToolTip(tip);
  // The button has no text, so the tip also serves as its name for assistive tools.
  button->setAccessibleName(tip);
  return button;
}

}  // namespace

VXMStatusPageControl::VXMStatusPageControl(VXMPagesSource& pages, QWidget* parent)
    : QWidget(parent), model_(pages) {
  setObjectName("VXMStatusPageControl");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 0, 6, 0);
  row->setSpacing(2);
  row->addWidget(vxmDividerLine(Qt::Vertical, this));
  first_ = pageButton(vxm::icons::icon("chevron.left.to.line"), "First Page", this);
  previous_ = pageButton(vxm::icons::icon("chevron.left"), "Previous Page", this);
  field_ = new QLineEdit(this);
  field_->setFixedWidth(28);
  field_->setAlignment(Qt::AlignRight);
  field_->setFrame(false);
  QFont font = field_->font();
  font.setPointSize(11);
  field_->setFont(font);
  count_ = vxmQuietLabel(QString(), 11, this);
  next_ = pageButton(vxm::icons::icon("chevron.right"), "Next Page", this);
  last_ = pageButton(vxm::icons::icon("chevron.right.to.line"), "Last Page", this);
  size_divider_ = vxmDividerLine(Qt::Vertical, this);
  size_ = vxmQuietLabel(QString(), 11, this);
  size_->setToolTip("Page Size");
  for (QWidget* w : {static_cast<QWidget*>(first_), static_cast<QWidget*>(previous_), static_cast<QWidget*>(field_),
                     static_cast<QWidget*>(count_), static_cast<QWidget*>(next_), static_cast<QWidget*>(last_),
                     size_divider_, static_cast<QWidget*>(size_)})
    row->addWidget(w);

  // The jump comes before the refresh: it puts the target's number in the model's text, so the
  // field shows it even before the new page is published.
  connect(first_, &QToolButton::clicked, this, [this] { model_.first(), refresh(); });
  connect(previous_, &QToolButton::clicked, this, [this] { model_.previous(), refresh(); });
  connect(next_, &QToolButton::clicked, this, [this] { model_.next(), refresh(); });
  connect(last_, &QToolButton::clicked, this, [this] { model_.last(), refresh(); });
  // textEdited reports only the user's edits, not setText, so refresh can write the field without
  // feeding the model again.
  connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) { model_.setPageText(text.toStdString()); });
  connect(field_, &QLineEdit::returnPressed, this, [this] {
    model_.setPageText(field_->text().toStdString());
    model_.commit();
    refresh();
  });
  // The display unit is a setting, so a change of it must rewrite the page size.
  connect(&vxm::KDPrefUIObj::shared(), &vxm::KDPrefUIObj::settingsChanged, this, &VXMStatusPageControl::refresh);
  refresh();
}

void VXMStatusPageControl::pagesChanged() {
  const int64_t page = model_.currentPageIndex();
  // With page index 2 last shown, a typed "7" survives any call while the index stays 2; once it
  // is 3 the field reads "4". No page is recorded at first, so the first call always fills the
  // field.
  if (shown_page_ != page) model_.pageChanged();
  shown_page_ = page;
  refresh();
}

void VXMStatusPageControl::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Coming on screen drops unfinished typing in favour of the current page. The page is recorded
  // too, so that the next pagesChanged for it leaves new typing alone.
  model_.pageChanged();
  shown_page_ = model_.currentPageIndex();
  refresh();
}

namespace {

void page_control_set_text(QLineEdit* field, const std::string& text) {
  const QString shown = QString::fromStdString(text);
  // Setting the text moves the caret to the end and drops the selection and undo history, so equal
  // text is not written.
  if (field->text() != shown) field->setText(shown);
}

void page_control_set_text(QLabel* label, const std::string& text) {
  const QString shown = QString::fromStdString(text);
  if (label->text() != shown) label->setText(shown);
}

}  // namespace

void VXMStatusPageControl::refresh() {
  // Runs for every published change of the window (each frame of a pan):
  // only what differs is written.
  const bool present = model_.present();
  // Absent: no space in the status row (a control without a row stays as it is).
  if (parentWidget() && isVisibleTo(parentWidget()) != present) setVisible(present);
  // The contents are left as they were; they are written again once the control is present.
  if (!present) return;
  page_control_set_text(field_, model_.pageText());
  page_control_set_text(count_, model_.countText());
  // 28 points, or wider where the last page's number needs it (the field's
  // own margins and caret added), so that no page number is cut.
  const QString widest(int(QString::number(std::max<int64_t>(model_.pageCount(), 1)).size()), u'8');
  // 1200 pages measure "8888" plus 6, and the result counts only above 28. A count of 0 is
  // measured as one digit.
  const int width = std::max(28, field_->fontMetrics().horizontalAdvance(widest) + 6);
  if (field_->width() != width) field_->setFixedWidth(width);
  first_->setEnabled(model_.canGoBack());
  previous_->setEnabled(model_.canGoBack());
  next_->setEnabled(model_.canGoForward());
  last_->setEnabled(model_.canGoForward());
  const std::string size =
      model_.sizeText(vxmSetupUnitsFromShort(vxm::KDPrefUIObj::shared().settings().units));
  page_control_set_text(size_, size);
  // The text is empty for a page without a usable size; the divider goes with it, so that none
  // stands alone.
  size_->setVisible(!size.empty());
  size_divider_->setVisible(!size.empty());
}
