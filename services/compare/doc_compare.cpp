/*
 * Compares two PDF documents, side a_ being the old one and b_ the new one. open() loads both
 * models and their page boxes, and everything after it indexes pages through those boxes. The text
 * comparison reads all words of both sides, aligns the pages, then diffs each aligned pair and
 * maps the differing words back to rectangles on the page. The visual comparison needs no text: it
 * renders one page of each side at the runner's scale and diffs the pixels. Failures come back as
 * null, false or a failure reason, while exceptions from the helper threads are carried over to
 * the caller.
 */
#include "services/compare/doc_compare.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>

#include "models/pdf/pdf_model.h"
#include "services/compare/raster.h"

namespace {

constexpr uint64_t kWordDiffCells = 4000000;

VXMEngineError compareError(long code, const char* message) { return {kVXMDocCompareErrorDomain, code, message}; }

std::shared_ptr<VXMPdfModel> openModel(const std::string& data, const std::optional<std::string>& password,
                                       long fallbackCode, const char* fallback, VXMEngineError* error) {
  // The code is cleared first so that a failure the model did not describe can be told apart: code
  // 0 with an empty description gives the fallback error.
  VXMPdfModelError failure;
  failure.code = 0;
  std::shared_ptr<VXMPdfModel> model = password ? VXMPdfModel::initWithData(data, *password, &failure)
                                                : VXMPdfModel::initWithData(data, &failure);
  if (model) return model;
  if (error) {
    // The model's own error goes to the caller unchanged.
    *error = failure.code != 0 || !failure.description.empty()
                 ? VXMEngineError{failure.domain, failure.code, failure.description}
                 : compareError(fallbackCode, fallback);
  }
  return nullptr;
}

// Brings an angle into 0 to 359. The % operator keeps the sign, so -90 stays -90 and needs the
// added 360 to become 270; 450 gives 90, and 360 equals 0.
int64_t upright(int64_t degrees) {
  int64_t r = degrees % 360;
  return r < 0 ? r + 360 : r;
}

}  // namespace

// An empty note means the geometry is unchanged, and fillGeometry relies on that. Sizes must
// differ by more than half a point to count. A page going from 595×842 to 842×595 and from 0 to 90
// degrees gives "page size 595×842 pt → 842×595 pt, rotation 0° → 90°".
std::string vxm_dc_geometry_note(double oldW, double oldH, int64_t oldRotation, double newW, double newH,
                                 int64_t newRotation) {
  const bool resized = std::fabs(oldW - newW) > 0.5 || std::fabs(oldH - newH) > 0.5;
  const int64_t ro = upright(oldRotation), rn = upright(newRotation);
  std::string note;
  char buf[160];
  if (resized) {
    std::snprintf(buf, sizeof buf, "page size %.0f\u00D7%.0f pt \u2192 %.0f\u00D7%.0f pt", oldW, oldH, newW, newH);
    note = buf;
  }
  if (ro != rn) {
    std::snprintf(buf, sizeof buf, "rotation %lld\u00B0 \u2192 %lld\u00B0", static_cast<long long>(ro),
                  static_cast<long long>(rn));
    if (!note.empty()) note += ", ";
    note += buf;
  }
  return note;
}

