// The entries a page dictionary holds, for a page written apart from an
// object that was also something else (the catalog listed as a page).
#pragma once

#include <string_view>

namespace pdfm {

// Whether `key` ("/MediaBox") is an entry of a page dictionary: the page's
// own entries, its boxes and inheritable attributes, its annotations,
// actions, metadata and the rest a page may hold. The catalog's entries
// (/Pages, /Outlines, /AcroForm, /Names, /StructTreeRoot ...) are not.
bool is_page_entry(std::string_view key);

}  // namespace pdfm
