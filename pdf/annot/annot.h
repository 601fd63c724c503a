// Annotations of a PDF page: identity, the common row, the edit result and
// the session bookkeeping every annotation edit shares.
//
// A page carries stored annotations (the entries of its /Annots in the file
// as opened) and session annotations (minted objects listed in the page
// row's session_annots). A stored annotation is never changed in the file's
// object graph while the document is open: it is hidden (hidden_annots) or
// given a session replacement of its dictionary (Doc::overrides, read back
// through pdfm::effective_object). Saving writes both as PDF objects.
//
// Conventions of every entry point of the annotation code:
// - the first argument is the document, the second a page row index (not a
//   page's position in page_order);
// - readers never fail: what they cannot read (a malformed /Annots, an entry
//   of another class, an object qpdf cannot load, a session text that does
//   not parse) contributes no row;
// - an edit either commits exactly one labelled history step or refuses with
//   a text beginning "pdf: " and leaves the document as it was (nothing
//   committed, no minted row switched on). Nothing is thrown to the caller.
//
// Threading: none of its own; callers hold the document model's lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pdf/core/doc.h"

namespace pdfm {

// The authored classes of annotations.
enum class AnnotClass : int32_t {
    note = 0,        // /Text
    sound = 1,       // /Sound
    stamp = 2,       // /Stamp
    markup = 3,      // /Square, /Circle, /Line, /Ink
    text_markup = 4, // /Highlight, /Underline, /StrikeOut
    text_box = 5,    // /FreeText
};

// The name the annotations list shows for a class ("note", "sound",
// "stamp", "markup", "textMarkup", "textBox"); "annotation" for any other
// value.
const char* annot_class_name(AnnotClass cls);

// A /Rect as stored: x0, y0, x1, y1 in page user space, not normalised.
using AnnotRect = std::array<double, 4>;
// Red, green, blue in 0..1.
using Rgb = std::array<double, 3>;

// One annotation of a page, as the page inventory lists it.
struct AnnotRow {
    AnnotClass cls = AnnotClass::note;
    // The /Subtype name with its slash, e.g. "/FreeText".
    std::string subtype;
    // Added in this session.
    bool minted = false;
    // Object number; 0 for a direct /Annots entry.
    int32_t obj_num = 0;
    // Minted row of a session annotation; -1 for a stored one and for a
    // session one whose number does not resolve.
    int32_t minted_index = -1;
    // Stored indirect annotation; (0, 0) for direct entries and session ones.
    QPDFObjGen annot_ref;
    // A stored note's indirect /Popup; (0, 0) otherwise.
    QPDFObjGen popup_ref;
    // /T, /Contents and /M as UTF-8 (the date unparsed).
    std::string author;
    std::string contents;
    std::string date;
    AnnotRect rect{0, 0, 0, 0};
    // `color` is meaningful.
    bool has_color = false;
    Rgb color{0, 0, 0};
};

// The result of every edit that creates or re-authors an annotation.
struct AnnotEditResult {
    bool ok = false;
    // Why the edit was refused ("pdf: ..."); empty on success.
    std::string refusal;
    // The committed step's label; empty on refusal.
    std::string label;
    // The annotation created or changed; 0 on refusal.
    int32_t obj_num = 0;
};

// Appends to `changes` what takes each listed session annotation off page
// row `page` (which the caller has checked): one remove_page_annotation per
// page-list entry of the annotation or of its /Popup, /Sound or /AP /N
// minted objects (highest position first), then one hide_minted per such
// minted row that is live. `minted_indices` are distinct. False with the
// reason and nothing appended when an index is not a live minted row ("pdf:
// the session annotation has no live minted object to switch off") or when
// none of its objects is listed on the page ("pdf: the session annotation is
// not on this page's /Annots"). An empty list is true.
bool switch_off_session_annotations(Doc& doc, int page, const std::vector<int32_t>& minted_indices,
                                    std::vector<Change>* changes, std::string* refusal = nullptr);

// One committed step labelled `label` switching one session annotation off
// (see switch_off_session_annotations); false with its reason otherwise.
bool remove_session_annotation(Doc& doc, int page, int32_t minted_index, const std::string& label,
                               std::string* refusal = nullptr);

// The current dictionary text of a stored annotation: its override's text
// when there is one that is not empty, else the stored dictionary as qpdf
// writes it; "" when there is no such dictionary or it cannot be read.
std::string annotation_text(Doc& doc, QPDFObjGen ref);

// An object_override change that gives `ref` the dictionary `text` (taken
// over), remembering the override it replaces. The text is parsed in the
// document's scratch; a text that does not parse gets a null object (the
// change still carries the text). Nothing is applied here.
Change annotation_override_change(Doc& doc, QPDFObjGen ref, std::string text);

// Writes `message` into `*slot` when there is a slot.
void set_refusal(std::string* slot, const std::string& message);

// Every annotation of the six classes on page row `page`: notes, sounds,
// stamps, drawing markups, text boxes, text markups; within a class stored
// ones in /Annots order (hidden ones and repeated references left out), then
// session ones in the order they were listed. Popups, links, widgets and
// other subtypes are never listed. Empty for a row out of range.
std::vector<AnnotRow> page_annotations(Doc& doc, int page);

} // namespace pdfm
