// Stamps: /Stamp annotations showing a short label in capitals of bold
// Helvetica inside a double rounded border, all in one colour.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/annot/annot.h"

namespace pdfm {

// One stamp of a page.
struct StampRow {
    bool minted = false;
    // Stored or minted object number; 0 for a direct /Annots entry.
    int32_t obj_num = 0;
    // A stored indirect annotation; (0, 0) otherwise.
    QPDFObjGen annot_ref;
    // A stored stamp's indirect /AP /N; (0, 0) otherwise.
    QPDFObjGen ap_ref;
    // /Name with its slash ("" when absent or not a name).
    std::string name;
    // /Contents, /T, /M as UTF-8 ("" when not a string).
    std::string contents;
    std::string author;
    std::string date;
    AnnotRect rect{0, 0, 0, 0};
};

// A standard stamp: its /Name, label and colour.
struct StandardStamp {
    const char* name;
    const char* label;
    Rgb colour;
};
inline constexpr StandardStamp kStandardStamps[] = {
    {"/Approved", "APPROVED", {0.05, 0.62, 0.13}},
    {"/Draft", "DRAFT", {0.26, 0.35, 0.6}},
    {"/Confidential", "CONFIDENTIAL", {0.78, 0.09, 0.09}},
};

std::vector<StampRow> read_stamps(Doc& doc, int page);
// A dictionary whose /Subtype is the name /Stamp.
bool is_stamp(QPDFObjectHandle object);
// /Name, /Contents, /T, /M and /Rect of a stamp (identity fields zero).
StampRow stamp_row(QPDFObjectHandle dict);

// Adds a stamp (its appearance, then the annotation) as one step "Add
// Stamp". `name` is a standard stamp's /Name or empty for a custom stamp.
// Refusals: "pdf: stamp added to a page that does not exist", "pdf: stamp
// added to a deleted page", "pdf: stamps on session-added pages are not yet
// supported (save first, then reopen)", "pdf: stamp rectangle is
// degenerate", "pdf: stamp has no label text", and "pdf: the stamp name is
// not a PDF name" for a name that is not one.
AnnotEditResult add_stamp(Doc& doc, int page, const AnnotRect& rect, const std::string& name,
                          const std::string& label, const std::string& author,
                          const std::string& date, const Rgb& colour);

// The appearance: the label in capitals (a-z only), centred by its
// Helvetica-Bold width, inside two rounded borders, in a w x h box.
std::string stamp_content(const std::string& label, double w, double h, const Rgb& colour);

// The annotation and appearance dictionary texts. On a page turned by `turn`
// (its /Rotate: 90, 180 or 270) the appearance is laid out at the size the
// page shows and turned back by its /Matrix, so that the label reads upright
// where the page is shown.
void stamp_texts(int32_t appearance_num, const AnnotRect& rect, const std::string& name,
                 const std::string& label, const std::string& author, const std::string& date,
                 uint64_t stream_length, std::string& annotation, std::string& appearance,
                 int32_t turn = 0);

} // namespace pdfm
