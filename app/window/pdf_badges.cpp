#include "app/window/pdf_badges.h"

#include "app/controller/doc_manager.h"
#include "app/window/font_badge.h"
#include "app/window/signature_badge.h"

namespace {

void pdfBadgesFeed(VXMDocManager& c, VXMFontBadgeVM& fonts, VXMSignatureBadgeVM& signatures) {
  fonts.update(c.pdf_badges.substitutedFontsJSON, c.pdf_badges.pageCount);
  signatures.refresh(c.pdf_badges.signatures, c.pdf_badges.fileURL);
}

}  // namespace

VXMPdfBadgeModels vxmPdfBadgeModels(VXMDocManager& controller) {
  std::shared_ptr<void>& slot = controller.attached_models["pdf_badges"];
  if (!slot) {
    auto models = std::make_shared<VXMPdfBadgeModels>();
    models->fonts = std::make_shared<VXMFontBadgeVM>();
    models->signatures = std::make_shared<VXMSignatureBadgeVM>();
    slot = models;
    VXMFontBadgeVM* fonts = models->fonts.get();
    VXMSignatureBadgeVM* signatures = models->signatures.get();
    VXMDocManager* c = &controller;
    QObject::connect(&controller, &VXMDocManager::pdfBadgesChanged, fonts,
                     [c, fonts, signatures] { pdfBadgesFeed(*c, *fonts, *signatures); });
    if (!controller.pdf_badges.substitutedFontsJSON.empty() || controller.pdf_badges.signatures)
      pdfBadgesFeed(controller, *fonts, *signatures);
  }
  return *std::static_pointer_cast<VXMPdfBadgeModels>(slot);
}
