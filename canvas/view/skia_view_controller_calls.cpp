// What the document controller calls on the canvas: selections handed over as
// "data-vxm-nid" texts, the active tool's identifier and the transform pivot.
#include <cmath>
#include <unordered_map>
#include <utility>

#include "canvas/view/skia_view.h"
#include "scene/core/scene.h"

void VXMSkiaView::resolveDataNids(const std::vector<std::string>& texts, std::vector<uint64_t>* nids,
                                  std::vector<std::string>* named) const {
  if (!scene_) return;
  // One depth-first walk finds the first element carrying each wanted text.
  std::unordered_map<std::string, uint64_t> first;
  size_t wanted = 0;
  for (const std::string& t : texts)
    if (!t.empty() && first.emplace(t, 0).second) ++wanted;
  if (wanted == 0) return;
  std::vector<const svgscene::Node*> stack{&scene_->root()};
  while (!stack.empty() && wanted > 0) {
    const svgscene::Node* n = stack.back();
    stack.pop_back();
    if (n->is_element()) {
      if (const svgscene::Attr* a = n->find_attr("data-vxm-nid")) {
        auto it = first.find(a->value);
        if (it != first.end() && it->second == 0) {
          it->second = n->nid;
          --wanted;
        }
      }
    }
    for (auto c = n->children.rbegin(); c != n->children.rend(); ++c) stack.push_back(&*c);
  }
  for (const std::string& t : texts) {
    if (t.empty()) continue;
    const uint64_t nid = first[t];
    if (nid == 0) continue;
    nids->push_back(nid);
    if (named) named->push_back(t);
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
  lastEmittedSelNids_ = std::move(named);
  scene_->set_selection(std::move(nids));
  renderNow();
}

void VXMSkiaView::placeXformPivotAtWorldX(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  xformPivotPlaced = true;
  xformPivotWorld = {x, y};
  setNeedsRender();
}
