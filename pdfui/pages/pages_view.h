// The pages palette: the body of the floating "Pages" palette and of the
// document window's pages sidebar. A vertical list of spreads, each a row of
// page thumbnails over a row of labels, with spine lines between facing
// pages, the current page's label on the accent colour, selected pages
// framed, bookmark badges, and drop gaps between the spreads. Clicks select
// (Shift: a range from the anchor, Ctrl: one page in or out) and go to the
// page; a page dragged onto a gap or onto a half of an icon moves there; the
// page context menu and the options menu run the page commands.
//
// The list is drawn by one widget inside a scroll area. Every row has one
// height, so the list's height comes from the row count; it lays out only
// the rows in and near view (more as they are scrolled to) and reports their
// frames and the visible area to the pages model, which renders the
// thumbnails of those rows. It follows the
// current page unless the user scrolled within the last 1.2 s. A drop is
// taken only when its drag started in a list of the same document.
//
// The root shows the list of a document's pages model, or a sentence when
// there is nothing to list: the sidebar shows its window's document, the
// floating palette the palettes' active one. Main thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pdfui/pages/pages_model.h"

class QAction;
class QMimeData;
class QLabel;
class QMenu;
class QScrollArea;
class QToolButton;
class QVariantAnimation;
class VXMDocManager;
namespace platform {
class DelayedPost;
}

// The sizes the list draws at for a thumbnail size (points).
struct VXMPagesSizeRow {
  double thumbHeight, labelFont, labelHPad, labelVPad, badgeFont, masterFont;
};
const VXMPagesSizeRow& vxmPagesSizeRow(VXMPagesThumbSize size);
// A page's thumbnail width for a height: max(height × aspect, 12), the
// aspect 0.7071 where a side is not positive.
double vxmPagesThumbWidth(double height, double widthPt, double heightPt);
// "1 Page", else "N Pages".
std::string vxmPagesCountText(int64_t count);

class VXMPagesEmptyState : public QWidget {
  Q_OBJECT
 public:
  explicit VXMPagesEmptyState(const QString& message, QWidget* parent = nullptr);
  QString message() const;

 private:
  QLabel* message_ = nullptr;
};

class VXMPagesListCanvas;

class VXMPagesPaletteView : public QWidget {
  Q_OBJECT
 public:
  VXMPagesPaletteView(std::shared_ptr<VXMPagesVM> vm, bool fillsWidth, QWidget* parent = nullptr);
  ~VXMPagesPaletteView() override;

  VXMPagesVM& vm() const { return *vm_; }
  const std::shared_ptr<VXMPagesVM>& model() const { return vm_; }
  bool fillsWidth() const { return fills_width_; }

  // Selection state (by page id) and the Shift-click anchor.
  const std::set<std::string>& selectedPageIDs() const { return selected_ids_; }
  std::optional<int64_t> selectionAnchor() const { return anchor_; }
  std::optional<int64_t> dropGapIndex() const { return drop_gap_; }

  // A click on a page's icon or label with the keys held (Ctrl: the platform's Command).
  void handlePageClick(int64_t index, bool shift, bool command);
  // The targets of a context-menu command on a page: the selection when the
  // page is in it (else the current page), otherwise the page alone.
  std::vector<int64_t> contextMenuTargets(int64_t index) const;
  QMenu* makeContextMenu(int64_t index, QWidget* parent);
  // Delete Pages (the options menu, Delete and Backspace in the list): the
  // selected pages, else the current page.
  void deleteSelectedPages();
  bool isPdfDocument() const;
  // The options menu's items (also contributed to the palette's options menu).
  const QList<QAction*>& optionsItems() const { return options_; }
  // Brings their titles, checks and enabled states up to date.
  void refreshOptions();

  // Where the list draws a page's icon and label, in the list's own coordinates.
  std::optional<QRectF> iconRect(int64_t index) const;
  std::optional<QRectF> labelRect(int64_t index) const;
  std::optional<QRectF> gapRect(int64_t gap) const;
  // The drag's payload, accepted by drops into lists of the same document.
  QMimeData* makeDragData(int64_t index) const;
  // Where a drag over the point would drop (none: no target) and the drop
  // itself; a drop whose drag did not start in this document's list is ignored.
  std::optional<int64_t> hoverGap(const QPointF& at);
  bool acceptsDrop(const QMimeData* data) const;
  bool performDrop(const QMimeData* data);
  void clearHover();

  // The widget that draws the list and takes its mouse and drops.
  QWidget* listCanvas() const;
  // The spreads whose pages the list has laid out since the rows last
  // changed: those painted, hit or reported near the view, never all of a
  // long document's.
  size_t laidOutRowCount() const;
  QScrollArea* scrollArea() const { return scroll_; }
  QLabel* footerLabel() const { return footer_; }
  QToolButton* optionsButton() const { return options_button_; }

  // Follows the current page (after the user's scrolling paused).
  void followCurrentPage();
  bool following() const { return follow_task_ != nullptr; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void modelChanged();
  void followStep();
  void mirrorSelection();
  void reportGeometry();
  void scrollToRowOf(int64_t index);
  void buildOptions();

  std::shared_ptr<VXMPagesVM> vm_;
  bool fills_width_;
  int observer_ = 0;
  QScrollArea* scroll_ = nullptr;
  VXMPagesListCanvas* canvas_ = nullptr;
  QLabel* footer_ = nullptr;
  QToolButton* options_button_ = nullptr;
  QList<QAction*> options_;
  QMenu* size_menu_ = nullptr;
  std::set<std::string> selected_ids_;
  std::optional<int64_t> anchor_;
  std::optional<int64_t> drop_gap_;
  // The thumbnail keys of the rows laid out at the last report.
  std::set<std::string> asked_;
  uint64_t laid_out_rows_ = ~uint64_t(0);
  int64_t followed_page_ = -1;
  std::shared_ptr<platform::DelayedPost> follow_task_;
  double follow_waited_ = 0;
  QVariantAnimation* scroll_animation_ = nullptr;
};

// What the palette's root shows for a document (or none).
class VXMPagesPaletteRoot : public QWidget {
  Q_OBJECT
 public:
  // fixedDocument: the sidebar's document; empty for the floating palette,
  // which shows the palettes' active document.
  explicit VXMPagesPaletteRoot(bool fillsWidth, std::weak_ptr<VXMDocManager> fixedDocument = {},
                               QWidget* parent = nullptr);
  bool fillsWidth() const { return fills_width_; }
  // The list shown, or null for an empty state.
  VXMPagesPaletteView* list() const { return list_; }
  VXMPagesEmptyState* emptyState() const { return empty_; }
  // Looks again at what to show.
  void reevaluate();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::shared_ptr<VXMDocManager> document() const;
  void showEmpty(const QString& message);

  bool fills_width_;
  bool fixed_;
  std::weak_ptr<VXMDocManager> fixed_doc_;
  std::weak_ptr<VXMDocManager> watched_;
  QMetaObject::Connection pages_changed_;
  QPointer<VXMPagesPaletteView> list_;
  QPointer<VXMPagesEmptyState> empty_;
};

// The window's pages sidebar pane: the root over the window's document,
// 180 to 520 points wide (260 ideally), its width reported to the shared
// sidebar state.
class VXMPagesSidebarView : public QWidget {
  Q_OBJECT
 public:
  VXMPagesSidebarView(std::weak_ptr<VXMDocManager> document, QWidget* parent = nullptr);
  VXMPagesPaletteRoot* root() const { return root_; }
  QSize sizeHint() const override { return QSize(260, 400); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  VXMPagesPaletteRoot* root_ = nullptr;
};
