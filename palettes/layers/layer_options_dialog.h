// The Layer Options dialog: name, selection colour, Show and Lock of one layer
// (Preview, Print and Dim placed EPS are shown and toggle, but nothing takes
// their values). Application-modal, titled "Layer Options", without a close
// button: Cancel (Escape) hands nothing back, OK (Return) the four values.
#pragma once

#include <QDialog>

#include <optional>
#include <string>

#include "engines/values/layer_rows.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace vxm::layers {

struct VXMLayerOptionsResult {
  std::string name;
  std::string colorHex;
  bool show = true;
  bool lock = false;
  bool operator==(const VXMLayerOptionsResult&) const = default;
};

class VXMLayerOptionsView : public QDialog {
  Q_OBJECT
 public:
  // Starts from the layer's name, colour, visibility and lock, with Preview
  // and Print on and Dim placed EPS off.
  explicit VXMLayerOptionsView(const VXMLayer& layer, QWidget* parent = nullptr);
  // The four values as the fields hold them now.
  VXMLayerOptionsResult values() const;

  QLineEdit* nameField() const { return name_; }
  // The colour pop-up: its face shows the swatch and name of colorHex.
  QPushButton* colorButton() const { return color_; }
  QCheckBox* check(const QString& title) const;
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }
  const std::string& colorHex() const { return color_hex_; }
  // Chooses an entry of the colour list by its name.
  void chooseColor(const std::string& name);

 private:
  void showColorFace();

  std::string color_hex_;
  QLineEdit* name_;
  QPushButton* color_;
  QPushButton *ok_, *cancel_;
};

// Shows the dialog for the layer, waits for it to close and answers what OK
// handed back, nothing for Cancel. Main thread.
std::optional<VXMLayerOptionsResult> runLayerOptionsDialog(const VXMLayer& layer);

}  // namespace vxm::layers
