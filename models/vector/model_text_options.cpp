// The character and paragraph palettes' options on whole text elements, each
// one step ("Text character", "Text paragraph"); a key that is missing or of
// the wrong kind leaves its setting alone.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/vector/model_helpers.h"
#include "models/vector/model_internal.h"
#include "models/vector/run_overrides.h"
#include "models/vector/skia_model.h"
#include "models/vector/text_shared.h"
#include "models/vector/text_targets.h"
#include "scene/core/scene.h"
#include "scene/geometry/numfmt.h"
#include "scene/paint/appearance.h"

namespace {

using Json = nlohmann::json;

// The result is empty when the key is absent or holds another kind, so a caller can tell "not
// given" from a real zero. Integers and fractions both pass as double. Numeric strings such as
// "12" and booleans do not count as numbers here.
std::optional<double> opt_number(const Json& opts, const char* key) {
  auto it = opts.find(key);
  if (it == opts.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// The string counterpart of opt_number. An empty string is a value like any other and comes back
// set, so each caller decides what empty means.
std::optional<std::string> opt_string(const Json& opts, const char* key) {
  auto it = opts.find(key);
  if (it == opts.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// An on/off flag: a number (or boolean) by its truth, a string off for "",
// "0" and "false" and on otherwise.
std::optional<bool> opt_flag(const Json& opts, const char* key) {
  // Three outcomes matter: on, off and not given. Null, arrays and objects fall through to the
  // last return and count as not given. The string test is exact, so "False" or " 0" reads as on.
  auto it = opts.find(key);
  if (it == opts.end()) return std::nullopt;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  if (it->is_string()) {
    const std::string& s = it->get_ref<const std::string&>();
    return !(s.empty() || s == "0" || s == "false");
  }
  return std::nullopt;
}

double finite_or_zero(double v) { return std::isfinite(v) ? v : 0; }

// Blank- and tab-separated tokens, "none" and repeats dropped.
std::vector<std::string> split_tokens(const std::string& value) {
  // The result keeps the order of first appearance. For "underline  none underline" the loop
  // yields just "underline": the second token is skipped as "none", the third as a repeat.
  std::vector<std::string> out;
  size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    // Here i sits on a token start or at the end of the value. With trailing blanks j stays equal
    // to i, nothing is added and the outer loop ends.
    size_t j = i;
    while (j < value.size() && value[j] != ' ' && value[j] != '\t') ++j;
    if (j > i) {
      std::string tok = value.substr(i, j - i);
      if (tok != "none" && std::find(out.begin(), out.end(), tok) == out.end()) out.push_back(std::move(tok));
    }
    i = j;
  }
  return out;
}

// Only the named token changes; the others keep their place, so switching underline leaves a
// line-through or overline alone. Erasing one match is enough because split_tokens has already
// dropped repeats.
void toggle_token(std::vector<std::string>& tokens, const std::string& token, bool on) {
  auto it = std::find(tokens.begin(), tokens.end(), token);
  if (on && it == tokens.end()) tokens.push_back(token);
  if (!on && it != tokens.end()) tokens.erase(it);
}

// An attribute without any value is expressed as nullopt, not as an empty string. Turning off the
// last decoration thus gives nullopt.
std::optional<std::string> or_removed(const std::string& v) {
  return v.empty() ? std::nullopt : std::optional<std::string>(v);
}

// The parsed form of the options, read once and then applied to every target text. An empty field
// means the caller did not mention that setting, which differs from a flag that is set to false:
// the first leaves the text as it is, the second switches something off.
struct CharOptions {
  std::optional<std::string> family, leading, kerning;
  // "font-weight" and "font-style", written together in the one step.
  std::optional<std::string> weight, style;
  std::optional<double> tracking, baseline, hscale, vscale;
  std::optional<bool> underline, strike, super, sub;
  std::optional<std::string> caps;

  explicit CharOptions(const Json& opts) {
    family = opt_string(opts, "family");
    weight = opt_string(opts, "weight");
    style = opt_string(opts, "style");
    // Leading takes two kinds of value under one key: the word "auto" or a number. A key holds one
    // kind, so at most one of these two lines takes effect, and any other string leaves leading
    // unset.
    if (auto s = opt_string(opts, "leading"); s && *s == "auto") leading = "auto";
    if (auto n = opt_number(opts, "leading")) leading = svgscene::fmt_g(finite_or_zero(*n));
    if (auto n = opt_number(opts, "tracking")) tracking = finite_or_zero(*n);
    // Any string other than "off" is stored as "auto", so the attribute receives one of two words
    // whatever the caller sends.
    if (auto s = opt_string(opts, "kerning")) kerning = *s == "off" ? "off" : "auto";
    if (auto n = opt_number(opts, "baseline")) baseline = finite_or_zero(*n);
    // A scale must be finite and above zero. A bad one is ignored, unlike tracking or baseline,
    // where a non-finite number becomes 0, since 0 is a usable value there but not for a scale.
    if (auto n = opt_number(opts, "hscale"); n && std::isfinite(*n) && *n > 0) hscale = *n;
    if (auto n = opt_number(opts, "vscale"); n && std::isfinite(*n) && *n > 0) vscale = *n;
    underline = opt_flag(opts, "underline");
    strike = opt_flag(opts, "strike");
    super = opt_flag(opts, "super");
    sub = opt_flag(opts, "sub");
    caps = opt_string(opts, "caps");
  }
};

// A scale of 100 percent is the default that masterTextAttrs assumes when the attribute is absent,
// so it is stored as no value. The small tolerance lets a computed 100.0000000001 count as 100,
// while 100.5 is written as "100.5".
std::optional<std::string> scale_value(double percent) {
  if (std::fabs(percent - 100) <= 1e-9) return std::nullopt;
  return svgscene::fmt_g(percent);
}

// Works inside the caller's transaction and neither begins nor commits one. Settings that simply
// replace a value are written first; decoration, script and caps follow because they depend on
// what the element already has.
void apply_char_options(svgscene::Transaction& tx, const svgscene::Scene& scene, uint64_t nid, const CharOptions& o) {
  if (o.family) tx.set_attr(nid, "font-family", *o.family);
  if (o.weight) svgscene::set_attr_strip_style(tx, nid, "font-weight", *o.weight);
  if (o.style) svgscene::set_attr_strip_style(tx, nid, "font-style", *o.style);
  if (o.leading) tx.set_attr(nid, "data-vxm-leading", *o.leading);
  if (o.tracking) {
    // Tracking is kept twice: the raw number, which masterTextAttrs reads back, and
    // letter-spacing, counted in thousandths of an em. A tracking of 50 gives "50" and "0.05em".
    // Both must be written together or the report and the drawn text would disagree.
    tx.set_attr(nid, "data-vxm-tracking", svgscene::fmt_g(*o.tracking));
    tx.set_attr(nid, "letter-spacing", svgscene::fmt_g(*o.tracking / 1000) + "em");
  }
  if (o.kerning) tx.set_attr(nid, "data-vxm-kerning", *o.kerning);
  if (o.baseline) tx.set_attr(nid, "data-vxm-baseline", svgscene::fmt_g(*o.baseline));
  if (o.hscale) tx.set_attr(nid, "data-vxm-hscale", scale_value(*o.hscale));
  if (o.vscale) tx.set_attr(nid, "data-vxm-vscale", scale_value(*o.vscale));
  // Everything below reads the element's current values, so the node lookup is skipped when none
  // of these options is given.
  if (!o.underline && !o.strike && !o.super && !o.sub && !o.caps) return;
  const svgscene::Node* el = std::as_const(scene).find(nid);
  if (!el) return;
  if (o.underline || o.strike) {
    // text-decoration is one list shared by underline and strike. The present tokens are read, one
    // or both are toggled, and the list is joined again with single blanks. With "overline"
    // present and underline on, the result is "overline underline".
    std::vector<std::string> tokens = split_tokens(vxm_style_or_attr(*el, "text-decoration"));
    if (o.underline) toggle_token(tokens, "underline", *o.underline);
    if (o.strike) toggle_token(tokens, "line-through", *o.strike);
    std::string joined;
    for (const std::string& t : tokens) joined += (joined.empty() ? "" : " ") + t;
    svgscene::set_attr_strip_style(tx, nid, "text-decoration", or_removed(joined));
    // The element is fetched again after the write, so the reads below do not lean on a pointer
    // obtained before the change.
    el = scene.find(nid);
  }
  if (o.super || o.sub) {
    const std::string current = vxm_style_or_attr(*el, "baseline-shift");
    // Two levels of optional: the outer one says whether to write at all, the inner one holds the
    // value or, when empty, none. When both flags are on, super wins because it is tested first.
    // With neither on, only an existing "sub" or "super" is cleared, so a numeric baseline-shift
    // stays.
    std::optional<std::optional<std::string>> write;
    if (o.super && *o.super) {
      write = std::optional<std::string>("super");
    } else if (o.sub && *o.sub) {
      write = std::optional<std::string>("sub");
    } else if (current == "sub" || current == "super") {
      write = std::optional<std::string>();
    }
    if (write) {
      // Lines are direct tspan children that carry their own x or y; other tspans are left out.
      // Their ids are gathered before the first write so that the loop over children is finished
      // by the time nodes change.
      std::vector<uint64_t> lines;
      for (const svgscene::Node& c : el->children)
        if (c.is_element() && svgscene::local_name(c.name) == "tspan" && (c.find_attr("x") || c.find_attr("y")))
          lines.push_back(c.nid);
      svgscene::set_attr_strip_style(tx, nid, "baseline-shift", *write);
      for (uint64_t line : lines) svgscene::set_attr_strip_style(tx, line, "baseline-shift", *write);
      el = scene.find(nid);
    }
  }
  if (o.caps) {
    // Both values are read before either is written. "all" sets uppercase and clears a
    // font-variant, "small" sets small-caps and clears a text-transform, and any other string,
    // such as "none", clears both. Clearing happens only where a value exists, which avoids
    // pointless writes.
    const std::string transform = vxm_style_or_attr(*el, "text-transform");
    const std::string variant = vxm_style_or_attr(*el, "font-variant");
    if (*o.caps == "all") {
      svgscene::set_attr_strip_style(tx, nid, "text-transform", std::string("uppercase"));
    } else if (!transform.empty()) {
      svgscene::set_attr_strip_style(tx, nid, "text-transform", std::nullopt);
    }
    if (*o.caps == "small") {
      svgscene::set_attr_strip_style(tx, nid, "font-variant", std::string("small-caps"));
    } else if (!variant.empty()) {
      svgscene::set_attr_strip_style(tx, nid, "font-variant", std::nullopt);
    }
  }
}

}  // namespace

// Returns false when there is no scene, the options are not a non-empty object, or no text is
// targeted. True means the step was run, not that a value changed: options holding only unknown
// keys also give true.
bool VXMSkiaModel::masterSetTextChar(const VXMStrings& nids, const nlohmann::json& opts) {
  if (!_master || !opts.is_object() || opts.empty()) return false;
  return vxm_guarded(false, [&] {
    svgscene::Scene& scene = *_master;
    const VXMTextTargets t = vxm_text_targets(scene, resolve(nids));
    if (!t.any()) return false;
    // The preview is dropped only once a target is certain, so a call that returns false above
    // leaves it in place, and before the transaction starts.
    dropPreview();
    const CharOptions o(opts);
    svgscene::Transaction tx = scene.begin("Text character");
    // Names the properties whose values on single characters must give way to the new whole-text
    // value. Underline and strike share one key because they share one attribute, and caps needs
    // two because it touches two. Leading, kerning, baseline and the scales add no key.
    std::vector<std::string> keys;
    if (o.family) keys.push_back("ff");
    if (o.weight) keys.push_back("fw");
    if (o.style) keys.push_back("fi");
    if (o.tracking) keys.push_back("ts");
    if (o.underline || o.strike) keys.push_back("td");
    if (o.super || o.sub) keys.push_back("bs");
    if (o.caps) {
      keys.push_back("tt");
      keys.push_back("fv");
    }
    // The characters' own values go first: the script is also written on
    // the lines, which clearing it from every tspan afterwards would undo.
    vxm_clear_run_overrides(scene, tx, t.texts, keys);
    for (uint64_t nid : t.texts) apply_char_options(tx, scene, nid, o);
    // Relayout runs only if something was recorded and an option from this list was given;
    // underline, strike, script or caps alone do not trigger it. It uses the same transaction, so
    // the new positions belong to the same undo step as the settings.
    if (!tx.changes().empty() &&
        (o.kerning || o.leading || o.family || o.weight || o.style || o.tracking || o.baseline || o.hscale))
      vxm_relayout_texts(scene, tx, t.texts);
    scene.commit(tx);
    return true;
  });
}

bool VXMSkiaModel::masterSetTextPara(const VXMStrings& nids, const nlohmann::json& opts) {
  if (!_master || !opts.is_object() || opts.empty()) return false;
  return vxm_guarded(false, [&] {
    svgscene::Scene& scene = *_master;
    const VXMTextTargets t = vxm_text_targets(scene, resolve(nids));
    if (!t.any()) return false;
    dropPreview();
    // Pairs each numeric option with the attribute that stores it; masterTextAttrs reads the same
    // attributes. A further numeric paragraph setting needs a row here and a line there.
    static constexpr std::pair<const char*, const char*> kNumbers[] = {
        {"indentLeft", "data-vxm-indent-left"},   {"indentRight", "data-vxm-indent-right"},
        {"indentFirst", "data-vxm-indent-first"}, {"spaceBefore", "data-vxm-space-before"},
        {"spaceAfter", "data-vxm-space-after"}};
    const std::optional<std::string> align = opt_string(opts, "align");
    // Values are parsed and formatted once, then written to each text. An indentLeft of 12.5
    // becomes the pair data-vxm-indent-left and "12.5"; a non-finite number becomes "0".
    std::vector<std::pair<const char*, std::string>> sets;
    for (const auto& [key, attr] : kNumbers)
      if (auto n = opt_number(opts, key)) sets.emplace_back(attr, svgscene::fmt_g(finite_or_zero(*n)));
    // Unlike opt_flag, this accepts only numbers and booleans, so a string leaves hyphenation
    // alone. Off is stored as "0" instead of dropping the attribute.
    if (auto it = opts.find("hyphenate"); it != opts.end() && (it->is_number() || it->is_boolean()))
      sets.emplace_back("data-vxm-hyphenate", (it->is_boolean() ? it->get<bool>() : it->get<double>() != 0) ? "1" : "0");
    svgscene::Transaction tx = scene.begin("Text paragraph");
    if (align) vxm_apply_para_align(tx, scene, t.texts, *align);
    for (uint64_t nid : t.texts)
      for (const auto& [attr, value] : sets) tx.set_attr(nid, attr, value);
    // Runs after all texts have their new values and before the commit, so layout sees the final
    // settings and lands in the same step.
    if (!tx.changes().empty() && (align || !sets.empty())) vxm_relayout_texts(scene, tx, t.texts);
    scene.commit(tx);
    return true;
  });
}

// Works on the one textPath that vxm_text_on_path_target finds, and returns false without touching
// anything when there is none. Values equal to the default are stored by dropping the attribute,
// and masterTextOnPathOptions supplies that default when it reads them.
bool VXMSkiaModel::masterSetTextOnPathOptions(const VXMStrings& nids, const nlohmann::json& opts) {
  if (!_master || !opts.is_object() || opts.empty()) return false;
  return vxm_guarded(false, [&] {
    svgscene::Scene& scene = *_master;
    VXMTextOnPath found;
    if (!vxm_text_on_path_target(scene, resolve(nids), found)) return false;
    const svgscene::Node* path = found.path ? scene.find(found.path) : nullptr;
    const double len = vxm_path_length(path);
    const uint64_t tp = found.textPath;
    // Offsets are rounded to two decimals before formatting: 12.346 is stored as "12.35".
    auto hundredth = [](double v) { return svgscene::fmt_g(std::round(v * 100) / 100); };
    // The caller may name the undo step; a missing or empty label falls back to the fixed one.
    std::string label = opt_string(opts, "label").value_or("");
    if (label.empty()) label = "Type on a Path Options";
    dropPreview();
    svgscene::Transaction tx = scene.begin(label);
    if (auto start = opt_number(opts, "startOffset")) {
      auto it = opts.find("allowOverhang");
      const bool overhang = it != opts.end() && (it->is_boolean() ? it->get<bool>()
                                                                   : it->is_number() && it->get<double>() != 0);
      // On a path of length 200, a start of 250 becomes 200 and -5 becomes 0. With allowOverhang
      // -5 is kept, but the upper limit still holds. When the length is 0 the upper limit is not
      // applied.
      double s = *start;
      if (!std::isfinite(s) || (s < 0 && !overhang)) s = 0;
      if (len > 0 && s > len) s = len;
      tx.set_attr(tp, "startOffset", s == 0 ? std::nullopt : std::optional<std::string>(hundredth(s)));
    }
    if (auto end = opt_number(opts, "endOffset")) {
      const double e = *end;
      // The end is kept only inside the path: on a length of 200, 150 is stored, while 200 or -1
      // drops the attribute, which reads back as -1. With a length of 0 any finite end from 0
      // upwards is kept.
      const bool keep = std::isfinite(e) && e >= 0 && (len == 0 || e < len);
      tx.set_attr(tp, "data-vxm-tp-end", keep ? std::optional<std::string>(hundredth(e)) : std::nullopt);
    }
    // Flip is honoured only when the text refers to a path found in the scene, the same condition
    // the query reports as canFlip.
    if (auto it = opts.find("flip"); path && it != opts.end() && (it->is_number() || it->is_boolean())) {
      const bool flip = it->is_boolean() ? it->get<bool>() : it->get<double>() != 0;
      tx.set_attr(tp, "data-vxm-tp-flip", flip ? std::optional<std::string>("1") : std::nullopt);
    }
    if (auto align = opt_string(opts, "align")) {
      // Three names map to a dominant-baseline. Any other string, "baseline" included, leaves this
      // empty, and then both attributes are dropped together so that they cannot contradict each
      // other.
      std::optional<std::string> baseline;
      if (*align == "ascender") baseline = "text-before-edge";
      if (*align == "descender") baseline = "text-after-edge";
      if (*align == "center") baseline = "central";
      tx.set_attr(tp, "dominant-baseline", baseline);
      tx.set_attr(tp, "data-vxm-tp-align", baseline ? align : std::nullopt);
    }
    if (auto spacing = opt_number(opts, "spacing")) {
      const double v = finite_or_zero(*spacing);
      tx.set_attr(tp, "letter-spacing", v == 0 ? std::nullopt : std::optional<std::string>(svgscene::fmt_g(v)));
    }
    if (auto effect = opt_string(opts, "effect"))
      tx.set_attr(tp, "data-vxm-tp-effect",
                  effect->empty() || *effect == "telvarin" ? std::nullopt : effect);
    scene.commit(tx);
    return true;
  });
}
