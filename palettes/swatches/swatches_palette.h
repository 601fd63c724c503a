// The Swatches palette: the active document's swatch library as a list of
// named rows or a grid of small or large chips ("VXMSwatchesViewMode"), the
// paint target (Fill, "A" for text, Stroke), the tint menu, Find, the PDF
// colour-space note, the status line, the bottom bar and the palette menu.
// A click applies a swatch as one undo step, a command-click (Ctrl) toggles
// it in the selection, a double click opens its options; dragging reorders
// (a swatch travels as its id in plain text) or, onto a canvas shape, paints
// it. The highlight follows the document's current paint. Everything goes
// through the document's VXMSwatchesVM. Main thread.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/values/swatches/spot_library.h"
#include "app/values/swatches/swatches_vm.h"

class QAction;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QMimeData;
class QScrollArea;
class QToolButton;
class SVGInfoPanelVM;

namespace platform {
class UserDefaults;
}

namespace vxm::palettes {

class PaletteWindowManager;
class VXMSwatchCollection;

enum class VXMSwatchesViewMode { name, small, large };
const char* rawValue(VXMSwatchesViewMode mode);
VXMSwatchesViewMode swatchesViewModeFromRaw(const std::string& raw);

class VXMSwatchesPaletteView : public QWidget {
  Q_OBJECT
 public:
  enum class VXMSwatchTarget { fill, text, stroke };

  VXMSwatchesPaletteView(VXMSwatchesVM& vm, SVGInfoPanelVM& info, platform::UserDefaults& defaults,
                         QWidget* parent = nullptr);
  ~VXMSwatchesPaletteView() override;

  VXMSwatchesVM& vm() const { return vm_; }

  // ---- state ----------------------------------------------------------------------------
  const std::optional<std::string>& selectedID() const { return selected_id_; }
  const std::set<std::string>& selectedIDs() const { return selected_ids_; }
  bool multiPinned() const { return multi_pinned_; }
  double tint() const { return tint_; }
  VXMSwatchesViewMode viewMode() const { return view_mode_; }
  void setViewMode(VXMSwatchesViewMode mode);
  bool showFind() const { return show_find_; }
  void setShowFind(bool on);
  const std::string& findText() const { return find_text_; }
  const std::string& status() const { return status_; }
  const std::optional<std::string>& dropTargetID() const { return drop_target_id_; }
  void setDropTarget(const std::optional<std::string>& id);

  // ---- derived ----------------------------------------------------------------------------
  VXMSwatchTarget paintTarget() const;
  void setPaintTarget(VXMSwatchTarget target);
  std::optional<VXMSwatch> selectedSwatch() const;
  bool canDeleteSelection() const;
  std::vector<VXMSwatch> visibleSwatches() const;
  std::optional<std::string> currentPaintHex() const;
  std::optional<std::string> swatchID(const std::string& matchingHex) const;
  bool matchesCurrentPaint(const VXMSwatch& swatch) const;
  std::optional<std::string> defaultHighlightID() const;
  std::string tintHelp() const;
  std::string colourSpaceNote() const;
  static std::string normalizedHex(const std::string& text);
  // The display swatch (a tint from its base), its tint and hex.
  VXMSwatch displaySwatch(const VXMSwatch& swatch) const;
  double displayTint(const VXMSwatch& swatch) const;
  std::string swatchLabel(const VXMSwatch& swatch, double tint) const;

  // ---- operations ---------------------------------------------------------------------------
  void followCurrentPaint();
  void highlight(const std::string& id);
  void tintChanged(double percent);
  void setTint(double percent);  // as the tint menu does
  void handleSwatchClick(const VXMSwatch& swatch, bool command);
  void handleSwatchDoubleClick(const VXMSwatch& swatch);
  bool performSwatchDrop(const std::string& droppedId, const VXMSwatch& onto);
  void handleUnusedResult(const std::optional<VXMSwatchesVM::VXMUnusedResult>& result);
  void showStatus(const std::string& text);

  void newSwatchCommand();
  std::pair<std::string, std::optional<VXMSwatchesVM::CMYK>> newSwatchSeed() const;
  void duplicateSwatch();
  void newTintSwatch();
  void deleteSelection();
  void swatchOptionsCommand();
  void openOptions(const VXMSwatch& swatch);
  void selectAllUnused();
  void addAllUnusedColors();

