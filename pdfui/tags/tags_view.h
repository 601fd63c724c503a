// The tags palette's widgets: the palette view over one
// document's VXMTagsVM (the tagged status, the document inspector with the
// language field and "Show title", the tree, the alternate-text editor, the
// help and status lines, the options menu) and the tree rows. The edit
// fields' values and rules are VXMTagsEditFields (tags_model.h); every edit
// is one operation of the view model. The list makes widgets only for the
// rows on screen. Main thread.
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <memory>

#include "pdfui/common/tree_rows.h"
#include "pdfui/tags/tags_model.h"

class QAction;
class QLabel;
class QStackedLayout;

namespace vxm::pdfui {

class VXMTagsPaletteView;

class VXMTagRowView : public VXMTreeItemRow {
  Q_OBJECT
 public:
  explicit VXMTagRowView(VXMTagsPaletteView& palette, QWidget* parent = nullptr);
  void bind(const VXMTagRow& row);
  VXMElidedLabel* label() const { return title_; }
  VXMSymbolLabel* badge() const { return badge_; }

 protected:
  void toggle() override;
  // Selects the row.
  void pressed() override;

 private:
  VXMTagsPaletteView& palette_;
  VXMSymbolLabel* badge_;
};

// The alternate-text field: two to four lines; Return submits, Shift+Return
// starts a new line.
class VXMTagsAltField : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit VXMTagsAltField(QWidget* parent = nullptr);

 Q_SIGNALS:
  void submitted();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void fitLines();
};

class VXMTagsPaletteView : public VXMPdfPaletteView {
  Q_OBJECT
 public:
  explicit VXMTagsPaletteView(std::shared_ptr<VXMTagsVM> vm, QWidget* parent = nullptr);

  VXMTagsVM& vm() const { return *vm_; }
  const VXMTagsEditFields& fields() const { return fields_; }
  // "unsupported", "reading" or "tree".
  std::string content() const;
  QLabel* taggedStatus() const { return tagged_; }
  VXMSymbolLabel* taggedSeal() const { return seal_; }
  QLineEdit* languageField() const { return language_; }
  QCheckBox* showTitle() const { return show_title_; }
  VXMLazyRowList* list() const { return list_; }
  VXMTagsAltField* altField() const { return alt_field_; }
  QPushButton* applyButton() const { return apply_; }
  QLabel* altHelp() const { return alt_help_; }
  VXMElidedLabel* statusLine() const { return status_; }
  bool statusShowsRefusal() const;
  VXMTagRowView* rowView(int64_t id) const;
  // The ids of the rows the list shows, in order.
  const std::vector<int64_t>& shownRows() const { return visible_; }
  void showModel() override;
  // 250 points wide, ideally 380 high.
  QSize sizeHint() const override { return {250, 380}; }

 private:
  void rebuildMenu();
  void showFields();

  std::shared_ptr<VXMTagsVM> vm_;
  bool syncing_ = false;
  VXMTagsEditFields fields_;
  // What the fields were last seeded or followed from.
  std::optional<int64_t> seen_selected_;
  int64_t seen_revision_ = -1;
  std::string seen_lang_;
  std::vector<int64_t> visible_;
  QStackedLayout* contents_;
  QWidget* unsupported_;
  QWidget* reading_;
  QWidget* tree_;
  VXMSymbolLabel* seal_;
  QLabel* tagged_;
  QLineEdit* language_;
  QCheckBox* show_title_;
  QStackedLayout* list_or_empty_;
  VXMLazyRowList* list_;
  QWidget* no_tree_;
  VXMTagsAltField* alt_field_;
  QPushButton* apply_;
  QLabel* alt_help_;
  VXMElidedLabel* status_;
};

// Makes the tags palette view, in the shared PDF palette body
// (pdf_palette_root.h), the body of the floating palette "Tags".
void registerTagsPalette();

}  // namespace vxm::pdfui
