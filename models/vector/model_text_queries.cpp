// Read-only text queries for the palettes, dialogs and menus: the first
// text's size, what kind of text is selected, the type-on-a-path options,
// the text attributes report and the merged character report.
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/vector/model_helpers.h"
#include "models/vector/model_internal.h"
#include "models/vector/skia_model.h"
#include "models/vector/text_targets.h"
#include "scene/core/scene.h"
#include "scene/structure/structure_util.h"
#include "scene/text/text_editor.h"

using svgscene::Node;

namespace {

// The leading number of a value; NaN when it does not start with one.
double leading_number(const std::string& v) { return svgscene::structure::leading_number(v).value_or(std::nan("")); }

// A stored offset along a path of length len: "%" anywhere means a share of
// the length, anything else the leading number.
double path_offset(const std::string& v, double len) {
  // With a length of 200, "25%" gives 200 * 0.25 = 50 and "30" gives 30. A value without a leading
  // number yields NaN, so callers must test the result with isfinite.
  const double n = leading_number(v);
  return v.find('%') != std::string::npos ? len * (n * 0.01) : n;
}

// Looks at direct children only; a textPath nested deeper does not count.
bool has_text_path_child(const Node& n) {
  for (const Node& c : n.children)
    if (c.is_element() && c.name == "textPath") return true;
  return false;
}

double round_hundredth(double v) { return std::round(v * 100) / 100; }

}  // namespace

// Returns 0 for every case without a usable size: no scene, no text, or a first text whose
// font-size is missing, non-finite or not positive. Callers can treat 0 as "unknown".
double VXMSkiaModel::masterFirstTextFontSize(const VXMStrings& nids) {
  if (!_master) return 0;
  return vxm_guarded(0.0, [&] {
    const VXMTextTargets t = vxm_text_targets(*_master, resolve(nids));
    if (!t.any()) return 0.0;
    // as_const selects the const lookup, which keeps the scene's revision unchanged in a query.
    // Indexing texts[0] relies on the any() test just before it.
    const double size = std::as_const(*_master).find(t.texts[0])->attr_num("font-size", 0);
    return std::isfinite(size) && size > 0 ? size : 0.0;
  });
}

bool VXMSkiaModel::masterSelectionIsAreaText(const VXMStrings& nids) {
  if (!_master) return false;
  const svgscene::Scene& scene = *_master;  // a query: the revision stays
  return vxm_guarded(false, [&] {
    const VXMTextTargets t = vxm_text_targets(scene, resolve(nids));
    // The selection must come down to exactly one target that is also a text, so a text selected
    // together with a shape gives false.
    return t.all.size() == 1 && t.texts.size() == 1 && vxm_is_area_text(scene.find(t.texts[0]));
  });
}

bool VXMSkiaModel::masterSelectionIsTextOnPath(const VXMStrings& nids) {
  if (!_master) return false;
  const svgscene::Scene& scene = *_master;  // a query: the revision stays
  return vxm_guarded(false, [&] {
    const VXMTextTargets t = vxm_text_targets(scene, resolve(nids));
    // The same single-target rule as masterSelectionIsAreaText, here with the presence of a
    // textPath child as the test.
    return t.all.size() == 1 && t.texts.size() == 1 && has_text_path_child(*scene.find(t.texts[0]));
  });
}

// Gives null when the selection holds no text on a path. Otherwise each key is present, with
// defaults filled in for attributes that are absent or unreadable, the counterpart of
// masterSetTextOnPathOptions.
nlohmann::json VXMSkiaModel::masterTextOnPathOptions(const VXMStrings& nids) {
  if (!_master) return nullptr;
  return vxm_guarded(nlohmann::json(nullptr), [&]() -> nlohmann::json {
    VXMTextOnPath found;
    if (!vxm_text_on_path_target(*_master, resolve(nids), found)) return nullptr;
    const Node* path = found.path ? std::as_const(*_master).find(found.path) : nullptr;
    const double len = vxm_path_length(path);
    const Node& tp = *std::as_const(*_master).find(found.textPath);
    double start = 0;
    // A percentage is turned into a distance with the path's length, so callers get startOffset in
    // the same unit as pathLength.
    if (const std::string& v = tp.attr("startOffset"); !v.empty()) start = path_offset(v, len);
    if (!std::isfinite(start)) start = 0;
    // The stored name wins. Without it the name is derived from dominant-baseline, which also
    // accepts values the setter does not write, such as "hanging" or "middle", so text from
    // elsewhere still reports a fitting alignment.
    std::string align = tp.attr("data-vxm-tp-align");
    if (align.empty()) {
      const std::string& db = tp.attr("dominant-baseline");
      if (db == "text-before-edge" || db == "hanging") {
        align = "ascender";
      } else if (db == "text-after-edge" || db == "ideographic") {
        align = "descender";
      } else if (db == "central" || db == "middle") {
        align = "center";
      } else {
        align = "baseline";
      }
    }
    double spacing = 0;
    if (const std::string& v = tp.attr("letter-spacing"); !v.empty()) spacing = leading_number(v);
    if (!std::isfinite(spacing)) spacing = 0;
    // -1 stands for "no end set". Since 0 is a valid end, it could not serve as that mark;
    // negative and unreadable values are folded into -1 too.
    double end = -1;
    if (const std::string& v = tp.attr("data-vxm-tp-end"); !v.empty()) end = path_offset(v, len);
    if (!std::isfinite(end) || end < 0) end = -1;
    const std::string& effect = tp.attr("data-vxm-tp-effect");
    return {{"isTextPath", true},
            {"align", align},
            {"flip", tp.attr("data-vxm-tp-flip") == "1"},
            {"startOffset", start},
            {"endOffset", end},
            {"pathLength", len},
            {"spacing", spacing},
            {"effect", effect.empty() ? std::string("telvarin") : effect},
            {"canFlip", path != nullptr}};
  });
}

