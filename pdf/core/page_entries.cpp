/*
 * Tells whether a key belongs in a page dictionary by binary search over a fixed table of names.
 */
#include "pdf/core/page_entries.h"

#include <algorithm>
#include <iterator>

namespace pdfm {

namespace {

// In byte order.
constexpr std::string_view kPageEntries[] = {
    "/AA", "/AF", "/Annots", "/ArtBox", "/B", "/BleedBox", "/BoxColorInfo", "/Contents", "/CropBox",
    "/DPart", "/Dur", "/Group", "/ID", "/LastModified", "/MediaBox", "/Metadata", "/OutputIntents",
    "/PZ", "/Parent", "/PieceInfo", "/PresSteps", "/Resources", "/Rotate", "/SeparationInfo",
    "/StructParents", "/Tabs", "/TemplateInstantiated", "/Thumb", "/Trans", "/TrimBox", "/Type",
    "/UserUnit", "/VP",
};

}  // namespace

bool is_page_entry(std::string_view key) {
    // The search relies on the table's byte order, where "/PZ" precedes "/Parent" because 'Z'
    // sorts below 'a'.
    return std::binary_search(std::begin(kPageEntries), std::end(kPageEntries), key);
}

}  // namespace pdfm
