#include "canvas/core/move_pictures.h"

#include <utility>
#include <vector>

#include "gfx/picture.h"
#include "scene/core/node.h"

gfx::PictureRef vxmMoveRestPicture(const gfx::PictureRef& document,
                                   const std::unordered_map<uint64_t, std::pair<uint32_t, uint32_t>>& order,
                                   const std::unordered_set<uint64_t>& moving, uint32_t from, uint32_t to) {
  if (!document || from >= to) return nullptr;
  // The renderer's own rule for such a draw: an element is left out when it
  // moves or its interval misses the range (what it holds goes with it).
  std::vector<uint64_t> out;
  out.reserve(order.size());
  for (const auto& [nid, iv] : order)
    if (moving.count(nid) || !(iv.second > from && iv.first < to)) out.push_back(nid);
  return gfx::Picture::omitting(document, out);
}

gfx::PictureRef vxmMoveSelectedPicture(const gfx::PictureRef& document, const svgscene::Node& root,
                                       const std::unordered_map<uint64_t, std::pair<uint32_t, uint32_t>>& order,
                                       const std::unordered_set<uint64_t>& moving, uint32_t from, uint32_t to) {
  if (!document || from >= to) return nullptr;
  // The elements a set draw of the moving ones passes over as leaves: not
  // moving, not inside one that moves (drawn whole), and shapes, images or
  // uses (the renderer's leaves: groups and texts stay, their leaves
  // filtered in turn).
  auto leaf = [](int32_t t) {
    return (t >= svgscene::kTagPath && t <= svgscene::kTagImage && t != svgscene::kTagTspan) || t == svgscene::kTagUse;
  };
  std::vector<uint64_t> out;
  out.reserve(order.size());
  std::vector<std::pair<const svgscene::Node*, bool>> stack{{&root, false}};
  while (!stack.empty()) {
    const auto [n, above] = stack.back();
    stack.pop_back();
    bool inside = above;
    if (n->is_element() && n->nid != 0) {
      inside = inside || moving.count(n->nid) != 0;
      const auto it = order.find(n->nid);
      if (it != order.end()) {
        const auto& iv = it->second;
        if (!(iv.second > from && iv.first < to) || (!inside && leaf(n->tag))) out.push_back(n->nid);
      }
    }
    for (const svgscene::Node& c : n->children) stack.push_back({&c, inside});
  }
  return gfx::Picture::omitting(document, out);
}
