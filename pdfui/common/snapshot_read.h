// The refresh rule and the snapshot read that the bookmarks and tags palettes
// share (Document Info uses the rule and the off-main read): an unforced refresh acts only for the palettes' active document
// while its palette is on screen; the PDF model's JSON text is made and
// decoded into the palette's records on a global queue of utility quality of
// service (the model locks itself for the call), and the records are handed
// to the main queue, where the view model applies them only while it still
// waits for that read (the revision pair it started with).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/core/global_queue.h"
#include "platform/core/main_queue.h"

class VXMDocManager;
class VXMPdfControllerCalls;

namespace vxm::pdfui {

// Whether a refresh may go on: always when forced; otherwise only when the
// controller (none counting too) is the palettes' active document and the
// palette of that name is on screen.
bool paletteRefreshAllowed(bool force, const std::shared_ptr<VXMDocManager>& doc, const std::string& palette);

// The PDF model a palette's refresh reads, none when the refresh may not go
// on (paletteRefreshAllowed) or the document has no PDF model. `supported`
// tells whether it has one once the refresh may go on; without one the
// palette's `clear` runs.
std::shared_ptr<VXMPdfControllerCalls> paletteRefreshModel(bool force, const std::shared_ptr<VXMDocManager>& doc,
                                                           const std::string& palette, bool& supported,
                                                           const std::function<void()>& clear);

// Whether the controller is there with a PDF model.
bool hasPdfModel(const std::shared_ptr<VXMDocManager>& doc);
// The model's content revision and its `revision` of one snapshot's matter.
std::pair<int64_t, int64_t> snapshotRevisions(const VXMPdfControllerCalls& model,
                                              int64_t (VXMPdfControllerCalls::*revision)() const);

// Runs `read` with the model off the main thread, then `apply` with its
// answer in a later main-queue turn. The model goes back to the main thread
// with the answer, so a document closed meanwhile is released there.
template <class Answer>
void readOffMain(std::shared_ptr<VXMPdfControllerCalls> model, std::function<Answer(VXMPdfControllerCalls&)> read,
                 std::function<void(Answer)> apply) {
  platform::GlobalQueue::shared(platform::QualityOfService::utility)
      .async([model = std::move(model), read = std::move(read), apply = std::move(apply)]() mutable {
        auto answer = std::make_shared<Answer>(read(*model));
        platform::MainQueue::shared().post([model = std::move(model), apply = std::move(apply), answer]() mutable {
          apply(std::move(*answer));
        });
      });
}

// Starts the view model's read of the revision pair: `loaded_revision` takes
// it, `loading` is set, and the snapshot (`read`), decoded off the main thread
// (`VM::decode`), reaches `applyDecoded` unless another read started
// meanwhile or the view model went.
template <class VM>
void readSnapshotFor(VM& vm, std::shared_ptr<VXMPdfControllerCalls> model, typename VM::RevisionPair revision,
                     std::string (VXMPdfControllerCalls::*read)()) {
  using Decoded = decltype(VM::decode(std::string_view()));
  vm.loaded_revision = revision;
  vm.loading = true;
  const std::weak_ptr<VM> weak = vm.weak_from_this();
  readOffMain<Decoded>(
      std::move(model), [read](VXMPdfControllerCalls& m) { return VM::decode((m.*read)()); },
      [weak, revision](Decoded decoded) {
        std::shared_ptr<VM> self = weak.lock();
        if (self && self->loaded_revision == revision) self->applyDecoded(std::move(decoded));
      });
}

}  // namespace vxm::pdfui
