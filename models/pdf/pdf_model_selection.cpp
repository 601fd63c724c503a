// Selection, duplication, nudging, paint order and the clipboard of page
// objects: scene transactions that the write-back carries into the PDF.
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <exception>

#include "models/pdf/pdf_model.h"
#include "pdf/content/pdfc.h"
#include "platform/core/pasteboard.h"
#include "platform/tolvendi/logger.h"
#include "scene/core/scene.h"
#include "scene/structure/arrange.h"

namespace {

constexpr std::string_view kPdfObjectsType = "com.quirnelpro.pdf-objects";

// The one clipboard record of the process.
struct PdfClipboard {
  // Weak, so a copy does not keep a closed document alive. Objects are remembered by data-pdf-oid
  // and looked up again when pasting; no content is stored.
  std::weak_ptr<const VXMPdfModel> model;
  std::vector<std::string> oids;
  std::string payload;
};
PdfClipboard& clipboard() {
  static PdfClipboard record;
  return record;
}

// Any non-empty value locks, whatever the text says.
bool is_locked(const svgscene::Node& n) { return !n.attr("data-vxm-locked").empty(); }
bool is_object(const svgscene::Node& n) { return !n.attr("data-pdf-oid").empty(); }

std::string translated(const svgscene::Node& n, double dx, double dy) {
  // The new translate goes in front of the old transform, so it acts last, in the parent's units:
  // with an old scale(2) and dx 10 the node moves 10, not 20.
  const std::string t = "translate(" + pdfc::format_number(dx) + "," + pdfc::format_number(dy) + ")";
  const std::string& old = n.attr("transform");
  return old.empty() ? t : t + " " + old;
}

// Prepares a copied subtree for insertion: two nodes must not share an id, so each one in it is
// set to 0 and loses its id attributes. Other attributes, data-pdf-oid among them, stay.
void clear_ids(svgscene::Node& top) {
  std::vector<svgscene::Node*> stack{&top};
  while (!stack.empty()) {
    svgscene::Node* n = stack.back();
    stack.pop_back();
    n->nid = 0;
    std::erase_if(n->attrs, [](const svgscene::Attr& a) {
      const std::string_view local = svgscene::local_name(a.name);
      return local == "id" || local == "data-vxm-nid";
    });
    // The pointers on the stack stay valid because the walk changes attributes and never the child
    // lists.
    for (svgscene::Node& c : n->children) stack.push_back(&c);
  }
}

}  // namespace

std::vector<std::string> VXMPdfModel::masterSelectAllNids() const {
  std::vector<std::string> out;
  if (!_scene) return out;
  std::vector<const svgscene::Node*> stack;
  const svgscene::Node& root = _scene->root();
  // Children are pushed last to first so that they are popped in document order, which the
  // returned list then follows.
  for (auto it = root.children.rbegin(); it != root.children.rend(); ++it) stack.push_back(&*it);
  while (!stack.empty()) {
    const svgscene::Node* n = stack.back();
    stack.pop_back();
    // A locked node ends the walk for its whole subtree, so unlocked paths inside a locked group
    // are left out too.
    if (!n->is_element() || is_locked(*n)) continue;
    if (svgscene::local_name(n->name) == "path" && is_object(*n) && !n->attr("data-vxm-nid").empty())
      out.push_back(n->attr("data-vxm-nid"));
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(&*it);
  }
  return out;
}

std::vector<uint64_t> VXMPdfModel::vxm_editableSelection() const {
  std::vector<uint64_t> out;
  if (!_scene) return out;
  // Guards against overlap: if a group holding A and B is selected together with A, the result is
  // still A and B, once each.
  std::set<uint64_t> seen;
  for (uint64_t nid : _scene->selection()) {
    const svgscene::Node* start = _scene->find(nid);
    if (!start) continue;
    std::vector<const svgscene::Node*> stack{start};
    while (!stack.empty()) {
      const svgscene::Node* n = stack.back();
      stack.pop_back();
      if (!n->is_element() || is_locked(*n)) continue;
      if (is_object(*n)) {
        if (seen.insert(n->nid).second) out.push_back(n->nid);
        // The walk stops at the outermost object. Listing objects nested in it as well would make
        // an edit act on them twice, once through the parent.
        continue;
      }
      for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(&*it);
    }
  }
  return out;
}

