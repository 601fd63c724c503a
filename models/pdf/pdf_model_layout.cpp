// VXMPdfModel: the page layout, page chrome, layout snapshot and the proxy
// rebuild after page steps and layout changes.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <mutex>

#include "models/pdf/pdf_model.h"
#include "models/pdf/pdf_model_internal.h"
#include "models/pdf/writeback/writeback.h"
#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/project/lazy.h"
#include "pdf/project/projector.h"
#include "platform/core/perf_trace.h"
#include "platform/tolvendi/logger.h"
#include "scene/core/scene.h"

namespace {

// Lays the pages out as bands, answers layout queries from caches and rebuilds the proxy scene the
// view shows. Layout changes made here end in vxm_rebuildProxyInvalidating, which recomputes bands
// and projection under the document lock, parses the SVG outside it, and then publishes the scene,
// its resident pages and a new content revision. The chrome list, snapshot rows and snapshot JSON
// are built on demand from the bands and stay valid while revision, page layout and grid columns
// are unchanged. Those read caches have a mutex of their own, separate from the document lock.
constexpr int64_t kNotFound = INT64_MAX;
constexpr double kOrganizeCellWidth = 174;

}  // namespace

// The caller holds the document lock. Each index entry stores a position in _bands, so the index
// must be replaced whenever the bands are, or lookups would point at the wrong pages.
void VXMPdfModel::rebuildBandsLocked() {
  _bands = pdfp::layout_pages(*_doc, vxm_effectiveLayout(), vxm_effectiveGridColumns());
  std::vector<VXMPageBandIndex::Band> entries;
  entries.reserve(_bands.size());
  for (size_t i = 0; i < _bands.size(); ++i) entries.push_back({_bands[i].cell.y, _bands[i].cell.bottom(), i});
  _bandIndex = VXMPageBandIndex(std::move(entries));
}

// ---- Arrangement ----------------------------------------------------------------------

bool VXMPdfModel::applyFacingPageLayout(bool facing, bool coverPage) {
  if (!_doc) return false;
  // The cover flag counts only with facing pages: facing with cover gives 2, facing alone 1, and
  // cover without facing still 0.
  const int32_t layout = facing ? (coverPage ? 2 : 1) : 0;
  if (layout == _pageLayout) return false;
  _pageLayout = layout;
  // The rebuild raises _contentRevision, but a layout change alters no page content, so the old
  // number is put back: 7 becomes 8 inside the rebuild and 7 again here. The read caches still
  // refresh, because the layout is part of their key.
  const int64_t revision = _contentRevision;
  vxm_rebuildProxyInvalidating({}, true);
  _contentRevision = revision;
  return true;
}

bool VXMPdfModel::applyOrganizeGridColumns(int64_t columns) {
  if (!_doc) return false;
  // Zero columns means the organise grid is off. A negative request becomes 0, and when the grid
  // is already off that ends in false without a rebuild.
  columns = std::clamp<int64_t>(columns, 0, 4096);
  if (columns == _gridColumns) return false;
  _gridColumns = columns;
  const int64_t revision = _contentRevision;
  vxm_rebuildProxyInvalidating({}, true);
  _contentRevision = revision;
  return true;
}

pdfp::LayoutRect VXMPdfModel::organizeGridCellSize() {
  if (!_doc) return {};
  std::lock_guard<std::mutex> lock(_hold->mutex);
  return pdfp::organize_cell_size(*_doc);
}

int64_t VXMPdfModel::organizeColumnsForViewportWidth(double width) const {
  return pdfp::organize_columns_for_width(width, kOrganizeCellWidth);
}

int VXMPdfModel::organizeGapAtWorldX(double x, double y) const {
  if (!_doc) return 0;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  return pdfp::gap_at(_bands, x, y);
}

int VXMPdfModel::pageIndexAtWorldX(double x, double y) const { return pdfp::band_at(_bands, x, y); }

// ---- Chrome and snapshot ----------------------------------------------------------------

