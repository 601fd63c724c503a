// What the document controller calls on the canvas: selections handed over as
// "data-vxm-nid" texts, the active tool's identifier and the transform pivot.
#include <cmath>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "canvas/view/skia_view.h"
#include "scene/core/scene.h"

void VXMSkiaView::resolveDataNids(const std::vector<std::string>& texts, std::vector<uint64_t>* nids,
                                  std::vector<std::string>* named) const {
  if (!scene_) return;
  // Each distinct text once, in an open-addressed table of indexes into
  // texts: a Select All hands over thousands, and one block of slots is
  // read with far fewer cache misses, walking the tree, than a map's node
  // per text.
  constexpr size_t kEmpty = SIZE_MAX;
  struct Slot {
    size_t hash = 0;
    size_t index = kEmpty;
  };
  const size_t count = texts.size();
  size_t cap = 16;
  while (cap < count * 2) cap <<= 1;
  std::vector<Slot> table(cap);
  const std::hash<std::string_view> hasher;
  auto slotOf = [&](std::string_view t, size_t h) -> Slot& {
    for (size_t i = h & (cap - 1);; i = (i + 1) & (cap - 1)) {
      Slot& s = table[i];
      if (s.index == kEmpty || (s.hash == h && texts[s.index] == t)) return s;
    }
  };
  std::vector<size_t> first(count, kEmpty);  // the index of the first equal text
  size_t wanted = 0;
  for (size_t i = 0; i < count; ++i) {
    if (texts[i].empty()) continue;
    const size_t h = hasher(texts[i]);
    Slot& s = slotOf(texts[i], h);
    if (s.index == kEmpty) {
      s = {h, i};
      ++wanted;
    }
    first[i] = s.index;
  }
  if (wanted == 0) return;
  // One depth-first walk finds the first element carrying each wanted text.
  std::vector<uint64_t> found(count, 0);
  std::vector<const svgscene::Node*> stack{&scene_->root()};
  while (!stack.empty() && wanted > 0) {
    const svgscene::Node* n = stack.back();
    stack.pop_back();
    if (n->is_element()) {
      if (const svgscene::Attr* a = n->find_attr("data-vxm-nid"); a && !a->value.empty()) {
        const Slot& s = slotOf(a->value, hasher(a->value));
        if (s.index != kEmpty && found[s.index] == 0) {
          found[s.index] = n->nid;
          --wanted;
        }
      }
    }
    for (auto c = n->children.rbegin(); c != n->children.rend(); ++c) stack.push_back(&*c);
  }
  for (size_t i = 0; i < count; ++i) {
    if (first[i] == kEmpty) continue;
    const uint64_t nid = found[first[i]];
    if (nid == 0) continue;
    nids->push_back(nid);
    if (named) named->push_back(texts[i]);
  }
}

void VXMSkiaView::applySelectionNids(const std::vector<std::string>& texts) {
  if (!scene_) return;
  std::vector<uint64_t> nids;
  resolveDataNids(texts, &nids, nullptr);
  replaceSelection(std::move(nids));
}

void VXMSkiaView::setSelectionByNids(const std::vector<std::string>& texts) {
  if (!sceneMode_ || !scene_) return;
  std::vector<uint64_t> nids;
  std::vector<std::string> named;
  resolveDataNids(texts, &nids, &named);
  if (nids == selection_) return;
  selection_ = nids;
  selReport_.noteReported(std::move(named));
  scene_->set_selection(std::move(nids));
  renderNow();
}

void VXMSkiaView::placeXformPivotAtWorldX(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  xformPivotPlaced = true;
  xformPivotWorld = {x, y};
  setNeedsRender();
}
