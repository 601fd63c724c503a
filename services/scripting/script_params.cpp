/*
 * Reads the parameter declarations out of a script's text and turns entered texts into typed
 * values, which end up as one JSON line after the source. parseScriptParams walks the lines, has
 * declaration strip the comment marker and settles each default by its kind; applyArguments later
 * sends each entered text through coerceParamValue. Parameters and values are tied by position
 * alone: value i belongs to parameter i. Input that cannot be used leads to a skipped line, a
 * default or the unchanged source.
 */
#include "services/scripting/script_params.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "scene/core/node.h"

namespace {

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The result is a view into s, so it must not outlive the text behind it.
std::string_view trim(std::string_view s, bool lines = true) {
  auto blank = [&](char c) { return lines ? is_ws(c) : (c == ' ' || c == '\t'); };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Folds only A to Z, so the locale plays no part and UTF-8 bytes pass through: "É" and "é" stay
// different.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

bool iequal(std::string_view a, std::string_view b) { return lower(a) == lower(b); }

bool is_word(char c) { return std::isalnum((unsigned char)c) || c == '_'; }

// The whole text as a C-locale decimal number; no white space around it.
std::optional<double> read_number(std::string_view s) {
  // Leading white space is refused here because a strtod-style reader skips it; the search for x
  // turns away "0x10".
  if (s.empty() || is_ws(s.front()) || s.find_first_of("xX") != std::string_view::npos) return std::nullopt;
  std::string t(s);
  char* end = nullptr;
  double v = svgscene::c_strtod(t.c_str(), &end);
  // The number must use up the whole text: "12px" stops at the p and gives none.
  if (end != t.c_str() + t.size()) return std::nullopt;
  return v;
}

// "$w1" passes; "1w", "max width" and a name with accented letters do not.
bool identifier(std::string_view k) {
  if (k.empty() || std::isdigit((unsigned char)k[0])) return false;
  for (char c : k)
    if (!(std::isalnum((unsigned char)c) && (unsigned char)c < 128) && c != '_' && c != '$') return false;
  return true;
}

// The declaration body of a line, when the line declares a parameter.
std::optional<std::string_view> declaration(std::string_view line) {
  size_t i = 0;
  auto skip_blank = [&] {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  };
  skip_blank();
  size_t start = i;
  // The marker must be the first thing on the line after blanks, so a declaration that follows
  // code on the same line is not seen.
  if (line.substr(i, 2) == "//") {
    while (i < line.size() && line[i] == '/') ++i;
  } else if (i < line.size() && line[i] == '*') {
    while (i < line.size() && line[i] == '*') ++i;
  } else if (line.substr(i, 2) == "/*") {
    ++i;
    while (i < line.size() && line[i] == '*') ++i;
  }
  if (i == start) return std::nullopt;
  skip_blank();
  if (line.substr(i, 6) != "@param") return std::nullopt;
  i += 6;
  // Keeps longer words such as "@params" or "@param_x" from counting as declarations.
  if (i < line.size() && is_word(line[i])) return std::nullopt;
  skip_blank();
  return line.substr(i);
}

}  // namespace

VXMScriptParamKind paramKind(std::string_view word) {
  std::string w = lower(trim(word, false));
  if (w == "number" || w == "float" || w == "double" || w == "real") return VXMScriptParamKind::number;
  if (w == "integer" || w == "int") return VXMScriptParamKind::integer;
  if (w == "boolean" || w == "bool" || w == "flag" || w == "checkbox") return VXMScriptParamKind::boolean;
  if (w == "choice" || w == "enum" || w == "list" || w == "menu" || w == "popup") return VXMScriptParamKind::choice;
  return VXMScriptParamKind::string;
}

// Empty text is false rather than none, so a cleared boolean field does not fall back to the
// parameter's default.
std::optional<bool> parseBoolText(std::string_view text) {
  std::string t = lower(trim(text));
  if (t == "1" || t == "true" || t == "yes" || t == "y" || t == "on") return true;
  if (t == "0" || t == "false" || t == "no" || t == "n" || t == "off" || t.empty()) return false;
  return std::nullopt;
}

std::vector<VXMScriptParam> parseScriptParams(std::string_view text) {
  std::vector<VXMScriptParam> out;
  size_t pos = 0;
  while (pos <= text.size() && out.size() < kMaxScriptParams) {
    // A "\r\n" ending gives one extra empty line, which declares nothing and does no harm.
    size_t end = text.find_first_of("\n\r", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    auto body = declaration(line);
    if (!body) {
      if (end == text.size()) break;
      continue;
    }
    std::string_view b = *body;
    if (size_t cut = b.find("*/"); cut != std::string_view::npos) b = b.substr(0, cut);
    std::vector<std::string> pieces;
    // Empty pieces are kept so that later ones hold their place: "w||integer" still has its kind
    // third, and the label falls back to "w".
    for (size_t s = 0;;) {
      size_t bar = b.find('|', s);
      pieces.emplace_back(trim(b.substr(s, bar == std::string_view::npos ? std::string_view::npos : bar - s)));
      if (bar == std::string_view::npos) break;
      s = bar + 1;
    }
    auto piece = [&](size_t i) { return i < pieces.size() ? pieces[i] : std::string(); };
    VXMScriptParam p;
    p.key = piece(0);
    bool taken = false;
    for (const VXMScriptParam& q : out) taken = taken || q.key == p.key;
    // The first declaration of a key wins. A refused line takes neither an index nor a place under
    // the limit.
    if (!identifier(p.key) || taken) {
      if (end == text.size()) break;
      continue;
    }
    p.label = piece(1).empty() ? p.key : piece(1);
    p.kind = pieces.size() > 2 ? paramKind(pieces[2]) : VXMScriptParamKind::string;
    p.defaultValue = piece(3);
    std::string extra = piece(4);
    switch (p.kind) {
      case VXMScriptParamKind::number:
      case VXMScriptParamKind::integer:
        if (!extra.empty()) {
          // "0..10" gives the bounds 0 and 10, "..10" only a maximum, and a lone "5" only a
          // minimum.
          size_t dots = extra.find("..");
          if (dots == std::string::npos) {
            p.minValue = read_number(trim(extra, false));
          } else {
            p.minValue = read_number(trim(std::string_view(extra).substr(0, dots), false));
            std::string_view rest = std::string_view(extra).substr(dots + 2);
            p.maxValue = read_number(trim(rest.substr(0, rest.find("..")), false));
          }
        }
        if (p.defaultValue.empty()) p.defaultValue = "0";
        break;
      case VXMScriptParamKind::boolean:
        p.defaultValue = parseBoolText(p.defaultValue).value_or(false) ? "true" : "false";
        break;
      case VXMScriptParamKind::choice: {
        for (size_t s = 0;;) {
          size_t comma = extra.find(',', s);
          std::string_view o = trim(std::string_view(extra).substr(s, comma == std::string::npos ? std::string::npos : comma - s));
          if (!o.empty()) p.options.emplace_back(o);
          if (comma == std::string::npos) break;
          s = comma + 1;
        }
        bool match = false;
        // The default keeps its own spelling here; coerceParamValue later swaps it for the
        // option's.
        for (const std::string& o : p.options) match = match || iequal(o, p.defaultValue);
        if (!p.options.empty() && !match) p.defaultValue = p.options.front();
        break;
      }
      case VXMScriptParamKind::string: break;
    }
    p.index = int(out.size());
    out.push_back(std::move(p));
    if (end == text.size()) break;
  }
  return out;
}

// Falls back in steps: the entered text, then the declared default, then false, 0 or the first
// option.
VXMParamValue coerceParamValue(std::string_view value, const VXMScriptParam& p) {
  std::string t(trim(value));
  switch (p.kind) {
    case VXMScriptParamKind::string: return t;
    case VXMScriptParamKind::boolean:
      return parseBoolText(t).value_or(parseBoolText(p.defaultValue).value_or(false));
    case VXMScriptParamKind::choice: {
      if (p.options.empty()) return t;
      // Returns the option as declared: with "Red, Green", entering "green" gives "Green".
      for (const std::string& o : p.options)
        if (iequal(o, t)) return o;
      for (const std::string& o : p.options)
        if (iequal(o, p.defaultValue)) return o;
      return p.options.front();
    }
    case VXMScriptParamKind::number:
    case VXMScriptParamKind::integer: break;
  }
  // The negated comparisons also catch NaN, which with bounds 0 and 10 becomes 0. If the minimum
  // exceeds the maximum, the maximum wins.
  auto clamp = [&](double x) {
    if (p.minValue && !(x >= *p.minValue)) x = *p.minValue;
    if (p.maxValue && !(x < *p.maxValue)) x = *p.maxValue;
    return x;
  };
  std::string comma = t;
  // A decimal comma is tried only after the plain reading fails: "1,5" becomes 1.5, and "1,000"
  // becomes 1.
  for (char& c : comma)
    if (c == ',') c = '.';
  double x = read_number(t).value_or(read_number(comma).value_or(read_number(p.defaultValue).value_or(0)));
  x = clamp(x);
  if (p.kind == VXMScriptParamKind::number) return x;
  // The upper limit, 2 to the power 63, is excluded because int64_t ends one below it; casting a
  // double outside the range is undefined behaviour.
  auto fits = [](double v) { return std::isfinite(v) && v >= -9223372036854775808.0 && v < 9223372036854775808.0; };
  double r = std::round(x);
  if (!fits(r)) {
    // With no maximum and the default "5", "1e30" survives the clamp but does not fit, so the
    // result is 5.
    std::optional<double> bound = (std::isnan(r) || r < 0) ? p.minValue : p.maxValue;
    double def = std::round(clamp(read_number(p.defaultValue).value_or(0)));
    r = bound && fits(std::round(*bound)) ? std::round(*bound) : fits(def) ? def : 0;
  }
  return int64_t(r);
}

std::string applyArguments(std::string_view source, const std::vector<VXMScriptParam>& params,
                           const std::vector<std::string>& values) {
  std::string src(source);
  if (params.empty() || values.empty()) return src;
  nlohmann::json obj = nlohmann::json::object();
  for (size_t i = 0; i < params.size(); ++i) {
    const VXMScriptParam& p = params[i];
    // A short list of values is filled up with defaults; surplus values are ignored.
    VXMParamValue v = coerceParamValue(i < values.size() ? values[i] : p.defaultValue, p);
    // JSON has no infinity or NaN, and the library would write null in their place.
    if (auto* d = std::get_if<double>(&v); d && !std::isfinite(*d)) return src;
    std::visit([&](const auto& x) { obj[p.key] = x; }, v);
  }
  if (obj.empty()) return src;
  std::string json;
  try {
    // With the replace handler, invalid UTF-8 in a value becomes a replacement character instead
    // of an exception.
    json = obj.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (...) {
    return src;
  }
  for (char& c : json)
    if (c == '\n' || c == '\r') c = ' ';
  // The leading line feed keeps the marker off the script's last line, and its "//" makes the line
  // a comment to JavaScript. A key n with 3 adds //__VXM_JSX_ARGS__:{"n":3}.
  return src + "\n" + std::string(kScriptArgsMarker) + json + "\n";
}

std::optional<double> readParamNumber(std::string_view text) { return read_number(text); }
