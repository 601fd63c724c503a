// The PDF engine's text targets, font faces and the character palette's
// attributes, and which of the palette's controls can act on the text (with
// the reason when one cannot). Bold and italic need a real member face of
// the family: a PDF carries font programs, nothing is slanted or thickened.
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "engines/core/doc_manager.h"
#include "engines/core/pdf_engine_canvas.h"
#include "engines/core/text_edit_state.h"
#include "engines/pdf/pdf_engine.h"
#include "platform/core/main_queue.h"

namespace {

// Text made only of whitespace moves `b` up to `e` and gives an empty string. The casts matter
// because isspace is undefined for negative char values, which UTF-8 bytes can be.
std::string engine_text_trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// Maps 0..1 to 0..255 with rounding, so 0.5 (127.5) gives 128. Negative values become 0; values of
// 1 or more, and NaN through the negated test, become 255, so the cast never sees a number out of
// range.
int engine_text_channel(double c) {
  if (!(c < 1)) return 255;
  return static_cast<int>(std::round(std::max(c, 0.0) * 255));
}

// The face codes the bold and the italic toggles would need.
int engine_text_bold_toggle(bool b, bool i) { return (b ? 0 : 1) + (i ? 2 : 0); }
int engine_text_italic_toggle(bool b, bool i) { return (b ? 1 : 0) + (i ? 0 : 2); }

// Gives both toggles the same reason, for a font whose member faces cannot be looked up.
VXMPdfEngine::FaceAvailability engine_text_unknown(const std::string& family) {
  VXMPdfEngine::FaceAvailability a;
  a.boldWhy = a.italicWhy = VXMPdfEngine::unknown_font_message(family);
  return a;
}

// A toggle is available when the family has the face it would lead to, not the face in use now.
// Bold italic text in a family without an italic-only face therefore loses its bold toggle, and
// the message names "italic" as what is missing.
VXMPdfEngine::FaceAvailability engine_text_from_table(const std::map<int, std::string>& table,
                                                      const std::string& family, bool b, bool i) {
  VXMPdfEngine::FaceAvailability a;
  a.bold = table.count(engine_text_bold_toggle(b, i)) > 0;
  a.italic = table.count(engine_text_italic_toggle(b, i)) > 0;
  // The flags match the toggle codes above: the pressed attribute is flipped and the other kept.
  // If the two went out of step, the reason would name the wrong face.
  if (!a.bold) a.boldWhy = VXMPdfEngine::missing_face_message(family, !b, i);
  if (!a.italic) a.italicWhy = VXMPdfEngine::missing_face_message(family, b, !i);
  return a;
}

// These controls need no face check, on page text or in a box. Bold and italic are settled before
// this is asked, and any other control counts as unavailable.
bool engine_text_settable(const std::string& control) {
  return control == "size" || control == "family" || control == "color";
}

}  // namespace

const char* VXMPdfEngine::text_target_name(PdfTextTarget target) {
  switch (target) {
    case PdfTextTarget::none: return "none";
    case PdfTextTarget::bakedPage: return "bakedPage";
    case PdfTextTarget::boxSession: return "boxSession";
    case PdfTextTarget::freeTextSelected: return "freeTextSelected";
  }
  return "none";
}

// The canvas is a plain pointer obtained through the controller, null when the controller is gone.
// The methods here fetch it for each use and test it instead of keeping it.
VXMPdfEngineCanvas* VXMPdfEngine::canvas() const {
  std::shared_ptr<VXMDocManagerProtocol> controller = gui_delegatex_store.lock();
  return controller ? controller->pdfEngineCanvas() : nullptr;
}

// Without a canvas the message is dropped silently, so callers must not rely on the user having
// seen it.
void VXMPdfEngine::alert(const std::string& title, const std::string& message) const {
  if (VXMPdfEngineCanvas* c = canvas()) c->showUserAlert(title, message);
}

// The tick lives in the shared edit state, not in this engine, and moves at once, in the same
// turn; stepHistory posts its own bump to a later one.
void VXMPdfEngine::bump_text_tick() {
  VXMTextEditState& state = VXMTextEditState::shared();
  state.set_text_sel_tick(state.text_sel_tick() + 1);
}

