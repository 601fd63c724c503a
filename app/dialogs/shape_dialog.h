// The shape-by-numbers dialog: the size of a new shape typed in the display
// unit. VXMShapeDialogModel holds the values of one kind (no widget): made
// from the run's memories of the kind's last accepted values, it tests OK's
// input and hands the parameter dictionary in points ("w", "h", "rx" for
// rectangles and other kinds, "r", "sides" for a polygon, "r", "r2",
// "points" for a star). VXMShapeDialogView is its view: the kind's fields,
// OK (Return) and Cancel (Escape).
#pragma once

#include <QWidget>
#include <functional>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "app/window/setup_units.h"

class QLineEdit;

using VXMShapeParams = std::map<std::string, double>;

struct VXMShapeDialogModel {
  // The kind's values from the memories (else the first-use values), in `units`.
  VXMShapeDialogModel(const std::string& kind, VXMSetupUnits units);

  std::string kind;
  VXMSetupUnits units = VXMSetupUnits::points;
  double width = 100, height = 100, corner = 0, radius = 50, radius2 = 25;
  int64_t sides = 6, points = 5;

  // The dictionary for OK, lengths in points; none when a required length is
  // not above 0 (a polygon's or star's radius, else the width and height).
  std::optional<VXMShapeParams> accepted() const;
  // Remembers the values of an accepted dialog for the next one of its kind.
  void remember() const;

  // The memories of this run, by kind (points; counts as typed).
  static std::map<std::string, std::pair<double, double>>& sizeMemory();
  static std::map<std::string, VXMShapeParams>& paramMemory();
};

class VXMShapeDialogView : public QWidget {
  Q_OBJECT

 public:
  VXMShapeDialogView(std::string kind, VXMSetupUnits units, QWidget* parent = nullptr);

  const std::string kind;
  std::function<void()> onCancel;
  std::function<void(const VXMShapeParams& parameters)> onOK;
  VXMShapeDialogModel model;
  bool firstFocus = true;

  // The fields by object name: "width", "height", "corner", "radius",
  // "radius2", "sides", "points" (those of the kind).
  QLineEdit* field(const char* name) const;
  // Commits the field being edited, then tests the values: onOK with the
  // dictionary (the values remembered), else onCancel.
  void ok();
};
