/*
 * Turns a decoded outline snapshot into a flat list of rows and keeps the selection, expansion and
 * rename state in step with it. applyDecoded drives this: it flattens the tree, rebuilds the id
 * index, prunes state for ids that are gone and then builds the sorted page index. Both indexes
 * describe positions in rows, so they must be rebuilt whenever rows changes. The edits send ids to
 * the PDF model and adjust only view state here, so the rows show the old outline until the next
 * snapshot is applied.
 */
#include "pdfui/bookmarks/bookmarks_model.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/controller/doc_manager.h"
#include "app/controller/strict_json.h"
#include "models/pdf/pdf_controller_calls.h"
#include "pdfui/common/snapshot_read.h"
#include "pdfui/commands/command_text.h"
#include "pdfui/common/strict_fields.h"
#include "platform/tolvendi/logger.h"

namespace {

constexpr const char* kUntitledBookmark = "Untitled bookmark";

// Hands itself to the reader for "kids", so each outline level is one level of recursion.
std::optional<VXMBookmarkDTO> bookmarks_decode_item(const nlohmann::json& item) {
  return vxm::pdfui::readStrictRecord<VXMBookmarkDTO>(item, [](vxm::pdfui::VXMStrictFields& f, VXMBookmarkDTO& b) {
    f("id", b.id)("title", b.title)("open", b.open)("action", b.action)("ok", b.ok)("page", b.page);
    f("mode", b.mode)("x", b.x)("y", b.y)("zoom", b.zoom)("rect", b.rect)("refusal", b.refusal);
    b.kids = f.reader.optionalArray("kids", bookmarks_decode_item).value_or(std::vector<VXMBookmarkDTO>());
  });
}

void bookmarks_warn(const std::string& text) { tolvendi::ALog.log_warn("Bookmarks: " + text); }

}  // namespace

std::optional<VXMBookmarkOutlineDTO> vxmDecodeBookmarkOutline(std::string_view json) {
  return vxm::pdfui::readTreeSnapshot<VXMBookmarkOutlineDTO>(json, bookmarks_decode_item);
}

// ---- reading --------------------------------------------------------------------------------

const VXMBookmarkRow* VXMBookmarksVM::row(int64_t id) const {
  // The pointer aims into rows and is good only until they are next rebuilt or cleared.
  const auto it = by_id_.find(id);
  return it == by_id_.end() ? nullptr : &rows[it->second];
}

void VXMBookmarksVM::refresh(bool force) {
  refreshTree(force, "Bookmarks", &VXMPdfControllerCalls::outlineRevision, &VXMPdfControllerCalls::outlineTreeJSON);
}

// The indexes go with the rows they point into. Because seen ids are kept, the next snapshot does
// not reopen those rows from the document's own open flags.
void VXMBookmarksVM::clear() {
  resetTree();
  by_page.clear();
  by_id_.clear();
  renaming.reset();
  pending_rename.reset();
  publish();
}