std::string VXMPdfEngine::rgb_hex(double red, double green, double blue) {
  // Eight bytes hold '#', six digits and the terminator. That fits because each channel is limited
  // to 0..255 and prints as exactly two digits.
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", engine_text_channel(red), engine_text_channel(green),
                engine_text_channel(blue));
  return text;
}

// ---- Targets and faces ------------------------------------------------------------------

VXMPdfEngine::PdfTextTarget VXMPdfEngine::text_target() const {
  std::shared_ptr<VXMPdfEngineCalls> m = model.lock();
  if (!m) return PdfTextTarget::none;
  if (VXMPdfEngineCanvas* c = canvas(); c && c->pdfTextBoxSessionActive()) return PdfTextTarget::boxSession;
  if (m->pdfSelectedAnnotIsTextBox()) return PdfTextTarget::freeTextSelected;
  if (m->hasTextSelection() || m->textCaretIndex() >= 0) return PdfTextTarget::bakedPage;
  return PdfTextTarget::none;
}

// Callers read an empty table as a family this computer cannot supply, and then give the
// unknown-font reason instead of a missing-face one.
const std::map<int, std::string>& VXMPdfEngine::family_faces(const std::string& family) const {
  return faces->familyFaces(family);
}

std::optional<std::string> VXMPdfEngine::face_name(const std::string& family, bool bold, bool italic) const {
  return faces->faceName(family, bold, italic);
}

std::optional<VXMPdfEngine::BoxFace> VXMPdfEngine::box_face(const std::string& name) const {
  return faces->boxFace(name);
}

// Returns the name as stored, without resolving it to an installed family. It is empty when there
// is no model, no active or selected box, or no name in the box; callers substitute Helvetica for
// the lookup but keep the raw name for messages.
std::string VXMPdfEngine::box_font_family() const {
  std::shared_ptr<VXMPdfEngineCalls> m = model.lock();
  if (!m) return {};
  if (VXMPdfEngineCanvas* c = canvas(); c && c->pdfTextBoxSessionActive()) return c->pdfTextBoxFontFamily().value_or("");
  if (m->pdfSelectedAnnotIsTextBox()) {
    std::optional<VXMPdfSelectedTextBox> box = m->selectedTextBoxForEngine();
    return box && box->fontFamily ? *box->fontFamily : std::string();
  }
  return {};
}

// Builds the palette's attributes for a box from the three values it stores. Both mixed flags stay
// false because a box has one font and one size; bold and italic come from the resolved face.
VXMJSON VXMPdfEngine::text_box_attributes(const std::optional<std::string>& family, std::optional<double> size,
                                          const std::optional<std::string>& colour) const {
  VXMJSON d = VXMJSON::object();
  d["isText"] = true;
  d["bold"] = false;
  d["italic"] = false;
  d["sizeMixed"] = false;
  d["familyMixed"] = false;
  const std::string trimmed = engine_text_trim(family.value_or(""));
  if (std::optional<BoxFace> face = box_face(trimmed.empty() ? "Helvetica" : trimmed)) {
    d["family"] = face->family;
    if (!face->psName.empty()) d["psName"] = face->psName;
    if (!face->style.empty()) d["styleName"] = face->style;
    d["bold"] = face->bold;
    d["italic"] = face->italic;
  } else if (!trimmed.empty()) {
    // A name that cannot be resolved is still shown as it stands, with bold and italic left false.
    d["family"] = trimmed;
  }
  // An unknown size or colour leaves its key out instead of sending a made-up value.
  if (size && *size > 0) d["size"] = *size;
  if (colour && !colour->empty()) d["color"] = *colour;
  return d;
}

