// Redaction through the model: a world rectangle or the text selection
// redacted at once, or marked for a later redaction; the marks counted,
// applied and removed. Every call is one step or none: a call over several
// pages that is refused on one of them takes back what it did on the others
// and gives the user's redo steps back.
#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>

#include "models/pdf/pdf_model.h"
#include "models/pdf/pdf_model_internal.h"
#include "pdf/core/doc.h"
#include "pdf/edit/verify.h"
#include "pdf/redact/marks.h"
#include "pdf/redact/redact.h"
#include "platform/tolvendi/logger.h"
#include "platform/tolvendi/utf8.h"

namespace {

// Text from the document or the redaction code goes out only as valid UTF-8; anything else becomes
// empty, which vxm_redactError replaces with its general sentence.
std::string redact_utf8_or_empty(const std::string& text) {
  return tolvendi::utf8::valid(text) ? text : std::string();
}

bool redact_finite_rect(const pdfp::LayoutRect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

void redact_set_error(VXMPdfModelError* error, const std::string& reason) {
  if (error) *error = VXMPdfModel::vxm_redactError(reason);
}

// Keeps the order in which the pages were first touched and lists a page once, even when several
// marks or bands name it.
void redact_add_once(std::vector<int32_t>& ids, int32_t id) {
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

// The steps a call over several pages records, with the user's redo steps
// set aside meanwhile: a refusal takes the call's steps out and gives the
// redo steps (and a saved mark among them) back, with the document's
// redacted flag as it was (nothing stays redacted); success merges the steps.
class RedactCallSteps {
 public:
  // The document lock must be held for the object's whole life. The members are set in the order
  // they are declared, so the redo steps are set aside before the cursor is read as the base.
  explicit RedactCallSteps(pdfm::Doc& doc)
      : doc_(doc), history_(pdfm::Doc::history(doc)), tail_(pdfw::detach_redo_tail(history_)),
        base_(history_.cursor), redacted_(doc.redacted) {}
  // Covers each way out that settled nothing, an exception included: the call's steps are taken
  // back.
  ~RedactCallSteps() {
    if (!settled_) roll_back();
  }
  RedactCallSteps(const RedactCallSteps&) = delete;
  RedactCallSteps& operator=(const RedactCallSteps&) = delete;

  int32_t made() const { return history_.cursor - base_; }
  void roll_back() {
    // The order matters: the call's own steps go first, so that the redo steps return to the
    // history as it stood when they were set aside.
    pdfw::remove_steps_after(doc_, history_, base_);
    pdfw::restore_redo_tail(history_, std::move(tail_));
    doc_.redacted = redacted_;
    settled_ = true;
  }
  // Keeps the call's steps, as one step with the label when there are
  // several; the user's redo steps are gone, as after any new step.
  void keep(const std::string& label) {
    // A single step keeps the label it was recorded with; only two or more are merged under the
    // given one.
    if (made() >= 2) history_.merge_top(made(), label);
    settled_ = true;
  }

 private:
  pdfm::Doc& doc_;
  pdfm::History& history_;
  pdfw::RedoTail tail_;
  int32_t base_;
  bool redacted_;
  bool settled_ = false;
};

// The user-space line boxes of a glyph range with positive width and height.
std::vector<pdfm::RedactBox> redact_line_boxes(const vxm_pdftext::GlyphTable& table, VXMGlyphRange range) {
  std::vector<pdfm::RedactBox> boxes;
  // The last glyph is location + length - 1, which for an empty range would lie before its start.
  if (range.length == 0) return boxes;
  for (const std::array<double, 4>& b :
       vxm_pdftext::glyph_highlight_boxes(table, range.location, range.location + range.length - 1)) {
    // The corners may come in either order, so they are sorted before the size is tested.
    const pdfm::RedactBox n{std::min(b[0], b[2]), std::min(b[1], b[3]), std::max(b[0], b[2]), std::max(b[1], b[3])};
    if (n.x1 - n.x0 > 0 && n.y1 - n.y0 > 0) boxes.push_back(n);
  }
  return boxes;
}

// The page ids a band index names: every band's (negative index) or the
// band's; none for an index past the bands.
std::optional<std::vector<int32_t>> redact_pages(const std::vector<pdfp::PageBand>& bands, int64_t index) {
  std::vector<int32_t> pages;
  // An index past the end gives no value, which callers treat as "no such page"; an empty list
  // means that the page exists but carries no page id.
  if (index >= int64_t(bands.size())) return std::nullopt;
  for (size_t i = 0; i < bands.size(); ++i)
    if ((index < 0 || int64_t(i) == index) && bands[i].page_id >= 0) pages.push_back(bands[i].page_id);
  return pages;
}

// One page's part of the selection, noted before any page is changed.
struct RedactSelectionEntry {
  int64_t band = -1;
  VXMGlyphRange range;
};

}  // namespace

VXMPdfRedactionReport vxm_redaction_report(const pdfm::RedactReport& r) {
  VXMPdfRedactionReport out;
  out.boxes = r.boxes;
  out.glyphs = r.glyphs;
  out.showsRewritten = r.showsRewritten;
  out.showsRemoved = r.showsRemoved;
  out.paths = r.paths;
  out.images = r.images;
  out.inlineImages = r.inlineImages;
  out.forms = r.forms;
  out.annotations = r.annotations;
  out.pathsKept = r.pathsKept;
  out.annotationsKept = r.annotationsKept;
  out.shadingsKept = r.shadingsKept;
  out.summary = redact_utf8_or_empty(pdfm::redact_summary(r));
  for (const std::string& note : r.notes) out.notes.push_back(redact_utf8_or_empty(note));
  return out;
}

// Adds one page's counts to the running report. ok and label are taken from the latest page, so
// callers merge only pages that succeeded. A note that several pages share is listed once.
void vxm_merge_redaction_report(pdfm::RedactReport& running, const pdfm::RedactReport& page) {
  running.ok = page.ok;
  running.label = page.label;
  running.boxes += page.boxes;
  running.glyphs += page.glyphs;
  running.showsRewritten += page.showsRewritten;
  running.showsRemoved += page.showsRemoved;
  running.paths += page.paths;
  running.pathsKept += page.pathsKept;
  running.images += page.images;
  running.inlineImages += page.inlineImages;
  running.forms += page.forms;
  running.shadingsKept += page.shadingsKept;
  running.annotations += page.annotations;
  running.annotationsKept += page.annotationsKept;
  for (const std::string& note : page.notes)
    if (std::find(running.notes.begin(), running.notes.end(), note) == running.notes.end())
      running.notes.push_back(note);
}

// The fixed second sentence says the document is unchanged, so a call over several pages has to
// roll its steps back before it reports an error through here.
VXMPdfModelError VXMPdfModel::vxm_redactError(const std::string& reason) {
  const std::string text = redact_utf8_or_empty(reason);
  return vxm_pdf_model_error(kVXMPdfErrorRedaction, text.empty() ? "pdf: the redaction was refused." : text,
                             "Nothing was removed \u2014 the document is unchanged.");
}

bool VXMPdfModel::canRedactPageIndex(int64_t pageIndex) const {
  if (!_doc || !_hold) return false;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  const int32_t pageId = vxm_pageIdAtIndex(pageIndex);
  return pageId >= 0 && pdfm::redaction_page_eligible(*_doc, pageId);
}

bool VXMPdfModel::hasRedaction() const {
  if (!_doc || !_hold) return false;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  return _doc->redacted;
}

// Turns a world rectangle into an upright box in the page's user space, with the lock already
// held. All four corners are converted because the page may be turned: on a page rotated by 90
// degrees, a rectangle 100 wide and 20 high becomes a box 20 wide and 100 high, at a scale of 1.
bool VXMPdfModel::vxm_redactBoxLocked(const pdfp::LayoutRect& r, int64_t pageIndex, pdfm::RedactBox* box) const {
  const double corners[4][2] = {
      {r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (int i = 0; i < 4; ++i) {
    double ux = 0, uy = 0;
    if (!vxm_worldToUserLocked(pageIndex, corners[i][0], corners[i][1], &ux, &uy)) return false;
    // The first corner sets all four limits, so the starting zeros do not stretch the box towards
    // the origin.
    if (i == 0 || ux < x0) x0 = ux;
    if (i == 0 || uy < y0) y0 = uy;
    if (i == 0 || ux > x1) x1 = ux;
    if (i == 0 || uy > y1) y1 = uy;
  }
  if (box) *box = {x0, y0, x1, y1};
  return true;
}

// Checks the input, converts the rectangle and runs `call` under the document lock. A result of -1
// means that `call` did not run and the error is set; a refusal inside `call` has to be carried
// out by its own captured result. `call` must not lock the document again, as the mutex is not
// recursive.
int32_t VXMPdfModel::vxm_redactOnRect(const pdfp::LayoutRect& worldRect, int64_t pageIndex, VXMPdfModelError* error,
                                      const std::function<void(int32_t pageId, const pdfm::RedactBox& box)>& call) {
  if (!_doc || !_hold) {
    redact_set_error(error, "no open document");
    return -1;
  }
  if (!redact_finite_rect(worldRect)) {
    // An empty reason makes vxm_redactError use its general sentence.
    redact_set_error(error, "");
    return -1;
  }
  std::lock_guard<std::mutex> lock(_hold->mutex);
  if (pageIndex < 0 || pageIndex >= int64_t(_bands.size())) {
    redact_set_error(error, "no such page");
    return -1;
  }
  pdfm::RedactBox box;
  if (!vxm_redactBoxLocked(worldRect, pageIndex, &box)) {
    redact_set_error(error, "the page's placement matrix is not invertible");
    return -1;
  }
  const int32_t pageId = _bands[size_t(pageIndex)].page_id;
  call(pageId, box);
  return pageId;
}

// Runs `page` on each selected page as all or nothing. `page` answers an empty string for success
// or the reason for its refusal. An empty list means that no step was kept, with the cause in
// `reason`. The caller must have checked that a document is open.
std::vector<int32_t> VXMPdfModel::vxm_redactSelectionPages(
    const std::string& label, const char* outcome,
    const std::function<std::string(int32_t pageId, const std::vector<pdfm::RedactBox>& boxes)>& page,
    std::string* reason) {
  reason->clear();
  const int64_t first = textSelectionFirstPage(), last = textSelectionLastPage();
  std::vector<RedactSelectionEntry> entries;
  // A negative first page means there is no selection, and the loop does not start.
  for (int64_t p = first; first >= 0 && p <= last; ++p) {
    const VXMGlyphRange range = textSelectionGlyphRangeForPageIndex(p);
    if (range.length != 0) entries.push_back({p, range});
  }
  if (entries.empty()) {
    *reason = "no text is selected";
    return {};
  }
  std::vector<int32_t> touched;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  // Declared after the lock, so it is destroyed before it: a rollback in the destructor still runs
  // with the document locked.
  RedactCallSteps steps(*_doc);
  for (const RedactSelectionEntry& e : entries) {
    // Selected text that cannot be found on its page refuses the whole
    // call: passing over it would report success and leave it in the file.
    const vxm_pdftext::GlyphTable* table = e.band < int64_t(_bands.size()) ? vxm_glyphTableLocked(e.band) : nullptr;
    const std::vector<pdfm::RedactBox> boxes =
        table && !table->glyphs.empty() ? redact_line_boxes(*table, e.range) : std::vector<pdfm::RedactBox>{};
    if (boxes.empty()) {
      *reason = "pdf: the selected text on page " + std::to_string(e.band + 1) + " cannot be located, so " + outcome;
      break;
    }
    const int32_t pageId = _bands[size_t(e.band)].page_id;
    *reason = page(pageId, boxes);
    // Leaves the loop with the reason set, which sends the pages already done to the rollback
    // below.
    if (!reason->empty()) break;
    redact_add_once(touched, pageId);
  }
  // Pages that succeeded without recording a step are no success either: the redo steps are put
  // back and the list comes back empty.
  if (reason->empty() && steps.made() > 0) {
    steps.keep(label);
    return touched;
  }
  steps.roll_back();
  return {};
}

std::optional<VXMPdfRedactionReport> VXMPdfModel::redactRect(const pdfp::LayoutRect& worldRect, int64_t pageIndex,
                                                             double red, double green, double blue,
                                                             VXMPdfModelError* error) {
  pdfm::RedactReport report;
  const int32_t pageId =
      vxm_redactOnRect(worldRect, pageIndex, error, [&](int32_t id, const pdfm::RedactBox& box) {
        report = pdfm::redact_rect(*_doc, id, box, red, green, blue);
      });
  // Two failures are told apart: below zero the redaction did not run and the error is already
  // set, while a report that is not ok is the redaction's own refusal.
  if (pageId < 0) return std::nullopt;
  if (!report.ok) {
    tolvendi::ALog.log_warn("PDF CO-961: redaction refused \u2014 " + report.error);
    redact_set_error(error, report.error);
    return std::nullopt;
  }
  // Reached after vxm_redactOnRect has returned and so released the document lock.
  vxm_finishStepOK(true, "", report.label, {pageId});
  return vxm_redaction_report(report);
}

std::optional<VXMPdfRedactionReport> VXMPdfModel::redactTextSelectionWithRed(double red, double green, double blue,
                                                                           VXMPdfModelError* error) {
  if (!_doc || !_hold) {
    redact_set_error(error, "no open document");
    return std::nullopt;
  }
  pdfm::RedactReport running;
  std::string reason;
  const std::vector<int32_t> touched = vxm_redactSelectionPages(
      "Redact", "nothing was redacted",
      [&](int32_t pageId, const std::vector<pdfm::RedactBox>& boxes) {
        const pdfm::RedactReport page = pdfm::redact(*_doc, pageId, boxes, red, green, blue);
        // If a later page is refused, these totals are never returned: the pages come back empty
        // and the call answers with the error.
        if (page.ok) vxm_merge_redaction_report(running, page);
        return page.ok ? std::string() : page.error;
      },
      &reason);
  if (touched.empty()) {
    // Having nothing selected is an ordinary case and is not logged as a refusal, though the
    // caller still gets the error.
    if (reason != "no text is selected") tolvendi::ALog.log_warn("PDF CO-961: redaction refused \u2014 " + reason);
    redact_set_error(error, reason);
    return std::nullopt;
  }
  vxm_finishStepOK(true, "", "Redact", touched);
  return vxm_redaction_report(running);
}

std::optional<VXMPdfRedactionMarks> VXMPdfModel::markRedactionRect(const pdfp::LayoutRect& worldRect,
                                                                   int64_t pageIndex, VXMPdfModelError* error) {
  pdfm::RedactMarkResult result;
  const int32_t pageId =
      vxm_redactOnRect(worldRect, pageIndex, error, [&](int32_t id, const pdfm::RedactBox& box) {
        // The mark is only recorded here; the content under it stays until
        // applyRedactionsOnPageIndex runs.
        result = pdfm::add_redaction_mark(*_doc, id, {box}, 0, 0, 0, "");
      });
  if (pageId < 0) return std::nullopt;
  if (!result.ok) {
    tolvendi::ALog.log_warn("PDF CO-1203: mark refused \u2014 " + result.error);
    redact_set_error(error, result.error);
    return std::nullopt;
  }
  vxm_finishStepOK(true, "", result.label, {pageId});
  VXMPdfRedactionMarks marks;
  marks.marks = 1;
  marks.objNum = result.objNum;
  marks.page = pageIndex;
  return marks;
}

std::optional<VXMPdfRedactionMarks> VXMPdfModel::markRedactionTextSelectionWithError(VXMPdfModelError* error) {
  if (!_doc || !_hold) {
    redact_set_error(error, "no open document");
    return std::nullopt;
  }
  int64_t count = 0;
  std::string reason;
  const std::vector<int32_t> touched = vxm_redactSelectionPages(
      "Mark for Redaction", "nothing was marked",
      [&](int32_t pageId, const std::vector<pdfm::RedactBox>& boxes) {
        const pdfm::RedactMarkResult r = pdfm::add_redaction_mark(*_doc, pageId, boxes, 0, 0, 0, "");
        // Adds 1 for each page marked, not for each line: a selection of ten lines over two pages
        // counts 2.
        count += r.ok;
        return r.ok ? std::string() : r.error;
      },
      &reason);
  if (touched.empty()) {
    // Covers the case where no page gave a reason but no step was recorded either.
    if (reason.empty()) reason = "pdf: no text is selected";
    if (reason != "no text is selected") tolvendi::ALog.log_warn("PDF CO-1203: mark refused \u2014 " + reason);
    redact_set_error(error, reason);
    return std::nullopt;
  }
  vxm_finishStepOK(true, "", "Mark for Redaction", touched);
  VXMPdfRedactionMarks marks;
  marks.marks = count;
  return marks;
}

// Read from the document on each call, so undo and redo need no counter kept in step.
int64_t VXMPdfModel::redactionMarkCount() const {
  if (!_doc || !_hold) return 0;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  int64_t n = 0;
  for (const pdfp::PageBand& band : _bands)
    if (band.page_id >= 0) n += int64_t(pdfm::list_redaction_marks(*_doc, band.page_id).size());
  return n;
}

// A negative index applies the marks of every page, otherwise those of one page. Either all marked
// pages are redacted as one step, or none is.
std::optional<VXMPdfRedactionReport> VXMPdfModel::applyRedactionsOnPageIndex(int64_t pageIndex,
                                                                           VXMPdfModelError* error) {
  if (!_doc || !_hold) {
    redact_set_error(error, "no open document");
    return std::nullopt;
  }
  pdfm::RedactReport running;
  std::vector<int32_t> applied;
  std::string reason;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    const std::optional<std::vector<int32_t>> pages = redact_pages(_bands, pageIndex);
    if (!pages) {
      redact_set_error(error, "no such page");
      return std::nullopt;
    }
    RedactCallSteps steps(*_doc);
    for (int32_t pageId : *pages) {
      // Pages without marks are passed over, so they cannot cause a refusal.
      if (pdfm::list_redaction_marks(*_doc, pageId).empty()) continue;
      const pdfm::RedactReport page = pdfm::apply_redaction_marks(*_doc, pageId);
      if (!page.ok) {
        reason = page.error;
        break;
      }
      vxm_merge_redaction_report(running, page);
      redact_add_once(applied, pageId);
    }
    if (reason.empty() && steps.made() > 0) {
      steps.keep("Apply Redactions");
    } else {
      // Also taken when there was no mark at all: the user's redo steps were set aside when
      // `steps` was made and have to come back.
      steps.roll_back();
      // The list decides the outcome below; emptied, it leads to the error instead of announcing
      // pages that were rolled back.
      applied.clear();
    }
  }
  if (applied.empty()) {
    if (reason.empty()) reason = "pdf: there are no redaction marks to apply";
    tolvendi::ALog.log_warn("PDF CO-1203: apply refused \u2014 " + reason);
    redact_set_error(error, reason);
    return std::nullopt;
  }
  vxm_finishStepOK(true, "", "Apply Redactions", applied);
  return vxm_redaction_report(running);
}

// A negative index means every page. Unlike applying, this is not all or nothing: a mark that
// cannot be removed is logged and the others still go. The answer is the number removed, 0 also
// for an unknown page.
int64_t VXMPdfModel::removeRedactionMarksOnPageIndex(int64_t pageIndex) {
  if (!_doc || !_hold) return 0;
  int64_t removed = 0;
  std::vector<int32_t> touched;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    const std::optional<std::vector<int32_t>> pages = redact_pages(_bands, pageIndex);
    if (!pages) return 0;
    for (int32_t pageId : *pages) {
      for (const pdfm::RedactMark& mark : pdfm::list_redaction_marks(*_doc, pageId)) {
        std::string why;
        if (pdfm::remove_redaction_mark(*_doc, pageId, mark, &why)) {
          ++removed;
          redact_add_once(touched, pageId);
        } else {
          tolvendi::ALog.log_warn("PDF CO-1203: could not remove a mark \u2014 " + why);
        }
      }
    }
    // Each removal counts as one step, and the lock has been held since the first, so the newest
    // `removed` steps are the ones made here. They become one, so a single undo brings all the
    // marks back.
    if (removed >= 2) pdfm::Doc::history(*_doc).merge_top(int32_t(removed), "Remove Redaction Marks");
  }
  // Runs after the lock is released, and not at all when nothing was removed, so an empty call
  // announces no step.
  if (removed > 0) vxm_finishStepOK(true, "", "Remove Redaction Marks", touched);
  return removed;
}
