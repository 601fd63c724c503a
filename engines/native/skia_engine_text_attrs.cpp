// Text attribute commands of the character and paragraph controls: font
// family, size, bold and italic, anchor, tracking, paragraph alignment,
// leading, word spacing and case. Each tries, in order, the canvas text
// edit, the selection, the element whose text is being edited and the web
// twin, stopping at the first that takes the change. Numbers that are not
// finite count as refusals of the canvas and the model.
#include <cmath>

#include "engines/native/skia_engine_road.h"

// Offers one change to up to four takers in a chain of closures. A null canvas, editTarget or twin
// in the route skips that step, but route.selection is called without a check whenever something
// is selected, so each route must set it. An empty twin ends the command as a plain success with
// nothing changed.
void VXMSkiaEngine::textCommand(TextRoute route, VXMDone done) {
  road(std::move(done), [this, route = std::move(route)](VXMDone done) {
    if (route.canvas && route.canvas()) return vxm_complete(done);
    // The later steps copy route and done rather than refer to them, because the edited-element
    // step answers through a completion and must not depend on this frame still being there.
    auto rest = [this, route, done]() {
      auto web = [this, route, done]() {
        if (!route.twin) return vxm_complete(done);
        webEval(*route.twin, done);
      };
      if (!route.editTarget) return web();
      // An error is not a refusal: it ends the command through done, and the web twin is not run
      // after it. Only a clean false moves on.
      route.editTarget([web, done](VXMResult<bool> taken) {
        if (!taken.ok()) return vxm_fail(done, taken.error());
        if (taken.value()) return vxm_complete(done);
        web();
      });
    };
    // Without a master the selection counts as empty, so the model is not asked and the command
    // goes straight on to the edited element.
    const VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
    if (selection.empty() || !route.selection(selection)) return rest();
    // From here finishNativeEdit owns the completion, so done must not also be called on this
    // path.
    finishNativeEdit(selection, done);
  });
}

namespace {

// The canvas hook with a style, false when it is not installed.
bool canvas_style(const std::function<bool(const VXMSkiaEngine::StringMap&)>& hook,
                  const VXMSkiaEngine::StringMap& style) {
  // Calling an empty std::function throws, so a missing hook has to read as a refusal, which lets
  // the command move on to the selection.
  return hook ? hook(style) : false;
}

}  // namespace

// The nested textCommand opens a road of its own; the inner done is moved into it, so the outer
// step completes only when the whole chain has.
void VXMSkiaEngine::setFontFamily(const std::string& family, VXMDone done) {
  road(std::move(done), [this, family](VXMDone done) {
    // The default for new text, whatever happens next.
    setDefaultFontFamily(family);
    textCommand({[this, family] { return canvas_style(textEditCharStyle, {{"ff", family}}); },
                 [this, family](const VXMStrings& nids) {
                   // A hover preview may still be showing the family chosen in the font menu, so
                   // it is cleared before the real attribute is written. This runs only once the
                   // canvas has declined and something is selected.
                   model().masterClearTextPreview();
                   return model().masterSetTextAttr(nids, "font-family", family, false);
                 },
                 [this, family](VXMCompletion<bool> d) { editTargetFontFamily(family, std::move(d)); },
                 "main.js_set_font_family(" + jsQuoted(family) + ")"},
                std::move(done));
  });
}

// A size that is not finite is refused by the canvas and selection steps here, yet the edited
// element and the twin are still offered it as given.
void VXMSkiaEngine::setFontSize(double size, VXMDone done) {
  road(std::move(done), [this, size](VXMDone done) {
    setDefaultFontSize(size);  // only a finite size above 0
    const bool finite = std::isfinite(size);
    textCommand({[this, size, finite] {
                   return finite && canvas_style(textEditCharStyle, {{"fs", vxm_js_number(size)}});
                 },
                 [this, size, finite](const VXMStrings& nids) {
                   return finite && model().masterSetTextAttrNum(nids, "font-size", size, false);
                 },
                 [this, size](VXMCompletion<bool> d) { editTargetFontSize(size, std::move(d)); },
                 "main.js_set_font_size(" + vxm_js_number(size) + ")"},
                std::move(done));
  });
}

// Does not go through textCommand, since two values travel together and the edited element takes
// them in two separate calls. The order of takers is the same.
void VXMSkiaEngine::setFontBoldItalic(bool bold, bool italic, VXMDone done) {
  road(std::move(done), [this, bold, italic](VXMDone done) {
    // The canvas editor gets an empty string for "off", while the model and the edited element
    // work with "normal"; the two forms must not be swapped.
    if (canvas_style(textEditCharStyle, {{"fw", bold ? "bold" : ""}, {"fi", italic ? "italic" : ""}}))
      return vxm_complete(done);
    const std::string weight = bold ? "bold" : "normal", style = italic ? "italic" : "normal";
    // Nothing on the selection took either: the text being edited (weight,
    // then style, both tried), then the web twin.
    auto fallback = [this, bold, italic, weight, style, done]() {
      // Italic is tried even when the weight was taken, so the first answer is carried along as w.
      // With the weight refused and the style taken, the command completes without the twin; the
      // twin runs only when both were refused, and then sets both.
      editTargetBold(bold, [this, bold, italic, done](VXMResult<bool> weightTaken) {
        if (!weightTaken.ok()) return vxm_fail(done, weightTaken.error());
        editTargetItalic(italic, [this, bold, italic, done, w = weightTaken.value()](VXMResult<bool> styleTaken) {
          if (!styleTaken.ok()) return vxm_fail(done, styleTaken.error());
          if (w || styleTaken.value()) return vxm_complete(done);
          webEval(std::string("main.js_set_font_bold_italic(") + (bold ? "true" : "false") + ", " +
                      (italic ? "true" : "false") + ")",
                  done);
        });
      });
    };
    // Weight and style on the selection together, as one step.
    const VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
    // An empty selection skips the model call, and a refusal by the model falls through to the
    // edited text in the same way.
    if (!selection.empty() && model().masterSetTextChar(selection, VXMJSON{{"weight", weight}, {"style", style}}))
      return finishNativeEdit(selection, done);
    fallback();
  });
}