void VXMPdfModel::prepareLayoutReadCacheLocked() {
  // The caller holds _layoutReadCacheMutex. All three values have to match: the revision alone
  // would miss layout and grid changes, which restore it after their rebuild.
  if (_layoutReadCacheRevision == _contentRevision && _layoutReadCacheMode == _pageLayout &&
      _layoutReadCacheGrid == _gridColumns)
    return;
  _layoutReadChrome.reset();
  _layoutReadFirstPages.clear();
  _layoutReadRows.reset();
  _layoutReadJSONPrefix.clear();
  _layoutReadJSON.reset();
  // Clamped page numbers start at 0, so -1 matches none of them and the JSON is built again.
  _layoutReadCurrentPage = -1;
  _layoutReadCacheRevision = _contentRevision;
  _layoutReadCacheMode = _pageLayout;
  _layoutReadCacheGrid = _gridColumns;
}

// The list is shared and const, so a caller can go on reading its copy of the pointer after the
// cache has been reset.
std::shared_ptr<const std::vector<VXMPdfPageChromeEntry>> VXMPdfModel::pageChromeList() {
  std::lock_guard<std::mutex> lock(_layoutReadCacheMutex);
  prepareLayoutReadCacheLocked();
  if (_layoutReadChrome) return _layoutReadChrome;
  // One slot per band is enough because a spread holds at least one page; kNotFound marks a spread
  // that no page has claimed yet.
  _layoutReadFirstPages.assign(_bands.size(), kNotFound);
  const bool grid = vxm_effectiveLayout() == pdfp::kLayoutGrid;
  // A band that no row claims keeps SIZE_MAX, fails the bounds check in the loop below and falls
  // back to its own cell as its spread.
  std::vector<size_t> rowOf(_bands.size(), SIZE_MAX);
  std::vector<pdfp::LayoutRect> rects;
  if (!grid) {
    const std::vector<std::vector<size_t>> rows = pdfp::layout_rows(_bands);
    rects = pdfp::row_rects(_bands);
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t i : rows[r]) rowOf[i] = r;
  }
  auto list = std::make_shared<std::vector<VXMPdfPageChromeEntry>>();
  list->reserve(_bands.size());
  for (size_t i = 0; i < _bands.size(); ++i) {
    const pdfp::PageBand& b = _bands[i];
    VXMPdfPageChromeEntry e;
    e.x = b.page.x, e.y = b.page.y, e.w = b.page.width, e.h = b.page.height;
    e.pageSelf = "p" + std::to_string(b.page_id);
    pdfp::LayoutRect spread = b.cell;
    e.spreadIndex = b.position;
    // In the reading layout the pages of a row share the row's number and rectangle. With rows {0}
    // and {1, 2}, pages 1 and 2 both report spread 1; in the grid each page is a spread of its
    // own.
    if (!grid && rowOf[i] < rects.size()) {
      e.spreadIndex = int64_t(rowOf[i]);
      spread = rects[rowOf[i]];
    }
    e.spreadX = spread.x, e.spreadY = spread.y, e.spreadW = spread.width, e.spreadH = spread.height;
    e.pageName = std::to_string(b.position + 1);
    // The first page to reach a spread keeps the slot, so with rows {0} and {1, 2} spread 1 maps
    // to page 1 and page 2 does not overwrite it.
    if (e.spreadIndex >= 0 && size_t(e.spreadIndex) < _layoutReadFirstPages.size() &&
        _layoutReadFirstPages[size_t(e.spreadIndex)] == kNotFound)
      _layoutReadFirstPages[size_t(e.spreadIndex)] = int64_t(i);
    list->push_back(std::move(e));
  }
  _layoutReadChrome = std::move(list);
  return _layoutReadChrome;
}

std::optional<std::string> VXMPdfModel::pageSelfAtIndex(int64_t index) {
  const auto list = pageChromeList();
  if (index < 0 || size_t(index) >= list->size()) return std::nullopt;
  return (*list)[size_t(index)].pageSelf;
}

