// The geometry commands with fixed arguments, each on all elements of a
// drawing (or on the first few where a command takes a small selection or
// stamps art per object): shared by the corpus test and its fuzz target.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/vector/skia_model.h"

namespace vxmgeometry {

using Command = std::function<void(VXMSkiaModel&, const VXMStrings&)>;

// Takes at most n ids from the front and keeps their order. The clamp to the list's size keeps the
// end iterator in range: with 3 ids and n = 8 all 3 are copied, and an empty list gives an empty
// list, so an entry can ask for more elements than the drawing has.
inline VXMStrings first(const VXMStrings& all, size_t n) {
  return VXMStrings(all.begin(), all.begin() + static_cast<long>(std::min(n, all.size())));
}

// Builds the table on the first call and hands out a reference to that same object from then on. A
// vector of pairs, not a map, keeps the entries in the order written. The lambdas drop what their
// commands return, so a refused command is not reported; a caller learns the outcome only from the
// model afterwards.
inline const std::vector<std::pair<const char*, Command>>& commands() {
  // Static storage lets the lambdas below name these strings with an empty capture list. The
  // artwork uses single quotes, so the markup sits inside the JSON string without escapes.
  static const std::string brush = R"({"id":"B","markup":"<rect width='2' height='2' fill='red'/>","spacing":20})";
  static const std::string hatch = R"({"id":"H","markup":"<circle r='2'/>","spacing":15,"angle":30})";
  static const std::vector<std::pair<const char*, Command>> list = {
      {"unite", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterPathfinder(a, std::string("unite")); }},
      {"exclude", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterPathfinder(first(a, 3), std::string("exclude")); }},
      {"subtract", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterPathfinder(first(a, 4), std::string("subtract_back")); }},
      {"trim", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterPathfinderEx(a, std::string("trim")); }},
      {"merge", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterPathfinderEx(first(a, 6), std::string("merge")); }},
      {"divide", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterPathfinderEx(first(a, 2), std::string("divide")); }},
      {"crop", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterPathfinderEx(first(a, 5), std::string("crop")); }},
      {"operands", [](VXMSkiaModel& m, const VXMStrings&) { m.masterPathfinderOperands(); }},
      {"outline", [](VXMSkiaModel& m, const VXMStrings& a) {
         // Asked before the outline command runs, while the strokes are still there to be judged.
         // Its answer is not used, so the next command also runs on elements the query turns down.
         m.masterCanOutlineStroke(a);
         m.masterOutlineStroke(a);
       }},
      {"offset", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterOffsetPath(a, -2, std::string("round")); }},
      {"expand", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterExpandSelection(a, true); }},
      {"join", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterJoinPaths(first(a, 2)); }},
      {"smooth", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterSmoothPaths(a); }},
      {"anchors", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterAddAnchorPoints(a); }},
      {"subdivide", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterSubdividePaths(first(a, 8)); }},
      {"corners", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterRoundCorners(a, 3); }},
      // Before the effects: each distortion multiplies the points of what it
      // bends, and after roughening a tiny drawing would grow to megabytes.
      {"distortions", [](VXMSkiaModel& m, const VXMStrings& a) {
         // The five calls take the same ids one after the other, so each bends the shapes as the
         // one before left them. Another order would give another drawing.
         m.masterPunkBloat(a, 40);
         m.masterTwirl(a, 90);
         m.masterZigZag(a, 3, 4, true);
         m.masterTweak(a, 4, 2, true, true, false, 9);
         m.masterFreeDistort(a, 0.1, 0, 0, 0.2, -0.1, 0, 0, 0.1);
       }},
      {"effects", [](VXMSkiaModel& m, const VXMStrings& a) {
         // The hatch and pattern calls come last and so work on outlines already roughened and
         // trimmed.
         m.masterRoughen(a, 8, 2, 5);
         m.masterTrimPath(a, 0.1, 0.8, false);
         m.masterHatchFill(first(a, 5), 30, 6, 1);
         m.masterPatternAlongPath(first(a, 5), 2, 4, 12, 1, 1);
       }},
      {"compound", [](VXMSkiaModel& m, const VXMStrings& a) {
         // The answer of the make goes straight into the release, which is a full round trip. The
         // second release takes the original list, so that compounds the drawing had from the
         // start are released too.
         m.masterCompoundRelease(m.masterCompoundMake(first(a, 3)));
         m.masterCompoundRelease(a);
       }},
      {"convert", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterConvertToPath(a); }},
      {"reset box", [](VXMSkiaModel& m, const VXMStrings& a) {
         m.masterCanResetBoundingBox(a);
         m.masterResetBoundingBox(a);
       }},
      {"blend", [](VXMSkiaModel& m, const VXMStrings& a) {
         // The later calls need the ids the make returned, not those in a, since they act on the
         // blend itself. The step change has to come before the release, which ends the blend.
         const VXMStrings g = m.masterBlendMake(first(a, 3), 3);
         m.masterBlendCaps(g);
         m.masterBlendSetSteps(g, 2);
         m.masterBlendRelease(g);
       }},
      {"crop marks", [](VXMSkiaModel& m, const VXMStrings& a) {
         m.masterCropMarksCaps(a);
         m.masterCropMarksMake(a);
         // The second make meets the marks the first one left, so the repeated command is
         // exercised as well as the first.
         m.masterCropMarksMake(a);
         m.masterCropMarksRelease();
       }},
      {"symbols", [](VXMSkiaModel& m, const VXMStrings& a) {
         m.masterSymbolCreate(first(a, 2));
         m.masterBreakLinkToSymbol(a);
         // These three use a fixed id and not the answer of the create, so they find a symbol only
         // in a drawing that has one under svg_1. The delete stands last because the other two
         // need the symbol.
         m.masterSymbolDuplicate(std::string("svg_1"), std::string("copy"));
         m.masterSymbolRename(std::string("svg_1"), std::string("renamed"));
         m.masterSymbolDelete(std::string("svg_1"));
       }},
      {"brushes", [](VXMSkiaModel& m, const VXMStrings& a) {
         // Holds the nids of the new stroke groups, or no value when nothing was brushed, hence
         // the tests before each dereference. The update gets the same JSON because it accepts
         // only strokes made with a brush of that id.
         const std::optional<VXMStrings> made = m.masterApplyBrushToSelection(first(a, 4), brush);
         if (made) m.masterUpdateBrushOnSelection(*made, brush);
         if (made) m.masterRemoveBrushFromSelection(*made);
         m.masterDefineBrushJSON(first(a, 3));
       }},
      {"hatches", [](VXMSkiaModel& m, const VXMStrings& a) {
         // The definition is read between apply and remove, while the hatch groups still exist.
         const std::optional<VXMStrings> made = m.masterApplyHatchToSelection(first(a, 4), hatch);
         if (made) m.masterHatchDefForSelection(*made);
         if (made) m.masterRemoveHatchFromSelection(*made);
       }},
      {"pencil", [](VXMSkiaModel& m, const VXMStrings&) {
         // Four points, because a single point is refused as a stroke.
         m.masterPencilStroke({{0, 0}, {10, 4}, {20, 0}, {30, 8}}, std::nullopt, std::nullopt, 1);
         m.masterCreatePath(std::string("M0 0 C5 5 10 5 15 0"), std::nullopt, true);
       }},
      {"library", [](VXMSkiaModel& m, const VXMStrings&) {
         m.masterPlaceShapePath(std::string("M0 0 L10 0 L5 8 Z"), 40, 300, 200, std::nullopt);
         // The last text holds an ampersand and angle brackets, which must be escaped on the way
         // into the markup or the drawing would no longer parse.
         m.masterPlaceLibrarySymbol(std::string("M0 0 L10 0 L5 8 Z"), std::string("tri"), std::string("T & <x>"), 0, 0,
                                    0, std::nullopt);
       }},
  };
  return list;
}

}  // namespace vxmgeometry
