// Paint colour commands: a colour from the colour wells and the picker
// (with its live preview), a colour typed as CSS text, swapping fill and
// stroke, and refreshing the panels' view of the selection colour. Every
// colour also becomes the current family's default paint.
#include <cctype>

#include "engines/native/skia_engine_road.h"
#include "engines/web/editor_calls.h"

namespace {

bool is_hex_digit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The model's form of a CSS colour text: "none" (any letter case), or the
// hex digits of an optional "#" and 3, 6 or 8 of them; none otherwise.
std::optional<std::string> model_paint_value(const std::string& value) {
  std::string lower = value;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "none") return std::string("none");
  const std::string digits = !value.empty() && value.front() == '#' ? value.substr(1) : value;
  if (digits.size() != 3 && digits.size() != 6 && digits.size() != 8) return std::nullopt;
  for (char c : digits)
    if (!is_hex_digit(c)) return std::nullopt;
  return digits;
}

}  // namespace

void VXMSkiaEngine::applyPaintValue(const std::string& target, const std::string& modelValue, const std::string& css,
                                    std::function<void(VXMResult<bool>)> then) {
  // The character selection of the canvas text edit takes a fill, unless the
  // fill belongs to the frame of the area text being edited.
  if (target == "fill" && !areaTextFrameOfEditTarget() && textEditCharStyle &&
      textEditCharStyle({{"fill", css}, {"fsw", ""}})) {
    setCurrentPaint(target, css, false);
    return then(true);
  }
  // The paint targets of the selection, then the text being edited.
  auto rest = [this, target, modelValue, css, then](bool applied) {
    // After an applied edit the sync step has refreshed the panels already.
    setCurrentPaint(target, css, !applied);
    if (applied) return then(true);
    editTargetColor(target, modelValue, then);
  };
  const VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
  if (selection.empty()) return rest(false);
  const VXMStrings targets = model().masterPaintTargetNids(selection, gpu_paint_family);
  if (!model().masterSetColor(targets, target, modelValue)) return rest(false);
  finishNativeEdit(selection, [rest, then](VXMResult<void> r) {
    if (!r.ok()) return then(VXMResult<bool>::failure(r.error()));
    rest(true);
  });
}

void VXMSkiaEngine::js_set_color_a(const std::string& target, const std::optional<VXMColor>& color, VXMDone done) {
  road(std::move(done), [this, target, color](VXMDone done) {
    const std::optional<std::string> hex = hexOfColor(color);
    // The web editor's own colour call (its paint box and six hex digits);
    // a colour it cannot write evaluates nothing.
    auto web = [this, target, color](VXMDone d) {
      const std::optional<std::string> call = vxmcalls::setColorx(target, color);
      if (!call) return vxm_complete(d);
      webEval(*call, std::move(d));
    };
    if (!hex) return web(std::move(done));
    if (paintPreviewActive && (target == "fill" || target == "stroke")) {
      // A live preview: no recovery, no undo step, no sync step.
      const VXMStrings targets = model().masterPaintTargetNids(model().masterSelectionNids(), gpu_paint_family);
      model().masterSetColorPreview(targets, target, *hex);
      if (onTransformPreviewRepaint) onTransformPreviewRepaint();
      return vxm_complete(done);
    }
    applyPaintValue(target, *hex, "#" + *hex, [web, done](VXMResult<bool> taken) {
      if (!taken.ok()) return vxm_fail(done, taken.error());
      if (taken.value()) return vxm_complete(done);
      web(done);
    });
  });
}

void VXMSkiaEngine::setPaint(const std::string& target, const std::string& value, VXMDone done) {
  road(std::move(done), [this, target, value](VXMDone done) {
    auto web = [this, target, value](VXMDone d) {
      webEval("main.js_set_paint(" + jsQuoted(target) + ", " + jsQuoted(value) + ")", std::move(d));
    };
    const std::optional<std::string> modelValue = model_paint_value(value);
    if (!modelValue) return web(std::move(done));
    const std::string css = *modelValue == "none" ? std::string("none") : "#" + *modelValue;
    applyPaintValue(target, *modelValue, css, [web, done](VXMResult<bool> taken) {
      if (!taken.ok()) return vxm_fail(done, taken.error());
      if (taken.value()) return vxm_complete(done);
      web(done);
    });
  });
}

void VXMSkiaEngine::switchPaint(VXMDone done) {
  road(std::move(done), [this](VXMDone done) {
    const VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
    if (selection.empty() || !model().masterSwitchPaint(selection))
      return webEval("main.js_switch_paint()", std::move(done));
    finishNativeEdit(selection, std::move(done));
  });
}

void VXMSkiaEngine::js_sync_selection_color_a(VXMDone done) {
  road(std::move(done), [this](VXMDone done) {
    republishSelection();
    vxm_complete(done);
  });
}
