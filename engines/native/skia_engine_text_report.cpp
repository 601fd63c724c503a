// The character and paragraph palettes on a drawing: the text attribute
// report they show (the model's attributes of the selected text overlaid with
// the canvas text editor's reports), the fill of the text edited in place for
// the selection panel, and the character and paragraph options they apply.
// While text is edited in place each option is offered to the canvas text
// editor first; only what it does not take reaches the model.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

#include "engines/core/reporting.h"
#include "engines/native/skia_engine_road.h"
#include "engines/panel/selected_panel.h"
#include "platform/core/main_queue.h"

namespace {

using StringMap = VXMSkiaEngine::StringMap;

const std::string kMixed = " mixed";

// An option read as a number: a JSON number (a flag as 1 or 0), or a text
// that reads whole as a decimal number; none otherwise.
std::optional<double> option_number(const VXMJSON& options, const char* key) {
  auto it = options.find(key);
  if (it == options.end()) return std::nullopt;
  if (it->is_number()) return it->get<double>();
  if (it->is_boolean()) return it->get<bool>() ? 1.0 : 0.0;
  if (it->is_string()) return vxm_decimal_text(it->get<std::string>());
  return std::nullopt;
}

// An option read as a flag: a number other than 0, a flag, or a text other
// than "", "0" and "false"; none for an absent key or another type.
std::optional<bool> option_flag(const VXMJSON& options, const char* key) {
  auto it = options.find(key);
  if (it == options.end()) return std::nullopt;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  if (it->is_string()) {
    const std::string& s = it->get<std::string>();
    return !(s.empty() || s == "0" || s == "false");
  }
  return std::nullopt;
}

std::optional<std::string> option_text(const VXMJSON& options, const char* key) {
  auto it = options.find(key);
  if (it == options.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Whether any number among the options is not finite.
bool any_number_not_finite(const VXMJSON& options) {
  for (const VXMJSON& value : options)
    if (value.is_number_float() && !std::isfinite(value.get<double>())) return true;
  return false;
}

// The report's value for a key; "" when absent (and, with mixedIsEmpty, for " mixed").
std::string report_value(const StringMap& report, const char* key, bool mixedIsEmpty) {
  auto it = report.find(key);
  if (it == report.end()) return std::string();
  if (mixedIsEmpty && it->second == kMixed) return std::string();
  return it->second;
}

std::vector<std::string> blank_pieces(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string piece; in >> piece;) out.push_back(piece);
  return out;
}

// True when the report already holds the key with a true number.
bool report_flag(const VXMJSON& report, const char* key) {
  auto it = report.find(key);
  return it != report.end() && it->is_number() && it->get<double>() != 0;
}

void overlay_char_report(VXMJSON& r, const StringMap& c) {
  auto present = [&](const char* key) { return c.count(key) != 0; };
  auto mixed = [&](const char* key) { return present(key) && c.at(key) == kMixed; };
  auto plain = [&](const char* key) { return present(key) && c.at(key) != kMixed; };
  auto mixed_flag = [&](const char* name, const char* key) { r[name] = mixed(key) || report_flag(r, name) ? 1 : 0; };

  if (plain("ff") && !c.at("ff").empty()) r["family"] = c.at("ff");
  mixed_flag("familyMixed", "ff");
  if (plain("fs"))
    if (std::optional<double> size = vxm_decimal_text(c.at("fs")); size && *size > 0) r["size"] = *size;
  mixed_flag("sizeMixed", "fs");
  if (plain("fw")) r["bold"] = c.at("fw") == "bold" ? 1 : 0;
  mixed_flag("boldMixed", "fw");
  if (plain("fi")) r["italic"] = c.at("fi") == "italic" ? 1 : 0;
  mixed_flag("italicMixed", "fi");
  if (plain("td")) {
    const std::vector<std::string> pieces = blank_pieces(c.at("td"));
    auto has = [&](const char* token) { return std::find(pieces.begin(), pieces.end(), token) != pieces.end(); };
    r["underline"] = has("underline") ? 1 : 0;
    r["strike"] = has("line-through") ? 1 : 0;
  } else if (mixed("td")) {
    r["underlineMixed"] = 1;
    r["strikeMixed"] = 1;
  }
  if (plain("bs")) {
    const std::string& bs = c.at("bs");
    r["superscript"] = bs == "super" ? 1 : 0;
    r["subscript"] = bs == "sub" ? 1 : 0;
    if (std::optional<double> baseline = vxm_decimal_text(bs)) r["baseline"] = *baseline;
  } else if (mixed("bs")) {
    r["scriptMixed"] = 1;
    r["baselineMixed"] = 1;
  }
  if (plain("ts"))
    if (std::optional<double> tracking = vxm_decimal_text(c.at("ts"))) r["tracking"] = *tracking;
  mixed_flag("trackingMixed", "ts");
  if (plain("vf")) r["variations"] = c.at("vf");
  mixed_flag("variationsMixed", "vf");
  if (mixed("tt") || mixed("fv")) {
    r["capsMixed"] = 1;
    return;
  }
  r["caps"] = report_value(c, "tt", false) == "uppercase" ? "all"
              : report_value(c, "fv", false) == "small-caps" ? "small"
                                                              : "none";
}

void overlay_para_report(VXMJSON& r, const StringMap& p) {
  if (auto it = p.find("align"); it != p.end()) {
    if (it->second == kMixed) {
      r["align"] = "";
      r["alignMixed"] = 1;
    } else {
      r["align"] = it->second;
    }
  }
  for (const auto& [key, name] : {std::pair{"il", "indentLeft"}, std::pair{"ir", "indentRight"},
                                  std::pair{"ifi", "indentFirst"}, std::pair{"sb", "spaceBefore"},
                                  std::pair{"sa", "spaceAfter"}}) {
    auto it = p.find(key);
    if (it == p.end() || it->second == kMixed) continue;
    if (std::optional<double> v = vxm_decimal_text(it->second)) r[name] = *v;
  }
  if (auto it = p.find("hy"); it != p.end() && it->second != kMixed) r["hyphenate"] = it->second == "1" ? 1 : 0;
}

// A colour text of a character report as the panel shows it: "none" (any
// case) or "#" and 3, 6 or 8 hex digits ("#" put in front when missing);
// none for anything else (a name or a paint reference).
std::optional<std::string> report_colour(const std::string& value) {
  const size_t first = value.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::nullopt;
  const std::string text = value.substr(first, value.find_last_not_of(" \t\r\n") - first + 1);
  std::string lower = text;
  for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  if (lower == "none") return std::string("none");
  const std::string digits = text.front() == '#' ? text.substr(1) : text;
  if (digits.size() != 3 && digits.size() != 6 && digits.size() != 8) return std::nullopt;
  for (char ch : digits)
    if (!std::isxdigit(static_cast<unsigned char>(ch))) return std::nullopt;
  return "#" + digits;
}

}  // namespace

// ---- the report --------------------------------------------------------------------------------

void VXMSkiaEngine::textAttributeReport(std::function<void(const VXMJSON& report)> completion) {
  const std::optional<std::string> edited = textEditTargetNid ? textEditTargetNid() : std::nullopt;
  const std::string target = edited.value_or(std::string());
  // A lost drawing is not rebuilt for a query.
  VXMStrings nids = model().hasMaster() ? selectionNids() : VXMStrings();
  if (nids.empty() && !target.empty()) nids = {target};
  VXMJSON report = model().masterTextAttrs(nids);
  if (!report.is_object()) report = VXMJSON::object();
  StringMap chars = textEditCharReport ? textEditCharReport() : StringMap();
  if (chars.empty() && target.empty() && !nids.empty()) {
    // Nothing edited in place: the model's character report of the texts.
    const VXMJSON modelChars = model().masterTextCharReport(nids);
    if (modelChars.is_object())
      for (const auto& [key, value] : modelChars.items())
        if (value.is_string()) chars[key] = value.get<std::string>();
  }
  if (!chars.empty()) overlay_char_report(report, chars);
  const StringMap para = textEditParaReport ? textEditParaReport() : StringMap();
  if (!para.empty()) overlay_para_report(report, para);
  if (textEditSampleText)
    if (const std::optional<std::string> sample = textEditSampleText(); sample && !sample->empty())
      report["sampleText"] = *sample;
  if (completion) completion(report);
}

void VXMSkiaEngine::js_text_get_attrs_now(std::function<void(const VXMJSON& attributes)> completion) {
  // Returns at once; the report is built in a later turn of the main queue
  // (an empty object when the engine went away meanwhile, so no caller waits).
  const Life alive = life();
  platform::MainQueue::shared().post([this, alive, completion = std::move(completion)]() {
    const std::shared_ptr<VXMEditorEngine> keep = alive.weak.lock();
    if (alive.gone()) {
      if (completion) completion(VXMJSON::object());
      return;
    }
    textAttributeReport(completion);
  });
}

std::optional<VXMSkiaEngine::EditedTextFill> VXMSkiaEngine::editedTextFill() {
  const std::optional<std::string> target = textEditTargetNid ? textEditTargetNid() : std::nullopt;
  if (!target || target->empty()) return std::nullopt;
  const StringMap chars = textEditCharReport ? textEditCharReport() : StringMap();
  if (auto it = chars.find("fill"); it != chars.end()) {
    if (it->second == kMixed) return EditedTextFill{"mixed", std::nullopt};
    if (std::optional<std::string> colour = report_colour(it->second)) return EditedTextFill{*colour, std::nullopt};
  }
  if (!model().hasMaster()) return std::nullopt;
  const VXMOptString text = model().selectedPanelJSONForNids({*target}, false);
  if (!text) return std::nullopt;
  const std::shared_ptr<const SVGSelectedPanel> panel = SVGSelectedPanel::fromJSONText(*text);
  if (!panel) return std::nullopt;
  if (panel->fill_mixed) return EditedTextFill{"mixed", std::nullopt};
  const std::string fill = panel->fillDisplay();
  if (fill.empty()) return std::nullopt;
  return EditedTextFill{fill, panel->fill_paint};
}

// ---- character and paragraph options ----------------------------------------------------------------

bool VXMSkiaEngine::offerDecorationsToTextEditor(const VXMJSON& options) {
  const std::optional<bool> underline = option_flag(options, "underline"), strike = option_flag(options, "strike");
  const std::optional<bool> super = option_flag(options, "super"), sub = option_flag(options, "sub");
  const std::optional<std::string> caps = option_text(options, "caps");
  if (!underline && !strike && !super && !sub && !caps) return false;
  const StringMap report = textEditCharReport ? textEditCharReport() : StringMap();
  if (report.empty()) return false;
  StringMap style;
  if (underline || strike) {
    const std::string current = report_value(report, "td", true);
    std::vector<std::string> pieces;
    for (std::string& piece : blank_pieces(current))
      if (piece != "none") pieces.push_back(std::move(piece));
    auto toggle = [&](const std::optional<bool>& on, const char* token) {
      if (!on) return;
      if (*on) {
        if (std::find(pieces.begin(), pieces.end(), token) == pieces.end()) pieces.emplace_back(token);
      } else {
        pieces.erase(std::remove(pieces.begin(), pieces.end(), token), pieces.end());
      }
    };
    toggle(underline, "underline");
    toggle(strike, "line-through");
    std::string joined;
    for (const std::string& piece : pieces) joined += (joined.empty() ? "" : " ") + piece;
    if (joined.empty()) joined = "none";
    if (joined != current && (joined != "none" || !current.empty())) style["td"] = joined;
  }
  if (super || sub) {
    const std::string current = report_value(report, "bs", true);
    std::optional<std::string> shift;
    if (super && *super)
      shift = "super";
    else if (sub && *sub)
      shift = "sub";
    else if (current == "super" || current == "sub")
      shift = "0";
    if (shift && *shift != current) style["bs"] = *shift;
  }
  if (caps) {
    const std::string tt = report_value(report, "tt", true), fv = report_value(report, "fv", true);
    if (*caps == "all") {
      if (tt != "uppercase") style["tt"] = "uppercase";
    } else if (!tt.empty() && tt != "none") {
      style["tt"] = "none";
    }
    if (*caps == "small") {
      if (fv != "small-caps") style["fv"] = "small-caps";
    } else if (!fv.empty() && fv != "normal") {
      style["fv"] = "normal";
    }
  }
  if (style.empty()) return true;  // the edited text already looks as asked
  return textEditCharStyle ? textEditCharStyle(style) : false;
}

VXMSkiaEngine::StringMap VXMSkiaEngine::paraStyleForTextEditor(const VXMJSON& options) {
  StringMap style;
  if (!options.is_object()) return style;
  if (std::optional<std::string> align = option_text(options, "align"); align && !align->empty())
    style["align"] = *align;
  for (const auto& [option, key] : {std::pair{"indentLeft", "il"}, std::pair{"indentRight", "ir"},
                                    std::pair{"indentFirst", "ifi"}, std::pair{"spaceBefore", "sb"},
                                    std::pair{"spaceAfter", "sa"}})
    if (std::optional<double> v = option_number(options, option); v && std::isfinite(*v))
      style[key] = vxm_js_number(*v);
  if (auto it = options.find("hyphenate"); it != options.end()) {
    if (it->is_boolean()) style["hy"] = it->get<bool>() ? "1" : "0";
    if (it->is_number()) style["hy"] = it->get<double>() != 0 ? "1" : "0";
  }
  return style;
}

void VXMSkiaEngine::js_text_set_char_a(const VXMJSON& options, VXMDone done) {
  road(std::move(done), [this, options](VXMDone done) {
    // A number that is not finite never reaches the editor or the drawing.
    if (!options.is_object() || any_number_not_finite(options)) return vxm_complete(done);
    VXMJSON o = options;  // the operation's own copy
    if (std::optional<std::string> family = option_text(o, "family"); family && !family->empty()) {
      if (textEditCharStyle && textEditCharStyle({{"ff", *family}})) {
        o.erase("family");
        if (o.empty()) return vxm_complete(done);
      }
    }
    for (const char* key : {"baseline", "tracking"}) {
      const std::optional<double> v = option_number(o, key);
      if (!v) continue;
      const bool taken = std::string_view(key) == "baseline" ? offerBaselineToTextEditor(*v)
                                                             : offerTrackingToTextEditor(*v);
      if (!taken) continue;
      o.erase(key);
      if (o.empty()) return vxm_complete(done);
    }
    if (offerDecorationsToTextEditor(o)) {
      for (const char* key : {"underline", "strike", "super", "sub", "caps"}) o.erase(key);
      if (o.empty()) return vxm_complete(done);
    }
    const VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
    if (!selection.empty() && model().masterSetTextChar(selection, o)) return finishNativeEdit(selection, done);
    editTargetCharOptions(o, [done](VXMResult<bool> taken) {
      if (!taken.ok()) return vxm_fail(done, taken.error());
      if (!taken.value()) reportDeadPath("skia:js_text_set_char_a(_:)");
      vxm_complete(done);
    });
  });
}

void VXMSkiaEngine::js_text_set_para_a(const VXMJSON& options, VXMDone done) {
  road(std::move(done), [this, options](VXMDone done) {
    if (!options.is_object() || any_number_not_finite(options)) return vxm_complete(done);
    const StringMap style = paraStyleForTextEditor(options);
    // Taken by the editor: nothing goes to the model, not even keys the
    // editor's style does not carry.
    if (!style.empty() && textEditParaStyle && textEditParaStyle(style)) return vxm_complete(done);
    const VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
    if (!selection.empty() && model().masterSetTextPara(selection, options))
      return finishNativeEdit(selection, done);
    editTargetParaOptions(options, [this, done](VXMResult<bool> taken) {
      if (!taken.ok()) return vxm_fail(done, taken.error());
      if (!taken.value() && !model().hasMaster())
        reportErrorRemotely("js_text_set_para: no master model", std::nullopt, "VXMSkiaEngine.js_text_set_para_a", std::nullopt,
                            "native-text");
      vxm_complete(done);
    });
  });
}