// Appends the node and then its subtree, and returns its id for the parent's child list. Root 10
// with kids 11 and 12, where 11 has kid 13, gives rows 10, 11, 13, 12 and children {11, 12} for
// 10. Strings are moved out of the node, so it must not be read afterwards.
int64_t VXMBookmarksVM::flatten(VXMBookmarkDTO& node, int64_t parent, int64_t depth, std::vector<int64_t>& open) {
  // The row's place is fixed before its children's.
  const size_t at = rows.size();
  rows.emplace_back();
  rows[at].id = node.id;
  rows[at].parent = parent;
  rows[at].depth = depth;
  std::vector<int64_t> children;
  children.reserve(node.kids.size());
  for (VXMBookmarkDTO& kid : node.kids) children.push_back(flatten(kid, node.id, depth + 1, open));
  // Taken only now: the recursion appends to rows, and a reallocation would leave an earlier
  // reference dangling.
  VXMBookmarkRow& r = rows[at];
  r.title = node.title.empty() ? std::string(kUntitledBookmark) : std::move(node.title);
  r.children = std::move(children);
  // A destination needs all three: ok, a page, and a page that is not negative. Anything else
  // makes the row one with a refusal text.
  if (node.ok && node.page && *node.page >= 0) {
    VXMBookmarkDest dest;
    dest.page = *node.page;
    dest.mode = std::move(node.mode).value_or("");
    dest.x = node.x;
    dest.y = node.y;
    dest.zoom = node.zoom;
    // A rectangle without exactly four numbers is dropped; the rest of the destination stays.
    if (node.rect && node.rect->size() == 4)
      dest.rect = std::array<double, 4>{(*node.rect)[0], (*node.rect)[1], (*node.rect)[2], (*node.rect)[3]};
    r.dest = std::move(dest);
  } else {
    r.refusal = std::move(node.refusal).value_or("this bookmark has no destination");
  }
  r.action = std::move(node.action).value_or("");
  if (node.open) open.push_back(node.id);
  return node.id;
}

void VXMBookmarksVM::applyDecoded(std::optional<VXMBookmarkOutlineDTO> dto) {
  loading = false;
  // Returns before the pruning below, which would drop the selection because no id is left to
  // match it.
  if (!dto) {
    clearTree();
    by_page.clear();
    by_id_.clear();
    return publish();
  }
  for (const std::string& note : dto->notes) bookmarks_warn(note);

  std::vector<int64_t> open;
  takeTree(*dto, dto->count, [this, &open](VXMBookmarkDTO& root) { return flatten(root, -1, 0, open); });
  by_id_.clear();
  by_id_.reserve(rows.size());
  // Must precede the pruning below, which tests ids against this index.
  for (size_t i = 0; i < rows.size(); ++i) by_id_[rows[i].id] = i;

  // The user's expansion stays for ids that are still there; the document's
  // own open state counts only the first time an id is seen.
  std::vector<int64_t> ids;
  ids.reserve(rows.size());
  for (const VXMBookmarkRow& r : rows) ids.push_back(r.id);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  // With {3, 5} expanded, {3, 5, 7} seen, and a snapshot of 3, 7 and 9 that marks 7 and 9 open,
  // the result is {3, 9}: 5 is gone, 7 was seen before and stays closed, 9 is new.
  std::set<int64_t> kept;
  for (int64_t id : expanded)
    if (by_id_.count(id)) kept.insert(kept.end(), id);
  for (int64_t id : open)
    if (!expanded_seen.count(id)) kept.insert(id);
  expanded = std::move(kept);
  // Replaced, not merged: an id that disappears and later returns counts as new, and its open flag
  // applies again.
  expanded_seen = std::set<int64_t>(ids.begin(), ids.end());

  if (selected && !by_id_.count(*selected)) selected.reset();
  if (renaming && !by_id_.count(*renaming)) renaming.reset();
  // A bookmark just added takes over the selection and any rename in progress. The request is
  // dropped after this one snapshot even when the id is not in it.
  if (pending_rename && by_id_.count(*pending_rename)) selected = renaming = pending_rename;
  pending_rename.reset();

  by_page.clear();
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].dest) by_page.push_back({rows[i].dest->page, rows[i].id, int64_t(i)});
  // The sort must be stable: entries are pushed in row order, and bookmarkForPage relies on the
  // last entry of a page being the last in the outline.
  std::stable_sort(by_page.begin(), by_page.end(), [](const PageRef& a, const PageRef& b) { return a.page < b.page; });
  publish();
}

// ---- the list ---------------------------------------------------------------------------------

std::optional<int64_t> VXMBookmarksVM::bookmarkForPage(int64_t page) const {
  // For bookmarks on pages 0, 2, 2 and 5, page 4 finds the entry for 5 and steps back to the
  // second one on page 2.
  if (page < 0 || by_page.empty()) return std::nullopt;
  // The first entry past the page; the one before it is the last at or before.
  const auto past = std::upper_bound(by_page.begin(), by_page.end(), page,
                                     [](int64_t p, const PageRef& ref) { return p < ref.page; });
  if (past == by_page.begin()) return std::nullopt;
  return std::prev(past)->id;
}

