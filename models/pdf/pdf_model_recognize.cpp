// Text recognition over a page range: a background job that checks and
// records each page under the document lock, reads it without the lock and
// writes its invisible text layer under the lock again.

#include <nlohmann/json.hpp>

#include "models/pdf/pdf_model.h"
#include "models/pdf/pdf_model_internal.h"
#include "pdf/core/doc.h"
#include "pdf/core/history.h"
#include "pdf/stamp/recognize.h"
#include "pdf/stamp/text_layer.h"
#include "platform/core/global_queue.h"
#include "platform/core/main_queue.h"

namespace {

// Words of the recognised lines: runs of bytes other than tab, line feed and space.
int64_t recognized_words(const std::vector<pdfm::RecognizedLine>& lines) {
  int64_t words = 0;
  for (const pdfm::RecognizedLine& line : lines) {
    // Reset for each line, so a word does not run on from one line into the next. "a  b" counts as
    // 2, as a run of blanks starts no word.
    bool in_word = false;
    for (const char c : line.text) {
      const bool blank = c == '\t' || c == '\n' || c == ' ';
      if (!blank && !in_word) ++words;
      in_word = !blank;
    }
  }
  return words;
}

// One step this run recorded: where it stood and the page it changed.
struct RecognizeStep {
  int32_t position = 0;
  int32_t row = -1;
};

// The run's steps are still the newest steps of the history, in order and
// with nothing after them: only then may they become one step.
bool steps_still_on_top(const pdfm::History& h, const std::vector<RecognizeStep>& steps) {
  // The cursor must stand at the end of the history, with no redo steps after it, and right behind
  // the run's last step: a last position of 7 needs a cursor and a step count of 8.
  if (steps.empty() || h.cursor != h.step_count() || h.cursor != steps.back().position + 1) return false;
  for (size_t i = 0; i < steps.size(); ++i) {
    // The positions must follow each other without a gap: three steps ending at 7 have to be 5, 6
    // and 7.
    if (steps[i].position != steps.back().position - int32_t(steps.size() - 1 - i)) return false;
    const pdfm::Step& s = h.steps[size_t(steps[i].position)];
    bool page = false;
    // Positions alone prove little: after an undo another edit can stand at the same place. So the
    // label and the changed page are compared too.
    for (const pdfm::Change& c : s.changes)
      page = page || ((c.kind == pdfm::content_replace || c.kind == pdfm::content_beside) &&
                      c.content_page == steps[i].row);
    if (s.label != "Recognize Text" || !page) return false;
  }
  return true;
}

}  // namespace

