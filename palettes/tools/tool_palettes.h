// The vector tool palettes' bodies, registered with the palette framework.
#pragma once

namespace vxm::palettes {

// "Pathfinder": the boolean operations on the selection.
void registerPathfinderPalette();
// "Pattern": patterns for the selection's fill or stroke.
void registerPatternPalette();
// "Hatch" and "Beta Tools": figures as hatch motifs, the experimental
// switches with the hatch fill controls.
void registerHatchPalettes();
// "Spray": the spray tool's settings; also gives the drawing engine the
// settings of every spray stroke and the store the active document's engine.
void registerSprayPalette();

}  // namespace vxm::palettes
