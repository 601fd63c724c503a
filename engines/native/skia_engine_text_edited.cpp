// The style keys of the text being edited in place on the canvas: bold and
// italic toggles, size, leading and tracking nudges, paragraph alignment and
// the tracking reset. The canvas text editor takes each first, so the change
// applies to the characters being edited; only when it declines does the
// edited element change through the model. Also the text attribute setters
// the commands on the text being edited share.
#include <cmath>

#include "engines/native/skia_engine_road.h"

namespace {

// Keeps floating-point noise out of stored leadings: 0.1 + 0.2 gives 0.30000000000000004, which
// comes back as 0.3. Halves round away from zero.
double hundredths(double value) { return std::round(value * 100) / 100; }

// A number of the model's text attributes; absent or of another type is 0.
double attr_number(const VXMJSON& attrs, const char* key) {
  if (!attrs.is_object()) return 0;
  auto it = attrs.find(key);
  if (it == attrs.end() || !it->is_number()) return 0;
  const double value = it->get<double>();
  // Infinity and NaN become 0 as well, so callers can add a step to the result; 0 therefore means
  // both "off" and "not known".
  return std::isfinite(value) ? value : 0;
}

}  // namespace

// Shared by letter and word spacing. A value that is not finite is refused before it is turned
// into text, and false tells the caller that nothing was written.
bool VXMSkiaEngine::setTargetSpacing(VXMSkiaModelCommands& model, const VXMStrings& nids,
                                     const std::string& attribute, double spacing) {
  return std::isfinite(spacing) && model.masterSetTextAttr(nids, attribute, vxm_js_number(spacing) + "px", true);
}

// Writes "normal" outright instead of removing the attribute, so the element does not pick up a
// bold weight from an ancestor.
bool VXMSkiaEngine::setTargetFontWeight(VXMSkiaModelCommands& model, const VXMStrings& nids, bool bold) {
  return model.masterSetTextAttr(nids, "font-weight", std::string(bold ? "bold" : "normal"), true);
}

bool VXMSkiaEngine::setTargetFontStyle(VXMSkiaModelCommands& model, const VXMStrings& nids, bool italic) {
  return model.masterSetTextAttr(nids, "font-style", std::string(italic ? "italic" : "normal"), true);
}

bool VXMSkiaEngine::setTargetLetterSpacing(VXMSkiaModelCommands& model, const VXMStrings& nids, double spacing) {
  return setTargetSpacing(model, nids, "letter-spacing", spacing);
}

bool VXMSkiaEngine::setTargetWordSpacing(VXMSkiaModelCommands& model, const VXMStrings& nids, double spacing) {
  return setTargetSpacing(model, nids, "word-spacing", spacing);
}

bool VXMSkiaEngine::offerTrackingToTextEditor(double value) { return offerNumberToTextEditor("ts", value); }

bool VXMSkiaEngine::offerBaselineToTextEditor(double value) { return offerNumberToTextEditor("bs", value); }

// True means nothing is left to do, either because the editor took the value or because the text
// already has it. False sends the caller to the model; an empty report counts as no text being
// edited.
bool VXMSkiaEngine::offerNumberToTextEditor(const std::string& key, double value) {
  if (!std::isfinite(value)) return false;
  const StringMap report = textEditCharReport ? textEditCharReport() : StringMap();
  if (report.empty()) return false;
  auto it = report.find(key);
  const std::string current = it == report.end() ? std::string() : it->second;
  std::string text;
  if (value != 0) {
    text = vxm_js_number(value);
    // Compared as text, so the report has to spell the number as vxm_js_number does for the repeat
    // to be noticed.
    if (current == text) return true;
  } else {
    // For zero, a missing key and "0" both mean nothing to reset. A report of " mixed" is neither,
    // so "0" is sent and evens out the characters.
    if (current.empty() || current == "0") return true;
    text = "0";
  }
  return textEditCharStyle ? textEditCharStyle({{key, text}}) : false;
}

// Works on the given nid, not on the selection. The command returns true only when the model
// changed and the edit must be finished; false covers both "the editor took it" and "nothing to
// change", and completes as success without a repaint.
void VXMSkiaEngine::editedTextCommand(const std::string& nid, std::function<bool(const VXMStrings&)> command,
                                      VXMDone done) {
  road(std::move(done), [this, nid, command = std::move(command)](VXMDone done) {
    if (nid.empty() || !ensureMaster()) return vxm_complete(done);
    const VXMStrings nids{nid};
    if (!command(nids)) return vxm_complete(done);
    finishNativeEdit(nids, [this, life = life(), done](VXMResult<void> r) {
      if (!r.ok()) return vxm_fail(done, r.error());
      // The engine may be gone when the edit finishes, so its hook is touched only after the life
      // check; done is called either way.
      if (!life.gone() && onTransformPreviewRepaint) onTransformPreviewRepaint();
      vxm_complete(done);
    });
  });
}

