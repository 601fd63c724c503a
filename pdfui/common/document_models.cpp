// The navigation palettes' models of a document controller, kept in its
// attached_models: each made on first use with the controller as its
// document, kept for the controller's life, and refreshed after every change
// of the PDF model under its own condition: the plates once they were read or
// the preview is on, the outline and the structure once read.
#include <memory>

#include "app/controller/doc_manager.h"
#include "pdfui/bookmarks/bookmarks_model.h"
#include "pdfui/separations/separations_model.h"
#include "pdfui/tags/tags_model.h"

namespace {

// The model kept under `name`, made by `make` (which also hooks it to the
// resync) when there is none yet.
template <class VM, class Made>
VM& document_model(VXMDocManager& doc, const char* name, Made made) {
  std::shared_ptr<void>& slot = doc.attached_models[name];
  if (!slot) {
    auto vm = std::make_shared<VM>();
    vm->doc = doc.weak_from_this();
    slot = vm;
    made(doc, std::weak_ptr<VM>(vm));
  }
  return *static_cast<VM*>(slot.get());
}

}  // namespace

namespace vxm::pdfui {

VXMSeparationsVM& separationsVM(VXMDocManager& doc) {
  return document_model<VXMSeparationsVM>(doc, "separations", [](VXMDocManager& d, std::weak_ptr<VXMSeparationsVM> vm) {
    d.pdf_panel_refreshers.push_back([vm] {
      if (std::shared_ptr<VXMSeparationsVM> m = vm.lock()) m->refreshAfterChange();
    });
  });
}

VXMBookmarksVM& bookmarksVM(VXMDocManager& doc) {
  return document_model<VXMBookmarksVM>(doc, "bookmarks", [](VXMDocManager& d, std::weak_ptr<VXMBookmarksVM> vm) {
    d.pdf_panel_refreshers.push_back([vm] {
      std::shared_ptr<VXMBookmarksVM> m = vm.lock();
      if (m && m->loaded_revision != VXMBookmarksVM::kNeverRead) m->refresh(false);
    });
  });
}

VXMTagsVM& tagsVM(VXMDocManager& doc) {
  return document_model<VXMTagsVM>(doc, "tags", [](VXMDocManager& d, std::weak_ptr<VXMTagsVM> vm) {
    d.pdf_panel_refreshers.push_back([vm] {
      std::shared_ptr<VXMTagsVM> m = vm.lock();
      if (m && m->loaded_revision != VXMTagsVM::kNeverRead) m->refresh(false);
    });
  });
}

}  // namespace vxm::pdfui
