// The text options dialogs on the shared frame (object_dialog_frame.h):
//
// - VXMAreaTypeOptionsDialog: an area text's frame options. The full form
//   ("Area Type Options") edits the frame's size, the four insets, the
//   vertical justification and the first baseline; the compact form ("Text
//   Frame Options") the insets and the justification only. Lengths are held
//   in points and shown in the display unit. Linked insets take one value:
//   linking copies the top inset to the others, and a value typed into any
//   of them then goes to all four.
// - VXMTypeOnPathOptionsDialog: the options of a text set on a path: how the
//   glyphs sit on it, their spacing, where the text starts, and the flip. Of
//   the path-text effects only the engine's one (kVXMFollowPathEffect) is
//   offered, in a picker that cannot change.
//
// Both report through their callbacks only. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "app/dialogs/object_dialog_frame.h"
#include "app/window/setup_units.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QToolButton;

// The key of the engine's one path-text effect (the effect that follows the path).
inline constexpr const char* kVXMFollowPathEffect = "telvarin";

struct VXMAreaTypeOptionsValues {
  double width = 0, height = 0, inset = 0;
  double insetTop = 0, insetRight = 0, insetBottom = 0, insetLeft = 0;
  std::string vAlign = "top";
  std::string mode = "ascent";
  double fixedMin = 0;
  bool operator==(const VXMAreaTypeOptionsValues&) const = default;
};

// Whether OK reports a changed first baseline: another mode than the one at
// opening, or, with "fixed" kept, another minimum.
bool vxmAreaTypeBaselineChanged(const std::string& mode, const std::string& initialMode, double fixedMin,
                                double initialMin);

class VXMAreaTypeOptionsDialog : public VXMObjectDialogFrame {
  Q_OBJECT

 public:
  // The dialog's fields start from `values` (in points); `initialMode` and
  // `initialMin` are what the text had at opening.
  VXMAreaTypeOptionsDialog(bool compact, std::function<void()> onCancel,
                           std::function<void(const VXMAreaTypeOptionsValues&, bool baselineChanged)> onOK,
                           const VXMAreaTypeOptionsValues& values, bool insetChained, VXMSetupUnits unit,
                           std::string initialMode, double initialMin, QWidget* parent = nullptr);
  const bool compact;
  VXMAreaTypeOptionsValues values;  // points
  bool insetChained;
  const VXMSetupUnits unit;
  const std::string initialMode;
  const double initialMin;

  // A length field by name ("width", "height", "insetTop", "insetRight",
  // "insetBottom", "insetLeft", "fixedMin"); null when the form has none.
  VXMLocaleNumberField* field(const char* name) const;
  QToolButton* linkButton() const { return link_; }
  QComboBox* alignPicker() const { return align_; }
  QComboBox* baselinePicker() const { return baseline_; }
  // Toggles the link (linking copies the top inset to the others).
  void toggleLink();

 protected:
  void ok() override;

 private:
  VXMLocaleNumberField* lengthField(double* value, const char* name, int width, QHBoxLayout* row);
  void insetCommitted(double* inset);
  void followLink();
  void followMode();
  std::function<void(const VXMAreaTypeOptionsValues&, bool)> onOK_;
  QToolButton* link_ = nullptr;
  QComboBox* align_ = nullptr;
  QComboBox* baseline_ = nullptr;
  QLabel* minLabel_ = nullptr;
};

struct VXMTypeOnPathOptionsValues {
  std::string align = "baseline";
  bool flip = false;
  double spacing = 0;
  double offset = 0;
  double pathLength = 0;
  bool canFlip = false;
  std::string effect = kVXMFollowPathEffect;
  bool operator==(const VXMTypeOnPathOptionsValues&) const = default;
};

// The note behind the offset field: "px", or with a path length above 0
// "px  (path length N px)" with N the length rounded half away from zero.
QString vxmTypeOnPathOffsetNote(double pathLength);

class VXMTypeOnPathOptionsDialog : public VXMObjectDialogFrame {
  Q_OBJECT

 public:
  // The effect of `values` is not shown: the dialog hands back the follow-path effect.
  VXMTypeOnPathOptionsDialog(std::function<void()> onCancel,
                             std::function<void(const VXMTypeOnPathOptionsValues&)> onOK,
                             const VXMTypeOnPathOptionsValues& values, QWidget* parent = nullptr);
  std::string align;
  bool flip;
  double spacing;
  double offset;
  const double pathLength;
  const bool canFlip;

  VXMLocaleNumberField* spacingField() const { return spacing_; }
  VXMLocaleNumberField* offsetField() const { return offset_; }
  QComboBox* alignPicker() const { return align_; }
  QComboBox* effectPicker() const { return effect_; }
  QCheckBox* flipBox() const { return flip_; }
  QLabel* offsetNote() const { return note_; }
  // The note shown while the path cannot be reversed; null otherwise.
  QLabel* flipNote() const { return flipNote_; }

 protected:
  void ok() override;

 private:
  std::function<void(const VXMTypeOnPathOptionsValues&)> onOK_;
  VXMLocaleNumberField* spacing_ = nullptr;
  VXMLocaleNumberField* offset_ = nullptr;
  QComboBox* align_ = nullptr;
  QComboBox* effect_ = nullptr;
  QCheckBox* flip_ = nullptr;
  QLabel* note_ = nullptr;
  QLabel* flipNote_ = nullptr;
};
