#include "palettes/palettes.h"

#include "palettes/colour/colour_picker_panel.h"

namespace vxm::palettes {

void registerPaletteBodies() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  // One line a palette, added by the palette's folder.
  installColorPicker();
}

}  // namespace vxm::palettes