std::unique_ptr<VXMDocCompareRunner> VXMDocCompareRunner::open(const std::string& oldData,
                                                               const std::optional<std::string>& oldPassword,
                                                               const std::string& newData,
                                                               const std::optional<std::string>& newPassword,
                                                               double scale, VXMEngineError* error) {
  if (oldData.empty() || newData.empty()) {
    if (error) *error = compareError(1, "There are no PDF bytes to compare.");
    return nullptr;
  }
  std::unique_ptr<VXMDocCompareRunner> runner(new VXMDocCompareRunner());
  // Zero, a negative number or NaN fails the test and becomes 2.0; other values are held to the
  // range, so 0.1 gives 0.25 and 20 gives 8.
  runner->scale_ = std::clamp(scale > 0 ? scale : 2.0, 0.25, 8.0);
  // Both documents open at once; this document's error comes first.
  VXMEngineError oldError, newError;
  std::exception_ptr newFailure;
  // The helper writes only b_, newError and newFailure, which this thread leaves alone until the
  // join. An exception must not leave the thread's function, as that would end the process, so it
  // is kept and thrown again below.
  std::thread other([&] {
    try {
      runner->b_.model = openModel(newData, newPassword, 3, "The other document could not be opened.", &newError);
    } catch (...) {
      newFailure = std::current_exception();
    }
  });
  try {
    runner->a_.model = openModel(oldData, oldPassword, 2, "This document could not be opened for comparison.", &oldError);
  } catch (...) {
    // The helper refers to locals of this call, and destroying a thread that was not joined ends
    // the process, so it is joined before the exception goes on.
    other.join();
    throw;
  }
  other.join();
  if (!runner->a_.model) {
    if (error) *error = oldError;
    return nullptr;
  }
  if (newFailure) std::rethrow_exception(newFailure);
  if (!runner->b_.model) {
    if (error) *error = newError;
    return nullptr;
  }
  loadBoxes(runner->a_);
  loadBoxes(runner->b_);
  // One document without pages is accepted; only two empty ones are refused.
  if (runner->a_.boxes.empty() && runner->b_.boxes.empty()) {
    if (error) *error = compareError(4, "Neither document has a page to compare.");
    return nullptr;
  }
  return runner;
}

VXMDocCompareRunner::~VXMDocCompareRunner() = default;

// Fills one box per page, in page order, so a page index is also an index into boxes. The corners
// x and y place the page among the others in the model's coordinates. Without a list the side
// simply has no boxes.
void VXMDocCompareRunner::loadBoxes(Side& side) {
  side.boxes.clear();
  const std::shared_ptr<const std::vector<VXMPdfPageChromeEntry>> chrome = side.model->pageChromeList();
  if (!chrome) return;
  for (const VXMPdfPageChromeEntry& e : *chrome) side.boxes.push_back({e.x, e.y, e.w, e.h});
}

// Both indices must name existing pages; compareTextWithProgress calls this only for rows that
// have a page on each side.
void VXMDocCompareRunner::fillGeometry(VXMDocComparePage& page) {
  const PageBox& o = a_.boxes[size_t(page.oldPageIndex)];
  const PageBox& n = b_.boxes[size_t(page.newPageIndex)];
  page.geometryNote = vxm_dc_geometry_note(o.w, o.h, a_.model->pageRotationForPageIndex(page.oldPageIndex), n.w, n.h,
                                           b_.model->pageRotationForPageIndex(page.newPageIndex));
  page.geometryChanged = !page.geometryNote.empty();
}

// Turns the diff's word ranges into changes with text, glyph range and rectangles. Kind 0 is
// skipped, kind 2 is looked up on the new side, and other kinds on the old side. An approximate
// diff yields no changes, though its word counts are still used by the caller. The texts of both
// sides must have been read before.
std::vector<VXMDocCompareChangeRef> VXMDocCompareRunner::changesFor(const pdfcmp::WordDiff& diff, int64_t oldPage,
                                                                    int64_t newPage) {
  std::vector<VXMDocCompareChangeRef> changes;
  if (diff.approximate) return changes;
  for (const pdfcmp::DiffOp& op : diff.ops) {
    if (op.kind == 0) continue;
    const bool insertion = op.kind == 2;
    Side& side = insertion ? b_ : a_;
    const int64_t page = insertion ? newPage : oldPage;
    const int32_t start = insertion ? op.newStart : op.oldStart, end = insertion ? op.newEnd : op.oldEnd;
    const std::vector<pdfcmp::Word>& words = side.text[size_t(page)].words;
    // The range is half open, so end may equal the word count. Empty or out-of-range ones are
    // dropped before words[end - 1] is touched.
    if (start < 0 || end <= start || size_t(end) > words.size()) continue;
    std::string text;
    for (int32_t i = start; i < end; ++i) {
      if (i > start) text += ' ';
      text += words[size_t(i)].raw;
    }
    const int32_t first = words[size_t(start)].firstGlyph, last = words[size_t(end - 1)].lastGlyph;
    // The length below is unsigned, and a reversed range would wrap to a huge number. Glyphs 20 to
    // 31 give location 20 and length 12.
    if (last < first) continue;
    auto change = std::make_shared<VXMDocCompareChange>();
    change->insertion = insertion;
    change->text = std::move(text);
    change->pageIndex = page;
    change->location = uint64_t(first);
    change->length = uint64_t(last - first + 1);
    const PageBox& box = side.boxes[size_t(page)];
    // Rectangles come in the same coordinates as the boxes; taking off the page's corner makes
    // them relative to the page. With box.y at 800, a rectangle at y 850 lands at 50.
    for (const pdfp::LayoutRect& r : side.model->highlightRectsForPageIndex(page, {change->location, change->length}))
      change->rectsInPage.push_back({r.x - box.x, r.y - box.y, r.width, r.height});
    changes.push_back(std::move(change));
  }
  return changes;
}