// ---- the edits ----------------------------------------------------------------------------------

void VXMBookmarksVM::select(const VXMBookmarkRow& shown) {
  const VXMBookmarkRow r = shown;  // the list's rows may be rebuilt while it is told
  selected = r.id;
  publish();
  // The row stays selected even when it leads nowhere.
  if (!r.dest) {
    bookmarks_warn("\u201c" + r.title + "\u201d goes nowhere we can follow \u2014 " + r.refusal);
    return;
  }
  if (const std::shared_ptr<VXMDocManager> d = doc.lock()) vxmGoToDestination(*d, *r.dest, "Bookmarks: ");
}

void VXMBookmarksVM::addBookmark() {
  const std::shared_ptr<VXMDocManager> d = doc.lock();
  if (!d || !d->pdf_model) return;
  // A selected row 7 under 3 gives parent 3, after 7. after remains -1 only when the outline has
  // no roots.
  int64_t parent = -1, after = -1;
  if (const VXMBookmarkRow* current = selected ? row(*selected) : nullptr) {
    parent = current->parent;
    after = current->id;
  } else if (!roots.empty()) {
    after = roots.back();
  }
  int64_t page = -1;
  // NaN marks a coordinate that is not set; without a current view the bookmark is added with page
  // -1 and no position.
  double x = std::nan(""), y = std::nan(""), zoom = std::nan("");
  if (const std::optional<VXMCapturedView> view = vxmCurrentPageView(*d)) {
    page = view->page;
    x = view->x;
    y = view->y;
    zoom = view->zoom;
  }
  const int64_t id = d->pdf_model->bookmarkAddWithTitle("Untitled", parent, after, page, x, y, zoom);
  if (id < 0) return bookmarks_warn("the document refused a new bookmark.");
  // The new id has no row yet, so selection and rename wait for applyDecoded. The parent is
  // expanded so that the new row will be visible.
  pending_rename = id;
  if (parent >= 0) expanded.insert(parent);
  publish();
}

void VXMBookmarksVM::deleteSelected() {
  const std::shared_ptr<VXMDocManager> d = doc.lock();
  if (!selected || !d || !d->pdf_model) return;
  // A refusal leaves selection and rename as they were.
  if (!d->pdf_model->bookmarkDeleteNodes({*selected})) return bookmarks_warn("the document refused the deletion.");
  selected.reset();
  renaming.reset();
  publish();
}

void VXMBookmarksVM::beginRename() {
  if (!selected) return;
  renaming = selected;
  publish();
}

void VXMBookmarksVM::cancelRename() {
  renaming.reset();
  publish();
}

// The rename ends and is published first, so editing closes whether the text is blank, unchanged
// or refused.
void VXMBookmarksVM::commitRename(int64_t id, const std::string& text) {
  renaming.reset();
  publish();
  const std::string title = vxm::pdfui::trimmedSpacesAndLineBreaks(text);
  if (title.empty()) return;
  // Looked up after publish(), since rows may be rebuilt while its followers are told. An untitled
  // row compares by its placeholder, so committing that text unchanged does not write it into the
  // document.
  const VXMBookmarkRow* r = row(id);
  if (!r || title == r->title) return;
  const std::shared_ptr<VXMDocManager> d = doc.lock();
  if (!d || !d->pdf_model) return;
  if (!d->pdf_model->bookmarkRenameNode(id, title)) bookmarks_warn("the document refused the new title.");
}

// Returns a copy, empty for an unknown parent, so it does not depend on rows staying in place.
std::vector<int64_t> VXMBookmarksVM::siblings(int64_t parent) const {
  if (parent < 0) return roots;
  const VXMBookmarkRow* r = row(parent);
  return r ? r->children : std::vector<int64_t>();
}

