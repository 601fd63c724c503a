// Checkboxes and radio buttons: checking, unchecking and toggling a box,
// choosing or clearing one button of a radio group. Every widget gets its
// appearance state (/AS); the value goes on the widget that is the field
// itself, else on the field dictionary; a widget without an ON appearance
// but with a usable rectangle gets a pair of drawn appearances (off and on,
// in the colours the renderer drew the box in before: see generate_appearances).
// Form reset sets buttons back through `add_button_state`.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/forms/fill.h"

namespace pdfform {

// The /AS name (with its slash) widget `index` is to show.
using WidgetState = std::function<std::string(size_t index)>;

// "Check Box" / "Uncheck Box". Refusals begin "toggle checkbox: ".
FillResult set_checkbox(pdfm::Doc& doc, std::string_view name, bool checked);
// Checks the box when it reads as unchecked (the first widget with a state
// appearance and a state decides), else unchecks it.
FillResult toggle_checkbox(pdfm::Doc& doc, std::string_view name);
// "Select Radio Button", or "Clear Radio Button" when the chosen button is
// already on (unchanged, with no step, when the group may not be turned
// off). Refusals begin "select radio: ".
FillResult set_radio(pdfm::Doc& doc, std::string_view name, int32_t widget_index);

// The ON state widget `index` uses: its appearance's ON state, else "/0",
// "/1", ... in a radio group, else "/Yes".
std::string on_state_name(const Field& field, size_t index);

// Appends the changes of every widget (its /AS, /V on a widget that is the
// field, drawn appearances where needed) and of the field's /V. False with
// "the field dictionary is unreadable" when /V must go on the field and it
// cannot be read.
bool add_button_state(pdfm::Doc& doc, std::vector<pdfm::Change>& changes, const Field& field,
                      const std::string& value, const WidgetState& state, FillResult& result, std::string& error);

}  // namespace pdfform
