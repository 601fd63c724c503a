// The web module's entry point (web_entries.h): the web engine's objects the
// program makes, from the folders that own them.
#include "app/webeditor/web_entries.h"

#include <utility>

#include "export/layered/psd.h"
#include "pdfui/export/web_rasteriser_engine.h"
#include "pdfui/vector_import/vector_importer.h"
#include "services/account/newsletter_signup.h"
#include "services/account/ui/web_sign_in_window.h"
#include "services/ai/ui/transcript_web_view_engine.h"

extern "C" __attribute__((visibility("default"))) const VXMWebEntries* vxm_web_entries() {
  static const VXMWebEntries entries = [] {
    // Before the engine's first profile, which closes the list of schemes.
    vxm::account::registerWebSignInScheme();
    VXMWebEntries e{};
    e.makeTranscriptView = vxm::ai::makeTranscriptWebView;
    e.showTranscriptPage = vxm::ai::showTranscriptWebPage;
    e.setTranscriptOpener = vxm::ai::setTranscriptWebOpener;
    e.makeSignInSession = vxm::account::makeWebSignInSession;
    e.convertPdfPage = VXMPDFVectorImporter::Importer::importPage;
    e.rasteriseSvg = vxm::pdfui::svgToBitmapInWebPage;
    return e;
  }();
  return &entries;
}