int64_t VXMPdfModel::pageIndexForSpread(int64_t spread, int64_t currentPage) {
  // This has to come before the lock below: pageChromeList takes the same mutex, which is not
  // recursive, and it also fills _layoutReadFirstPages.
  const auto list = pageChromeList();
  std::lock_guard<std::mutex> lock(_layoutReadCacheMutex);
  // A current page already inside the spread wins over the spread's first page, so asking for
  // spread 1 while on its right-hand page 2 stays on page 2.
  if (currentPage >= 0 && size_t(currentPage) < list->size() && (*list)[size_t(currentPage)].spreadIndex == spread)
    return currentPage;
  if (spread < 0 || size_t(spread) >= _layoutReadFirstPages.size()) return kNotFound;
  return _layoutReadFirstPages[size_t(spread)];
}

// The lock meant here is _layoutReadCacheMutex, which both snapshot methods take before calling.
void VXMPdfModel::prepareLayoutRowsLocked() {
  prepareLayoutReadCacheLocked();
  if (_layoutReadRows) return;
  // The snapshot always describes the reading arrangement, also while the
  // organise grid shows.
  const std::vector<pdfp::PageBand> layout = _gridColumns > 0 ? pdfp::layout_pages(*_doc, _pageLayout, 6) : _bands;
  auto rows = std::make_shared<VXMPdfLayoutRows>();
  for (const std::vector<size_t>& row : pdfp::layout_rows(layout)) {
    if (row.empty()) continue;
    VXMPdfLayoutRowSpread& spread = rows->spreads.emplace_back();
    // The id comes from the position of the row's first page, not from the row number: a row of
    // positions 1 and 2 is "pdfspread-1", and the next row is "pdfspread-3".
    spread.id = "pdfspread-" + std::to_string(layout[row[0]].position);
    spread.pages.reserve(row.size());
    for (size_t k = 0; k < row.size(); ++k) {
      const pdfp::PageBand& b = layout[row[k]];
      VXMPdfLayoutRowPage& page = spread.pages.emplace_back();
      page.id = "p" + std::to_string(b.page_id);
      page.index = b.position;
      page.name = std::to_string(b.position + 1);
      page.widthText = pdfc::format_number(b.page.width);
      page.heightText = pdfc::format_number(b.page.height);
      page.thumbnailRevision = contentRevisionForPageId(b.page_id);
      // A page alone in its row is "single" even in a facing layout, as a cover is; otherwise the
      // first is left and whatever follows is right.
      page.side = row.size() == 1 ? "single" : (k == 0 ? "left" : "right");
    }
  }
  _layoutReadRows = std::move(rows);
}

// With 10 pages, -1 becomes 0 and 12 becomes 9. Without pages there is no upper bound to apply, so
// a value of 0 or more is returned unchanged.
int64_t VXMPdfModel::clampedLayoutCurrentPage(int64_t currentPage) const {
  const int64_t count = int64_t(_bands.size());
  if (currentPage < 0) currentPage = 0;
  if (count > 0 && currentPage >= count) currentPage = count - 1;
  return currentPage;
}

// Both references are outputs: currentPage comes back clamped. Without a document they are left
// untouched and the result is null.
std::shared_ptr<const VXMPdfLayoutRows> VXMPdfModel::layoutSnapshotRowsWithCurrentPage(int64_t& currentPage,
                                                                                      bool& facingPages) {
  if (!_doc) return nullptr;
  std::lock_guard<std::mutex> lock(_layoutReadCacheMutex);
  prepareLayoutRowsLocked();
  currentPage = clampedLayoutCurrentPage(currentPage);
  facingPages = facingPageLayout();
  return _layoutReadRows;
}