// Works out the target without changing anything; none means the move is impossible. `after` is
// the sibling the node will follow, -1 for first place. Among {10, 11, 12, 13}, moving 12 up puts
// it after 10, and moving 11 up gives -1.
std::optional<VXMBookmarkMovePlan> VXMBookmarksVM::planMove(VXMBookmarkMove kind) const {
  const VXMBookmarkRow* r = selected ? row(*selected) : nullptr;
  if (!r) return std::nullopt;
  const std::vector<int64_t> s = siblings(r->parent);
  const auto at = std::find(s.begin(), s.end(), r->id);
  // Can happen when ids repeat: the parent's id may then lead to a different row, whose children
  // do not include this one.
  if (at == s.end()) return std::nullopt;
  const size_t i = size_t(at - s.begin());
  switch (kind) {
    case VXMBookmarkMove::up:
      if (i == 0) return std::nullopt;
      return VXMBookmarkMovePlan{r->id, r->parent, i == 1 ? -1 : s[i - 2]};
    case VXMBookmarkMove::down:
      if (i + 1 >= s.size()) return std::nullopt;
      return VXMBookmarkMovePlan{r->id, r->parent, s[i + 1]};
    // Becomes the last child of the sibling just above; the first sibling has none and cannot be
    // indented.
    case VXMBookmarkMove::indent: {
      if (i == 0) return std::nullopt;
      const VXMBookmarkRow* previous = row(s[i - 1]);
      const int64_t last = previous && !previous->children.empty() ? previous->children.back() : -1;
      return VXMBookmarkMovePlan{r->id, s[i - 1], last};
    }
    // Lands right after its former parent, one level up; top-level rows cannot go further.
    case VXMBookmarkMove::outdent: {
      const VXMBookmarkRow* parent = r->parent >= 0 ? row(r->parent) : nullptr;
      if (!parent) return std::nullopt;
      return VXMBookmarkMovePlan{r->id, parent->parent, parent->id};
    }
  }
  return std::nullopt;
}

void VXMBookmarksVM::move(VXMBookmarkMove kind) {
  const std::optional<VXMBookmarkMovePlan> plan = planMove(kind);
  const std::shared_ptr<VXMDocManager> d = doc.lock();
  if (!plan || !d || !d->pdf_model) return;
  if (!d->pdf_model->bookmarkMoveNode(plan->node, plan->parent, plan->after))
    return bookmarks_warn("the document refused the move.");
  // Opens the new parent, so an indented row does not vanish into a collapsed one.
  if (plan->parent >= 0) expanded.insert(plan->parent);
  publish();
}

// ---- texts ------------------------------------------------------------------------------------

std::string vxmOutlineSummary(const VXMBookmarksVM& vm) {
  const std::string n = std::to_string(vm.rows.size());
  // Comes first because the other counts would cover only the rows that were read.
  if (vm.truncated) return n + " bookmarks \u2014 the outline was read only this far.";
  const auto nowhere = std::count_if(vm.rows.begin(), vm.rows.end(), [](const VXMBookmarkRow& r) { return !r.dest; });
  if (nowhere > 0) return n + " bookmarks \u2014 " + std::to_string(nowhere) + " go nowhere in this document.";
  if (vm.rows.size() == 1) return "1 bookmark.";
  return n + " bookmarks.";
}

// Pages count from 0 inside and from 1 for the reader: page 4 in mode "Fit" reads "page 5 (Fit)".
std::string vxmBookmarkRowHelp(const VXMBookmarkRow& r) {
  if (r.dest) {
    std::string text = r.title + " \u2014 page " + std::to_string(r.dest->page + 1);
    if (!r.dest->mode.empty()) text += " (" + r.dest->mode + ")";
    return text;
  }
  return r.action.empty() ? r.refusal : r.refusal + " (/" + r.action + ")";
}