void VXMSkiaEngine::setTextAnchor(const std::string& anchor, VXMDone done) {
  // Any other anchor is dropped and reported as success. It still goes through road, so the
  // caller's completion takes the same path as for a real change.
  if (anchor != "start" && anchor != "middle" && anchor != "end") return road(std::move(done), [](VXMDone d) { vxm_complete(d); });
  // With no canvas or edited-element step, an anchor the selection does not take goes directly to
  // the twin.
  textCommand({nullptr,
               [this, anchor](const VXMStrings& nids) { return model().masterSetTextAttr(nids, "text-anchor", anchor, true); },
               nullptr, "main.js_set_text_anchor(" + jsQuoted(anchor) + ")"},
              std::move(done));
}

void VXMSkiaEngine::js_set_text_tracking_a(double tracking, VXMDone done) {
  textCommand({nullptr,
               [this, tracking](const VXMStrings& nids) {
                 // The finite test comes first so that no text such as "nanpx" can be written. A
                 // tracking of 1.5 is stored as "1.5px"; the unit is added here and not for the
                 // twin, which gets the bare number.
                 return std::isfinite(tracking) &&
                        model().masterSetTextAttr(nids, "letter-spacing", vxm_js_number(tracking) + "px", true);
               },
               [this, tracking](VXMCompletion<bool> d) { editTargetLetterSpacing(tracking, std::move(d)); },
               "main.js_set_text_tracking(" + vxm_js_number(tracking) + ")"},
              std::move(done));
}

// The code is passed on unchecked, so each taker decides whether it knows it. The twin is the
// general paragraph setter, hence the object with one key instead of a bare argument.
void VXMSkiaEngine::js_set_text_align_a(const std::string& code, VXMDone done) {
  textCommand({[this, code] { return canvas_style(textEditParaStyle, {{"align", code}}); },
               [this, code](const VXMStrings& nids) { return model().masterSetTextParaAlign(nids, code); },
               [this, code](VXMCompletion<bool> d) { editTargetParaAlign(code, std::move(d)); },
               "main.js_text_set_para(" + vxm_js_payload(VXMJSON{{"align", code}}) + ")"},
              std::move(done));
}

// Leading is stored as a bare number under its own data attribute, unlike the two spacings, which
// are written as text with a unit.
void VXMSkiaEngine::js_set_text_leading_a(double leading, VXMDone done) {
  const bool finite = std::isfinite(leading);
  textCommand({[this, leading, finite] {
                 return finite && canvas_style(textEditParaStyle, {{"lead", vxm_js_number(leading)}});
               },
               [this, leading, finite](const VXMStrings& nids) {
                 return finite && model().masterSetTextAttrNum(nids, "data-vxm-leading", leading, true);
               },
               [this, leading](VXMCompletion<bool> d) { editTargetLeading(leading, std::move(d)); },
               "main.js_set_text_leading(" + vxm_js_number(leading) + ")"},
              std::move(done));
}

void VXMSkiaEngine::js_set_text_word_spacing_a(double spacing, VXMDone done) {
  textCommand({nullptr,
               [this, spacing](const VXMStrings& nids) {
                 // Same guard and unit as for tracking: false here means the edited element is
                 // asked next.
                 return std::isfinite(spacing) &&
                        model().masterSetTextAttr(nids, "word-spacing", vxm_js_number(spacing) + "px", true);
               },
               [this, spacing](VXMCompletion<bool> d) { editTargetWordSpacing(spacing, std::move(d)); },
               "main.js_set_text_word_spacing(" + vxm_js_number(spacing) + ")"},
              std::move(done));
}

void VXMSkiaEngine::js_set_text_case_a(const std::string& mode, VXMDone done) {
  // An unknown mode changes nothing and completes as success, before any taker sees it.
  if (mode != "upper" && mode != "lower" && mode != "title" && mode != "sentence")
    return road(std::move(done), [](VXMDone d) { vxm_complete(d); });
  // Case has its own editor hook instead of a style key, so the check for a missing hook is
  // repeated here.
  textCommand({[this, mode] { return textEditChangeCase ? textEditChangeCase(mode) : false; },
               [this, mode](const VXMStrings& nids) { return model().masterSetTextCase(nids, mode); }, nullptr,
               "main.js_set_text_case(" + jsQuoted(mode) + ")"},
              std::move(done));
}