bool VXMDocCompareRunner::readBothTexts(const Progress& progress) {
  // The two documents are read at once, the other one on a helper thread:
  // each side has a model of its own, which serialises its own access.
  // Progress goes out on the calling thread only, one call a page in order,
  // as if the pages were read one after the other.
  const int64_t total = oldPageCount() + newPageCount();
  // Guards done, helperDone and stop. helperFailure needs no lock because it is read only after
  // the join.
  std::mutex mutex;
  std::condition_variable changed;
  int64_t done = 0;
  bool helperDone = false, stop = false;
  std::exception_ptr helperFailure;
  auto read = [&](Side& side) {
    side.text.clear();
    side.text.reserve(side.boxes.size());
    for (int64_t i = 0; i < int64_t(side.boxes.size()); ++i) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (stop) return;
      }
      // The page is read outside the lock, so the two sides do not wait for each other.
      pdfcmp::PageText text = vxm_dc_page_text(*side.model, i);
      side.text.push_back(std::move(text));
      std::lock_guard<std::mutex> lock(mutex);
      ++done;
      changed.notify_all();
    }
  };
  std::thread helper([&] {
    try {
      read(b_);
    } catch (...) {
      helperFailure = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex);
    // Set after a failure as well; the calling thread would otherwise wait for pages that never
    // come.
    helperDone = true;
    changed.notify_all();
  });
  int64_t reported = 0;
  // Reports the pages read since the last call; false once a call said stop.
  auto report = [&](std::unique_lock<std::mutex>& lock) {
    while (reported < done && !stop) {
      ++reported;
      if (!progress) continue;
      // Released during the callback so that a slow one does not hold up the helper's counting.
      lock.unlock();
      const bool goOn = progress(reported, total);
      lock.lock();
      if (!goOn) stop = true;
    }
    return !stop;
  };
  std::exception_ptr failure;
  try {
    // A stop asked by the callback ends this side at once and the helper's
    // before its next page.
    Side& own = a_;
    own.text.clear();
    own.text.reserve(own.boxes.size());
    for (int64_t i = 0; i < int64_t(own.boxes.size()); ++i) {
      pdfcmp::PageText text = vxm_dc_page_text(*own.model, i);
      own.text.push_back(std::move(text));
      std::unique_lock<std::mutex> lock(mutex);
      ++done;
      if (!report(lock)) break;
    }
    // This side is finished; what remains is to report the helper's pages as they arrive.
    // Comparing reported with done, not with total, lets the loop end when the helper failed
    // early.
    std::unique_lock<std::mutex> lock(mutex);
    while (report(lock) && !(helperDone && reported == done)) changed.wait(lock);
  } catch (...) {
    // Kept rather than thrown at once, since the helper must first be told to stop and be joined.
    failure = std::current_exception();
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (failure) stop = true;
  }
  helper.join();
  if (failure) std::rethrow_exception(failure);
  if (helperFailure) std::rethrow_exception(helperFailure);
  return !stop;
}

