// What the drawing model's text commands share: finding the texts among the
// named elements, the text of a text on a path, keeping point text in place
// when its anchor changes and the alignment resets of area text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace svgscene {
class Node;
class Scene;
class Transaction;
}  // namespace svgscene

struct VXMTextTargets {
  std::vector<uint64_t> all;    // the named elements, in order (repeats kept)
  std::vector<uint64_t> texts;  // the text elements among them
  bool any() const { return !texts.empty(); }
};

// nids: already resolved; those that name no node are dropped.
VXMTextTargets vxm_text_targets(const svgscene::Scene& scene, const std::vector<uint64_t>& nids);

struct VXMTextOnPath {
  uint64_t text = 0, textPath = 0, path = 0;  // path 0: missing
};
// Exactly one text element with a direct textPath child; false otherwise.
bool vxm_text_on_path_target(const svgscene::Scene& scene, const std::vector<uint64_t>& nids, VXMTextOnPath& out);

// Total length of the element's contours; 0 for none, a failure or a result
// that is not finite.
double vxm_path_length(const svgscene::Node* element);

bool vxm_is_text_element(const svgscene::Node* node);
bool vxm_is_area_text(const svgscene::Node* node);
// The eight font attributes, and the run keys an attribute owns.
bool vxm_is_font_attr(std::string_view name);
std::vector<std::string> vxm_run_keys_for_attr(std::string_view name);
// "end" 1, "middle" 0.5, anything else 0.
double vxm_anchor_factor(std::string_view anchor);
// The anchor of a paragraph alignment code: "c"/"jc" middle, "r"/"jr" end,
// anything else start.
std::string vxm_anchor_for_align(std::string_view code);

// Before a new "text-anchor" is written on point text: moves "x" so that the
// text stays where it is (area text and texts measuring 0 do not move).
void vxm_keep_anchor_position(svgscene::Transaction& tx, const svgscene::Scene& scene, uint64_t nid,
                              std::string_view anchor);
// The alignment resets of area text: the per-paragraph alignments, and a
// "text-anchor" other than "start".
void vxm_clear_para_align_overrides(svgscene::Transaction& tx, const svgscene::Scene& scene, uint64_t nid);
void vxm_area_anchor_start(svgscene::Transaction& tx, const svgscene::Scene& scene, uint64_t nid);

// The alignment code on each text: "data-vxm-align" as given; area text drops
// its per-paragraph alignments and anchors at the start, point text takes
// the code's anchor and stays in place.
void vxm_apply_para_align(svgscene::Transaction& tx, const svgscene::Scene& scene, const std::vector<uint64_t>& texts,
                          const std::string& code);

// The content of new text and of the placeholder attributes: "The quick
// brown fox jumps over the lazy dog".
const std::string& vxm_placeholder_text();
