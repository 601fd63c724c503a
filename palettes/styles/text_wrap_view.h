// The Text Wrap palette: the empty state "No open document." without an
// active document, else the mode buttons, Invert, the four offsets with their
// link, the side picker and the status texts over a VXMTextWrapModel, read
// again whenever the active document, its selection or the palette's menu
// asks. Main thread.
#pragma once

#include <QMetaObject>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

#include "palettes/styles/text_wrap_model.h"
#include "palettes/common/palette_root.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedLayout;
class QToolButton;
class VXMDocManager;

namespace vxm::palettes {

class PaletteWindowManager;

class VXMTextWrapPaletteView : public QWidget {
  Q_OBJECT
 public:
  explicit VXMTextWrapPaletteView(QWidget* parent = nullptr);
  // Follows the document (its engine and selection) and reads its state.
  void bind(const std::shared_ptr<VXMDocManager>& doc);
  using EngineLookup = std::function<std::shared_ptr<VXMEditorEngine>(const std::shared_ptr<VXMDocManager>&)>;
  void setEngineLookup(EngineLookup lookup);

  VXMTextWrapModel& model() { return *model_; }
  QToolButton* modeButton(VXMTextWrapMode mode) const { return modes_[size_t(mode)]; }
  QCheckBox* invert() const { return invert_; }
  QLineEdit* offsetField(VXMTextWrapEdge edge) const { return offsets_[size_t(edge)]; }
  QToolButton* linkButton() const { return link_; }
  QComboBox* sidePicker() const { return side_; }
  QLabel* status() const { return status_; }
  QAction* noWrapAction() const { return no_wrap_; }
  QAction* reloadAction() const { return reload_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();
  std::shared_ptr<VXMTextWrapModel> model_;
  std::weak_ptr<VXMDocManager> doc_;
  EngineLookup engine_of_;
  QMetaObject::Connection selection_;
  std::array<QToolButton*, 5> modes_{};
  QCheckBox* invert_ = nullptr;
  std::array<QLineEdit*, 4> offsets_{};
  QToolButton* link_ = nullptr;
  QComboBox* side_ = nullptr;
  QLabel* status_ = nullptr;
  QAction* no_wrap_ = nullptr;
  QAction* reload_ = nullptr;
  bool syncing_ = false;
};

class VXMTextWrapPaletteRoot : public VXMDocumentStackRoot {
  Q_OBJECT
 public:
  VXMTextWrapPaletteRoot(PaletteWindowManager& manager, QWidget* parent = nullptr);
  VXMTextWrapPaletteView* palette() const { return static_cast<VXMTextWrapPaletteView*>(view()); }
};

// The body of "Text Wrap".
void registerTextWrapPalette();

}  // namespace vxm::palettes
