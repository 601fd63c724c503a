/*
 * Gathers the set-up of the palettes, sidebars and commands into registerPdfUi, which calls one
 * registration function after another and hands the MCP server its services on the way.
 * preparePdfUi is kept apart because it has to run earlier, before the application object exists.
 */
#include "pdfui/pdfui.h"

#include "pdfui/annotations/annotation_palettes.h"
#include "pdfui/compression/export_command.h"
#include "pdfui/docinfo/docinfo_palette.h"
#include "pdfui/bookmarks/bookmarks_view.h"
#include "pdfui/export/image_export_commands.h"
#include "pdfui/export/print_commands.h"
#include "pdfui/export/share_command.h"
#include "pdfui/imports/open_route.h"
#include "pdfui/imports/place_commands.h"
#include "pdfui/pages/pages_ui.h"
#include "pdfui/recognition/docx_export_command.h"
#include "pdfui/recognition/ocr_command.h"
#include "pdfui/redaction/redact_command.h"
#include "pdfui/separations/separations_view.h"
#include "pdfui/signatures/signatures_ui.h"
#include "pdfui/signing/pdf_sign_command.h"
#include "pdfui/stamping/batch_ops_commands.h"
#include "pdfui/tags/tags_view.h"
#include "pdfui/vector_import/vector_import_setup.h"

namespace vxm::pdfui {

void preparePdfUi() { VXMPDFVectorImporter::prepareWebEngine(); }

void registerPdfUi() {
  // The flag is set before the calls below, so a second call returns at once and nothing is
  // registered twice. It has no lock, so callers must stay on one thread.
  static bool registered = false;
  if (registered) return;
  registered = true;
  installMcpServerServices();
  // One line a palette or command family, added by its folder.
  registerPagesUi();
  registerBatchOpsCommands();
  registerRedactCommands();
  registerSignCommands();
  registerOcrCommands();
  registerDocxCommands();
  registerImageExportCommands();
  registerPrintCommands();
  registerShareCommands();
  registerAnnotationPalettes();
  registerCompressedExportCommand();
  registerDocumentInfoPalette();
  registerSeparationsPalette();
  registerBookmarksPalette();
  registerTagsPalette();
  registerOpenRoutes();
  registerPlaceCommands();
  VXMPDFVectorImporter::registerVectorImporter();
  registerSignaturesUi();
}

}  // namespace vxm::pdfui
