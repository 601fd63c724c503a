// The Stroke palette's model: its own copy of the selection's stroke (weight
// in points, cap, join, miter limit, alignment, dashes, non-scaling, markers
// and their size), refreshed from every selection record, and one request a
// user change: the engine makes it one undo step and the record that comes
// back refreshes the copy. Plain C++, main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engines/core/info_panel_protocol.h"
#include "palettes/common/sync_gate.h"
#include "palettes/objects/dash_pattern.h"

class SVGSelectedPanel;

namespace vxm::palettes {

struct VXMStrokeOption {
  std::string value;
  std::string help;  // the toggle's tooltip, or the picker's label
};

class VXMStrokePaletteModel {
 public:
  struct Port {
    std::function<std::shared_ptr<SVGInfoPanelVMProtocol>()> delegate;
    // The default stroke width of new shapes (settings), none when unset.
    std::function<std::optional<double>()> defaultShapeStrokeWidth;
  };

  explicit VXMStrokePaletteModel(Port port) : port_(std::move(port)) {}

  static const std::vector<VXMStrokeOption>& markerOptions();  // help: the label
  static const std::vector<VXMStrokeOption>& capOptions();
  static const std::vector<VXMStrokeOption>& joinOptions();
  static const std::vector<VXMStrokeOption>& alignOptions();

  // The state (as the palette shows it).
  double weight = 1.0;
  double miterLimit = 4.0;
  std::string cap = "butt", join = "miter";
  bool dashed = false;
  VXMDashCells dashes;
  std::string markerStart = "none", markerEnd = "none";
  double markerScale = 100.0;
  bool markerScaleMixed = false;
  bool nonScaling = false;
  std::string align = "center";
  bool alignClosed = true;
  bool weightMixed = false, miterMixed = false;

  bool syncing() const { return gate_.active(); }
  // The miter limit applies to a miter (or mixed) join.
  bool miterApplies() const { return join == "miter" || join == "mixed"; }
  // The marker size applies while either end has a marker.
  bool markerScaleApplies() const { return !(markerStart == "none" && markerEnd == "none"); }
  std::string weightHelp() const;
  std::string alignHelp() const;
  std::string markerScaleHelp() const;
  static std::string nonScalingHelp();

  // The pattern the six cells make.
  std::string dashPatternText() const { return vxm::palettes::dashPatternText(dashes); }

  // Every selection record (none or nothing selected: the default weight).
  void syncFromPanel(const SVGSelectedPanel* panel);
  // The palette appears: the default weight unless something is selected.
  void appear(const SVGSelectedPanel* panel);

  // The user's changes.
  void commitWeight(double points);
  void commitMiterLimit(double limit);
  void commitMarkerScale(double percent);
  void chooseCap(const std::string& value);
  void chooseJoin(const std::string& value);
  void chooseAlign(const std::string& value);
  void setDashed(bool on);
  void setDashCell(size_t index, std::string text);
  void commitDash();
  void setNonScaling(bool on);
  void setMarkerStart(const std::string& kind);
  void setMarkerEnd(const std::string& kind);

 private:
  void showDefaultWeight();
  std::shared_ptr<SVGInfoPanelVMProtocol> delegate() const { return port_.delegate ? port_.delegate() : nullptr; }

  Port port_;
  VXMSyncGate gate_;
};

}  // namespace vxm::palettes
