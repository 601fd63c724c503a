// The PDF palettes, sidebars and commands of this folder, registered with the
// palette framework and the document controller.
#pragma once

namespace vxm::pdfui {

// Registers every palette body and command of pdfui/ (once, before a
// document window opens).
void registerPdfUi();

}  // namespace vxm::pdfui
