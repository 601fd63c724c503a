// The Object Style Options dialog: one application-modal window ("New Object
// Style" or "Object Style Options") over a VXMObjStyleOptionsModel: the Style
// Name row, the section list (General, Fill, Stroke, Stroke & Corner
// Options, each category with its three-state switch) beside the section's
// pane, and the footer (Apply Style to Selection, Cancel, OK). Pickers and
// switches write the parameters at once; number fields write their texts,
// committed on Return, a section switch and OK. Main thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "palettes/styles/object_style_options.h"
#include "palettes/styles/style_dialog_parts.h"

class QComboBox;
class QLabel;
class QListWidget;
class QToolButton;

namespace vxm::palettes {

class VXMObjectStyleOptionsDialog : public VXMStyleDialogFrame {
  Q_OBJECT
 public:
  VXMObjectStyleOptionsDialog(VXMObjStyleOptionsModel& model, QWidget* parent = nullptr);
  ~VXMObjectStyleOptionsDialog() override;

  VXMObjStyleOptionsModel& model() { return model_; }
  // A section row's title (a click shows the section) and its category switch (none for General).
  QLabel* sectionTitle(VXMObjStyleSection s) const;
  QToolButton* sectionSwitch(VXMObjStyleSection s) const;
  // A picker of the pane by the parameter it edits ("basedOn", "strokeRef",
  // "strokeAlignment", "endCap", "endJoin", "cornerOption", "tlCornerOption", ...), or null.
  QComboBox* picker(const std::string& key) const;
  // The Fill pane's swatch list, or null.
  QListWidget* fillList() const;
  // Shows a section (the texts are committed first).
  void showSection(VXMObjStyleSection s);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildPane(QVBoxLayout* column) override;
  bool generalShown() const override;
  void commitFields(const std::string& key, const std::string& text) override;
  void refreshSections();
  void refreshFooter();
  void buildGeneral(QVBoxLayout* column);
  void buildFill(QVBoxLayout* column);
  void buildStroke(QVBoxLayout* column);
  void buildCorners(QVBoxLayout* column);
  QWidget* numberRow(const QString& label, const std::string& key, const QString& unit, int labelWidth = 104,
                     int fieldWidth = 70, const QString& help = {});
  QWidget* pickerRow(const QString& label, int labelWidth, int width, const std::string& key,
                     const std::vector<VXMStyleOption>& options, std::optional<std::string>* field,
                     QLineEdit** trailingField = nullptr, const std::string& trailingKey = {});
  QWidget* triStateRow(const QString& label, std::optional<bool>* value);

  VXMObjStyleOptionsModel& model_;
  std::map<VXMObjStyleSection, QWidget*> section_rows_;
  std::map<VXMObjStyleSection, QLabel*> section_titles_;
  std::map<VXMObjStyleSection, QToolButton*> section_switches_;
  std::map<std::string, QComboBox*> pickers_;
  QListWidget* fill_list_ = nullptr;
};

// Runs the dialog application-modally (the name field focused with its text
// selected) and answers the result of OK (the texts committed first), or
// none on Cancel.
std::optional<VXMObjStyleDialogResult> runObjectStyleOptionsDialog(const VXMObjStyleParams& params,
                                                                   const std::vector<VXMObjectStyleRow>& styles,
                                                                   const std::vector<VXMCharStyleSwatch>& swatches,
                                                                   bool isNew, bool canApplyToSelection,
                                                                   const std::optional<std::string>& editingID,
                                                                   QWidget* parent);

}  // namespace vxm::palettes
