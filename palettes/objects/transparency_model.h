// The Transparency palette's model: the selection's opacity (percent), blend
// mode and knockout flag copied in from each selection record, and the
// requests a change sends: a slider drag as one undo group of live values
// ending in the final one, a typed opacity, a blend mode, the knockout flag.
// Plain C++, main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engines/core/info_panel_protocol.h"
#include "palettes/common/sync_gate.h"

class SVGSelectedPanel;

namespace vxm::palettes {

struct VXMBlendChoice {
  std::string label, value;
  bool operator==(const VXMBlendChoice&) const = default;
};

class VXMTransparencyPaletteModel {
 public:
  using Delegate = std::function<std::shared_ptr<SVGInfoPanelVMProtocol>()>;
  explicit VXMTransparencyPaletteModel(Delegate delegate) : delegate_(std::move(delegate)) {}

  // The sixteen CSS blend modes in menu order.
  static const std::vector<VXMBlendChoice>& blendModeChoices();
  // The label of a blend value the CSS list lacks ("src-over" is "Src Over").
  static std::optional<std::string> legacyBlendLabel(const std::string& value);

  double opacity() const { return opacity_; }
  bool opacityMixed() const { return opacity_mixed_; }
  bool dragging() const { return dragging_; }
  bool syncing() const { return gate_.active(); }
  bool knockout() const { return knockout_; }
  bool knockoutApplies() const { return knockout_applies_; }
  const std::string& blendMode() const { return blend_mode_; }
  const std::optional<VXMBlendChoice>& legacyBlend() const { return legacy_blend_; }
  // The menu's items in order: "—" while mixed, the selection's own mode
  // when it is not a CSS one, then the sixteen.
  std::vector<VXMBlendChoice> blendMenu() const;
  std::string opacityHelp() const;
  std::string knockoutHelp() const;

  // A selection record: copied in unless it selects nothing or a drag runs.
  void syncFromPanel(const SVGSelectedPanel* panel);

  // The opacity from the slider, the number box or a copy: clamped to 0 to
  // 100; during a drag the value is sent live.
  void setOpacity(double v);
  void beginDrag();
  // The final value as the step, then the group's end.
  void endDrag();
  // The number box committed (it clamped and wrote the value already).
  void commitTypedOpacity(double v);
  void chooseBlend(const std::string& value);
  void setKnockout(bool on);

 private:
  std::shared_ptr<SVGInfoPanelVMProtocol> delegate() const { return delegate_ ? delegate_() : nullptr; }

  Delegate delegate_;
  double opacity_ = 100;
  bool opacity_mixed_ = false;
  bool dragging_ = false;
  VXMSyncGate gate_;
  bool knockout_ = false;
  bool knockout_applies_ = false;
  std::string blend_mode_ = "normal";
  std::optional<VXMBlendChoice> legacy_blend_;
};

}  // namespace vxm::palettes
