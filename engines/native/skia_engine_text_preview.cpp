// Text questions and the live text previews: whether the selection is text or
// area text, the font menu's hover preview and the character palette's
// variable-font axis preview, with the commits that end them. The previews
// are synchronous (the menu or the slider is being tracked) and live in the
// model's one preview slot; a commit runs in a later turn of the main queue,
// and not at all once the engine is gone.
#include <cmath>

#include "engines/core/reporting.h"
#include "engines/native/skia_engine_road.h"

namespace {

// The model's "isText": a number other than 0 (truncated), else not text.
bool text_flag(const VXMJSON& attrs) {
  if (!attrs.is_object()) return false;
  auto it = attrs.find("isText");
  if (it == attrs.end() || !it->is_number()) return false;
  const double value = it->get<double>();
  return std::isfinite(value) && std::trunc(value) != 0;
}

}  // namespace

void VXMSkiaEngine::js_is_area_text_a(VXMCompletion<bool> done) {
  road<bool>(std::move(done), false, [this](VXMCompletion<bool> done) {
    if (!ensureMaster()) return vxm_complete(done, false);
    // Asked also for an empty selection: the model answers for it.
    vxm_complete(done, model().masterSelectionIsAreaText(selectionNids()));
  });
}

void VXMSkiaEngine::js_text_attrs_a(VXMCompletion<bool> done) {
  road<bool>(std::move(done), false, [this](VXMCompletion<bool> done) {
    if (!ensureMaster()) return vxm_complete(done, false);
    if (textEditTargetNid) {
      const std::optional<std::string> nid = textEditTargetNid();
      if (nid && !nid->empty()) return vxm_complete(done, true);
    }
    vxm_complete(done, selectionIsText());
  });
}

bool VXMSkiaEngine::selectionIsText() {
  if (!model().hasMaster()) return false;
  const VXMStrings selection = selectionNids();
  if (selection.empty()) return false;
  return text_flag(model().masterTextAttrs(selection));
}

VXMStrings VXMSkiaEngine::textPreviewTargetNids() {
  VXMStrings selection = model().hasMaster() ? selectionNids() : VXMStrings();
  if (!selection.empty()) return selection;
  if (textEditTargetNid) {
    const std::optional<std::string> nid = textEditTargetNid();
    if (nid && !nid->empty()) return {*nid};
  }
  vxmLogFileWrite("FONTPREVIEW", "no target: empty selection and no live text edit");
  return {};
}

void VXMSkiaEngine::js_font_preview_begin_now() {
  // With a drawing there is nothing to prepare.
  hasMasterForSyncOperation("skia:js_font_preview_begin_now()");
}

void VXMSkiaEngine::js_font_preview_apply_now(const std::string& family) {
  if (!hasMasterForSyncOperation("skia:js_font_preview_apply_now(_:)")) return;
  if (textEditCharPreview && textEditCharPreview({{"ff", family}})) return;
  // Sent also for an empty target list (the model refuses it).
  model().masterSetTextAttrPreview(textPreviewTargetNids(), "font-family", family, false);
  repaintPreviewNow();
}

void VXMSkiaEngine::js_font_preview_end_now(const VXMOptString& family) {
  if (!hasMasterForSyncOperation("skia:js_font_preview_end_now(_:)")) return;
  if (textEditCharPreviewClear) textEditCharPreviewClear();
  if (!family || family->empty()) {
    // Left without a choice: the stored family shows again.
    model().masterClearTextPreview();
    repaintPreviewNow();
    return;
  }
  const std::optional<std::string> edited = textEditTargetNid ? textEditTargetNid() : std::nullopt;
  if (edited && !edited->empty()) {
    model().masterClearTextPreview();
  } else {
    // The chosen family stays visible until the commit replaces the preview.
    model().masterSetTextAttrPreview(textPreviewTargetNids(), "font-family", *family, false);
  }
  repaintPreviewNow();
  panelTask([this, chosen = *family]() { setFontFamily(chosen, nullptr); });
}

void VXMSkiaEngine::js_text_preview_apply_now(const std::string& settings) {
  if (!hasMasterForSyncOperation()) return;
  model().masterSetTextAttrPreview(textPreviewTargetNids(), "font-variation-settings", settings, false);
  repaintPreviewNow();
}

void VXMSkiaEngine::js_text_preview_end_now(const VXMOptString& settings) {
  if (!hasMasterForSyncOperation()) return;
  model().masterClearTextPreview();
  if (!settings) return repaintPreviewNow();
  panelTask([this, chosen = *settings]() { applyFontVariationSettings(chosen, nullptr); });
}

void VXMSkiaEngine::applyFontVariationSettings(const std::string& settings, VXMCompletion<bool> done) {
  road<bool>(std::move(done), false, [this, settings](VXMCompletion<bool> done) {
    if (textEditCharStyle && textEditCharStyle({{"vf", settings}})) return vxm_complete(done, true);
    const VXMOptString value = settings.empty() ? VXMOptString() : VXMOptString(settings);
    auto editTarget = [this, value, done]() { editTargetFontVariation(value, done); };
    const VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
    if (selection.empty() || !model().masterSetTextAttr(selection, "font-variation-settings", value, false))
      return editTarget();
    finishNativeEdit(selection, [done](VXMResult<void> r) {
      if (!r.ok()) return vxm_fail(done, r.error());
      vxm_complete(done, true);
    });
  });
}
