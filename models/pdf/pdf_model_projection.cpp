// VXMPdfModel: which pages to project for a world rectangle, projecting them
// at once or in the background with a hand-over at the next render, and
// installing the new scene.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>
#include <tuple>
#include <vector>

#include "models/pdf/pdf_model.h"
#include "models/pdf/pdf_model_internal.h"
#include "models/pdf/writeback/writeback.h"
#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/project/lazy.h"
#include "platform/core/heap.h"
#include "platform/core/main_queue.h"
#include "platform/core/perf_trace.h"
#include "platform/core/serial_queue.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"

namespace {

// Used twice by vxm_trimParsedPagesLocked: as the count handed to the document's own trim and as
// the number of recently used pages the second trim leaves alone.
constexpr int32_t kParsedPagesKept = 6;
// One trim has to free at least this much before the heap is asked to give memory back; smaller
// trims leave the heap as it is.
constexpr uint64_t kTrimReliefBytes = 33554432;  // 32 MiB
constexpr double kBusyRetrySeconds = 0.08;
// Measured from the start of a background job to its publication. Passing it cancels nothing: it
// only sets the flag the ready listeners receive.
constexpr auto kPrewarmBudget = std::chrono::milliseconds(300);

// Allocated once and not destroyed, so a parse still running on another thread while the program
// exits finds a valid mutex. The hook below is kept the same way.
std::mutex& hook_mutex() {
  static auto* m = new std::mutex();
  return *m;
}

std::function<bool(const std::string&)>& hook() {
  static auto* h = new std::function<bool(const std::string&)>();
  return *h;
}

// Drops the parsed content of the pages the lazy projection does not hold
// (`resident`, ascending) beyond the `kept` most recently used: a page is
// not kept parsed only because it was projected, drawn or read once. Rows
// the trim must never touch (pinned, edited, added this session) stay.
// Answers the estimated bytes freed.
uint64_t drop_unprojected_parsed_pages(pdfm::Doc& doc, const std::vector<int32_t>& resident, int32_t kept) {
  std::vector<size_t> parsed;
  for (size_t i = 0; i < doc.rows.size(); ++i)
    if (doc.rows[i].content) parsed.push_back(i);
  // With 6 to keep and 6 or fewer pages parsed there is nothing to drop, so the sort is skipped.
  if (parsed.size() <= static_cast<size_t>(kept)) return 0;
  // Most recently used first, so the positions from `kept` onward are the oldest pages.
  std::sort(parsed.begin(), parsed.end(),
            [&](size_t a, size_t b) { return doc.rows[a].last_used > doc.rows[b].last_used; });
  uint64_t freed = 0;
  for (size_t k = static_cast<size_t>(kept); k < parsed.size(); ++k) {
    pdfm::PageRow& row = doc.rows[parsed[k]];
    // A row that has to stay is passed over without a replacement. With 9 pages parsed, 6 kept and
    // one of the 3 oldest pinned, 2 pages are dropped.
    if (row.pinned || row.content_authored() || row.added_in_session) continue;
    if (std::binary_search(resident.begin(), resident.end(), static_cast<int32_t>(parsed[k]))) continue;
    // The size has to be read before the reset, which lets the content go.
    freed += pdfc::estimate_size(*row.content);
    row.content.reset();
  }
  return freed;
}

// Drops the object rasters of pages that neither the lazy projection holds
// nor the installed scene shows (`kept`, ascending): only a projected page
// has baked objects, so nothing asks for them until the page is projected
// again, and paging through a long document keeps no rasters of the pages
// it left behind. Answers the bytes dropped.
uint64_t drop_unprojected_object_rasters(VXMPdfObjCache& cache, const std::vector<int32_t>& kept) {
  const uint64_t before = cache.bytes;
  for (auto it = cache.entries.begin(); it != cache.entries.end();) {
    // The page number is read out of the key: "p12/..." gives page 12 and leaves `i` at 3, on the
    // slash.
    const std::string& key = it->first.first;
    int64_t page = 0;
    size_t i = 1;
    // The bound on `page` ends the loop on a long run of digits before the 64-bit number can
    // overflow.
    for (; i < key.size() && key[i] >= '0' && key[i] <= '9' && page <= INT32_MAX; ++i) page = page * 10 + (key[i] - '0');
    // Taken before the erase, which may invalidate `it`.
    auto next = std::next(it);
    // Needs a 'p', at least one digit and then a slash. A key of another form names no page, so
    // its raster stays.
    const bool paged = key.size() > 1 && key[0] == 'p' && i > 1 && i < key.size() && key[i] == '/';
    if (paged && !std::binary_search(kept.begin(), kept.end(), int32_t(page)))
      cache.erase(it->first.first, it->first.second);
    it = next;
  }
  return before - cache.bytes;
}

}  // namespace

