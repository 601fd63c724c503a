// The object palettes' bodies, each registered with the palette framework
// under its catalogue name: "Colors", "Align", "Info", "Transparency",
// "Stroke" (each a root over the active document's selection) and "Debug"
// (the shared debug log). Main thread, before a palette is first shown.
#pragma once

namespace vxm::palettes {

void registerColorsPalette();
void registerAlignPalette();
void registerInfoPalette();
void registerTransparencyPalette();
void registerStrokePalette();
void registerDebugPalette();

}  // namespace vxm::palettes
