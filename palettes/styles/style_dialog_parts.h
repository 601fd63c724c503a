// Small widgets the style options dialogs share: a wrapped note in the
// secondary colour, a right-aligned field label, a divider, a medium-weight
// heading and a swatch's 14-point colour chip; and the frame of those
// dialogs. Main thread.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "palettes/common/queued_once.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QObject;
class QVBoxLayout;
class QWidget;

namespace vxm::palettes {

struct VXMStyleOption;

QLabel* styleDialogCaption(const QString& text);
QLabel* styleDialogLabel(const QString& text, int width);
QLabel* styleDialogHeading(const QString& text);
QFrame* styleDialogDivider(bool vertical = false);
// A rounded chip of the swatch colour ("#RRGGBB"), transparent for no colour, outlined.
QPixmap styleDialogChip(const std::optional<std::string>& hex, int size);
// A unit after a number field: the small secondary style.
QLabel* styleDialogUnit(const QString& unit);
// The "Based On:" row: `caption` in an 80-point label, then a 260-point
// pop-up of the options (its accessible name `name`) showing the one whose
// value is `current`; a choice hands its value to `chosen`, run in `context`.
// The pop-up goes to *picker when one is asked for.
QWidget* styleDialogBasedOnRow(const QString& caption, const QString& name, const std::vector<VXMStyleOption>& options,
                               const std::string& current, QObject* context,
                               std::function<void(const std::string&)> chosen, QComboBox** picker = nullptr);
// A row of a pane: no margins, 8 between its parts, the label first.
QHBoxLayout* styleDialogRow(QWidget* row, const QString& label, int labelWidth);
// A number field showing `text`, its key in the property "vxmKey", `filter`
// watching it (Return commits), each edit handed to `edited`.
QLineEdit* styleDialogNumberField(const QString& label, const std::string& key, const QString& text, int width,
                                  QObject* filter, std::function<void(const QString&)> edited);
// Replaces `pane` in `host` (the old one hidden and deleted later) and
// answers the new pane's column; styleDialogShowPane puts it in place.
QVBoxLayout* styleDialogFreshPane(QWidget*& pane, QWidget* host, int spacing);
void styleDialogShowPane(QVBoxLayout* column, QWidget* pane, QWidget* host);
// The host the section panes go in: fixed width, at least 330 high, no margins.
QWidget* styleDialogPaneHost(int width);
// The footer: "Apply Style to Selection" (11 points, checked and enabled as
// given, with its tooltip), a stretch, Cancel (rejects the dialog) and OK (the
// default button; `confirm` decides). The buttons are handed back.
QHBoxLayout* styleDialogFooter(QDialog* dialog, bool checked, bool enabled, const QString& tip,
                               std::function<void(bool)> toggled, std::function<void()> confirm, QCheckBox*& apply,
                               QPushButton*& cancel, QPushButton*& ok);

// A style options dialog: application-modal, titled only (OK and Cancel are
// the only ways out), its Style Name row, the host of the section panes, the
// footer's buttons, the number fields of the pane shown by their text keys,
// and the pane rebuilt once a turn however often it is asked for.
class VXMStyleDialogFrame : public QDialog {
  Q_OBJECT
 public:
  QLineEdit* nameField() const { return name_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }
  QCheckBox* applySwitch() const { return apply_; }
  // The pane of the current section (rebuilt from the model).
  QWidget* pane() const { return pane_; }
  // A number field of the pane by its text key, or null.
  QLineEdit* numberField(const std::string& key) const;

 protected:
  explicit VXMStyleDialogFrame(QWidget* parent);
  // Adds to `body` the Style Name row showing `name`; each edit goes to `edited`.
  void addNameRow(QVBoxLayout* body, const std::string& name, std::function<void(const QString&)> edited);
  // Builds the current section's pane afresh (its number fields with it).
  void rebuildPane();
  // The current section's rows into the pane's column.
  virtual void buildPane(QVBoxLayout* column) = 0;
  // The General section is shown (its pane's rows stand wider apart).
  virtual bool generalShown() const = 0;
  // A row of `label` (labelWidth wide), a number field (fieldWidth wide)
  // showing `text` and kept under `key` for numberField(), then `unit`; each
  // edit goes to `edited`; `help` is the row's tooltip when given.
  QWidget* numberFieldRow(const QString& label, const std::string& key, const QString& unit, int labelWidth,
                          int fieldWidth, const QString& help, const QString& text,
                          std::function<void(const QString&)> edited);
  // Return in a number field commits every field text through
  // commitFields (the field's text key and its text); the dialog stays open.
  bool eventFilter(QObject* watched, QEvent* event) override;
  virtual void commitFields(const std::string& key, const std::string& text) = 0;
  void rebuildSoon() { rebuild_soon_.request(); }

  QLineEdit* name_ = nullptr;
  QWidget* pane_host_ = nullptr;
  QWidget* pane_ = nullptr;
  QCheckBox* apply_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  std::map<std::string, QLineEdit*> number_fields_;

 private:
  VXMQueuedOnce rebuild_soon_{this, [this] { rebuildPane(); }};
};

}  // namespace vxm::palettes
