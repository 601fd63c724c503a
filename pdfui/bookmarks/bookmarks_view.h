// The bookmarks palette's widgets: the palette view over one document's
// VXMBookmarksVM (header with New and Delete and the "Bookmark" menu, the
// list, the help line, the footer, the palette menu), and the rows with
// their inline rename field. Every click is
// one operation of the view model; the widgets keep no document state. The
// list makes widgets only for the rows on screen. Main thread.
#pragma once

#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <memory>
#include <optional>

#include "pdfui/bookmarks/bookmarks_model.h"
#include "pdfui/common/tree_rows.h"

class QAction;
class QLabel;
class QMenu;
class QStackedLayout;

namespace vxm::pdfui {

class VXMBookmarksPaletteView;

// The rename field: Return commits, Escape cancels, losing the focus commits
// while the rename is still this row's.
class VXMBookmarkRenameField : public QLineEdit {
  Q_OBJECT
 public:
  using QLineEdit::QLineEdit;

 Q_SIGNALS:
  void submitted();
  void cancelled();
  void focusLost();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

class VXMBookmarkRowView : public VXMTreeItemRow {
  Q_OBJECT
 public:
  explicit VXMBookmarkRowView(VXMBookmarksPaletteView& palette, QWidget* parent = nullptr);
  void bind(const VXMBookmarkRow& row, bool highlighted);
  // A row the model no longer has (until the list catches up).
  void bindNothing();
  VXMElidedLabel* titleLabel() const { return title_; }
  // The rename field while this row is being renamed, else null.
  VXMBookmarkRenameField* renameField() const;

 protected:
  void toggle() override;
  // Selects the row, unless it is being renamed.
  void pressed() override;

 private:
  // Makes the palette's window the key window and gives the field the focus
  // with its whole text selected, in at most `budget` main-queue turns.
  void claimFocus(int budget);
  void commit();

  VXMBookmarksPaletteView& palette_;
  bool renaming_ = false;
  VXMBookmarkRenameField* field_;
};

class VXMBookmarksPaletteView : public VXMPdfPaletteView {
  Q_OBJECT
 public:
  explicit VXMBookmarksPaletteView(std::shared_ptr<VXMBookmarksVM> vm, QWidget* parent = nullptr);

  VXMBookmarksVM& vm() const { return *vm_; }
  // Which of the three contents shows: "unsupported", "reading" or "outline".
  std::string content() const;
  QToolButton* newButton() const { return new_; }
  QToolButton* deleteButton() const { return delete_; }
  QToolButton* editMenuButton() const { return edit_menu_button_; }
  VXMLazyRowList* list() const { return list_; }
  VXMElidedLabel* summary() const { return summary_; }
  // The row widget showing the bookmark, when it is on screen.
  VXMBookmarkRowView* rowView(int64_t id) const;
  // The ids of the rows the list shows, in order.
  const std::vector<int64_t>& shownRows() const { return visible_; }
  // The page whose bookmark the list highlights (the pages model's current page).
  int64_t currentPage() const;
  void showModel() override;
  // 250 points wide, ideally 300 high.
  QSize sizeHint() const override { return {250, 300}; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuildMenus();

  std::shared_ptr<VXMBookmarksVM> vm_;
  QMetaObject::Connection pages_watch_;
  std::vector<int64_t> visible_;
  QStackedLayout* contents_;
  QWidget* unsupported_;
  QWidget* reading_;
  QWidget* outline_;
  QToolButton* new_;
  QToolButton* delete_;
  QToolButton* edit_menu_button_;
  QMenu* edit_menu_;
  QStackedLayout* list_or_empty_;
  VXMLazyRowList* list_;
  QWidget* no_bookmarks_;
  VXMElidedLabel* summary_;
  QList<QAction*> edit_actions_;
};

// Makes the bookmarks palette view, in the shared PDF palette body
// (pdf_palette_root.h), the body of the floating palette "Bookmarks".
void registerBookmarksPalette();

// The palette's texts, looked up in the application's string table with the
// English text as key (the English text without a translation).
QString bookmarksText(const char* english);

}  // namespace vxm::pdfui
