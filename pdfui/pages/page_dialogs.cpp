/*
 * Builds the page dialogs from shared pieces and runs each one modally over a model that lives on
 * the caller's stack. An edit goes from a widget's signal into the model's setter and then to the
 * view's refresh(), which runs the stored reload closures and rewrites texts and the confirm
 * button from the model. Widgets therefore never update one another directly, and a field with the
 * focus is left alone while its user types. Confirming copies the model's parameters out before
 * the dialog is accepted; every other way of closing yields no result.
 */
#include "pdfui/pages/page_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/icons/icon_lookup.h"
#include "app/settings/pref_ui_obj.h"
#include "app/shell/appkit_utils.h"
#include "pdfui/common/view_parts.h"

namespace {

// What the pieces of one dialog need of its model's page range.
struct PageDialogsRange {
  QString prefix;  // "vxm.dialog.croppages."
  // These closures ask the model anew on each call. Copies of the struct are cheap to hand to
  // signal handlers, but they refer to the model, which must outlive the widgets holding them.
  std::function<bool()> all;
  std::function<void(bool)> setAll;
  std::function<int64_t()> from, to;
  std::function<void(int64_t)> setFrom, setTo;
  int64_t count = 0;
};

QFont page_dialogs_font(bool bold) {
  QFont f = QApplication::font();
  f.setBold(bold);
  return f;
}

// A titled box whose title is bold and whose content is a column.
QGroupBox* page_dialogs_group(const QString& title, int spacing, int padding, QVBoxLayout** content,
                              Qt::Alignment align = Qt::AlignLeft) {
  auto* box = new QGroupBox(title);
  box->setFont(page_dialogs_font(true));
  auto* inner = new QWidget(box);
  // Child widgets inherit the box's bold font, so the inner widget sets a plain one for everything
  // placed in the group.
  inner->setFont(page_dialogs_font(false));
  auto* outer = new QVBoxLayout(box);
  // The extra 4 on top keeps the content clear of the title.
  outer->setContentsMargins(8, padding + 4, 8, padding);
  outer->addWidget(inner);
  auto* column = vxmBoxLayout<QVBoxLayout>(inner, {0, 0, 0, 0}, spacing);
  column->setAlignment(align | Qt::AlignTop);
  *content = column;
  return box;
}

QLabel* page_dialogs_secondary(const QString& text, QWidget* parent = nullptr) {
  auto* label = new QLabel(text, parent);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

// Cancel (Escape) and the confirm button (Return while it is enabled), at the trailing edge.
QWidget* page_dialogs_buttons(const QString& prefix, const QString& confirm, std::function<void()> onOK,
                              std::function<void()> onCancel, QPushButton** ok) {
  auto* row = new QWidget;
  auto* layout = vxmBoxLayout<QHBoxLayout>(row, {0, 4, 0, 0}, 12);
  layout->addStretch(1);
  auto* cancel = new QPushButton(QObject::tr("Cancel"), row);
  cancel->setObjectName(prefix + "cancel");
  cancel->setAccessibleName(QObject::tr("Cancel"));
  cancel->setMinimumWidth(74);
  // In a QDialog a push button is auto-default unless told otherwise and would take over Return
  // when focused. Switching it off leaves Return to the confirm button.
  cancel->setAutoDefault(false);
  // Escape doesn't come through here: QDialog rejects itself, onCancel isn't called, and the
  // result simply stays unset.
  QObject::connect(cancel, &QPushButton::clicked, row, [onCancel] { onCancel(); });
  layout->addWidget(cancel);
  auto* confirmButton = new QPushButton(confirm, row);
  confirmButton->setObjectName(prefix + "ok");
  confirmButton->setAccessibleName(confirm);
  confirmButton->setMinimumWidth(74);
  // While refresh() has this button disabled, Return does nothing, so a choice that can't be
  // confirmed can't be sent by keyboard either.
  confirmButton->setDefault(true);
  QObject::connect(confirmButton, &QPushButton::clicked, row, [onOK] { onOK(); });
  layout->addWidget(confirmButton);
  *ok = confirmButton;
  return row;
}

// The "All" radio button alone, and the row of the "From:" one with From, To
// and "of N"; both refresh the view after every change.
QWidget* page_dialogs_all(const PageDialogsRange& r, std::function<void()> changed,
                          std::vector<std::function<void()>>& reloads) {
  auto* all = new VXMPageRangeRadio(r.prefix + "range.all", QObject::tr("All"), true);
  // The range is captured by value because the caller's struct is gone once the dialog is built.
  // The click only writes the model; the mark moves when changed() runs the reloads.
  QObject::connect(all, &QPushButton::clicked, all, [r, changed] {
    r.setAll(true);
    changed();
  });
  reloads.push_back([all, r] { all->setOn(r.all()); });
  return all;
}

QWidget* page_dialogs_from_to(const PageDialogsRange& r, std::function<void()> changed,
                              std::vector<std::function<void()>>& reloads) {
  auto* row = new QWidget;
  auto* layout = vxmBoxLayout<QHBoxLayout>(row, {0, 0, 0, 0}, 8);
  auto* radio = new VXMPageRangeRadio(r.prefix + "range.range", QObject::tr("From:"), false, row);
  QObject::connect(radio, &QPushButton::clicked, row, [r, changed] {
    r.setAll(false);
    changed();
  });
  layout->addWidget(radio);
  // From and To are clamped separately to the page count and not against each other, so From 8
  // with To 3 can be entered; the model then counts no pages and the confirm button goes grey.
  auto* from = new VXMPageNumberField(
      r.prefix + "from", r.from, [r, changed](int64_t v) { r.setFrom(v), changed(); }, row);
  layout->addWidget(from);
  layout->addWidget(new QLabel(QObject::tr("To:"), row));
  auto* to = new VXMPageNumberField(
      r.prefix + "to", r.to, [r, changed](int64_t v) { r.setTo(v), changed(); }, row);
  layout->addWidget(to);
  layout->addWidget(page_dialogs_secondary(QObject::tr("of %1").arg(qlonglong(r.count)), row));
  layout->addStretch(1);
  // Both radio buttons read the same flag, here negated, so exactly one of them is marked after a
  // reload without any button group.
  reloads.push_back([radio, from, to, r] {
    radio->setOn(!r.all());
    from->setEnabled(!r.all());
    to->setEnabled(!r.all());
    // A focused field keeps the text being typed. Otherwise typing 99 in a 12-page document would
    // turn into 12 under the cursor, since the model clamps on each keystroke.
    if (!from->hasFocus()) from->reload();
    if (!to->hasFocus()) to->reload();
  });
  return row;
}

// The range of a dialog's model (its "All" and "From:" rows one under the
// other in `into`): `range` reads the range out of the model's parameters.
template <class Model, class Range>
void page_dialogs_add_range(QVBoxLayout* into, const QString& prefix, Model& model, Range range, int64_t count,
                            const std::function<void()>& changed, std::vector<std::function<void()>>& reloads) {
  PageDialogsRange r;
  r.prefix = prefix;
  // Calls range() on the current parameters each time instead of keeping its result, which is a
  // copy and would miss later edits. The model is held by reference.
  r.all = [&model, range] { return range(model.params()).all; };
  r.setAll = [&model](bool v) { model.setAll(v); };
  r.from = [&model, range] { return range(model.params()).from; };
  r.to = [&model, range] { return range(model.params()).to; };
  r.setFrom = [&model](int64_t v) { model.setFrom(v); };
  r.setTo = [&model](int64_t v) { model.setTo(v); };
  r.count = count;
  into->addWidget(page_dialogs_all(r, changed, reloads));
  into->addWidget(page_dialogs_from_to(r, changed, reloads));
}

// Builds the dialog around its view and runs it: the confirmed parameters, or none.
template <class Model, class View, class Params = std::decay_t<decltype(std::declval<Model>().params())>>
std::optional<Params> page_dialogs_run(const QString& title, Model& model) {
  // Filled by the confirm callback while the model still holds the final choice. A value is
  // returned only if that callback ran and the runner also reported acceptance; a runner that
  // returns true without pressing the confirm button gives none.
  std::optional<Params> result;
  const bool confirmed = runPageDialog(
      title, [&](bool ok) { ok ? void(result = model.params()) : result.reset(); },
      [&](std::function<void()> ok, std::function<void()> cancel, QWidget* parent) {
        // The dialog passed as parent owns the view, so the view is destroyed with it before the
        // model goes out of scope.
        return new View(model, std::move(ok), std::move(cancel), parent);
      });
  return confirmed ? result : std::nullopt;
}

// The dialog's column: 12 apart, 20 in from every side, of a fixed width.
QVBoxLayout* page_dialogs_frame(QWidget* view, int width) {
  view->setFixedWidth(width);
  auto* column = vxmBoxLayout<QVBoxLayout>(view, {20, 20, 20, 20}, 12);
  column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  return column;
}

// A number typed in the user's locale (or with a "."); none when it does not read.
std::optional<double> page_dialogs_number(const QString& text) {
  bool ok = false;
  // The user's locale goes first, so with a decimal comma "1,5" reads as 1.5. Text that the locale
  // refuses is tried again by the C locale's rules, which is how a plain "." gets through.
  double v = QLocale().toDouble(text.trimmed(), &ok);
  if (!ok) v = QLocale::c().toDouble(text.trimmed(), &ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The page with its crop box, as the crop dialog shows it.
class CropPagesPreview : public QWidget {
 public:
  explicit CropPagesPreview(const VXMCropPagesModel& model) : model_(model) {
    setAccessibleName(QString());
    update();
  }
  void sync() {
    const VXMCropPagesModel::Preview p = model_.preview();
    // Rounded up so that the right edge isn't cut off: a preview width of 115.9 makes a widget 116
    // wide. The height repeats the 150 the model scales its box to, so the two have to change
    // together.
    setFixedSize(int(std::ceil(p.width)), 150);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // Asks the model again instead of caching what sync() saw, so a repaint for any other reason
    // also draws the present margins.
    const VXMCropPagesModel::Preview pv = model_.preview();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel offsets put the one-pixel pen on pixel centres, which keeps the antialiased
    // outline sharp and within the widget: 0.5 to 149.5 down a height of 150.
    const QRectF page(0.5, 0.5, pv.width - 1, 149);
    p.fillRect(page, Qt::white);
    p.setPen(QPen(palette().color(QPalette::PlaceholderText), 1));
    p.drawRect(page);
    // With no area left there is no crop box to draw, only the page.
    if (pv.boxOpacity > 0) {
      p.setPen(QPen(palette().color(QPalette::Highlight), 1));
      p.drawRect(QRectF(pv.boxX + 0.5, pv.boxY + 0.5, std::max(pv.boxW - 1, 0.0), std::max(pv.boxH - 1, 0.0)));
    }
  }

 private:
  const VXMCropPagesModel& model_;
};

}  // namespace

std::function<bool(QDialog&)>& vxmPageDialogRunner() {
  // One runner serves all page dialogs, and the reference lets a caller replace it. A replacement
  // has to see the dialog through before it returns and report whether it was accepted, because
  // the dialog is destroyed soon afterwards.
  static std::function<bool(QDialog&)> runner = [](QDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
  return runner;
}

// ---- Shared pieces ----------------------------------------------------------------------------

QValidator::State VXMDigitsValidator::validate(QString& input, int&) const {
  // Invalid makes the line edit refuse the change outright, so a thirteenth digit or a letter
  // never appears in a 12-digit field.
  if (input.size() > digits_) return Invalid;
  for (const QChar c : input)
    if (c < u'0' || c > u'9') return Invalid;
  // Empty input is Acceptable as well. QLineEdit emits editingFinished only for acceptable text,
  // and that signal is what restores the number in a field left empty.
  return Acceptable;
}

VXMPageNumberField::VXMPageNumberField(const QString& identifier, std::function<int64_t()> read,
                                       std::function<void(int64_t)> write, QWidget* parent)
    : QLineEdit(parent), read_(std::move(read)), write_(std::move(write)) {
  setObjectName(identifier);
  setFixedWidth(56);
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Plain digits: no sign, no grouping, no fraction.
  setValidator(new VXMDigitsValidator(12, this));
  // textEdited fires for the user's edits but not for setText(), so reload() can't set off another
  // write. Each readable step is written at once: typing 12 writes 1 and then 12. Empty text or 0
  // writes nothing.
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (std::optional<int64_t> v = vxmParsePageNumber(text.toStdString())) write_(*v);
  });
  connect(this, &QLineEdit::editingFinished, this, [this] {
    if (std::optional<int64_t> v = vxmParsePageNumber(text().toStdString())) write_(*v);
    // Shows what the model kept: 99 typed for a 12-page document turns into 12 here, and
    // unreadable text gives way to the last stored number.
    reload();
  });
  // Reads through read_ during construction, so the model behind it must already be usable.
  reload();
}

void VXMPageNumberField::reload() {
  const QString shown = QString::number(qlonglong(read_()));
  // setText() moves the cursor and clears the undo history, so it is skipped when the text already
  // matches.
  if (text() != shown) setText(shown);
}

VXMPageRangeRadio::VXMPageRangeRadio(const QString& identifier, const QString& title, bool value, QWidget* parent)
    : QPushButton(title, parent), value_(value), title_(title) {
  setObjectName(identifier);
  setFlat(true);
  setAutoDefault(false);
  // Qt's own checked state isn't used. A click leaves the mark as it is, and setOn(), called from
  // the view's reloads, is what changes it.
  setCheckable(false);
  setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; padding: 0 2px; }"));
  setOn(false);
}

void VXMPageRangeRadio::setOn(bool on) {
  on_ = on;
  // The mark in the accent colour when on, in the secondary text colour otherwise.
  setIcon(on ? vxm::icons::icon("largecircle.fill.circle", palette().color(QPalette::Highlight))
             : vxm::icons::icon("circle", palette().color(QPalette::PlaceholderText)));
  setText(title_);
  // The icon alone says nothing to a screen reader, so the state is given in words too.
  setAccessibleDescription(on ? QStringLiteral("selected") : QString());
}

// ---- Crop Pages -----------------------------------------------------------------------------

VXMCropPagesView::VXMCropPagesView(VXMCropPagesModel& model, std::function<void()> onOK,
                                   std::function<void()> onCancel, QWidget* parent)
    : VXMPageDialogView(model, parent) {
  setObjectName("vxm.dialog.croppages");
  QVBoxLayout* column = page_dialogs_frame(this, 520);
  const QString prefix = QStringLiteral("vxm.dialog.croppages.");
  // Safe to hand to the pieces below before the view is complete, as long as no signal fires until
  // refresh() at the end of the constructor has every widget it touches.
  auto changed = [this] { refresh(); };

  // Crop Margins.
  QVBoxLayout* margins = nullptr;
  column->addWidget(page_dialogs_group(tr("Crop Margins"), 10, 6, &margins, Qt::AlignHCenter));
  // Builds one margin's row: arrows, field and unit. The handlers outlive this call, so they
  // capture the side, the direction and the field by value.
  auto marginField = [&](VXMCropMargin which, const QString& title, const char* key) {
    auto* row = new QWidget;
    auto* layout = vxmBoxLayout<QHBoxLayout>(row, {0, 0, 0, 0}, 6);
    layout->addWidget(new QLabel(title, row));
    auto* stepper = new QWidget(row);
    auto* steps = vxmBoxLayout<QVBoxLayout>(stepper, {0, 0, 0, 0}, 0);
    auto* field = new QLineEdit(row);
    field->setObjectName(prefix + key);
    field->setFixedWidth(68);
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (int direction : {+1, -1}) {
      auto* b = new QToolButton(stepper);
      b->setObjectName(prefix + key + (direction > 0 ? ".up" : ".down"));
      b->setArrowType(direction > 0 ? Qt::UpArrow : Qt::DownArrow);
      b->setFixedSize(16, 11);
      b->setAutoRepeat(true);
      connect(b, &QToolButton::clicked, this, [this, which, direction, field, changed] {
        // An arrow moves the margin by one display unit and keeps its fraction: 12.5 goes up to
        // 13.5, and 0.5 goes down to 0 instead of -0.5. The upper limit here is in display units;
        // setMargin() then applies its own in points.
        model_.setMargin(which, std::clamp(model_.margin(which) + direction, 0.0, 100000.0));
        // Set directly, because the reload skips a field that has the focus and would leave the
        // old number beside the arrow just pressed.
        field->setText(QString::fromStdString(model_.formatLength(model_.marginPt(which))));
        changed();
      });
      steps->addWidget(b);
    }
    layout->addWidget(stepper);
    connect(field, &QLineEdit::textEdited, this, [this, which, changed](const QString& text) {
      // Text that doesn't read yet, such as a lone minus sign, leaves the model at its last value
      // while typing goes on.
      if (std::optional<double> v = page_dialogs_number(text)) {
        model_.setMargin(which, *v);
        changed();
      }
    });
    connect(field, &QLineEdit::editingFinished, this, [this, which, field, changed] {
      if (std::optional<double> v = page_dialogs_number(field->text())) model_.setMargin(which, *v);
      // The field has to be rewritten after the commit: text that didn't read is replaced by the
      // stored margin, and a negative entry shows as 0.
      field->setText(QString::fromStdString(model_.formatLength(model_.marginPt(which))));
      changed();
    });
    reloads_.push_back([this, which, field] {
      if (!field->hasFocus()) field->setText(QString::fromStdString(model_.formatLength(model_.marginPt(which))));
    });
    layout->addWidget(field);
    layout->addWidget(page_dialogs_secondary(QString::fromStdString(vxmUnitShortName(model_.units())), row));
    return row;
  };
  auto centred = [](QWidget* w) {
    auto* row = new QWidget;
    auto* layout = vxmBoxLayout<QHBoxLayout>(row, {0, 0, 0, 0}, 8);
    layout->addStretch(1);
    layout->addWidget(w);
    layout->addStretch(1);
    return row;
  };
  margins->addWidget(centred(marginField(VXMCropMargin::top, tr("Top:"), "top")));
  auto* middle = new QWidget;
  auto* middleRow = vxmBoxLayout<QHBoxLayout>(middle, {0, 0, 0, 0}, 12);
  middleRow->addWidget(marginField(VXMCropMargin::left, tr("Left:"), "left"));
  middleRow->addStretch(1);
  auto* preview = new CropPagesPreview(model_);
  preview_ = preview;
  middleRow->addWidget(preview);
  middleRow->addStretch(1);
  middleRow->addWidget(marginField(VXMCropMargin::right, tr("Right:"), "right"));
  margins->addWidget(middle);
  margins->addWidget(centred(marginField(VXMCropMargin::bottom, tr("Bottom:"), "bottom")));
  size_ = new QLabel;
  size_->setObjectName(prefix + "size");
  margins->addWidget(size_, 0, Qt::AlignLeft);
  auto* zeroRow = new QWidget;
  auto* zeroLayout = vxmBoxLayout<QHBoxLayout>(zeroRow, {0, 0, 0, 0}, 12);
  zeroLayout->addWidget(new QLabel(tr("Set Values:"), zeroRow));
  auto* zero = new QPushButton(tr("Set To Zero"), zeroRow);
  zero->setObjectName(prefix + "setzero");
  zero->setAutoDefault(false);
  connect(zero, &QPushButton::clicked, this, [this, changed] {
    // A field being typed in commits first, so that the zero is what stays.
    if (QWidget* focused = focusWidget()) focused->clearFocus();
    // With the focus cleared, the refresh below can also rewrite the field that had it; a focused
    // field would be skipped and go on showing its old number.
    model_.setToZero();
    changed();
  });
  zeroLayout->addWidget(zero);
  zeroLayout->addStretch(1);
  margins->addWidget(zeroRow);

  // Page Range.
  QVBoxLayout* range = nullptr;
  column->addWidget(page_dialogs_group(tr("Page Range"), 10, 6, &range));
  // The lambda is the only part that differs between dialogs: the range sits in `range` for
  // cropping and in `pages` for the other two.
  page_dialogs_add_range(range, prefix, model_, [](const auto& params) { return params.range; },
                         model_.info().pageCount, changed, reloads_);
  auto* parityRow = new QWidget;
  auto* parityLayout = vxmBoxLayout<QHBoxLayout>(parityRow, {0, 0, 0, 0}, 8);
  parityLayout->addWidget(new QLabel(tr("Crop:"), parityRow));
  auto* parity = new QComboBox(parityRow);
  parity->setObjectName(prefix + "parity");
  parity->setFixedWidth(190);
  parity->addItem(tr("Even and Odd Pages"), 0);
  parity->addItem(tr("Odd Pages Only"), 1);
  parity->addItem(tr("Even Pages Only"), 2);
  // Connected after the items are added, because the first addItem() changes the current index
  // from -1 to 0. An earlier connection would call refresh() while count_ and ok_ are still
  // missing.
  connect(parity, &QComboBox::currentIndexChanged, this, [this, parity, changed](int) {
    model_.setParity(parity->currentData().toInt());
    changed();
  });
  parityLayout->addWidget(parity);
  count_ = page_dialogs_secondary(QString(), parityRow);
  count_->setObjectName(prefix + "count");
  parityLayout->addWidget(count_);
  parityLayout->addStretch(1);
  range->addWidget(parityRow);

  column->addWidget(page_dialogs_buttons(prefix, tr("OK"), std::move(onOK), std::move(onCancel), &ok_));
  // Has to come last: it uses the labels, the preview and the confirm button made above.
  refresh();
}

void VXMCropPagesView::refresh() {
  reloadFields();
  size_->setText(QString::fromStdString(model_.sizeDescription()));
  // The colour is set on each refresh, so the red also goes away once the margins leave enough of
  // the page.
  vxmSetPaletteColor(size_, QPalette::WindowText,
                     model_.tooSmall() ? QColor(Qt::red) : palette().color(QPalette::WindowText));
  count_->setText(QString::fromStdString(model_.countText()));
  // The preview's class is local to this file, and the constructor stored such an object in
  // preview_, which is what makes the static cast valid.
  static_cast<CropPagesPreview*>(preview_)->sync();
  ok_->setEnabled(model_.canConfirm());
}

bool runPageDialog(const QString& title, const std::function<void(bool ok)>& answered,
                   const std::function<QWidget*(std::function<void()> ok, std::function<void()> cancel,
                                                QWidget* parent)>& view) {
  QDialog dialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  dialog.setWindowTitle(title);
  dialog.setWindowModality(Qt::ApplicationModal);
  // The callbacks capture the dialog and `answered` by reference. That holds because the dialog is
  // run and closed within this call. `answered` goes before accept() or reject(), so the result is
  // settled by the time the runner returns.
  QWidget* body = view(
      [&] {
        answered(true);
        dialog.accept();
      },
      [&] {
        answered(false);
        dialog.reject();
      },
      &dialog);
  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(body);
  // The dialog follows the size its view asks for and can't be resized by hand.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // Runs on the first pass of the event loop, once the runner has started the dialog. With the
  // dialog as context, the call is dropped if the dialog is destroyed first.
  QTimer::singleShot(0, &dialog, [&dialog] { focusFirstEditableField(&dialog); });
  const bool confirmed = vxmPageDialogRunner()(dialog);
  // exec() has already hidden the dialog; this covers a runner that returns with it still on
  // screen.
  dialog.hide();
  return confirmed;
}

std::optional<VXMCropPagesParams> runCropPagesDialog(const VXMCropPagesInfo& info) {
  // The unit is read from the settings once, as the dialog opens, and the model keeps it until the
  // dialog closes.
  VXMCropPagesModel model(info, vxm::KDPrefUIObj::shared().settings().units);
  return page_dialogs_run<VXMCropPagesModel, VXMCropPagesView>(QObject::tr("Crop Pages"), model);
}

// ---- Insert Pages ------------------------------------------------------------------------------

VXMInsertPagesView::VXMInsertPagesView(VXMInsertPagesModel& model, std::function<void()> onOK,
                                       std::function<void()> onCancel, QWidget* parent)
    : VXMPageDialogView(model, parent) {
  setObjectName("vxm.dialog.insertpages");
  QVBoxLayout* column = page_dialogs_frame(this, 470);
  const QString prefix = QStringLiteral("vxm.dialog.insertpages.");
  auto changed = [this] { refresh(); };

  QVBoxLayout* file = nullptr;
  column->addWidget(page_dialogs_group(tr("File"), 4, 4, &file));
  auto* source = new QLabel;
  source->setObjectName(prefix + "source");
  QFont medium = source->font();
  medium.setWeight(QFont::Medium);
  source->setFont(medium);
  // Cut in the middle so that the start of the name and its extension both stay visible; the
  // tooltip has it in full. The metrics come from the medium font the label uses, as regular ones
  // would measure the text wrongly.
  source->setText(QFontMetrics(medium).elidedText(QString::fromStdString(model_.info().sourceName), Qt::ElideMiddle, 400));
  source->setToolTip(QString::fromStdString(model_.info().sourceName));
  file->addWidget(source);
  auto* description = page_dialogs_secondary(QString::fromStdString(model_.sourceDescription()));
  description->setObjectName(prefix + "description");
  file->addWidget(description);

  QVBoxLayout* pages = nullptr;
  column->addWidget(page_dialogs_group(tr("Pages to Insert"), 8, 6, &pages));
  page_dialogs_add_range(pages, prefix, model_, [](const auto& params) { return params.pages; },
                         model_.info().sourcePageCount, changed, reloads_);

  QVBoxLayout* location = nullptr;
  column->addWidget(page_dialogs_group(tr("Location"), 8, 6, &location));
  auto* where = new QWidget;
  auto* whereRow = vxmBoxLayout<QHBoxLayout>(where, {0, 0, 0, 0}, 8);
  auto* placement = new QComboBox(where);
  placement->setObjectName(prefix + "placement");
  placement->setFixedWidth(150);
  placement->addItem(tr("Before Page"), int(VXMInsertPlacement::before));
  placement->addItem(tr("After Page"), int(VXMInsertPlacement::after));
  placement->addItem(tr("At the End"), int(VXMInsertPlacement::atEnd));
  // The index is looked up by the enum value stored with each item, so the order of the items is
  // free to change. It is set before the connection below, when summary_ and ok_ don't exist yet.
  placement->setCurrentIndex(placement->findData(int(model_.params().placement)));
  connect(placement, &QComboBox::currentIndexChanged, this, [this, placement, changed](int) {
    model_.setPlacement(VXMInsertPlacement(placement->currentData().toInt()));
    changed();
  });
  whereRow->addWidget(placement);
  auto* anchor = new VXMPageNumberField(
      prefix + "anchor", [this] { return model_.params().anchorPage; },
      [this, changed](int64_t v) {
        model_.setAnchorPage(v);
        changed();
      },
      where);
  whereRow->addWidget(anchor);
  whereRow->addWidget(page_dialogs_secondary(tr("of %1").arg(qlonglong(model_.info().destPageCount)), where));
  whereRow->addStretch(1);
  reloads_.push_back([this, anchor] {
    // At the end of the document no page is named, so the number is disabled but kept, and it
    // counts again when the placement goes back to before or after.
    anchor->setEnabled(model_.params().placement != VXMInsertPlacement::atEnd);
    if (!anchor->hasFocus()) anchor->reload();
  });
  location->addWidget(where);
  summary_ = page_dialogs_secondary(QString());
  summary_->setObjectName(prefix + "summary");
  location->addWidget(summary_);

  column->addWidget(page_dialogs_buttons(prefix, tr("Insert"), std::move(onOK), std::move(onCancel), &ok_));
  refresh();
}

void VXMInsertPagesView::refresh() {
  reloadFields();
  // The sentence covers both the range and the placement, so an edit in either group has to come
  // through here.
  summary_->setText(QString::fromStdString(model_.placementSummary()));
  ok_->setEnabled(model_.canConfirm());
}

std::optional<VXMInsertPagesParams> runInsertPagesDialog(const VXMInsertPagesInfo& info) {
  VXMInsertPagesModel model(info);
  return page_dialogs_run<VXMInsertPagesModel, VXMInsertPagesView>(QObject::tr("Insert Pages"), model);
}

// ---- Extract Pages ----------------------------------------------------------------------------

VXMExtractPagesView::VXMExtractPagesView(VXMExtractPagesModel& model, std::function<void()> onOK,
                                         std::function<void()> onCancel, QWidget* parent)
    : VXMPageDialogView(model, parent) {
  setObjectName("vxm.dialog.extractpages");
  QVBoxLayout* column = page_dialogs_frame(this, 430);
  const QString prefix = QStringLiteral("vxm.dialog.extractpages.");
  auto changed = [this] { refresh(); };
  QVBoxLayout* pages = nullptr;
  column->addWidget(page_dialogs_group(tr("Pages to Extract"), 8, 6, &pages));
  page_dialogs_add_range(pages, prefix, model_, [](const auto& params) { return params.pages; },
                         model_.info().pageCount, changed, reloads_);
  count_ = page_dialogs_secondary(QString());
  count_->setObjectName(prefix + "count");
  pages->addWidget(count_);
  // Fixed text, set once and left out of refresh(). It wraps because the dialog's width is fixed.
  auto* note = page_dialogs_secondary(
      tr("The pages are COPIED into a new document. This document is not changed \u2014 extracting is not cutting."));
  note->setWordWrap(true);
  column->addWidget(note);
  column->addWidget(page_dialogs_buttons(prefix, tr("Extract"), std::move(onOK), std::move(onCancel), &ok_));
  refresh();
}

void VXMExtractPagesView::refresh() {
  reloadFields();
  count_->setText(QString::fromStdString(model_.countText()));
  // A reversed range names no page, and the button then stays disabled until From or To is
  // corrected or All is chosen.
  ok_->setEnabled(model_.canConfirm());
}

std::optional<VXMExtractPagesParams> runExtractPagesDialog(const VXMExtractPagesInfo& info) {
  // The model is a local that the view refers to throughout, which works because the call below
  // returns only after the dialog is gone.
  VXMExtractPagesModel model(info);
  return page_dialogs_run<VXMExtractPagesModel, VXMExtractPagesView>(QObject::tr("Extract Pages"), model);
}