bool VXMPdfModel::deleteSelection() {
  if (!_scene) return false;
  // The list is complete before the transaction starts, so removing nodes cannot upset the walk
  // that finds them.
  const std::vector<uint64_t> selection = vxm_editableSelection();
  if (selection.empty()) return false;
  try {
    svgscene::Transaction tx = _scene->begin("Delete Elements");
    for (uint64_t nid : selection) tx.remove_node(nid);
    // The removed ids no longer name anything, so the selection is emptied in the same
    // transaction.
    tx.set_selection_after({});
    _scene->commit(tx);
    return true;
  } catch (const std::exception& e) {
    tolvendi::ALog.log_error(std::string("[pdf] delete selection failed: ") + e.what());
    return false;
  }
}

bool VXMPdfModel::vxm_cloneNodes(const std::vector<uint64_t>& nids, double dx, double dy, const std::string& label) {
  if (!_scene || nids.empty()) return false;
  const bool offset = dx != 0 || dy != 0;
  struct Clone {
    uint64_t parent;
    size_t index;
    svgscene::Node node;
  };
  // All copies and positions are gathered from the unchanged scene before the first insertion.
  // Inserting while collecting would shift the indexes of later siblings.
  std::vector<Clone> clones;
  for (uint64_t nid : nids) {
    const svgscene::Node* n = _scene->find(nid);
    uint64_t parent = 0;
    size_t index = 0;
    // Ids that no longer resolve, and nodes with no parent id to insert under, are passed over;
    // the rest are still cloned.
    if (!n || !_scene->find_parent_and_index(nid, parent, index) || parent == 0) continue;
    svgscene::Node copy = *n;
    clear_ids(copy);
    // With no offset the transform is left exactly as it was, without a translate by zero.
    if (offset) copy.put_attr("transform", translated(*n, dx, dy));
    clones.push_back({parent, index, std::move(copy)});
  }
  if (clones.empty()) return false;
  try {
    svgscene::Transaction tx = _scene->begin(label);
    std::vector<uint64_t> inserted;
    // Going backwards keeps the smaller indexes valid. For A at 0 and B at 1, B's copy goes in at
    // 2 and A's at 1, giving A, A', B, B'; forwards, B's copy would land before B. This relies on
    // siblings arriving in document order.
    for (auto it = clones.rbegin(); it != clones.rend(); ++it) {
      const uint64_t id = tx.insert_node(it->parent, it->index + 1, std::move(it->node));
      if (id != 0) inserted.push_back(id);
    }
    if (inserted.empty()) {
      // Nothing went in, so the transaction is rolled back and no empty step is recorded.
      _scene->rollback(tx);
      return false;
    }
    tx.set_selection_after(inserted);
    _scene->commit(tx);
    return true;
  } catch (const std::exception& e) {
    tolvendi::ALog.log_error(std::string("[pdf] clone failed: ") + e.what());
    return false;
  }
}

bool VXMPdfModel::duplicateSelectionByDx(double dx, double dy) {
  // NaN or infinity would otherwise be written into the transform text.
  if (!std::isfinite(dx) || !std::isfinite(dy) || !_scene) return false;
  const std::vector<uint64_t> selection = vxm_editableSelection();
  return !selection.empty() && vxm_cloneNodes(selection, dx, dy, "Duplicate");
}

bool VXMPdfModel::copySelectionToPasteboard() {
  if (!_scene) return false;
  std::vector<std::string> oids;
  for (uint64_t nid : vxm_editableSelection())
    if (const svgscene::Node* n = _scene->find(nid); n && is_object(*n)) oids.push_back(n->attr("data-pdf-oid"));
  // An empty selection returns before anything is written, so the previous copy can still be
  // pasted.
  if (oids.empty()) return false;
  const uint64_t stamp =
      uint64_t(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                   .count()) *
      1000;
  // The longest text fits: 8 characters of prefix, about 18 for a 64-bit address, 20 for each
  // number, two colons and the end mark make 69 of 96.
  char payload[96];
  std::snprintf(payload, sizeof payload, "pdfobjs:%p:%" PRIu64 ":%zu", static_cast<const void*>(this), stamp,
                oids.size());
  // The text of the selected objects travels as plain text once the text
  // layer can say what they show; until then only the private type.
  if (pasteboard) pasteboard->clearAndWrite({{std::string(kPdfObjectsType), payload}});
  PdfClipboard& record = clipboard();
  // The model has to be owned by a shared_ptr. Otherwise this pointer is empty and
  // vxm_clipboardNodes finds nothing to paste.
  record.model = weak_from_this();
  record.oids = std::move(oids);
  record.payload = payload;
  return true;
}

