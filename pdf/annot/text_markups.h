// Text markups: /Highlight (a band painted with the Multiply blend mode),
// /Underline and /StrikeOut over runs of page text given as quadrilaterals.
//
// Quadrilaterals are eight numbers each (four points in page user space);
// drawing, rectangles and coverage use only each one's bounding box, and
// /QuadPoints keeps the numbers in the order given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/annot/annot.h"

namespace pdfm {

enum class TextMarkupKind : int32_t {
    highlight = 0,
    strike_out = 1,
    underline = 2,
};

// One text markup of a page.
struct TextMarkupRow {
    bool minted = false;
    // Stored or minted object number; 0 for a direct /Annots entry.
    int32_t obj_num = 0;
    // A stored indirect annotation and its indirect /AP /N; (0, 0) otherwise.
    QPDFObjGen annot_ref;
    QPDFObjGen ap_ref;
    TextMarkupKind kind = TextMarkupKind::highlight;
    // /Subtype with its slash.
    std::string subtype;
    AnnotRect rect{0, 0, 0, 0};
    // /C when it is an array of three (non-numbers read 0); black otherwise.
    Rgb color{0, 0, 0};
    // Every number of /QuadPoints in order (other elements skipped).
    std::vector<double> quads;
};

// The bounding box of one quadrilateral.
struct QuadBounds {
    double min_x = 0;
    double max_x = 0;
    double min_y = 0;
    double max_y = 0;
};

std::vector<TextMarkupRow> read_text_markups(Doc& doc, int page);
// A dictionary whose /Subtype is the name /Highlight, /StrikeOut or
// /Underline.
bool is_text_markup(QPDFObjectHandle object);
// Kind, subtype, /Rect, /C and /QuadPoints (identity fields zero); kind
// strike_out for /StrikeOut, underline for /Underline, else highlight.
TextMarkupRow read_text_markup_row(QPDFObjectHandle dict);
// The box of the eight numbers at `q`.
QuadBounds quad_bounds(const double* q);

// The object numbers of the markups of `kind` that cover the query
// quadrilaterals: each query quadrilateral must be at least half covered by
// one quadrilateral of one markup (the best one, the first met among equals);
// the numbers come once each, in the order first chosen. Empty when any
// quadrilateral is not covered, or the list is not whole quadrilaterals.
// Cost: the query's quadrilaterals times the page's.
std::vector<int32_t> text_markups_covering(Doc& doc, int page, TextMarkupKind kind,
                                           const std::vector<double>& quads);

// Adds a markup over the quadrilaterals as one step ("Highlight Text",
// "Strike Out Text", "Underline Text"); its /Rect is their union grown by 1.
// Refusals: "pdf: text markup added to a page that does not exist", "pdf:
// text markup added to a deleted page", "pdf: text markup on session-added
// pages is not yet supported (save first, then reopen)", "pdf: text markup
// needs a whole number of quads (8 numbers each)", "pdf: a text-markup quad
// is degenerate" (no positive width and height, or not finite).
AnnotEditResult add_text_markup(Doc& doc, int page, TextMarkupKind kind,
                                const std::vector<double>& quads, const Rgb& colour);

// The appearance stream: bands through /GS0 for a highlight, a line at 13 %
// (underline) or 45 % (strike-out) of each quadrilateral's height otherwise.
std::string text_markup_appearance(TextMarkupKind kind, const std::vector<double>& quads,
                                   const Rgb& colour);
// The annotation and appearance dictionary texts.
void text_markup_dictionaries(int32_t appearance_num, TextMarkupKind kind, const AnnotRect& rect,
                              const std::vector<double>& quads, uint64_t stream_length,
                              std::string& annotation, std::string& appearance, const Rgb& colour);

// Recolours one text markup as one step "Recolour Text Markup": a session
// markup's texts are rewritten in place; a stored one gets a new appearance
// stream and an override naming it. Refusals (all leave the document
// unchanged): "pdf: text markup recoloured on a page that does not exist",
// "pdf: text markup recoloured on a deleted page", "pdf: text-markup colour
// is not three numbers in 0..1", "pdf: the session text markup was not
// found on this page", "pdf: the text markup was not found on this page",
// "pdf: the text markup was deleted from this page", "pdf: the text markup
// body could not be read", "pdf: the text markup has no identity in the
// file", "pdf: this annotation is not a text markup (/Highlight /StrikeOut
// /Underline)", "pdf: the text markup has no usable /QuadPoints to redraw",
// "pdf: the text markup's /Rect is missing or malformed", "pdf: the text
// markup body could not be re-authored", "pdf: the session text markup does
// not name its appearance, so it cannot be recoloured", "pdf: the session
// text markup's appearance stream is missing", "pdf: the session text
// markup's appearance dict could not be re-authored".
bool recolour_text_markup(Doc& doc, int page, const TextMarkupRow& row, const Rgb& colour,
                          std::string* refusal = nullptr);

} // namespace pdfm
