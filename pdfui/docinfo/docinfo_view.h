// The Document Info palette's widgets: the root (no document, else the
// palette of the active document's model, made anew for another document
// and refreshed unforced when shown and when a document finished booting),
// the palette view (its empty states, the sections of rows in a scroll area,
// the note line and the status bar with the footer and a spinner while
// reading), the row views and the permissions sheet it presents from
// "Edit…". The palette menu copies the report and reloads. Main thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

#include "pdfui/docinfo/docinfo_model.h"
#include "pdfui/docinfo/permissions_sheet.h"

class QAction;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace vxm::palettes {
class PaletteWindowManager;
}

namespace vxm::pdfui {

class VXMPaletteMessageState;

// One label and value on a shared first baseline; the value selectable,
// "—" when empty; the tooltip is the help, else the value.
class VXMDocInfoRowView : public QWidget {
  Q_OBJECT
 public:
  explicit VXMDocInfoRowView(const VXMDocInfoRow& row, QWidget* parent = nullptr);
  const VXMDocInfoRow& row() const { return row_; }
  QLabel* valueLabel() const { return value_; }

 private:
  VXMDocInfoRow row_;
  QLabel* value_;
};

class VXMDocInfoFontRowView : public QWidget {
  Q_OBJECT
 public:
  explicit VXMDocInfoFontRowView(const VXMDocInfoFontRow& font, QWidget* parent = nullptr);
  const VXMDocInfoFontRow& font() const { return font_; }
  QLabel* detailLabel() const { return detail_; }
  bool hasBadge() const { return badge_ != nullptr; }

 private:
  VXMDocInfoFontRow font_;
  QLabel* detail_;
  QLabel* badge_ = nullptr;
};

class VXMDocInfoColorRowView : public QWidget {
  Q_OBJECT
 public:
  explicit VXMDocInfoColorRowView(const VXMDocInfoColorRow& row, QWidget* parent = nullptr);
  QLabel* detailLabel() const { return detail_; }

 private:
  QLabel* detail_;
};

class VXMDocInfoPermissionRow : public QWidget {
  Q_OBJECT
 public:
  VXMDocInfoPermissionRow(const QString& label, bool allowed, QWidget* parent = nullptr);
  bool allowed() const { return allowed_; }
  QString label() const;

 private:
  QLabel* label_;
  bool allowed_;
};

class VXMDocumentInfoPaletteView : public QWidget {
  Q_OBJECT
 public:
  explicit VXMDocumentInfoPaletteView(std::shared_ptr<VXMDocumentInfoVM> vm, QWidget* parent = nullptr);
  ~VXMDocumentInfoPaletteView() override;
  VXMDocumentInfoVM& model() const { return *vm_; }

  // The empty state shown, or "" while the sections show.
  QString emptyMessage() const;
  QPushButton* editButton() const { return edit_; }
  QLabel* noteLine() const { return note_; }
  QLabel* footerLine() const { return footer_; }
  QProgressBar* spinner() const { return spinner_; }
  QWidget* sections() const { return sections_; }
  // The sheet while it is presented.
  VXMPdfPermissionsSheet* permissionsSheet() const { return sheet_; }
  bool showingPermissions() const { return sheet_ != nullptr; }
  void showPermissions();
  // Shows the model as it is now.
  void refresh();

 private:
  void rebuildSections();

  const std::shared_ptr<VXMDocumentInfoVM> vm_;
  VXMChangeObservers::Token token_ = 0;
  QStackedWidget* stack_;
  VXMPaletteMessageState* empty_;
  QWidget* content_;
  QScrollArea* scroll_;
  QWidget* sections_ = nullptr;
  QPushButton* edit_ = nullptr;
  QLabel* note_;
  QLabel* footer_;
  QProgressBar* spinner_;
  QPointer<VXMPdfPermissionsSheet> sheet_;
};

class VXMDocumentInfoPaletteRoot : public QWidget {
  Q_OBJECT
 public:
  explicit VXMDocumentInfoPaletteRoot(vxm::palettes::PaletteWindowManager& manager, QWidget* parent = nullptr);
  ~VXMDocumentInfoPaletteRoot() override;
  // The palette view of the active document (null without one).
  VXMDocumentInfoPaletteView* palette() const { return palette_; }
  QString emptyMessage() const;
  QAction* copyAction() const { return copy_; }
  QAction* reloadAction() const { return reload_; }
  // Follows the active document and refreshes unforced.
  void rebind();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void syncMenu();

  vxm::palettes::PaletteWindowManager& manager_;
  QStackedWidget* stack_;
  VXMPaletteMessageState* empty_;
  VXMDocumentInfoPaletteView* palette_ = nullptr;
  std::shared_ptr<VXMDocumentInfoVM> bound_;
  VXMChangeObservers::Token token_ = 0;
  QAction* copy_;
  QAction* reload_;
  bool options_installed_ = false;
};

}  // namespace vxm::pdfui
