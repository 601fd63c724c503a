// The Brushes palette's body over the brush store: the grid of cells (the
// no-brush cell, then one per brush with its thumbnail), the active brush's
// Size and Spacing and its "Scatter Options" settings, the status line with
// the new-brush button, and the options menu. Every command goes to the
// store; the view redraws from the store's changes. Text sizes are pixel
// sizes (a point of the layout it follows is a pixel at 1x). Main thread.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QSlider;
class QToolButton;
class QVBoxLayout;
class VXMBrushesStore;
struct VXMBrushDef;

namespace vxm::palettes {

// One square cell: a brush (with its thumbnail, else the brush picture) or,
// with no brush id, the no-brush cell; outlined in the accent colour while
// active.
class VXMBrushCell : public QAbstractButton {
  Q_OBJECT
 public:
  VXMBrushCell(VXMBrushesStore& store, std::optional<std::string> brushId, int side, QWidget* parent = nullptr);
  const std::optional<std::string>& brushId() const { return brush_id_; }
  bool isActiveCell() const;
  // Whether the cell shows the brush's own thumbnail.
  bool showsThumbnail() const;
  QSize sizeHint() const override { return {side_, side_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void clicked();
  VXMBrushesStore& store_;
  std::optional<std::string> brush_id_;
  int side_;
};

// A labelled continuous slider row (label 44 wide, value 34 wide).
class VXMBrushSliderRow : public QWidget {
  Q_OBJECT
 public:
  VXMBrushSliderRow(const QString& label, double low, double high, QWidget* parent = nullptr);
  QSlider* slider() const { return slider_; }
  QLabel* valueLabel() const { return value_; }
  void setValue(double value, const QString& text);
  // Called with each value while moving and once when released.
  std::function<void(double)> onMove;
  std::function<void()> onRelease;

 private:
  QSlider* slider_;
  QLabel* value_;
  double low_, high_;
};

class VXMBrushesPaletteView : public QWidget {
  Q_OBJECT
 public:
  explicit VXMBrushesPaletteView(VXMBrushesStore& store, QWidget* parent = nullptr);
  ~VXMBrushesPaletteView() override;

  std::vector<VXMBrushCell*> cells() const;
  VXMBrushCell* cellFor(const std::optional<std::string>& brushId) const;
  // The row with that label in the active-brush block, or null.
  VXMBrushSliderRow* sliderRow(const QString& label) const;
  QWidget* activeBlock() const { return active_block_; }
  QToolButton* scatterDisclosure() const { return scatter_toggle_; }
  QWidget* settingsSection() const { return settings_; }
  QLabel* statusLabel() const { return status_; }
  QToolButton* newBrushButton() const { return plus_; }
  bool scatterOpen() const { return scatter_open_; }
  // The options menu's items as they stand.
  QList<QAction*> menuItems() const { return menu_items_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();
  void rebuildGrid();
  void rebuildActiveBlock();
  void updateActiveValues();
  void rebuildMenu();
  std::string activeSignature() const;

  VXMBrushesStore& store_;
  int token_ = 0;
  bool scatter_open_ = false;
  QWidget* grid_ = nullptr;
  QVBoxLayout* layout_ = nullptr;
  QWidget* active_block_ = nullptr;
  QToolButton* scatter_toggle_ = nullptr;
  QWidget* settings_ = nullptr;
  QLabel* status_ = nullptr;
  QToolButton* plus_ = nullptr;
  std::vector<std::string> grid_ids_;
  std::string active_signature_;
  QList<QAction*> menu_items_;
};

void registerBrushesPalette();

}  // namespace vxm::palettes