  // ---- the parts --------------------------------------------------------------------------
  VXMSwatchCollection* collection() const { return collection_; }
  QToolButton* targetSegment(VXMSwatchTarget target) const;
  QComboBox* tintMenu() const { return tint_menu_; }
  QLineEdit* findField() const { return find_field_; }
  // The find field's magnifying glass.
  QLabel* findGlass() const { return glass_; }
  QLabel* statusLabel() const { return status_label_; }
  QLabel* noteLabel() const { return note_label_; }
  QToolButton* newButton() const { return new_button_; }
  QToolButton* deleteButton() const { return delete_button_; }
  QToolButton* optionsButton() const { return options_button_; }
  // The palette menu's items, in order (separators included).
  const QList<QAction*>& menuActions() const { return menu_actions_; }
  QAction* menuAction(const QString& text) const;
  VXMSpotLibraryStore& spotStore();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();
  void refreshEnabling();
  void buildMenu();
  void selectOnly(const std::string& id);
  void resetTint();
  void addSwatchFrom(const struct VXMNewSwatchResult& result);
  void registerCreatedSwatch(const VXMSwatch& swatch);

  VXMSwatchesVM& vm_;
  QPointer<SVGInfoPanelVM> info_;
  platform::UserDefaults& defaults_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  int vm_observer_ = 0;

  std::optional<std::string> selected_id_;
  std::set<std::string> selected_ids_;
  bool multi_pinned_ = false;
  double tint_ = 100;
  bool tint_sync_ = false;
  VXMSwatchesViewMode view_mode_ = VXMSwatchesViewMode::name;
  bool show_find_ = false;
  std::string find_text_;
  std::optional<std::string> drop_target_id_;
  std::string status_;
  int64_t status_token_ = 0;
  std::unique_ptr<VXMSpotLibraryStore> spot_store_;
  std::optional<VXMSwatchesVM::VXMUnusedResult> last_unused_;

  QButtonGroup* target_group_ = nullptr;
  QToolButton* target_buttons_[3] = {nullptr, nullptr, nullptr};
  QComboBox* tint_menu_ = nullptr;
  QWidget* find_row_ = nullptr;
  QLineEdit* find_field_ = nullptr;
  QLabel* glass_ = nullptr;
  QToolButton* clear_find_ = nullptr;
  QWidget* note_row_ = nullptr;
  QLabel* note_label_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  VXMSwatchCollection* collection_ = nullptr;
  QWidget* status_row_ = nullptr;
  QLabel* status_label_ = nullptr;
  QToolButton* new_button_ = nullptr;
  QToolButton* delete_button_ = nullptr;
  QToolButton* options_button_ = nullptr;
  QList<QAction*> menu_actions_;
  QAction* view_actions_[3] = {nullptr, nullptr, nullptr};
  QAction* find_action_ = nullptr;
};

// The swatch list or grid: rows or cells drawn from the palette's visible
// swatches, clicked, dragged and dropped on. A press here never moves the
// palette window: only the chrome's strip does.
class VXMSwatchCollection : public QWidget {
  Q_OBJECT
 public:
  explicit VXMSwatchCollection(VXMSwatchesPaletteView& palette, QWidget* parent = nullptr);
  // The rectangle of the visible swatch at index, and the index at a point.
  QRect itemRect(int index) const;
  int indexAt(const QPoint& at) const;
  int indexOf(const std::string& id) const;
  void relayout();
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  int columns(int width) const;
  double cellSize() const;
  // The swatch under a drag shown as the drop's target (none off the swatches).
  void markDropAt(std::optional<QPoint> at);
  bool takeDrop(const QMimeData& data, QPoint at);
  VXMSwatchesPaletteView& palette_;
  std::vector<VXMSwatch> shown_;
  QPoint press_at_;
  int press_index_ = -1;
  bool press_command_ = false;
  bool dragging_ = false;
  int click_timer_ = 0;
  int pending_click_ = -1;
  bool pending_command_ = false;
};

void registerSwatchesPalette();

}  // namespace vxm::palettes
