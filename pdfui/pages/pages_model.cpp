/*
 * Mirrors the active engine's page layout as spreads, pages and masters for observers to show,
 * keeps a bounded cache of page pictures, and turns page commands into engine or document calls.
 * refresh() asks for a layout snapshot and applySnapshot() merges the answer, notifying once if
 * something changed. Thumbnail keys tie the parts together: each is a hash of what a picture
 * depends on, so a changed page gets a new key and its old picture is pruned. Requests gather in a
 * pending map and are rendered one at a time. Engine callbacks hold the model weakly, and commands
 * end in a refresh.
 */
#include "pdfui/pages/pages_model.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>

#include "app/controller/doc_manager.h"
#include "engines/core/editor_engine.h"
#include "gfx/image.h"
#include "models/pdf/pdf_controller_calls.h"
#include "platform/core/global_queue.h"
#include "platform/core/heap.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/logger.h"

namespace {

using tolvendi::tlog_level;

constexpr std::string_view kPagesThumbSizeKey = "vxm_pages_thumb_size";
constexpr std::string_view kPagesCoverPageKey = "VXMPdfFacingCoverPage";

void pages_model_log(const std::string& text, tlog_level level) { tolvendi::ALog.generic_log(text, level); }

// FNV-1a over the fields of a key, each closed by a separator byte so that
// ("ab", "c") and ("a", "bc") differ.
class PagesKeyHash {
 public:
  PagesKeyHash& add(std::string_view text) {
    for (unsigned char c : text) step(c);
    step(0x1F);
    return *this;
  }
  // Feeds the eight bytes lowest first by shifting, so the hash does not depend on the machine's
  // byte order, then closes the field like a text.
  PagesKeyHash& add(int64_t value) {
    uint64_t v = uint64_t(value);
    for (int i = 0; i < 8; ++i) step(uint8_t(v >> (8 * i)));
    step(0x1F);
    return *this;
  }
  // Positive and negative zero hash alike.
  PagesKeyHash& add(double value) {
    // The two zeros compare equal but differ in their bits, so the value is replaced by 0.0 before
    // the bits are copied. Without this, a size that flips between 0.0 and -0.0 would get a new
    // key for the same page.
    const double d = value == 0 ? 0.0 : value;
    uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    return add(int64_t(bits));
  }
  uint64_t value() const { return h_; }

 private:
  // The byte is mixed in before the multiplication, which is the order that makes it FNV-1a. The
  // unsigned product wraps modulo 2^64, which the language defines, so no overflow check is
  // needed.
  void step(uint8_t byte) {
    h_ ^= byte;
    h_ *= 1099511628211ull;
  }
  uint64_t h_ = 14695981039346656037ull;
};

// The part of a version shared by page and master keys. With no master being edited, size medium
// and salt 2 it gives "|medium|s2", so entering master editing, changing the size or raising the
// salt each gives new keys.
std::string pages_model_suffix(const std::optional<std::string>& editing, VXMPagesThumbSize size, int64_t salt) {
  return editing.value_or(std::string()) + "|" + std::string(vxm_raw_value(size)) + "|s" + std::to_string(salt);
}

// Numbers start at 1 and are handed out atomically, so two models never share one within a run,
// even when built on different threads.
uint64_t pages_model_next_serial() {
  static std::atomic<uint64_t> next{1};
  return next++;
}

// std::unique drops only neighbouring equals, so the sort has to come first: {3, 1, 3} becomes {1,
// 3}.
std::vector<int64_t> pages_model_distinct_ascending(std::vector<int64_t> indexes) {
  std::sort(indexes.begin(), indexes.end());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  return indexes;
}

}  // namespace

// ---- Sizes and small values --------------------------------------------------------------------

std::string_view vxm_raw_value(VXMPagesThumbSize size) {
  switch (size) {
    case VXMPagesThumbSize::small:
      return "small";
    case VXMPagesThumbSize::medium:
      return "medium";
    case VXMPagesThumbSize::large:
      return "large";
    case VXMPagesThumbSize::xlarge:
      return "xlarge";
  }
  // Reached only by a value outside the enumeration. It agrees with the fallback in
  // vxm_pages_thumb_size_from_raw().
  return "xlarge";
}

// Inverse of vxm_raw_value(), found by comparing with each size's text. Unknown text gives xlarge,
// which is therefore also the size used when no choice has been stored. A new size must be added
// to vxm_pages_thumb_sizes() too, or its text would never be recognised here.
VXMPagesThumbSize vxm_pages_thumb_size_from_raw(std::string_view raw) {
  for (VXMPagesThumbSize size : vxm_pages_thumb_sizes())
    if (vxm_raw_value(size) == raw) return size;
  return VXMPagesThumbSize::xlarge;
}

const std::vector<VXMPagesThumbSize>& vxm_pages_thumb_sizes() {
  static const std::vector<VXMPagesThumbSize> all = {VXMPagesThumbSize::small, VXMPagesThumbSize::medium,
                                                     VXMPagesThumbSize::large, VXMPagesThumbSize::xlarge};
  return all;
}

// The length asked of the engine for a thumbnail's longer side. Each step is one and a half times
// the one before: 96, 144, 216, 324.
int64_t vxm_pages_thumb_long_side(VXMPagesThumbSize size) {
  switch (size) {
    case VXMPagesThumbSize::small:
      return 96;
    case VXMPagesThumbSize::medium:
      return 144;
    case VXMPagesThumbSize::large:
      return 216;
    case VXMPagesThumbSize::xlarge:
      return 324;
  }
  return 324;
}

std::string VXMMasterItem::displayTitle() const { return prefix.empty() ? name : prefix + "-" + name; }

