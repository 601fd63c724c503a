// The bookmarks palette's model: the outline of one PDF document as rows
// keyed by the outline item's id, read from the PDF model's snapshot
// (outlineTreeJSON) off the main thread, the user's expansion and selection
// kept across reloads, the bookmark standing for a page, and the palette's
// edits (new, delete, rename, move up and down, indent, outdent), each one
// model operation. The model never edits the outline itself: it sees an edit
// only in the next snapshot, which the controller's resync after the edit
// asks for. Refusals are only logged ("Bookmarks: ..."). Plain C++; the
// document controller keeps one per document (bookmarksVM) and everything
// runs on the main thread except the snapshot's making.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/controller/pdf_destination.h"
#include "pdfui/common/tree_model.h"

class VXMDocManager;

// The decoded outline snapshot (strict: a missing required key or a value
// of another type anywhere fails the whole snapshot; other keys are ignored).
struct VXMBookmarkDTO {
  int64_t id = 0;
  std::string title;
  bool open = false;
  std::optional<std::string> action;
  bool ok = false;
  std::optional<int64_t> page;
  std::optional<std::string> mode;
  std::optional<double> x, y, zoom;
  std::optional<std::vector<double>> rect;
  std::optional<std::string> refusal;
  std::vector<VXMBookmarkDTO> kids;  // "kids" absent: none
};

using VXMBookmarkOutlineDTO = vxm::pdfui::VXMTreeSnapshot<VXMBookmarkDTO>;

std::optional<VXMBookmarkOutlineDTO> vxmDecodeBookmarkOutline(std::string_view json);

// One outline item, every level flattened in pre-order.
struct VXMBookmarkRow {
  int64_t id = 0;
  int64_t parent = -1;  // -1 at the top level
  int64_t depth = 0;
  std::string title;    // "Untitled bookmark" for an empty one
  std::vector<int64_t> children;
  std::optional<VXMBookmarkDest> dest;
  std::string refusal;  // why there is no destination; "" with one
  std::string action;   // the item's action name; "" without one
  bool operator==(const VXMBookmarkRow&) const = default;
};

enum class VXMBookmarkMove { up, down, indent, outdent };

// Where a move sends the selected bookmark (the model's node, parent, after).
struct VXMBookmarkMovePlan {
  int64_t node = 0, parent = -1, after = -1;
  bool operator==(const VXMBookmarkMovePlan&) const = default;
};

// The tree's revision is the model's outline revision.
class VXMBookmarksVM : public vxm::pdfui::VXMTreeModel<VXMBookmarksVM, VXMBookmarkRow> {
 public:
  struct PageRef {
    int64_t page = 0, id = 0, order = 0;
  };

  // ---- Published (views follow `changes`) --------------------------------------------------
  std::optional<int64_t> renaming;

  // ---- Stored state ----------------------------------------------------------------------
  std::optional<int64_t> pending_rename;
  std::vector<PageRef> by_page;
  std::set<int64_t> expanded_seen;

  // The row of an id (the later one when two share it), or null.
  const VXMBookmarkRow* row(int64_t id) const;

  // Reads the outline again when it may have changed: unforced, only for the
  // palettes' active document while "Bookmarks" is on screen, and only when
  // the model's content or outline revision moved since the last read.
  void refresh(bool force);
  // The snapshot's text decoded (off the main thread when read); none when
  // it does not decode.
  static std::optional<VXMBookmarkOutlineDTO> decode(std::string_view json) { return vxmDecodeBookmarkOutline(json); }
  // Applies a decoded snapshot as a finished read does; none (a text that
  // did not decode) empties the outline and keeps the selection.
  void applyDecoded(std::optional<VXMBookmarkOutlineDTO> snapshot);
  // Empties everything but the ids already seen.
  void clear();

  // The bookmark pointing at the nearest page at or before `page` (the last
  // in outline order among those on that page); none before the first.
  std::optional<int64_t> bookmarkForPage(int64_t page) const;

  // Selects the row and goes to its destination ("Bookmarks: “title” goes
  // nowhere we can follow — reason" for a row without one).
  void select(const VXMBookmarkRow& row);
  // A bookmark "Untitled" at the view on screen, after the selected row
  // (else at the end of the top level); it comes back selected and open for
  // renaming with the next snapshot.
  void addBookmark();
  void deleteSelected();
  void beginRename();
  // Ends the rename; renames when the trimmed text is not empty and differs
  // from the title shown.
  void commitRename(int64_t id, const std::string& text);
  void cancelRename();
  std::optional<VXMBookmarkMovePlan> planMove(VXMBookmarkMove kind) const;
  void move(VXMBookmarkMove kind);
  std::vector<int64_t> siblings(int64_t parent) const;

 private:
  int64_t flatten(VXMBookmarkDTO& node, int64_t parent, int64_t depth, std::vector<int64_t>& open);

  std::unordered_map<int64_t, size_t> by_id_;  // id -> index in rows
};

// The footer's one-line summary of the outline.
std::string vxmOutlineSummary(const VXMBookmarksVM& vm);
// A row's tooltip: its destination's page and mode, or why it has none.
std::string vxmBookmarkRowHelp(const VXMBookmarkRow& row);

namespace vxm::pdfui {

// The document's model (made on first use, kept in the controller's
// attached_models for its life, refreshed by its resync).
VXMBookmarksVM& bookmarksVM(VXMDocManager& doc);

}  // namespace vxm::pdfui
