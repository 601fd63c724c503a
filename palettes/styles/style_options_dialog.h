// The Character and Paragraph Style Options dialogs: one application-modal
// window over a style options model (VXMCharStyleOptionsModel or
// VXMParaStyleOptionsModel): the Style Name row, the section list beside the
// section's pane (General, Basic Character Formats, Advanced Character
// Formats, Indents and Spacing for paragraphs, Character Colour with its
// swatch list and New Colour), and the footer (Apply Style to Selection,
// Cancel, OK). Pickers and tri-state switches write the parameters at once;
// number fields write their texts, committed on Return, a section switch and
// OK. Main thread.
#pragma once

#include <QToolButton>

#include <functional>
#include <optional>
#include <string>

#include "palettes/styles/style_dialog_parts.h"
#include "palettes/styles/style_options_model.h"

class QListWidget;

namespace vxm::palettes {

// The three-state switch over an optional flag: "minus.square" unset,
// "checkmark.square.fill" on, "square" explicitly off; a click steps unset →
// on → off → unset.
class VXMStyleTriStateToggle : public QToolButton {
  Q_OBJECT
 public:
  VXMStyleTriStateToggle(const QString& label, std::optional<bool>* value, QWidget* parent = nullptr);
  void refresh();
  // Its help text for a state.
  static QString helpText(const QString& label, std::optional<bool> value);

 private:
  QString label_;
  std::optional<bool>* value_;
};

class VXMStyleOptionsDialog : public VXMStyleDialogFrame {
  Q_OBJECT
 public:
  // The title is the window's ("New Character Style", "Paragraph Style Options", ...).
  VXMStyleOptionsDialog(VXMStyleOptionsModel& model, const QString& title, QWidget* parent = nullptr);
  ~VXMStyleOptionsDialog() override;

  VXMStyleOptionsModel& model() { return model_; }
  QListWidget* sectionList() const { return sections_; }

 private:
  void buildPane(QVBoxLayout* column) override;
  bool generalShown() const override;
  void commitFields(const std::string& key, const std::string& text) override;
  void refreshFooter();
  void openNewColour();
  void buildGeneral(QVBoxLayout* column);
  void buildBasic(QVBoxLayout* column);
  void buildAdvanced(QVBoxLayout* column);
  void buildIndents(QVBoxLayout* column);
  void buildColour(QVBoxLayout* column);
  QWidget* numberRow(const QString& label, const std::string& key, const QString& unit, const QString& help = {});
  QWidget* pickerRow(const QString& label, int width, const std::vector<VXMStyleOption>& options,
                     const std::string& current, std::function<void(const std::string&)> store, bool rebuild = false);
  QWidget* optionalPickerRow(const QString& label, int width, const std::vector<VXMStyleOption>& options,
                             std::optional<std::string>* field, bool rebuild = false);

  VXMStyleOptionsModel& model_;
  VXMParaStyleOptionsModel* para_ = nullptr;
  QListWidget* sections_ = nullptr;
};

// What the dialog hands back on OK, or nothing on Cancel.
template <class Params>
struct VXMStyleDialogResult {
  Params params;
  bool applyToSelection = false;
  std::optional<VXMPendingSwatchMint> pendingFillMint;
};

// Runs the dialog application-modally (focus in its first editable field)
// and answers the result of OK (the texts committed first), or none.
std::optional<VXMStyleDialogResult<VXMCharStyleParams>> runCharacterStyleDialog(VXMCharStyleOptionsModel& model,
                                                                                QWidget* parent);
std::optional<VXMStyleDialogResult<VXMParaStyleParams>> runParagraphStyleDialog(VXMParaStyleOptionsModel& model,
                                                                                QWidget* parent);

}  // namespace vxm::palettes
