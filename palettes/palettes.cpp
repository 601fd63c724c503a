#include "palettes/palettes.h"

#include "palettes/colour/colour_picker_panel.h"
#include "palettes/gradient/gradient_palette_view.h"
#include "palettes/layers/layers_view.h"
#include "palettes/objects/object_palettes.h"
#include "palettes/swatches/swatches_palette.h"
#include "palettes/text/text_palette.h"

namespace vxm::palettes {

void registerPaletteBodies() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  // One line a palette, added by the palette's folder.
  installColorPicker();
  registerGradientPalette();
  registerColorsPalette();
  registerAlignPalette();
  registerInfoPalette();
  registerTransparencyPalette();
  registerStrokePalette();
  registerDebugPalette();
  vxm::layers::registerLayersPalette();
  registerTextPalette();
  registerSwatchesPalette();
}

}  // namespace vxm::palettes
