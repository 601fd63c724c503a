// The annotation palettes and commands registered with the palette
// framework and the document controller: the "Annotations" and "Edit"
// palette bodies, their Window-menu items, the note, stamp and sound
// commands of the Edit menu and the canvas's note opener.
#pragma once

namespace vxm::pdfui {

void registerAnnotationPalettes();

}  // namespace vxm::pdfui
