// The document's interactive form as compact JSON text for the form tools,
// the document information palette and the automation server: document
// facts, one object per field in the reader's order, the reader's notes.
#pragma once

#include <string>
#include <string_view>

namespace pdfform {
struct Form;
}

namespace vxm_pdfforms {

// Appends text as a JSON string: tab, line feed and carriage return as \t,
// \n, \r; quote and backslash escaped; other bytes below 0x20 as \u00XX
// (lower-case hex); every other byte, 0x7F and multi-byte UTF-8 included,
// unchanged.
void json_escape_into(std::string& out, std::string_view text);

// {"acroForm":false} without a form; otherwise acroForm, needAppearances,
// xfa, calcOrder, fields (name, kind, value, fillable, refuse, page: the
// first widget's page number, 0 without widgets), notes and std14, in that
// order, with no white space.
std::string form_fields_json(const pdfform::Form& form);

}  // namespace vxm_pdfforms
