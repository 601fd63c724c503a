// VXMPagesVM: the model behind the pages sidebar, the "Pages" palette and the
// organise-pages grid of one document window. It mirrors the page layout the
// document's engine reports (masters, spreads of pages, the current page,
// the master being edited, facing pages), keeps the sidebar's page selection
// and the pages bookmarks point to, renders thumbnails of the rows in and
// near view through the engine under a byte budget, and carries the page
// commands (go to, move, duplicate, rotate, delete, apply a master, cover
// page).
// Every command ends with a fresh snapshot: the sidebar shows what the engine
// reports, never what a command asked for.
//
// Plain C++ (no Qt). One instance per document controller (its pages_vm),
// holding the controller weakly; every operation runs on the main thread,
// and the engine answers on it. Observers are told after each change of a
// published value; a value is published only when it differs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/controller/page_tools.h"
#include "engines/values/layout_snapshot.h"
#include "gfx/geometry.h"
#include "pdfui/common/observers.h"

class VXMDocManager;
class VXMEditorEngine;
namespace gfx {
class Image;
}
namespace platform {
class DelayedPost;
class UserDefaults;
}  // namespace platform

// The thumbnail size choice, stored as its name under "vxm_pages_thumb_size".
enum class VXMPagesThumbSize { small, medium, large, xlarge };
std::string_view vxm_raw_value(VXMPagesThumbSize size);
// The case of a stored name; xlarge for any other text.
VXMPagesThumbSize vxm_pages_thumb_size_from_raw(std::string_view raw);
const std::vector<VXMPagesThumbSize>& vxm_pages_thumb_sizes();
// The long side of a rendered thumbnail in pixels: 96, 144, 216, 324.
int64_t vxm_pages_thumb_long_side(VXMPagesThumbSize size);

using VXMPageThumbnail = std::shared_ptr<const gfx::Image>;

// One page row.
struct VXMPageItem {
  std::string id;
  int64_t index = 0;
  std::string name;
  double widthPt = 0;
  double heightPt = 0;
  std::optional<std::string> masterId;
  std::string masterPrefix;
  VXMLayoutPageSide side = VXMLayoutPageSide::single;
  VXMPageThumbnail thumbnail;  // the cached picture for thumbKey, none until rendered
  std::string thumbKey;
  bool operator==(const VXMPageItem&) const = default;
};

struct VXMSpreadItem {
  std::string id;
  std::vector<VXMPageItem> pages;
  bool operator==(const VXMSpreadItem& o) const { return id == o.id && pages == o.pages; }
};

struct VXMMasterItem {
  std::string id;
  std::string name;
  std::string prefix;
  int64_t pageCount = 1;
  std::optional<std::string> basedOn;
  VXMPageThumbnail thumbnail;
  std::string thumbKey;
  bool operator==(const VXMMasterItem&) const = default;
  // "prefix-name", or the name for an empty prefix.
  std::string displayTitle() const;
};

// ---- The pure rules, also used by the palette and the organise grid --------------------------

// The page indexes of a drag payload: "page:" then decimal whole numbers
// (optional sign) split at ",", empty and unreadable parts skipped; any other
// text names none.
std::vector<int64_t> vxmPageIndexesFromDragPayload(std::string_view text);
// The single-page payload a page drag carries.
std::string vxmPageDragPayload(int64_t index);

// The single moves (from, to: the index after the move) that put the pages
// (ascending, distinct) before the gap in a document of pageCount pages, in
// ascending order of their old indexes, just before the page that was at the
// gap (or at the end). Indexes outside the document are ignored.
std::vector<std::pair<int64_t, int64_t>> pageMovePlan(int64_t pageCount, const std::vector<int64_t>& pages,
                                                      int64_t gap);

// The thumbnail key of a page and of a master (rev: the engine's content
// revision, the rest the suffix's parts).
std::string vxmPageThumbKey(const VXMLayoutPage& page, int64_t rev, const std::optional<std::string>& editingMasterId,
                            VXMPagesThumbSize size, int64_t salt);
std::string vxmMasterThumbKey(const VXMLayoutMaster& master, int64_t rev,
                              const std::optional<std::string>& editingMasterId, VXMPagesThumbSize size, int64_t salt);

class VXMPagesVM : public VXMPagesModelPort, public std::enable_shared_from_this<VXMPagesVM> {
 public:
  // The decoded bytes the thumbnails may hold (64 MiB), the pages rendered
  // before the list laid out any row, and the wait that gathers requests.
  static constexpr int64_t kThumbnailBudget = 64ll * 1024 * 1024;
  static constexpr int64_t kRowsBeforeLayout = 24;
  static constexpr double kFlushDelay = 0.25;

  VXMPagesVM(std::weak_ptr<VXMDocManager> doc, platform::UserDefaults& defaults);
  ~VXMPagesVM() override;

  // ---- Observers ----
  using Observer = std::function<void()>;
  int addObserver(Observer observer);
  void removeObserver(int token);

  // ---- Published state ----
  const std::vector<VXMMasterItem>& masters() const { return masters_; }
  const std::vector<VXMSpreadItem>& spreads() const { return spreads_; }
  int64_t currentPageIndex() const { return current_page_index_; }
  const std::optional<std::string>& editingMasterId() const { return editing_master_id_; }
  bool facingPages() const { return facing_pages_; }
  bool hasSnapshot() const override { return has_snapshot_; }
  const std::set<int64_t>& bookmark_pages() const { return bookmark_pages_; }
  std::vector<int64_t> selectedPageIndexes() const override { return selected_page_indexes_; }
  bool organizer_open() const { return organizer_open_; }
  // Moves on whenever the rows themselves change (another layout, another
  // thumbnail size), not when only their pictures or marks do.
  uint64_t rowsRevision() const { return rows_revision_; }

