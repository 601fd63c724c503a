/*
 * Serialises a form summary as one JSON object, appending to a single string. form_fields_json
 * writes the flags, then the fields, then two note lists, and places the commas between members
 * itself, since the helpers add none after their output.
 */
#include "models/pdf/form_json.h"

#include <cstdio>
#include <vector>

#include "pdf/forms/form.h"

namespace vxm_pdfforms {

void json_escape_into(std::string& out, std::string_view text) {
  out += '"';
  for (char ch : text) {
    // Where char is signed, bytes from 0x80 up would be negative and wrongly pass the
    // control-character test below.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c < 0x20) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\u%04x", c);
          out += hex;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

namespace {

// The key is written unescaped, so it must hold no quotes, backslashes or control characters.
void boolInto(std::string& out, const char* key, bool value) {
  out += '"';
  out += key;
  out += value ? "\":true" : "\":false";
}

void stringsInto(std::string& out, const char* key, const std::vector<std::string>& texts) {
  out += '"';
  out += key;
  out += "\":[";
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i) out += ',';
    json_escape_into(out, texts[i]);
  }
  out += ']';
}

}  // namespace

std::string form_fields_json(const pdfform::Form& form) {
  std::string out = "{";
  boolInto(out, "acroForm", form.has_fields);
  // Without fields the result is just {"acroForm":false}, so readers must not count on the other
  // keys.
  if (!form.has_fields) return out + "}";
  out += ',';
  boolInto(out, "needAppearances", form.need_appearances);
  out += ',';
  boolInto(out, "xfa", form.has_xfa);
  out += ',';
  boolInto(out, "calcOrder", form.has_calc_order);
  out += ",\"fields\":[";
  for (size_t i = 0; i < form.fields.size(); ++i) {
    const pdfform::Field& f = form.fields[i];
    if (i) out += ',';
    out += "{\"name\":";
    json_escape_into(out, f.name);
    out += ",\"kind\":";
    json_escape_into(out, pdfform::kind_name(static_cast<int32_t>(f.kind)));
    out += ",\"value\":";
    // An absent value and an empty one both come out as "".
    json_escape_into(out, f.has_value ? std::string_view(f.value) : std::string_view());
    out += ',';
    boolInto(out, "fillable", f.fillable);
    out += ",\"refuse\":";
    json_escape_into(out, f.refusal);
    // A field with no widgets reports page 0.
    out += ",\"page\":" + std::to_string(f.widgets.empty() ? 0 : f.widgets.front().page) + "}";
  }
  out += "],";
  stringsInto(out, "notes", form.notes);
  out += ',';
  stringsInto(out, "std14", form.std14_notes);
  return out + "}";
}

}  // namespace vxm_pdfforms
