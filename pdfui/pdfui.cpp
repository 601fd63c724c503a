#include "pdfui/pdfui.h"

namespace vxm::pdfui {

void registerPdfUi() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  // One line a palette or command family, added by its folder.
}

}  // namespace vxm::pdfui
