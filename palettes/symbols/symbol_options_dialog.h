// "Symbol Options": renames one symbol and tells how many instances the
// drawing holds. A small titled dialog run modally, one at a time: asked
// again while one is open, it brings that one to the front (and logs so)
// instead. OK (Return) renames through the store with the trimmed name and
// is off while that is empty; Cancel (Escape) closes. Main thread.
#pragma once

#include <QDialog>

#include <string>

#include "engines/values/asset_defs.h"

class QLineEdit;
class QPushButton;
class QLabel;
class VXMSymbolsStore;

namespace vxm::palettes {

class VXMSymbolOptionsDialog : public QDialog {
  Q_OBJECT
 public:
  VXMSymbolOptionsDialog(const VXMSymbolDef& symbol, QWidget* parent = nullptr);
  QLineEdit* nameField() const { return name_; }
  QPushButton* okButton() const { return ok_; }
  QLabel* instanceLine() const { return instances_; }
  // The name as typed, trimmed of blanks and line breaks.
  std::string trimmedName() const;

 private:
  QLineEdit* name_;
  QPushButton* ok_;
  QLabel* instances_;
};

// "1 instance in this document", else the count and " instances in this document".
QString symbolInstanceText(int64_t uses);
// Runs the dialog for the symbol and renames through the store on OK; returns
// once it closed (or at once, when another such dialog is open).
void presentSymbolOptions(const VXMSymbolDef& symbol, VXMSymbolsStore& store);

}  // namespace vxm::palettes
