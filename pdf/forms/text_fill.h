// Filling text fields: /MaxLen, the value written to /V, and a generated
// normal appearance for every widget (the value drawn in the field's /DA
// font: one line auto-sized, comb cells, or wrapped lines), all as one
// "Fill Form Field" step. Form reset draws text fields with the same
// generator.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/forms/fill.h"

namespace pdfform {

// Fills the text field named `name` with `value` (UTF-8). Refusals begin
// "fill field: "; characters the font cannot show are counted in `dropped`
// and kept in /V.
FillResult set_text(pdfm::Doc& doc, std::string_view name, std::string_view value);

// True when the value's characters (a malformed byte counts as one) fit the
// field's /MaxLen; otherwise false with the reason.
bool check_max_len(const Field& field, std::string_view value, std::string& reason);

// Appends to `step` a minted appearance and a widget override per widget
// with a usable rectangle, then (unless a drawn widget is the field itself)
// the field's override with the new /V. False with the reason; the step
// may then hold changes already and must be dropped whole.
bool add_text_appearance(pdfm::Doc& doc, pdfm::Step& step, const Field& field, std::string_view value,
                         FillResult& result, std::string& reason);
// The same drawing `shown` while /V gets `v_text` (PDF syntax), with more
// keys set and removed where /V is written (a combo box: its option's
// display text drawn, the export value stored, /I with it).
bool add_shown_value_appearance(pdfm::Doc& doc, pdfm::Step& step, const Field& field, std::string_view shown,
                                const std::string& v_text, const std::vector<std::pair<std::string, std::string>>& set_too,
                                const std::vector<std::string>& removed, FillResult& result, std::string& reason);

// What a reader draws for a one-value field (a text field, a combo box)
// that shows `shown` in a w x h widget: the appearance content and the
// /Resources value it names its font in, laid out as readers lay out the
// fields they draw from their values (the text `inset` from the sides of the
// box, a multiline field's lines 1.116 times the size apart, the first that
// far below the inset at the top); the filler's own appearances keep its
// layout. False when the field's /DA font cannot be used.
bool text_value_appearance(pdfm::Doc& doc, const Field& field, std::string_view shown, double w, double h,
                           std::string& content, std::string& resources, double inset = 2);

// The text-state, colour and graphics-state operators of a /DA, written
// again from their tokens: whatever else the string holds (other
// operators, stray tokens, an unterminated string) stays out of generated
// content.
std::string da_operators(std::string_view da);

// A value as a PDF text string in string syntax (PDFDocEncoding when every
// character fits, else UTF-16BE with its byte order mark).
std::string text_string(std::string_view utf8);

}  // namespace pdfform
