// The swatch dialogs and their one-at-a-time runner.
//
// runSwatchModal runs a dialog window application-modal inside the call,
// sized to at least the given minimum and its content, centred; while one
// runs, currentSwatchModal() holds it and every further request (Swatch
// Options, Tint Swatch Options, New Swatch, Symbol Options and any other
// caller) only brings it to the front and logs a warning.
//
// presentSwatchOptions opens "Swatch Options" (name, colour through the
// colour picker, the CMYK flag) or, for a tint, "Tint Swatch Options" (its
// percentage of the base). Both preview the colour in the document through
// the engine's swatch update (not undoable), put the old colour back on
// Cancel and hand OK to the swatches model, which makes one undoable step.
// Main thread.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "app/values/swatches/swatches_vm.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;

namespace vxm::palettes {

class VXMColorPickerView;
class VXMSwatchChip;

// The warning of a second request while a swatch dialog is open.
inline constexpr const char* kSwatchModalBusyWarning =
    "swatch modal: a dialog is already open \u2014 brought it to the front instead of opening a second one";

// The window of the swatch dialog that is open (empty while none is).
QPointer<QDialog>& currentSwatchModal();
// Brings the open swatch dialog forward and logs the warning; false when
// none is open.
bool raiseOpenSwatchModal();
// Runs the dialog modally (content at least minWidth x minHeight, at least
// hostView's size hint); false without running when a swatch dialog is
// already open. The dialog ends through done()/accept()/reject() of its
// content; it is hidden afterwards, not deleted.
bool runSwatchModal(QDialog* dialog, QWidget* hostView, int minWidth, int minHeight);

// Swatch Options: the name, the CMYK flag and the colour picker, whose OK
// and Cancel are the dialog's.
class VXMSwatchOptionsView : public QWidget {
  Q_OBJECT
 public:
  using OnOK = std::function<void(const std::string& name, const std::string& hex, bool asCMYK,
                                  std::optional<VXMSwatchesVM::CMYK> cmyk)>;
  VXMSwatchOptionsView(VXMSwatch swatch, std::function<void()> onCancel, std::function<void(std::string)> onPreview,
                       OnOK onOK, QWidget* parent = nullptr);
  QLineEdit* nameField() const { return name_; }
  QCheckBox* cmykBox() const { return cmyk_; }
  VXMColorPickerView* picker() const { return picker_; }

 private:
  VXMSwatch swatch_;
  QLineEdit* name_ = nullptr;
  QCheckBox* cmyk_ = nullptr;
  VXMColorPickerView* picker_ = nullptr;
};

// Tint Swatch Options: the tint's name, its base, the percentage (slider,
// stepper, text and chip) and Cancel / OK.
class VXMTintOptionsView : public QWidget {
  Q_OBJECT
 public:
  VXMTintOptionsView(VXMSwatch swatch, std::optional<VXMSwatch> parentSwatch, std::function<void()> onCancel,
                     std::function<void(std::string)> onPreview, std::function<void(double)> onOK,
                     QWidget* parent = nullptr);
  double percent() const { return percent_; }
  void setPercent(double percent);
  QSlider* slider() const { return slider_; }
  QSpinBox* stepper() const { return stepper_; }
  QLabel* nameLabel() const { return name_; }
  QLabel* percentLabel() const { return percent_label_; }
  QLabel* basedOnLabel() const { return based_on_; }
  VXMSwatchChip* tintChip() const { return chip_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }

 private:
  void refresh();
  VXMSwatch swatch_;
  std::optional<VXMSwatch> parent_;
  std::function<void(std::string)> on_preview_;
  double percent_ = 100;
  QSlider* slider_ = nullptr;
  QSpinBox* stepper_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* percent_label_ = nullptr;
  QLabel* based_on_ = nullptr;
  VXMSwatchChip* chip_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

// Opens the dialog for the swatch (Tint Swatch Options for a tint) and
// returns when it has ended, or at once when a swatch dialog is open.
void presentSwatchOptions(const VXMSwatch& swatch, VXMSwatchesVM& vm);

}  // namespace vxm::palettes
