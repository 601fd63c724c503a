// The annotations palette's widgets: the root (empty without a document,
// otherwise the palette of the active document's model, reloaded when it is
// shown and when a document finished booting), the column (toolbar, list,
// help, status line, empty states) and the list itself, which draws its
// rows and pinned page headers for the part in view only and edits a
// note's text in place. The palette's options menu repeats the commands.
#pragma once

#include <QAbstractScrollArea>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "pdfui/annotations/annotations_model.h"

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QStackedWidget;
class QToolButton;

namespace vxm::palettes {
class PaletteWindowManager;
}

namespace vxm::pdfui {

class VXMPaletteMessageState;

// The list: one section a page with its pinned header, rows built as they
// come into view.
class VXMAnnotationListView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit VXMAnnotationListView(QWidget* parent = nullptr);
  void setModel(VXMAnnotationsVM* vm);
  // Lays the items out again from the model (and the editor in or out).
  void refresh();
  // The row under a viewport point, or null.
  const VXMAnnotationRow* rowAt(QPoint viewportPoint) const;
  // A row's rectangle in viewport coordinates (empty when not laid out).
  QRect rowRect(int64_t id) const;
  QPlainTextEdit* editor() const { return editor_; }
  // The page header drawn pinned at the top, none when empty.
  std::optional<int64_t> pinnedPage() const;
  void scrollToRow(int64_t id);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  struct Item {
    bool header = false;
    int64_t page = 0;
    size_t group = 0;
    const VXMAnnotationRow* row = nullptr;
    int y = 0, h = 0;
    int lines = 0;  // the detail text's lines (0 to 2)
  };
  void layoutItems();
  void placeEditor();
  void commitEditor();
  int itemAt(int contentY) const;
  void paintRow(QPainter& p, const Item& item, int top);
  void paintHeader(QPainter& p, int64_t page, size_t count, int top);

  VXMAnnotationsVM* vm_ = nullptr;
  std::vector<Item> items_;
  int content_height_ = 0;
  QPlainTextEdit* editor_ = nullptr;
  std::optional<int64_t> editor_id_;
};

class VXMAnnotationsPaletteView : public QWidget {
  Q_OBJECT
 public:
  explicit VXMAnnotationsPaletteView(QWidget* parent = nullptr);
  ~VXMAnnotationsPaletteView() override;
  void setModel(VXMAnnotationsVM* vm);
  VXMAnnotationsVM* model() const { return vm_; }
  VXMAnnotationListView* list() const { return list_; }
  QToolButton* addButton() const { return add_; }
  QToolButton* editButton() const { return edit_; }
  QToolButton* colorButton() const { return color_; }
  QToolButton* deleteButton() const { return delete_; }
  QLabel* statusLine() const { return status_; }
  // The empty state shown, or "" while the list shows.
  QString emptyMessage() const;
  // The options menu's items (the chrome shows them).
  QList<QAction*> optionsItems() const { return options_; }
  void refresh();

 private:
  void unbind();

  VXMAnnotationsVM* vm_ = nullptr;
  VXMChangeObservers::Token token_ = 0;
  std::weak_ptr<VXMDocManager> doc_;
  QStackedWidget* stack_;
  VXMPaletteMessageState* empty_;
  QWidget* column_;
  QToolButton *add_, *edit_, *color_, *delete_;
  QStackedWidget* body_;
  VXMAnnotationListView* list_;
  VXMPaletteMessageState* none_;
  QLabel* status_;
  QList<QAction*> options_;
  QAction *options_add_, *options_edit_, *options_color_, *options_delete_, *options_reload_;
};

class VXMAnnotationsPaletteRoot : public QWidget {
  Q_OBJECT
 public:
  explicit VXMAnnotationsPaletteRoot(vxm::palettes::PaletteWindowManager& manager, QWidget* parent = nullptr);
  VXMAnnotationsPaletteView* palette() const { return palette_; }
  QString emptyMessage() const;
  // Binds to the active document and reloads without force.
  void rebind();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  vxm::palettes::PaletteWindowManager& manager_;
  QStackedWidget* stack_;
  VXMPaletteMessageState* empty_;
  VXMAnnotationsPaletteView* palette_;
  int64_t generation_ = -1;
  bool options_installed_ = false;
};

// The Add and Note Color menus, filled for the model as it is now.
void fillAnnotationAddMenu(QMenu* menu, VXMAnnotationsVM* vm);
void fillNoteColorMenu(QMenu* menu, VXMAnnotationsVM* vm);

}  // namespace vxm::pdfui
