// The signatures area at launch: the library and the sign walk behind the
// controller's hooks (app/controller/menu_services.h), and the Signatures
// palette's body.
#pragma once

namespace vxm::pdfui {

void registerSignaturesUi();

}  // namespace vxm::pdfui
