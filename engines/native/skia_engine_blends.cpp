// Object commands of the menus, the blend and flatten dialogs and the menu
// validation on a drawing: blends, Expand Appearance, crop marks, Flatten
// Transparency, their capability queries, and the seed colour of a new mesh.
#include <cmath>

#include "engines/native/skia_engine_road.h"

namespace {

// A capability flag: a Boolean, or a finite number other than 0.
bool capabilityFlag(const nlohmann::json& caps, const char* key) {
  // An answer that is null, an array or any other non-object reads as if the flag were off, so a
  // model with nothing to report needs no special case in the callers.
  if (!caps.is_object()) return false;
  auto it = caps.find(key);
  if (it == caps.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) {
    // 1 and 0.5 read as true and 0 as false. NaN also compares unequal to 0, so without the finite
    // test it would count as a set flag.
    const double value = it->get<double>();
    return std::isfinite(value) && value != 0;
  }
  return false;
}

// A whole number taken toward zero; -1 when missing, not a number or beyond 64 bits.
int64_t capabilityCount(const nlohmann::json& caps, const char* key) {
  if (!caps.is_object()) return -1;
  auto it = caps.find(key);
  if (it == caps.end() || !it->is_number()) return -1;
  // Integers never pass through a double, which would lose digits above 2^53. The unsigned test
  // comes first because 9223372036854775808 does not fit int64_t and must give -1 instead of
  // wrapping; a negative integer is returned as it stands.
  if (it->is_number_integer())
    return it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(INT64_MAX) ? -1 : it->get<int64_t>();
  // 3.9 gives 3 and -2.7 gives -2. The bound 9.2e18 lies just under 2^63 (about 9.223e18), so the
  // cast, undefined for a value out of range, is reached only with one that fits.
  const double value = std::trunc(it->get<double>());
  return std::isfinite(value) && std::fabs(value) < 9.2e18 ? int64_t(value) : -1;
}

}  // namespace

// Shared path of the read-only questions about the selection. The query runs only with at least
// one nid; otherwise the caller gets `empty`, which is also the fallback handed to road. Callers
// name T explicitly because a lambda cannot be deduced as a std::function.
template <class T>
void VXMSkiaEngine::selectionQuery(VXMCompletion<T> done, T empty,
                                   std::function<T(const VXMStrings& selection)> query) {
  road<T>(std::move(done), empty, [this, empty, query = std::move(query)](VXMCompletion<T> done) {
    // A failed ensureMaster becomes an empty selection, so one test below covers both cases and
    // the model is not touched.
    const VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
    vxm_complete(done, selection.empty() ? empty : query(selection));
  });
}

// Answers the requested step count, not the number pathEffect reports: with steps 5 and a result
// of 2 the caller gets 5. A result of 0 and a failure both become 0.
void VXMSkiaEngine::js_blend_make_a(int64_t steps, VXMCompletion<int64_t> done) {
  pathEffect(true, [this, steps](const VXMStrings& nids) { return model().masterBlendMake(nids, steps); },
             [steps, done](VXMResult<int64_t> made) { vxm_complete(done, made.ok() && made.value() > 0 ? steps : 0); });
}

void VXMSkiaEngine::js_blend_set_steps_a(int64_t steps, VXMCompletion<int64_t> done) {
  pathEffect(true, [this, steps](const VXMStrings& nids) { return model().masterBlendSetSteps(nids, steps); },
             [steps, done](VXMResult<int64_t> made) { vxm_complete(done, made.ok() && made.value() > 0 ? steps : 0); });
}

// Here `done` goes straight to pathEffect, so the caller receives its number or failure unchanged,
// unlike the two commands above.
void VXMSkiaEngine::js_blend_release_a(VXMCompletion<int64_t> done) {
  pathEffect(true, [this](const VXMStrings& nids) { return model().masterBlendRelease(nids); }, std::move(done));
}

