// The palettes of this folder, registered with the palette framework.
#pragma once

namespace vxm::palettes {

// Registers the body of every palette of palettes/ with
// PaletteWindowManager::registerBody (once, before a palette is shown).
void registerPaletteBodies();

}  // namespace vxm::palettes
