// Text size and metric nudges: the keyboard shortcuts and text commands
// that step the font size (of the canvas text edit, else of the selected
// text) within 6 to 288 points, and step or set the tracking or leading of
// the selected text. Both answer only `handled`.
#include <cmath>

#include "engines/native/skia_engine_road.h"

namespace {

VXMTextEditResult handled(bool yes) {
  VXMTextEditResult r;
  r.handled = yes;
  return r;
}

double hundredths(double value) { return std::round(value * 100) / 100; }

// A number of a JSON object, none when absent or of another type.
std::optional<double> json_number(const VXMJSON& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// The web editor's answer: an object (or JSON text of one) with "handled"
// or "editing", "text", "has_selection" and "length".
VXMTextEditResult web_text_result(const VXMJSON& value) {
  VXMJSON object = value;
  if (value.is_string()) object = VXMJSON::parse(value.get<std::string>(), nullptr, false);
  VXMTextEditResult r;
  if (!object.is_object()) return r;
  auto flag = [&](const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return false;
    if (it->is_boolean()) return it->get<bool>();
    return it->is_number() && it->get<double>() != 0;
  };
  r.handled = flag("handled") || flag("editing");
  r.has_selection = flag("has_selection");
  if (auto it = object.find("text"); it != object.end() && it->is_string()) r.text = it->get<std::string>();
  if (std::optional<double> length = json_number(object, "length"); length && std::isfinite(*length) &&
                                                                      std::fabs(*length) < 9.2e18)
    r.length = int64_t(*length);
  return r;
}

}  // namespace

double VXMSkiaEngine::steppedFontSize(double current, double delta) {
  if (current <= 0) current = 16;
  if (delta == 0) return current;
  double next = hundredths(current + delta);
  if (delta > 0 && next > 288) next = current > 288 ? current : 288;
  if (delta < 0 && next < 6) next = current <= 6 ? current : 6;
  return next;
}

void VXMSkiaEngine::js_nudge_font_size_a(double delta, VXMCompletion<VXMTextEditResult> done) {
  road<VXMTextEditResult>(std::move(done), {}, [this, delta](VXMCompletion<VXMTextEditResult> done) {
    if (editTargetFontSizeStep(delta)) return vxm_complete(done, handled(true));
    auto web = [this, delta, done]() {
      webEvalValue<VXMTextEditResult>("main.js_nudge_font_size(" + vxm_js_number(delta) + ")", done, handled(false),
                                      web_text_result);
    };
    // A delta that is not finite counts as the model's refusal.
    VXMStrings selection = std::isfinite(delta) && ensureMaster() ? selectionNids() : VXMStrings();
    if (selection.empty()) return web();
    const double first = model().masterFirstTextFontSize(selection);
    const double current = first > 0 && std::isfinite(first) ? first : 16;
    const double next = steppedFontSize(current, delta);
    if (next == current) return vxm_complete(done, handled(true));
    selection = ensureMaster() ? selectionNids() : VXMStrings();
    if (selection.empty() || !model().masterSetTextAttrNum(selection, "font-size", next, false)) return web();
    finishNativeEdit(selection, [this, life = life(), next, done](VXMResult<void> r) {
      if (!r.ok()) return vxm_fail(done, r.error());
      if (!life.gone()) setDefaultFontSize(next);
      vxm_complete(done, handled(true));
    });
  });
}

void VXMSkiaEngine::js_nudge_text_metric_a(const std::string& metric, bool absolute, double value,
                                           VXMCompletion<VXMTextEditResult> done) {
  road<VXMTextEditResult>(std::move(done), handled(true), [this, metric, absolute,
                                                           value](VXMCompletion<VXMTextEditResult> done) {
    // Every outcome is handled; there is no web twin.
    VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
    if (selection.empty()) return vxm_complete(done, handled(true));
    const VXMJSON attrs = model().masterTextAttrs(selection);
    const std::optional<double> isText = json_number(attrs, "isText");
    if (!isText || std::trunc(*isText) == 0) return vxm_complete(done, handled(true));
    VXMJSON options;
    if (metric == "tracking") {
      const double current = json_number(attrs, "tracking").value_or(0);
      const double next = absolute ? value : current + value;
      if (std::isfinite(next)) options = {{"tracking", next}};
    } else if (metric == "leading") {
      // Always a step, whatever `absolute` says.
      const double next = hundredths(json_number(attrs, "leadingComputed").value_or(0) + value);
      if (std::isfinite(next) && next > 0) options = {{"leading", next}};
    }
    if (options.is_null()) return vxm_complete(done, handled(true));
    selection = ensureMaster() ? selectionNids() : VXMStrings();
    if (selection.empty() || !model().masterSetTextChar(selection, options)) return vxm_complete(done, handled(true));
    finishNativeEdit(selection, [done](VXMResult<void> r) {
      if (!r.ok()) return vxm_fail(done, r.error());
      vxm_complete(done, handled(true));
    });
  });
}
