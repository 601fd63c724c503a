// The annotation pass's readers and session-annotation helpers. Private to
// pdf/render (and its tests).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gfx/canvas.h"
#include "pdf/core/doc.h"
#include "pdf/render/render.h"

namespace pdfi::detail {

// The page's /Annots object as this session sees it (the session's
// replacement of the page, where a field split by a copy has its widget
// listed as a minted object); null when absent.
QPDFObjectHandle page_annots(const pdfm::Doc& doc, const pdfm::PageRow& row);
// A minted row an /Annots entry names (a widget put in a field's place);
// -1 for a stored entry and for a row that is not live.
int32_t minted_entry_row(const pdfm::Doc& doc, QPDFObjectHandle entry);
// The /Subtype name with its slash, or "".
std::string annotation_subtype(QPDFObjectHandle annot);
// /Rect as exactly four numbers, normalised into rect[4]; false otherwise.
bool annot_rect(QPDFObjectHandle annot, double* rect);
// /C or /IC: 1 number gray, 3 RGB, 4 CMYK (r = (1 - c)(1 - k) ...), clamped,
// alpha 1. False (colour unchanged) for anything else.
bool annot_colour(QPDFObjectHandle annot, const char* key, gfx::Color4f& out);
// /BS /W, else /Border element 2, clamped below at 0; else 1.
double annot_border_width(QPDFObjectHandle annot);
// The scale and translation mapping the box's corners (through `matrix`)
// onto the rect; false for a rect without area or non-finite corners.
bool appearance_matrix(const double* box, const gfx::Matrix& matrix, const double* rect, gfx::Matrix& out);
// Chooses an annotation's appearance and placement; status values 0..5 as
// the pass counts them (0 placed, 1 hidden, 2 closed popup, 3 open popup
// without appearance, 4 no usable appearance, 5 appearance to generate).
bool prepare_annotation(QPDFObjectHandle annot, AnnotInfo& info, QPDFObjectHandle& appearance,
                        gfx::Matrix& placement, int& status, QPDFObjectHandle popup_parent);
// After prepare_annotation: a widget whose appearance is the viewer's to
// make from its value — it has no usable appearance, or the stored one draws
// nothing. An appearance that draws anything (a border, a background, old
// text) is drawn as it stands, as readers draw it.
bool made_from_value(const AnnotInfo& info, bool ready, int status, QPDFObjectHandle appearance);

// Minted rows of the page's live session annotations, in list order.
std::vector<int32_t> session_annotation_rows(const pdfm::Doc& doc, int row);
int32_t stored_annotation_count(const pdfm::Doc& doc, int row);
void reserve_minted_numbers(const pdfm::Doc& doc, QPDF& scratch);
QPDFObjectHandle resolve_minted_ref(pdfm::Doc& doc, int number, QPDF& scratch,
                                    std::map<int, QPDFObjectHandle>& cache, int depth);
void resolve_minted_refs(pdfm::Doc& doc, QPDFObjectHandle object, QPDF& scratch,
                         std::map<int, QPDFObjectHandle>& cache, int depth);
QPDFObjectHandle load_session_annotation(pdfm::Doc& doc, const pdfm::MintedObject& minted, QPDF& scratch);
// A stored entry as the pass draws it: its session override, when that was
// parsed in the document's scratch (a filled field's widget), parsed again
// from its text into the pass's scratch with the file's objects it names
// copied in and the minted appearances it names materialised, so that it
// draws as the save writes it (the document's scratch holds other objects
// under the file's numbers, or none); else the entry as this session sees it.
QPDFObjectHandle load_overridden_annotation(pdfm::Doc& doc, QPDFObjectHandle entry, QPDF& scratch);
QPDFObjectHandle stored_popup_parent(QPDFObjectHandle popup, QPDFObjectHandle annots);
QPDFObjectHandle session_popup_parent(pdfm::Doc& doc, int row, const pdfm::MintedObject& popup, QPDF& scratch);

// Popup text drawing (generated appearances).
void draw_popup_line(gfx::Canvas* canvas, const gfx::TypefaceRef& tf, const std::string& text, double x, double y,
                     double size);
void wrap_popup_paragraph(gfx::Canvas* canvas, const gfx::TypefaceRef& tf, const std::string& paragraph, double x,
                          double& y, double bottom, double width);

}  // namespace pdfi::detail
