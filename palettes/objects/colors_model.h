// The Colours palette's model: the 25 fixed swatches ("none", black, white,
// two greys, twenty colours) and the click that paints the active paint
// target (fill or stroke) of the selection with one. Plain C++.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engines/core/info_panel_protocol.h"

namespace vxm::palettes {

class VXMColorsPaletteModel {
 public:
  struct Port {
    std::function<SVGPanelEnumColorType()> activePaint;
    // The active engine's panel side, none without one.
    std::function<std::shared_ptr<SVGInfoPanelVMProtocol>()> delegate;
  };

  explicit VXMColorsPaletteModel(Port port) : port_(std::move(port)) {}

  // Row by row, five to a row.
  static const std::vector<std::string>& swatches();
  // Sends the value to the active target ("stroke" when the stroke is the
  // target, else "fill"); nothing without an engine.
  void clickSwatch(const std::string& value) const;

 private:
  Port port_;
};

}  // namespace vxm::palettes