// Reads a drag text leniently: without the "page:" prefix the result is empty, and a malformed
// item is skipped while the others are kept. "page:3,x,-1,,+7" gives {3, -1, 7}. Order and
// duplicates are kept and no range is checked, since the page count is not known here; the move
// plan drops indexes outside the document.
std::vector<int64_t> vxmPageIndexesFromDragPayload(std::string_view text) {
  constexpr std::string_view kPrefix = "page:";
  std::vector<int64_t> out;
  if (text.substr(0, kPrefix.size()) != kPrefix) return out;
  text.remove_prefix(kPrefix.size());
  while (true) {
    const size_t comma = text.find(',');
    std::string_view part = text.substr(0, comma);
    if (!part.empty()) {
      // An optional sign, then decimal digits only.
      std::string_view digits = part;
      bool negative = false;
      if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
      }
      // The sign is already taken off and an unsigned parse accepts none, so "--1" fails. The end
      // check refuses trailing characters as in "3a", and the upper bound keeps both the
      // conversion and the negation within int64_t.
      uint64_t value = 0;
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      if (!digits.empty() && ec == std::errc() && end == digits.data() + digits.size() &&
          value <= uint64_t(INT64_MAX))
        out.push_back(negative ? -int64_t(value) : int64_t(value));
    }
    // The last item has no comma after it: substr() with npos took the whole rest, and the loop
    // must leave before npos + 1 is used as a length.
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

std::string vxmPageDragPayload(int64_t index) { return "page:" + std::to_string(index); }

// Plans single moves that bring `pages` together at `gap`, a position between pages counted before
// anything moves. Each pair is (from, to), where `to` counts after the page was taken out and both
// refer to the order left by the earlier pairs. Five pages, {1, 3} to gap 5: (1, 4) leaves 0 2 3 4
// 1, then (2, 4) leaves 0 2 4 1 3. The pages should be distinct, because each entry is counted
// when the gap is translated.
std::vector<std::pair<int64_t, int64_t>> pageMovePlan(int64_t pageCount, const std::vector<int64_t>& pages,
                                                      int64_t gap) {
  std::vector<int64_t> moved;
  for (int64_t p : pages)
    if (p >= 0 && p < pageCount) moved.push_back(p);
  if (moved.empty()) return {};
  std::vector<int64_t> remaining;
  const std::set<int64_t> movedSet(moved.begin(), moved.end());
  for (int64_t i = 0; i < pageCount; ++i)
    if (!movedSet.count(i)) remaining.push_back(i);
  // Translates the gap into a place among the pages that stay, by subtracting the moved pages in
  // front of it. In the example for gap 5, 5 - 2 = 3 is past the three remaining pages, so there
  // is no anchor and the pages go to the end.
  int64_t below = 0;
  for (int64_t p : moved)
    if (p < gap) ++below;
  std::optional<int64_t> anchor;
  if (gap - below >= 0 && gap - below < int64_t(remaining.size())) anchor = remaining[size_t(gap - below)];

  std::vector<int64_t> order;
  order.reserve(size_t(pageCount));
  for (int64_t i = 0; i < pageCount; ++i) order.push_back(i);
  std::vector<std::pair<int64_t, int64_t>> plan;
  // Replays the moves on a list of the original indexes. The anchor is looked up again each time
  // because every move may shift it; inserting just before it keeps the moved pages in the order
  // given.
  for (int64_t e : moved) {
    const int64_t k = int64_t(std::find(order.begin(), order.end(), e) - order.begin());
    order.erase(order.begin() + k);
    const int64_t h = anchor ? int64_t(std::find(order.begin(), order.end(), *anchor) - order.begin())
                             : int64_t(order.size());
    order.insert(order.begin() + h, e);
    // A page already in place needs no move. Moving page 1 to gap 1 or to gap 2 both give an empty
    // plan, which movePages() reads as nothing to do.
    if (h != k) plan.emplace_back(k, h);
  }
  return plan;
}

std::string vxmPageThumbKey(const VXMLayoutPage& page, int64_t rev, const std::optional<std::string>& editingMasterId,
                            VXMPagesThumbSize size, int64_t salt) {
  // A page with its own thumbnail revision keeps its key when other pages are edited; without one,
  // the document's revision stands in, so any edit gives a new key. The page's index is hashed as
  // well, so a page that moves is rendered again.
  const std::string version =
      std::to_string(page.thumbnailRevision.value_or(rev)) + "|" + pages_model_suffix(editingMasterId, size, salt);
  PagesKeyHash h;
  h.add(page.id).add(page.index).add(page.widthPt).add(page.heightPt).add(page.masterId.value_or(std::string()));
  h.add(version);
  return "page:" + page.id + "#" + std::to_string(h.value());
}

std::string vxmMasterThumbKey(const VXMLayoutMaster& master, int64_t rev,
                              const std::optional<std::string>& editingMasterId, VXMPagesThumbSize size, int64_t salt) {
  // Masters have no revision of their own here, so each change of the document's content revision
  // gives every master a new key.
  const std::string version = std::to_string(rev) + "|" + pages_model_suffix(editingMasterId, size, salt);
  PagesKeyHash h;
  h.add(master.id).add(master.pageCount).add(master.basedOn.value_or(std::string())).add(version);
  return "master:" + master.id + "#" + std::to_string(h.value());
}

// ---- The object ---------------------------------------------------------------------------------

VXMPagesVM::VXMPagesVM(std::weak_ptr<VXMDocManager> controller, platform::UserDefaults& defaults)
    : doc(std::move(controller)), serial(pages_model_next_serial()), defaults_(defaults) {}

// A flush still waiting on its timer is called off. Callbacks already on their way hold only weak
// pointers and find the model gone.
VXMPagesVM::~VXMPagesVM() {
  if (pending_task_) pending_task_->cancel();
}

int VXMPagesVM::addObserver(Observer observer) { return observers_.add(std::move(observer)); }

void VXMPagesVM::removeObserver(int token) { observers_.remove(token); }

void VXMPagesVM::notify() { observers_.notify(); }

// ---- Queries --------------------------------------------------------------------------------------

std::shared_ptr<VXMEditorEngine> VXMPagesVM::activeEngine() const {
  std::shared_ptr<VXMDocManager> d = doc.lock();
  return d ? d->activeEngine() : nullptr;
}

bool VXMPagesVM::supportsPageLayout() const { return vxmEngineHasPageLayout(activeEngine().get()); }

int64_t VXMPagesVM::engineContentRevision() const {
  std::shared_ptr<VXMEditorEngine> engine = activeEngine();
  return engine ? engine->contentRevision() : 0;
}

int64_t VXMPagesVM::totalPageCount() const {
  int64_t n = 0;
  for (const VXMSpreadItem& s : spreads_) n += int64_t(s.pages.size());
  return n;
}

std::vector<VXMPageItem> VXMPagesVM::allPages() const {
  std::vector<VXMPageItem> out;
  for (const VXMSpreadItem& s : spreads_) out.insert(out.end(), s.pages.begin(), s.pages.end());
  return out;
}

// Goes from index to thumbnail key to position in the spreads, and returns a copy. Both maps must
// match spreads_, so rebuildPageLookups() has to follow every change to the list of spreads or
// pages.
std::optional<VXMPageItem> VXMPagesVM::pageItem(int64_t index) const {
  const auto key = page_indexes_.find(index);
  if (key == page_indexes_.end()) return std::nullopt;
  const auto at = page_positions_.find(key->second);
  if (at == page_positions_.end()) return std::nullopt;
  return spreads_[at->second.first].pages[at->second.second];
}

std::optional<std::string> VXMPagesVM::spreadId(int64_t containingPage) const {
  for (const VXMSpreadItem& s : spreads_)
    for (const VXMPageItem& p : s.pages)
      if (p.index == containingPage) return s.id;
  return std::nullopt;
}

// Lets a row stick out by 1 at the top but asks for 14 of free space below it. In a viewport from
// 0 to 600, a row from -1 to 586 counts as visible and one ending at 587 does not. False while no
// viewport or no frame for the row is known.
bool VXMPagesVM::isRowFullyVisible(int64_t index) const {
  if (!(viewport_rect_.height() > 0)) return false;
  const auto frame = row_frames_.find(index);
  if (frame == row_frames_.end()) return false;
  return frame->second.top >= viewport_rect_.top - 1 && frame->second.bottom <= viewport_rect_.bottom - 14;
}

VXMPagesThumbSize VXMPagesVM::thumbSize() const {
  return vxm_pages_thumb_size_from_raw(defaults_.string(kPagesThumbSizeKey).value_or(std::string()));
}

void VXMPagesVM::setThumbSize(VXMPagesThumbSize size) {
  if (size == thumbSize()) return;
  // The size is stored before observers hear of it and before the refresh, because both they and
  // applySnapshot() get it from thumbSize(), which reads the stored value each time.
  defaults_.set_string(kPagesThumbSizeKey, vxm_raw_value(size));
  ++rows_revision_;
  notify();
  refresh();
}

// ---- Updates --------------------------------------------------------------------------------------

void VXMPagesVM::bindToEngine() {
  if (supportsPageLayout())
    refresh();
  else
    reset();
  // Runs for documents without a page layout as well. In that case reset() has just cleared the
  // remembered revision, so a PDF model's bookmarks are read anew rather than taken as already
  // known.
  refreshBookmarkPages();
}

void VXMPagesVM::refresh() {
  std::shared_ptr<VXMEditorEngine> engine = activeEngine();
  if (!vxmEngineHasPageLayout(engine.get())) return reset();
  // The answer may come after this model is gone, so the callback must not keep it alive. A
  // failed, missing or unparsable answer leaves the present rows in place instead of emptying the
  // list.
  const std::weak_ptr<VXMPagesVM> weak = weakSelf();
  engine->js_layout_snapshot_a([weak](VXMResult<VXMOptString> text) {
    std::shared_ptr<VXMPagesVM> self = weak.lock();
    if (!self || !text.ok() || !text.value()) return;
    if (std::optional<VXMLayoutSnapshot> snapshot = VXMLayoutSnapshot::fromJSONText(*text.value()))
      self->applySnapshot(*snapshot);
  });
}

// Merges a snapshot in a fixed order: build new items with their keys and cached pictures, compare
// them with the stored ones, take over what differs, notify once, and only then prune. Observers
// thus see all fields from the same layout.
void VXMPagesVM::applySnapshot(const VXMLayoutSnapshot& snapshot) {
  const int64_t rev = engineContentRevision();
  const VXMPagesThumbSize size = thumbSize();
  bool changed = false;
  // Gathers the key of every master and page in this layout; pruneThumbnails() drops what is not
  // in it.
  std::set<std::string> keys;

  std::vector<VXMMasterItem> masters;
  for (const VXMLayoutMaster& m : snapshot.masters) {
    VXMMasterItem item;
    item.id = m.id;
    item.name = m.name;
    item.prefix = m.prefix;
    item.pageCount = std::max<int64_t>(m.pageCount, 1);
    item.basedOn = m.basedOn;
    item.thumbKey = vxmMasterThumbKey(m, rev, snapshot.editingMasterId, size, thumb_salt);
    // Items are built afresh on each snapshot, so a picture already rendered must be attached
    // again. Otherwise rows would go blank after every refresh and compare as changed.
    const auto cached = thumb_cache_.find(item.thumbKey);
    if (cached != thumb_cache_.end()) item.thumbnail = cached->second;
    keys.insert(item.thumbKey);
    masters.push_back(std::move(item));
  }
  std::vector<VXMSpreadItem> spreads;
  int64_t pages = 0;
  for (const VXMLayoutSpread& s : snapshot.spreads) {
    VXMSpreadItem spread;
    spread.id = s.id;
    for (const VXMLayoutPage& p : s.pages) {
      VXMPageItem item;
      item.id = p.id;
      item.index = p.index;
      item.name = p.name;
      item.widthPt = p.widthPt;
      item.heightPt = p.heightPt;
      item.masterId = p.masterId;
      item.masterPrefix = p.masterPrefix;
      item.side = p.side;
      item.thumbKey = vxmPageThumbKey(p, rev, snapshot.editingMasterId, size, thumb_salt);
      const auto cached = thumb_cache_.find(item.thumbKey);
      if (cached != thumb_cache_.end()) item.thumbnail = cached->second;
      keys.insert(item.thumbKey);
      spread.pages.push_back(std::move(item));
      ++pages;
    }
    spreads.push_back(std::move(spread));
  }
  // A long document's first layout: what its opening frees goes back too.
  if (!has_snapshot_ && pages > 1) platform::heap_give_back_while_paging();
  if (masters != masters_) {
    masters_ = std::move(masters);
    changed = true;
  }
  if (spreads != spreads_) {
    // Only another picture of a row keeps the rows as they were.
    bool samePages = spreads.size() == spreads_.size();
    for (size_t i = 0; samePages && i < spreads.size(); ++i) {
      samePages = spreads[i].id == spreads_[i].id && spreads[i].pages.size() == spreads_[i].pages.size();
      for (size_t k = 0; samePages && k < spreads[i].pages.size(); ++k) {
        VXMPageItem a = spreads[i].pages[k], b = spreads_[i].pages[k];
        a.thumbnail = b.thumbnail = nullptr;
        samePages = a == b;
      }
    }
    if (!samePages) ++rows_revision_;
    spreads_ = std::move(spreads);
    // Must follow the assignment at once: the lookups hold positions inside spreads_, and old ones
    // could point past the end of the new vectors.
    rebuildPageLookups();
    changed = true;
  }
  // The index is brought into the pages of this layout: 7 with three pages becomes 2. With no
  // pages the upper bound is max(-1, 0) = 0, which keeps the clamp's bounds in order.
  const int64_t current = std::clamp<int64_t>(snapshot.currentPageIndex, 0, std::max<int64_t>(pages - 1, 0));
  if (current != current_page_index_) {
    // What the pages passed held goes back while the pages turn.
    platform::heap_give_back_while_paging();
    current_page_index_ = current;
    changed = true;
  }
  if (snapshot.editingMasterId != editing_master_id_) {
    editing_master_id_ = snapshot.editingMasterId;
    changed = true;
  }
  if (snapshot.facingPages != facing_pages_) {
    facing_pages_ = snapshot.facingPages;
    changed = true;
  }
  if (!has_snapshot_) {
    has_snapshot_ = true;
    changed = true;
  }
  if (changed) notify();
  refreshBookmarkPages();
  // Comes last, when rows and lookups already carry the new keys. Evicting an outdated picture
  // then usually touches no row and causes no further notification.
  pruneThumbnails(keys);
}

// Builds key to position and index to key in one pass. The key is the link because render answers
// come back by key, while the views ask by index.
void VXMPagesVM::rebuildPageLookups() {
  page_positions_.clear();
  page_indexes_.clear();
  for (size_t s = 0; s < spreads_.size(); ++s)
    for (size_t p = 0; p < spreads_[s].pages.size(); ++p) {
      const VXMPageItem& item = spreads_[s].pages[p];
      page_positions_[item.thumbKey] = {s, p};
      page_indexes_[item.index] = item.thumbKey;
    }
}

void VXMPagesVM::reset() {
  bool changed = false;
  if (!masters_.empty()) {
    masters_.clear();
    changed = true;
  }
  if (!spreads_.empty()) {
    spreads_.clear();
    rebuildPageLookups();
    ++rows_revision_;
    changed = true;
  }
  if (current_page_index_ != 0) {
    current_page_index_ = 0;
    changed = true;
  }
  if (editing_master_id_) {
    editing_master_id_.reset();
    changed = true;
  }
  if (has_snapshot_) {
    has_snapshot_ = false;
    changed = true;
  }
  if (!bookmark_pages_.empty()) {
    bookmark_pages_.clear();
    changed = true;
  }
  // A pair no real read is expected to match: it makes the next refreshBookmarkPages() start over,
  // and a read still running is dropped when its answer compares revisions.
  bookmark_pages_revision_ = {-1, -1};
  thumb_cache_.clear();
  thumbnail_bytes_.clear();
  thumbnail_access_.clear();
  thumbnail_total_bytes_ = 0;
  // A render already running cannot be recalled, but its answer finds no position for its key and
  // is discarded. flushing_ is left alone, because that answer still carries the flush on to
  // finishThumbnailFlush(), which clears it.
  inflight_.clear();
  cancelPendingThumbnails();
  if (changed) notify();
}

void VXMPagesVM::setCurrentPageIndex(int64_t index) {
  if (index == current_page_index_) return;
  // Scrolling, Page Down and the page control move the marker without a new
  // layout: what the pages passed held goes back as for a layout's turn.
  platform::heap_give_back_while_paging();
  current_page_index_ = index;
  notify();
}

void VXMPagesVM::setSelectedPageIndexes(std::vector<int64_t> indexes) {
  // Sorting makes the comparison independent of the order of selection: {3, 1} after {1, 3} is no
  // change and notifies nobody.
  std::sort(indexes.begin(), indexes.end());
  if (indexes == selected_page_indexes_) return;
  selected_page_indexes_ = std::move(indexes);
  notify();
}

void VXMPagesVM::refreshBookmarkPages() {
  std::shared_ptr<VXMDocManager> d = doc.lock();
  std::shared_ptr<VXMPdfControllerCalls> model = d ? d->pdf_model : nullptr;
  if (!model) {
    bookmark_pages_revision_ = {-1, -1};
    if (!bookmark_pages_.empty()) {
      bookmark_pages_.clear();
      notify();
    }
    return;
  }
  // Bookmark targets depend on both the content and the outline, so either revision moving on
  // calls for a new read. The pair is recorded before the read starts, so further calls at the
  // same revision do not start a second one.
  const std::pair<int64_t, int64_t> revision{model->contentRevision(), model->outlineRevision()};
  if (revision == bookmark_pages_revision_) return;
  bookmark_pages_revision_ = revision;
  const std::weak_ptr<VXMPagesVM> weak = weakSelf();
  const std::weak_ptr<VXMPdfControllerCalls> weakModel = model;
  // The destinations are read off the main queue, and the task holds the model strongly for that
  // time. The reply holds it weakly and changes the view model only back on the main queue, where
  // the rest of its state is used.
  platform::GlobalQueue::shared(platform::QualityOfService::utility).async([model, weak, weakModel, revision] {
    const std::vector<int64_t> found = model->bookmarkDestinationPages();
    std::set<int64_t> pages(found.begin(), found.end());
    platform::MainQueue::shared().post([weak, weakModel, revision, pages = std::move(pages)] {
      std::shared_ptr<VXMPagesVM> self = weak.lock();
      // A read overtaken by a newer one, or for a model that has gone, is dropped.
      if (!self || !weakModel.lock() || self->bookmark_pages_revision_ != revision) return;
      if (pages == self->bookmark_pages_) return;
      self->bookmark_pages_ = pages;
      self->notify();
    });
  });
}

void VXMPagesVM::invalidateThumbnails() {
  // The salt is part of every key, so the next snapshot finds no cached picture for any row and
  // the old ones are pruned. The pictures themselves stay until that snapshot arrives.
  ++thumb_salt;
  refresh();
}

void VXMPagesVM::openOrganizer() {
  if (organizer_open_) return;
  organizer_open_ = true;
  notify();
}

void VXMPagesVM::closeOrganizer() {
  if (!organizer_open_) return;
  organizer_open_ = false;
  notify();
}

void VXMPagesVM::probeScroll(const std::map<int64_t, gfx::Rect>& rowFrames) {
  // Tells a user's scrolling from the program's own by following the top of the lowest-numbered
  // row. If row 4 goes from 100 to 120 after programmatic_scroll_until has passed, that is a
  // manual scroll. If the lowest row is now row 5, the two tops cannot be compared and the new one
  // only becomes the next reference.
  if (rowFrames.empty()) return;
  const int64_t k = rowFrames.begin()->first;
  const double y = rowFrames.begin()->second.top;
  const std::optional<std::pair<int64_t, double>> old = scroll_probe_;
  scroll_probe_ = std::make_pair(k, y);
  const double now = platform::MainQueue::shared().clock();
  if (old && old->first == k && std::abs(old->second - y) > 0.5 && now >= programmatic_scroll_until)
    last_manual_scroll = now;
}

void VXMPagesVM::setViewport(const gfx::Rect& viewport) {
  if (viewport == viewport_rect_) return;
  viewport_rect_ = viewport;
  updateVisiblePages();
}

void VXMPagesVM::setRowFrames(std::map<int64_t, gfx::Rect> frames) {
  probeScroll(frames);
  if (frames == row_frames_) return;
  row_frames_ = std::move(frames);
  updateVisiblePages();
}

// ---- Thumbnails -----------------------------------------------------------------------------------

void VXMPagesVM::touchThumbnail(const std::string& key) {
  // Ticks are kept only for keys with a recorded cost, so each round of the eviction loop in
  // storeThumbnail() finds a cost to subtract.
  if (!thumbnail_bytes_.count(key)) return;
  thumbnail_access_[key] = ++thumbnail_tick_;
}

// Puts a picture into the cache and keeps the byte total within the budget. An image whose pixels
// cannot be read has no known cost and is not cached, so setThumbnailOfRow() will not show it
// either.
void VXMPagesVM::storeThumbnail(const std::string& key, const VXMPageThumbnail& image) {
  gfx::PixmapView pixels;
  if (!image || !image->peekPixels(&pixels) || pixels.isEmpty()) return;
  // When a key is stored again, its former cost is taken off first, or the total would count it
  // twice. The cost is the row stride times the height: 1296 bytes by 250 rows is 324000.
  const auto old = thumbnail_bytes_.find(key);
  if (old != thumbnail_bytes_.end()) thumbnail_total_bytes_ -= old->second;
  const int64_t cost = int64_t(pixels.rowBytes) * pixels.height;
  thumbnail_bytes_[key] = cost;
  thumbnail_total_bytes_ += cost;
  thumb_cache_[key] = image;
  // Needs the cost recorded above, since touchThumbnail() ignores unknown keys. The new picture
  // gets the highest tick and is thus evicted last, though it too goes if it exceeds the budget by
  // itself.
  touchThumbnail(key);
  while (thumbnail_total_bytes_ > kThumbnailBudget && !thumbnail_access_.empty()) {
    auto oldest = std::min_element(thumbnail_access_.begin(), thumbnail_access_.end(),
                                   [](const auto& a, const auto& b) { return a.second < b.second; });
    const std::string key = oldest->first;  // a copy: eviction erases the entry
    evictThumbnail(key);
  }
}

// Takes the key by value because a reference into one of the maps would dangle once its entry is
// erased.
void VXMPagesVM::evictThumbnail(std::string key) {
  const auto cost = thumbnail_bytes_.find(key);
  if (cost != thumbnail_bytes_.end()) {
    thumbnail_total_bytes_ -= cost->second;
    thumbnail_bytes_.erase(cost);
  }
  thumbnail_access_.erase(key);
  thumb_cache_.erase(key);
  bool changed = false;
  // The row shares ownership of the image, so dropping only the cache entry would leave the pixels
  // in memory while the total says they are gone. Masters are searched below for the same reason.
  const auto at = page_positions_.find(key);
  if (at != page_positions_.end()) {
    VXMPageItem& item = spreads_[at->second.first].pages[at->second.second];
    if (item.thumbnail) {
      item.thumbnail.reset();
      changed = true;
    }
  }
  for (VXMMasterItem& m : masters_)
    if (m.thumbKey == key && m.thumbnail) {
      m.thumbnail.reset();
      changed = true;
    }
  if (changed) notify();
}

void VXMPagesVM::pruneThumbnails(const std::set<std::string>& keeping) {
  // The keys are copied out first, since evictThumbnail() erases from thumb_cache_ and would
  // invalidate the iterator of a loop over it.
  std::vector<std::string> cached;
  for (const auto& [key, image] : thumb_cache_) cached.push_back(key);
  for (const std::string& key : cached)
    if (!keeping.count(key)) evictThumbnail(key);
  for (auto it = pending_pages_.begin(); it != pending_pages_.end();)
    it = keeping.count(it->first) ? std::next(it) : pending_pages_.erase(it);
}

void VXMPagesVM::requestThumbnail(const VXMPageItem& item) {
  if (!supportsPageLayout()) return;
  // Asking for a cached picture counts as using it, so rows that are being shown move to the back
  // of the eviction order. After that, a key that is cached, rendering or waiting needs no second
  // request.
  touchThumbnail(item.thumbKey);
  if (thumb_cache_.count(item.thumbKey) || inflight_.count(item.thumbKey) || pending_pages_.count(item.thumbKey))
    return;
  pending_pages_[item.thumbKey] = item;
  scheduleThumbnailFlush();
}

void VXMPagesVM::updateVisiblePages() {
  if (!(viewport_rect_.height() > 0)) return;
  // Pages up to one viewport height above and below are treated as visible, so pictures are ready
  // before a row scrolls in. A viewport from 1000 to 1600 gives a band from 400 to 2200; a row
  // that merely touches its edge is left out.
  const double h = viewport_rect_.height();
  const gfx::Rect band = gfx::Rect::LTRB(viewport_rect_.left, viewport_rect_.top - h, viewport_rect_.right,
                                         viewport_rect_.bottom + h);
  std::set<int64_t> visible;
  for (const auto& [index, frame] : row_frames_)
    if (frame.top < band.bottom && frame.bottom > band.top) visible.insert(index);
  if (visible == visible_page_indices_) return;
  visible_page_indices_ = visible;
  for (int64_t index : visible)
    if (std::optional<VXMPageItem> item = pageItem(index)) requestThumbnail(*item);
  // requestThumbnail() returns early for a key that is already waiting. A request put back earlier
  // because its page was out of sight may be due now, so the flush has to be scheduled here.
  if (!pending_pages_.empty()) scheduleThumbnailFlush();
}

bool VXMPagesVM::due(int64_t index) const {
  // Once some rows are known to be visible, only those are rendered. Before the view has reported
  // any frame, the first kRowsBeforeLayout indexes are taken instead; with frames known but none
  // in the band, nothing is due.
  if (!visible_page_indices_.empty()) return visible_page_indices_.count(index) > 0;
  return row_frames_.empty() && index < kRowsBeforeLayout;
}

void VXMPagesVM::scheduleThumbnailFlush() {
  // One timer gathers all requests made before it fires. During a flush none is started, because
  // finishThumbnailFlush() looks at what has come in meanwhile.
  if (pending_task_ || flushing_) return;
  const std::weak_ptr<VXMPagesVM> weak = weakSelf();
  pending_task_ = platform::MainQueue::shared().post_after(kFlushDelay, [weak](bool cancelled) {
    if (cancelled) return;
    std::shared_ptr<VXMPagesVM> self = weak.lock();
    if (!self) return;
    // Cleared before flushing, or finishThumbnailFlush() would take this fired timer for a waiting
    // one and schedule no other.
    self->pending_task_.reset();
    self->flushThumbnailRequests();
  });
}

void VXMPagesVM::flushThumbnailRequests() {
  if (flushing_) return;
  flushing_ = true;
  if (!supportsPageLayout()) {
    pending_pages_.clear();
    return finishThumbnailFlush();
  }
  // The list is shared because the flush goes on over several main-queue turns, handed from one
  // render's callback to the next. pending_pages_ is emptied so that it can collect new requests
  // meanwhile.
  auto items = std::make_shared<std::vector<VXMPageItem>>();
  for (auto& [key, item] : pending_pages_) items->push_back(std::move(item));
  pending_pages_.clear();
  // The pages in document order: the first rows come first.
  std::sort(items->begin(), items->end(), [](const VXMPageItem& a, const VXMPageItem& b) { return a.index < b.index; });
  flushNext(std::move(items), 0);
}

// A loop spread over turns: it skips entries until one needs rendering, starts that render and
// returns, and the answer resumes at at + 1. Every condition is tested again for each entry,
// because the layout, the cache and the viewport may have changed since the last one.
void VXMPagesVM::flushNext(std::shared_ptr<std::vector<VXMPageItem>> items, size_t at) {
  for (; at < items->size(); ++at) {
    const VXMPageItem& item = (*items)[at];
    const std::string key = item.thumbKey;
    if (thumb_cache_.count(key) || inflight_.count(key)) continue;
    if (!page_positions_.count(key)) continue;  // the page is gone or changed
    // Scrolled out of sight since it was asked for: the request goes back to waiting instead of
    // holding up rows that are on screen.
    if (!due(item.index)) {
      pending_pages_[key] = item;
      continue;
    }
    std::shared_ptr<VXMEditorEngine> engine = activeEngine();
    if (!engine) continue;
    inflight_.insert(key);
    ++thumbnail_renders;
    const std::weak_ptr<VXMPagesVM> weak = weakSelf();
    engine->js_page_thumbnail_image_a(
        item.index, vxm_pages_thumb_long_side(thumbSize()),
        [weak, items, at, key](VXMResult<std::shared_ptr<const gfx::Image>> image) {
          std::shared_ptr<VXMPagesVM> self = weak.lock();
          if (!self) return;
          // The mark is taken off even when the render failed, or the page could never be
          // requested again. The position is checked once more, as the page may have changed or
          // gone during the render.
          self->inflight_.erase(key);
          if (image.ok() && image.value() && self->page_positions_.count(key)) {
            self->storeThumbnail(key, image.value());
            self->setThumbnailOfRow(key, image.value());
          }
          // One render at a time: the next starts after this answer, in a later turn.
          platform::MainQueue::shared().post([weak, items, at] {
            if (std::shared_ptr<VXMPagesVM> s = weak.lock()) s->flushNext(items, at + 1);
          });
        });
    return;
  }
  finishThumbnailFlush();
}

void VXMPagesVM::setThumbnailOfRow(const std::string& key, const VXMPageThumbnail& image) {
  // Only an image the cache kept (the budget may have evicted it at once).
  if (!thumb_cache_.count(key)) return;
  const auto at = page_positions_.find(key);
  if (at == page_positions_.end()) return;
  VXMPageItem& item = spreads_[at->second.first].pages[at->second.second];
  if (item.thumbnail == image) return;
  item.thumbnail = image;
  notify();
}

void VXMPagesVM::finishThumbnailFlush() {
  flushing_ = false;
  bool wanted = false;
  // Another flush is scheduled only if a waiting page is due. Requests for pages out of sight wait
  // for updateVisiblePages(); rescheduling for them would keep the timer running without rendering
  // anything.
  for (const auto& [key, item] : pending_pages_)
    if (due(item.index)) {
      wanted = true;
      break;
    }
  if (wanted && !pending_task_) scheduleThumbnailFlush();
}

void VXMPagesVM::cancelPendingThumbnails() {
  // The member is emptied before cancel() is called, so it no longer names the task while the
  // cancellation runs.
  if (std::shared_ptr<platform::DelayedPost> task = std::move(pending_task_)) {
    pending_task_.reset();
    task->cancel();
  }
  pending_pages_.clear();
}

namespace {

// Runs `body` with the active engine in a later main-queue turn, while the
// model lives and has one.
void pages_model_with_engine_later(const std::weak_ptr<VXMPagesVM>& weak, std::function<void(VXMEditorEngine&)> body) {
  platform::MainQueue::shared().post([weak, body = std::move(body)] {
    // The engine is looked up when the turn runs, not when the command was given. The local shared
    // pointer keeps it alive while `body` uses the reference.
    const std::shared_ptr<VXMPagesVM> self = weak.lock();
    const std::shared_ptr<VXMEditorEngine> engine = self ? self->activeEngine() : nullptr;
    if (engine) body(*engine);
  });
}

}  // namespace

// ---- Commands -------------------------------------------------------------------------------------

void VXMPagesVM::runPageCommand(const std::string& label, PageOperation operation) {
  if (!supportsPageLayout()) {
    pages_model_log("Pages \u25B8 " + label +
                        ": this document has no page model (supports(.pageLayout) == false) \u2014 ignored",
                    tlog_level::debug);
    return;
  }
  const std::weak_ptr<VXMPagesVM> weak = weakSelf();
  // Passes `operation` the engine and a completion to call with its outcome. The refresh follows a
  // refusal as well as a success, so the rows show what the engine really holds.
  pages_model_with_engine_later(weak, [weak, label, operation = std::move(operation)](VXMEditorEngine& engine) {
    operation(engine, [weak, label](bool handled) {
      if (!handled)
        pages_model_log("Pages \u25B8 " + label + ": the engine did not handle the command", tlog_level::warning);
      if (std::shared_ptr<VXMPagesVM> s = weak.lock()) s->refresh();
    });
  });
}

namespace {

// A completion of the engine as a plain handled flag (a failure counts as not handled).
std::function<void(VXMResult<bool>)> pages_model_handled(std::function<void(bool)> done) {
  // ok() is tested first, so the value is read only from a successful result.
  return [done = std::move(done)](VXMResult<bool> r) { done(r.ok() && r.value()); };
}

using PagesMovePlan = std::vector<std::pair<int64_t, int64_t>>;

// The plan's moves from step i on, each after the previous one answered; the
// model refreshed at the end or at the first refusal.
void pages_model_move_step(const std::weak_ptr<VXMPagesVM>& weak, std::shared_ptr<const PagesMovePlan> plan, size_t i) {
  std::shared_ptr<VXMPagesVM> self = weak.lock();
  if (!self) return;
  std::shared_ptr<VXMEditorEngine> engine = self->activeEngine();
  // Ends the walk at the end of the plan or when the engine has gone, in both cases with a refresh
  // that shows the moves made so far.
  if (i >= plan->size() || !engine) return self->refresh();
  const auto [from, to] = (*plan)[i];
  // The init-captures are needed because C++17 does not let a lambda capture structured bindings
  // by plain name. The next step waits for this answer since its indexes assume this move was
  // made: in the plan (1, 4), (2, 4), the 2 means the page that began at 3. After a refusal the
  // later pairs would name the wrong pages.
  engine->js_page_move_a(from, to, pages_model_handled([weak, plan, i, from = from, to = to](bool moved) {
                           if (moved) return pages_model_move_step(weak, plan, i + 1);
                           pages_model_log("Pages \u25B8 Move Pages: the engine refused " + std::to_string(from) +
                                               " \u2192 " + std::to_string(to),
                                           tlog_level::warning);
                           if (std::shared_ptr<VXMPagesVM> s = weak.lock()) s->refresh();
                         }));
}

void pages_model_duplicate_step(const std::weak_ptr<VXMPagesVM>& weak, std::shared_ptr<const std::vector<int64_t>> pages,
                                size_t i) {
  std::shared_ptr<VXMPagesVM> self = weak.lock();
  if (!self) return;
  std::shared_ptr<VXMEditorEngine> engine = self->activeEngine();
  // Walks the list as pages_model_move_step() walks its plan. Copies made before a refusal stay,
  // and the refresh brings them into the rows.
  if (i >= pages->size() || !engine) return self->refresh();
  const int64_t page = (*pages)[i];
  engine->js_page_duplicate_a(page, pages_model_handled([weak, pages, i, page](bool done) {
                                if (done) return pages_model_duplicate_step(weak, pages, i + 1);
                                pages_model_log("Pages \u25B8 Duplicate Pages: the engine refused page " +
                                                    std::to_string(page),
                                                tlog_level::warning);
                                if (std::shared_ptr<VXMPagesVM> s = weak.lock()) s->refresh();
                              }));
}

}  // namespace

void VXMPagesVM::goToPage(int64_t index) {
  if (doc.expired() || !supportsPageLayout()) return;
  const std::weak_ptr<VXMPagesVM> weak = weakSelf();
  pages_model_with_engine_later(weak, [weak, index](VXMEditorEngine& engine) {
    engine.js_goto_page_a(index, pages_model_handled([weak, index](bool handled) {
                            std::shared_ptr<VXMPagesVM> s = weak.lock();
                            if (!s) return;
                            if (handled) {
                              // Compared before the fields are overwritten. Marker and master
                              // state are set at once so that observers need not wait for the next
                              // snapshot; the refresh below then settles them from the engine's
                              // own layout.
                              const bool changed = s->current_page_index_ != index || s->editing_master_id_;
                              s->current_page_index_ = index;
                              s->editing_master_id_.reset();
                              if (changed) s->notify();
                            } else {
                              pages_model_log("Pages: the engine did not handle goto page " + std::to_string(index),
                                              tlog_level::warning);
                            }
                            s->refresh();
                          }));
  });
}

// Moves the pages as one block in ascending order, whatever order they were named in. `gap` runs
// from 0, before the first page, to the page count, after the last, and other values are clamped
// into that range.
void VXMPagesVM::movePages(std::vector<int64_t> indexes, int64_t gap) {
  indexes = pages_model_distinct_ascending(std::move(indexes));
  if (indexes.empty()) return;
  const int64_t n = totalPageCount();
  if (n <= 0) return;
  gap = std::clamp<int64_t>(gap, 0, n);
  const std::vector<std::pair<int64_t, int64_t>> plan = pageMovePlan(n, indexes, gap);
  if (plan.empty()) {
    pages_model_log("Pages \u25B8 Move Pages: the pages are already there \u2014 nothing done", tlog_level::debug);
    return;
  }
  // The plan's length decides, not the number of pages named. Of four pages, moving {0, 2} to gap
  // 1 leaves page 0 where it is and plans only (2, 1), which goes out as an ordinary single move.
  if (plan.size() == 1) {
    const auto [from, to] = plan.front();
    return runPageCommand("Move Pages", [from, to](VXMEditorEngine& e, std::function<void(bool)> done) {
      e.js_page_move_a(from, to, pages_model_handled(std::move(done)));
    });
  }
  if (!supportsPageLayout()) {
    pages_model_log("Pages \u25B8 Move Pages: this document has no page model \u2014 ignored", tlog_level::debug);
    return;
  }
  const std::weak_ptr<VXMPagesVM> weak = weakSelf();
  pages_model_with_engine_later(weak, [weak, indexes, gap, plan](VXMEditorEngine& engine) {
    // The whole move is tried first, with the original indexes and gap. The fallback plan was
    // computed for the order before this call, so it relies on a refused call having moved
    // nothing.
    engine.js_pages_move_a(indexes, gap, pages_model_handled([weak, plan](bool handled) {
      if (handled) {
        if (std::shared_ptr<VXMPagesVM> s = weak.lock()) s->refresh();
        return;
      }
      // A page at a time, stopping at the first refusal.
      pages_model_move_step(weak, std::make_shared<const PagesMovePlan>(plan), 0);
    }));
  });
}

void VXMPagesVM::duplicatePages(std::vector<int64_t> indexes) {
  indexes = pages_model_distinct_ascending(std::move(indexes));
  if (indexes.empty()) return;
  // One page goes through the common command path; several are offered to the engine as one call
  // and duplicated singly only if it refuses. For {1, 3} the fallback does 3 and then 1.
  if (indexes.size() == 1) {
    const int64_t i = indexes.front();
    return runPageCommand("Duplicate Page", [i](VXMEditorEngine& e, std::function<void(bool)> done) {
      e.js_page_duplicate_a(i, pages_model_handled(std::move(done)));
    });
  }
  if (!supportsPageLayout()) {
    pages_model_log("Pages \u25B8 Duplicate Pages: this document has no page model \u2014 ignored", tlog_level::debug);
    return;
  }
  const std::weak_ptr<VXMPagesVM> weak = weakSelf();
  pages_model_with_engine_later(weak, [weak, indexes](VXMEditorEngine& engine) {
    engine.js_pages_duplicate_a(indexes, pages_model_handled([weak, indexes](bool handled) {
      if (handled) {
        if (std::shared_ptr<VXMPagesVM> s = weak.lock()) s->refresh();
        return;
      }
      // The highest page first, so that the lower indexes stay where they are.
      pages_model_duplicate_step(weak, std::make_shared<const std::vector<int64_t>>(indexes.rbegin(), indexes.rend()), 0);
    }));
  });
}

void VXMPagesVM::rotatePages(std::vector<int64_t> indexes, int64_t degrees) {
  // Rotation goes through the document manager and depends on a PDF model, not on the engine's
  // page layout. `degrees` is handed on unchanged.
  std::shared_ptr<VXMDocManager> d = doc.lock();
  if (!d || !d->pdf_model) {
    pages_model_log("Pages \u25B8 Rotate: not a PDF document \u2014 ignored", tlog_level::debug);
    return;
  }
  indexes = pages_model_distinct_ascending(std::move(indexes));
  if (indexes.empty()) {
    pages_model_log("Pages \u25B8 Rotate: no page named \u2014 ignored", tlog_level::debug);
    return;
  }
  d->rotatePages(indexes, degrees);
  refresh();
}

bool VXMPagesVM::deletePages(std::vector<int64_t> indexes) {
  std::shared_ptr<VXMDocManager> d = doc.lock();
  if (!d || !d->pdf_model) {
    pages_model_log("Pages \u25B8 Delete Pages: not a PDF document \u2014 ignored", tlog_level::debug);
    return false;
  }
  // Duplicates are removed before the list reaches the document manager, so a page named twice is
  // handed over once.
  indexes = pages_model_distinct_ascending(std::move(indexes));
  if (indexes.empty()) {
    pages_model_log("Pages \u25B8 Delete Pages: no page named \u2014 ignored", tlog_level::debug);
    return false;
  }
  const bool deleted = d->deletePages(indexes);
  // Refreshes whether or not pages were deleted; the return value is the document manager's own
  // answer, which does not wait for the new layout.
  refresh();
  return deleted;
}

void VXMPagesVM::applyMaster(const std::optional<std::string>& masterId, std::vector<int64_t> indexes) {
  indexes = pages_model_distinct_ascending(std::move(indexes));
  // With no pages named, no command is sent. An unset masterId is passed on as it is.
  if (indexes.empty()) return;
  runPageCommand("Apply Master", [masterId, indexes](VXMEditorEngine& e, std::function<void(bool)> done) {
    e.js_apply_master_a(masterId, indexes, pages_model_handled(std::move(done)));
  });
}

void VXMPagesVM::setShowCoverPage(bool show) {
  std::shared_ptr<VXMDocManager> d = doc.lock();
  if (!d || !d->pdf_model) {
    pages_model_log("Pages \u25B8 Show Cover Page: not a PDF document \u2014 ignored", tlog_level::debug);
    return;
  }
  notify();
  // The setting is written before the reapply, so that a display that reads it then finds the new
  // value. The reapply is a static call that names no document, so it is not limited to this one.
  d->userDefaults().set_boolean(kPagesCoverPageKey, show);
  VXMDocManager::reapplyPageDisplayEverywhere();
}
