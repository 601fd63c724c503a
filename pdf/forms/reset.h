// Push buttons: the one action run is the reset-form action. The fields it
// names (or all, or all but those named) go back to their default values
// (/DV) with fresh appearances in one "Reset Form" step. Combo boxes, signed
// signatures and fields that cannot be written are left and counted.
#pragma once

#include <string_view>

#include "pdf/forms/fill.h"

namespace pdfform {

// Refusals begin "push button: " (the button) or "reset form: field "
// (a field whose writer failed; nothing is then changed).
FillResult push_button(pdfm::Doc& doc, std::string_view name);

}  // namespace pdfform
