// The Word export of a page range: a background job that adds one page at a
// time under the document lock and writes the package at the end.

#include <nlohmann/json.hpp>

#include "models/pdf/pdf_model.h"
#include "models/pdf/pdf_model_internal.h"
#include "pdf/docx/export.h"
#include "platform/core/global_queue.h"
#include "platform/core/main_queue.h"

// Refusals found up front call `completion` at once on the calling thread; the result of a job
// that ran is posted to the main queue. A caller must therefore cope with completion running
// before this method returns. Without a completion nothing is exported, while `progress` may be
// empty.
void VXMPdfModel::exportDocxToURL(const std::string& url, int64_t location, int64_t length, bool detectHeadings,
                                  std::function<void(int64_t, int64_t)> progress,
                                  std::function<void(const nlohmann::json&)> completion) {
  if (!completion) return;
  auto refuse = [&](const char* why) { completion(nlohmann::json{{"ok", false}, {"error", why}}); };
  if (!_doc || !_hold) return refuse("no document");
  int64_t first = 0, last = 0;
  if (!pdfdocx::docx_page_range(location, length, pageCount(), first, last))
    return refuse("the document has no page");
  if (url.empty()) return refuse("the destination path is empty");

  // The job captures a weak pointer so that a long export does not keep a closed model alive.
  std::weak_ptr<VXMPdfModel> weak = weak_from_this();
  platform::GlobalQueue::shared(platform::QualityOfService::utility)
      .async([weak, url, first, last, detectHeadings, progress, completion] {
        // A strong reference to the hold keeps its mutex valid for the loop even if the model goes
        // away between pages.
        std::shared_ptr<VXMPdfDocHold> hold;
        if (std::shared_ptr<VXMPdfModel> self = weak.lock())
          hold = self->_hold;
        else
          return;
        pdfdocx::DocxBuilder builder;
        builder.firstPage = int32_t(first);
        builder.lastPage = int32_t(last);
        builder.detectHeadings = detectHeadings;
        // `first` and `last` are one-based and inclusive, while the loop runs on zero-based
        // indexes: pages 3 to 5 give a total of 3 and indexes 2, 3 and 4.
        const int64_t total = last - first + 1;
        int64_t done = 0;
        for (int64_t index = first - 1; index <= last - 1; ++index) {
          // The model is held only while a page is added; once it is gone the
          // pages collected so far are still packaged.
          std::shared_ptr<VXMPdfModel> self = weak.lock();
          if (!self) break;
          {
            // Taken anew for each page, so other users of the document get their turn during a
            // long export. That is also why the document and its released flag are tested again
            // each time.
            std::lock_guard<std::mutex> lock(hold->mutex);
            if (!hold->doc || hold->released) break;
            const int32_t row = self->vxm_pageIdAtIndex(index);
            // A skipped page does not advance `done`, so the last progress report can stay below
            // the total.
            if (row < 0) continue;
            pdfdocx::vxm_docx_add_page(builder, *hold->doc, row);
            self->vxm_trimParsedPagesLocked();
          }
          ++done;
          if (progress) platform::MainQueue::shared().post([progress, done, total] { progress(done, total); });
        }
        bool ok = false;
        // `ok` stays false both when no package could be built and when writing it failed; the
        // report then supplies the error text, with a general one as fallback.
        if (const std::optional<std::string> bytes = pdfdocx::vxm_docx_package(builder))
          ok = pdfdocx::vxm_docx_write_file(*bytes, url, builder.report);
        const pdfdocx::DocxReport& r = builder.report;
        nlohmann::json result = {{"ok", ok},
                                 {"pages", r.pages},
                                 {"paragraphs", r.paragraphs},
                                 {"words", r.words},
                                 {"headings", r.headings},
                                 {"glyphsWithoutText", r.glyphsWithoutText},
                                 {"imagesSkipped", r.imagesSkipped},
                                 {"pagesWithoutText", r.pagesWithoutText},
                                 {"bytes", r.bytes}};
        if (!ok) result["error"] = r.error.empty() ? std::string("the .docx could not be written") : r.error;
        platform::MainQueue::shared().post([completion, result] { completion(result); });
      });
}