void VXMPdfModel::recognizeTextOnPagesFrom(int64_t first, int64_t last,
                                           std::function<void(int64_t, int64_t, int64_t)> progress,
                                           std::function<void(const nlohmann::json&)> completion) {
  // Without a completion there is nobody to tell the result, so no work is started.
  if (!completion) return;
  if (!_doc || !_hold) return completion(nlohmann::json{{"error", "no document"}, {"ok", false}});
  const int64_t count = pageCount();
  // Pages are counted from 1 here, and a last page below 1 means up to the end: 0 and 0 on a
  // document of 10 pages become 1 to 10. These early refusals are answered at once on the calling
  // thread.
  first = std::max<int64_t>(first, 1);
  last = last < 1 ? count : std::min(last, count);
  if (first > last || count == 0) return completion(nlohmann::json{{"error", "no page in range"}, {"ok", false}});

  std::weak_ptr<VXMPdfModel> weak = weak_from_this();
  platform::GlobalQueue::shared(platform::QualityOfService::utility)
      .async([weak, first, last, progress, completion] {
        std::shared_ptr<VXMPdfDocHold> hold;
        // The hold is shared for the whole run, so the mutex and the released flag stay valid even
        // if the model goes away between two pages.
        if (std::shared_ptr<VXMPdfModel> self = weak.lock())
          hold = self->_hold;
        else
          return;
        pdfm::RasterPlan plan;
        plan.resolution = 300;
        plan.pixel_cap = 40000000;
        int64_t pages = 0, lines = 0, words = 0, skipped = 0, withText = 0, firstTextWords = 0;
        std::string firstSkip, error;
        std::vector<int32_t> changed;
        std::vector<RecognizeStep> steps;
        // Keeps the first reason only. It reaches the result only if no page was changed.
        auto note = [&](const std::string& why) {
          if (error.empty()) error = why;
        };
        // The counts are copied when the report is posted, as the loop goes on before the main
        // queue runs it. For pages 3 to 6, finishing page 4 reports 2 of 4.
        auto report = [&](int64_t k) {
          if (progress)
            platform::MainQueue::shared().post(
                [progress, done = k - first + 1, total = last - first + 1, lines] { progress(done, total, lines); });
        };
        for (int64_t k = first; k <= last; ++k) {
          // The model is held strongly just for the locked part of each page, so it can be closed
          // during a long run; the loop then ends and what was counted so far is reported.
          std::shared_ptr<VXMPdfModel> self = weak.lock();
          if (!self) break;
          int32_t row = -1;
          pdfm::PageRaster raster;
          {
            std::lock_guard<std::mutex> lock(hold->mutex);
            if (!hold->doc || hold->released) break;
            // Looked up anew for each page, because the page order may change while the lock is
            // free. `k` counts from 1, the index from 0.
            row = self->vxm_pageIdAtIndex(k - 1);
            if (row < 0) continue;
            std::string why;
            if (!pdfm::recognition_page_eligible(*hold->doc, row, &why)) {
              note(why);
              continue;
            }
            int64_t pageWords = 0;
            // A page that already has text is counted and left as it is, so a second run does not
            // lay another text layer over it.
            if (pdfm::page_text_words(*hold->doc, row, &pageWords)) {
              ++withText;
              if (firstTextWords == 0) firstTextWords = pageWords;
              self->vxm_trimParsedPagesLocked();
              report(k);
              continue;
            }
            const bool recorded = pdfm::rasterize_for_recognition(*hold->doc, row, plan, raster, &why);
            // Done under the same lock, before a failure is handled, so that a long run does not
            // pile up parsed pages.
            self->vxm_trimParsedPagesLocked();
            if (!recorded) {
              note(why);
              continue;
            }
          }
          self.reset();  // the slow part holds neither the lock nor the model
          std::vector<pdfm::RecognizedLine> found;
          std::string why;
          const bool read = pdfm::recognize_page_text(raster, plan, found, &why);
          // Frees the pixels before the text is written and the next page is drawn.
          raster = pdfm::PageRaster{};
          if (!read) {
            note(why);
            continue;
          }
          if (found.empty()) {
            report(k);
            continue;
          }
          pdfm::TextLayerResult r;
          {
            std::lock_guard<std::mutex> lock(hold->mutex);
            // Checked again, because the document may have been released while the page was being
            // read.
            if (!hold->doc || hold->released) break;
            r = pdfm::write_text_layer(*hold->doc, row, found);
            // The cursor stands after the step just written, so that step is at cursor - 1. It
            // must be read under this lock, before another edit can move the cursor.
            if (r.ok && r.lines > 0) {
              const pdfm::History& h = pdfm::Doc::history(*hold->doc);
              steps.push_back({h.cursor - 1, row});
            }
          }
          if (!r.ok) {
            note(r.error);
            continue;
          }
          if (r.lines > 0) {
            changed.push_back(row);
            ++pages;
          }
          // Counts the words of all lines found on the page, including lines the text layer
          // skipped.
          words += recognized_words(found);
          if (firstSkip.empty()) firstSkip = r.first_skip;
          skipped += r.skipped;
          lines += r.lines;
          report(k);
        }
        // A single step needs no merging. If the check fails, the steps stay separate and the
        // user's edits among them are left alone.
        if (steps.size() >= 2) {
          // Merged only while they are still the newest steps: the user may
          // have edited between pages while the lock was free.
          std::lock_guard<std::mutex> lock(hold->mutex);
          if (hold->doc && !hold->released) {
            pdfm::History& h = pdfm::Doc::history(*hold->doc);
            if (steps_still_on_top(h, steps)) h.merge_top(int32_t(steps.size()), "Recognize Text");
          }
        }
        // A run that changed nothing is still ok when no page gave an error, for example when
        // every page already had text.
        nlohmann::json result = {{"pages", pages},         {"lines", lines},
                                 {"words", words},         {"skipped", skipped},
                                 {"pagesWithText", withText}, {"firstTextWords", firstTextWords},
                                 {"ok", pages > 0 || error.empty()}};
        if (!firstSkip.empty()) result["firstSkip"] = firstSkip;
        if (pages == 0 && !error.empty()) result["error"] = error;
        platform::MainQueue::shared().post([weak, completion, result, changed] {
          // The changed pages are announced before the completion runs. If the model is gone, the
          // completion is still called with the result.
          if (std::shared_ptr<VXMPdfModel> self = weak.lock())
            if (!changed.empty()) self->vxm_finishStepOK(true, std::string(), "Recognize Text", changed);
          completion(result);
        });
      });
}