std::string VXMPdfModel::layoutSnapshotJSONWithCurrentPage(int64_t currentPage) {
  if (!_doc) return {};
  std::lock_guard<std::mutex> lock(_layoutReadCacheMutex);
  prepareLayoutRowsLocked();
  currentPage = clampedLayoutCurrentPage(currentPage);
  if (_layoutReadJSON && _layoutReadCurrentPage == currentPage) return *_layoutReadJSON;
  // The prefix holds everything that does not depend on the current page, so turning a page
  // rebuilds only the short tail. It ends with the spreads array closed but the outer object still
  // open; the tail closes it.
  if (_layoutReadJSONPrefix.empty()) {
    std::string j = "{\"masters\":[],\"spreads\":[";
    bool firstSpread = true;
    for (const VXMPdfLayoutRowSpread& spread : _layoutReadRows->spreads) {
      if (!firstSpread) j += ',';
      firstSpread = false;
      j += "{\"id\":\"" + spread.id + "\",\"pages\":[";
      for (size_t k = 0; k < spread.pages.size(); ++k) {
        const VXMPdfLayoutRowPage& page = spread.pages[k];
        if (k) j += ',';
        j += "{\"id\":\"" + page.id + "\",\"index\":" + std::to_string(page.index) + ",\"name\":";
        append_json_string(page.name, j);
        j += ",\"widthPt\":" + page.widthText + ",\"heightPt\":" + page.heightText +
             ",\"thumbnailRevision\":" + std::to_string(page.thumbnailRevision) +
             ",\"masterId\":null,\"masterPrefix\":\"\",\"side\":\"" + page.side +
             "\",\"margins\":{\"top\":0,\"bottom\":0,\"inside\":0,\"outside\":0},\"columns\":1,\"gutterPt\":0}";
      }
      j += "]}";
    }
    j += ']';
    _layoutReadJSONPrefix = std::move(j);
  }
  std::string json = _layoutReadJSONPrefix + ",\"currentPageIndex\":" + std::to_string(currentPage) +
                     ",\"editingMasterId\":null,\"facingPages\":" + (facingPageLayout() ? "true" : "false") + "}";
  _layoutReadJSON = json;
  _layoutReadCurrentPage = currentPage;
  return json;
}

// ---- Proxy rebuild ----------------------------------------------------------------------

void VXMPdfModel::dropPageRastersLocked(int32_t pageId) {
  for (auto it = _cache->entries.begin(); it != _cache->entries.end();) {
    // Erasing invalidates the iterator, so the next one is taken first. A page can have several
    // rasters, one for each scale step, and all of them must go.
    auto next = std::next(it);
    if (it->first.first == pageId) _cache->erase(it->first.first, it->first.second);
    it = next;
  }
  // The slash ends the number, so dropping page 1 with "p1/" does not also take the objects of
  // page 12.
  const std::string prefix = "p" + std::to_string(pageId) + "/";
  // The map is sorted by key and then step, so keys with this prefix lie together: the walk starts
  // at the lowest possible step and stops at the first foreign key.
  for (auto it = _objCache->entries.lower_bound({prefix, INT32_MIN}); it != _objCache->entries.end();) {
    if (it->first.first.compare(0, prefix.size(), prefix) != 0) break;
    auto next = std::next(it);
    _objCache->erase(it->first.first, it->first.second);
    it = next;
  }
}

std::shared_ptr<svgscene::Scene> VXMPdfModel::placeholderScene() {
  std::string text;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    // The set is empty but the pointer to it is not null: no page is asked for with content, and
    // each shows as a placeholder.
    const std::set<int32_t> none;
    text = pdfp::project_document(*_doc, _objToken, &none, vxm_effectiveLayout(), vxm_effectiveGridColumns(), _token);
  }
  return parseProjectedScene(text);
}

void VXMPdfModel::setShowsNoPage(bool on) {
  if (_showsNoPage == on) return;
  _showsNoPage = on;
  // Turning the flag on rebuilds at once with no resident pages; turning it off only lets later
  // rebuilds materialise pages again.
  if (on) vxm_rebuildProxyInvalidating({}, false);
}

