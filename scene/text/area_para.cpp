/*
 * Turns the stored paragraph overrides into records and back, and edits single members of a
 * record. Reading goes from Base64 to JSON text, then through a small parser for just the shapes
 * needed here, to one record per paragraph; writing goes the other way. A record's index is its
 * paragraph, so empty records in the middle are kept as null while trailing ones are dropped.
 * Reading and editing have separate key functions because an empty value is skipped by the first
 * and clears the member in the second.
 */
#include "scene/text/area_para.h"

#include <cmath>

#include "scene/core/base64.h"
#include "scene/core/node.h"
#include "scene/text/char_styles.h"

namespace svgscene {
namespace {

// strtod of a value text; 0 without a number. A value that is infinite or
// NaN answers nullopt: it counts as not set.
std::optional<double> finite_number(std::string_view text) {
  // The copy supplies the terminating null that strtod needs and a string_view does not promise.
  std::string s(text);
  double v = c_strtod(s.c_str(), nullptr);
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// A cursor over JSON text that is owned elsewhere and must outlive it. When eat or word fails, i
// has moved past white space at most, so callers can try one alternative after another.
struct Reader {
  std::string_view s;
  size_t i = 0;

  void skip_ws() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  }
  bool eat(char c) {
    skip_ws();
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  bool word(std::string_view w) {
    skip_ws();
    if (s.substr(i, w.size()) != w) return false;
    i += w.size();
    return true;
  }
  bool string(std::string& out) {
    if (!eat('"')) return false;
    out.clear();
    while (i < s.size()) {
      char c = s[i++];
      if (c == '"') return true;
      if (c == '\\') {
        if (i >= s.size()) return false;
        char e = s[i++];
        // Apart from t, n and r an escaped character stands for itself, which covers the quote and
        // the backslash.
        out += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
      } else {
        out += c;
      }
    }
    return false;
  }
  // A member value: a string, null (unset), true "1", false "0" or a number
  // token. Answers false on a syntax error.
  bool value(std::optional<std::string>& out) {
    skip_ws();
    if (i < s.size() && s[i] == '"') {
      std::string str;
      if (!string(str)) return false;
      out = std::move(str);
      return true;
    }
    if (word("null")) {
      out.reset();
      return true;
    }
    if (word("true")) {
      out = "1";
      return true;
    }
    if (word("false")) {
      out = "0";
      return true;
    }
    // Takes a run of characters that numbers are made of without checking its shape; for the
    // numeric keys finite_number later reads as much of it as forms a number.
    size_t b = i;
    while (i < s.size() && (s[i] == '+' || s[i] == '-' || s[i] == '.' || s[i] == 'e' || s[i] == 'E' ||
                            (s[i] >= '0' && s[i] <= '9')))
      ++i;
    if (i == b) return false;
    out = std::string(s.substr(b, i - b));
    return true;
  }
};

// Numbers, true and false arrive here as text too, so a "hy" of true and a "hy" of 1 both give 1.
void apply_read_key(AreaParaOverride& o, const std::string& key, const std::string& v) {
  if (v.empty()) return;
  if (key == "align") {
    o.align = v;
  } else if (key == "il") {
    o.indentLeft = finite_number(v);
  } else if (key == "ir") {
    o.indentRight = finite_number(v);
  } else if (key == "ifi") {
    o.indentFirst = finite_number(v);
  } else if (key == "sb") {
    o.spaceBefore = finite_number(v);
  } else if (key == "sa") {
    o.spaceAfter = finite_number(v);
  } else if (key == "hy") {
    auto n = finite_number(v);
    // Text without a number reads as 0 and a non-finite value as not set; both end as off.
    o.hyphenate = (n && *n != 0) ? 1 : 0;
  } else if (key == "lead") {
    if (v == "auto") {
      o.leadingAuto = true;
    } else {
      o.leading = finite_number(v);
    }
  }
}

void drop_trailing_empty(std::vector<AreaParaOverride>& v) {
  while (!v.empty() && para_override_empty(v.back())) v.pop_back();
}

}  // namespace

bool para_override_empty(const AreaParaOverride& o) {
  return !o.align && !o.indentLeft && !o.indentRight && !o.indentFirst && !o.spaceBefore && !o.spaceAfter &&
         !o.hyphenate && !o.leading && !o.leadingAuto;
}

// All or nothing: a syntax error in a later paragraph answers an empty list, not the paragraphs
// read so far. Parsing stops at the bracket that closes the array.
std::vector<AreaParaOverride> parse_para_overrides(std::string_view value) {
  if (value.empty()) return {};
  bool ok = false;
  std::string json = base64_decode(value, ok);
  if (!ok) return {};
  Reader r{json};
  std::vector<AreaParaOverride> out;
  if (!r.eat('[')) return {};
  if (!r.eat(']')) {
    while (true) {
      AreaParaOverride o;
      if (r.eat('{')) {
        if (!r.eat('}')) {
          while (true) {
            std::string key;
            std::optional<std::string> v;
            if (!r.string(key) || !r.eat(':') || !r.value(v)) return {};
            if (v) apply_read_key(o, key, *v);
            if (r.eat(',')) continue;
            if (r.eat('}')) break;
            return {};
          }
        }
      } else if (!r.word("null")) {
        return {};
      }
      // Reached for null as well, which adds an empty record so that the paragraphs after it keep
      // their index.
      out.push_back(std::move(o));
      if (r.eat(',')) continue;
      if (r.eat(']')) break;
      return {};
    }
  }
  drop_trailing_empty(out);
  return out;
}

// With the records align "r", empty, align "c", empty, the last is cut off and the JSON before
// encoding is [{"align":"r"},null,{"align":"c"}].
std::string serialize_para_overrides(const std::vector<AreaParaOverride>& overrides) {
  size_t n = overrides.size();
  while (n > 0 && para_override_empty(overrides[n - 1])) --n;
  if (n == 0) return "";
  std::string json = "[";
  for (size_t k = 0; k < n; ++k) {
    if (k) json += ',';
    const AreaParaOverride& o = overrides[k];
    if (para_override_empty(o)) {
      json += "null";
      continue;
    }
    json += '{';
    bool first = true;
    auto member = [&](const char* key, const std::string& v) {
      if (!first) json += ',';
      first = false;
      json += '"';
      json += key;
      json += "\":";
      json += v;
    };
    if (o.align) member("align", "\"" + escape_json_string(*o.align) + "\"");
    if (o.indentLeft) member("il", format_6dp(*o.indentLeft));
    if (o.indentRight) member("ir", format_6dp(*o.indentRight));
    if (o.indentFirst) member("ifi", format_6dp(*o.indentFirst));
    if (o.spaceBefore) member("sb", format_6dp(*o.spaceBefore));
    if (o.spaceAfter) member("sa", format_6dp(*o.spaceAfter));
    if (o.hyphenate) member("hy", *o.hyphenate != 0 ? "1" : "0");
    // The one key "lead" stands for two members, so auto wins when a record also holds a number.
    if (o.leadingAuto) {
      member("lead", "\"auto\"");
    } else if (o.leading) {
      member("lead", format_6dp(*o.leading));
    }
    json += '}';
  }
  json += ']';
  return base64_encode(json);
}

// out is written only when the answer is true. Removing an align can leave the last records empty;
// the serializer drops them, which is how out can become "".
bool strip_para_align_overrides(std::string_view value, std::string& out) {
  std::vector<AreaParaOverride> v = parse_para_overrides(value);
  bool any = false;
  for (AreaParaOverride& o : v) {
    if (o.align) {
      o.align.reset();
      any = true;
    }
  }
  if (!any) return false;
  out = serialize_para_overrides(v);
  return true;
}

void apply_para_key(AreaParaOverride& o, std::string_view key, std::string_view value) {
  // A non-finite value clears the member just as an empty one does; the earlier number does not
  // stay.
  auto num = [&](std::optional<double>& f) {
    if (value.empty()) {
      f.reset();
    } else {
      f = finite_number(value);
    }
  };
  if (key == "align") {
    if (value.empty()) {
      o.align.reset();
    } else {
      o.align = std::string(value);
    }
  } else if (key == "il") {
    num(o.indentLeft);
  } else if (key == "ir") {
    num(o.indentRight);
  } else if (key == "ifi") {
    num(o.indentFirst);
  } else if (key == "sb") {
    num(o.spaceBefore);
  } else if (key == "sa") {
    num(o.spaceAfter);
  } else if (key == "hy") {
    if (value.empty()) {
      o.hyphenate.reset();
    } else {
      auto n = finite_number(value);
      // Any finite number but 0 means on, so 0.5 gives 1.
      o.hyphenate = (n && *n != 0) ? 1 : 0;
    }
  } else if (key == "lead") {
    // Both are cleared first so that auto and a number never stand together after this call: a
    // record set to auto and then given 12 keeps only the 12.
    o.leading.reset();
    o.leadingAuto.reset();
    if (value == "auto") {
      o.leadingAuto = true;
    } else if (!value.empty()) {
      o.leading = finite_number(value);
    }
  }
}

}  // namespace svgscene
