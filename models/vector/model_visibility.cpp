// Hide, show, lock and unlock; element-id lookups.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "models/vector/model_helpers.h"
#include "models/vector/model_internal.h"
#include "models/vector/nid_book.h"
#include "models/vector/skia_model.h"
#include "scene/core/scene.h"
#include "scene/geometry/node_walk.h"
#include "scene/structure/layers.h"

using svgscene::Node;
using svgscene::Walk;

namespace {

// Clears every way the element is hidden (attributes and style).
void show_element(svgscene::Transaction& tx, const Node& el) {
  const std::string& visibility = el.attr("visibility");
  // Only the hiding values are removed; an explicit visibility="visible" stays.
  if (visibility == "hidden" || visibility == "collapse") tx.set_attr(el.nid, "visibility", std::nullopt);
  if (el.attr("display") == "none") tx.set_attr(el.nid, "display", std::nullopt);
  const std::string& style = el.attr("style");
  const std::string stripped = vxm_strip_visibility_style(style);
  // The style is rewritten only when stripping changed it, and dropped altogether when nothing is
  // left.
  if (stripped != style)
    tx.set_attr(el.nid, "style", stripped.empty() ? std::nullopt : std::optional<std::string>(stripped));
}

bool locked_marker(const Node& el) {
  for (const svgscene::Attr& a : el.attrs)
    if (svgscene::local_name(a.name) == "locked" && a.value == "1") return true;
  return false;
}

}  // namespace

std::vector<uint64_t> VXMSkiaModel::elementIds(const VXMStrings& ids) const {
  // One walk finds the first element of every id asked for.
  std::unordered_map<std::string, uint64_t> first;
  // Repeated ids share one entry, so the count of missing ids is the number of distinct ones. A
  // nid of 0 marks an id not found yet.
  for (const std::string& id : ids)
    if (!id.empty()) first.emplace(id, 0);
  size_t missing = first.size();
  if (missing == 0) return {};
  svgscene::walk_preorder(std::as_const(*_master).root(), [&](const Node& n) {
    if (!n.is_element()) return Walk::Continue;
    auto it = first.find(n.attr("id"));
    // The test for 0 keeps the first element in document order when several carry the same id.
    if (it != first.end() && it->second == 0) {
      it->second = n.nid;
      // Once every id is found, the rest of the tree need not be visited.
      if (--missing == 0) return Walk::Stop;
    }
    return Walk::Continue;
  });
  std::vector<uint64_t> out;
  // The result follows the order asked for, not the document's. Unknown ids are left out and
  // repeated ids repeat: "b", "a", "b" gives the nids of b, a and b.
  for (const std::string& id : ids) {
    auto it = first.find(id);
    if (it != first.end() && it->second != 0) out.push_back(it->second);
  }
  return out;
}

bool VXMSkiaModel::masterHideSelection(const VXMStrings& nids) {
  if (!_master) return false;
  return vxm_guarded(false, [&] {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return false;
    dropPreview();
    svgscene::Transaction tx = _master->begin("Hide");
    for (uint64_t nid : list) tx.set_attr(nid, "visibility", std::string("hidden"));
    // Hidden elements do not stay selected; setElementsVisible, by contrast, leaves the selection
    // alone.
    tx.set_selection_after({});
    return vxm_commit_if_changed(*_master, tx);
  });
}

bool VXMSkiaModel::masterShowAll() {
  if (!_master) return false;
  return vxm_guarded(false, [&] {
    // Layers are collected so that the walk can pass over them: a hidden layer stays hidden.
    std::unordered_set<uint64_t> layers;
    for (const svgscene::LayerInfo& l : svgscene::list_layers(*_master)) layers.insert(l.nid);
    std::vector<uint64_t> hidden;
    // Definitions draw only through the elements that use them: what they
    // hide is part of what those draw (a mask's hidden child, a pattern's),
    // not an object shown or hidden, so Show All leaves them as they are.
    static constexpr std::string_view kDefinitions[] = {
        "defs",           "clipPath",       "mask",   "symbol", "marker",   "pattern",
        "linearGradient", "radialGradient", "filter", "font",   "font-face"};
    svgscene::walk_preorder(std::as_const(*_master).root(), [&](const Node& n) {
      if (!n.is_element()) return Walk::Continue;
      if (std::find(std::begin(kDefinitions), std::end(kDefinitions), svgscene::local_name(n.name)) !=
          std::end(kDefinitions))
        return Walk::SkipChildren;
      // Continue rather than SkipChildren: the layer itself is left as it is, but hidden objects
      // inside it are still found.
      if (layers.count(n.nid)) return Walk::Continue;
      const std::string& visibility = n.attr("visibility");
      // These tests mirror show_element exactly, so an element is listed only if there is
      // something to clear on it. A new way of hiding has to be added in both places.
      if (visibility == "hidden" || visibility == "collapse" || n.attr("display") == "none" ||
          vxm_strip_visibility_style(n.attr("style")) != n.attr("style"))
        hidden.push_back(n.nid);
      return Walk::Continue;
    });
    if (hidden.empty()) return false;
    dropPreview();
    svgscene::Transaction tx = _master->begin("Show All");
    // The changes are made after the walk, from a list of nids, so the tree is not altered while
    // it is being walked.
    for (uint64_t nid : hidden)
      if (const Node* el = std::as_const(*_master).find(nid)) show_element(tx, *el);
    return vxm_commit_if_changed(*_master, tx);
  });
}