// Describes the first text and flags where further selected texts differ from it. The report
// starts as a full set of defaults that found values overwrite, so callers can read those keys
// even when there is no scene or no text is selected.
nlohmann::json VXMSkiaModel::masterTextAttrs(const VXMStrings& nids) {
  nlohmann::json r = {
      {"align", "l"},        {"baseline", 0.0},      {"baselineMixed", 0},    {"bold", 0},
      {"boldMixed", 0},      {"caps", "none"},       {"capsMixed", 0},        {"family", "Helvetica"},
      {"familyMixed", 0},    {"hscale", 100.0},      {"hyphenate", 0},        {"indentFirst", 0.0},
      {"indentLeft", 0.0},   {"indentRight", 0.0},   {"isArea", 0},           {"isText", 0},
      {"isTextPath", 0},     {"italic", 0},          {"italicMixed", 0},      {"kerning", "auto"},
      {"leading", "auto"},   {"leadingComputed", 0.0}, {"scriptMixed", 0},    {"size", 24.0},
      {"sizeMixed", 0},      {"spaceAfter", 0.0},    {"spaceBefore", 0.0},    {"strike", 0},
      {"strikeMixed", 0},    {"subscript", 0},       {"superscript", 0},      {"tracking", 0.0},
      {"underline", 0},      {"underlineMixed", 0},  {"variations", ""},      {"variationsMixed", 0},
      {"vscale", 100.0}};
  if (!_master) return r;
  vxm_guarded_void([&] {
    const VXMTextTargets t = vxm_text_targets(*_master, resolve(nids));
    if (!t.any()) return;
    const Node& el = *std::as_const(*_master).find(t.texts[0]);
    r["isText"] = 1;
    std::string sample = svgscene::text_content_of(el);
    // The sample is limited to 512 bytes without splitting a character. UTF-8 continuation bytes
    // have the top bits 10, so the cut moves back until it stands on a character's start. For a
    // three-byte character at bytes 511 to 513, the cut goes from 512 to 511 and the whole
    // character is left out.
    if (sample.size() > 512) {
      size_t cut = 512;
      while (cut > 0 && (static_cast<unsigned char>(sample[cut]) & 0xC0) == 0x80) --cut;
      sample.resize(cut);
    }
    // Stored as JSON text, which must be valid UTF-8.
    if (!sample.empty()) {
      // The trial dump finds bad text here, where it costs only the sample. On failure the
      // sampleText key is simply absent, and the rest of the report goes on.
      try {
        (void)nlohmann::json(sample).dump();  // throws for text that is not UTF-8
        r["sampleText"] = sample;
      } catch (...) {
      }
    }
    // Falls back to the default for a non-finite number as well as for whatever attr_num itself
    // answers with the default.
    auto num = [&](const char* attr, double def) {
      const double v = el.attr_num(attr, def);
      return std::isfinite(v) ? v : def;
    };
    if (const std::string& f = el.attr("font-family"); !f.empty()) r["family"] = f;
    double size = num("font-size", 24);
    if (!std::isfinite(size) || size <= 0) size = 24;
    r["size"] = size;
    r["isArea"] = el.find_attr("data-vxm-area") ? 1 : 0;
    r["isTextPath"] = has_text_path_child(el) ? 1 : 0;
    // Stays empty for automatic leading: no attribute, "auto", an unreadable value or 0. The same
    // optional later decides leadingComputed, so both keys always agree.
    std::optional<double> leading;
    if (const std::string& l = el.attr("data-vxm-leading"); !l.empty() && l != "auto") {
      const double v = leading_number(l);
      if (std::isfinite(v) && v != 0) leading = v;
    }
    if (leading) {
      r["leading"] = *leading;
    } else {
      r["leading"] = "auto";
    }
    r["tracking"] = num("data-vxm-tracking", 0);
    if (const std::string& k = el.attr("data-vxm-kerning"); !k.empty()) r["kerning"] = k;
    r["baseline"] = num("data-vxm-baseline", 0);
    for (const auto& [key, attr] : {std::pair{"hscale", "data-vxm-hscale"}, std::pair{"vscale", "data-vxm-vscale"}}) {
      const double v = num(attr, 100);
      r[key] = std::isfinite(v) && v > 0 ? v : 100.0;
    }
    // The stored alignment wins; otherwise text-anchor is translated, "middle" to "c", "end" to
    // "r" and anything else to "l".
    if (const std::string& a = el.attr("data-vxm-align"); !a.empty()) {
      r["align"] = a;
    } else {
      const std::string& anchor = el.attr("text-anchor");
      r["align"] = anchor == "middle" ? "c" : anchor == "end" ? "r" : "l";
    }
    r["indentLeft"] = num("data-vxm-indent-left", 0);
    r["indentRight"] = num("data-vxm-indent-right", 0);
    r["indentFirst"] = num("data-vxm-indent-first", 0);
    r["spaceBefore"] = num("data-vxm-space-before", 0);
    r["spaceAfter"] = num("data-vxm-space-after", 0);
    const double hy = num("data-vxm-hyphenate", 0);
    // The size check comes before the cast because converting a double outside the integer's range
    // is undefined in C++. 1e18 fits an int64_t, and larger magnitudes report 0. Fractions are cut
    // off, so 0.9 also gives 0.
    r["hyphenate"] = std::isfinite(hy) && std::fabs(hy) < 1e18 ? static_cast<int64_t>(hy) : 0;
    r["bold"] = el.attr("font-weight") == "bold" ? 1 : 0;
    r["italic"] = el.attr("font-style") == "italic" ? 1 : 0;
    if (std::string v = vxm_attr_or_style(el, "font-variation-settings"); !v.empty()) r["variations"] = v;
    // Automatic leading is 1.2 times the size, rounded to hundredths: size 24 gives 28.8. A set
    // leading is passed through unrounded.
    r["leadingComputed"] = leading ? *leading : round_hundredth(size * 1.2);
    if (t.texts.size() > 1) {
      // The comparison uses the first text's raw attributes, not the values reported above. A text
      // without font-size counts as 0 here, so beside one with an explicit 24 it sets sizeMixed,
      // although both would report 24.
      const std::string family = el.attr("font-family");
      const double fs = el.attr_num("font-size", 0);
      const bool bold = el.attr("font-weight") == "bold", italic = el.attr("font-style") == "italic";
      const std::string vars = vxm_attr_or_style(el, "font-variation-settings");
      for (size_t i = 1; i < t.texts.size(); ++i) {
        const Node& o = *std::as_const(*_master).find(t.texts[i]);
        if (o.attr("font-family") != family) r["familyMixed"] = 1;
        const double ofs = o.attr_num("font-size", 0);
        // NaN never equals itself, so two texts whose sizes are both NaN need the extra test to
        // count as equal.
        if (!(ofs == fs || (std::isnan(ofs) && std::isnan(fs)))) r["sizeMixed"] = 1;
        if ((o.attr("font-weight") == "bold") != bold) r["boldMixed"] = 1;
        if ((o.attr("font-style") == "italic") != italic) r["italicMixed"] = 1;
        if (vxm_attr_or_style(o, "font-variation-settings") != vars) r["variationsMixed"] = 1;
      }
    }
  });
  return r;
}