// Returns null when the callback asked to stop. Reading counts up to the total, and afterwards
// each row repeats the full count just to offer another chance to stop: with 10 and 12 pages the
// calls run from 1 to 22 of 22, then 22 of 22 once a row.
std::shared_ptr<VXMDocCompareResult> VXMDocCompareRunner::compareTextWithProgress(const Progress& progress) {
  if (!readBothTexts(progress)) return nullptr;
  const int64_t total = oldPageCount() + newPageCount();
  const pdfcmp::AlignParams params;
  const pdfcmp::Alignment alignment = pdfcmp::align_pages(a_.text, b_.text, params);
  auto result = std::make_shared<VXMDocCompareResult>();
  result->alignedByIndex = alignment.byPosition;
  result->alignmentNote = alignment.note;
  result->oldPageCount = oldPageCount();
  result->newPageCount = newPageCount();
  for (const pdfcmp::PageText& t : a_.text) result->oldWordTotal += int64_t(t.words.size());
  for (const pdfcmp::PageText& t : b_.text) result->newWordTotal += int64_t(t.words.size());
  for (const pdfcmp::PageMatch& row : alignment.rows) {
    if (progress && !progress(total, total)) return nullptr;
    VXMDocComparePage page;
    page.oldPageIndex = row.oldIndex;
    page.newPageIndex = row.newIndex;
    page.similarity = row.similarity;
    page.kind = row.kind;
    // A negative index means the row has no page on that side; all its words then count as added
    // or removed.
    const pdfcmp::PageText* o = row.oldIndex >= 0 ? &a_.text[size_t(row.oldIndex)] : nullptr;
    const pdfcmp::PageText* n = row.newIndex >= 0 ? &b_.text[size_t(row.newIndex)] : nullptr;
    if (o) page.oldWordCount = int64_t(o->words.size());
    if (n) page.newWordCount = int64_t(n->words.size());
    if (o && !n) {
      page.wordsRemoved = page.oldWordCount;
    } else if (n && !o) {
      page.wordsAdded = page.newWordCount;
    } else if (o && n) {
      fillGeometry(page);
      // Equal hashes and word counts are taken as equal text, which spares the diff and leaves the
      // changes empty.
      if (o->textHash == n->textHash && o->words.size() == n->words.size()) {
        page.wordsEqual = page.oldWordCount;
      } else {
        const pdfcmp::WordDiff diff = pdfcmp::diff_words(*o, *n, kWordDiffCells);
        page.wordsEqual = diff.wordsEqual;
        page.wordsRemoved = diff.wordsRemoved;
        page.wordsAdded = diff.wordsAdded;
        page.textApproximate = diff.approximate;
        page.changes = changesFor(diff, row.oldIndex, row.newIndex);
      }
    }
    result->pages.push_back(std::move(page));
  }
  return result;
}

Raster VXMDocCompareRunner::raster(Side& side, int64_t page, int32_t* pxW, int32_t* pxH) {
  // A negative page is a normal call here: visualForOldPage passes it for a side without a page
  // and gets an invalid raster back.
  if (page < 0 || page >= int64_t(side.boxes.size())) return {};
  const PageBox& box = side.boxes[size_t(page)];
  int32_t w = 0, h = 0;
  // Written as negated comparisons so that a NaN size is refused too.
  if (!(box.w > 0) || !(box.h > 0) || !vxm_page_pixel_size(box.w, box.h, scale_, &w, &h)) return {};
  // The page's area is projected before the scene is fetched, as the scene is what gets rendered
  // below.
  side.model->ensurePagesProjectedInWorldX(box.x, box.y, box.w, box.h);
  auto* scene = static_cast<svgscene::Scene*>(side.model->masterSceneOpaquePtr());
  if (!scene) return {};
  if (pxW) *pxW = w;
  if (pxH) *pxH = h;
  vxm_ours::PdfProxyPlacedGraphics pictures;
  return render_scene_raster(*scene, &pictures, w, h, false, box.x, box.y, box.w, box.h);
}

