// The part of the Character, Paragraph and Object Styles palettes under the
// list's header: the list itself, its hint and its button bar, and the state
// the three palettes keep around it. Main thread.
#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "palettes/common/queued_once.h"

class QAbstractItemModel;
class QAction;
class QHBoxLayout;
class QLabel;
class QListView;
class QMenu;
class QToolButton;
class QVBoxLayout;
class VXMDocManager;
class VXMEditorEngine;

namespace vxm::palettes {

struct VXMStyleListParts {
  QLabel* hint = nullptr;
  QHBoxLayout* bar = nullptr;
};

// Adds to `column` the empty note over the list (the list filling the
// column), a divider, the hint line named hintName, a divider and the
// button bar (8 by 5 point margins, `spacing` between its parts) that
// `count` opens at 10 points, followed by a stretch. The caller adds the
// bar's buttons, then the bar to the column.
VXMStyleListParts styleListBody(QVBoxLayout* column, QLabel* empty, QListView* list, const char* hintName,
                                QLabel* count, int spacing);

// A styles palette: the list of a document's styles with its empty note,
// hint, count and bottom bar, the palette menu's New and Reload items, the
// single click held back until a double click is ruled out, and one refresh
// a turn of the event loop however often the model changes.
class VXMStyleListPalette : public QWidget {
  Q_OBJECT
 public:
  // Where the palette finds a document's engine (the text palettes' lookup
  // unless set: the PDF engine, else the drawing engine).
  using EngineLookup = std::function<std::shared_ptr<VXMEditorEngine>(const std::shared_ptr<VXMDocManager>&)>;

  explicit VXMStyleListPalette(QWidget* parent = nullptr);

  void setEngineLookup(EngineLookup lookup) { engine_of_ = std::move(lookup); }
  QListView* list() const { return list_; }
  QLabel* emptyText() const { return empty_; }
  QLabel* hint() const { return hint_; }
  QLabel* count() const { return count_; }
  // The bottom bar's buttons by symbol name, or null.
  QToolButton* button(const char* symbol) const;
  QAction* newStyleAction() const { return new_action_; }
  QAction* reloadAction() const { return reload_action_; }
  // The row's context menu (the caller owns it).
  virtual QMenu* rowMenu(int row) = 0;

 protected:
  // Puts New and Reload into the palette menu.
  void showEvent(QShowEvent* event) override;
  // Brings the widgets up to the model now.
  virtual void refresh() = 0;
  void scheduleRefresh() { refresh_soon_.request(); }
  std::shared_ptr<VXMEditorEngine> engine() const;
  bool hasEngineLookup() const { return bool(engine_of_); }
  // Makes list_ over `rows`: uniform rows, no frame, no selection, the row's
  // context menu on a right click.
  void makeList(const char* name, QAbstractItemModel* rows);
  // A bar button showing `symbol`, 20 by 20, disabled until the palette
  // enables it, added to `bar` and found by button().
  QToolButton* addBarButton(QHBoxLayout* bar, const char* symbol);

  std::weak_ptr<VXMDocManager> doc_;
  QListView* list_ = nullptr;
  QLabel* empty_ = nullptr;
  QLabel* hint_ = nullptr;
  QLabel* count_ = nullptr;
  QAction* new_action_ = nullptr;
  QAction* reload_action_ = nullptr;
  QTimer click_timer_;
  std::optional<int> pending_click_;
  bool rows_dirty_ = true;

 private:
  EngineLookup engine_of_;
  std::vector<QToolButton*> buttons_;
  VXMQueuedOnce refresh_soon_{this, [this] { refresh(); }};
};

}  // namespace vxm::palettes
