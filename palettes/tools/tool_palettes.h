// The vector tool palettes' bodies, registered with the palette framework.
#pragma once

namespace vxm::palettes {

// "Pathfinder": the boolean operations on the selection.
void registerPathfinderPalette();

}  // namespace vxm::palettes
