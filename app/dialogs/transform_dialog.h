// The Transform dialog: scale, rotate, reflect or shear the selection by
// numbers, with a live preview while the values change. The view holds the
// values and hands them on as a parameter dictionary ("kind", "sx", "sy",
// "angle", "axis"); the document controller previews and commits them
// (app/commands/transform_dialog_commands.cpp).
//
// Scale strokes is the user-defaults key "vxm_scale_strokes" (default true),
// read when the view is made and written at once when the box changes.
// A field takes every keystroke that reads as a number; Return in it refreshes
// the preview without pressing OK; Escape is Cancel. Copy and Cancel take the
// preview down first, and so does the dialog going away.
#pragma once

#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QLineEdit;

namespace platform {
class UserDefaults;
}

// A transform read from the dialog's dictionary: a missing key, or one of
// another type, takes its default ("kind" "scale", "sx" 100, "sy" the sx
// value, "angle" 0, "axis" "vertical").
struct VXMTransformParams {
  std::string kind = "scale";
  double sx = 100, sy = 100, angle = 0;
  std::string axis = "vertical";
  static VXMTransformParams fromDictionary(const QVariantMap& dictionary);
};

class VXMTransformPreviewDialog : public QWidget {
  Q_OBJECT

 public:
  // The fields of the kind ("scale", "rotate", "reflect", "shear"; another
  // kind shows the angle); `defaults` holds "vxm_scale_strokes".
  VXMTransformPreviewDialog(std::string kind, platform::UserDefaults& defaults, QWidget* parent = nullptr);

  const std::string kind;
  std::function<void()> onCancel;
  // The values while Preview is on; none when Preview goes off.
  std::function<void(const std::optional<QVariantMap>& parameters)> onPreview;
  std::function<void(const QVariantMap& parameters, bool copy)> onCommit;
  std::function<void(bool on)> onScaleStrokes;
  bool uniform = true;
  double sx = 100, sy = 100, angle = 0;
  std::string axis = "vertical";
  bool preview = false;
  // The object name of the field that has the focus ("" for none).
  std::string focusedField;

  bool scaleStrokes() const;
  void setScaleStrokes(bool on);
  // The dictionary of the current values (a uniform scale sends sx twice).
  QVariantMap parameters() const;
  // The widgets by object name: fields "sx", "sy" (shown while Uniform is
  // off), "angle" (rotate and shear); boxes "uniform",
  // "preview", "scaleStrokes"; the axis radios "axis-vertical" and
  // "axis-horizontal" (reflect, shear); buttons "ok", "copy", "cancel".
  QLineEdit* field(const char* name) const;
  QCheckBox* box(const char* name) const;

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  // The values with Preview on, else none.
  void refreshPreview();
  platform::UserDefaults& defaults_;
};
