// Commands on the text being edited: while the canvas edits a text element
// in place, the text and paint commands change exactly that element, even
// when it is not selected. Each answers false when no text is being edited
// (or the model declines), so that its caller goes on to the selection.
#include <cmath>

#include "engines/native/skia_engine_road.h"

namespace {

// The number a character report gives, none for a missing key, " mixed" or
// text that does not read as one finite number.
std::optional<double> report_number(const VXMSkiaEngine::StringMap& report, const char* key) {
  auto it = report.find(key);
  if (it == report.end() || it->second == " mixed") return std::nullopt;
  return vxm_decimal_text(it->second);
}

}  // namespace

// Shared path of the editTarget commands that go through the model: it wraps the edited element's
// id in a one-entry list, runs the command on it, then lets finishNativeEdit complete the change.
// The caller gets true only after that last step, false when nothing was applied, and an error
// when finishing fails.
void VXMSkiaEngine::onEditTarget(std::function<bool(VXMSkiaModelCommands&, const VXMStrings&)> command,
                                 VXMCompletion<bool> done) {
  road<bool>(std::move(done), false, [this, command = std::move(command)](VXMCompletion<bool> done) {
    if (!textEditTargetNid) return vxm_complete(done, false);
    const std::optional<std::string> nid = textEditTargetNid();
    // An empty id counts as no edit target, so a command never receives a list holding a blank id.
    if (!nid || nid->empty()) return vxm_complete(done, false);
    const VXMStrings nids{*nid};
    // The order matters: the command runs only once ensureMaster has succeeded. A declined command
    // ends here, without finishing or repainting.
    if (!ensureMaster() || !command(model(), nids)) return vxm_complete(done, false);
    finishNativeEdit(nids, [this, life = life(), done](VXMResult<void> r) {
      // The command has already reported success by now, so an error here does not mean that the
      // text was left unchanged.
      if (!r.ok()) return vxm_fail(done, r.error());
      // The life check must come first, because the repaint callback is a member of the engine.
      // The caller is still answered when the engine is gone.
      if (!life.gone() && onTransformPreviewRepaint) onTransformPreviewRepaint();
      vxm_complete(done, true);
    });
  });
}

// Numbers that are not finite count as the model's refusal throughout.

void VXMSkiaEngine::editTargetFontSize(double size, VXMCompletion<bool> done) {
  onEditTarget(
      [size](VXMSkiaModelCommands& m, const VXMStrings& nids) {
        // The finite test runs first, so a NaN or infinite size never reaches the model and the
        // answer is false.
        return std::isfinite(size) && m.masterSetTextAttrNum(nids, "font-size", size, false);
      },
      std::move(done));
}

void VXMSkiaEngine::editTargetBold(bool bold, VXMCompletion<bool> done) {
  onEditTarget(
      [bold](VXMSkiaModelCommands& m, const VXMStrings& nids) {
        return setTargetFontWeight(m, nids, bold);
      },
      std::move(done));
}

void VXMSkiaEngine::editTargetItalic(bool italic, VXMCompletion<bool> done) {
  onEditTarget(
      [italic](VXMSkiaModelCommands& m, const VXMStrings& nids) {
        return setTargetFontStyle(m, nids, italic);
      },
      std::move(done));
}

void VXMSkiaEngine::editTargetLetterSpacing(double spacing, VXMCompletion<bool> done) {
  onEditTarget(
      [spacing](VXMSkiaModelCommands& m, const VXMStrings& nids) {
        return setTargetLetterSpacing(m, nids, spacing);
      },
      std::move(done));
}

void VXMSkiaEngine::editTargetLeading(double leading, VXMCompletion<bool> done) {
  onEditTarget(
      [leading](VXMSkiaModelCommands& m, const VXMStrings& nids) {
        return std::isfinite(leading) && m.masterSetTextAttrNum(nids, "data-vxm-leading", leading, true);
      },
      std::move(done));
}

void VXMSkiaEngine::editTargetWordSpacing(double spacing, VXMCompletion<bool> done) {
  onEditTarget(
      [spacing](VXMSkiaModelCommands& m, const VXMStrings& nids) {
        return setTargetWordSpacing(m, nids, spacing);
      },
      std::move(done));
}

