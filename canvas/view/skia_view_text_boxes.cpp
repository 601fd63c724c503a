// Text hit tests and boxes of the canvas: where drawing text lies, measured
// with the fonts the canvas draws (core/text_boxes.h), and the selection
// boxes built on them.
#include <algorithm>
#include <unordered_set>

#include "canvas/core/chrome.h"
#include "canvas/core/scene_support.h"
#include "canvas/core/text_boxes.h"
#include "canvas/core/text_fonts.h"
#include "canvas/core/tile_cache.h"
#include "canvas/view/skia_view.h"
#include "scene/core/scene.h"
#include "scene/structure/guides.h"
#include "scene/geometry/element_geometry.h"
#include "scene/render/context.h"
#include "scene/render/renderer.h"
#include "scene/render/text_runs.h"
#include "scene/text/text_engine.h"

svgscene::TextEngine* VXMSkiaView::textMeasureEngine() const { return svgscene::shared_usable_text_engine(); }

uint64_t VXMSkiaView::textHitAtWorld(gfx::Point world) const {
  if (!scene_) return 0;
  return vxm_text_hit_at(scene_->root(), textMeasureEngine(), {world.x, world.y});
}

uint64_t VXMSkiaView::orphanAreaFrameHitAtWorld(gfx::Point world) const {
  if (!scene_) return 0;
  return vxm_orphan_area_frame_hit_at(scene_->root(), {world.x, world.y});
}

bool VXMSkiaView::textLocalBoxFor(uint64_t nid, svgscene::Rect* box) const {
  const svgscene::Node* n = scene_ ? scene_->find(nid) : nullptr;
  return n && vxm_text_local_box(scene_->root(), *n, textMeasureEngine(), box);
}

bool VXMSkiaView::textWorldBBoxFor(uint64_t nid, svgscene::Rect* box) const {
  const svgscene::Node* n = scene_ ? scene_->find(nid) : nullptr;
  return n && vxm_text_world_box(scene_->root(), *n, textMeasureEngine(), box);
}

bool VXMSkiaView::edgesFallbackLocalBoxFor(uint64_t nid, svgscene::Rect* box) const {
  const svgscene::Node* n = scene_ ? scene_->find(nid) : nullptr;
  return n && vxm_edges_fallback_local_box(scene_->root(), *n, textMeasureEngine(), box);
}

void VXMSkiaView::appendTextNodesInWorldRect(const svgscene::Rect& world, std::vector<uint64_t>& out) const {
  if (scene_) vxm_append_texts_in_rect(scene_->root(), textMeasureEngine(), world, out);
}

svgscene::Rect VXMSkiaView::geometryWorldBox(uint64_t nid) const {
  svgscene::Rect box;
  std::vector<const svgscene::Node*> chain;
  if (!scene_ || !scene_->node_chain(nid, chain) || chain.empty()) return box;
  svgscene::Mat3 parent;
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    if (svgscene::is_guides_layer_node(*chain[i])) return box;
    parent = parent * svgscene::chain_node_transform(chain, i, &scene_->root());
  }
  vxm_nodes_world_box(*chain.back(), parent, {nid}, box, &scene_->root());
  return box;
}

svgscene::Rect VXMSkiaView::worldBBoxForNode(uint64_t nid) const {
  svgscene::Rect box = geometryWorldBox(nid);
  if (const svgscene::Node* n = scene_ ? scene_->find(nid) : nullptr) {
    const svgscene::Mat3 world = svgscene::drawn_world_transform(*scene_, nid);
    vxm_add_text_world_boxes_at(scene_->root(), *n, world, textMeasureEngine(), box);
    vxm_add_image_world_boxes_at(*n, world, box);
  }
  return box;
}

void VXMSkiaView::resolveTextFontFor(uint64_t nid, svgscene::TextFont& font, int32_t& anchor) const {
  font = svgscene::TextFont();
  anchor = 0;
  if (scene_) vxm_resolve_font_chain(scene_->root(), nid, font, anchor);
}

