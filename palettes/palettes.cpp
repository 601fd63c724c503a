#include "palettes/palettes.h"

namespace vxm::palettes {

void registerPaletteBodies() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  // One line a palette, added by the palette's folder.
}

}  // namespace vxm::palettes
