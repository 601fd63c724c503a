// The two pattern grids of the Pattern palette: the built-in fills under
// their four section headers, and the user's own patterns (hidden while there
// are none). Cells are 46 × 34 in four columns, 6 apart; only the rows in
// view are painted; the tooltip is the preset's label or the pattern's name.
// Main thread.
#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "palettes/patterns/pattern_fills.h"

class VXMUserPatternStore;
struct VXMUserPattern;

namespace vxm::palettes {

inline constexpr int kPatternCellW = 46;
inline constexpr int kPatternCellH = 34;
inline constexpr int kPatternGap = 6;
inline constexpr int kPatternGridWidth = kPatternCellW * 4 + kPatternGap * 3;

class VXMPatternFillsGrid : public QWidget {
  Q_OBJECT
 public:
  explicit VXMPatternFillsGrid(QWidget* parent = nullptr);

  // The palette's current tile type; "pf:" + id outlines that preset.
  void setSelected(const std::string& type);
  void setColors(const QColor& color, const QColor& paper);
  std::function<void(const VXMPatternFills::Preset&)> onPick;

  // Where a preset's cell lies; the preset under a point.
  QRect cellRect(const std::string& id) const;
  const VXMPatternFills::Preset* presetAt(const QPoint& at) const;
  // The ids whose cells the last paint outlined as selected, and how many cells it drew.
  const std::vector<std::string>& lastOutlined() const { return outlined_; }
  int lastPainted() const { return painted_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct Cell {
    const VXMPatternFills::Preset* preset;
    QRect box;
  };
  struct Header {
    QString title;
    QRect box;
  };
  std::vector<Cell> cells_;
  std::vector<Header> headers_;
  int height_ = 0;
  std::string selected_;
  QColor color_ = Qt::black, paper_ = Qt::white;
  std::vector<std::string> outlined_;
  int painted_ = 0;
};

class VXMUserPatternsGrid : public QWidget {
  Q_OBJECT
 public:
  explicit VXMUserPatternsGrid(VXMUserPatternStore& store, QWidget* parent = nullptr);
  ~VXMUserPatternsGrid() override;

  // "fill" or "stroke": what an applied pattern replaces.
  void setTarget(const std::string& target) { target_ = target; }
  // Sends a pattern's request; the palette gives the engine.
  std::function<void(const VXMUserPattern&, const std::string& target)> onApply;

  QRect cellRect(int index) const;
  int indexAt(const QPoint& at) const;
  // The header's text ("" while hidden).
  QString headerText() const;
  // Deletes the pattern at index, as the cell's "Delete Pattern" item does.
  void deleteAt(int index);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void relayout();

  VXMUserPatternStore& store_;
  int token_ = 0;
  std::string target_ = "fill";
  int height_ = 0;
};

}  // namespace vxm::palettes
