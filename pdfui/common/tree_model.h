// What the bookmarks and tags palettes' view models share: a tree read from
// a snapshot of the PDF model, flattened into rows that name their parent
// and children by id, the user's expansion and selection, the observers the
// views follow, and the refresh that reads the snapshot again when the
// model's revisions moved. `Model` is the view model itself: it finds a row
// by id (`row`), decodes its snapshot (`decode`), applies it
// (`applyDecoded`) and empties itself (`clear`). Plain C++, main thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdfui/annotations/change_observers.h"
#include "pdfui/common/snapshot_read.h"

namespace vxm::pdfui {

// What every tree snapshot holds: whether the document has the tree, whether
// the PDF model cut it short, how many items it counted, the model's notes
// on it and the top-level nodes.
template <class Node>
struct VXMTreeSnapshot {
  bool present = false, truncated = false;
  int64_t count = 0;
  std::vector<std::string> notes;
  std::vector<Node> roots;
};

template <class Model, class Row>
class VXMTreeModel : public std::enable_shared_from_this<Model> {
 public:
  using RevisionPair = std::pair<int64_t, int64_t>;  // content, the tree's own
  static constexpr RevisionPair kNeverRead{-1, -1};

  // ---- Published (views follow `changes`) --------------------------------------------------
  std::vector<Row> rows;
  std::vector<int64_t> roots;
  std::set<int64_t> expanded;
  std::optional<int64_t> selected;
  bool loading = false;
  bool present = false;
  bool truncated = false;
  bool supported = false;
  VXMChangeObservers changes;

  // ---- Stored state ----------------------------------------------------------------------
  std::weak_ptr<VXMDocManager> doc;
  RevisionPair loaded_revision = kNeverRead;

  // Applies the snapshot's text as a finished read does.
  void applySnapshot(std::string_view json) { self().applyDecoded(Model::decode(json)); }

  // The rows the list shows: the roots, and the children of expanded rows.
  std::vector<const Row*> visibleRows() const {
    std::vector<const Row*> out;
    // Depth-first without recursion: ids still to visit, last on top.
    std::vector<int64_t> stack(roots.rbegin(), roots.rend());
    while (!stack.empty()) {
      const int64_t id = stack.back();
      stack.pop_back();
      const Row* r = static_cast<const Model&>(*this).row(id);
      if (!r) continue;
      // Ids shared by two items could lead back up the tree: never more rows than there are.
      if (out.size() == rows.size()) break;
      out.push_back(r);
      if (expanded.count(id)) stack.insert(stack.end(), r->children.rbegin(), r->children.rend());
    }
    return out;
  }
  void toggleExpanded(int64_t id) {
    if (!expanded.erase(id)) expanded.insert(id);
    publish();
  }
  // Every row with children.
  void expandAll() {
    std::set<int64_t> next;
    for (const Row& r : rows)
      if (!r.children.empty()) next.insert(r.id);
    expanded = std::move(next);
    publish();
  }
  void collapseAll() {
    expanded.clear();
    publish();
  }

  // Whether the controller is there with a PDF model (the edits' condition).
  bool canEdit() const { return hasPdfModel(doc.lock()); }

 protected:
  void publish() { changes.announce(); }

  // Empties the tree (its rows, top level and expansion) and its flags.
  void clearTree() {
    rows.clear();
    roots.clear();
    expanded.clear();
    present = truncated = false;
  }
  // Empties the tree and forgets the selection and the last read.
  void resetTree() {
    clearTree();
    selected.reset();
    loading = false;
    loaded_revision = kNeverRead;
  }
  // Takes a snapshot's tree: its flags, and the rows made anew (room made for
  // `room`) by `flatten(node)` for each top-level node, which appends the rows
  // of the node's subtree and answers the node's id.
  template <class Node, class Flatten>
  void takeTree(VXMTreeSnapshot<Node>& snapshot, int64_t room, Flatten flatten) {
    present = snapshot.present;
    truncated = snapshot.truncated;
    std::vector<Row> next;
    next.reserve(size_t(std::max<int64_t>(0, room)));
    rows.swap(next);
    std::vector<int64_t> top;
    top.reserve(snapshot.roots.size());
    for (Node& root : snapshot.roots) top.push_back(flatten(root));
    roots = std::move(top);
  }

  // The refresh of the palette `palette`: unforced, only for the palettes'
  // active document while it is on screen, and only when the model's content
  // revision or `revision` moved since the last read; then `snapshot` is read.
  void refreshTree(bool force, const char* palette, int64_t (VXMPdfControllerCalls::*revision)() const,
                   std::string (VXMPdfControllerCalls::*snapshot)()) {
    const std::shared_ptr<VXMPdfControllerCalls> model =
        paletteRefreshModel(force, doc.lock(), palette, supported, [this] { self().clear(); });
    if (!model) return;
    const RevisionPair now = snapshotRevisions(*model, revision);
    if (force || now != loaded_revision) readSnapshotFor(self(), model, now, snapshot);
    publish();
  }

 private:
  Model& self() { return static_cast<Model&>(*this); }
};

}  // namespace vxm::pdfui
