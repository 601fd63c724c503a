// The drawing's own swatch library: stored texts, applying, recolouring
// (undoable, or as a live preview in the preview slot), unlinking, usage
// and creating swatches for the colours in use.
#include <nlohmann/json.hpp>

#include "models/vector/model_internal.h"
#include "models/vector/skia_model.h"
#include "scene/core/scene.h"
#include "scene/paint/swatch_library.h"
#include "scene/paint/swatches.h"

using nlohmann::json;

// Without a drawing the answer is the text "[]", an empty JSON array, so the result still parses
// as a list.
std::string VXMSkiaModel::masterSwatchGetLibrary() {
  if (!_master) return "[]";
  return vxm_guarded<std::string>("[]", [&] { return svgscene::swatch_get_library(*_master); });
}

// The short form records an undoable step; callers that want to choose use the overload below.
bool VXMSkiaModel::masterSwatchSetLibrary(const VXMOptString& json) { return masterSwatchSetLibrary(json, true); }

bool VXMSkiaModel::masterSwatchSetLibrary(const VXMOptString& json, bool undoable) {
  // Inside this method the name json means the optional text parameter, which hides the file-wide
  // alias for the JSON type; *json is therefore a plain string.
  if (!_master || !json) return false;
  return vxm_guarded(false, [&] {
    // The preview slot may hold an open transaction kept by masterSwatchUpdate, so it is dropped
    // before the library is written.
    dropPreview();
    return svgscene::swatch_set_library(*_master, *json, undoable);
  });
}

std::string VXMSkiaModel::masterSwatchGetTombs() {
  if (!_master) return "[]";
  return vxm_guarded<std::string>("[]", [&] { return svgscene::swatch_get_tombs(*_master); });
}

bool VXMSkiaModel::masterSwatchSetTombs(const VXMOptString& json) {
  if (!_master || !json) return false;
  return vxm_guarded(false, [&] {
    dropPreview();
    return svgscene::swatch_set_tombs(*_master, *json);
  });
}

bool VXMSkiaModel::masterSwatchApply(const VXMStrings& nids, const VXMOptString& target, const VXMOptString& swatchId,
                                     const VXMOptString& hex) {
  // An empty hex is let through here and handed on as it is, while masterSwatchUpdate refuses one.
  if (!_master || !target || !swatchId || !hex || swatchId->empty()) return false;
  return vxm_guarded(false, [&] {
    const std::vector<uint64_t> list = resolveForEdit(nids);
    if (list.empty()) return false;
    // The comparison is exact: "stroke" picks the stroke, and every other text, such as "Stroke"
    // or an empty one, picks the fill.
    const svgscene::PaintTarget paint =
        *target == "stroke" ? svgscene::PaintTarget::Stroke : svgscene::PaintTarget::Fill;
    return svgscene::swatch_apply(*_master, list, paint, *swatchId, *hex);
  });
}

int64_t VXMSkiaModel::masterSwatchUpdate(const VXMOptString& swatchId, const VXMOptString& hex, bool undoable) {
  if (!_master || !swatchId || !hex || swatchId->empty() || hex->empty()) return 0;
  return vxm_guarded<int64_t>(0, [&]() -> int64_t {
    dropPreview();
    if (undoable) return svgscene::swatch_update(*_master, *swatchId, *hex);
    // The preview is moved into the slot without a commit here. Since dropPreview ran first, three
    // calls during a colour drag leave one preview, not three on top of each other.
    svgscene::Transaction tx = _master->begin("swatch-preview", true);
    const uint32_t count = svgscene::swatch_update_preview(tx, *swatchId, *hex);
    keepPreview(std::move(tx));
    return count;
  });
}

bool VXMSkiaModel::masterSwatchDeleteRefs(const VXMOptString& swatchId) {
  if (!_master || !swatchId || swatchId->empty()) return false;
  return vxm_guarded(false, [&] {
    dropPreview();
    return svgscene::swatch_delete_refs(*_master, *swatchId);
  });
}

json VXMSkiaModel::masterSwatchUsage() {
  if (!_master) return json::object();
  return vxm_guarded<json>(json::object(), [&] {
    json out = json::object();
    // Each swatch id becomes a key with its use count as the value; a drawing without a count to
    // report gives an empty object, not null.
    for (const auto& [id, count] : svgscene::swatch_usage(*_master)) out[id] = count;
    return out;
  });
}

int64_t VXMSkiaModel::masterSwatchAutocreate() {
  if (!_master) return 0;
  return vxm_guarded<int64_t>(0, [&]() -> int64_t {
    dropPreview();
    // A fresh, default context is used for each call, so nothing carries over from one run to the
    // next; of the result only the created count is reported.
    svgscene::SwatchContext context;
    return svgscene::swatch_autocreate(*_master, context).created;
  });
}