// Uses _master without a test and runs unguarded, so a caller must have checked the one and
// supplied the other, as masterSetElementsVisible does. An empty list returns before the preview
// is dropped.
bool VXMSkiaModel::setElementsVisible(const std::vector<uint64_t>& nids, bool visible, const std::string& label) {
  if (nids.empty()) return false;
  dropPreview();
  svgscene::Transaction tx = _master->begin(label);
  for (uint64_t nid : nids) {
    const Node* el = std::as_const(*_master).find(nid);
    // Nids that no longer name an element are skipped, and the others are still handled.
    if (!el) continue;
    if (visible)
      show_element(tx, *el);
    else
      tx.set_attr(nid, "visibility", std::string("hidden"));
  }
  return vxm_commit_if_changed(*_master, tx);
}

bool VXMSkiaModel::masterSetElementsVisible(const VXMStrings& ids, bool visible) {
  if (!_master) return false;
  // The names here are values of the id attribute, not node-id texts, hence elementIds rather than
  // resolve. If none is found, the empty list makes the result false.
  return vxm_guarded(false, [&] { return setElementsVisible(elementIds(ids), visible, visible ? "Show" : "Hide"); });
}

// Has the same preconditions as setElementsVisible: a drawing must be present and the caller
// provides the guard.
bool VXMSkiaModel::setElementsLocked(const std::vector<uint64_t>& nids, bool locked, const std::string& label) {
  if (nids.empty()) return false;
  dropPreview();
  svgscene::Transaction tx = _master->begin(label);
  for (uint64_t nid : nids) {
    if (locked) {
      // Locking always writes this pair: the marker that masterUnlockAll looks for, and the
      // attribute that stops the element from receiving pointer events.
      tx.set_attr(nid, "se:locked", std::string("1"));
      tx.set_attr(nid, "pointer-events", std::string("none"));
    } else {
      // Unlocking clears the pair written above and also the two data attributes that
      // masterUnlockAll treats as lock flags.
      for (const char* name : {"se:locked", "pointer-events", "data-vxm-locked", "data-locked"})
        tx.set_attr(nid, name, std::nullopt);
    }
  }
  return vxm_commit_if_changed(*_master, tx);
}

bool VXMSkiaModel::masterLockSelection(const VXMStrings& nids) {
  if (!_master) return false;
  return vxm_guarded(false, [&] {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return false;
    dropPreview();
    svgscene::Transaction tx = _master->begin("Lock");
    for (uint64_t nid : list) {
      // Writes the same pair as setElementsLocked; keep the two in step. This command differs in
      // that it also empties the selection.
      tx.set_attr(nid, "se:locked", std::string("1"));
      tx.set_attr(nid, "pointer-events", std::string("none"));
    }
    tx.set_selection_after({});
    return vxm_commit_if_changed(*_master, tx);
  });
}

bool VXMSkiaModel::masterUnlockAll() {
  if (!_master) return false;
  return vxm_guarded(false, [&] {
    // Two lists, because pointer-events is removed only along with the "locked" marker; an element
    // with just a data flag keeps its own pointer-events value. One element can be on both lists.
    std::vector<uint64_t> marked, flagged;
    svgscene::walk_preorder(std::as_const(*_master).root(), [&](const Node& n) {
      if (!n.is_element()) return Walk::Continue;
      if (locked_marker(n)) marked.push_back(n.nid);
      // The data flags count only with the value "true", while the marker counts only with "1".
      if (n.attr("data-vxm-locked") == "true" || n.attr("data-locked") == "true") flagged.push_back(n.nid);
      return Walk::Continue;
    });
    // With nothing locked the call ends here, without a transaction and with the preview left in
    // place.
    if (marked.empty() && flagged.empty()) return false;
    dropPreview();
    svgscene::Transaction tx = _master->begin("Unlock All");
    for (uint64_t nid : marked) {
      tx.set_attr(nid, "se:locked", std::nullopt);
      tx.set_attr(nid, "pointer-events", std::nullopt);
    }
    for (uint64_t nid : flagged) {
      tx.set_attr(nid, "data-vxm-locked", std::nullopt);
      tx.set_attr(nid, "data-locked", std::nullopt);
    }
    return vxm_commit_if_changed(*_master, tx);
  });
}

bool VXMSkiaModel::masterSetElementsLocked(const VXMStrings& ids, bool locked) {
  if (!_master) return false;
  return vxm_guarded(false, [&] { return setElementsLocked(elementIds(ids), locked, locked ? "Lock" : "Unlock"); });
}

VXMStrings VXMSkiaModel::masterNidsForElementIds(const VXMStrings& ids) {
  if (!_master || ids.empty()) return {};
  return vxm_guarded<VXMStrings>({}, [&] {
    // Duplicate node-id texts are settled before any text is read, so that the texts returned
    // below tell their elements apart.
    _nids->dedupe();
    VXMStrings out;
    std::unordered_set<std::string> given;
    for (uint64_t nid : elementIds(ids)) {
      std::string t = _nids->text_for(nid);
      // Repeated ids lead to the same text, which is returned once, in the order first asked for.
      // The insert copies the text, so it may be moved into the result afterwards.
      if (!t.empty() && given.insert(t).second) out.push_back(std::move(t));
    }
    return out;
  });
}
