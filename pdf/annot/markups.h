// Drawing markups: /Square, /Circle, /Line and /Ink annotations drawn by the
// markup tools, their generated appearances, and restyling (stroke colour,
// interior, width, opacity, dash) of session and stored markups.
//
// An added markup is two minted objects (appearance stream, then annotation)
// and one entry of the page's session list. Its appearance draws in page
// user space: the stream's /BBox is the annotation's /Rect.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/annot/annot.h"

namespace pdfm {

enum class MarkupKind : int32_t {
    ink = 0,
    square = 1,
    circle = 2,
    line = 3,
};

// "/Ink" ink, "/Circle" circle, "/Line" line, any other name square.
MarkupKind markup_kind_of(const std::string& subtype);

// One drawing markup of a page.
struct MarkupRow {
    bool minted = false;
    // Stored or minted object number; 0 for a direct /Annots entry.
    int32_t obj_num = 0;
    // A stored indirect annotation and its indirect /AP /N; (0, 0) otherwise.
    QPDFObjGen annot_ref;
    QPDFObjGen ap_ref;
    MarkupKind kind = MarkupKind::square;
    // /Subtype with its slash.
    std::string subtype;
    AnnotRect rect{0, 0, 0, 0};
    // /C when it is an array of three (non-numbers read 0); black otherwise.
    Rgb color{0, 0, 0};
    // /BS /W; 1 by default.
    double width = 1;
    // /IC is an array of three numbers.
    bool filled = false;
    Rgb interior{0, 0, 0};
    // /CA; 1 by default.
    double opacity = 1;
    // /BS /D when every element is a number.
    std::vector<double> dash;
    // /InkList strokes: each of at least four numbers, an even count.
    std::vector<std::vector<double>> ink;
    // /L when it reads as four finite numbers.
    bool has_line = false;
    std::array<double, 4> line{0, 0, 0, 0};
};

std::vector<MarkupRow> read_markups(Doc& doc, int page);
// A dictionary whose /Subtype is the name /Square, /Circle, /Line or /Ink.
bool is_drawing_markup(QPDFObjectHandle object);
// The style and geometry of a markup dictionary (identity fields zero).
MarkupRow read_markup_row(QPDFObjectHandle dict);

// The adds, each one step ("Draw Square", "Draw Circle", "Draw Line", "Draw
// Freehand"). The page is checked first ("pdf: markup added to a page that
// does not exist", "pdf: markup added to a deleted page"), then the
// geometry: "pdf: square rectangle is degenerate", "pdf: circle rectangle is
// degenerate" (no positive width and height, or not finite), "pdf: markup
// geometry is not finite", "pdf: line has zero length", "pdf: ink stroke
// needs at least two points". A negative width is written as 0.
AnnotEditResult add_square(Doc& doc, int page, const AnnotRect& rect, const Rgb& colour,
                           double width);
AnnotEditResult add_circle(Doc& doc, int page, const AnnotRect& rect, const Rgb& colour,
                           double width);
AnnotEditResult add_line(Doc& doc, int page, double x1, double y1, double x2, double y2,
                         const Rgb& colour, double width);
// `points` are (x, y) pairs: x0, y0, x1, y1, ...
AnnotEditResult add_ink(Doc& doc, int page, const std::vector<double>& points, const Rgb& colour,
                        double width);

// The page accepts new markups (pages added in this session do).
bool check_markup_page(Doc& doc, int page, std::string* refusal);

// Path texts of the appearance streams. The square and circle keep their
// stroke inside the rectangle; ink skips strokes of fewer than two numbers
// and ignores an odd last number.
std::string square_path(const AnnotRect& rect, double width);
std::string circle_path(const AnnotRect& rect, double width);
std::string line_path(double x1, double y1, double x2, double y2);
std::string ink_path(const std::vector<std::vector<double>>& strokes);

// The appearance stream: q, interior fill (when filled), stroke colour,
// width, dash (when not empty), round caps and joins, the path, B or S, Q.
std::string markup_appearance(const std::string& path, bool filled, const Rgb& interior,
                              const std::vector<double>& dash, const Rgb& colour, double width);

// The annotation and appearance dictionary texts of a markup whose
// appearance is object `appearance_num`; `extra` (/L or /InkList) goes
// before /AP.
void markup_dictionaries(int32_t appearance_num, const std::string& subtype,
                         const AnnotRect& rect, const std::string& extra, uint64_t stream_length,
                         std::string& annotation, std::string& appearance, const Rgb& colour,
                         double width);

// Mints the appearance and the annotation and commits the step `label`.
AnnotEditResult add_markup(Doc& doc, int page, const std::string& subtype, const std::string& label,
                           const AnnotRect& rect, const std::string& extra,
                           std::string appearance_stream, const Rgb& colour, double width);

// "[ n n ... ]" by pdfc::format_number ("[ ]" when empty).
std::string number_array_text(const std::vector<double>& numbers);

// A restyle request: each part applies only when given.
struct MarkupStyle {
    bool color_given = false;
    Rgb color{0, 0, 0};
    bool interior_given = false;
    // With interior_given: remove the fill.
    bool interior_none = false;
    Rgb interior{0, 0, 0};
    bool width_given = false;
    double width = 1;
    bool opacity_given = false;
    double opacity = 1;
    bool dash_given = false;
    // Given and empty: a solid line.
    std::vector<double> dash;
};

// Redraws one drawing markup with its current style overlaid by the
// request, as one step "Restyle Markup": a session markup's texts are
// rewritten in place; a stored markup gets a new appearance stream and an
// override naming it. A line's or ink stroke's /Rect follows the new width.
// Refusals (the document unchanged), in the order checked: "pdf: markup
// restyled on a page that does not exist", "pdf: markup restyled on a
// deleted page", "pdf: markup stroke colour is not three numbers in 0..1",
// "pdf: markup interior colour is not three numbers in 0..1", "pdf: markup
// border width is negative or not a number", "pdf: markup opacity is
// outside 0..1", "pdf: markup dash pattern has a negative or non-numeric
// entry", "pdf: markup dash pattern is all zeros", "pdf: the session markup
// was not found on this page", "pdf: the markup was not found on this
// page", "pdf: the markup was deleted from this page", "pdf: the markup body
// could not be read", "pdf: the markup has no identity in the file", "pdf:
// this annotation is not a drawing markup (/Square /Circle /Line /Ink)",
// "pdf: the session markup does not name its appearance, so it cannot be
// restyled", "pdf: the session markup's appearance stream is missing",
// "pdf: an interior colour only has a meaning on a square or a circle
// markup", "pdf: the markup's /Rect is missing or malformed", "pdf: the line
// markup's /L is missing or malformed", "pdf: the ink markup's /InkList is
// missing or malformed", "pdf: the session markup body could not be
// re-authored", "pdf: the session markup's appearance dict could not be
// re-authored", "pdf: the markup body could not be re-authored".
bool restyle_markup(Doc& doc, int page, const MarkupRow& row, const MarkupStyle& style,
                    std::string* refusal = nullptr);

} // namespace pdfm
