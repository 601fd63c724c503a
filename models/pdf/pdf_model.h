// VXMPdfModel: the model of one open PDF document. It owns the document, the
// projected scene the canvas shows and edits in place of the pages (page
// groups of live paths and texts, baked pictures), the lazy projection that
// writes that scene's text page by page, the page layout with its read
// caches, the page and object raster caches and the locks that let other
// threads read the document.
//
// Threads: the main thread drives the model (every method below unless said
// otherwise) and receives its callbacks. The document lock guards the
// document, its history, the layout, the lazy projection, the raster caches
// and the page revisions; the raster providers (registered in the link
// registries), vxm_withDocLocked and the background parse enter from other
// threads. Queued work holds the model weakly, so the model must be owned by
// a std::shared_ptr (the factories hand out one).
//
// Page ids are rows of the document's page table (stable when pages move);
// page indexes are positions among the laid-out pages.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "models/pages/page_band_index.h"
#include "models/pdf/pdf_canvas_calls.h"
#include "models/pdf/pdf_model_error.h"
#include "pdf/project/layout.h"

namespace pdfm {
class Doc;
struct PageOpResult;
}
namespace pdfp {
class LazyProjection;
}
namespace platform {
class SerialQueue;
}

struct VXMPdfDocHold;
struct VXMPdfRasterCache;
struct VXMPdfObjCache;
struct VXMPdfPageProjection;

// A document opened while the file is read, before any window exists; a
// model takes its document (leaving none).
class VXMPdfPreparedDocument {
 public:
  VXMPdfPreparedDocument();
  ~VXMPdfPreparedDocument();
  VXMPdfPreparedDocument(const VXMPdfPreparedDocument&) = delete;
  VXMPdfPreparedDocument& operator=(const VXMPdfPreparedDocument&) = delete;

  std::unique_ptr<pdfm::Doc> _document;
};

// What the opener reads from the settings for the model.
struct VXMPdfOpenSettings {
  // "VXMPdfLiveText": page text projected as live text; absent means on. It
  // is applied process-wide, to every model from then on.
  std::optional<bool> liveText;
};

// One page of the page chrome, in layout order.
struct VXMPdfPageChromeEntry {
  double x = 0, y = 0, w = 0, h = 0;
  std::vector<double> columnsX;  // always empty
  std::string pageSelf;          // "p" + page id
  int64_t spreadIndex = 0;       // spread number; in the grid, the position
  double spreadX = 0, spreadY = 0, spreadW = 0, spreadH = 0;
  std::string pageName;  // position + 1
};

// The undo state main-thread readers see without the document lock.
struct VXMPdfHistorySnapshot {
  bool isDirty = false;
  bool canUndo = false;
  bool canRedo = false;
  std::string undoLabel;
  std::string redoLabel;
};

class VXMPdfModel final : public VXMPdfCanvasCalls, public std::enable_shared_from_this<VXMPdfModel> {
 public:
  using ModelChanged = std::function<void(const std::string& label, bool refused)>;
  using SelectionRestored = std::function<void(const std::vector<std::string>& oids)>;

  static constexpr int64_t kResidentBudget = 24;
  static constexpr int64_t kResidentBudgetGrid = 64;

  // ---- Opening (errors: 1 no data, 2 password, 3 unreadable, 6 blank) ----

  // The bytes are taken (pass them with std::move to open without a copy).

  // Opens the bytes without a password; errors 1, 2 ("Enter the password to
  // open it.") and 3.
  static std::unique_ptr<VXMPdfPreparedDocument> preparePDFData(std::string data, VXMPdfModelError* error);
  static bool validatePDFData(std::string data, VXMPdfModelError* error);
  // A new file of `pageCount` blank pages (1 .. 9999) of that size; "" with
  // error 6 for a size that is not positive and finite.
  static std::string blankDocumentDataWithPageWidth(double width, double height, int64_t pageCount,
                                                    VXMPdfModelError* error);

  static std::shared_ptr<VXMPdfModel> initWithData(std::string data, VXMPdfModelError* error,
                                                   const VXMPdfOpenSettings& settings = {});
  static std::shared_ptr<VXMPdfModel> initWithData(std::string data, const std::string& password,
                                                   VXMPdfModelError* error, const VXMPdfOpenSettings& settings = {});
  static std::shared_ptr<VXMPdfModel> initWithPreparedDocument(VXMPdfPreparedDocument& prepared,
                                                               VXMPdfModelError* error,
                                                               const VXMPdfOpenSettings& settings = {});
  // The designated factory: a prepared document wins over the data (its
  // password unused). Null with the error filled in on failure, leaving
  // nothing registered.
  static std::shared_ptr<VXMPdfModel> initWithData(std::string data, const std::string& password,
                                                   VXMPdfPreparedDocument* prepared, VXMPdfModelError* error,
                                                   const VXMPdfOpenSettings& settings = {});

  // Releases the model: queued work publishes nothing, providers and
  // typefaces are unregistered, the document goes once no other thread uses it.
  ~VXMPdfModel() override;