namespace vxm_pdf_model_detail {
// An empty function switches the hook off. The hook runs with this mutex held, so it must not call
// this function itself.
void set_parse_fault_hook(std::function<bool(const std::string&)> h) {
  std::lock_guard<std::mutex> lock(hook_mutex());
  hook() = std::move(h);
}
}  // namespace vxm_pdf_model_detail

// Needs no model, so the parse queue can run it after the model is gone. Null stands for each kind
// of failure: the hook answering true, text without an svg root, or a standard exception from the
// parser.
std::shared_ptr<svgscene::Scene> vxmParseProjectedScene(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(hook_mutex());
    if (hook() && hook()(text)) return nullptr;
  }
  try {
    auto scene = std::make_shared<svgscene::Scene>(svgscene::parse_svg(text));
    if (!scene->svg_root()) return nullptr;
    // Building the scene must not count as an edit: it starts with no history and in the clean
    // state.
    scene->clear_history();
    scene->mark_clean();
    return scene;
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::shared_ptr<svgscene::Scene> VXMPdfModel::parseProjectedScene(const std::string& text) const {
  return vxmParseProjectedScene(text);
}

// ---- Pages for a rectangle ------------------------------------------------------------

std::vector<int32_t> VXMPdfModel::vxm_pageIdsForWorldX(double x, double y, double w, double h,
                                                       bool includeNeighbors) const {
  std::vector<int32_t> out;
  // Written as !(w > 0) so that a NaN size is turned away together with zero and negative ones.
  if (!_doc || !_lazy || !_scene || !(w > 0) || !(h > 0)) return out;
  struct Record {
    double distance;
    int32_t page;
    size_t band;
  };
  std::vector<Record> records;
  const double rx = x + w / 2, ry = y + h / 2;
  // The index narrows the bands by height only; the test on the cell below also checks the
  // horizontal overlap. Cells that merely touch the rectangle's edge count as inside.
  for (size_t i : _bandIndex.query(y, y + h)) {
    if (i >= _bands.size()) continue;
    const pdfp::LayoutRect& c = _bands[i].cell;
    if (c.x > x + w || c.right() < x || c.y > y + h || c.bottom() < y) continue;
    // Squared distance from the cell's centre to the rectangle's centre. Only the order matters,
    // so no root is taken.
    const double dx = c.x + c.width / 2 - rx, dy = c.y + c.height / 2 - ry;
    records.push_back({dx * dx + dy * dy, _bands[i].page_id, i});
  }
  std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
    // Page and band break ties, so equal distances give the same order whatever order the index
    // query returned.
    return std::tie(a.distance, a.page, a.band) < std::tie(b.distance, b.page, b.band);
  });
  const int64_t budget = vxm_residentBudget();
  // At most half of the resident budget, and at least one page: a budget of 10 allows 5 pages, 4
  // allows 2, and 3 or less allows 1.
  const size_t limit = budget > 3 ? size_t(budget / 2) : 1;
  for (size_t k = 0; k < records.size() && out.size() < limit; ++k) {
    const Record& r = records[k];
    // The nearest band is taken whatever its size. The others must be taller than 2% of the
    // rectangle: for a height of 1000, a cell 15 high is skipped and one 25 high is taken.
    if (k != 0 && !(_bands[r.band].cell.height > 0.02 * h)) continue;
    if (!includeNeighbors) {
      out.push_back(r.page);
      continue;
    }
    // The page first: a background projection makes it alone before its neighbours.
    out.push_back(r.page);
    // Neighbours are those in band order, not by distance. When adjacent bands are both in view a
    // page can be listed twice, and each mention counts towards the limit.
    if (r.band > 0 && out.size() < limit) out.push_back(_bands[r.band - 1].page_id);
    if (r.band + 1 < _bands.size() && out.size() < limit) out.push_back(_bands[r.band + 1].page_id);
  }
  return out;
}

