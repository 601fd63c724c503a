#include "pdfui/pdfui.h"

#include "pdfui/pages/pages_ui.h"

namespace vxm::pdfui {

void registerPdfUi() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  // One line a palette or command family, added by its folder.
  registerPagesUi();
}

}  // namespace vxm::pdfui
