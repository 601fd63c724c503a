/*
 * Builds the small modal boxes of the layout commands: picking a master for the current page,
 * asking for a page number, and warning about a page that does not exist. The two prompts share
 * one builder, which puts a control above OK and Cancel. All three boxes run through one
 * replaceable runner function, whose boolean result tells whether the user accepted. Answers come
 * back as plain values, so the dialogs touch no document state themselves.
 */
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>

#include "app/controller/layout_dialogs.h"

namespace {

// An informational dialog with a message, one control and OK / Cancel.
QDialog* make_prompt(const QString& title, const QString& message, QWidget* control, QDialog& dialog) {
  dialog.setWindowTitle(title);
  auto* layout = new QVBoxLayout(&dialog);
  auto* text = new QLabel(message, &dialog);
  text->setWordWrap(true);
  layout->addWidget(text);
  // Reparenting hands the control to the dialog; both callers create it without a parent, so the
  // dialog's destructor is what frees it.
  control->setParent(&dialog);
  layout->addWidget(control);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->setObjectName("buttons");
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  control->setFocus();
  return &dialog;
}

}  // namespace

// Returned by reference, so that a caller can put another function in place of the modal exec(),
// for example one that fills the named controls and accepts without showing a window.
std::function<bool(QDialog&)>& vxmLayoutDialogRunner() {
  static std::function<bool(QDialog&)> runner = [](QDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
  return runner;
}

QString vxmMasterMenuTitle(const VXMLayoutMaster& master) {
  const QString name = QString::fromStdString(master.name);
  return master.prefix.empty() ? name : QString::fromStdString(master.prefix) + "-" + name;
}

// Row 0 is "[None]" and master i sits in row i + 1: with masters A and B, a page using B gives 2.
// A page without a master, an unknown master id or a page that is not found gives 0.
int vxmPreselectedMasterRow(const std::vector<VXMLayoutMaster>& masters, const std::vector<VXMLayoutSpread>& spreads,
                            int64_t currentPageIndex) {
  for (const VXMLayoutSpread& spread : spreads)
    for (const VXMLayoutPage& page : spread.pages) {
      if (page.index != currentPageIndex) continue;
      if (!page.masterId) return 0;
      for (size_t i = 0; i < masters.size(); ++i)
        if (masters[i].id == *page.masterId) return int(i) + 1;
      return 0;
    }
  return 0;
}

VXMMasterChoice vxmChooseMasterDialog(const std::vector<VXMLayoutMaster>& masters,
                                      const std::vector<VXMLayoutSpread>& spreads, int64_t currentPageIndex) {
  QDialog dialog;
  auto* popup = new QComboBox;
  popup->setObjectName("masters");
  popup->setFixedSize(220, 25);
  popup->addItem(QObject::tr("[None]"));
  for (const VXMLayoutMaster& m : masters) popup->addItem(vxmMasterMenuTitle(m));
  popup->setCurrentIndex(vxmPreselectedMasterRow(masters, spreads, currentPageIndex));
  make_prompt(QObject::tr("Apply Master to Pages"), QObject::tr("Choose the master to apply to the current page."),
              popup, dialog);
  if (!vxmLayoutDialogRunner()(dialog)) return {};
  const int p = popup->currentIndex();
  // Row 0 is "[None]", and a combo box without a selection reports -1; both mean no master.
  if (p < 1 || p > int(masters.size())) return {VXMMasterChoice::Kind::noMaster, {}};
  return {VXMMasterChoice::Kind::master, masters[size_t(p - 1)].id};
}

QValidator::State VXMLayoutNumberValidator::validate(QString& input, int&) const {
  return vxmIsWholeNumberText(input) ? Acceptable : Invalid;
}

VXMPageNumberAnswer vxmAskLayoutPageNumber(const QString& title, const QString& message, int64_t initial) {
  QDialog dialog;
  auto* field = new QLineEdit;
  field->setObjectName("page");
  field->setFixedSize(200, 24);
  field->setAlignment(Qt::AlignRight);
  field->setValidator(new VXMLayoutNumberValidator(field));
  field->setText(QString::number(initial));
  make_prompt(title, message, field, dialog);
  // Once the dialog is on screen: its field has the focus with its text selected.
  QTimer::singleShot(0, field, [field] {
    if (QWidget* w = field->window(); w && !w->isActiveWindow()) w->activateWindow();
    field->setFocus();
    field->selectAll();
  });
  if (!vxmLayoutDialogRunner()(dialog)) return {0, true};
  bool ok = false;
  // An empty field or a number beyond 64 bits fails to parse and yields 0, not a cancellation.
  const qlonglong value = field->text().toLongLong(&ok);
  return {ok ? int64_t(value) : 0, false};
}

QString vxmLayoutPageOutOfRangeText(int64_t page, int64_t count) {
  return QObject::tr("There is no page %1 — this document has %2 pages, so positions run from 1 to %3.")
      .arg(page)
      .arg(count)
      .arg(count);
}

void vxmAlertLayoutPageOutOfRange(const QString& title, int64_t page, int64_t count) {
  QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::Ok);
  box.setInformativeText(vxmLayoutPageOutOfRangeText(page, count));
  vxmLayoutDialogRunner()(box);
}

// An empty text passes, so the field can be cleared while typing.
bool vxmIsWholeNumberText(const QString& text) {
  // Every character a single scalar below 128 that is a digit (so "\r\n" and
  // digits of other scripts are refused).
  for (QChar c : text)
    if (c.unicode() >= 128 || c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}
