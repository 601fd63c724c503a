/*
 * Shows a modal dialog for renaming a symbol, with a line telling how often the symbol is used.
 * presentSymbolOptions runs it and passes the new name to the store only after it is accepted.
 * Both ways of accepting, the OK button and Return in the field, go through trimmedName, so a
 * blank name is never handed over. A shared pointer to the open dialog keeps a second one from
 * appearing.
 */
#include "palettes/symbols/symbol_options_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/menus/responder.h"
#include "app/stores/symbols/symbols_store.h"
#include "platform/tolvendi/logger.h"
#include "palettes/common/palette_layouts.h"

namespace vxm::palettes {
namespace {

// Holds the dialog now on screen, or null. It is returned by reference so that
// presentSymbolOptions can both read and set it.
QPointer<QDialog>& symbol_options_open() {
  static QPointer<QDialog> open;
  return open;
}

}  // namespace

QString symbolInstanceText(int64_t uses) {
  if (uses == 1) return QStringLiteral("1 instance in this document");
  return QString::asprintf("%lld", static_cast<long long>(uses)) + QStringLiteral(" instances in this document");
}

VXMSymbolOptionsDialog::VXMSymbolOptionsDialog(const VXMSymbolDef& symbol, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("vxm.symbols.options"));
  setWindowTitle(QStringLiteral("Symbol Options"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setMinimumSize(320, 120);
  auto* column = paletteColumn({16, 16, 16, 16}, 12, this);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  auto* label = new QLabel(QStringLiteral("Name:"), this);
  label->setFixedWidth(50);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(label);
  name_ = new QLineEdit(QString::fromStdString(symbol.name), this);
  name_->setFixedWidth(200);
  row->addWidget(name_);
  row->addStretch(1);
  column->addLayout(row);
  instances_ = new QLabel(symbolInstanceText(symbol.uses), this);
  QFont f = instances_->font();
  f.setPixelSize(10);
  instances_->setFont(f);
  instances_->setForegroundRole(QPalette::PlaceholderText);
  // The indent is the label's width of 50 plus the row spacing of 8, which lines this text up with
  // the name field; change the three together.
  instances_->setContentsMargins(58, 0, 0, 0);
  column->addWidget(instances_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  // Without this, Cancel would become the default button on gaining focus, and Return would then
  // press it.
  cancel->setAutoDefault(false);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(ok_);
  column->addLayout(buttons);
  auto update = [this] { ok_->setEnabled(!trimmedName().empty()); };
  connect(name_, &QLineEdit::textChanged, this, update);
  // The field got its text before the connection was made, so the first state of OK has to be set
  // by hand.
  update();
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ok_, &QPushButton::clicked, this, [this] {
    if (!trimmedName().empty()) accept();
  });
  // Return in the field confirms only a name that is not blank.
  connect(name_, &QLineEdit::returnPressed, this, [this] {
    if (!trimmedName().empty()) accept();
  });
}

std::string VXMSymbolOptionsDialog::trimmedName() const {
  const std::string text = name_->text().toStdString();
  const size_t a = text.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  // Spaces inside the name stay. For "  My Star " the first kept index is 2 and the last is 8, so
  // the length is 8 - 2 + 1 = 7.
  return text.substr(a, text.find_last_not_of(" \t\r\n") - a + 1);
}

void presentSymbolOptions(const VXMSymbolDef& symbol, VXMSymbolsStore& store) {
  // exec() below runs its own event loop, so this function can be entered again while a dialog is
  // still up.
  if (QDialog* open = symbol_options_open()) {
    open->raise();
    open->activateWindow();
    tolvendi::ALog.log_warn(
        "swatch modal: a dialog is already open \u2014 brought it to the front instead of opening a second one");
    return;
  }
  VXMSymbolOptionsDialog dialog(symbol, VXMResponderChain::dialogParent());
  symbol_options_open() = &dialog;
  const int answer = dialog.exec();
  // Cleared as soon as exec() returns, so the next call can open a new dialog.
  symbol_options_open() = nullptr;
  // The dialog lives on the stack and still exists here, so its field can be read after it has
  // closed. Cancelling leaves the store untouched.
  if (answer == QDialog::Accepted) store.renameSymbol(symbol.id, dialog.trimmedName());
}

}  // namespace vxm::palettes