void VXMSkiaEngine::editTargetCharOptions(const VXMJSON& options, VXMCompletion<bool> done) {
  // The options are captured by value because the command is moved into the closure given to road
  // and must not depend on the caller's reference.
  onEditTarget([options](VXMSkiaModelCommands& m, const VXMStrings& nids) { return m.masterSetTextChar(nids, options); },
               std::move(done));
}

void VXMSkiaEngine::editTargetParaOptions(const VXMJSON& options, VXMCompletion<bool> done) {
  onEditTarget([options](VXMSkiaModelCommands& m, const VXMStrings& nids) { return m.masterSetTextPara(nids, options); },
               std::move(done));
}

void VXMSkiaEngine::editTargetColor(const std::string& target, const std::string& value, VXMCompletion<bool> done) {
  onEditTarget(
      [target, value](VXMSkiaModelCommands& m, const VXMStrings& nids) { return m.masterSetColor(nids, target, value); },
      std::move(done));
}

void VXMSkiaEngine::editTargetFontFamily(const std::string& family, VXMCompletion<bool> done) {
  onEditTarget(
      [family](VXMSkiaModelCommands& m, const VXMStrings& nids) {
        // The preview is cleared before the family is set, and stays cleared even if the model
        // then declines the family.
        m.masterClearTextPreview();
        return m.masterSetTextAttr(nids, "font-family", family, false);
      },
      std::move(done));
}

void VXMSkiaEngine::editTargetParaAlign(const std::string& code, VXMCompletion<bool> done) {
  onEditTarget(
      [code](VXMSkiaModelCommands& m, const VXMStrings& nids) { return m.masterSetTextParaAlign(nids, code); },
      std::move(done));
}

void VXMSkiaEngine::editTargetSwatch(const std::string& target, const std::string& swatchId, const std::string& hex,
                                     VXMCompletion<bool> done) {
  onEditTarget(
      [target, swatchId, hex](VXMSkiaModelCommands& m, const VXMStrings& nids) {
        return m.masterSwatchApply(nids, target, swatchId, hex);
      },
      std::move(done));
}

void VXMSkiaEngine::editTargetFontVariation(const VXMOptString& settings, VXMCompletion<bool> done) {
  onEditTarget(
      [settings](VXMSkiaModelCommands& m, const VXMStrings& nids) {
        return m.masterSetTextAttr(nids, "font-variation-settings", settings, false);
      },
      std::move(done));
}

// Works through the text editor's own callbacks instead of onEditTarget: it reads the current size
// from the character report, steps it and writes it back, answering directly.
bool VXMSkiaEngine::editTargetFontSizeStep(double step) {
  if (step == 0 || !std::isfinite(step)) return false;
  // Without a report callback the map is empty, so no size is found and the answer is false.
  const StringMap report = textEditCharReport ? textEditCharReport() : StringMap();
  const std::optional<double> size = report_number(report, "fs");
  if (!size) return false;
  // A reported size of zero or less is stepped as if it were 16.
  const double current = *size > 0 ? *size : 16;
  const double next = steppedFontSize(current, step);
  // An unchanged size still counts as handled, so the caller does not go on to change the
  // selection.
  if (next == current) return true;
  return textEditCharStyle ? textEditCharStyle({{"fs", vxm_js_number(next)}}) : false;
}

// Adds the step to the reported tracking. Zero and negative values are valid here: "-10" with a
// step of 20 writes 10.
bool VXMSkiaEngine::editTargetTrackingStep(double step) {
  if (step == 0 || !std::isfinite(step)) return false;
  const StringMap report = textEditCharReport ? textEditCharReport() : StringMap();
  const std::optional<double> tracking = report_number(report, "ts");
  if (!tracking) return false;
  const double sum = *tracking + step;
  // Two finite numbers can still overflow to infinity when added.
  if (!std::isfinite(sum)) return false;
  const std::string text = vxm_js_number(sum);
  // A step too small to alter the number, such as 1 added to 1e20, leaves the text equal and
  // nothing is written. The lookup cannot throw, since report_number has already found this key.
  if (text == report.at("ts")) return true;
  return textEditCharStyle ? textEditCharStyle({{"ts", text}}) : false;
}
