// Notes: /Text annotations shown as an icon with a popup window.
//
// A note added in this session is three minted objects with consecutive
// numbers: its popup, its icon appearance stream and the note itself; the
// note and the popup are listed on the page (note first). Editing a session
// note rewrites its texts in place; editing a stored note hides it and its
// popup and adds a session note in its place (keeping its colour).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/annot/annot.h"

namespace pdfm {

// One note of a page.
struct NoteRow {
    bool minted = false;
    // Stored or minted object number; 0 for a direct /Annots entry.
    int32_t obj_num = 0;
    // The minted row a session note was read from; -1 for a stored note.
    int32_t minted_index = -1;
    // A stored indirect note and its indirect /Popup; (0, 0) otherwise.
    QPDFObjGen annot_ref;
    QPDFObjGen popup_ref;
    // /T, /Contents, /M as UTF-8 ("" when not a string).
    std::string author;
    std::string contents;
    std::string date;
    AnnotRect rect{0, 0, 0, 0};
    // /Open when it is a boolean, else false.
    bool open = false;
};

// The default note colour, yellow.
inline constexpr Rgb kNoteYellow{1, 1, 0};

std::vector<NoteRow> read_notes(Doc& doc, int page);
// A dictionary whose /Subtype is the name /Text.
bool is_note(QPDFObjectHandle object);
// The fields of a note dictionary (identity fields left at their defaults).
NoteRow note_row(QPDFObjectHandle dict);

// Adds a note as one step "Add Note". Refusals: "pdf: note added to a page
// that does not exist", "pdf: note added to a deleted page", "pdf: notes on
// session-added pages are not yet supported (save first, then reopen)",
// "pdf: note rectangle is degenerate" (no positive width and height, or a
// coordinate that is not finite).
AnnotEditResult add_note(Doc& doc, int page, const AnnotRect& rect, const std::string& author,
                         const std::string& contents, const std::string& date, bool open,
                         const Rgb& colour = kNoteYellow);

// Mints the popup, the icon appearance and the note (numbers base + 1, + 2,
// + 3 with base = the highest source object + minted rows), appends their
// five changes to `step` without committing, and answers the note's number.
int32_t mint_note(Doc& doc, int page, const AnnotRect& rect, const std::string& author,
                  const std::string& contents, const std::string& date, bool open, Step& step,
                  const Rgb& colour);

// The note, popup and (when `appearance` is given) icon appearance
// dictionary texts of a note whose popup and appearance have the given
// numbers (the note itself `note_num`, which its popup names as its
// /Parent), on a page of the given turn (its /Rotate): the icon is laid out
// at its shown size and turned back by the appearance's /Matrix, and the
// popup hangs below it as the page is shown.
void note_texts(int32_t popup_num, int32_t appearance_num, int32_t note_num, const AnnotRect& rect,
                const std::string& author, const std::string& contents, const std::string& date,
                bool open, uint64_t content_length, const Rgb& colour, std::string& note,
                std::string& popup, std::string* appearance, int32_t turn = 0);

// The icon: a sheet with a folded corner and three text lines, filled in the
// note colour, in a w x h box.
std::string note_icon_content(double w, double h, const Rgb& colour);

// New contents and open state. A session note keeps its number, author,
// date, icon and colour; a stored note is replaced by a session note (the
// result's new number). Refusals: "pdf: note edited on a page that does not
// exist", "pdf: the session note has no minted object to re-author", "pdf:
// the session note does not name its popup and appearance, so it cannot be
// re-authored", "pdf: the note has no on-disk object to replace".
AnnotEditResult edit_note(Doc& doc, int page, const NoteRow& note, const std::string& contents,
                          bool open);

// The popup and appearance numbers a session note's text names; true only
// when the text parses to a dictionary and both are indirect references.
bool note_links(Doc& doc, const std::string& text, int32_t& popup_num, int32_t& appearance_num);

// A note text's /C when it is three numbers, else yellow.
Rgb note_colour(Doc& doc, const std::string& text);

// Recolours a session note's /C and icon as one step "Note Colour".
// Refusals: "pdf: note recoloured on a page that does not exist", "pdf: only
// a note added in this session can be recoloured (save first, then
// reopen)", "pdf: the session note has no minted object to recolour", "pdf:
// the session note does not name its appearance, so it cannot be
// recoloured", "pdf: the session note's appearance stream is missing", "pdf:
// the session note body could not be re-authored", "pdf: the session note's
// appearance dict could not be re-authored".
AnnotEditResult set_note_colour(Doc& doc, int page, const NoteRow& note, const Rgb& colour);

// Deletes a note (and its popup) as one step "Delete Note". Refusals: "pdf:
// note deleted on a page that does not exist", "pdf: the session note has
// no minted row to switch off", "pdf: the note has no on-disk object to
// delete", and those of switch_off_session_annotations.
bool delete_note(Doc& doc, int page, const NoteRow& note, std::string* refusal = nullptr);

} // namespace pdfm
