// Checkbox and radio-button appearances written as content streams: the
// style a widget asks for, the box or circle with its mark, and the
// appearance drawn for a toggle whose stored appearance has no states.
#pragma once

#include <string>

class QPDFObjectHandle;

namespace pdfm {
class Doc;
}

namespace pdfi::detail {

// The colours and border of a button, as content-stream operator texts.
struct ToggleStyle {
    std::string background;  // fill operator: /MK /BG, else "1 g" ("" from widget_named_style)
    std::string border;      // stroke operator: /MK /BC, else /C, else "0.35 0.38 0.44 RG"
    double border_width = 1; // /BS /W when a number 0..20, else 1
    std::string mark_fill;   // the /DA colour as a fill operator ("0 g" without one)
    std::string mark_stroke; // the same as a stroke operator ("0 G")
};

// An array of 1, 3 or 4 numbers as "n n n rg" (fill) or "n n n RG" (stroke);
// "" for anything else.
std::string colour_array_operator(QPDFObjectHandle array, bool stroke);
// The last g, rg or k of a /DA text with numeric operands, rewritten for fill
// or stroke; "0 g" / "0 G" when there is none.
std::string da_colour_operator(const std::string& da, bool stroke);
ToggleStyle widget_toggle_style(QPDFObjectHandle widget, const std::string& da);
// The same with only the colours the widget names: background and border are
// "" where /MK (or /C for the border) names none, and are then not painted.
ToggleStyle widget_named_style(QPDFObjectHandle widget, const std::string& da);
// The content of a w x h box: a checkbox (with its check mark when `mark`) or
// a radio circle (with its dot); an empty background or border is not
// painted. Begins "q\n", ends "Q\n".
std::string toggle_content(bool radio, bool mark, const ToggleStyle& style, double w, double h);
// A circle as four Bezier quarters from its rightmost point, closed.
std::string circle_path(double x, double y, double r);

// Content for a checkbox or radio widget whose /AP /N is a single stream, drawn
// in its current state; "" when the widget does not qualify (see the source
// for the rules). `rect` is the widget's normalised x0 y0 x1 y1.
std::string stateless_toggle_appearance(pdfm::Doc& doc, QPDFObjectHandle widget, const double* rect);

}  // namespace pdfi::detail
