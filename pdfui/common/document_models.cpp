// The document controller's navigation palette models (declared with the
// controller, doc_manager.h): each made on first use with the controller as
// its document, kept for the controller's life, and refreshed after every
// change of the PDF model under its own condition: the plates once they were
// read or the preview is on, the outline and the structure once read.
#include <memory>

#include "app/controller/doc_manager.h"
#include "pdfui/bookmarks/bookmarks_model.h"
#include "pdfui/separations/separations_model.h"
#include "pdfui/tags/tags_model.h"

VXMSeparationsVM& VXMDocManager::svg_separations_vm() {
  if (!separations_vm_made) {
    separations_vm_made = std::make_shared<VXMSeparationsVM>();
    separations_vm_made->doc = weak_from_this();
    pdf_panel_refreshers.push_back([vm = std::weak_ptr<VXMSeparationsVM>(separations_vm_made)] {
      if (std::shared_ptr<VXMSeparationsVM> m = vm.lock()) m->refreshAfterChange();
    });
  }
  return *separations_vm_made;
}

VXMBookmarksVM& VXMDocManager::bookmarks_vm() {
  if (!bookmarks_vm_made) {
    bookmarks_vm_made = std::make_shared<VXMBookmarksVM>();
    bookmarks_vm_made->doc = weak_from_this();
    pdf_panel_refreshers.push_back([vm = std::weak_ptr<VXMBookmarksVM>(bookmarks_vm_made)] {
      std::shared_ptr<VXMBookmarksVM> m = vm.lock();
      if (m && m->loaded_revision != VXMBookmarksVM::kNeverRead) m->refresh(false);
    });
  }
  return *bookmarks_vm_made;
}

VXMTagsVM& VXMDocManager::tags_vm() {
  if (!tags_vm_made) {
    tags_vm_made = std::make_shared<VXMTagsVM>();
    tags_vm_made->doc = weak_from_this();
    pdf_panel_refreshers.push_back([vm = std::weak_ptr<VXMTagsVM>(tags_vm_made)] {
      std::shared_ptr<VXMTagsVM> m = vm.lock();
      if (m && m->loaded_revision != VXMTagsVM::kNeverRead) m->refresh(false);
    });
  }
  return *tags_vm_made;
}