// ---- Synchronous projection -----------------------------------------------------------

bool VXMPdfModel::ensurePagesProjectedInWorldX(double x, double y, double w, double h, bool includeNeighbors) {
  return vxm_materializePages(vxm_pageIdsForWorldX(x, y, w, h, includeNeighbors));
}

// Projects the pages before returning: the SVG is made under the document lock, then parsed and
// installed without it. True means that a scene was installed, either a waiting background result
// or the new one.
bool VXMPdfModel::vxm_materializePages(const std::vector<int32_t>& pages) {
  if (pages.empty() || !_doc || !_lazy || !_scene) return false;
  // A finished background result is installed first, because the cancel on the next line would
  // throw it away.
  const bool installed = applyPendingPageProjection();
  // True when the lazy projection holds pages the scene does not show. Its SVG must then be parsed
  // even if materialise_pages has nothing to add.
  const bool ahead = vxm_cancelPageProjection();
  if (installed && std::all_of(pages.begin(), pages.end(), [&](int32_t p) { return _publishedPages.count(p); }))
    return true;
  std::string text;
  std::vector<int32_t> list;
  {
    std::unique_lock<std::mutex> lock(_hold->mutex);
    const uint64_t t0 = vxm_perf_now();
    const bool projected = _lazy->materialise_pages(pages);
    if (projected) {
      char detail[48];
      std::snprintf(detail, sizeof detail, "%zu page(s), %zu resident", pages.size(), _lazy->resident_count());
      vxm_perf_end(t0, "project pages (svg)", detail);
    } else if (!ahead) {
      // Nothing to project: trim only if the number of parsed pages or the content revision
      // changed since the last trim, which keeps repeated calls cheap.
      if (uint64_t(pdfm::Doc::parsed_page_count(*_doc)) != _trimSeenParsedPages ||
          _contentRevision != _trimSeenRevision)
        vxm_trimParsedPagesLocked();
      return installed;
    }
    // Text and page list are copied under the same lock, so they describe the same state when the
    // parse below runs without it.
    text = _lazy->svg();
    list = _lazy->resident_pages();
    vxm_trimParsedPagesLocked();
  }
  const uint64_t t0 = vxm_perf_now();
  std::shared_ptr<svgscene::Scene> scene;
  {
    VXMPerfScope parse("parse proxy svg");
    scene = parseProjectedScene(text);
  }
  if (!scene) {
    // The lazy projection moved on but the scene did not. The first flag makes the next call parse
    // again although no page is new; the failed epoch stops background jobs until a cancel starts
    // a new epoch.
    _projectionLazyAhead = true;
    _projectionFailedEpoch = _projectionEpoch;
    return false;
  }
  vxm_installProjectedScene(std::move(scene), list);
  vxm_perf_end(t0, "MATERIALIZE pages", nullptr);
  vxm_prewarmGlyphTables(pages);
  return true;
}

// ---- Background projection ------------------------------------------------------------

void VXMPdfModel::requestPagesProjectedInWorldX(double x, double y, double w, double h, bool includeNeighbors) {
  std::vector<int32_t> pages = vxm_pageIdsForWorldX(x, y, w, h, includeNeighbors);
  if (pages.empty()) return;
  // The latest view replaces the earlier wish, even when nothing is missing: vxm_publishProjection
  // compares a finished job with this list.
  _projectionWanted = std::move(pages);
  const bool missing =
      _publishedPages.empty() || std::any_of(_projectionWanted.begin(), _projectionWanted.end(),
                                             [&](int32_t p) { return !_publishedPages.count(p); });
  if (missing) vxm_schedulePageProjection();
}

