// The Object Styles palette: the empty state "No open document." without an
// active document, else the list of object style rows (drawn from the
// model's row looks: applied mark, name, summary, fill and stroke chips,
// warning badge), the hint line following the canvas selection, the count
// and the command bar. A click selects a row and, with objects selected,
// puts them on its style (a refusal shows the alert). Main thread.
#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "palettes/styles/object_styles_model.h"
#include "palettes/common/palette_root.h"
#include "palettes/common/queued_once.h"

class QAction;
class QLabel;
class QMenu;
class QStackedLayout;
class QToolButton;
class VXMDocManager;

namespace vxm::palettes {

class PaletteWindowManager;

class VXMObjectStylesPaletteView : public QWidget {
  Q_OBJECT
 public:
  explicit VXMObjectStylesPaletteView(QWidget* parent = nullptr);
  void bind(const std::shared_ptr<VXMDocManager>& doc);
  using EngineLookup = std::function<std::shared_ptr<VXMEditorEngine>(const std::shared_ptr<VXMDocManager>&)>;
  void setEngineLookup(EngineLookup lookup);
  void loadStyles();

  VXMObjectStylesModel& model() { return *model_; }
  QListView* list() const { return list_; }
  QLabel* emptyText() const { return empty_; }
  QLabel* hint() const { return hint_; }
  QLabel* count() const { return count_; }
  QToolButton* button(const char* symbol) const;
  QAction* newStyleAction() const { return new_action_; }
  QAction* reloadAction() const { return reload_action_; }
  QMenu* rowMenu(int row);
  // The create flow (no row) or the edit flow of a row, started on the next turn of the event loop.
  void openStyleOptions(const std::optional<VXMObjectStyleRow>& row);
  // Stand-ins for the modal options dialog and the refusal alert (tests).
  void setOptionsDialog(VXMObjectStylesModel::OptionsDialog dialog) { options_dialog_ = std::move(dialog); }
  void setRefusalAlert(std::function<void(std::string, std::string)> alert) { refusal_alert_ = std::move(alert); }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::shared_ptr<VXMEditorEngine> engine() const;
  void refresh();
  void scheduleRefresh();
  void showRefusal(const std::string& title, const std::string& detail);

  std::shared_ptr<VXMObjectStylesModel> model_;
  std::weak_ptr<VXMDocManager> doc_;
  EngineLookup engine_of_;
  QMetaObject::Connection selection_;
  QAbstractListModel* rows_ = nullptr;
  QListView* list_ = nullptr;
  QLabel* empty_ = nullptr;
  QLabel* hint_ = nullptr;
  QLabel* count_ = nullptr;
  std::vector<QToolButton*> buttons_;
  QAction* new_action_ = nullptr;
  QAction* reload_action_ = nullptr;
  VXMObjectStylesModel::OptionsDialog options_dialog_;
  std::function<void(std::string, std::string)> refusal_alert_;
  QTimer click_timer_;
  std::optional<int> pending_click_;
  VXMQueuedOnce refresh_soon_{this, [this] { refresh(); }};
  bool rows_dirty_ = true;
};

class VXMObjectStylesPaletteRoot : public VXMDocumentStackRoot {
  Q_OBJECT
 public:
  VXMObjectStylesPaletteRoot(PaletteWindowManager& manager, QWidget* parent = nullptr);
  VXMObjectStylesPaletteView* palette() const { return static_cast<VXMObjectStylesPaletteView*>(view()); }
};

// The body of "Object Styles".
void registerObjectStylesPalette();

}  // namespace vxm::palettes
