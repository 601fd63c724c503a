// Internal helpers of the annotation code (not for other layers).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pdf/annot/annot.h"

namespace pdfm {
struct NoteRow;
struct TextBoxRow;
}

namespace pdfm::annot_detail {

// Bit of a class in a class mask.
constexpr unsigned bit(AnnotClass c) { return 1u << static_cast<int>(c); }
constexpr unsigned kAllClasses = 0x3F;

// The class of an annotation dictionary by its /Subtype name; false for
// anything else (popups, links, widgets, a /Subtype that is not a name, a
// non-dictionary). May throw when qpdf cannot load the object.
bool class_of(QPDFObjectHandle dict, AnnotClass& cls);

// One annotation met by walk_page.
struct Found {
    AnnotClass cls = AnnotClass::note;
    // The dictionary to read: a stored entry as seen in this session, or a
    // session text parsed in the document's scratch. (A handle is a
    // reference; qpdf's accessors are not const.)
    mutable QPDFObjectHandle body;
    bool minted = false;
    // Object number (0 for a direct stored entry).
    int32_t obj_num = 0;
    // A stored indirect entry's reference; (0, 0) otherwise.
    QPDFObjGen ref;
    // A session annotation's minted row; -1 for stored ones.
    int32_t minted_index = -1;
};

// Visits the annotations of page row `page` whose class is in `mask`: the
// stored entries of /Annots in order (hidden ones, repeated references and
// entries qpdf cannot load passed over), then the live session rows in list
// order whose text parses (under `description`). A visit that throws skips
// that annotation. Nothing happens for a row out of range.
void walk_page(Doc& doc, int page, unsigned mask, const char* description,
               const std::function<void(const Found&)>& visit);

// Copies what walk_page knows of an annotation's identity into a class's
// row.
template <class Row>
void set_identity(Row& row, const Found& f)
{
    row.minted = f.minted;
    row.obj_num = f.obj_num;
    row.annot_ref = f.ref;
}
// The reference of a dictionary's /AP /N when that is an indirect object;
// (0, 0) otherwise.
QPDFObjGen appearance_ref(QPDFObjectHandle dict);

// The row of a note met by walk_page, a stored note's popup included.
NoteRow read_note(const Found& f);
// The row of a text box met by walk_page, its appearance included.
TextBoxRow read_text_box(Doc& doc, const Found& f);

// A PDF text string as UTF-8 (UTF-16 with either byte order mark, UTF-8
// with its mark removed, otherwise PDFDocEncoding); "" for a non-string.
std::string text_of(QPDFObjectHandle value);
// /Rect of a dictionary: four numbers when it is an array of exactly four
// elements (a non-number reads 0), else zeros.
AnnotRect rect_of(QPDFObjectHandle dict);
// A colour array of exactly three elements (a non-number reads 0); false
// (zeros) for anything else.
bool rgb_of(QPDFObjectHandle array, Rgb& out);

// The page's /Annots is an array holding an indirect element `ref` (read
// without loading any entry). False when the array cannot be read.
bool stored_on_page(Doc& doc, int page, QPDFObjGen ref);

// The refusal texts of a re-authoring edit that looks up an annotation's
// current dictionary text.
struct LookupTexts {
    const char* session_missing; // not among the page's live session rows
    const char* stored_missing;  // not an indirect entry of the page's /Annots
    const char* stored_hidden;   // hidden in this session
    const char* unreadable;      // no dictionary text
    const char* no_identity;     // neither minted nor an object number
};
// The current dictionary text of a page's annotation: a session row's text
// (the live row of `session_annots` carrying `obj_num`, whose index goes to
// `minted_index`) or a stored annotation's annotation_text. Answers null on
// success, else the refusal text that applies.
const char* current_text(Doc& doc, int page, bool minted, int32_t obj_num, QPDFObjGen ref,
                         const LookupTexts& texts, std::string& text, int32_t& minted_index);

// The dictionary whose text current_text found: a session text parsed
// (under `description`), or for a stored annotation its override's parsed
// object, else the stored object itself (what its text parses to, without
// parsing it again). A null handle when the text does not parse.
QPDFObjectHandle current_dict(Doc& doc, bool minted, QPDFObjGen ref, const std::string& text,
                              const char* description);

// A session text parsed in the document's scratch (strictly: a text qpdf
// had to repair counts as not parsing); a null handle when it does not
// parse.
QPDFObjectHandle parse_session(Doc& doc, const std::string& text, const char* description);

// A session text's values that name objects of the file (a copy of a stored
// annotation keeps its rectangle, colours, texts or action where the file has
// them) read from there: each such value of the keys the readers read as
// values (not /AP, /P, /Popup, /IRT, /Parent, which name objects), and of a
// direct action's /S, /URI, /D, /F and /N, is put into the dictionary as the
// file holds it (its own references left as they are), so that the row shows
// what the saved file does. The dictionary is a reading's own parse in the
// scratch; nothing else changes.
void read_stored_values(Doc& doc, QPDFObjectHandle dict);

// The minted row of an indirect reference's number when that row exists and
// carries it; -1 otherwise (also for a non-reference).
int32_t minted_row_of(const Doc& doc, QPDFObjectHandle ref);
// The object number the next mint receives.
int32_t next_number(const Doc& doc);
// The page row exists.
bool row_exists(const Doc& doc, int page);
// Minted row `index` exists and is live.
bool live_row(const Doc& doc, int32_t index);
// A minted row from a row's own index or, failing that, its object number;
// -1 when neither names a row.
int32_t index_or_derived(const Doc& doc, int32_t minted_index, int32_t obj_num);

// The text is exactly one PDF name token (a caller's name is written into
// dictionary texts as it is given).
bool is_one_name(const std::string& text);
// x1 > x0 and y1 > y0 with every coordinate finite.
bool rect_has_area(const AnnotRect& r);
// "x0 y0 x1 y1" by pdfc::format_number.
std::string rect_numbers(const AnnotRect& r);

// A page's /Rotate as a turn of 0, 90, 180 or 270 (anything else 0), of a
// rotation and of a page row.
int32_t quarter_turn(int32_t rotation);
int32_t page_turn(const Doc& doc, int page);
// The width and height of a user-space rectangle as the page shows it:
// exchanged on a page turned a quarter either way.
std::pair<double, double> shown_size(const AnnotRect& rect, int32_t turn);
// " /Matrix [ ... ]" that turns an appearance laid out upright at its shown
// size back by the page's turn, so that it reads upright where the page is
// shown; "" for an upright page.
const char* turned_back_matrix(int32_t turn);
// "r g b" by pdfc::format_number.
std::string rgb_numbers(const Rgb& c);

// Change records of the kinds annotation edits use.
Change show_change(int32_t index);
Change hide_change(int32_t index);
Change list_change(int page, int32_t index);
Change hide_stored_change(int page, QPDFObjGen ref);
Change dictionary_change(const Doc& doc, int32_t index, std::string text);
Change stream_change(const Doc& doc, int32_t index, std::string text, std::string bytes);

// Commits one step and answers the success result.
AnnotEditResult commit(Doc& doc, const std::string& label, std::vector<Change> changes,
                       int32_t obj_num);
// A refusal result.
AnnotEditResult refuse(std::string why);
// Commits one step for an edit that reports through a bool.
bool commit_quiet(Doc& doc, const std::string& label, std::vector<Change> changes,
                  std::string* refusal);

// Mints a stream (an appearance, or a sound's samples) and then the
// annotation that names it, and commits one step: show_minted of both, then
// the annotation listed on the page. The texts must have been written with
// the numbers next_number() and next_number() + 1.
AnnotEditResult mint_and_list(Doc& doc, int page, const std::string& label, std::string stream_text,
                              std::string stream_bytes, std::string annot_text);

// What an entry point says when something beneath it throws.
std::string failure_text(const std::exception& e);

} // namespace pdfm::annot_detail