// Lets one thing be under way at a time: a posted start, a running job or a result waiting for the
// render. After a failed parse it does nothing for the rest of that epoch.
void VXMPdfModel::vxm_schedulePageProjection() {
  if (_projectionScheduled || _projectionJob || _pendingProjection || _projectionWanted.empty() ||
      _projectionFailedEpoch == _projectionEpoch)
    return;
  _projectionScheduled = true;
  std::weak_ptr<VXMPdfModel> weak = weak_from_this();
  const uint64_t generation = _projectionEpoch;
  platform::MainQueue::shared().post([weak, generation] {
    std::shared_ptr<VXMPdfModel> self = weak.lock();
    // A callback from before a cancel returns without clearing _projectionScheduled, since that
    // flag may by now belong to a start posted in the new epoch.
    if (!self || self->_projectionEpoch != generation) return;
    self->_projectionScheduled = false;
    self->vxm_startPageProjection();
  });
}

void VXMPdfModel::vxm_startPageProjection() {
  if (_projectionJob || _pendingProjection || _projectionWanted.empty() || !_lazy) return;
  // The main queue does not wait for a thread that holds the document; it tries again after 0.08
  // seconds.
  std::unique_lock<std::mutex> lock(_hold->mutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    // Set again for the wait, so that a request arriving meanwhile does not post a second start.
    _projectionScheduled = true;
    std::weak_ptr<VXMPdfModel> weak = weak_from_this();
    const uint64_t generation = _projectionEpoch;
    platform::MainQueue::shared().post_after(kBusyRetrySeconds, [weak, generation](bool) {
      std::shared_ptr<VXMPdfModel> self = weak.lock();
      if (!self || self->_projectionEpoch != generation) return;
      self->_projectionScheduled = false;
      self->vxm_startPageProjection();
    });
    return;
  }
  auto job = std::make_shared<VXMPdfPageProjection>();
  job->generation = _projectionEpoch;
  job->start = std::chrono::steady_clock::now();
  job->startTicks = vxm_perf_now();
  job->wanted = _projectionWanted;
  // A jump to pages not shown yet: the nearest page alone first, so that it
  // shows as soon as it can; its neighbours come with the next job.
  const auto published = [this](int32_t p) { return _publishedPages.count(p) > 0; };
  // The nearest page goes alone only if it and at least one other wanted page are missing. For
  // wanted pages 5, 4, 6 with 4 shown, 1 + 1 < 3 holds and page 5 goes alone; with 4 and 6 shown,
  // 2 + 1 < 3 fails and the whole list is used.
  if (_projectionWanted.size() > 1 && !published(_projectionWanted.front()) &&
      std::count_if(_projectionWanted.begin(), _projectionWanted.end(), published) + 1 <
          std::ptrdiff_t(_projectionWanted.size()))
    job->wanted = {_projectionWanted.front()};
  const uint64_t t0 = vxm_perf_now();
  const bool projected = _lazy->materialise_pages(job->wanted);
  if (projected) vxm_perf_end(t0, "project pages (svg)", "outside frame");
  // No new page and a scene that is up to date: there is nothing to parse, so no job is made.
  if (!projected && !_projectionLazyAhead) return;
  job->svg = _lazy->svg();
  job->pages = _lazy->resident_pages();
  vxm_trimParsedPagesLocked();
  lock.unlock();
  // Stays set until a scene is installed or the work is cancelled, so that pages projected here
  // are not forgotten if this job's result is dropped.
  _projectionLazyAhead = true;
  _projectionJob = job;
  std::weak_ptr<VXMPdfModel> weak = weak_from_this();
  // The task owns the job but holds the model weakly, so a queued parse does not keep a closed
  // model alive. The flag is read before and after the parse, to save the work or the hand-over
  // once a cancel has cleared it.
  _projectionParseQueue->async([job, weak] {
    if (!job->wantedFlag) return;
    {
      VXMPerfScope parse("parse proxy svg");
      job->scene = vxmParseProjectedScene(job->svg);
    }
    // The swap frees the text's memory at once, whereas clear() may keep the capacity for as long
    // as the job lives.
    std::string().swap(job->svg);
    if (!job->wantedFlag) return;
    platform::MainQueue::shared().post([job, weak] {
      if (std::shared_ptr<VXMPdfModel> self = weak.lock()) self->vxm_publishProjection(job);
    });
  });
}