  // ---- The scene (VXMSkiaMasterProviding) ----
  std::shared_ptr<svgscene::Scene> masterScene() const override { return _scene; }
  void* masterSceneOpaquePtr() const override { return _scene.get(); }
  // Key text ("data-vxm-nid") -> node id of the scene before the last
  // replacement.
  const void* masterPreviousSceneKeysOpaquePtr() const override { return &_prevSceneKeys; }
  const std::unordered_map<std::string, uint64_t>& previousSceneKeys() const { return _prevSceneKeys; }

  // ---- Counters, callbacks and document access ----
  int64_t contentRevision() const override { return _contentRevision; }
  int64_t contentRevisionForPageId(int pageId) const override;
  int64_t materializeEpoch() const override { return _materializeEpoch; }
  // The write-back's statistics line; "" while none is attached.
  std::string writeBackStats() const { return {}; }
  ModelChanged onModelChanged;
  SelectionRestored onSelectionRestored;

  // Runs the block holding the document lock (any thread); nothing without a document.
  void vxm_withDocLocked(const std::function<void()>& block) override;
  // The same with the document.
  void vxm_withDoc(const std::function<void(pdfm::Doc&)>& block);
  int vxm_pageIdForPageIndex(int index) const override;
  bool vxm_tryCopyPageIdsInto(std::vector<int32_t>* ids) override;
  bool thumbnailHoldingDocLock() const override { return _thumbHoldingDocLock.load(std::memory_order_acquire); }

  // ---- Step completion ----
  // A refusal logs "PDF P3: <error> — the document was left unchanged." and
  // answers false; success rebuilds the proxy invalidating the pages (empty:
  // the whole document), refreshes the history snapshot and reports the label.
  bool vxm_finishStepOK(bool ok, const std::string& error, const std::string& label,
                        const std::vector<int32_t>& invalidating);
  // The same with a page operation's result.
  bool vxm_finishPageOp(const pdfm::PageOpResult& result, const std::vector<int32_t>& invalidating);
  // A note step: one more content revision, the history snapshot, the label.
  void vxm_finishNoteStep(const std::string& label);

  // ---- History read snapshot ----
  // Page ids of the step's content and resource changes (ascending, once);
  // empty when it holds any other change or the index is outside the history.
  std::vector<int32_t> vxm_contentPagesOfStep(int64_t index);
  // Builds and swaps in the snapshot (document lock held).
  void vxm_publishHistoryReadLocked();
  void vxm_refreshHistoryReadSnapshot();
  // The last published snapshot (never waits).
  VXMPdfHistorySnapshot historyReadSnapshot() const;

  // The document's bytes as they would be saved now (the document lock held).
  std::string assembleDataWithError(std::string* error) override;

  // ---- Projection scheduling ----
  void requestPagesProjectedInWorldX(double x, double y, double w, double h, bool includeNeighbors) override;
  bool ensurePagesProjectedInWorldX(double x, double y, double w, double h, bool includeNeighbors) override;
  bool ensurePagesProjectedInWorldX(double x, double y, double w, double h) {
    return ensurePagesProjectedInWorldX(x, y, w, h, true);
  }
  bool applyPendingPageProjection() override;
  bool pageProjected(int pageId) const override { return _publishedPages.count(pageId) != 0; }
  const std::set<int32_t>& publishedPages() const { return _publishedPages; }
  int addPageProjectionReadyListener(ProjectionReadyListener listener) override;
  void removePageProjectionReadyListener(int token) override;

  std::vector<int32_t> vxm_pageIdsForWorldX(double x, double y, double w, double h, bool includeNeighbors) const;
  bool vxm_materializePages(const std::vector<int32_t>& pageIds);
  bool vxm_cancelPageProjection();
  int64_t vxm_residentBudget() const { return _gridColumns > 0 ? kResidentBudgetGrid : kResidentBudget; }
  // Resident pages of the lazy projection (the document lock taken).
  std::vector<int32_t> residentPages();
  bool projectionJobRunning() const { return _projectionJob != nullptr; }
  bool projectionPending() const { return _pendingProjection != nullptr; }
  bool projectionScheduled() const { return _projectionScheduled; }

  // ---- Layout, chrome and snapshot ----
  int pageCount() const override { return static_cast<int>(_bands.size()); }
  int64_t glyphCountForPageIndex(int pageIndex) const override { (void)pageIndex; return 0; }
  bool facingPageLayout() const { return _pageLayout == 1 || _pageLayout == 2; }
  bool coverPageLayout() const { return _pageLayout == 2; }
  int64_t organizeGridColumns() const { return _gridColumns; }
  bool applyFacingPageLayout(bool facing, bool coverPage);
  bool applyOrganizeGridColumns(int64_t columns);
  pdfp::LayoutRect organizeGridCellSize();
  int64_t organizeColumnsForViewportWidth(double width) const;
  int organizeGapAtWorldX(double x, double y) const override;
  int pageIndexAtWorldX(double x, double y) const override;
  std::shared_ptr<const std::vector<VXMPdfPageChromeEntry>> pageChromeList();
  std::optional<std::string> pageSelfAtIndex(int64_t index);
  int64_t pageIndexForSpread(int64_t spread, int64_t currentPage);
  std::string layoutSnapshotJSONWithCurrentPage(int64_t currentPage);
  const std::vector<pdfp::PageBand>& bands() const { return _bands; }
  int32_t vxm_effectiveLayout() const { return _gridColumns > 0 ? pdfp::kLayoutGrid : _pageLayout; }
  int64_t vxm_effectiveGridColumns() const { return _gridColumns > 0 ? _gridColumns : 6; }

