// Path effects and distortions: Roughen, Trim Path, Hatch Fill, Pattern Along
// Path, Punk & Bloat, Twirl, Zig Zag, Scribble and Tweak and Free Distort.
// The scene operations refuse unusable parameters, clamp the rest and record
// one step each; the model normalises the pattern codes and answers the
// processed or new objects.
#include "models/vector/model_internal.h"
#include "models/vector/nid_book.h"
#include "models/vector/skia_model.h"
#include "scene/core/id_allocator.h"
#include "scene/core/scene.h"
#include "scene/geometry/derived_paths.h"
#include "scene/geometry/distortions.h"
#include "scene/geometry/outline_effects.h"


// Runs one geometry effect over the objects the caller names and answers the texts of the
// resulting nodes. The master methods below wrap a scene operation in a lambda and hand it to
// runPathEffect, which resolves the texts to node ids, supplies the id source and turns the
// resulting ids back into texts. The lambdas capture their arguments by reference, which holds
// because the effect is called before runPathEffect returns. An empty answer covers three cases
// alike: no scene, no resolved object, and an effect that was not applied.
VXMStrings VXMSkiaModel::runPathEffect(const VXMStrings& nids,
                                       const std::function<svgscene::SelectionEffectResult(
                                           const std::vector<uint64_t>&, const svgscene::IdSource&)>& effect) {
  if (!_master) return {};
  return vxm_guarded(VXMStrings{}, [&]() -> VXMStrings {
    const std::vector<uint64_t> list = resolveForEdit(nids);
    if (list.empty()) return {};
    svgscene::IdAllocator& ids = _nids->ids();
    // The id source captures the allocator by reference, not as a copy, so ids drawn during the
    // effect advance the model's shared allocator.
    const svgscene::SelectionEffectResult r = effect(list, [&ids] { return ids.next(); });
    return r.applied ? textsFor(r.nids) : VXMStrings{};
  });
}

// No random value is drawn here; the caller's seed goes through unchanged.
VXMStrings VXMSkiaModel::masterRoughen(const VXMStrings& nids, double segLength, double deviation, uint32_t seed) {
  return runPathEffect(nids, [&](const std::vector<uint64_t>& list, const svgscene::IdSource& ids) {
    return svgscene::roughen_selection(*_master, list, segLength, deviation, seed, ids);
  });
}

// Neither the order nor the range of start and stop is checked at this level.
VXMStrings VXMSkiaModel::masterTrimPath(const VXMStrings& nids, double start, double stop, bool complement) {
  return runPathEffect(nids, [&](const std::vector<uint64_t>& list, const svgscene::IdSource& ids) {
    return svgscene::trim_selection(*_master, list, start, stop, complement, ids);
  });
}

VXMStrings VXMSkiaModel::masterHatchFill(const VXMStrings& nids, double angle, double spacing, double lineWidth) {
  return runPathEffect(nids, [&](const std::vector<uint64_t>& list, const svgscene::IdSource& ids) {
    return svgscene::hatch_selection(*_master, list, angle, spacing, lineWidth, ids);
  });
}

VXMStrings VXMSkiaModel::masterPatternAlongPath(const VXMStrings& nids, int32_t stamp, double size, double spacing,
                                                double phase, int32_t style) {
  // The cast sees 0 to 3 and nothing else: stamp 2 stays 2, while 7 or -1 becomes 0.
  const auto shape = static_cast<svgscene::PatternStamp>(stamp >= 1 && stamp <= 3 ? stamp : 0);
  // Style has one code fewer than stamp, so 3 is kept above but falls back to 0 here.
  const auto placing = static_cast<svgscene::StampStyle>(style == 1 || style == 2 ? style : 0);
  return runPathEffect(nids, [&](const std::vector<uint64_t>& list, const svgscene::IdSource& ids) {
    return svgscene::pattern_along_selection(*_master, list, shape, size, spacing, phase, placing, ids);
  });
}

// The id source stays unnamed because this operation takes none; the same holds for twirl, zig
// zag, tweak and free distort.
VXMStrings VXMSkiaModel::masterPunkBloat(const VXMStrings& nids, double amount) {
  return runPathEffect(nids, [&](const std::vector<uint64_t>& list, const svgscene::IdSource&) {
    return svgscene::punk_bloat_selection(*_master, list, amount);
  });
}

VXMStrings VXMSkiaModel::masterTwirl(const VXMStrings& nids, double angle) {
  return runPathEffect(nids, [&](const std::vector<uint64_t>& list, const svgscene::IdSource&) {
    return svgscene::twirl_selection(*_master, list, angle);
  });
}

VXMStrings VXMSkiaModel::masterZigZag(const VXMStrings& nids, double size, int32_t ridges, bool smooth) {
  return runPathEffect(nids, [&](const std::vector<uint64_t>& list, const svgscene::IdSource&) {
    return svgscene::zigzag_selection(*_master, list, size, ridges, smooth);
  });
}

// Three neighbouring bool parameters convert silently into one another, so their order must match
// tweak_selection by hand.
VXMStrings VXMSkiaModel::masterTweak(const VXMStrings& nids, double h, double v, bool anchors, bool inCtrl,
                                     bool outCtrl, uint32_t seed) {
  return runPathEffect(nids, [&](const std::vector<uint64_t>& list, const svgscene::IdSource&) {
    return svgscene::tweak_selection(*_master, list, h, v, anchors, inCtrl, outCtrl, seed);
  });
}

// The eight values are four x, y pairs numbered 0 to 3. As they share one type, a swapped pair
// would still compile.
VXMStrings VXMSkiaModel::masterFreeDistort(const VXMStrings& nids, double dx0, double dy0, double dx1, double dy1,
                                           double dx2, double dy2, double dx3, double dy3) {
  return runPathEffect(nids, [&](const std::vector<uint64_t>& list, const svgscene::IdSource&) {
    return svgscene::free_distort_selection(*_master, list, dx0, dy0, dx1, dy1, dx2, dy2, dx3, dy3);
  });
}
