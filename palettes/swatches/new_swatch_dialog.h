// The New Swatch dialog: one new swatch of one of four colour models, a CMYK
// or RGB colour (the colour picker, whose OK and Cancel end the dialog), a
// tint of a swatch of the document, or a spot colour from a spot library
// (built-in or imported from a swatch exchange file through "Import .ASE…").
// It runs application-modal through the swatch dialogs' runner and hands
// back what was chosen; it never changes the document itself. The library
// last shown is remembered under "VXMSwatchesSpotSource". Main thread.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/values/swatches/spot_library.h"
#include "app/values/swatches/swatches_vm.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QStackedWidget;
class QVBoxLayout;

namespace platform {
class UserDefaults;
}

namespace vxm::palettes {

class VXMColorPickerView;
class VXMSwatchChip;

enum class VXMNewSwatchModel { cmyk, rgb, tint, spot };

struct VXMNewSwatchResult {
  VXMNewSwatchModel kind = VXMNewSwatchModel::cmyk;
  std::string name;  // cmyk, rgb, spot
  std::string hex;   // cmyk, rgb, spot
  std::optional<VXMSwatchesVM::CMYK> cmyk;  // cmyk, spot
  std::string parentId;  // tint
  double percent = 100;  // tint
  std::string library;   // spot: the library's name
};

class VXMNewSwatchDialog : public QWidget {
  Q_OBJECT
 public:
  VXMNewSwatchDialog(VXMSwatchesVM& vm, VXMSpotLibraryStore& store, platform::UserDefaults& defaults,
                     std::string seedHex, std::optional<VXMSwatchesVM::CMYK> seedCMYK,
                     std::function<void()> onCancel, std::function<void(VXMNewSwatchResult)> onCreate,
                     std::function<void()> onContentResize, QWidget* parent = nullptr);

  VXMNewSwatchModel model() const { return model_; }
  void setModel(VXMNewSwatchModel model);
  std::vector<VXMSwatch> tintCandidates() const;
  VXMSpotLibrary currentLibrary() const;
  std::vector<VXMSpotColor> filteredSpotColors() const;
  bool canCreate() const;
  void create(const std::string& hex, std::optional<VXMSwatchesVM::CMYK> cmyk);
  // Imports a file as "Import .ASE…" does after its open panel.
  void importSpotLibrary(const std::string& path);
  void chooseSpot(const VXMSpotColor& color);
  void setSourceID(const std::string& id);
  const std::string& sourceID() const { return source_id_; }
  const std::optional<VXMSpotColor>& spotSelection() const { return spot_sel_; }
  const std::string& tintParentID() const { return tint_parent_id_; }
  void setTintParentID(const std::string& id);
  void setTintPercent(double percent);

  // The parts tests and the user reach.
  QWidget* modelSegment(VXMNewSwatchModel model) const;
  VXMColorPickerView* picker() const { return picker_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* importButton() const { return import_; }
  QLineEdit* spotFindField() const { return spot_find_; }
  QComboBox* libraryPicker() const { return library_picker_; }
  QWidget* spotList() const { return spot_list_; }
  QLabel* tintEmptyLabel() const { return tint_empty_; }

 private:
  void rebuildSection();
  void rebuildSpotRows();
  void refreshTint();
  void refreshButtons();
  VXMSwatchesVM& vm_;
  VXMSpotLibraryStore& store_;
  platform::UserDefaults& defaults_;
  std::function<void()> on_cancel_;
  std::function<void(VXMNewSwatchResult)> on_create_;
  std::function<void()> on_content_resize_;
  std::optional<VXMSwatchesVM::CMYK> seed_cmyk_;
  VXMNewSwatchModel model_ = VXMNewSwatchModel::cmyk;
  std::string name_;
  std::string color_hex_;
  std::string tint_parent_id_;
  double tint_percent_ = 100;
  std::string source_id_;
  std::string spot_find_text_;
  std::optional<VXMSpotColor> spot_sel_;

  QButtonGroup* segments_ = nullptr;
  QVBoxLayout* section_layout_ = nullptr;
  QWidget* section_ = nullptr;
  VXMColorPickerView* picker_ = nullptr;
  QWidget* button_row_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* import_ = nullptr;
  QLineEdit* spot_find_ = nullptr;
  QComboBox* library_picker_ = nullptr;
  QComboBox* tint_picker_ = nullptr;
  QSlider* tint_slider_ = nullptr;
  QLabel* tint_value_ = nullptr;
  QLabel* tint_empty_ = nullptr;
  QWidget* preview_row_ = nullptr;
  VXMSwatchChip* preview_chip_ = nullptr;
  QLabel* preview_name_ = nullptr;
  QWidget* spot_list_ = nullptr;
  QVBoxLayout* spot_rows_ = nullptr;
};

// Opens the dialog modally and returns what OK made; none after Cancel or
// when another swatch dialog is open (brought forward, a warning logged).
std::optional<VXMNewSwatchResult> presentNewSwatchDialog(VXMSwatchesVM& vm, VXMSpotLibraryStore& store,
                                                         const std::string& seedHex,
                                                         std::optional<VXMSwatchesVM::CMYK> seedCMYK);
// The open panel of "Import .ASE…": a non-native file dialog filtered to
// "*.ase", run with the palettes hidden; none when cancelled. Tests answer
// it through this hook.
std::function<std::optional<std::string>()>& newSwatchImportPanel();

}  // namespace vxm::palettes
