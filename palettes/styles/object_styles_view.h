// The Object Styles palette: the empty state "No open document." without an
// active document, else the list of object style rows (drawn from the
// model's row looks: applied mark, name, summary, fill and stroke chips,
// warning badge), the hint line following the canvas selection, the count
// and the command bar. A click selects a row and, with objects selected,
// puts them on its style (a refusal shows the alert). Main thread.
#pragma once

#include <QAbstractListModel>
#include <QMetaObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "palettes/styles/object_styles_model.h"
#include "palettes/common/palette_root.h"
#include "palettes/styles/style_list_parts.h"

class QMenu;

namespace vxm::palettes {

class PaletteWindowManager;

class VXMObjectStylesPaletteView : public VXMStyleListPalette {
  Q_OBJECT
 public:
  explicit VXMObjectStylesPaletteView(QWidget* parent = nullptr);
  void bind(const std::shared_ptr<VXMDocManager>& doc);
  void loadStyles();

  VXMObjectStylesModel& model() { return *model_; }
  QMenu* rowMenu(int row) override;
  // The create flow (no row) or the edit flow of a row, started on the next turn of the event loop.
  void openStyleOptions(const std::optional<VXMObjectStyleRow>& row);
  // Stand-ins for the modal options dialog and the refusal alert (tests).
  void setOptionsDialog(VXMObjectStylesModel::OptionsDialog dialog) { options_dialog_ = std::move(dialog); }
  void setRefusalAlert(std::function<void(std::string, std::string)> alert) { refusal_alert_ = std::move(alert); }

 private:
  void refresh() override;
  void showRefusal(const std::string& title, const std::string& detail);

  std::shared_ptr<VXMObjectStylesModel> model_;
  QMetaObject::Connection selection_;
  QAbstractListModel* rows_ = nullptr;
  VXMObjectStylesModel::OptionsDialog options_dialog_;
  std::function<void(std::string, std::string)> refusal_alert_;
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
