// Area text pairs: a rect frame and a text that name each other
// ("data-vxm-area-shape" on the text, "data-vxm-area-text" on the frame,
// each "#" and the other's id). Commands treat a valid pair (both links
// agreeing) as one object; a one-sided link is ignored. These list
// operations read the scene only.
#pragma once

#include <cstdint>
#include <vector>

namespace svgscene {
class Node;
class Scene;
}  // namespace svgscene

// The partner of a text (its frame) or of a frame (its text); null for
// anything else and for links that do not agree.
const svgscene::Node* vxm_area_partner(const svgscene::Scene& scene, const svgscene::Node& node);

// Appends the partner of every entry present at the start that is not yet
// listed (partners of appended entries are not followed).
void vxm_add_area_partners(const svgscene::Scene& scene, std::vector<uint64_t>& nids);

// Each frame right before its text, without duplicates or 0; nids naming no
// node pass through.
std::vector<uint64_t> vxm_area_frames_first(const svgscene::Scene& scene, const std::vector<uint64_t>& nids);

// Each entry grouped with its partner, in order of first appearance.
std::vector<std::vector<uint64_t>> vxm_area_pairs(const svgscene::Scene& scene, const std::vector<uint64_t>& nids);