svgscene::Rect VXMSkiaView::selectionWorldBBox() const { return worldBBoxOf(selection_); }

svgscene::Rect VXMSkiaView::selectionWorldInkBBox() const {
  // The cage is that box, kept while the selection, the scene and the
  // picture stay as they were when it was measured (a drag's first frame
  // after a Select All asks for it twice: the ghost's layers and snapping).
  if (selectionCageBoxKept()) return selChrome_.cageInkBox_;
  return worldInkBBoxOf(selection_);
}

svgscene::Rect VXMSkiaView::worldBBoxOf(const std::vector<uint64_t>& nids) const {
  svgscene::Rect box;
  if (!scene_ || !renderer_) return box;
  svgscene::TextEngine* engine = textMeasureEngine();
  for (uint64_t nid : nids) {
    if (const svgscene::Node* n = scene_->find(nid)) {
      // Where the element is drawn: about its transform-origin.
      const svgscene::Mat3 world = svgscene::drawn_world_transform(*scene_, nid);
      svgscene::subtree_shape_bounds(*n, world, box);
      vxm_add_text_world_boxes_at(scene_->root(), *n, world, engine, box);
      vxm_add_image_world_boxes_at(*n, world, box);
    }
  }
  return box;
}

svgscene::Rect VXMSkiaView::worldInkBBoxOf(const std::vector<uint64_t>& nids) const {
  if (!scene_) return {};
  std::vector<std::pair<const svgscene::Node*, svgscene::Mat3>> located;
  for (uint64_t nid : nids)
    if (const svgscene::Node* n = scene_->find(nid)) located.emplace_back(n, svgscene::drawn_world_transform(*scene_, nid));
  return vxm_selection_ink_box_at(located, worldBBoxOf(nids));
}

VXMShapeBoundsMemo* VXMSkiaView::shapeBoundsMemo() const {
  if (!docPic_.picture) {
    if (!selChrome_.shapeBoundsMemo_.bounds.empty()) selChrome_.shapeBoundsMemo_ = VXMShapeBoundsMemo{};
    return nullptr;
  }
  const uint64_t changes = sceneChangeCount();
  if (selChrome_.shapeBoundsEpoch_ != docPic_.epoch || selChrome_.shapeBoundsChanges_ != changes) {
    selChrome_.shapeBoundsMemo_.bounds.clear();
    selChrome_.shapeBoundsEpoch_ = docPic_.epoch, selChrome_.shapeBoundsChanges_ = changes;
  }
  selChrome_.shapeBoundsMemo_.threads = tileDrawThreads();
  return &selChrome_.shapeBoundsMemo_;
}

bool VXMSkiaView::selectionCageBoxKept() const {
  return selChrome_.cageInkValid_ && docPic_.picture != nullptr && selChrome_.cageInkEpoch_ == docPic_.epoch &&
         selChrome_.cageInkChanges_ == sceneChangeCount() && selChrome_.cageInkSel_ == selection_;
}

