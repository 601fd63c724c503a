// The navigation palettes' models of a document controller, kept in its
// attached_models: each made on first use with the controller as its
// document, kept for the controller's life, and refreshed after every change
// of the PDF model under its own condition: the plates once they were read or
// the preview is on, the outline and the structure once read.
#include <memory>

#include "app/controller/doc_manager.h"
#include "pdfui/bookmarks/bookmarks_model.h"
#include "pdfui/common/attached_model.h"
#include "pdfui/separations/separations_model.h"
#include "pdfui/tags/tags_model.h"

namespace {

// A new model of the controller's document.
template <class VM>
auto document_model(VXMDocManager& doc) {
  return [&doc] {
    auto vm = std::make_shared<VM>();
    vm->doc = doc.weak_from_this();
    return vm;
  };
}

}  // namespace

namespace vxm::pdfui {

VXMSeparationsVM& separationsVM(VXMDocManager& doc) {
  return *attachedPdfModel<VXMSeparationsVM>(doc, "separations", document_model<VXMSeparationsVM>(doc),
                                             [](VXMSeparationsVM& m) { m.refreshAfterChange(); });
}

VXMBookmarksVM& bookmarksVM(VXMDocManager& doc) {
  return *attachedPdfModel<VXMBookmarksVM>(doc, "bookmarks", document_model<VXMBookmarksVM>(doc),
                                           [](VXMBookmarksVM& m) {
                                             if (m.loaded_revision != VXMBookmarksVM::kNeverRead) m.refresh(false);
                                           });
}

VXMTagsVM& tagsVM(VXMDocManager& doc) {
  return *attachedPdfModel<VXMTagsVM>(doc, "tags", document_model<VXMTagsVM>(doc), [](VXMTagsVM& m) {
    if (m.loaded_revision != VXMTagsVM::kNeverRead) m.refresh(false);
  });
}

}  // namespace vxm::pdfui
