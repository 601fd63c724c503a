// The Info palette's model: the position and size of the selection (or of a
// running canvas gesture, with its angle) relative to the ruler origin, and
// the last measurement, as the rows the palette shows in the display unit.
// Read-only: it sends nothing. Plain C++.
#pragma once

#include <optional>
#include <string>
#include <vector>

class SVGSelectedPanel;

namespace vxm::palettes {

struct VXMInfoRow {
  std::string label;  // "X:", "∠:", ...
  std::string value;  // "12.5 mm", "—"
  bool operator==(const VXMInfoRow&) const = default;
};

// The measure tool's values the palette shows (points and degrees).
struct VXMInfoMeasurement {
  double dist = 0, angle = 0, dx = 0, dy = 0;
};

class VXMInfoPaletteModel {
 public:
  struct Origin {
    double x = 0, y = 0;
  };

  // From a selection record: its frame (the multiple selection's when there
  // is one, else the element's frame or its derived one) less the origin;
  // dashes without a selection. The angle stays.
  void applySelection(const SVGSelectedPanel* panel, Origin origin);
  // From a gesture's box and angle.
  void applyLiveMetrics(double x, double y, double w, double h, std::optional<double> angle, Origin origin);
  // The gesture ended: no angle row until the next one.
  void clearLiveAngle() { live_angle_.reset(); }

  bool hasSelection() const { return has_sel_; }
  const std::optional<double>& liveAngle() const { return live_angle_; }

  // X, Y, W, H in the display unit (the settings' unit name).
  std::vector<VXMInfoRow> geometryRows(const std::string& units) const;
  // "∠:" while a gesture reports an angle.
  std::optional<VXMInfoRow> angleRow(const std::string& units) const;
  // D, ∠, W, H of a measurement.
  static std::vector<VXMInfoRow> measureRows(const VXMInfoMeasurement& m, const std::string& units);
  // A measurement's number: whole with the unit "mm", else digits for a whole
  // number and two decimals otherwise.
  static std::string measureNumber(double value, const std::string& units);

 private:
  double x_ = 0, y_ = 0, w_ = 0, h_ = 0;
  bool has_sel_ = false;
  std::optional<double> live_angle_;
};

}  // namespace vxm::palettes
