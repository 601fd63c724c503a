// The Move and Transform Each dialogs: their models (plain values and the
// Move model's polar values) and their views (number fields, the copy
// buttons, OK or Apply and Cancel). The document controller builds them,
// shows them in its floating dialog and carries out their answers
// (app/commands/transform_commands.cpp).
#pragma once

#include <QWidget>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;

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
  VXMMoveDialogView(VXMMoveModel model, QWidget* parent = nullptr);
  VXMMoveModel model;
  bool preview = false;
  std::function<void()> onCancel;
  std::function<void(double horizontal, double vertical, bool copy)> onOK;
  // The fields by name: "horizontal", "vertical", "distance", "angle".
  QLineEdit* field(const char* name) const;

 private:
  void refresh();
};

class VXMTransformEachDialogView : public QWidget {
  Q_OBJECT

 public:
  VXMTransformEachDialogView(VXMTransformEachModel model, QWidget* parent = nullptr);
  VXMTransformEachModel model;
  std::function<void()> onCancel;
  std::function<void(const VXMTransformEachModel& model, bool copy)> onApply;
  // "scaleH", "scaleV", "moveH", "moveV", "angle".
  QLineEdit* field(const char* name) const;
};
