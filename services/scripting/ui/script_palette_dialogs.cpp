/*
 * Connects the scripts model to its rename, import and warning windows. A rename runs from the
 * selected script through the dialog's callbacks to the model's own rename, and its result or
 * error goes to the model's output, followed by onChanged. Import passes the chosen paths to the
 * model in one call. The install functions set the hook by which the model finds a document's
 * engine.
 */
#include "services/scripting/ui/script_palette_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "app/controller/doc_manager.h"
#include "app/dialogs/floating_dialog.h"
#include "app/menus/responder.h"
#include "engines/native/skia_engine.h"
#include "services/scripting/scripts_vm.h"

namespace {

QFrame* divider() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

QLabel* label(const QString& text, int points, bool secondary, bool semibold = false) {
  auto* l = new QLabel(text);
  QFont f = l->font();
  f.setPointSize(points);
  if (semibold) f.setWeight(QFont::DemiBold);
  l->setFont(f);
  // A palette role instead of a fixed colour lets the dimmed text follow the theme.
  if (secondary) l->setForegroundRole(QPalette::PlaceholderText);
  return l;
}

}  // namespace

VXMScriptRenameDialog::VXMScriptRenameDialog(const std::string& currentName, const std::string& fileExtension) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(10);
  column->addWidget(label(QStringLiteral("Rename Script"), 13, false, true));
  auto* hint = label(QString::fromUtf8("The file is renamed in your Scripts folder. Use letters, digits, spaces, "
                                       "\u201c-\u201d or \u201c_\u201d only."),
                     10, true);
  hint->setWordWrap(true);
  column->addWidget(hint);
  column->addWidget(divider());
  auto* nameRow = new QHBoxLayout;
  nameRow->setSpacing(6);
  field_ = new QLineEdit(QString::fromStdString(currentName));
  QFont f = field_->font();
  f.setPointSize(12);
  field_->setFont(f);
  nameRow->addWidget(field_, 1);
  nameRow->addWidget(label(QStringLiteral(".") + QString::fromStdString(fileExtension), 11, true));
  column->addLayout(nameRow);
  column->addWidget(divider());
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  rename_ = new QPushButton(QStringLiteral("Rename"));
  // Keeps the keyboard focus in the name field when a button is clicked.
  for (QPushButton* b : {cancel, rename_}) b->setFocusPolicy(Qt::NoFocus);
  rename_->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(rename_);
  column->addLayout(buttons);
  // 340 points of content plus the 16-point margins on both sides, 372 in all.
  setFixedWidth(340 + 32);

  const auto trimmed = [this] { return field_->text().trimmed(); };
  // Set once by hand because textChanged reports later changes only; a dialog opened with a blank
  // name starts with Rename disabled.
  rename_->setEnabled(!trimmed().isEmpty());
  QObject::connect(field_, &QLineEdit::textChanged, this,
                   [this, trimmed] { rename_->setEnabled(!trimmed().isEmpty()); });
  QObject::connect(field_, &QLineEdit::returnPressed, this, [this] { rename(); });
  QObject::connect(rename_, &QPushButton::clicked, this, [this] { rename(); });
  QObject::connect(cancel, &QPushButton::clicked, this, [this] {
    if (onCancel) onCancel();
  });
  cancel->setShortcut(QKeySequence(Qt::Key_Escape));
}

// Reached from the button and from Return in the field. Return still arrives while the button is
// disabled, so the empty name is tested again here. The dialog doesn't close itself; that is left
// to onRename.
void VXMScriptRenameDialog::rename() {
  const QString name = field_->text().trimmed();
  if (name.isEmpty() || !onRename) return;
  onRename(name.toStdString());
}

// Reports the failure twice: in the model's output, which stays after the box is closed, and in a
// modal warning. onChanged runs before exec() blocks, so listeners hear of the new output while
// the warning is still open.
void vxmShowScriptRenameError(VXMScriptsVM& model, const std::string& message) {
  model.output = "\u274c " + message;
  if (model.onChanged) model.onChanged();
  QMessageBox box(QMessageBox::Warning, QString(), QStringLiteral("The script was not renamed"));
  box.setInformativeText(QString::fromStdString(message));
  box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.exec();
}

void vxmRenameSelectedScript(VXMScriptsVM& model) {
  const std::optional<VXMScript> script = model.selectedScript();
  if (!script) return;
  // Built-in scripts are refused before any dialog opens, with the text the library's read-only
  // error carries.
  if (script->builtin) return vxmShowScriptRenameError(model, VXMScriptLibraryError(VXMScriptLibraryError::readOnly).what());
  std::string ext = script->url.extension().string();
  // Drops the leading dot, since the dialog adds its own: ".jsx" becomes "jsx". A file without an
  // extension is shown as "jsx".
  if (!ext.empty()) ext.erase(0, 1);
  auto* content = new VXMScriptRenameDialog(script->url.stem().string(), ext.empty() ? "jsx" : ext);
  std::shared_ptr<VXMFloatingDialog> dialog =
      VXMFloatingDialog::make("Rename Script", content, VXMResponderChain::dialogParent());
  // The callbacks are stored in the content that the dialog holds. A shared pointer in them would
  // make the dialog keep itself alive, so they hold a weak one and do nothing to a dialog that is
  // already gone.
  std::weak_ptr<VXMFloatingDialog> weak = dialog;
  content->onCancel = [weak] {
    if (auto d = weak.lock()) d->close();
  };
  VXMScriptsVM* target = &model;
  content->onRename = [weak, target, script = *script](const std::string& name) {
    // The dialog goes first: its window and content are gone after close().
    if (auto d = weak.lock()) d->close();
    try {
      const std::filesystem::path renamed = target->rename(script, name);
      target->output = "Renamed to " + renamed.filename().string() + ".";
      if (target->onChanged) target->onChanged();
    } catch (const VXMScriptLibraryError& e) {
      // A refused rename, thrown as a library error, ends in the output and the warning; other
      // exception types pass through.
      vxmShowScriptRenameError(*target, e.what());
    }
  };
  dialog->present();
}

void vxmImportScriptsWithPanel(VXMScriptsVM& model) {
  QFileDialog panel(VXMResponderChain::dialogParent());
  panel.setOption(QFileDialog::DontUseNativeDialog, true);
  panel.setFileMode(QFileDialog::ExistingFiles);
  panel.setNameFilter(QStringLiteral("Scripts (*.jsx *.js)"));
  panel.setLabelText(QFileDialog::Accept, QStringLiteral("Import"));
  // Leaving the panel without accepting returns before the model is touched.
  if (panel.exec() != QDialog::Accepted) return;
  std::vector<std::filesystem::path> chosen;
  for (const QString& file : panel.selectedFiles()) chosen.emplace_back(file.toStdString());
  model.importFiles(chosen);
}

void vxmInstallScriptsPalette() { vxmInstallScriptsPalette(VXMScriptsVM::shared()); }

void vxmInstallScriptsPalette(VXMScriptsVM& model) {
  model.engineOfDocument = [](VXMDocManager* doc) -> std::shared_ptr<VXMEditorEngine> {
    if (!doc) return nullptr;
    // The PDF engine is tested first, so it wins when a document has both; a null document gives a
    // null engine.
    if (doc->current_pdf_engine) return doc->current_pdf_engine;
    return doc->current_skia_engine();
  };
}