  // ---- Proxy rebuild ----
  void vxm_rebuildProxyInvalidating(const std::vector<int32_t>& pages, bool layoutOnly = false);

  // ---- What the canvas asks that later layers answer ----
  bool hasTextSelection() const override { return false; }
  int textCaretIndex() const override { return -1; }
  bool separationPreviewActive() const override { return false; }
  gfx::ImageRef separationPreviewImageForPageIndex(int, double) override { return nullptr; }

  // ---- Tokens and caches ----
  int pageToken() const { return _token; }
  int objectToken() const { return _objToken; }
  // Entries of the page and object raster caches (the document lock taken).
  size_t pageRasterCount();
  size_t objectRasterCount();

  // JSON string value, escaped as the scene's JSON texts are (a byte that is not
  // valid UTF-8 becomes U+FFFD, so the text always decodes).
  static void append_json_string(const std::string& text, std::string& out);

 private:
  VXMPdfModel();
  bool open(std::string data, const std::string& password, VXMPdfPreparedDocument* prepared,
            VXMPdfModelError* error, const VXMPdfOpenSettings& settings);
  void releaseRegistrations();
  void vxm_attachWriteBack();
  std::shared_ptr<svgscene::Scene> parseProjectedScene(const std::string& text) const;
  void vxm_installProjectedScene(std::shared_ptr<svgscene::Scene> scene, const std::vector<int32_t>& pages);
  void vxm_captureSceneKeys();
  void vxm_captureSceneKeysExcludingPages(const std::vector<int32_t>& pages);
  void vxm_schedulePageProjection();
  void vxm_startPageProjection();
  void vxm_publishProjection(const std::shared_ptr<VXMPdfPageProjection>& job);
  void vxm_trimParsedPagesLocked();
  void vxm_prewarmGlyphTables(const std::vector<int32_t>& pages);
  void rebuildBandsLocked();
  std::shared_ptr<svgscene::Scene> placeholderScene();
  void dropPageRastersLocked(int32_t pageId);
  void prepareLayoutReadCacheLocked();

  // ---- State ----
  std::unique_ptr<pdfm::Doc> _doc;
  std::shared_ptr<svgscene::Scene> _scene;
  std::unique_ptr<pdfp::LazyProjection> _lazy;
  std::unique_ptr<platform::SerialQueue> _projectionParseQueue;
  std::set<int32_t> _publishedPages;
  std::vector<int32_t> _projectionWanted;
  std::shared_ptr<VXMPdfPageProjection> _projectionJob;
  std::shared_ptr<VXMPdfPageProjection> _pendingProjection;
  uint64_t _projectionEpoch = 1;
  uint64_t _projectionFailedEpoch = 0;
  bool _projectionScheduled = false;
  bool _projectionLazyAhead = false;
  VXMPageBandIndex _bandIndex;
  std::vector<pdfp::PageBand> _bands;
  int32_t _pageLayout = 0;
  int64_t _gridColumns = 0;
  int _token = 0;
  int _objToken = 0;
  int64_t _contentRevision = 1;
  int64_t _thumbnailDefaultRevision = 1;
  std::unordered_map<int32_t, int64_t> _thumbnailRevisions;
  mutable std::mutex _layoutReadCacheMutex;
  int64_t _layoutReadCacheRevision = -1;
  int32_t _layoutReadCacheMode = -1;
  int64_t _layoutReadCacheGrid = -1;
  std::shared_ptr<const std::vector<VXMPdfPageChromeEntry>> _layoutReadChrome;
  std::vector<int64_t> _layoutReadFirstPages;
  std::string _layoutReadJSONPrefix;
  std::optional<std::string> _layoutReadJSON;
  int64_t _layoutReadCurrentPage = -1;
  int64_t _materializeEpoch = 0;
  std::unordered_map<std::string, uint64_t> _prevSceneKeys;
  uint64_t _trimSeenParsedPages = 0;
  int64_t _trimSeenRevision = 0;
  std::atomic<bool> _mainReadBusy{false};
  std::shared_ptr<const VXMPdfHistorySnapshot> _historyReadSnapshot;
  mutable std::mutex _historyReadMutex;
  // The document lock, shared with the raster providers with a released flag.
  std::shared_ptr<VXMPdfDocHold> _hold;
  std::atomic<bool> _thumbHoldingDocLock{false};
  std::shared_ptr<VXMPdfRasterCache> _cache;
  std::shared_ptr<VXMPdfObjCache> _objCache;
  std::map<int, ProjectionReadyListener> _readyListeners;
  int _nextReadyListener = 1;
};
