/*
 * Holds the fixed swatch list and forwards a clicked value to the panel delegate, which is asked
 * for anew on each click.
 */
#include "palettes/objects/colors_model.h"

namespace vxm::palettes {

const std::vector<std::string>& VXMColorsPaletteModel::swatches() {
  static const std::vector<std::string> values = {
      "none",    "#000000", "#ffffff", "#7f7f7f", "#c3c3c3",  //
      "#ff0000", "#ff7f00", "#ffff00", "#00ff00", "#00ffff",  //
      "#0000ff", "#7f00ff", "#ff00ff", "#7f0000", "#007f00",  //
      "#00007f", "#7f7f00", "#007f7f", "#7f007f", "#ff7f7f",  //
      "#ffbf7f", "#ffff7f", "#7fff7f", "#7fffff", "#7f7fff",
  };
  return values;
}

void VXMColorsPaletteModel::clickSwatch(const std::string& value) const {
  const std::shared_ptr<SVGInfoPanelVMProtocol> delegate = port_.delegate ? port_.delegate() : nullptr;
  if (!delegate) return;
  // A missing activePaint callback counts as fill, as does any target other than stroke.
  const bool stroke = port_.activePaint && port_.activePaint() == SVGPanelEnumColorType::stroke;
  delegate->svg_set_paint(stroke ? "stroke" : "fill", value);
}

}  // namespace vxm::palettes
