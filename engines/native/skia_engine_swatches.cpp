// The swatch library on the drawing: its text and the deleted ids read and
// replaced, a swatch's colour changed (or previewed), removing the links to
// a deleted swatch, making swatches for the colours that have none, and
// counting each swatch's users. Unlike the other commands these never
// rebuild a lost drawing, and they work on the whole drawing, not on the
// selection. Applying a swatch is the exception on both counts: it goes to
// the text being edited or to the selection's paint targets.
#include <cctype>
#include <cmath>

#include "engines/native/skia_engine_road.h"

namespace {

// A use count as the palette reads it.
int64_t use_count(const VXMJSON& value) {
  // Unsigned values are checked first because they can exceed the signed range:
  // 9223372036854775808 becomes INT64_MAX instead of turning negative.
  if (value.is_number_integer())
    return value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(INT64_MAX) ? INT64_MAX
                                                                                      : value.get<int64_t>();
  // Text, null, booleans, arrays and objects count as 0, so one odd entry does not spoil the rest
  // of the usage map.
  if (!value.is_number_float()) return 0;
  // Fractions are cut toward zero: 2.9 gives 2 and -2.9 gives -2. NaN and the infinities give 0.
  const double v = std::trunc(value.get<double>());
  if (!std::isfinite(v)) return 0;
  // The range is tested before the cast because converting a double outside the 64-bit range is
  // undefined. The upper bound is 2 to the 63rd, as INT64_MAX itself has no exact double.
  if (v <= -9223372036854775808.0) return INT64_MIN;
  if (v >= 9223372036854775808.0) return INT64_MAX;
  return int64_t(v);
}

}  // namespace

void VXMSkiaEngine::js_swatch_delete_refs_a(const std::string& swatchId, VXMDone done) {
  road(std::move(done), [this, swatchId](VXMDone done) {
    // The drawing is tested first, so the model is asked only when there is one; a refusal
    // completes the command as a success without finishing an edit.
    if (!model().hasMaster() || !model().masterSwatchDeleteRefs(swatchId)) return vxm_complete(done);
    finishNativeEdit(std::move(done));
  });
}

void VXMSkiaEngine::js_swatch_autocreate_a(VXMCompletion<int64_t> done) {
  road<int64_t>(std::move(done), 0, [this](VXMCompletion<int64_t> done) {
    if (!model().hasMaster()) return vxm_complete(done, int64_t(0));
    const int64_t created = model().masterSwatchAutocreate();
    // A count below 1 is answered as it is. A positive count is answered only once the edit has
    // finished, and a failure there replaces it.
    if (created < 1) return vxm_complete(done, created);
    finishNativeEdit([done, created](VXMResult<void> r) {
      if (!r.ok()) return vxm_fail(done, r.error());
      vxm_complete(done, created);
    });
  });
}

void VXMSkiaEngine::js_swatch_usage_a(VXMCompletion<std::map<std::string, int64_t>> done) {
  using Usage = std::map<std::string, int64_t>;
  road<Usage>(std::move(done), Usage(), [this](VXMCompletion<Usage> done) {
    Usage usage;
    if (model().hasMaster()) {
      const VXMJSON answer = model().masterSwatchUsage();
      // An answer that is not an object leaves the map empty, the same result as having no
      // drawing.
      if (answer.is_object())
        for (const auto& [id, count] : answer.items()) usage[id] = use_count(count);
    }
    vxm_complete(done, std::move(usage));
  });
}

void VXMSkiaEngine::js_swatch_get_library_a(VXMCompletion<std::string> done) {
  road<std::string>(std::move(done), "", [this](VXMCompletion<std::string> done) {
    vxm_complete(done, model().hasMaster() ? model().masterSwatchGetLibrary() : std::string());
  });
}

void VXMSkiaEngine::js_swatch_get_tombs_a(VXMCompletion<std::string> done) {
  road<std::string>(std::move(done), "", [this](VXMCompletion<std::string> done) {
    vxm_complete(done, model().hasMaster() ? model().masterSwatchGetTombs() : std::string());
  });
}

