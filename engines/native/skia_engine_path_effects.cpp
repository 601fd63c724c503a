// The path commands of the menus and the path effect dialogs on a drawing:
// the extended pathfinder, Add Anchor Points, subdividing segments, and the
// four effects (Roughen, Trim Path, Hatch Fill, Pattern Along Path), whose
// dialogs tell the user when nothing in the selection could take them.
#include <cmath>
#include <limits>

#include "engines/native/skia_engine_road.h"

namespace {

// Each command wraps one model call in a function that takes the selected nids and returns the
// changed ones, an empty list meaning that nothing was done. pathOperation and pathEffect put that
// function on the road and run it through runPathCommand; the first just completes, the second
// answers how many nids came back. The effects check their numbers beforehand, so NaN, infinity or
// an oversized integer does not reach the model.
bool fitsInt32(int64_t value) {
  return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

}  // namespace

// Unusable arguments still go through the road and answer 0 there, before the drawing or the
// selection is looked at. A command that returns three nids answers 3, and those nids become the
// selection.
void VXMSkiaEngine::pathEffect(bool argumentsUsable, std::function<VXMStrings(const VXMStrings&)> command,
                               VXMCompletion<int64_t> done) {
  road<int64_t>(std::move(done), 0, [this, argumentsUsable, command = std::move(command)](VXMCompletion<int64_t> done) {
    if (!argumentsUsable) return vxm_complete(done, int64_t(0));
    runPathCommand(command, true, [done](PathRun run, const VXMStrings& made, VXMResult<void>) {
      vxm_complete(done, run == PathRun::Changed ? int64_t(made.size()) : int64_t(0));
    });
  });
}

// Completes in the same way with no drawing, an empty selection, a refusal or a change, and does
// not turn to the web engine. The selection is not replaced by the result.
void VXMSkiaEngine::pathOperation(std::function<VXMStrings(const VXMStrings&)> command, VXMDone done) {
  road(std::move(done), [this, command = std::move(command)](VXMDone done) {
    runPathCommand(command, false, [done](PathRun, const VXMStrings&, VXMResult<void>) { vxm_complete(done); });
  });
}

void VXMSkiaEngine::js_pathfinder_ex_a(const std::string& operation, VXMDone done) {
  pathOperation([this, operation](const VXMStrings& nids) { return model().masterPathfinderEx(nids, operation); },
                std::move(done));
}

// Returning an empty list for NO makes runPathCommand treat it as nothing done and skip
// finishNativeEdit.
void VXMSkiaEngine::js_add_anchor_points_a(VXMDone done) {
  // The model answers YES or NO; after YES the selection is what changed.
  pathOperation([this](const VXMStrings& nids) { return model().masterAddAnchorPoints(nids) ? nids : VXMStrings(); },
                std::move(done));
}

void VXMSkiaEngine::js_subdivide_path_a(VXMDone done) {
  pathOperation([this](const VXMStrings& nids) { return model().masterSubdividePaths(nids); }, std::move(done));
}

// Finiteness is the one check made here; negative or zero lengths are left to the model.
void VXMSkiaEngine::js_roughen_a(double segmentLength, double deviation, uint32_t seed, VXMCompletion<int64_t> done) {
  pathEffect(std::isfinite(segmentLength) && std::isfinite(deviation),
             [this, segmentLength, deviation, seed](const VXMStrings& nids) {
               return model().masterRoughen(nids, segmentLength, deviation, seed);
             },
             std::move(done));
}

// The order of the two ends is not checked, so a start above stop reaches the model as given.
void VXMSkiaEngine::js_trim_path_a(double start, double stop, bool complement, VXMCompletion<int64_t> done) {
  pathEffect(std::isfinite(start) && std::isfinite(stop),
             [this, start, stop, complement](const VXMStrings& nids) {
               return model().masterTrimPath(nids, start, stop, complement);
             },
             std::move(done));
}

void VXMSkiaEngine::js_hatch_fill_a(double angle, double spacing, double lineWidth, VXMCompletion<int64_t> done) {
  pathEffect(std::isfinite(angle) && std::isfinite(spacing) && std::isfinite(lineWidth),
             [this, angle, spacing, lineWidth](const VXMStrings& nids) {
               return model().masterHatchFill(nids, angle, spacing, lineWidth);
             },
             std::move(done));
}

void VXMSkiaEngine::js_pattern_along_path_a(int64_t stamp, double size, double spacing, double phase, int64_t style,
                                            VXMCompletion<int64_t> done) {
  // The range test has to precede the int32_t casts in the command: 4294967297 would otherwise be
  // narrowed, typically to 1, and pass for another stamp. The casts run only when this flag is
  // true.
  const bool usable = fitsInt32(stamp) && fitsInt32(style) && std::isfinite(size) && std::isfinite(spacing) &&
                      std::isfinite(phase);
  pathEffect(usable,
             [this, stamp, size, spacing, phase, style](const VXMStrings& nids) {
               return model().masterPatternAlongPath(nids, int32_t(stamp), size, spacing, phase, int32_t(style));
             },
             std::move(done));
}