// Merges the summaries of all target texts into one object of strings. It is empty when there is
// no scene or no text.
nlohmann::json VXMSkiaModel::masterTextCharReport(const VXMStrings& nids) {
  nlohmann::json out = nlohmann::json::object();
  if (!_master) return out;
  return vxm_guarded(out, [&] {
    const VXMTextTargets t = vxm_text_targets(*_master, resolve(nids));
    if (!t.any()) return out;
    svgscene::CharStyle result;
    for (size_t i = 0; i < t.texts.size(); ++i) {
      const svgscene::CharStyle report = svgscene::text_char_summary(*std::as_const(*_master).find(t.texts[i]));
      // The first text supplies the keys and starting values. Later texts can only turn a value
      // into the mixed mark, so a key that appears only in a later text is not reported.
      if (i == 0) {
        result = report;
        continue;
      }
      // A key the other text lacks compares as an empty string. Once mixed, a value stays so:
      // sizes "12", "14", "12" become mixed at the second text, and the third cannot restore "12".
      // The mark begins with a blank, which sets it apart from a plain "mixed".
      for (auto& [key, value] : result) {
        auto it = report.find(key);
        const std::string other = it == report.end() ? std::string() : it->second;
        if (value != " mixed" && value != other) value = " mixed";
      }
    }
    for (const auto& [key, value] : result) {
      // Each pair is tried on its own, so a key or value that is not valid UTF-8 drops only that
      // entry and the object returned can still be written as JSON.
      try {
        nlohmann::json pair = {key, value};
        (void)pair.dump();  // throws for text that is not UTF-8
        out[key] = value;
      } catch (...) {
      }
    }
    return out;
  });
}
