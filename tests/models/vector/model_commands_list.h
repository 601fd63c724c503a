// The model's object, paint, effect and geometry-free commands with fixed
// arguments, each on all elements of a drawing (or on the first few where a
// command takes a small selection): shared by the model commands fuzz target
// and the saved-namespace property test. The first entry runs while the
// drawing's groups are still there.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/vector/skia_model.h"

namespace vxmmodelcommands {

using Command = std::function<void(VXMSkiaModel&, const VXMStrings&)>;

// Supplies one shared table of named commands, each a callable taking a model and a list of nids.
// A caller walks the table in order and passes its list to each entry; first() cuts that list down
// for commands that take a few objects. Results are ignored throughout, so judging the model's
// state is left to the caller. Entries change the model they are given, which makes their order
// part of the table's meaning.
inline VXMStrings first(const VXMStrings& all, size_t n) {
  // A list shorter than n is returned whole: two elements with n = 4 give two. The cast makes the
  // offset signed, as iterator arithmetic expects.
  return VXMStrings(all.begin(), all.begin() + static_cast<long>(std::min(n, all.size())));
}

inline const std::vector<std::pair<const char*, Command>>& commands() {
  // Static, because the lambdas below name stops and child without capturing them, which the
  // language allows only for variables of static storage.
  static const nlohmann::json stops =
      nlohmann::json::array({{{"offset", 0}, {"color", "#ff0000"}}, {{"offset", 1}, {"color", "#00f"}}});
  static const std::vector<VXMStrings> child = {{"rect", "width", "2", "height", "1"}};
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // and later calls share the same table.
  static const std::vector<std::pair<const char*, Command>> list = {
      // First, while the groups are there: with a group and its elements
      // both named, a paint reaches the same element twice in one step.
      {"palette", [](VXMSkiaModel& m, const VXMStrings& a) {
         m.masterSwitchPaint(a);
         m.masterSetColor(a, "fill", "#123456");
         m.masterSetColor(a, "stroke", "none");
         m.masterSetOpacity(a, 40);
         m.masterChangeAttribute(a, "stroke-width", 3);
         m.masterSetStrokeAttr(a, "stroke-dasharray", "2 1");
         m.masterSetStrokeAlign(a, "inside");
         m.masterSetBlendMode(a, "multiply");
         m.masterSetKnockout(a, true);
         // back() on an empty vector is undefined, hence the guard. The source element is also
         // among the targets.
         if (!a.empty()) m.masterEyedropperApply(a.back(), a);
         m.masterEyedropperApplyBackgroundFill("#fefefe", first(a, 3));
       }},
      {"top", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterZOrder(a, "top"); }},
      {"down", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterZOrder(a, "down"); }},
      {"reorder", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterReorder(a, true, 2); }},
      {"distribute", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterDistribute(a, "vm"); }},
      {"group", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterGroup(first(a, 4), std::nullopt); }},
      {"ungroup", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterUngroup(a); }},
      {"clip", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterClipRelease(m.masterClipMake(first(a, 3))); }},
      {"release", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterClipRelease(a); }},
      {"gradient", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterSetGradient(a, "fill", "sweep", 15, "", stops, nullptr); }},
      {"previews", [](VXMSkiaModel& m, const VXMStrings& a) {
         // The gradient preview is committed before the colour preview on fill begins. Only the
         // text preview is cleared by name at the end, so entries that follow run after a colour
         // preview this table does not clear.
         m.masterSetGradientPreview(a, "stroke", "radial", 0, "reflect", stops, nullptr);
         m.masterCommitGradientPreview("stroke");
         m.masterSetColorPreview(a, "fill", "abc");
         m.masterSetTextAttrPreview(a, "letter-spacing", "2", false);
         m.masterSwatchUpdate("s", "#010101", false);
         m.masterClearTextPreview();
       }},
      {"non-scaling", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterSetNonScalingStroke(a, true); }},
      {"swatches", [](VXMSkiaModel& m, const VXMStrings& a) {
         // Swatch s is applied before it is updated and its references deleted. The previews entry
         // has already updated the same id, at a point where this table had not yet applied it.
         m.masterSwatchApply(a, "stroke", "s", "#336699");
         m.masterSwatchUpdate("s", "#112233", true);
         m.masterSwatchAutocreate();
         m.masterSwatchDeleteRefs("s");
         m.masterSwatchUsage();
       }},
      {"colours", [](VXMSkiaModel& m, const VXMStrings& a) {
         m.masterAdjustColors(a, 30, 5, 5);
         m.masterFilterColors(a, true);
         m.masterBlendColors(a, "frontback");
         m.masterBlendColorsCaps(a);
       }},
      {"markers", [](VXMSkiaModel& m, const VXMStrings& a) {
         m.masterSetMarker(a, "end", "arrow", -1);
         m.masterSetMarkerScale(a, 50);
       }},
      {"filters", [](VXMSkiaModel& m, const VXMStrings& a) {
         m.masterSetBlur(a, 5);
         // Blur and shadow are set before the expansion, which gives it effects to expand; the
         // image filter then meets the expanded result.
         m.masterDropShadow(a, 2, 2, 1, "#000", 70, false);
         m.masterExpandAppearance(a);
         m.masterImageFilter(a, false, true, true, 0.1, 0.4, -0.5, 1, false);
         m.masterGetImageFilter(a);
         m.masterDropShadow(a, 0, 0, 0, std::nullopt, 0, true);
       }},
      {"flatten", [](VXMSkiaModel& m, const VXMStrings& a) {
         // Asks first and flattens whatever the answer, so the command also runs on selections the
         // query would turn down.
         m.masterCanFlattenTransparency(a);
         m.masterFlattenTransparency(a, "#808080");
       }},
      {"mesh", [](VXMSkiaModel& m, const VXMStrings& a) {
         // The mesh must exist before its corner is set and read. Corner 0, 1 lies within the 3 by
         // 2 mesh, and its colour uses the rgb() form rather than hex.
         m.masterApplyMesh(a, "fill", 3, 2, nullptr);
         m.masterSetMeshCorner(a, "fill", 0, 1, "rgb(1,2,3)");
         m.masterGetMesh(a, "fill");
         m.masterMeshSeedFill(a);
       }},
      {"pattern", [](VXMSkiaModel& m, const VXMStrings& a) {
         m.masterSetPattern(a, "stroke", "checker", "#000", "#fff", 4, std::nullopt, 0, 0);
         m.masterSetPatternChildren(child, a, "fill", 3, 3, "");
       }},
  };
  return list;
}

}  // namespace vxmmodelcommands
