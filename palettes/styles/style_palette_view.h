// The Character Styles and Paragraph Styles palettes: the root (the empty
// state "No open document." without an active document, else the palette),
// and the palette: the list of style rows (drawn from the list model's row
// looks, which follow the canvas's text-editing state live), the hint line,
// the count and the bottom bar's buttons, the row context menu and the
// palette menu's items. A click applies the row through the canvas, a double
// click, the context menu or + runs the Style Options dialog and its write.
// Main thread.
#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "palettes/styles/style_palette_model.h"
#include "palettes/styles/style_list_parts.h"

class QStackedLayout;
class VXMDocManager;

namespace vxm::palettes {

class PaletteWindowManager;

// The rows of the list as Qt sees them: a count and, per row, its look.
class VXMStyleRowsModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using LookAt = std::function<VXMStyleRowLook(int row)>;
  using Count = std::function<int()>;
  VXMStyleRowsModel(Count count, LookAt look, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  VXMStyleRowLook lookAt(int row) const { return look_(row); }
  void reset();
  void repaintAll();

 private:
  Count count_;
  LookAt look_;
};

class VXMStylesPaletteView : public VXMStyleListPalette {
  Q_OBJECT
 public:
  VXMStylesPaletteView(VXMStyleKind kind, QWidget* parent = nullptr);
  ~VXMStylesPaletteView() override;

  VXMStyleKind kind() const { return kind_; }
  // Binds the palette to a document (its states start empty) and loads.
  void bind(const std::shared_ptr<VXMDocManager>& doc, int64_t readyGeneration);
  // "Reload Styles from Document".
  void reloadStyles();
  // The create flow (no row) or the edit flow of a row.
  void openStyleEditor(std::optional<int> row);
  // Clear Overrides: the caret's paragraph back to its applied style.
  void clearOverrides();

  QMenu* rowMenu(int row) override;
  VXMCharacterStylesModel* characterModel() const { return chars_.get(); }
  VXMParagraphStylesModel* paragraphModel() const { return paras_.get(); }
  std::string loadKey() const;

 private:
  void refresh() override;
  void rowClicked(const QModelIndex& index);
  void rowDoubleClicked(const QModelIndex& index);
  VXMStyleCaretFacts facts() const;
  template <class Model>
  void runEditor(Model& model, std::optional<int> row, std::optional<typename Model::Params> again);

  VXMStyleKind kind_;
  std::shared_ptr<VXMCharacterStylesModel> chars_;
  std::shared_ptr<VXMParagraphStylesModel> paras_;
  std::unique_ptr<VXMStyleCanvas> canvas_;
  VXMStyleRowsModel* rows_ = nullptr;
  bool pending_applicable_ = false;
  int text_token_ = 0;
};

// The palette's body: the empty state or the palette, following the manager's active document.
class VXMStylesPaletteRoot : public QWidget {
  Q_OBJECT
 public:
  VXMStylesPaletteRoot(VXMStyleKind kind, PaletteWindowManager& manager, QWidget* parent = nullptr);
  VXMStylesPaletteView* palette() const { return palette_; }
  QWidget* emptyState() const { return empty_state_; }

 private:
  void rebind();
  PaletteWindowManager& manager_;
  VXMStylesPaletteView* palette_ = nullptr;
  QWidget* empty_state_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  std::weak_ptr<VXMDocManager> bound_;
  int64_t bound_generation_ = -1;
};

// The bodies of "Character Styles" and "Paragraph Styles".
void registerStylePalettes();

}  // namespace vxm::palettes
