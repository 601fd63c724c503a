// The Pathfinder palette's content: "Shape Modes" and "Pathfinders" rows of
// operation cells over VXMPathfinderPaletteModel and the status line. The
// operand query runs whenever its key (document, selected-element model,
// selection count, tick) changes, at most once a turn. Main thread.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "palettes/tools/pathfinder_model.h"
#include "palettes/common/once_per_turn.h"

class QLabel;
class SVGInfoPanelVM;
class VXMDocManager;

namespace vxm::palettes {

// One operation: a 30-point rounded cell with the operation's picture, at
// half opacity while disabled.
class VXMPathfinderCell : public QAbstractButton {
  Q_OBJECT
 public:
  VXMPathfinderCell(VXMPathfinderOp op, QWidget* parent = nullptr);
  const VXMPathfinderOp& op() const { return op_; }
  QSize sizeHint() const override { return {30, 30}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  VXMPathfinderOp op_;
};

class VXMPathfinderPaletteView : public QWidget {
  Q_OBJECT
 public:
  VXMPathfinderPaletteView(const std::shared_ptr<VXMDocManager>& doc, SVGInfoPanelVM& vm, QWidget* parent = nullptr);

  VXMPathfinderPaletteModel& model() { return *model_; }
  const std::vector<VXMPathfinderCell*>& cells() const { return cells_; }
  VXMPathfinderCell* cell(const std::string& op) const;
  QLabel* status() const { return status_; }
  // The key of the last query started.
  const std::string& queriedKey() const { return key_; }

 private:
  void scheduleQuery();
  void queryIfKeyChanged();
  void showModel();

  std::weak_ptr<VXMDocManager> doc_;
  QPointer<SVGInfoPanelVM> vm_;
  std::unique_ptr<VXMPathfinderPaletteModel> model_;
  std::vector<VXMPathfinderCell*> cells_;
  QLabel* status_ = nullptr;
  std::string key_;
  VXMOncePerTurn query_later_{[this] { queryIfKeyChanged(); }};
};

}  // namespace vxm::palettes
