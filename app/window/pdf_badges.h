// The two badge models of a document controller (kept in its
// attached_models), fed from pdf_badges at every PDF boot.
#pragma once

#include <memory>

class VXMDocManager;
class VXMFontBadgeVM;
class VXMSignatureBadgeVM;

struct VXMPdfBadgeModels {
  std::shared_ptr<VXMFontBadgeVM> fonts;
  std::shared_ptr<VXMSignatureBadgeVM> signatures;
};

// Made on first use; a boot that already ran feeds them at once.
VXMPdfBadgeModels vxmPdfBadgeModels(VXMDocManager& controller);