std::vector<uint64_t> VXMPdfModel::vxm_clipboardNodes() const {
  std::vector<uint64_t> out;
  if (!_scene || !pasteboard) return out;
  const PdfClipboard& record = clipboard();
  // Pasting works only within the model that copied. If that model is gone, lock() gives null,
  // which never equals this.
  if (record.model.lock().get() != this || record.oids.empty() || record.payload.empty()) return out;
  const std::optional<std::string> text = pasteboard->stringForType(kPdfObjectsType);
  // The pasteboard must still hold the very text written by the copy. Once something else has been
  // copied, the record is out of date and is ignored.
  if (!text || *text != record.payload) return out;
  std::vector<const svgscene::Node*> stack{&_scene->root()};
  while (!stack.empty()) {
    const svgscene::Node* n = stack.back();
    stack.pop_back();
    // The scene is searched as it is now: an object deleted since the copy is not found, and an
    // edited one is pasted in its edited form.
    if (n->is_element() && is_object(*n) && !is_locked(*n) &&
        std::find(record.oids.begin(), record.oids.end(), n->attr("data-pdf-oid")) != record.oids.end())
      out.push_back(n->nid);
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(&*it);
  }
  return out;
}

bool VXMPdfModel::pasteObjectsFromPasteboardWithDx(double dx, double dy) {
  if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
  const std::vector<uint64_t> nodes = vxm_clipboardNodes();
  return !nodes.empty() && vxm_cloneNodes(nodes, dx, dy, "Paste");
}

bool VXMPdfModel::nudgeSelectionByDx(double dx, double dy) {
  // A zero move is refused so that it does not leave a step that changes nothing.
  if (!std::isfinite(dx) || !std::isfinite(dy) || !_scene || (dx == 0 && dy == 0)) return false;
  const std::vector<uint64_t> selection = vxm_editableSelection();
  // The new transforms are worked out before the transaction opens, each from the node's present
  // value.
  std::vector<std::pair<uint64_t, std::string>> values;
  for (uint64_t nid : selection)
    if (const svgscene::Node* n = _scene->find(nid)) values.emplace_back(nid, translated(*n, dx, dy));
  if (values.empty()) return false;
  try {
    svgscene::Transaction tx = _scene->begin("position");
    for (const auto& [nid, value] : values) tx.set_attr(nid, "transform", value);
    // The selection becomes the objects actually moved, so a selected group is replaced by its
    // editable objects and the next nudge acts on the same ones.
    tx.set_selection_after(selection);
    _scene->commit(tx);
    return true;
  } catch (const std::exception& e) {
    tolvendi::ALog.log_error(std::string("[pdf] nudge failed: ") + e.what());
    return false;
  }
}

bool VXMPdfModel::reorderSelectionInDirection(const std::string& direction) {
  if (!_scene) return false;
  // Each direction is matched to one scene operation. An unknown word returns false before the
  // selection is read.
  bool (*op)(svgscene::Scene&, const std::vector<uint64_t>&) = nullptr;
  if (direction == "front") op = svgscene::move_to_top;
  else if (direction == "back") op = svgscene::send_to_back;
  else if (direction == "forward") op = svgscene::move_up;
  else if (direction == "backward") op = svgscene::move_down;
  else return false;
  const std::vector<uint64_t> selection = vxm_editableSelection();
  if (selection.empty()) return false;
  try {
    // No transaction is opened here: the operation receives the scene itself, and its own result
    // says whether anything was done.
    return op(*_scene, selection);
  } catch (const std::exception& e) {
    tolvendi::ALog.log_error(std::string("[pdf] reorder failed: ") + e.what());
    return false;
  }
}
