// The Document Info palette's registration: its body in the palette
// framework (shown from Window ▸ Document Info). Main thread, at launch.
#pragma once

namespace vxm::pdfui {

void registerDocumentInfoPalette();

}  // namespace vxm::pdfui