void VXMSkiaEngine::js_expand_appearance_a(VXMCompletion<int64_t> done) {
  pathEffect(true, [this](const VXMStrings& nids) { return model().masterExpandAppearance(nids); }, std::move(done));
}

void VXMSkiaEngine::js_blend_caps_a(VXMCompletion<VXMBlendCaps> done) {
  selectionQuery<VXMBlendCaps>(std::move(done), VXMBlendCaps(), [this](const VXMStrings& nids) {
    const nlohmann::json caps = model().masterBlendCaps(nids);
    // The braces fill the fields by position, so this order must follow the declaration of
    // VXMBlendCaps. A missing step count arrives as -1.
    return VXMBlendCaps{capabilityFlag(caps, "make"), capabilityFlag(caps, "release"),
                        capabilityCount(caps, "steps")};
  });
}

void VXMSkiaEngine::js_can_expand_appearance_a(VXMCompletion<bool> done) {
  selectionQuery<bool>(std::move(done), false,
                       [this](const VXMStrings& nids) { return model().masterCanExpandAppearance(nids); });
}

void VXMSkiaEngine::js_can_flatten_transparency_a(VXMCompletion<bool> done) {
  selectionQuery<bool>(std::move(done), false,
                       [this](const VXMStrings& nids) { return model().masterCanFlattenTransparency(nids); });
}

void VXMSkiaEngine::js_mesh_seed_fill_a(VXMCompletion<std::string> done) {
  selectionQuery<std::string>(std::move(done), std::string(),
                              [this](const VXMStrings& nids) { return model().masterMeshSeedFill(nids); });
}

void VXMSkiaEngine::js_crop_marks_make_a(VXMCompletion<bool> done) {
  road<bool>(std::move(done), false, [this](VXMCompletion<bool> done) {
    runPathCommand([this](const VXMStrings& nids) { return model().masterCropMarksMake(nids); }, false,
                   [done](PathRun run, const VXMStrings&, VXMResult<void>) {
                     // Only the run state decides the answer; the result that comes with it is not
                     // consulted.
                     vxm_complete(done, run == PathRun::Changed);
                   });
  });
}

void VXMSkiaEngine::js_crop_marks_release_a(VXMCompletion<bool> done) {
  road<bool>(std::move(done), false, [this](VXMCompletion<bool> done) {
    if (!ensureMaster() || !model().masterCropMarksRelease()) return vxm_complete(done, false);
    // The release takes no nids and works with nothing selected. The selection is read after it,
    // so the sync step gets the nids as they stand once the marks are released.
    finishNativeEdit(selectionNids(), [done](VXMResult<void>) { vxm_complete(done, true); });
  });
}

void VXMSkiaEngine::js_crop_marks_caps_a(VXMCompletion<VXMMakeReleaseCaps> done) {
  road<VXMMakeReleaseCaps>(std::move(done), VXMMakeReleaseCaps(), [this](VXMCompletion<VXMMakeReleaseCaps> done) {
    // selectionQuery would not do here: it answers for an empty selection without asking the
    // model, while releasing crop marks needs no selection.
    if (!ensureMaster()) return vxm_complete(done, VXMMakeReleaseCaps());
    const nlohmann::json caps = model().masterCropMarksCaps(selectionNids());
    vxm_complete(done, VXMMakeReleaseCaps{capabilityFlag(caps, "make"), capabilityFlag(caps, "release")});
  });
}

void VXMSkiaEngine::js_flatten_transparency_a(const std::string& background, VXMCompletion<bool> done) {
  road<bool>(std::move(done), false, [this, background](VXMCompletion<bool> done) {
    const VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
    // The short circuit keeps the model from being called without nids. When it reports no change,
    // the sync step is skipped as well.
    if (selection.empty() || !model().masterFlattenTransparency(selection, background))
      return vxm_complete(done, false);
    finishNativeEdit(selection, [done](VXMResult<void>) { vxm_complete(done, true); });
  });
}