// The target and its attributes are read in a later main-queue turn, so they describe the text at
// that moment. A non-empty completion is called once on either path; if the engine is gone by
// then, it gets an empty object.
void VXMPdfEngine::js_text_get_attrs_now(std::function<void(const VXMJSON& attributes)> completion) {
  std::weak_ptr<VXMEditorEngine> weak = weak_from_this();
  platform::MainQueue::shared().post([weak, completion = std::move(completion)] {
    auto self = std::dynamic_pointer_cast<VXMPdfEngine>(weak.lock());
    if (!self) {
      if (completion) completion(VXMJSON::object());
      return;
    }
    VXMJSON d = VXMJSON::object();
    std::shared_ptr<VXMPdfEngineCalls> m = self->model.lock();
    switch (self->text_target()) {
      case PdfTextTarget::boxSession:
        if (VXMPdfEngineCanvas* c = self->canvas())
          d = self->text_box_attributes(c->pdfTextBoxFontFamily(), c->pdfTextBoxFontSize(), c->pdfTextBoxColorHex());
        break;
      case PdfTextTarget::freeTextSelected:
        // Without a model or a selected box, the object stays empty, with not even "isText" in it.
        if (std::optional<VXMPdfSelectedTextBox> box = m ? m->selectedTextBoxForEngine() : std::nullopt)
          d = self->text_box_attributes(box->fontFamily, box->sizePt, box->fillHex);
        break;
      // Having no target is also passed to the model, whose own answer fills "isText"; if it has
      // no attributes, the object stays empty.
      case PdfTextTarget::none:
      case PdfTextTarget::bakedPage:
        if (std::optional<VXMPdfTextAttributes> a = m ? m->textSelectionAttributes() : std::nullopt) {
          d["isText"] = a->isText;
          if (!a->fontFamily.empty()) d["family"] = a->fontFamily;
          if (!a->fontPostScriptName.empty()) d["psName"] = a->fontPostScriptName;
          if (!a->fontStyleName.empty()) d["styleName"] = a->fontStyleName;
          d["size"] = a->size;
          d["bold"] = a->bold;
          d["italic"] = a->italic;
          d["sizeMixed"] = a->sizeMixed;
          d["familyMixed"] = a->familyMixed;
          // The fill is converted to the same "#RRGGBB" form that hex_to_rgb reads. Without a fill
          // colour the key is left out.
          if (a->fillRGB) d["color"] = rgb_hex((*a->fillRGB)[0], (*a->fillRGB)[1], (*a->fillRGB)[2]);
        }
        break;
    }
    if (completion) completion(d);
  });
}

// ---- Availability -----------------------------------------------------------------------

VXMPdfEngine::FaceAvailability VXMPdfEngine::page_face_availability() const {
  std::shared_ptr<VXMPdfEngineCalls> m = model.lock();
  std::optional<VXMPdfTextAttributes> a = m ? m->textSelectionAttributes() : std::nullopt;
  if (!a) return engine_text_unknown("");
  const std::string& family = a->fontFamily;
  if (family.empty()) return engine_text_unknown(family);
  const std::map<int, std::string>& table = family_faces(family);
  if (table.empty()) return engine_text_unknown(family);
  return engine_text_from_table(table, family, a->bold, a->italic);
}

VXMPdfEngine::FaceAvailability VXMPdfEngine::box_face_availability() const {
  const std::string family = box_font_family();
  std::optional<BoxFace> face = box_face(family.empty() ? "Helvetica" : family);
  // Nothing was resolved here, so the reason carries the stored name; further down, the resolved
  // family is known and is named instead.
  if (!face || face->family.empty()) return engine_text_unknown(family);
  const std::map<int, std::string>& table = family_faces(face->family);
  if (table.empty()) return engine_text_unknown(face->family);
  return engine_text_from_table(table, face->family, face->bold, face->italic);
}

// The typing session and the selected box are folded into one flag because they share the same
// face check. With neither a box nor page text or a caret, every control is unavailable.
bool VXMPdfEngine::text_attr_available(const std::string& control) const {
  std::shared_ptr<VXMPdfEngineCalls> m = model.lock();
  if (!m) return false;
  VXMPdfEngineCanvas* c = canvas();
  const bool box = (c && c->pdfTextBoxSessionActive()) || m->pdfSelectedAnnotIsTextBox();
  if (!box && !(m->hasTextSelection() || m->textCaretIndex() >= 0)) return false;
  if (control == "bold" || control == "italic") {
    const FaceAvailability a = box ? box_face_availability() : page_face_availability();
    return control == "bold" ? a.bold : a.italic;
  }
  return engine_text_settable(control);
}