void VXMPdfModel::vxm_publishProjection(const std::shared_ptr<VXMPdfPageProjection>& job) {
  // Drops a result that was cancelled or replaced after its hand-over was already posted.
  if (job->generation != _projectionEpoch || _projectionJob != job) return;
  _projectionJob.reset();
  if (!job->scene) {
    _projectionFailedEpoch = job->generation;
    return;
  }
  // Published when it holds what the view wants now: its nearest page, and
  // every wanted page unless the job was the nearest page's alone.
  const bool nearestAlone = job->wanted.size() == 1 && _projectionWanted.size() > 1 &&
                            job->wanted.front() == _projectionWanted.front();
  for (int32_t p : nearestAlone ? job->wanted : _projectionWanted)
    if (std::find(job->pages.begin(), job->pages.end(), p) == job->pages.end()) {
      // The view moved on during the parse, so this result is dropped and a new job is scheduled
      // for the pages wanted now. _projectionLazyAhead is still set, so that job goes ahead even
      // if it adds no page.
      vxm_schedulePageProjection();
      return;
    }
  // The scene is not changed here: the result waits until applyPendingPageProjection or a
  // synchronous projection installs it.
  _pendingProjection = job;
  const bool exceeded = std::chrono::steady_clock::now() - job->start > kPrewarmBudget;
  // Listeners may add or remove listeners: call a copy.
  const std::map<int, ProjectionReadyListener> listeners = _readyListeners;
  for (const auto& [token, listener] : listeners)
    if (listener) listener(exceeded);
}

bool VXMPdfModel::applyPendingPageProjection() {
  if (!_pendingProjection) return false;
  std::shared_ptr<VXMPdfPageProjection> job = std::move(_pendingProjection);
  // Must be empty before vxm_schedulePageProjection is called below, which does nothing while a
  // result is pending.
  _pendingProjection.reset();
  vxm_installProjectedScene(job->scene, job->pages);
  job->scene.reset();
  vxm_perf_end(job->startTicks, "MATERIALIZE pages", "async publication");
  vxm_prewarmGlyphTables(job->wanted);
  // Once everything wanted is shown the list is cleared and the schedule call below does nothing.
  // After a job for the nearest page alone the list stays, and that call starts the job for the
  // neighbours.
  if (std::all_of(_projectionWanted.begin(), _projectionWanted.end(),
                  [&](int32_t p) { return _publishedPages.count(p); }))
    _projectionWanted.clear();
  vxm_schedulePageProjection();
  return true;
}

// Ends all background work of the current epoch. The caller has to use the answer: true means the
// lazy projection is ahead of the scene, and the flag that recorded it is cleared here.
bool VXMPdfModel::vxm_cancelPageProjection() {
  const bool wasAhead = _projectionLazyAhead;
  ++_projectionEpoch;
  if (_projectionJob) _projectionJob->wantedFlag = false;
  if (_pendingProjection) _pendingProjection->wantedFlag = false;
  _projectionJob.reset();
  _pendingProjection.reset();
  _projectionWanted.clear();
  // Cleared here because the start already posted will see the new epoch and return without doing
  // it.
  _projectionScheduled = false;
  _projectionLazyAhead = false;
  _projectionFailedEpoch = 0;
  return wasAhead;
}

// ---- Installation ---------------------------------------------------------------------

