// The scripts palette model's windows: the rename dialog, the rename
// warning, the import panel, and the hooks that let the model reach a
// document's engine. Main thread only.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

class QLineEdit;
class QPushButton;
class VXMScriptsVM;

// The rename dialog's content: the title, the hint, the name field (Return
// acts as Rename) with the extension beside it, and Cancel and Rename
// (disabled while the trimmed name is empty; it passes the trimmed name).
class VXMScriptRenameDialog : public QWidget {
 public:
  VXMScriptRenameDialog(const std::string& currentName, const std::string& fileExtension);

  std::function<void()> onCancel;
  std::function<void(const std::string&)> onRename;

  QLineEdit* field() const { return field_; }
  QPushButton* renameButton() const { return rename_; }

 private:
  void rename();
  QLineEdit* field_;
  QPushButton* rename_;
};

// The palette's Rename: a demo script reports the refusal; a user script
// opens the rename dialog in a floating window; the rename's failure shows
// in the output and in the warning "The script was not renamed".
void vxmRenameSelectedScript(VXMScriptsVM& model);
void vxmShowScriptRenameError(VXMScriptsVM& model, const std::string& message);

// The palette's Import: a modal open panel (not the desktop's own, so it
// runs the same everywhere) for ".jsx" and ".js" files, several at once;
// the chosen files go to the user folder.
void vxmImportScriptsWithPanel(VXMScriptsVM& model);

// Gives the model (the shared one when none is named) the document
// controller's engine: its PDF engine when it has one, else its drawing engine.
void vxmInstallScriptsPalette();
void vxmInstallScriptsPalette(VXMScriptsVM& model);
