// One widget annotation of a form field, as the field reader lists it.
// Kept apart from the field model so that the font resolution and the
// appearance generators can take widgets without the whole reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/core/qpdf.h"

namespace pdfform {

struct Widget {
    // Identity of the widget as listed; (0, 0) for a direct dictionary.
    QPDFObjGen objgen;
    // The field dictionary is itself the widget.
    bool merged = false;
    // 1-based position of the widget's page among the pages shown; 0 when
    // not found.
    int32_t page = 0;
    // Row of that page in the document's page rows; -1 when not found.
    int32_t page_row = -1;
    // Rows of the pages whose /Annots list the widget, where it is drawn: a
    // damaged file's /P may name another page (or something else).
    std::vector<int32_t> listed_rows;
    // /Rect normalised to left, bottom, right, top; zero unless has_rect.
    double rect[4] = {0, 0, 0, 0};
    // /Rect is an array of exactly four finite numbers.
    bool has_rect = false;
    // /MK /R brought into 0..359; 0 when missing or not an integer.
    int32_t rotation = 0;
    // /F has the Hidden (2) or NoView (32) bit.
    bool hidden = false;
    // /AP is a dictionary whose /N is present and not null.
    bool has_normal_ap = false;
    // That /N is a state dictionary (not a stream).
    bool normal_ap_is_states = false;
    // First state key in byte order other than "/Off"; empty when none.
    std::string on_state;
    bool has_off = false;
    // More than one state other than "/Off".
    bool multiple_on = false;
    // /AS when it is a name, else empty.
    std::string appearance_state;
};

}  // namespace pdfform
