/*
 * Decides whether a palette may read the PDF model now, and gives the revision pair that tells
 * whether a new read is needed. An unforced refresh of a hidden palette stops before anything is
 * touched.
 */
#include "pdfui/common/snapshot_read.h"

#include "app/controller/doc_manager.h"
#include "app/controller/palette_manager.h"
#include "models/pdf/pdf_controller_calls.h"

namespace vxm::pdfui {

bool paletteRefreshAllowed(bool force, const std::shared_ptr<VXMDocManager>& doc, const std::string& palette) {
  if (force) return true;
  VXMPaletteManager& palettes = VXMPaletteManager::shared();
  return palettes.active_doc() == doc && palettes.isPaletteVisible(palette);
}

bool hasPdfModel(const std::shared_ptr<VXMDocManager>& doc) { return doc && doc->pdf_model; }

std::pair<int64_t, int64_t> snapshotRevisions(const VXMPdfControllerCalls& model,
                                              int64_t (VXMPdfControllerCalls::*revision)() const) {
  // Content comes first, as in the pair kept from the last read: {4, 2} against {5, 2} means the
  // content moved though the tree's own revision did not.
  return {model.contentRevision(), (model.*revision)()};
}

std::shared_ptr<VXMPdfControllerCalls> paletteRefreshModel(bool force, const std::shared_ptr<VXMDocManager>& doc,
                                                           const std::string& palette, bool& supported,
                                                           const std::function<void()>& clear) {
  // Leaving here keeps `supported` and the palette's records as they were; `clear` runs only once
  // the refresh may go on.
  if (!paletteRefreshAllowed(force, doc, palette)) return nullptr;
  supported = doc && doc->pdf_model;
  if (!supported) clear();
  return supported ? doc->pdf_model : nullptr;
}

}  // namespace vxm::pdfui
