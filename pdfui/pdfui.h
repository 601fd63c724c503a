// The PDF palettes, sidebars and commands of this folder, registered with the
// palette framework and the document controller.
#pragma once

namespace vxm::pdfui {

// Registers every palette body and command of pdfui/ (once, before a
// document window opens).
void registerPdfUi();
// What must be set before the application object exists (the web engine of
// the PDF vector importer).
void preparePdfUi();
// Hands the MCP server the audio decoder and the signature library (both
// modes: windows and headless).
void installMcpServerServices();

}  // namespace vxm::pdfui
