// Commands that recompute existing colours: Adjust Colors (hue, saturation,
// lightness shift), Invert Colors, Convert to Grayscale, and the three Blend
// commands that spread colours evenly across a row of objects.
//
// Only the elements' own "fill" and "stroke" attributes holding plain colours
// (parse_color) are read and written; styles, inherited colours, paint
// servers and currentColor stay. A rewritten paint loses its swatch link. A
// change is a change of the "#RRGGBB" text, so only changes visible at 8 bits
// make an undo step; a call that changes nothing rolls back and leaves
// history and selection as they were.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "scene/paint/color_values.h"

namespace svgscene {

class Scene;
struct Node;

struct AdjustParams {
  double hue = 0;    // degrees added
  double sat = 0;    // percentage points added
  double light = 0;  // percentage points added
};

enum class ColorFilter : int32_t { Grayscale = 0, Invert = 1 };  // any non-zero value inverts

struct RecolorResult {
  bool changed = false;    // a step was committed
  int32_t elements = 0;    // elements with at least one rewritten paint
  int32_t attributes = 0;  // paint attributes rewritten
  std::string label;
};

enum class BlendAxis : int32_t { FrontToBack = 0, Horizontal = 1, Vertical = 2 };

// One element taking part in a colour blend.
struct BlendEntry {
  uint64_t nid = 0;
  int32_t order = 0;  // document index
  double key = 0;     // sort key
  RGB color;
};

using ColorFunction = std::function<RGB(const RGB&)>;

// "Adjust Colors"; no effect (and an empty label) when all three are 0.
RecolorResult adjust_colors(Scene& scene, const std::vector<uint64_t>& nids, const AdjustParams& params);
// "Invert Colors" or "Convert to Grayscale".
RecolorResult filter_colors(Scene& scene, const std::vector<uint64_t>& nids, ColorFilter filter);
// "Blend Front to Back" / "Blend Horizontally" / "Blend Vertically": with
// three or more plain fills (strokes), the inner ones take evenly spaced
// mixtures of the first and last in the axis' order.
RecolorResult blend_colors(Scene& scene, const std::vector<uint64_t>& nids, BlendAxis axis);
// Whether blend_colors would find three fills or three strokes to blend.
bool can_blend_colors(const Scene& scene, const std::vector<uint64_t>& nids, BlendAxis axis);

// The walk shared by adjust and filter: each target's fill and stroke through
// f. A target reached twice in one call (a group and one of its elements) is
// recoloured once.
RecolorResult recolor_nodes(Scene& scene, const std::vector<uint64_t>& nids, const std::string& label,
                            const ColorFunction& f);
// A group contributes the targets of its element children; any other element
// is one target (its children are not visited).
void collect_recolor_targets(const Node& node, std::vector<uint64_t>& out);
std::vector<BlendEntry> collect_blend_entries(const Scene& scene, const std::vector<uint64_t>& nids,
                                              const std::string& attr, BlendAxis axis);
// Numbers the node (when an element) and every element below it, pre-order.
void document_order_index(const Node& node, std::unordered_map<uint64_t, int32_t>& index, int32_t& counter);

// The HSL shift on 0–255 channels; neither rounded nor clamped.
RGB adjust_hsl(const RGB& c, const AdjustParams& params);
// Invert: 255 − each channel; Grayscale: Rec. 709 luma of the stored values.
RGB apply_color_filter(const RGB& c, ColorFilter filter);

}  // namespace svgscene
