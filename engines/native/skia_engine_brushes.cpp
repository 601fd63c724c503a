// The brushes and hatch palettes' operations on a drawing: the freehand
// tool's active brush, brushes and hatch fills applied to, updated on and
// removed from the selection, and brush and hatch definitions read from the
// selection for the palettes' stores.
#include <cmath>

#include "engines/native/skia_engine_road.h"
#include "engines/values/asset_defs.h"

namespace {

// Walks the value depth first; iterating over an object visits its member values. One bad number
// at any depth, as in {"a":[1,{"b":NaN}]}, refuses the whole definition.
bool allFinite(const nlohmann::ordered_json& value) {
  // Only floating-point numbers can be NaN or infinite, so integers, texts, Booleans and null fall
  // through to true.
  if (value.is_number_float()) return std::isfinite(value.get<double>());
  if (value.is_structured())
    for (const auto& element : value)
      if (!allFinite(element)) return false;
  return true;
}

// The JSON text of a brush or hatch: none when a number is not finite or a
// text is not UTF-8 (the drawing would get a null or replaced characters).
std::optional<std::string> assetJSONText(const nlohmann::ordered_json& value) {
  // This must come before dump, which writes a number that is not finite as null without raising
  // an error.
  if (!allFinite(value)) return std::nullopt;
  try {
    return value.dump();
  } catch (const nlohmann::json::exception&) {
    // dump throws on invalid UTF-8 under its default strict handling. json and ordered_json share
    // one exception class, so this catch also covers the ordered value.
    return std::nullopt;
  }
}

// A JSON object read from the model's text; none for anything else.
std::optional<nlohmann::json> jsonObject(const VXMOptString& text) {
  if (!text) return std::nullopt;
  // With exceptions turned off, malformed text gives a discarded value, which is not an object. So
  // broken text, "[]" and "3" all leave through the next test.
  nlohmann::json value = nlohmann::json::parse(*text, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  return value;
}

}  // namespace

void VXMSkiaEngine::js_set_active_brush_a(const std::optional<VXMBrushDef>& brush, VXMDone done) {
  // No brush, a brush with empty markup and one without valid JSON text all reach the model as
  // nullopt. The text is made here, before the road, so the command holds its own string and not a
  // reference to the caller's brush.
  const VXMOptString text = brush && !brush->markup.empty() ? assetJSONText(brush->toJSON()) : std::nullopt;
  road(std::move(done), [this, text](VXMDone done) {
    if (ensureMaster()) model().setActiveBrushJSON(text);
    vxm_complete(done);
  });
}

// Reads the definition without changing the drawing's content on the hatch road; the brush road
// passes seedWhenEmpty and may seed nids first. None means no master, no selection where one is
// required, or model text that is not a JSON object.
std::optional<nlohmann::json> VXMSkiaEngine::selectionDefinition(bool hatch, bool seedWhenEmpty) {
  if (!ensureMaster()) return std::nullopt;
  VXMStrings selection = selectionNids();
  if (selection.empty()) {
    if (!seedWhenEmpty) return std::nullopt;
    model().masterSeedUnmarkedNids();
    // The list read before the seeding is out of date, so it is read again. It is not tested a
    // second time, so the model can still be asked with an empty list.
    selection = selectionNids();
  }
  return jsonObject(hatch ? model().masterDefineHatchJSON(selection) : model().masterDefineBrushJSON(selection));
}

void VXMSkiaEngine::js_define_brush_a(VXMCompletion<bool> done) {
  road<bool>(std::move(done), false, [this](VXMCompletion<bool> done) {
    const std::optional<nlohmann::json> definition = selectionDefinition(false, true);
    // True needs all three: a definition, an installed hook and the hook's own acceptance.
    vxm_complete(done, definition && addBrushFromDefinition && addBrushFromDefinition(*definition));
  });
}

void VXMSkiaEngine::js_define_hatch_a(VXMCompletion<bool> done) {
  road<bool>(std::move(done), false, [this](VXMCompletion<bool> done) {
    const std::optional<nlohmann::json> definition = selectionDefinition(true, false);
    if (!definition) return vxm_complete(done, false);
    // Unlike the brush case the hook is optional and has no say in the answer: a definition that
    // was read is enough for true.
    if (adoptHatchDefinition) adoptHatchDefinition(*definition);
    vxm_complete(done, true);
  });
}

void VXMSkiaEngine::js_hatch_def_for_selection_a(VXMCompletion<std::optional<VXMHatchDef>> done) {
  using Answer = std::optional<VXMHatchDef>;
  road<Answer>(std::move(done), std::nullopt, [this](VXMCompletion<Answer> done) {
    const VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
    if (selection.empty()) return vxm_complete(done, Answer());
    const std::optional<nlohmann::json> definition = jsonObject(model().masterHatchDefForSelection(selection));
    // An empty optional stands for no selection as well as for model text that is not an object.
    vxm_complete(done, definition ? VXMHatchDef::fromDictionary(*definition) : Answer());
  });
}

// Common path of the commands that apply, update or remove an asset. The command returns the nids
// it changed; nullopt and an empty list both mean no change and answer false without a sync step.
void VXMSkiaEngine::assetCommand(std::function<std::optional<VXMStrings>(const VXMStrings& selection)> command,
                                 bool reselect, VXMCompletion<bool> done) {
  road<bool>(std::move(done), false, [this, command = std::move(command), reselect](VXMCompletion<bool> done) {
    const VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
    if (selection.empty()) return vxm_complete(done, false);
    const VXMStrings changed = command(selection).value_or(VXMStrings());
    if (changed.empty()) return vxm_complete(done, false);
    // The sync step gets the changed nids, which may differ from the selection. The life token is
    // captured because this callback may run after the engine is gone.
    finishNativeEdit(changed, [this, life = life(), changed, reselect, done](VXMResult<void>) {
      // life.gone() must be tested before onApplySelectionNids, a member reached through `this`.
      // Reselecting happens before `done`, so the caller is answered with the new selection
      // already announced; `done` completes even when the engine is gone.
      if (reselect && !life.gone() && onApplySelectionNids) onApplySelectionNids(changed);
      vxm_complete(done, true);
    });
  });
}

void VXMSkiaEngine::js_apply_brush_to_selection_a(const VXMBrushDef& brush, VXMCompletion<bool> done) {
  const VXMOptString text = brush.markup.empty() ? std::nullopt : assetJSONText(brush.toJSON());
  // A brush without usable text is refused at once, before the road and without reading the
  // selection.
  if (!text) return vxm_complete(done, false);
  assetCommand([this, text](const VXMStrings& nids) { return model().masterApplyBrushToSelection(nids, text); },
               false, std::move(done));
}

void VXMSkiaEngine::js_update_brush_on_selection_a(const VXMBrushDef& brush, VXMCompletion<bool> done) {
  const VXMOptString text = brush.markup.empty() ? std::nullopt : assetJSONText(brush.toJSON());
  if (!text) return vxm_complete(done, false);
  assetCommand([this, text](const VXMStrings& nids) { return model().masterUpdateBrushOnSelection(nids, text); },
               false, std::move(done));
}

void VXMSkiaEngine::js_remove_brush_from_selection_a(VXMCompletion<bool> done) {
  // Passing true announces the changed nids as the selection afterwards; the two brush commands
  // above pass false and leave it alone.
  assetCommand([this](const VXMStrings& nids) { return model().masterRemoveBrushFromSelection(nids); }, true,
               std::move(done));
}

void VXMSkiaEngine::js_apply_hatch_to_selection_a(const VXMHatchDef& hatch, VXMCompletion<bool> done) {
  const VXMOptString text = hatch.markup.empty() ? std::nullopt : assetJSONText(hatch.toJSON());
  if (!text) return vxm_complete(done, false);
  assetCommand([this, text](const VXMStrings& nids) { return model().masterApplyHatchToSelection(nids, text); },
               true, std::move(done));
}

void VXMSkiaEngine::js_remove_hatch_from_selection_a(VXMCompletion<bool> done) {
  assetCommand([this](const VXMStrings& nids) { return model().masterRemoveHatchFromSelection(nids); }, true,
               std::move(done));
}
