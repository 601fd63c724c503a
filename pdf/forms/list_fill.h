// List boxes: the option row under a point of a widget, and selecting
// options (/V with the export values, /I with the indices) with a drawn
// list appearance that highlights the selected rows, as one "Select List
// Option" step; combo boxes take an option or, when editable, a text. Form
// reset draws list boxes with the same generator.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/forms/fill.h"

namespace pdfform {

// The option index drawn at page height `y` in `widget`, or -1 (not a list,
// no rectangle, no options, above the top edge or below the last row).
int32_t list_row_at(const Field& field, const Widget& widget, double y);

// Selects exactly `selection` (sorted and deduplicated first; empty clears
// the field). Refusals begin "select list option: "; the current selection
// again is ok and unchanged, with no step.
FillResult select_list(pdfm::Doc& doc, std::string_view name, std::vector<int32_t> selection);

// Sets a combo box to one of its options, named by its export value or by
// the text it shows, or (an editable combo box) to any text: /V holds the
// export value (or the text), /I the option's index, and every widget a
// drawn appearance of the text shown, as one "Choose Option" step.
// Refusals begin "choose option: "; the current value again is ok and
// unchanged, with no step.
FillResult choose_combo(pdfm::Doc& doc, std::string_view name, std::string_view value);

// What a reader draws for a list box from its selection alone: the content
// of a w x h widget and the /Resources value naming its /DA font; false when
// the font cannot be used.
bool list_value_appearance(pdfm::Doc& doc, const Field& field, double w, double h, std::string& content,
                           std::string& resources);

// Appends a minted appearance and an override per widget with a usable
// rectangle, then (unless a drawn widget is the field itself) the field's
// override with the new /V and /I. `selection` is sorted, without repeats,
// in range. False with the reason; the step must then be dropped whole.
bool add_list_appearance(pdfm::Doc& doc, pdfm::Step& step, const Field& field, const std::vector<int32_t>& selection,
                         FillResult& result, std::string& reason);

}  // namespace pdfform