// With layoutOnly false, an empty page list stands for the whole document and a filled one names
// the changed pages. With layoutOnly true, page content counts as unchanged, so thumbnail
// revisions and text state are kept. The caller must not hold the document lock, which is taken
// here.
void VXMPdfModel::vxm_rebuildProxyInvalidating(const std::vector<int32_t>& pages, bool layoutOnly) {
  if (!_doc || !_hold) return;
  // When the cancel answers true, the old projection is not adopted below and the resident pages
  // are projected afresh.
  const bool ahead = vxm_cancelPageProjection();
  std::vector<int32_t> resident(_publishedPages.begin(), _publishedPages.end());
  const uint64_t t0 = vxm_perf_now();
  std::string text;
  std::vector<int32_t> list;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    if (!layoutOnly) {
      if (pages.empty()) {
        // The stamp is the number that the increment at the end will reach: at revision 7 the
        // thumbnails get 8. Clearing the per-page entries makes the new default apply to every
        // page.
        _thumbnailDefaultRevision = _contentRevision + 1;
        _thumbnailRevisions.clear();
      } else {
        for (int32_t p : pages) _thumbnailRevisions[p] = _contentRevision + 1;
      }
    }
    for (int32_t p : pages) dropPageRastersLocked(p);
    // The pages' glyph tables hold the text of their annotations' appearances
    // too: a step on an annotation or a form (done, undone or redone) makes
    // them stale.
    if (!layoutOnly) vxm_dropTextStateLocked(pages);
    vxm_dropSeparationCacheLocked();
    rebuildBandsLocked();
    // The old projection has to outlive the creation of the new one, which adopts pages from it;
    // it is then destroyed while the lock is still held.
    std::unique_ptr<pdfp::LazyProjection> old = std::move(_lazy);
    _lazy = pdfp::make_lazy_projection(*_doc, _objToken, int32_t(vxm_residentBudget()), vxm_effectiveLayout(),
                                       vxm_effectiveGridColumns(), _token);
    if (_showsNoPage) resident.clear();
    else if (resident.empty() && !_lazy->placements().empty()) resident.push_back(_lazy->placements().front().page_id);
    char detail[48];
    if (layoutOnly && old && !ahead) {
      _lazy->adopt(*old);
      std::snprintf(detail, sizeof detail, "%zu adopted", _lazy->resident_count());
      vxm_perf_end(t0, "rebuild: adopt resident (layout only)", detail);
    } else {
      size_t reused = 0;
      if (old && !ahead && !pages.empty()) {
        const std::set<int32_t> changed(pages.begin(), pages.end());
        // Counts resident pages the step did not touch: with {3, 4, 5} resident and page 4
        // changed, 2 are reused. Adoption leaves the changed pages out, and materialise_pages then
        // fills them in.
        for (int32_t p : old->resident_pages()) reused += changed.count(p) == 0;
        _lazy->adopt(*old, changed);
      }
      _lazy->materialise_pages(resident);
      // The counts are unsigned, so the minimum keeps the rebuilt figure from wrapping when fewer
      // pages are resident now than were reused.
      std::snprintf(detail, sizeof detail, "%zu resident, %zu reused, %zu rebuilt", _lazy->resident_count(), reused,
                    _lazy->resident_count() - std::min(reused, _lazy->resident_count()));
      vxm_perf_end(t0, "rebuild: re-project resident", detail);
    }
    old.reset();
    // Text and page list are taken out under the lock, so the slow parse can run without blocking
    // other users of the document.
    text = _lazy->svg();
    list = _lazy->resident_pages();
  }
  std::shared_ptr<svgscene::Scene> scene;
  {
    VXMPerfScope parse("rebuild: parse proxy svg");
    scene = parseProjectedScene(text);
  }
  bool failed = false;
  if (!scene) {
    // Pages that no longer exist must not stay on screen: every laid-out page
    // shows as a placeholder, and projection tries again when the view asks.
    tolvendi::ALog.log_error("[pdf] the rebuilt projection does not parse; showing page placeholders");
    scene = placeholderScene();
    list.clear();
    failed = true;
  }
  // This runs while _scene is still the outgoing scene. A layout change keeps the keys of all
  // pages, a page step leaves out the pages it touched, and a whole-document change keeps none.
  if (layoutOnly) {
    vxm_captureSceneKeys();
  } else if (pages.empty()) {
    _prevSceneKeys.clear();
  } else {
    vxm_captureSceneKeysExcludingPages(pages);
  }
  // If even the placeholders fail to parse, the old scene and its published pages stay in place
  // together. The write-back is released before the scene is exchanged and attached again
  // afterwards.
  if (scene) {
    _wb.reset();
    _scene = std::move(scene);
    _publishedPages = std::set<int32_t>(list.begin(), list.end());
  }
  {
    VXMPerfScope attach("rebuild: attach write-back");
    vxm_attachWriteBack();
  }
  if (failed) _projectionLazyAhead = true;
  ++_contentRevision;
  vxm_perf_end(t0, "REBUILD proxy", nullptr);
}