void VXMPdfModel::vxm_installProjectedScene(std::shared_ptr<svgscene::Scene> scene,
                                            const std::vector<int32_t>& pages) {
  // Has to run while _scene is still the old scene, because it records that scene's keys. The
  // write-back is let go before the scene is replaced and attached again to the new one below.
  vxm_captureSceneKeys();
  _wb.reset();
  _scene = std::move(scene);
  _publishedPages = std::set<int32_t>(pages.begin(), pages.end());
  _projectionLazyAhead = false;
  // Rasters of the pages the scene no longer shows go, unless a thread
  // holds the document (the frame does not wait: the next install drops
  // them).
  if (_hold && _objCache) {
    std::unique_lock<std::mutex> lock(_hold->mutex, std::try_to_lock);
    if (lock.owns_lock()) {
      std::vector<int32_t> kept(pages.begin(), pages.end());
      if (_lazy) {
        // The lazy projection may already hold other pages than this scene, so the rasters of both
        // sets stay. The sort below is what the binary search needs; duplicates do no harm.
        const std::vector<int32_t> resident = _lazy->resident_pages();
        kept.insert(kept.end(), resident.begin(), resident.end());
      }
      std::sort(kept.begin(), kept.end());
      drop_unprojected_object_rasters(*_objCache, kept);
    }
  }
  {
    VXMPerfScope attach("attach write-back");
    vxm_attachWriteBack();
  }
  ++_materializeEpoch;
}

void VXMPdfModel::vxm_captureSceneKeys() { vxm_captureSceneKeysExcludingPages({}); }

// Rebuilds the table from data-vxm-nid keys to the node ids of the current scene, leaving out the
// given pages. It stays empty when there is no scene.
void VXMPdfModel::vxm_captureSceneKeysExcludingPages(const std::vector<int32_t>& pages) {
  _prevSceneKeys.clear();
  if (!_scene) return;
  std::set<std::string> excluded;
  for (int32_t p : pages) excluded.insert("p" + std::to_string(p));
  std::vector<const svgscene::Node*> stack{&_scene->root()};
  while (!stack.empty()) {
    const svgscene::Node* n = stack.back();
    stack.pop_back();
    if (n->is_element()) {
      // Page 12 is matched as "p12". Skipping here comes before the children are pushed, so the
      // whole subtree is left out.
      if (!excluded.empty() && excluded.count(n->attr("data-pdf-page"))) continue;
      const std::string& key = n->attr("data-vxm-nid");
      if (!key.empty()) _prevSceneKeys.emplace(key, n->nid);
    }
    // Pushed last to first, so that the stack hands the children out in document order.
    for (size_t i = n->children.size(); i-- > 0;) stack.push_back(&n->children[i]);
  }
}

// The caller must hold the document lock. Two trims run, first the document's own against the byte
// budget, then the one for pages the projection does not hold; their freed bytes are added up for
// the heap release.
void VXMPdfModel::vxm_trimParsedPagesLocked() {
  const pdfm::TrimStats st = pdfm::Doc::trim_parsed_pages(*_doc, _parsedPagesBudget, kParsedPagesKept);
  // Within the budget, only what the projection holds and the pages used
  // last stay parsed: paging through a long document keeps what its first
  // pages kept.
  uint64_t freed = st.bytes_freed;
  if (_lazy) freed += drop_unprojected_parsed_pages(*_doc, _lazy->resident_pages(), kParsedPagesKept);
  if (freed >= kTrimReliefBytes) platform::heap_release();
  // Remembered for vxm_materializePages, which skips the trim while both values are unchanged.
  _trimSeenParsedPages = uint64_t(pdfm::Doc::parsed_page_count(*_doc));
  _trimSeenRevision = _contentRevision;
}

std::vector<int32_t> VXMPdfModel::residentPages() {
  if (!_hold || !_lazy) return {};
  std::lock_guard<std::mutex> lock(_hold->mutex);
  return _lazy->resident_pages();
}

// Returns the token needed for removal, or 0 for an empty listener, which is not stored. Removing
// an unknown token does nothing.
int VXMPdfModel::addPageProjectionReadyListener(ProjectionReadyListener listener) {
  if (!listener) return 0;
  const int token = _nextReadyListener++;
  _readyListeners.emplace(token, std::move(listener));
  return token;
}

void VXMPdfModel::removePageProjectionReadyListener(int token) { _readyListeners.erase(token); }
