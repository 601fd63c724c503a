// The refresh rule and the snapshot read that the bookmarks and tags palettes
// share: an unforced refresh acts only for the palettes' active document
// while its palette is on screen; the PDF model's JSON text is made on a
// global queue of utility quality of service (the model locks itself for the
// call) and handed to the main queue, where the view model applies it only
// while it still waits for that read (the revision pair it started with).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

class VXMDocManager;
class VXMPdfControllerCalls;

namespace vxm::pdfui {

// Whether a refresh may go on: always when forced; otherwise only when the
// controller (none counting too) is the palettes' active document and the
// palette of that name is on screen.
bool paletteRefreshAllowed(bool force, const std::shared_ptr<VXMDocManager>& doc, const std::string& palette);

// Runs `read` with the model off the main thread, then `apply` with the text
// in a later main-queue turn. The model goes back to the main thread with the
// text, so a document closed meanwhile is released there.
void readSnapshotOffMain(std::shared_ptr<VXMPdfControllerCalls> model,
                         std::function<std::string(VXMPdfControllerCalls&)> read,
                         std::function<void(std::string text)> apply);

// Starts the view model's read of the revision pair: `loaded_revision` takes
// it, `loading` is set, and the text reaches `applySnapshot` unless another
// read started meanwhile or the view model went.
template <class VM>
void readSnapshotFor(VM& vm, std::shared_ptr<VXMPdfControllerCalls> model, typename VM::RevisionPair revision,
                     std::string (VXMPdfControllerCalls::*read)()) {
  vm.loaded_revision = revision;
  vm.loading = true;
  const std::weak_ptr<VM> weak = vm.weak_from_this();
  readSnapshotOffMain(
      std::move(model), [read](VXMPdfControllerCalls& m) { return (m.*read)(); },
      [weak, revision](std::string text) {
        std::shared_ptr<VM> self = weak.lock();
        if (self && self->loaded_revision == revision) self->applySnapshot(text);
      });
}

}  // namespace vxm::pdfui