void VXMSkiaEngine::toggleEditedTextStyle(const std::string& nid, const std::string& style, VXMDone done) {
  editedTextCommand(
      nid,
      [this, style](const VXMStrings& nids) {
        const bool bold = style == "bold";
        if (!bold && style != "italic") return false;
        const char* key = bold ? "fw" : "fi";
        const StringMap report = textEditCharReport ? textEditCharReport() : StringMap();
        if (!report.empty()) {
          auto it = report.find(key);
          // Mixed text differs from the style name and so counts as off: the first press makes it
          // all bold, the second clears it with an empty string.
          const bool set = it != report.end() && it->second == style;
          if (textEditCharStyle && textEditCharStyle({{key, set ? std::string() : style}})) return false;
        }
        // Reached when the editor has no report or declined. The state is then read afresh from
        // the model, whose flags are numbers: bold at 1 writes "normal".
        const VXMJSON attrs = model().masterTextAttrs(nids);
        const bool on = attr_number(attrs, bold ? "bold" : "italic") != 0;
        return bold ? setTargetFontWeight(model(), nids, !on) : setTargetFontStyle(model(), nids, !on);
      },
      std::move(done));
}

void VXMSkiaEngine::nudgeEditedTextMetric(const std::string& nid, const std::string& metric, double delta,
                                          VXMDone done) {
  editedTextCommand(
      nid,
      [this, metric, delta](const VXMStrings& nids) {
        if (!std::isfinite(delta)) return false;
        if (metric == "size") {
          // A step taken by the editor returns false, which keeps the same nudge from being
          // applied again to the whole element.
          if (editTargetFontSizeStep(delta)) return false;
          const double base = attr_number(model().masterTextAttrs(nids), "size");
          const double current = base > 0 ? base : 16;
          const double next = steppedFontSize(current, delta);
          // At a limit the step gives back the same size, as with 288 nudged up, and no edit is
          // made. A nudge of 2 from 287 stops at 288.
          if (next == current) return false;
          return model().masterSetTextAttrNum(nids, "font-size", next, false);
        }
        if (metric == "leading") {
          const double computed = attr_number(model().masterTextAttrs(nids), "leadingComputed");
          const StringMap report = textEditParaReport ? textEditParaReport() : StringMap();
          auto lead = report.find("lead");
          // Mixed leading has no single value to step from, so the editor is passed over and the
          // element steps from its computed leading.
          if (lead != report.end() && lead->second != " mixed") {
            // "auto" is no number, so the computed leading stands in: 14.4 nudged by 2 sends 16.4.
            // Text that cannot be read counts as 0.
            const double current = lead->second == "auto" ? computed : vxm_decimal_text(lead->second).value_or(0);
            const double next = hundredths(current + delta);
            // Written as a negation so that NaN is turned down along with zero and negative
            // leadings. The nudge ends here without trying the model.
            if (!(next > 0)) return false;
            if (textEditParaStyle && textEditParaStyle({{"lead", vxm_js_number(next)}})) return false;
          }
          const double next = hundredths(computed + delta);
          if (!(next > 0)) return false;
          return model().masterSetTextAttrNum(nids, "data-vxm-leading", next, true);
        }
        if (metric == "tracking") {
          const double current = attr_number(model().masterTextAttrs(nids), "tracking");
          if (editTargetTrackingStep(delta)) return false;
          // Tracking has no lower limit, since negative values tighten the text: 0.5 nudged by -1
          // gives -0.5. Only an overflowing sum is dropped.
          const double next = current + delta;
          if (!std::isfinite(next)) return false;
          return model().masterSetTextChar(nids, VXMJSON{{"tracking", next}});
        }
        return false;
      },
      std::move(done));
}

void VXMSkiaEngine::setEditedTextParaAlign(const std::string& nid, const std::string& code, VXMDone done) {
  // An empty code would reach the editor as an empty style value, so it is dropped first and
  // reported as success.
  if (code.empty()) return road(std::move(done), [](VXMDone d) { vxm_complete(d); });
  editedTextCommand(
      nid,
      [this, code](const VXMStrings& nids) {
        if (textEditParaStyle && textEditParaStyle({{"align", code}})) return false;
        return model().masterSetTextParaAlign(nids, code);
      },
      std::move(done));
}

void VXMSkiaEngine::resetEditedTextTracking(const std::string& nid, VXMDone done) {
  editedTextCommand(
      nid,
      [this](const VXMStrings& nids) {
        // Also true when the editor already reports no tracking, in which case the element's own
        // tracking is left alone. The model resets it only when no report is given or the editor
        // declines.
        if (offerTrackingToTextEditor(0)) return false;
        return model().masterResetTextTracking(nids);
      },
      std::move(done));
}