void VXMSkiaEngine::js_swatch_set_library_a(const std::string& library, bool undoable, VXMDone done) {
  road(std::move(done), [this, library, undoable](VXMDone done) {
    // The undoable flag is tested last on purpose: the library is written in both cases, and only
    // the finishing step is left out when the change is not undoable. Testing the flag first would
    // skip the write.
    if (!model().hasMaster() || !model().masterSwatchSetLibrary(library, undoable) || !undoable)
      return vxm_complete(done);
    finishNativeEdit(std::move(done));
  });
}

void VXMSkiaEngine::js_swatch_set_tombs_a(const std::string& tombs, VXMDone done) {
  road(std::move(done), [this, tombs](VXMDone done) {
    if (!model().hasMaster() || !model().masterSwatchSetTombs(tombs)) return vxm_complete(done);
    finishNativeEdit(std::move(done));
  });
}

void VXMSkiaEngine::js_swatch_update_a(const std::string& swatchId, const std::string& hex, bool undoable,
                                       VXMDone done) {
  road(std::move(done), [this, swatchId, hex, undoable](VXMDone done) {
    if (!model().hasMaster()) return vxm_complete(done);
    const int64_t changed = model().masterSwatchUpdate(swatchId, hex, undoable);
    // A preview repaints through the optional hook whatever the changed count is, and never
    // reaches the finishing step. Only an undoable update that changed at least one item is
    // finished as an edit.
    if (!undoable) {
      if (onTransformPreviewRepaint) onTransformPreviewRepaint();
      return vxm_complete(done);
    }
    if (changed < 1) return vxm_complete(done);
    finishNativeEdit(std::move(done));
  });
}

void VXMSkiaEngine::js_swatch_apply_a(const std::string& target, const std::string& swatchId, const std::string& hex,
                                      VXMDone done) {
  std::string lower = hex;
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF. The lowered copy serves only to recognise "none"; the colour keeps its letter case.
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  // For example, "NONE" gives "none", "#Ff0000" stays as it is, and "ff0000" gives "#ff0000". The
  // model and editTargetSwatch still receive the hex text as passed in.
  const std::string colour = lower == "none" ? "none" : (!hex.empty() && hex.front() == '#') ? hex : "#" + hex;
  road(std::move(done), [this, target, swatchId, hex, colour](VXMDone done) {
    // Text being edited comes before the selection, but only for the fill and only when there is
    // no area text frame. If the text style call declines, the command goes on to the selection.
    if (target == "fill" && !areaTextFrameOfEditTarget() && textEditCharStyle &&
        textEditCharStyle({{"fill", colour}, {"fsw", swatchId}})) {
      setCurrentPaint(target, colour, false);
      return vxm_complete(done);
    }
    // The shared ending of the paths below. When nothing was applied to the selection, the swatch
    // goes to editTargetSwatch, whose result is ignored. If the engine is gone by then, none of
    // its members may be touched, but the caller is still answered.
    auto after = [this, life = life(), target, swatchId, hex, colour, done](bool applied) {
      if (life.gone()) return vxm_complete(done);
      setCurrentPaint(target, colour, !applied);
      if (applied) return vxm_complete(done);
      editTargetSwatch(target, swatchId, hex, [done](VXMResult<bool>) { vxm_complete(done); });
    };
    if (!ensureMaster()) return after(false);
    const std::shared_ptr<const VXMStrings> selection = model().masterSelectionNidsShared();
    if (selection->empty()) return after(false);
    // No value here means that the selection itself holds the paint targets, so the next line uses
    // the selection.
    const std::optional<VXMStrings> targets = model().masterPaintTargetNidsIfOther(*selection, gpu_paint_family);
    if (!model().masterSwatchApply(targets ? *targets : *selection, target, swatchId, hex)) return after(false);
    // The finishing step gets the selection, not the paint targets, and its result is not
    // examined: the model has already applied the swatch.
    finishNativeEdit(*selection, [after](VXMResult<void>) { after(true); });
  });
}
