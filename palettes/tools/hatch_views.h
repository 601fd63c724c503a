// The hatch fill's widgets: the Beta Tools palette (the experimental
// switches, with the hatch fill controls while Hatch Fill is on) and the
// Hatch palette (ready-made figures as hatch motifs in a colour, size and
// background). Both show the shared VXMHatchStore and VXMBetaToolsState.
// Main thread.
#pragma once

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/controller/palette_models.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class VXMDocManager;

namespace vxm::palettes {

// Forward declarations are enough for these types because the header names them only through
// pointers and references. VXMHatchStore is different: its nested Field is used below, so its full
// definition has to be included.
class VXMBetaToolsState;
class VXMPatternColorWell;
class VXMPatternFillsGrid;
class VXMPatternPresetCell;
class VXMPatternSwatch;

// Use Selection as Hatch Object, Spacing, Size and Angle, Apply and Remove.
class VXMHatchFillControls : public QWidget {
  Q_OBJECT
 public:
  // The store is held by reference, not copied, so it must outlive this widget.
  explicit VXMHatchFillControls(VXMHatchStore& store, QWidget* parent = nullptr);

  QLabel* summary() const { return summary_; }
  // The lookup uses at(), which throws std::out_of_range for a field without a slider instead of
  // inserting a null entry. Ask only for fields the controls were built with; valueText follows
  // the same rule.
  QSlider* slider(VXMHatchStore::Field f) const { return sliders_.at(f); }
  QLabel* valueText(VXMHatchStore::Field f) const { return values_.at(f); }
  QPushButton* defineButton() const { return define_; }
  QPushButton* applyButton() const { return apply_; }
  QPushButton* removeButton() const { return remove_; }
  QLabel* help() const { return help_; }

 private:
  void showStore();

  VXMHatchStore& store_;
  QLabel* summary_ = nullptr;
  // Both maps use the same key type, so one Field finds a slider and the label that goes with it.
  std::map<VXMHatchStore::Field, QSlider*> sliders_;
  std::map<VXMHatchStore::Field, QLabel*> values_;
  QPushButton* define_ = nullptr;
  QPushButton* apply_ = nullptr;
  QPushButton* remove_ = nullptr;
  QLabel* help_ = nullptr;
};

class VXMBetaToolsPaletteView : public QWidget {
  Q_OBJECT
 public:
  VXMBetaToolsPaletteView(VXMBetaToolsState& state, VXMHatchStore& store, QWidget* parent = nullptr);
  ~VXMBetaToolsPaletteView() override;

  QCheckBox* toggle(const std::string& key) const;
  VXMHatchFillControls* hatchControls() const { return hatch_; }
  QWidget* relaunchRow() const { return relaunch_; }

 protected:
  void showEvent(QShowEvent* event) override;
  // Qt calls this for objects that have this view installed as their event filter, before they
  // receive the event themselves. Returning true stops the event there, so an event that should
  // still reach its target has to yield false.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showState();

  VXMBetaToolsState& state_;
  int token_ = 0;
  std::map<std::string, QCheckBox*> toggles_;
  VXMHatchFillControls* hatch_ = nullptr;
  QWidget* relaunch_ = nullptr;
};

class VXMHatchPaletteView : public QWidget {
  Q_OBJECT
 public:
  // The document comes in as a shared pointer but is kept as a weak one, so an open palette does
  // not prolong its life. The store and the beta state are kept by reference and must outlive the
  // view.
  VXMHatchPaletteView(const std::shared_ptr<VXMDocManager>& doc, VXMHatchStore& store, VXMBetaToolsState& beta,
                      QWidget* parent = nullptr);
  ~VXMHatchPaletteView() override;

  VXMPatternFillsGrid* fillsGrid() const { return fills_; }
  // This is a reference to the view's own vector, so it is valid only as long as the view; copy it
  // to keep the list longer.
  const std::vector<VXMPatternPresetCell*>& classicCells() const { return classic_; }
  VXMPatternPresetCell* classicCell(const std::string& type) const;
  QLineEdit* sizeField() const { return size_; }
  QCheckBox* backgroundSwitch() const { return use_background_; }
  VXMPatternColorWell* colorWell() const { return color_well_; }
  VXMPatternColorWell* backgroundWell() const { return background_well_; }
  QPushButton* applyButton() const { return apply_; }
  QPushButton* removeButton() const { return remove_; }
  QLabel* footnote() const { return footnote_; }
  VXMPatternSwatch* preview() const { return preview_; }

  // The figure operations (redraw: switch the hatch fill on and apply).
  void applyClassicPreset(const std::string& type, bool redraw);
  void applyPatternFill(const std::string& id, bool redraw);
  void rebuildFromPreset(bool redraw);
  void editColor(bool background);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showStore();
  void ensureHatchFillOn();
  std::string colorText() const;
  std::string backgroundText() const;
  bool useBackground() const;
  double storedSize() const;

  // Lock this for each use and hold the result until the operation ends, since lock() returns null
  // once the last owner has let go.
  std::weak_ptr<VXMDocManager> doc_;
  VXMHatchStore& store_;
  VXMBetaToolsState& beta_;
  // These raw pointers start null and carry no ownership. Qt deletes a child widget together with
  // its parent, so callers must not delete what the accessors return.
  VXMPatternFillsGrid* fills_ = nullptr;
  std::vector<VXMPatternPresetCell*> classic_;
  VXMPatternColorWell* color_well_ = nullptr;
  VXMPatternColorWell* background_well_ = nullptr;
  QLineEdit* size_ = nullptr;
  QCheckBox* use_background_ = nullptr;
  QPushButton* apply_ = nullptr;
  QPushButton* remove_ = nullptr;
  QLabel* footnote_ = nullptr;
  VXMPatternSwatch* preview_ = nullptr;
};

}  // namespace vxm::palettes
