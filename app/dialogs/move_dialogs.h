// The Move and Transform Each dialogs: their models (plain values and the
// Move model's polar values) and their views (number fields, the copy
// buttons, OK or Apply and Cancel). The document controller builds them,
// shows them in its floating dialog and carries out their answers
// (app/commands/transform_commands.cpp).
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "app/window/setup_units.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSlider;
class VXMEditorEngine;

struct VXMMoveModel {
  double horizontal = 0, vertical = 0, distance = 0, angle = 0;
  // distance = hypot(horizontal, vertical); angle = atan2(-vertical, horizontal) in degrees.
  void derivePolar();
  // horizontal = distance · cos(angle), vertical = -distance · sin(angle).
  void deriveCartesian();
};

struct VXMTransformEachModel {
  double scaleH = 100, scaleV = 100, moveH = 0, moveV = 0, angle = 0;
  bool random = false;
  bool preview = false;
};

class VXMMoveDialogView : public QWidget {
  Q_OBJECT

 public:
  // The model's lengths are in `units` (the display unit); dx and dy leave
  // the dialog in points (onOK, the preview, Copy).
  VXMMoveDialogView(VXMMoveModel model, QWidget* parent = nullptr,
                    VXMSetupUnits units = VXMSetupUnits::points);
  VXMMoveModel model;
  const VXMSetupUnits units;
  bool preview = false;
  std::function<void()> onCancel;
  std::function<void(double horizontal, double vertical, bool copy)> onOK;
  // The engine of the document that opened the dialog (null when it is gone
  // or has none): every preview, clear and Copy goes there, never to another
  // document that became active meanwhile.
  std::function<std::shared_ptr<VXMEditorEngine>()> engine;
  // The fields by name: "horizontal", "vertical", "distance", "angle"; the
  // "preview" box; the "copy", "cancel" and "ok" buttons.
  QLineEdit* field(const char* name) const;
  // In a later turn: the selection previewed at the offset with Preview on,
  // else the preview cleared. Nothing without an engine.
  void updatePreview();
  void clearPreview();

 protected:
  // However the dialog goes, its preview goes with it.
  void hideEvent(QHideEvent* event) override;

 private:
  void refresh();
  void copyMove();
  // The field the user is typing in commits before a button acts.
  void commitPending();
  double pointsPerUnit() const { return vxmPointsPerUnit(units); }
};

class VXMTransformEachDialogView : public QWidget {
  Q_OBJECT

 public:
  VXMTransformEachDialogView(VXMTransformEachModel model, QWidget* parent = nullptr);
  VXMTransformEachModel model;
  std::function<void()> onCancel;
  std::function<void(const VXMTransformEachModel& model, bool copy)> onApply;
  // "scaleH", "scaleV", "moveH", "moveV", "angle" (each written and read in
  // the user's locale, clamped to its row's range: scales 0 to 400 %, moves
  // -500 to 500 pt, the angle 0 to 360°); the sliders carry the same names.
  QLineEdit* field(const char* name) const;
  QSlider* slider(const char* name) const;
};
