// A PDF palette's view model kept in its document controller's
// attached_models: made on first use, kept for the controller's life, and
// resynced after every change of the PDF model while it lives. Main thread.
#pragma once

#include <memory>

#include "app/controller/doc_manager.h"

namespace vxm::pdfui {

// The model kept under `name`; `make()` makes it when there is none yet, and
// `resync(model)` runs after each change of the PDF model (it decides whether
// the model reads again).
template <class VM, class Make, class Resync>
std::shared_ptr<VM> attachedPdfModel(VXMDocManager& doc, const char* name, Make make, Resync resync) {
  std::shared_ptr<void>& slot = doc.panelState().attached_models[name];
  if (!slot) {
    const std::shared_ptr<VM> vm = make();
    slot = vm;
    doc.panelState().pdf_panel_refreshers.push_back([weak = std::weak_ptr<VM>(vm), resync] {
      if (const std::shared_ptr<VM> model = weak.lock()) resync(*model);
    });
  }
  return std::static_pointer_cast<VM>(slot);
}

}  // namespace vxm::pdfui