svgscene::Rect VXMSkiaView::selectionCageBoxWorld() const {
  if (!scene_ || selection_.empty()) return {};
  const bool hasPicture = docPic_.picture != nullptr;
  const uint64_t changes = sceneChangeCount();
  if (selectionCageBoxKept()) return selChrome_.cageInkBox_;
  // The box is the union of each element's: between scene changes those are
  // kept, so a selection that keeps changing (a marquee growing over the
  // drawing) measures only the elements it adds.
  if (!hasPicture || selChrome_.cageNidEpoch_ != docPic_.epoch || selChrome_.cageNidChanges_ != changes) {
    selChrome_.cageNidBoxes_.clear();
    selChrome_.cageNidEpoch_ = docPic_.epoch;
    selChrome_.cageNidChanges_ = changes;
  }
  // An element not measured yet is measured as worldInkBBoxOf({nid})
  // measures it, with its world matrix worked out once instead of once for
  // each box: its parent's (kept for its siblings) times its own, multiplied
  // in the order drawn_world_transform multiplies them. The outline, drawn just
  // before, keeps the matrix it found for each listed node in its walk from
  // the root (the same product, in the same order): that one is taken when
  // it was kept for this scene and the same node.
  const bool direct = renderer_ && renderer_->scene == scene_;
  const bool edgesKept = hasPicture && !pathEdit && !selChrome_.edgeBoxMemo_.nodes.empty() &&
                         selChrome_.edgeBoxMemoEpoch_ == docPic_.epoch && selChrome_.edgeBoxMemoChanges_ == changes;
  svgscene::TextEngine* engine = textMeasureEngine();
  VXMShapeBoundsMemo* memo = shapeBoundsMemo();
  std::vector<const svgscene::Node*> chain;
  const svgscene::Node* parent = nullptr;
  svgscene::Mat3 parentWorld;
  auto keptWorld = [&](uint64_t nid, const svgscene::Node* n) -> const svgscene::Mat3* {
    if (!edgesKept) return nullptr;
    const auto it = selChrome_.edgeBoxMemo_.nodes.find(nid);
    return it != selChrome_.edgeBoxMemo_.nodes.end() && it->second.found && it->second.node == n ? &it->second.world
                                                                                                 : nullptr;
  };
  // A shape with no elements below is its own geometry box, read once for
  // its outline and its stroke.
  auto isLeaf = [](const svgscene::Node& n) {
    return vxm_is_shape_tag(n.tag) &&
           std::none_of(n.children.begin(), n.children.end(), [](const svgscene::Node& c) { return c.is_element(); });
  };
  auto leafBox = [memo](const svgscene::Node& n, const svgscene::Mat3& world) {
    svgscene::Rect shapes, box;
    const svgscene::Rect b = vxm_shape_local_bounds(n, memo);
    if (!b.empty()) shapes.add_rect(svgscene::transform_rect(b, world));
    box.add_rect(shapes);
    return vxm_leaf_ink_box_at(n, world, b, box);
  };
  auto worldOf = [&](uint64_t nid, const svgscene::Node* n, svgscene::Mat3* world) {
    if (const svgscene::Mat3* kept = keptWorld(nid, n)) {
      *world = *kept;
      return true;
    }
    if (!scene_->node_chain(nid, chain) || chain.empty() || chain.back() != n) return false;
    if (chain.size() < 2 || chain[chain.size() - 2] != parent || !parent) {
      parent = chain.size() < 2 ? nullptr : chain[chain.size() - 2];
      parentWorld = svgscene::Mat3();
      for (size_t i = 0; i + 1 < chain.size(); ++i)
        parentWorld = parentWorld * svgscene::chain_node_transform(chain, i, &scene_->root());
    }
    *world = parentWorld * svgscene::chain_node_transform(chain, chain.size() - 1, &scene_->root());
    return true;
  };
  auto subtreeBox = [&](const svgscene::Node* n, const svgscene::Mat3& world, VXMShapeBoundsMemo* shapeMemo) {
    svgscene::Rect shapes, box;
    svgscene::subtree_shape_bounds(*n, world, shapes);
    box.add_rect(shapes);
    vxm_add_text_world_boxes_at(scene_->root(), *n, world, engine, box);
    vxm_add_image_world_boxes_at(*n, world, box);
    return vxm_selection_ink_box_at({{n, world}}, box, shapeMemo);
  };
  auto measure = [&](uint64_t nid, const svgscene::Node* n) {
    if (!direct || !n) return worldInkBBoxOf({nid});
    svgscene::Mat3 world;
    if (!worldOf(nid, n, &world)) return worldInkBBoxOf({nid});
    if (isLeaf(*n)) return leafBox(*n, world);
    return subtreeBox(n, world, memo);
  };
  // Leaves with a matrix from the outline are measured after the rest, on
  // the tile threads when there are many: their measure reads only the
  // element and its geometry box, kept before the threads start, so nothing
  // is written while they read.
  struct Leaf {
    uint64_t nid;
    const svgscene::Node* node;
    svgscene::Mat3 world;
    svgscene::Rect box;
  };
  std::vector<Leaf> leaves;
  // Groups (Select All's layers of shapes) are measured on the tile threads
  // when there are several: each reads only its own subtree, and with no
  // kept geometry boxes (the memo is written as it is read) each shape's box
  // is read from its attributes, the same box. A group holding text is
  // measured here afterwards: the text engine serves one caller at a time.
  struct Group {
    uint64_t nid;
    const svgscene::Node* node;
    svgscene::Mat3 world;
    svgscene::Rect box;
    bool measured = false;
  };
  std::vector<Group> groups;
  constexpr size_t kGroupsParallelMin = 4;
  const int threads = tileDrawThreads();
  const bool groupsApart =
      direct && threads > 1 && size_t(std::count_if(selection_.begin(), selection_.end(), [&](uint64_t nid) {
                                 return !selChrome_.cageNidBoxes_.count(nid);
                               })) >= kGroupsParallelMin;
  svgscene::Rect box;
  for (uint64_t nid : selection_) {
    auto it = selChrome_.cageNidBoxes_.find(nid);
    if (it == selChrome_.cageNidBoxes_.end()) {
      const svgscene::Node* n = direct ? scene_->find(nid) : nullptr;
      if (const svgscene::Mat3* kept = n ? keptWorld(nid, n) : nullptr; kept && isLeaf(*n)) {
        vxm_shape_local_bounds(*n, memo);
        leaves.push_back({nid, n, *kept, {}});
        continue;
      }
      if (svgscene::Mat3 world; groupsApart && n && !isLeaf(*n) && worldOf(nid, n, &world)) {
        groups.push_back({nid, n, world, {}});
        continue;
      }
      it = selChrome_.cageNidBoxes_.emplace(nid, measure(nid, n)).first;
    }
    box.add_rect(it->second);
  }
  if (groups.size() >= 2) {
    auto holdsText = [](const svgscene::Node& n) {
      std::vector<const svgscene::Node*> stack{&n};
      while (!stack.empty()) {
        const svgscene::Node* e = stack.back();
        stack.pop_back();
        if (e->tag == svgscene::kTagText) return true;
        for (const svgscene::Node& c : e->children)
          if (c.is_element()) stack.push_back(&c);
      }
      return false;
    };
    VXMTileCache::runJobs(groups.size(), threads, [&](size_t i) {
      Group& g = groups[i];
      if (holdsText(*g.node)) return;
      g.box = subtreeBox(g.node, g.world, nullptr);
      g.measured = true;
    });
  }
  for (Group& g : groups) {
    if (!g.measured) g.box = subtreeBox(g.node, g.world, memo);
    box.add_rect(selChrome_.cageNidBoxes_.emplace(g.nid, g.box).first->second);
  }
  auto measureLeaves = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) leaves[i].box = leafBox(*leaves[i].node, leaves[i].world);
  };
  constexpr size_t kLeavesParallelMin = 512, kLeavesChunk = 128;
  if (threads > 1 && leaves.size() >= kLeavesParallelMin)
    VXMTileCache::runJobs((leaves.size() + kLeavesChunk - 1) / kLeavesChunk, threads, [&](size_t i) {
      measureLeaves(i * kLeavesChunk, std::min(leaves.size(), (i + 1) * kLeavesChunk));
    });
  else
    measureLeaves(0, leaves.size());
  selChrome_.cageNidBoxes_.reserve(selChrome_.cageNidBoxes_.size() + leaves.size());
  for (const Leaf& l : leaves) box.add_rect(selChrome_.cageNidBoxes_.emplace(l.nid, l.box).first->second);
  if (!hasPicture) selChrome_.cageNidBoxes_.clear();
  if (box.empty()) {
    selChrome_.cageInkValid_ = false;
    return box;
  }
  selChrome_.cageInkBox_ = box;
  selChrome_.cageInkSel_ = selection_;
  selChrome_.cageInkEpoch_ = docPic_.epoch;
  selChrome_.cageInkChanges_ = changes;
  selChrome_.cageInkValid_ = hasPicture;
  return box;
}