// An empty result means the control can be used. A missing target is tested first because
// text_attr_available is false then too, and the reason would otherwise be about the control
// instead of the selection.
std::string VXMPdfEngine::text_attr_unavailable_reason(const std::string& control) const {
  const PdfTextTarget target = text_target();
  if (target == PdfTextTarget::none) return "Select some text, type in a text box, or pick a text box to format it.";
  if (text_attr_available(control)) return {};
  const bool page = target == PdfTextTarget::bakedPage;
  if (control == "bold" || control == "italic") {
    const FaceAvailability a = page ? page_face_availability() : box_face_availability();
    const std::string& why = control == "bold" ? a.boldWhy : a.italicWhy;
    // The face check gives the most exact reason, naming the font and the missing face, so it is
    // preferred; the fixed sentences below serve when it has none.
    if (!why.empty()) return why;
  }
  return page ? page_text_control_reason(control) : box_text_control_reason(control);
}

// The flags describe the face that was looked for, not the current one. Of the four phrases only
// "italic" starts with a vowel, so testing for 'i' is enough to pick "an"; "bold italic" keeps
// "a".
std::string VXMPdfEngine::missing_face_message(const std::string& family, bool bold, bool italic) {
  const std::string phrase = bold && italic ? "bold italic" : bold ? "bold" : italic ? "italic" : "plain";
  const std::string article = phrase[0] == 'i' ? "an" : "a";
  return "\u201c" + family + "\u201d is installed on this computer, but it does not ship " + article + " " + phrase +
         " " + "face. A PDF carries a real font program, so this cannot be faked by slanting or " +
         "thickening the letters \u2014 choose a family that has one.";
}

std::string VXMPdfEngine::unknown_font_message(const std::string& family) {
  // The name lands inside the brackets of the sentence below, so an unnamed font needs wording
  // that reads well there.
  const std::string name = family.empty() ? "the file does not name it" : family;
  return "The page\u2019s own text here is set in a font this computer does not have (" + name +
         "), so there is no matching bold or italic face to re-set it in. Choose a font from the list instead, and "
         "its own bold and italic will be available.";
}

// Picks a fixed sentence by control name. Unlisted controls get the general line at the end, so a
// new control needs its own entry here and in box_text_control_reason to be explained properly.
std::string VXMPdfEngine::page_text_control_reason(const std::string& c) {
  if (c == "family" || c == "bold" || c == "italic")
    return "This build cannot read the fonts installed on this computer, so the page\u2019s own text cannot be re-set "
           "in another one.";
  if (c == "leading" || c == "tracking" || c == "kerning" || c == "hscale" || c == "vscale" || c == "baseline")
    return "A baked PDF page has no paragraph or per-character model to re-flow, so only the size can be changed on "
           "the page\u2019s own text.";
  if (c == "underline" || c == "strike")
    return "A PDF page has no text-decoration state to switch on the page\u2019s own text: an underline or a strikeout "
           "would have to be drawn as new lines under the letters, and their exact place is the font\u2019s business, "
           "not the page\u2019s. Use the Underline / Strikeout mark tools instead \u2014 they draw a real mark you can "
           "move and delete.";
  if (c == "super" || c == "sub")
    return "Raising or lowering the page\u2019s own text would mean re-setting it at another size on a shifted "
           "baseline, and a baked page has no paragraph model to make room for it.";
  if (c == "caps")
    return "Small capitals mean re-encoding the words through a different set of glyphs, which the face the page uses "
           "may not even have.";
  if (c == "align")
    return "The page\u2019s own text is already placed glyph by glyph, so there is no paragraph to re-align. Alignment "
           "applies to a text box you add yourself.";
  return "Only the size can be changed on the page\u2019s own baked text.";
}

std::string VXMPdfEngine::box_text_control_reason(const std::string& c) {
  if (c == "bold" || c == "italic")
    return "A text box is set in one face at a time, and this one cannot be swapped for a bold or italic member.";
  if (c == "underline" || c == "strike")
    return "A text box doesn\u2019t store underline or strikethrough. Add an Underline or Strikeout mark to the text "
           "instead.";
  // Super, sub and caps share one reason with the spacing controls here, because a box stores none
  // of them; page text has separate sentences for them.
  if (c == "leading" || c == "tracking" || c == "kerning" || c == "hscale" || c == "vscale" || c == "baseline" ||
      c == "super" || c == "sub" || c == "caps")
    return "A text box is set in one size and one font; per-character spacing, leading and scripts aren\u2019t stored "
           "in it.";
  if (c == "align") return "A text box keeps the alignment it was created with; it can\u2019t be re-aligned from here yet.";
  return "This can\u2019t be changed on a text box.";
}
