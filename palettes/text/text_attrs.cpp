/*
 * Turns the engine's JSON attribute dictionary into a typed value and carries palette changes back
 * to the engine. A read runs from the engine's callback through deliver, which decodes at once and
 * posts the completion to the main queue. A write looks the engine up afresh and starts a
 * main-actor task holding its own copies of the engine pointer and the payload. Paragraph and
 * colour writes also move the shared selection tick, on which subscribed palettes read the
 * attributes again. The style catalogue stands apart from that path and asks the PDF face book.
 */
#include "palettes/text/text_attrs.h"

#include <cctype>

#include <nlohmann/json.hpp>

#include "app/fields/numeric_input.h"
#include "engines/core/editor_engine.h"
#include "engines/core/text_edit_state.h"
#include "engines/pdf/pdf_face_book.h"
#include "platform/core/main_actor.h"
#include "platform/core/main_queue.h"

namespace vxm::palettes {
namespace {

// Null covers both a missing key and a dictionary that is no object, so callers need one test. The
// pointer refers into `attributes` and must not outlive it.
const nlohmann::json* text_attrs_member(const nlohmann::json& attributes, const char* key) {
  if (!attributes.is_object()) return nullptr;
  auto it = attributes.find(key);
  return it == attributes.end() ? nullptr : &*it;
}

std::optional<std::string> text_attrs_string(const nlohmann::json& attributes, const char* key) {
  const nlohmann::json* v = text_attrs_member(attributes, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

bool text_attrs_flag(const nlohmann::json& attributes, const char* key) {
  const nlohmann::json* v = text_attrs_member(attributes, key);
  return v && VXMTextAttrSync::readFlag(*v);
}

// The number itself carries no meaning: setting it makes the state announce a change, which
// textPaletteFollowEditing answers with a reread.
void text_attrs_tick() {
  VXMTextEditState& state = VXMTextEditState::shared();
  state.set_text_sel_tick(state.text_sel_tick() + 1);
}

}  // namespace

VXMTextAttrs VXMTextAttrs::decode(const nlohmann::json& a) {
  VXMTextAttrs t;
  // An empty family is skipped so that "Helvetica" survives, while an empty align or caps below
  // does replace its default.
  if (auto family = text_attrs_string(a, "family"); family && !family->empty()) t.family = *family;
  // The text "14.5" gives 14.5; a Boolean or an unreadable text leaves 12.
  if (const nlohmann::json* size = text_attrs_member(a, "size"))
    if (std::optional<double> v = VXMTextAttrSync::readNumber(*size)) t.size = *v;
  if (auto align = text_attrs_string(a, "align")) t.align = *align;
  if (auto caps = text_attrs_string(a, "caps")) t.caps = *caps;
  if (auto color = text_attrs_string(a, "color"); color && !color->empty()) t.color = *color;
  if (auto v = text_attrs_string(a, "variations")) t.variations = *v;
  if (auto v = text_attrs_string(a, "styleName")) t.styleName = *v;
  if (auto v = text_attrs_string(a, "psName")) t.psName = *v;
  if (auto v = text_attrs_string(a, "sampleText")) t.sampleText = *v;
  t.underline = text_attrs_flag(a, "underline");
  t.strike = text_attrs_flag(a, "strike");
  t.superscript = text_attrs_flag(a, "superscript");
  t.subscript_ = text_attrs_flag(a, "subscript");
  // The mixed flags are read independently of their values: "size" 18 together with "sizeMixed" 1
  // decodes to 18 with the flag set.
  t.underlineMixed = text_attrs_flag(a, "underlineMixed");
  t.strikeMixed = text_attrs_flag(a, "strikeMixed");
  t.scriptMixed = text_attrs_flag(a, "scriptMixed");
  t.capsMixed = text_attrs_flag(a, "capsMixed");
  t.familyMixed = text_attrs_flag(a, "familyMixed");
  t.sizeMixed = text_attrs_flag(a, "sizeMixed");
  t.alignMixed = text_attrs_flag(a, "alignMixed");
  t.bold = text_attrs_flag(a, "bold");
  t.italic = text_attrs_flag(a, "italic");
  t.boldMixed = text_attrs_flag(a, "boldMixed");
  t.italicMixed = text_attrs_flag(a, "italicMixed");
  t.variationsMixed = text_attrs_flag(a, "variationsMixed");
  t.isText = text_attrs_flag(a, "isText");
  return t;
}

std::optional<double> VXMTextAttrSync::readNumber(const nlohmann::json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return parseDoubleCLocale(value.get<std::string>());
  return std::nullopt;
}

bool VXMTextAttrSync::readFlag(const nlohmann::json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  return false;
}

// For example " #FF8000 " is trimmed to FF8000 and gives 1.0, 128/255 (about 0.502) and 0. A blank
// after the "#" stays in the text, makes it seven characters long and so gives black.
std::array<double, 3> VXMTextAttrSync::rgbFromHex(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6) return {0, 0, 0};
  unsigned value = 0;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {0, 0, 0};
    // The digit test above makes this arithmetic valid: "8" adds 8 and "F" adds 15. Six digits
    // fill 24 bits, so the value cannot overflow.
    value = value * 16 + unsigned(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
  }
  return {((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0};
}

std::string VXMTextAttrSync::textFillJSON(std::string_view hex) {
  const std::array<double, 3> rgb = rgbFromHex(hex);
  // The list of pairs becomes a JSON object, while the three bare numbers under "comps" become an
  // array. The dump writes the keys in sorted order, not in the order given here.
  return nlohmann::json{{"target", "fill"}, {"space", "DeviceRGB"}, {"comps", {rgb[0], rgb[1], rgb[2]}}, {"label", "Fill Color"}}
      .dump();
}

void VXMTextAttrSync::deliver(const nlohmann::json& attributes, Completion completion) {
  VXMTextAttrs decoded = VXMTextAttrs::decode(attributes);
  // The post owns the decoded value and the completion, so the engine's dictionary may go away
  // once deliver returns.
  platform::MainQueue::shared().post([decoded = std::move(decoded), completion = std::move(completion)] {
    if (completion) completion(decoded);
  });
}

void VXMTextAttrSync::requestAttributes(Completion completion) const {
  Engine engine = lookup_ ? lookup_() : nullptr;
  // Without an engine the completion is not called at all, so a caller must not wait for it.
  if (!engine) return;
  engine->js_text_get_attrs_now(
      [completion = std::move(completion)](const nlohmann::json& attributes) { deliver(attributes, completion); });
}

void VXMTextAttrSync::applyCharacter(const nlohmann::json& options) const {
  Engine engine = lookup_ ? lookup_() : nullptr;
  if (!engine) return;
  platform::startMainActorTaskNamed(std::nullopt, std::nullopt, [engine, options] { engine->js_text_set_char_a(options, {}); });
}

void VXMTextAttrSync::applyParagraph(const nlohmann::json& options, Completion completion) const {
  Engine engine = lookup_ ? lookup_() : nullptr;
  if (!engine) return;
  // An error of the engine is dropped; the read and the tick follow anyway.
  platform::startMainActorTaskNamed(std::nullopt, std::nullopt, [engine, options] { engine->js_text_set_para_a(options, {}); });
  engine->js_text_get_attrs_now(
      [completion = std::move(completion)](const nlohmann::json& attributes) { deliver(attributes, completion); });
  // The tick moves before this call returns, ahead of the completion, which deliver leaves to a
  // later turn of the queue.
  text_attrs_tick();
}

void VXMTextAttrSync::applyTextFill(std::string_view hex) const {
  Engine engine = lookup_ ? lookup_() : nullptr;
  if (!engine) return;
  // The paint text is built while the task is being created, so the view `hex` need not outlive
  // this call.
  platform::startMainActorTaskNamed(std::nullopt, std::nullopt, [engine, paint = textFillJSON(hex)] {
    engine->js_set_pdf_text_color_a(paint, [](VXMResult<bool>) { text_attrs_tick(); });
  });
}

std::vector<VXMFontStyleCatalog::Member> VXMFontStyleCatalog::members(const std::string& family,
                                                                    const std::string& styleName,
                                                                    const std::string& psName, bool bold,
                                                                    bool italic) {
  std::vector<Member> out;
  for (const VXMPdfFaceBook::Member& m : VXMPdfFaceBook::shared()->members(family))
    out.push_back({m.style, m.psName, m.bold, m.italic});
  // The result is never empty: an unknown family "Foo" with no style or PostScript name gives one
  // member, "Regular" with the PostScript name "Foo".
  if (out.empty())
    out.push_back({styleName.empty() ? std::string("Regular") : styleName, psName.empty() ? family : psName, bold, italic});
  return out;
}

}  // namespace vxm::palettes
