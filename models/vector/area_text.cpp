/*
 * Resolves the two-way link between an area text and its rect frame, and rebuilds nid lists so
 * that both halves stay together. The tag of a node decides which attribute to follow, and the
 * link counts only when the target points back. The list functions build on that test and keep a
 * set of nids already taken, so that a pair listed twice comes out once.
 */
#include "models/vector/area_text.h"

#include <string>
#include <string_view>
#include <unordered_set>

#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"

using svgscene::Node;

namespace {

const Node* follow(const svgscene::Scene& scene, const Node& from, std::string_view link, int32_t expected,
                   std::string_view back_link) {
  const std::string& value = from.attr(link);
  // Rejects an absent link and a lone "#", so the id searched for has at least one character.
  if (value.size() < 2 || value[0] != '#') return nullptr;
  const Node* target = svgscene::find_by_id(scene.root(), std::string_view(value).substr(1));
  if (!target || !target->is_element() || target->tag != expected) return nullptr;
  std::string_view back = target->attr(back_link);
  if (back.empty()) return nullptr;
  if (back[0] == '#') back.remove_prefix(1);
  const std::string& own = from.attr("id");
  // The back link may carry "#" or not. A copied text with a new id still points at the old frame,
  // but that frame names the old text, so the copy gets no partner.
  return !own.empty() && own == back ? target : nullptr;
}

}  // namespace

const Node* vxm_area_partner(const svgscene::Scene& scene, const Node& node) {
  if (!node.is_element()) return nullptr;
  if (node.tag == svgscene::kTagText)
    return follow(scene, node, "data-vxm-area-shape", svgscene::kTagRect, "data-vxm-area-text");
  if (node.tag == svgscene::kTagRect)
    return follow(scene, node, "data-vxm-area-text", svgscene::kTagText, "data-vxm-area-shape");
  return nullptr;
}

void vxm_add_area_partners(const svgscene::Scene& scene, std::vector<uint64_t>& nids) {
  std::unordered_set<uint64_t> listed(nids.begin(), nids.end());
  // The count is taken before the loop because push_back grows the list. Indexing stays valid when
  // the vector reallocates.
  const size_t count = nids.size();
  for (size_t i = 0; i < count; ++i) {
    const Node* n = scene.find(nids[i]);
    const Node* partner = n ? vxm_area_partner(scene, *n) : nullptr;
    if (partner && listed.insert(partner->nid).second) nids.push_back(partner->nid);
  }
}

std::vector<uint64_t> vxm_area_frames_first(const svgscene::Scene& scene, const std::vector<uint64_t>& nids) {
  std::vector<uint64_t> out;
  std::unordered_set<uint64_t> added;
  auto add = [&](uint64_t nid) {
    if (nid != 0 && added.insert(nid).second) out.push_back(nid);
  };
  // With text 7 and frame 5 paired, the list 7, 3, 5 becomes 5, 7, 3.
  for (uint64_t nid : nids) {
    const Node* n = scene.find(nid);
    const Node* partner = n ? vxm_area_partner(scene, *n) : nullptr;
    if (!partner) {
      add(nid);
    } else if (n->tag == svgscene::kTagText) {
      add(partner->nid);
      add(nid);
    } else {
      add(nid);
      add(partner->nid);
    }
  }
  return out;
}

std::vector<std::vector<uint64_t>> vxm_area_pairs(const svgscene::Scene& scene, const std::vector<uint64_t>& nids) {
  std::vector<std::vector<uint64_t>> out;
  out.reserve(nids.size());
  std::unordered_set<uint64_t> used;
  used.reserve(nids.size() + nids.size() / 2);
  for (uint64_t nid : nids) {
    if (!used.insert(nid).second) continue;
    std::vector<uint64_t> group{nid};
    const Node* n = scene.find(nid);
    const Node* partner = n ? vxm_area_partner(scene, *n) : nullptr;
    // Claiming the partner here makes its own later entry skip. The entry met first leads its
    // group, be it text or frame: 7, 3, 5 gives {7, 5} and {3}.
    if (partner && used.insert(partner->nid).second) group.push_back(partner->nid);
    out.push_back(std::move(group));
  }
  return out;
}
