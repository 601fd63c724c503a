// The PDF engine's text restyles: size, family, bold and italic, and colour,
// each on the road of its target (the text box typed on the canvas, the
// selected text box, or the page's own text). Refusals are one alert on the
// main canvas; the log keeps the model's raw reason.
#include <nlohmann/json.hpp>

#include "engines/core/pdf_engine_canvas.h"
#include "engines/pdf/pdf_engine.h"
#include "engines/pdf/restyle_refusals.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/logger.h"

using tolvendi::ALog;
using tolvendi::tlog_level;

namespace {

// Removes the prefix wherever it occurs, not just at the start, to make the model's reason fit for
// an alert. The search resumes at the spot just erased, so repeats that follow each other also go:
// "pdf: pdf: locked" becomes "locked".
std::string engine_restyle_without_pdf_prefix(std::string text) {
  static const std::string kPrefix = "pdf: ";
  for (size_t at = text.find(kPrefix); at != std::string::npos; at = text.find(kPrefix, at)) text.erase(at, kPrefix.size());
  return text;
}

std::string engine_restyle_phrase(bool bold, bool italic) {
  return bold && italic ? "bold italic" : bold ? "bold" : italic ? "italic" : "plain";
}

// Returns -1 for anything but a hex digit; hex_to_rgb relies on that negative value to reject the
// whole string.
int engine_restyle_hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Accepts exactly six hex digits in either case, with at most one leading '#', and scales each
// pair to 0..1: "#FF8000" gives 1.0, 128/255 (about 0.502) and 0. A short form such as "#FFF"
// leaves three digits and yields no colour, as does a missing string.
std::optional<std::array<double, 3>> VXMPdfEngine::hex_to_rgb(const std::optional<std::string>& hex) {
  if (!hex) return std::nullopt;
  std::string_view s = *hex;
  if (!s.empty() && s.front() == '#') s.remove_prefix(1);
  if (s.size() != 6) return std::nullopt;
  std::array<double, 3> rgb{};
  for (size_t i = 0; i < 3; ++i) {
    const int hi = engine_restyle_hex_digit(s[2 * i]), lo = engine_restyle_hex_digit(s[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    rgb[i] = (hi * 16 + lo) / 255.0;
  }
  return rgb;
}

// Reduces a paint to a hex colour only when it is a DeviceRGB fill with three numeric components;
// [1, 0.5, 0] becomes "#FF8000". Other paints give no value, which apply_paint_request takes as
// the sign to hand the full JSON to the model.
std::optional<std::string> VXMPdfEngine::paint_json_fill_hex(const std::string& paintJSON) {
  // With exceptions switched off, malformed JSON comes back as a discarded value, which is not an
  // object and so fails the next test.
  const VXMJSON j = VXMJSON::parse(paintJSON, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  auto target = j.find("target"), space = j.find("space"), comps = j.find("comps");
  if (target == j.end() || !target->is_string() || *target != "fill") return std::nullopt;
  if (space == j.end() || !space->is_string() || *space != "DeviceRGB") return std::nullopt;
  if (comps == j.end() || !comps->is_array() || comps->size() != 3) return std::nullopt;
  // Each component is checked beforehand because get<double>() throws on a value of another type.
  for (const VXMJSON& c : *comps)
    if (!c.is_number()) return std::nullopt;
  return rgb_hex((*comps)[0].get<double>(), (*comps)[1].get<double>(), (*comps)[2].get<double>());
}

// ---- Size, family and face ---------------------------------------------------------------

void VXMPdfEngine::set_text_size(double points) {
  std::shared_ptr<VXMPdfEngineCalls> m = model.lock();
  // Written as a negated comparison so that NaN is turned away together with zero and negative
  // sizes.
  if (!m || !(points > 0)) return;
  switch (text_target()) {
    // Having no target still goes to the model instead of returning early, so that its result 0
    // can bring up the hint to click into some text.
    case PdfTextTarget::none:
    case PdfTextTarget::bakedPage: {
      std::string reason;
      // The model's code decides what the user sees: 0 shows the hint, 1 only bumps the tick, and
      // 2 logs the raw reason and shows a readable version of it. The tick also moves after a
      // refusal, so the palettes can read the unchanged size back.
      const int64_t result = m->restyleTextSelectionSetSize(true, points, false, 0, 0, 0, &reason);
      if (result == 0) {
        alert("Text size cannot be changed", "Click into some text with the Text tool first, then set its size.");
        bump_text_tick();
      } else if (result == 1) {
        bump_text_tick();
      } else if (result == 2) {
        ALog.generic_log("PDF CO-1286: set text size refused (" + reason + ") \u2014 document unchanged",
                         tlog_level::base);
        alert("Text size cannot be changed here", vxm_pdfrestyle::restyle_refusal_message(reason));
        bump_text_tick();
      }
      break;
    }
    case PdfTextTarget::boxSession:
      // Text still being typed is held by the canvas, so the size is set there and the draft
      // redrawn; the model's restyle call is not used.
      if (VXMPdfEngineCanvas* c = canvas()) {
        c->setPdfTextBoxFontSize(points);
        c->vxm_pdfTextBoxRedrawDraft();
      }
      break;
    case PdfTextTarget::freeTextSelected:
      change_text_box(points, std::nullopt, std::nullopt);
      break;
  }
}

// Checks targets in the same order as text_target: the typing session, then a selected text box,
// then page text or a caret. With none of them the request is dropped without an alert. The family
// may also be a member face name, since set_box_bold_italic sends one through here.
void VXMPdfEngine::set_font_family(const std::string& family) {
  std::shared_ptr<VXMPdfEngineCalls> m = model.lock();
  if (!m) return;
  if (VXMPdfEngineCanvas* c = canvas(); c && c->pdfTextBoxSessionActive()) {
    // The model can veto a family before the draft takes it; the draft then keeps its font and the
    // model's own sentence is shown. An empty family skips the veto and is passed on to the
    // canvas.
    std::optional<std::string> refusal = family.empty() ? std::nullopt : m->textBoxFontRefusalForFamily(family);
    if (refusal) {
      alert("That font can\u2019t be used in a text box", *refusal);
    } else {
      c->setPdfTextBoxFontFamily(family);
      c->vxm_pdfTextBoxRedrawDraft();
    }
    // The tick moves for a refusal as well as for a change. The branches below need no bump here
    // because the methods they call do their own.
    bump_text_tick();
    return;
  }
  if (m->pdfSelectedAnnotIsTextBox()) {
    change_text_box(std::nullopt, family, std::nullopt);
  } else if (m->hasTextSelection() || m->textCaretIndex() >= 0) {
    set_page_text_face(family, "font");
  }
}

// `word` only shapes the log line and the alerts ("font" or "style"); the face alone decides what
// the model sets. Result 2 is a refusal with a reason and 0 shows the hint to click into text; any
// other code goes straight to the tick.
void VXMPdfEngine::set_page_text_face(const std::string& face, const std::string& word) {
  std::shared_ptr<VXMPdfEngineCalls> m = model.lock();
  if (!m || face.empty()) return;
  std::string reason;
  const int64_t result = m->restyleTextSelectionSetFace(face, &reason);
  if (result == 2) {
    ALog.generic_log("PDF: set text " + word + " refused (" + reason + ") \u2014 document unchanged", tlog_level::base);
    alert("The " + word + " of this text cannot be changed here", vxm_pdfrestyle::restyle_refusal_message(reason));
  } else if (result == 0) {
    alert("The " + word + " of this text cannot be changed",
          "Click into some text with the Edit Text tool first, then choose a font for it.");
  }
  bump_text_tick();
}

// The flags are the wanted end state, not toggles: bold=true with italic=false on italic text asks
// for the upright bold face. With no target, the request is logged and nothing else happens.
void VXMPdfEngine::bold_italic_request(bool bold, bool italic) {
  const PdfTextTarget target = text_target();
  ALog.generic_log(std::string("PDF: Bold/Italic asked for bold=") + (bold ? "true" : "false") +
                       " italic=" + (italic ? "true" : "false") + " " + "target=" + text_target_name(target),
                   tlog_level::base);
  if (target == PdfTextTarget::boxSession || target == PdfTextTarget::freeTextSelected) {
    set_box_bold_italic(bold, italic);
  } else if (target == PdfTextTarget::bakedPage) {
    set_page_bold_italic(bold, italic);
  }
}

// Bold and italic are reached by swapping the font: the family's member face for the wanted pair
// is looked up and set by name. A known family without that member and a family with no known
// faces lead to different alerts.
void VXMPdfEngine::set_page_bold_italic(bool bold, bool italic) {
  std::shared_ptr<VXMPdfEngineCalls> m = model.lock();
  if (!m) return;
  std::optional<VXMPdfTextAttributes> attributes = m->textSelectionAttributes();
  // Missing attributes count as an unnamed font and take the unknown-font alert below.
  const std::string family = attributes ? attributes->fontFamily : std::string();
  if (!family.empty() && !family_faces(family).empty()) {
    if (std::optional<std::string> member = face_name(family, bold, italic)) {
      ALog.generic_log("PDF: Bold/Italic re-sets \u201c" + family + "\u201d in \u201c" + *member + "\u201d",
                       tlog_level::base);
      // Returning to plain is worded as a "font" change in any alert, otherwise as a "style"
      // change. The return avoids a second tick, since set_page_text_face bumps it.
      set_page_text_face(*member, bold || italic ? "style" : "font");
      return;
    }
    alert("\u201c" + family + "\u201d has no " + engine_restyle_phrase(bold, italic) + " face",
          missing_face_message(family, bold, italic));
  } else {
    alert(std::string("This text cannot be made ") + (bold || italic ? "bold or italic" : "plain") + " here",
          unknown_font_message(family));
  }
  bump_text_tick();
}

void VXMPdfEngine::set_box_bold_italic(bool bold, bool italic) {
  const std::string family = box_font_family();
  // The stored name can be a member face set by an earlier bold or italic, so it is resolved to
  // its family before the members are looked up. A box without a font name is treated as
  // Helvetica.
  std::optional<BoxFace> face = box_face(family.empty() ? "Helvetica" : family);
  if (face && !face->family.empty() && !family_faces(face->family).empty()) {
    if (std::optional<std::string> member = face_name(face->family, bold, italic)) {
      ALog.generic_log("PDF: text box Bold/Italic re-sets \u201c" + face->family + "\u201d in \u201c" + *member +
                           "\u201d",
                       tlog_level::base);
      // Goes back through set_font_family, which picks the typing session or the selected box
      // again and bumps the tick.
      set_font_family(*member);
      return;
    }
    alert("\u201c" + face->family + "\u201d has no " + engine_restyle_phrase(bold, italic) + " face",
          missing_face_message(face->family, bold, italic));
  } else {
    alert("This text box cannot be made bold or italic", unknown_font_message(family));
  }
  bump_text_tick();
}

// The model's setter takes the whole box, so every property the caller leaves out is refilled from
// the selected box. Setting only the size to 18 sends the old text, family, colours and alignment
// along with it; a property missed here would be lost from the box.
bool VXMPdfEngine::change_text_box(std::optional<double> size, const std::optional<std::string>& family,
                                   const std::optional<std::string>& fill) {
  std::shared_ptr<VXMPdfEngineCalls> m = model.lock();
  if (!m) return false;
  std::optional<VXMPdfSelectedTextBox> box = m->selectedTextBoxForEngine();
  // A box without a valid page, a positive object number or some text is left alone: the result is
  // false, with no alert and no tick.
  if (!box || box->pageIndex < 0 || box->objNum <= 0 || box->text.empty()) return false;
  const double sizePt = size ? *size : box->sizePt.value_or(12);
  const std::string fontFamily = family ? *family : box->fontFamily.value_or("");
  const int64_t align = box->align.value_or(0);
  // A requested fill wins over the box's own. If the chosen string is missing or not a valid
  // colour, the text becomes dark grey (0.1 per channel); an invalid request does not fall back to
  // the box's colour.
  const std::array<double, 3> text = hex_to_rgb(fill ? fill : box->fillHex).value_or(std::array<double, 3>{0.1, 0.1, 0.1});
  const std::optional<std::array<double, 3>> stroke = hex_to_rgb(box->strokeHex);
  // The model call needs border numbers even when there is no border; stroke.has_value() tells it
  // whether they count.
  const std::array<double, 3> border = stroke.value_or(std::array<double, 3>{0, 0, 0});
  std::string refusal;
  const bool ok = m->setTextBoxAtPageIndex(box->pageIndex, box->objNum, box->text, sizePt, text[0], text[1], text[2],
                                           stroke.has_value(), border[0], border[1], border[2], fontFamily, align,
                                           &refusal);
  if (!ok)
    alert("The text box could not be changed",
          engine_restyle_without_pdf_prefix(refusal.empty() ? "the document refused the change" : refusal));
  bump_text_tick();
  return ok;
}

// ---- Colour -------------------------------------------------------------------------------

bool VXMPdfEngine::apply_paint_request(const std::string& paintJSON) {
  // The text box roads take only a hex colour, so they are tried only for a paint that reduces to
  // one. Anything else, such as a stroke or another colour space, goes to apply_paint whatever the
  // target.
  if (std::optional<std::string> hex = paint_json_fill_hex(paintJSON)) {
    switch (text_target()) {
      case PdfTextTarget::boxSession: {
        VXMPdfEngineCanvas* c = canvas();
        if (!c) return false;
        c->setPdfTextBoxColorHex(*hex);
        c->vxm_pdfTextBoxRedrawDraft();
        return true;
      }
      case PdfTextTarget::freeTextSelected:
        return change_text_box(std::nullopt, std::nullopt, hex);
      case PdfTextTarget::none:
      case PdfTextTarget::bakedPage:
        return apply_paint(paintJSON);
    }
  }
  return apply_paint(paintJSON);
}

// Has three outcomes: applied, with the canvas told to repaint; declined without a reason, which
// is a quiet false; and refused with a reason, which is logged, shown and followed by a tick.
bool VXMPdfEngine::apply_paint(const std::string& paintJSON) {
  std::shared_ptr<VXMPdfEngineCalls> m = model.lock();
  if (!m) return false;
  std::string reason;
  if (m->applyPaintToSelectionJSON(paintJSON, &reason)) {
    if (VXMPdfEngineCanvas* c = canvas()) c->pdfObjectRepainted();
    return true;
  }
  if (reason.empty()) return false;
  ALog.generic_log("PDF: paint refused (" + reason + ") \u2014 document unchanged", tlog_level::base);
  alert(vxm_pdfrestyle::paint_refusal_title(reason), vxm_pdfrestyle::restyle_refusal_message(reason));
  bump_text_tick();
  return false;
}

// ---- Entry points ----------------------------------------------------------------------------

void VXMPdfEngine::js_text_set_char_a(const VXMJSON& options, VXMDone done) {
  onMainActor(
      [this, options, done]() mutable {
        // A non-object yields end(), so it takes the same path as an object without the key. Only
        // "family" is read from the options; a missing, non-string or empty value changes nothing,
        // and the command is still answered.
        auto family = options.is_object() ? options.find("family") : options.end();
        if (family != options.end() && family->is_string() && !family->get<std::string>().empty()) {
          const std::string name = family->get<std::string>();
          const PdfTextTarget target = text_target();
          if (target == PdfTextTarget::boxSession || target == PdfTextTarget::freeTextSelected) {
            set_font_family(name);
          } else if (target == PdfTextTarget::bakedPage) {
            set_page_text_face(name, "font");
          }
        }
        answer(std::move(done));
      },
      [done]() { vxm_complete(done); });
}

void VXMPdfEngine::js_set_pdf_text_color_a(const std::string& paint, VXMCompletion<bool> done) {
  // The answer is the paint's own result, so false covers a refusal the user has already been
  // alerted to as well as a quiet decline.
  onMainActor([this, paint, done]() mutable { answer(std::move(done), apply_paint_request(paint)); },
              [done]() {
                if (done) done(VXMResult<bool>(false));
              });
}

namespace {

// Runs a palette request in a later main-queue turn, while the engine lives.
void engine_restyle_later(const std::shared_ptr<VXMEditorEngine>& engine, std::function<void(VXMPdfEngine&)> work) {
  // Held weakly so a queued request does not keep the engine alive. The cast later gives null both
  // for an engine that is gone and for one of another type, and the work is then skipped.
  std::weak_ptr<VXMEditorEngine> weak = engine;
  platform::MainQueue::shared().post([weak, work = std::move(work)] {
    if (auto self = std::dynamic_pointer_cast<VXMPdfEngine>(weak.lock())) work(*self);
  });
}

}  // namespace

// The target is judged when the posted work runs, not at the time of this call, so a selection
// that changes in between decides where the font goes. The family is copied because the caller's
// reference may not last that long.
void VXMPdfEngine::svg_set_font_family(const std::string& family) {
  engine_restyle_later(shared_from_this(), [family](VXMPdfEngine& e) { e.set_font_family(family); });
}

// Zero and negative sizes are not stopped here; set_text_size drops them when the work runs.
void VXMPdfEngine::svg_set_font_size(int64_t points) {
  engine_restyle_later(shared_from_this(), [points](VXMPdfEngine& e) { e.set_text_size(double(points)); });
}

void VXMPdfEngine::svg_set_font_bold_italic(bool bold, bool italic) {
  engine_restyle_later(shared_from_this(), [bold, italic](VXMPdfEngine& e) { e.bold_italic_request(bold, italic); });
}
