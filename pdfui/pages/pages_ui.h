// The page tools of PDF documents, installed once at launch: the pages model
// of every document controller, the pages sidebar's body and the floating
// "Pages" palette, the page dialogs, the organise-pages overlay and the link
// tool's rectangles (app/controller/page_tools.h lists the hooks).
#pragma once

namespace vxm::pdfui {

void registerPagesUi();

}  // namespace vxm::pdfui
