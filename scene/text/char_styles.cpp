/*
 * Moves character styles between three forms: the attributes and declarations of a tspan, the key
 * map of one character, and the Base64 JSON of stored spans. Values read from a tspan are
 * normalised on the way in, sizes, shifts and tracking through the shared number formatters, so
 * that equal styles compare equal as text. The JSON side is a small hand-written reader and a
 * matching writer, and recolouring a swatch is a round trip through both. An empty value may sit
 * in a map, and the comparing and writing code passes over it.
 */
#include "scene/text/char_styles.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace svgscene {

namespace {

// Fixed-point text with trailing zeros and point removed (C locale).
std::string fixed_trimmed(double v, int decimals) {
  char buf[64];
  // A number whose fixed form does not fit the buffer comes out as "0".
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  std::string s = r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
  // Zeros are cut only behind a point, so "12.50" becomes "12.5" and "3.00" becomes "3", while the
  // zeros of a whole number such as "100" stay.
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  // A tiny negative value gets here as "-0": -0.0000001 at six decimals prints "-0.000000", which
  // trims to that.
  if (s == "-0") s = "0";
  return s;
}

double round_2dp(double v) { return std::round(v * 100) / 100; }

std::string trim_spaces_tabs(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

// The leading number of text as C strtod reads it; false when none.
bool leading_number(const std::string& s, double& v, size_t& used) {
  char* end = nullptr;
  v = c_strtod(s.c_str(), &end);
  used = static_cast<size_t>(end - s.c_str());
  return used > 0;
}

}  // namespace

// Only the leading number counts and a unit after it is ignored, so " 3.456px" gives "3.46".
std::string normalise_baseline(std::string_view value) {
  std::string t = trim_spaces_tabs(value);
  if (t.empty()) return {};
  if (t == "super" || t == "sub") return t;
  if (t == "baseline" || t == "normal" || t == "0") return "0";
  double v;
  size_t used;
  if (!leading_number(t, v, used)) return {};
  return format_2dp(v);
}

std::string tracking_of(std::string_view value, double fontSize) {
  std::string t = trim_spaces_tabs(value);
  if (t.empty()) return {};
  if (t == "normal" || t == "0") return "0";
  double v;
  size_t used;
  if (!leading_number(t, v, used)) return {};
  std::string_view unit = std::string_view(t).substr(used);
  double thousandths;
  // An em value needs no font size: "0.05em" is 50. Other values are taken as pixels, points being
  // converted first: "1.5pt" at size 20 is 2 px, and 2 / 20 * 1000 = 100.
  if (unit.substr(0, 2) == "em") {
    thousandths = v * 1000;
  } else {
    // Written as a negation so that a NaN size is refused along with zero and negative ones.
    if (!(fontSize > 0)) return {};
    if (unit.substr(0, 2) == "pt") v = v * 4 / 3;
    thousandths = v / fontSize * 1000;
  }
  return format_6dp(round_2dp(thousandths));
}

namespace {

// Text without a leading number gives "0", not an empty string, so an unreadable size still sets
// the key.
std::string font_size_of(std::string_view value) {
  std::string t(value);
  if (t.size() >= 2 && t.compare(t.size() - 2, 2, "px") == 0) t.resize(t.size() - 2);
  char* end = nullptr;
  const double v = c_strtod(t.c_str(), &end);
  return format_2dp(end == t.c_str() ? 0 : v);
}

// Reads "name: value; ..." declarations, names and values trimmed of spaces
// and tabs; stops at the first piece without a colon.
template <class Fn>
void for_each_declaration(std::string_view style, Fn fn) {
  size_t pos = 0;
  while (pos < style.size()) {
    size_t colon = style.find(':', pos);
    if (colon == std::string_view::npos) break;
    // The search starts at the colon, so further colons belong to the value. The last declaration
    // may lack its semicolon and then runs to the end of the text.
    size_t semi = style.find(';', colon);
    std::string name = trim_spaces_tabs(style.substr(pos, colon - pos));
    std::string value = trim_spaces_tabs(
        style.substr(colon + 1, semi == std::string_view::npos ? std::string_view::npos : semi - colon - 1));
    fn(name, value);
    if (semi == std::string_view::npos) break;
    pos = semi + 1;
  }
}

// The JSON reader of the spans format.
class SpanReader {
 public:
  explicit SpanReader(std::string_view t) : t_(t) {}

