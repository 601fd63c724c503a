// Text fields, combo boxes, list boxes and buttons drawn from their values, as
// readers draw them where the file leaves it to the viewer: the form asks
// for appearances to be made (/AcroForm /NeedAppearances true), or a widget
// has no normal appearance to draw. The content is the one the form filler
// writes (pdf/forms/), so a field looks the same before and after it is
// filled here.
#pragma once

#include <string>

#include "pdf/core/qpdf.h"

namespace pdfm {
class Doc;
}

namespace pdfi::detail {

struct FieldValueAppearance {
    std::string content;
    // The /Resources value (PDF syntax, references naming the document's
    // objects) the content names its font in.
    std::string resources;
    // The form's box (the widget's size, turned by /MK /R) and its /Matrix.
    double w = 0, h = 0;
    double matrix[6] = {1, 0, 0, 1, 0, 0};
};

// Whether the widget is to be drawn from its field's value instead of its
// own appearance (`has_appearance`: it has a normal appearance stream), and
// the appearance to draw; false for signatures, password fields, fields
// whose /DA font cannot be used and buttons that keep a stored appearance
// for some state (a button is drawn from its /MK colours, caption and state). `stored` is the widget's object in
// the file, or the number of the object minted for it this session (a
// session annotation): its field is read as this session sees it (each
// node's override, references reaching the file's and the minted objects),
// whatever copy `widget` is; without it only a widget of the document's own
// reading is read.
// `rect` is the widget's normalised x0 y0 x1 y1. Never throws.
bool field_value_appearance(pdfm::Doc& doc, QPDFObjectHandle widget, QPDFObjGen stored, const double* rect,
                            bool has_appearance, FieldValueAppearance& out);

// The /Resources value of an appearance made so, as the document's object
// (a reference names the document's own); null when it does not read.
QPDFObjectHandle field_value_resources(pdfm::Doc& doc, const std::string& resources);

}  // namespace pdfi::detail