  std::weak_ptr<VXMDocManager> doc;
  // Unique in the process: what a page drag names its source by.
  const uint64_t serial;

  // ---- Queries ----
  bool supportsPageLayout() const;
  std::shared_ptr<VXMEditorEngine> activeEngine() const;
  int64_t engineContentRevision() const;
  int64_t totalPageCount() const;
  std::vector<VXMPageItem> allPages() const;
  std::optional<VXMPageItem> pageItem(int64_t index) const;
  std::optional<std::string> spreadId(int64_t containingPage) const;
  bool isRowFullyVisible(int64_t index) const;
  VXMPagesThumbSize thumbSize() const;
  // Stores the choice; a new choice notifies and refreshes.
  void setThumbSize(VXMPagesThumbSize size);
  std::vector<int64_t> pageIndexes(std::string_view dragPayload) const {
    return vxmPageIndexesFromDragPayload(dragPayload);
  }

  // ---- Updates ----
  void bindToEngine() override;
  void refresh() override;
  void applySnapshot(const VXMLayoutSnapshot& snapshot) override;
  void reset();
  void setCurrentPageIndex(int64_t index) override;
  void setSelectedPageIndexes(std::vector<int64_t> indexes) override;
  void refreshBookmarkPages() override;
  void invalidateThumbnails() override;
  void openOrganizer();
  void closeOrganizer();
  void probeScroll(const std::map<int64_t, gfx::Rect>& rowFrames);
  // The list's report: its visible rectangle and the frames of the rows it
  // laid out, in its own coordinates; the visible pages follow.
  void setViewport(const gfx::Rect& viewport);
  void setRowFrames(std::map<int64_t, gfx::Rect> frames);
  const gfx::Rect& viewport_rect() const { return viewport_rect_; }
  const std::map<int64_t, gfx::Rect>& row_frames() const { return row_frames_; }
  // Seconds on the main queue's clock.
  double last_manual_scroll = -1e300;
  double programmatic_scroll_until = -1e300;
  int64_t thumb_salt = 0;

  // ---- Thumbnails ----
  void requestThumbnail(const VXMPageItem& item);
  void updateVisiblePages();
  void touchThumbnail(const std::string& key);
  void storeThumbnail(const std::string& key, const VXMPageThumbnail& image);
  void evictThumbnail(std::string key);
  void pruneThumbnails(const std::set<std::string>& keeping);
  void cancelPendingThumbnails();
  const std::map<std::string, VXMPageThumbnail>& thumb_cache() const { return thumb_cache_; }
  int64_t thumbnail_total_bytes() const { return thumbnail_total_bytes_; }
  const std::set<int64_t>& visible_page_indices() const { return visible_page_indices_; }
  size_t pendingThumbnailCount() const { return pending_pages_.size(); }
  bool flushScheduled() const { return pending_task_ != nullptr; }
  // Renders asked of the engine so far (benchmarks and tests read it).
  int64_t thumbnail_renders = 0;

  // ---- Commands ----
  using PageOperation = std::function<void(VXMEditorEngine& engine, std::function<void(bool handled)> done)>;
  void runPageCommand(const std::string& label, PageOperation operation);
  void goToPage(int64_t index);
  void movePages(std::vector<int64_t> indexes, int64_t gap);
  void duplicatePages(std::vector<int64_t> indexes);
  void rotatePages(std::vector<int64_t> indexes, int64_t degrees);
  // Deletes the pages through the document controller (one undo step; a
  // refusal is its alert); whether they went.
  bool deletePages(std::vector<int64_t> indexes);
  void applyMaster(const std::optional<std::string>& masterId, std::vector<int64_t> indexes);
  void setShowCoverPage(bool show);

 private:
  void notify();
  void rebuildPageLookups();
  bool due(int64_t index) const;
  void scheduleThumbnailFlush();
  void flushThumbnailRequests();
  void flushNext(std::shared_ptr<std::vector<VXMPageItem>> items, size_t at);
  void finishThumbnailFlush();
  void setThumbnailOfRow(const std::string& key, const VXMPageThumbnail& image);
  std::weak_ptr<VXMPagesVM> weakSelf() { return weak_from_this(); }

  platform::UserDefaults& defaults_;
  vxm::pdfui::VXMObservers observers_;

  std::vector<VXMMasterItem> masters_;
  std::vector<VXMSpreadItem> spreads_;
  int64_t current_page_index_ = 0;
  std::optional<std::string> editing_master_id_;
  bool facing_pages_ = false;
  bool has_snapshot_ = false;
  std::set<int64_t> bookmark_pages_;
  std::pair<int64_t, int64_t> bookmark_pages_revision_{-1, -1};
  std::vector<int64_t> selected_page_indexes_;
  bool organizer_open_ = false;
  uint64_t rows_revision_ = 0;

  std::map<std::string, VXMPageThumbnail> thumb_cache_;
  std::map<std::string, int64_t> thumbnail_bytes_;
  std::map<std::string, int64_t> thumbnail_access_;
  int64_t thumbnail_total_bytes_ = 0;
  int64_t thumbnail_tick_ = 0;
  std::set<std::string> inflight_;
  std::map<std::string, VXMPageItem> pending_pages_;
  std::shared_ptr<platform::DelayedPost> pending_task_;
  bool flushing_ = false;
  std::set<int64_t> visible_page_indices_;

  std::map<int64_t, gfx::Rect> row_frames_;
  gfx::Rect viewport_rect_;
  std::optional<std::pair<int64_t, double>> scroll_probe_;

  std::map<std::string, std::pair<size_t, size_t>> page_positions_;
  std::map<int64_t, std::string> page_indexes_;
};
