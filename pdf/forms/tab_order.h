// The order the tab key visits the fields of one page (all but the
// read-only ones): by rows (/Tabs /R), by columns (/Tabs /C) or in /Annots
// order (anything else).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/forms/form.h"

namespace pdfform {

struct TabEntry {
    const Field* field = nullptr;
    // The first usable widget of the field on the page.
    const Widget* widget = nullptr;
    // Position in the page's /Annots; kNotInAnnots when not listed there.
    int32_t position = 0;
};

inline constexpr int32_t kNotInAnnots = 0x100000;

// Full names of the page's fields that are not read-only, in tab order,
// each once; empty
// for a page number (1-based, among the live pages) out of range.
std::vector<std::string> tab_order(const Form& form, const pdfm::Doc& doc, int32_t page_number);

}  // namespace pdfform