  // Stops at the first malformed piece and returns false, with the spans read so far still in out;
  // the caller has to discard them.
  bool read(std::vector<CharStyleSpan>& out) {
    if (!eat('[')) return false;
    if (eat(']')) return true;
    for (;;) {
      CharStyleSpan span;
      if (!object(span)) return false;
      // A span without offsets keeps 0 for both and is dropped here as well.
      if (span.start < span.end) out.push_back(std::move(span));
      if (eat(',')) continue;
      return eat(']');
    }
  }

 private:
  void skip() {
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r')) ++i_;
  }
  // Skips white space, then consumes c only if it is next. A failed call leaves any other
  // character in place, which lets callers try one alternative after another.
  bool eat(char c) {
    skip();
    if (i_ < t_.size() && t_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  bool string(std::string& out) {
    if (!eat('"')) return false;
    out.clear();
    while (i_ < t_.size()) {
      char c = t_[i_++];
      if (c == '"') return true;
      if (c == '\\') {
        if (i_ >= t_.size()) return false;
        char e = t_[i_++];
        // Undoes the escapes that escape_json_string writes; the backslash and the quote come back
        // through the last case as themselves.
        out.push_back(e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e);
      } else {
        out.push_back(c);
      }
    }
    return false;
  }
  // Takes a run of digits and minus signs. "-5" reads as 0, and a number too large for long long
  // stops at its maximum, as strtoll does.
  bool integer(uint64_t& out) {
    skip();
    size_t b = i_;
    while (i_ < t_.size() && (t_[i_] == '-' || (t_[i_] >= '0' && t_[i_] <= '9'))) ++i_;
    if (i_ == b) return false;
    std::string digits(t_.substr(b, i_ - b));
    long long v = std::strtoll(digits.c_str(), nullptr, 10);
    out = v < 0 ? 0 : static_cast<uint64_t>(v);
    return true;
  }
  bool style(CharStyle& out) {
    if (!eat('{')) return false;
    if (eat('}')) return true;
    for (;;) {
      std::string k, v;
      if (!string(k) || !eat(':') || !string(v)) return false;
      // Empty values are not stored, so for a repeated key the last non-empty value stands.
      if (!v.empty()) out[k] = v;
      if (eat(',')) continue;
      return eat('}');
    }
  }
  // Members may come in any order, but at least one is required: "{}" fails here, though it is a
  // valid style.
  bool object(CharStyleSpan& span) {
    if (!eat('{')) return false;
    for (;;) {
      std::string name;
      if (!string(name) || !eat(':')) return false;
      bool ok;
      if (name == "s") ok = integer(span.start);
      else if (name == "e") ok = integer(span.end);
      else if (name == "st") ok = style(span.style);
      else {
        // An unknown member is passed over only when its value is a string; any other value fails
        // the whole read.
        std::string skipped;
        ok = string(skipped);
      }
      if (!ok) return false;
      if (eat(',')) continue;
      return eat('}');
    }
  }

  // Only a view: the JSON text must outlive the reader.
  std::string_view t_;
  size_t i_ = 0;
};

}  // namespace

std::string format_2dp(double v) {
  // Rounding comes before printing because to_chars settles exact ties to even: 0.125 would print
  // as "0.12", while this gives "0.13".
  const double r = round_2dp(v);
  if (r == 0 || std::isnan(r)) return "0";
  return fixed_trimmed(r, 2);
}

std::string format_6dp(double v) {
  if (v == 0 || std::isnan(v)) return "0";
  return fixed_trimmed(v, 6);
}



// Must stay the inverse of SpanReader::string: an escape added here needs its counterpart there.
std::string escape_json_string(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string escape_xml_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Runs without a character to escape are copied whole.
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '&' && c != '<' && c != '>') continue;
    out.append(text, run, i - run);
    out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : "&gt;";
    run = i + 1;
  }
  // Writes what follows the last escaped character, or the whole text when there was none. For
  // "a<b" the loop leaves run at 2 and this adds "b".
  out.append(text, run, text.size() - run);
  return out;
}

std::string char_style_signature(const CharStyle& style) {
  std::string out;
  for (const auto& [k, v] : style)
    if (!v.empty()) out += k + "=" + v + ";";
  return out;
}

bool char_style_blank(const CharStyle& style) {
  for (const auto& kv : style)
    if (!kv.second.empty()) return false;
  return true;
}

// Walks both maps in step, which works because both are sorted by key. Empty entries are stepped
// over on each side first, so {fill: "", fs: "12"} equals {fs: "12"}.
bool same_char_style(const CharStyle& a, const CharStyle& b) {
  auto ai = a.begin(), bi = b.begin();
  while (true) {
    while (ai != a.end() && ai->second.empty()) ++ai;
    while (bi != b.end() && bi->second.empty()) ++bi;
    // Equal only if both sides run out together; a key left over on one side makes them differ.
    if (ai == a.end() || bi == b.end()) return ai == a.end() && bi == b.end();
    if (ai->first != bi->first || ai->second != bi->second) return false;
    ++ai;
    ++bi;
  }
}

std::vector<CharStyleSpan> parse_char_style_spans(std::string_view value) {
  std::vector<CharStyleSpan> spans;
  if (value.empty()) return spans;
  bool ok = false;
  const std::string json = base64_decode(value, ok);
  if (!ok) return spans;
  // One bad span voids the whole value, including the spans read before it.
  if (!SpanReader(json).read(spans)) spans.clear();
  return spans;
}

std::string char_style_spans_json(const std::vector<CharStyleSpan>& spans) {
  std::string out = "[";
  for (size_t i = 0; i < spans.size(); ++i) {
    if (i) out += ",";
    out += "{\"s\":" + std::to_string(spans[i].start) + ",\"e\":" + std::to_string(spans[i].end) + ",\"st\":{";
    bool first = true;
    // Only keys in this list are written, so a new style key has to be added there or it is lost
    // on the next save. One red span over three units gives [{"s":0,"e":3,"st":{"fill":"red"}}].
    for (std::string_view key : kCharStyleKeyOrder) {
      auto it = spans[i].style.find(std::string(key));
      if (it == spans[i].style.end() || it->second.empty()) continue;
      if (!first) out += ",";
      first = false;
      out += "\"" + std::string(key) + "\":\"" + escape_json_string(it->second) + "\"";
    }
    out += "}}";
  }
  return out + "]";
}

bool retint_swatch_in_char_styles(std::string_view value, std::string_view swatchId, std::string_view newFill,
                                  std::string& out) {
  if (value.empty() || swatchId.empty() || newFill.empty()) return false;
  std::vector<CharStyleSpan> spans = parse_char_style_spans(value);
  if (spans.empty()) return false;
  bool changed = false;
  for (CharStyleSpan& span : spans) {
    auto sw = span.style.find("fsw");
    if (sw == span.style.end() || sw->second != swatchId) continue;
    // Creates the entry when the span has a swatch but no fill; being empty, it then differs from
    // newFill and counts as a change.
    std::string& fill = span.style["fill"];
    if (fill != newFill) {
      fill = std::string(newFill);
      changed = true;
    }
  }
  // out is left untouched unless a fill really changed.
  if (!changed) return false;
  out = base64_encode(char_style_spans_json(spans));
  return true;
}

bool is_plain_style_tspan(const Node& tspan) {
  static constexpr std::string_view kAttrs[] = {
      "fill",        "style",          "space",       "font-size",      "fill-swatch",
      "font-family", "font-style",     "font-weight", "text-decoration", "baseline-shift",
      "text-transform", "font-variant", "letter-spacing", "font-variation-settings"};
  for (const Attr& a : tspan.attrs) {
    std::string_view ln = local_name(a.name);
    // An id and the model's node number name the span without styling it:
    // a loaded drawing gives both to every tspan, so refusing them would
    // leave no styled run readable once the drawing is open.
    if (ln == "id" || a.name == "data-vxm-nid") continue;
    bool known = false;
    for (std::string_view k : kAttrs) known = known || ln == k;
    if (!known) return false;
  }
  for (const Node& c : tspan.children)
    if (c.is_element()) return false;
  // These are the declarations read_tspan_char_style understands, and the two lists must stay in
  // step: a name accepted here but not read there would lose its styling. A fill is accepted as an
  // attribute only, since the reader does not take it from the style text.
  static constexpr std::string_view kDecls[] = {"font-size",      "font-style",     "font-family",
                                                "font-weight",    "baseline-shift", "text-transform",
                                                "letter-spacing", "font-variant",   "text-decoration",
                                                "font-variation-settings"};
  bool plain = true;
  if (const Attr* st = tspan.find_attr("style")) {
    for_each_declaration(st->value, [&](const std::string& name, const std::string&) {
      if (name.empty()) return;
      bool known = false;
      for (std::string_view k : kDecls) known = known || name == k;
      if (!known) plain = false;
    });
  }
  return plain;
}

// Attributes are read first and style declarations then overwrite them, so a declaration wins and
// the last of several counts. Tracking and sub- or superscript sizes wait until the end because
// both depend on the final font size.
CharStyle read_tspan_char_style(const Node& tspan, double baseSize) {
  CharStyle s;
  auto get = [&](std::string_view name) -> std::string {
    const Attr* a = tspan.find_attr(name);
    return a ? a->value : std::string();
  };
  auto set_if = [&](const char* key, const std::string& v) {
    if (!v.empty()) s[key] = v;
  };
  set_if("fill", get("fill"));
  set_if("fsw", get("fill-swatch"));
  set_if("ff", get("font-family"));
  set_if("fw", get("font-weight"));
  set_if("fi", get("font-style"));
  if (std::string v = get("font-size"); !v.empty()) s["fs"] = font_size_of(v);
  set_if("td", get("text-decoration"));
  set_if("tt", get("text-transform"));
  set_if("fv", get("font-variant"));
  if (std::string v = get("baseline-shift"); !v.empty()) s["bs"] = normalise_baseline(v);
  set_if("vf", get("font-variation-settings"));
  // Kept as raw text for now, since a font-size declaration may still follow the letter-spacing.
  std::string tracking = get("letter-spacing");
  if (const Attr* st = tspan.find_attr("style")) {
    for_each_declaration(st->value, [&](const std::string& name, const std::string& v) {
      if (name.empty() || v.empty()) return;
      if (name == "font-family") s["ff"] = v;
      else if (name == "font-weight") s["fw"] = v;
      else if (name == "font-style") s["fi"] = v;
      else if (name == "font-size") s["fs"] = font_size_of(v);
      else if (name == "font-variant") s["fv"] = v;
      else if (name == "text-transform") s["tt"] = v;
      else if (name == "text-decoration") s["td"] = v;
      else if (name == "baseline-shift") s["bs"] = normalise_baseline(v);
      else if (name == "letter-spacing") tracking = v;
      else if (name == "font-variation-settings") s["vf"] = v;
    });
  }
  // A missing or unreadable size reads as 0, which the callers take as no size.
  auto fsNumber = [&]() {
    auto it = s.find("fs");
    if (it == s.end() || it->second.empty()) return 0.0;
    return c_strtod(it->second.c_str(), nullptr);
  };
  // Has to run before the block below, which replaces or erases "fs": tracking is measured against
  // the size as written on the tspan.
  if (!tracking.empty()) {
    const double f = fsNumber() > 0 ? fsNumber() : baseSize;
    set_if("ts", tracking_of(tracking, f));
  }
  auto bs = s.find("bs");
  if (bs != s.end() && (bs->second == "super" || bs->second == "sub") && fsNumber() > 0) {
    // Sub- and superscripts are drawn at 0.583 of their nominal size; the
    // map keeps the nominal size.
    const double nominal = std::round(fsNumber() / 0.583 * 100) / 100;
    // A superscript of 11.66 has the nominal size 11.66 / 0.583 = 20. In a text of size 20 the key
    // is dropped, as the character has no size of its own; in a text of size 24 it becomes "20".
    // The tolerance absorbs the two-decimal rounding of the written size.
    if (baseSize > 0 && std::fabs(nominal - baseSize) < 0.05) s.erase("fs");
    else s["fs"] = format_2dp(nominal);
  }
  return s;
}

std::string char_style_property(const Node& element, std::string_view name) {
  std::string found;
  if (const Attr* st = element.find_attr("style")) {
    for_each_declaration(st->value, [&](const std::string& n, const std::string& v) {
      // The first non-empty declaration is kept, unlike in read_tspan_char_style, where the last
      // one wins.
      if (found.empty() && n == name && !v.empty()) found = v;
    });
  }
  if (!found.empty()) return found;
  return element.attr(name);
}

}  // namespace svgscene
