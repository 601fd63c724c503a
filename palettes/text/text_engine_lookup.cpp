/*
 * Resolves the text palettes' engine from the active document afresh at each call and keeps
 * nothing, so a change of document shows at the next call.
 */
#include "palettes/text/text_engine_lookup.h"

#include "app/controller/doc_manager.h"
#include "app/controller/palette_manager.h"
#include "engines/core/editor_engine.h"
#include "engines/native/skia_engine.h"

namespace vxm::palettes {

std::shared_ptr<VXMDocManager> vxmTextActiveDocument() { return VXMPaletteManager::shared().active_doc(); }

std::shared_ptr<VXMEditorEngine> vxmTextEngineOf(const std::shared_ptr<VXMDocManager>& doc) {
  if (!doc) return nullptr;
  if (doc->current_pdf_engine) return doc->current_pdf_engine;
  return doc->current_skia_engine();
}

// No active document needs no test here, since vxmTextEngineOf answers null for null.
std::shared_ptr<VXMEditorEngine> vxmActiveTextEngine() { return vxmTextEngineOf(vxmTextActiveDocument()); }

}  // namespace vxm::palettes
