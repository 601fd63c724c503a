#include "canvas/core/move_pictures.h"

#include <vector>

#include "gfx/picture.h"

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