VXMDocCompareVisual VXMDocCompareRunner::visualForOldPage(int64_t oldPage, int64_t newPage) {
  VXMDocCompareVisual v;
  if (oldPage < 0 && newPage < 0) {
    v.failureReason = "There is no page on either side.";
    return v;
  }
  Raster ro = raster(a_, oldPage, nullptr, nullptr);
  Raster rn = raster(b_, newPage, nullptr, nullptr);
  // Failed renders are caught before the white pages are filled in; later, a page that exists but
  // did not render would pass for a missing one.
  if (oldPage >= 0 && !ro.valid()) {
    v.failureReason = "This document\u2019s page could not be rendered.";
    return v;
  }
  if (newPage >= 0 && !rn.valid()) {
    v.failureReason = "The other document\u2019s page could not be rendered.";
    return v;
  }
  // A missing page is a white page of the other one's size.
  if (!ro.valid() && rn.valid()) ro = Raster::white(rn.width, rn.height);
  if (!rn.valid() && ro.valid()) rn = Raster::white(ro.width, ro.height);
  const RasterDiff d = diff_rasters(ro, rn, true);
  v.oldPixelWidth = ro.width, v.oldPixelHeight = ro.height;
  v.newPixelWidth = rn.width, v.newPixelHeight = rn.height;
  const bool oldBox = oldPage >= 0 && a_.boxes[size_t(oldPage)].w > 0;
  const bool newBox = newPage >= 0 && b_.boxes[size_t(newPage)].w > 0;
  // The scale really reached, in pixels per point: 1224 pixels over a 612 point page give 2. A
  // side without a page reports the requested scale.
  v.oldRenderScale = oldBox ? ro.width / a_.boxes[size_t(oldPage)].w : scale_;
  v.newRenderScale = newBox ? rn.width / b_.boxes[size_t(newPage)].w : scale_;
  v.pixelWidth = d.width, v.pixelHeight = d.height;
  v.mad = d.mad, v.frac32 = d.frac32, v.sizeMismatch = d.sizeMismatch;
  // An image that cannot be encoded is left unset, and the measured numbers stand without it.
  auto png = [](const Raster& r) -> std::optional<std::string> {
    std::string bytes = encode_raster_png(r);
    if (bytes.empty()) return std::nullopt;
    return bytes;
  };
  v.pngOld = png(ro);
  v.pngNew = png(rn);
  v.pngDiff = png(d.diff);
  return v;
}

// Gives the numbers only, with no images encoded. Unlike visualForOldPage it needs a page on both
// sides: a missing or unrenderable one gives false with both outputs at 0. Either output pointer
// may be null.
bool VXMDocCompareRunner::measureVisualForOldPage(int64_t oldPage, int64_t newPage, double* mad, double* frac32) {
  if (mad) *mad = 0;
  if (frac32) *frac32 = 0;
  if (oldPage < 0 || newPage < 0) return false;
  const Raster ro = raster(a_, oldPage, nullptr, nullptr);
  if (!ro.valid()) return false;
  const Raster rn = raster(b_, newPage, nullptr, nullptr);
  if (!rn.valid()) return false;
  const RasterDiff d = diff_rasters(ro, rn, false);
  if (mad) *mad = d.mad;
  if (frac32) *frac32 = d.frac32;
  return true;
}

// Nothing is opened here: the bytes move into the function given to the job, and the documents
// open when it is called. The old document is opened without a password.
std::shared_ptr<VXMCompareJob> vxmMakeCompareJob(std::string label, std::string oldData, std::string newData,
                                                 std::optional<std::string> newPassword, double scale) {
  return VXMCompareJob::make(std::move(label), [oldData = std::move(oldData), newData = std::move(newData),
                                                newPassword = std::move(newPassword), scale](VXMEngineError* error) {
    return VXMDocCompareRunner::open(oldData, std::nullopt, newData, newPassword, scale, error);
  });
}
