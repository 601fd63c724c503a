/*
 * Reads, adds, edits, recolours and deletes note annotations together with their popups. Reading
 * turns page entries into NoteRow values, and the edit, recolour and delete calls take such a row
 * back and choose a path by its minted flag: session notes have their texts changed in place,
 * while stored objects are hidden through changes. Adding a note and replacing a stored one both
 * go through mint_note, which relies on note_texts for the dictionaries and note_icon_content for
 * the drawing. The three objects refer to each other by number, so numbers are worked out before
 * minting and the minting order has to match them. Changes are gathered first and committed as one
 * labelled step, and refusals are returned instead of thrown.
 */
#include "pdf/annot/notes.h"

#include <algorithm>
#include <cmath>

#include "pdf/annot/body.h"
#include "pdf/annot/detail.h"
#include "pdf/annot/writers.h"

namespace pdfm {

using namespace annot_detail;

namespace {

// The width and height of the popup window, which hangs below the icon
// from its left edge.
constexpr double kPopupWidth = 200;
// In page units as the popup is shown; on a quarter-turned page the two swap axes in the
// rectangle.
constexpr double kPopupHeight = 120;

} // namespace

bool is_note(QPDFObjectHandle object)
{
    // Left unset here, so it may be compared only after class_of has returned true; the && keeps
    // that order.
    AnnotClass cls;
    return class_of(object, cls) && cls == AnnotClass::note;
}

// Reads only what the dictionary itself holds, so the caller has to add the identity fields. A
// missing or mistyped /Open counts as closed.
NoteRow note_row(QPDFObjectHandle dict)
{
    NoteRow n;
    n.author = text_of(dict.getKey("/T"));
    n.contents = text_of(dict.getKey("/Contents"));
    n.date = text_of(dict.getKey("/M"));
    n.rect = rect_of(dict);
    QPDFObjectHandle open = dict.getKey("/Open");
    n.open = open.isBool() && open.getBoolValue();
    return n;
}

// Adds identity to the fields from note_row. The popup reference is kept only for a stored note
// with an indirect /Popup, because hiding needs an object to name; for a session note, note_links
// recovers the popup number from the minted text instead.
NoteRow annot_detail::read_note(const Found& f)
{
    NoteRow n = note_row(f.body);
    set_identity(n, f);
    n.minted_index = f.minted_index;
    if (!f.minted) {
        QPDFObjectHandle popup = f.body.getKey("/Popup");
        if (popup.isIndirect())
            n.popup_ref = popup.getObjGen();
    }
    return n;
}

std::vector<NoteRow> read_notes(Doc& doc, int page)
{
    std::vector<NoteRow> rows;
    walk_page(doc, page, bit(AnnotClass::note), "pdfm::note",
              [&](const Found& f) { rows.push_back(read_note(f)); });
    return rows;
}

// Draws in a box with its origin at the lower left, so w and h must match the /BBox that
// note_texts writes. For a 20 x 20 box the margin u is 2.4, the outline 0.9 wide and the fold f
// 0.34 * 15.2 = 5.168.
std::string note_icon_content(double w, double h, const Rgb& c)
{
    // The shorter side sets the margin and line width, so a long, narrow box gets the same margin
    // on all four sides.
    const double s = std::min(w, h);
    const double u = 0.12 * s;
    // The 0.4 floor takes over when the shorter side is below about 8.9, keeping the outline from
    // thinning away on tiny icons.
    const double lw = std::max(0.045 * s, 0.4);
    const double f = 0.34 * std::min(w - 2 * u, h - 2 * u);
    const double lw2 = std::max(0.8 * lw, 0.4);
    // The text lines are inset by 18% of the sheet's width on both sides: 5.136 to 14.864 in a 20
    // x 20 box. fma rounds once, so plain multiply and add could give slightly different
    // coordinates.
    const double xs = std::fma(0.18, w - 2 * u, u);
    const double xe = std::fma(-0.18, w - 2 * u, w - u);
    std::string out = "q\n";
    out += rgb_numbers(c) + " rg\n";
    out += "0.25 0.2 0.05 RG\n";
    out += number_text(lw) + " w\n1 j\n1 J\n";
    // The outline runs from the lower left corner up and across to the start of the fold, cuts
    // diagonally to the right edge and goes down; h closes it along the bottom and B fills and
    // strokes it.
    out += point_text(u, u) + "m\n";
    out += point_text(u, h - u) + "l\n";
    out += point_text(w - u - f, h - u) + "l\n";
    out += point_text(w - u, h - u - f) + "l\n";
    out += point_text(w - u, u) + "l\n";
    out += "h\nB\n";
    // The flap is an open path that is only stroked. Its two legs meet inside the sheet and
    // complete the triangle whose long side is the cut already drawn.
    out += point_text(w - u - f, h - u) + "m\n";
    out += point_text(w - u - f, h - u - f) + "l\n";
    out += point_text(w - u, h - u - f) + "l\n";
    out += "S\n";
    out += number_text(lw2) + " w\n";
    for (int i = 0; i < 3; ++i) {
        const double y = std::fma(h - 2 * u, 0.32 + 0.2 * i, u);
        // The lines are drawn from the bottom up, so i == 2 is the top one and can run into the
        // fold. In a 20 x 20 box it lies at y = 13.344, above the fold's lower edge at 12.432, so
        // it stops at x = 12.432 instead of 14.864.
        const double x_end = i == 2 ? std::min(xe, w - u - f) : xe;
        out += point_text(xs, y) + "m\n";
        out += point_text(x_end, y) + "l\n";
        out += "S\n";
    }
    out += "Q\n";
    return out;
}

namespace {

// The popup of a note's icon rectangle on a page of the given turn.
AnnotRect note_popup_rect(const AnnotRect& r, int32_t turn)
{
    // Below the icon's shown bottom edge, from its shown left edge.
    switch (quarter_turn(turn)) {
    // With a turn of 90 the rectangle's right edge is shown at the bottom and its lower edge at
    // the left, so the popup grows to the right by its height and upwards by its width. An icon at
    // [100 700 120 720] gets [120 700 240 900]; unturned it gets [100 580 300 700].
    case 90:
        return {r[2], r[1], r[2] + kPopupHeight, r[1] + kPopupWidth};
    case 180:
        return {r[2] - kPopupWidth, r[3], r[2], r[3] + kPopupHeight};
    case 270:
        return {r[0] - kPopupHeight, r[3] - kPopupWidth, r[0], r[3]};
    default:
        return {r[0], r[1] - kPopupHeight, r[0] + kPopupWidth, r[1]};
    }
}

}  // namespace

// Builds both dictionaries from scratch, so a caller rewriting an existing note must pass in
// everything worth keeping, including the colour. Nothing is minted or changed here.
void note_texts(int32_t popup_num, int32_t appearance_num, int32_t note_num, const AnnotRect& r,
                const std::string& author, const std::string& contents, const std::string& date,
                bool open, uint64_t content_length, const Rgb& colour, std::string& note,
                std::string& popup, std::string* appearance, int32_t turn)
{
    // Normalised once so that the icon size, the matrix and the popup placement below all work
    // from the same turn.
    turn = quarter_turn(turn);
    const char* open_text = open ? "true" : "false";
    note = "<< /Type /Annot /Subtype /Text /Name /Note /F 4 /Rect [ " + rect_numbers(r) + " ]";
    note += " /C [ " + rgb_numbers(colour) + " ]";
    // An empty author or date leaves its key out, whereas /Contents is written even when empty.
    if (!author.empty())
        note += " /T " + hex_text_string(author);
    if (!date.empty())
        note += " /M " + literal_string(date);
    note += " /Contents " + hex_text_string(contents);
    note += std::string(" /Open ") + open_text;
    note += " /Popup " + std::to_string(popup_num) + " 0 R";
    note += " /AP << /N " + std::to_string(appearance_num) + " 0 R >>";
    note += " >>";

    // Null when an existing note is rewritten and its icon stays as it is; content_length is then
    // unused. Otherwise it must be the exact byte count of the icon content.
    if (appearance) {
        // On a turned page the icon is laid out upright at its shown size and
        // turned back, so that it stands upright where the page is shown.
        const auto [w, h] = shown_size(r, turn);
        *appearance = "<< /Type /XObject /Subtype /Form /FormType 1 /BBox [ 0 0 " + number_text(w) + " " +
                      number_text(h) + " ]" + turned_back_matrix(turn) +
                      " /Resources << /ProcSet [ /PDF ] >> /Length " + std::to_string(content_length) + " >>";
    }

    popup = "<< /Type /Annot /Subtype /Popup /Rect [ " + rect_numbers(note_popup_rect(r, turn)) + " ]";
    popup += std::string(" /Open ") + open_text;
    // A note number of 0 means there is no parent to name, and the key is left out.
    if (note_num > 0)
        popup += " /Parent " + std::to_string(note_num) + " 0 R";
    popup += " >>";
}

// Leaves validation and the commit to the caller, which lets edit_note put its hide changes into
// the same step.
int32_t mint_note(Doc& doc, int page, const AnnotRect& r, const std::string& author,
                  const std::string& contents, const std::string& date, bool open, Step& step,
                  const Rgb& colour)
{
    // Taken before anything is minted. If the next number is 41, base is 40, the popup becomes 41,
    // the appearance 42 and the note 43.
    const int32_t base = next_number(doc) - 1;
    const int32_t turn = page_turn(doc, page);
    const auto [w, h] = shown_size(r, turn);
    // Laid out at the shown size, the same size note_texts uses for the /BBox.
    std::string content = note_icon_content(w, h, colour);
    std::string note, popup, appearance;
    note_texts(base + 1, base + 2, base + 3, r, author, contents, date, open, content.size(), colour, note,
               popup, &appearance, turn);
    // The texts already name each other by number, so these three calls must stay in the order
    // popup, appearance, note. Swapping two would make /Popup, /AP or /Parent point at the wrong
    // object.
    const int32_t popup_row = Doc::mint_object(doc, std::move(popup), std::string(), false);
    const int32_t ap_row = Doc::mint_object(doc, std::move(appearance), std::move(content), true);
    const int32_t note_row_index = Doc::mint_object(doc, std::move(note), std::string(), false);
    step.changes.push_back(show_change(popup_row));
    step.changes.push_back(show_change(ap_row));
    step.changes.push_back(show_change(note_row_index));
    // Only the note and popup are listed; the appearance is reached through the note's /AP.
    step.changes.push_back(list_change(page, note_row_index));
    step.changes.push_back(list_change(page, popup_row));
    return base + 3;
}

AnnotEditResult add_note(Doc& doc, int page, const AnnotRect& rect, const std::string& author,
                         const std::string& contents, const std::string& date, bool open,
                         const Rgb& colour)
{
    // Must come first, since the page number indexes doc.rows just below.
    if (!row_exists(doc, page))
        return refuse("pdf: note added to a page that does not exist");
    const PageRow& row = doc.rows[static_cast<size_t>(page)];
    if (row.deleted)
        return refuse("pdf: note added to a deleted page");
    if (row.added_in_session)
        return refuse(
            "pdf: notes on session-added pages are not yet supported (save first, then reopen)");
    if (!rect_has_area(rect))
        return refuse("pdf: note rectangle is degenerate");
    try {
        Step step;
        step.label = "Add Note";
        const int32_t num = mint_note(doc, page, rect, author, contents, date, open, step, colour);
        return commit(doc, step.label, std::move(step.changes), num);
    } catch (const std::exception& e) {
        return refuse(failure_text(e));
    }
}

// Both outputs are reset first, then filled as references are found, so one may be set even when
// the answer is false. Use them only after a true result.
bool note_links(Doc& doc, const std::string& text, int32_t& popup_num, int32_t& appearance_num)
{
    popup_num = 0;
    appearance_num = 0;
    QPDFObjectHandle d = parse_session(doc, text, "pdfm::note");
    if (!d.isDictionary())
        return false;
    try {
        QPDFObjectHandle popup = d.getKey("/Popup");
        if (popup.isIndirect())
            popup_num = popup.getObjectID();
        QPDFObjectHandle ap = d.getKey("/AP");
        if (ap.isDictionary()) {
            QPDFObjectHandle n = ap.getKey("/N");
            if (n.isIndirect())
                appearance_num = n.getObjectID();
        }
    } catch (const std::exception&) {
        return false;
    }
    return popup_num > 0 && appearance_num > 0;
}

// An unparsable text, a missing /C, a wrong count or an exception all end in the yellow fallback,
// so callers need no error path.
Rgb note_colour(Doc& doc, const std::string& text)
{
    QPDFObjectHandle d = parse_session(doc, text, "pdfm::note-colour-read");
    try {
        if (d.isDictionary()) {
            std::vector<double> c;
            if (read_number_array(d.getKey("/C"), c) && c.size() == 3)
                return {c[0], c[1], c[2]};
        }
    } catch (const std::exception&) {
    }
    return kNoteYellow;
}

AnnotEditResult edit_note(Doc& doc, int page, const NoteRow& n, const std::string& contents,
                          bool open)
{
    if (!row_exists(doc, page))
        return refuse("pdf: note edited on a page that does not exist");
    try {
        if (n.minted) {
            // The stored index is checked before it is used to address doc.minted.
            if (!live_row(doc, n.minted_index))
                return refuse("pdf: the session note has no minted object to re-author");
            const std::string& old_text = doc.minted[static_cast<size_t>(n.minted_index)].text;
            int32_t popup_num = 0, ap_num = 0;
            if (!note_links(doc, old_text, popup_num, ap_num))
                return refuse("pdf: the session note does not name its popup and appearance, so it "
                              "cannot be re-authored");
            // note_texts writes the whole dictionary anew, so the colour has to be read back from
            // the old text or the edit would lose it.
            const Rgb colour = note_colour(doc, old_text);
            std::string note, popup;
            // With a null appearance the length argument of 0 is never written, and the icon
            // object stays untouched.
            note_texts(popup_num, ap_num, n.obj_num, n.rect, n.author, contents, n.date, open, 0, colour, note,
                       popup, nullptr, page_turn(doc, page));
            std::vector<Change> changes{dictionary_change(doc, n.minted_index, std::move(note))};
            const int32_t popup_row = doc.minted_index_of(popup_num);
            // The popup text does not hold the contents, so an edit that leaves the open state
            // alone normally produces the same text and adds no second change. A popup without a
            // minted row is skipped.
            if (popup_row >= 0 && doc.minted[static_cast<size_t>(popup_row)].text != popup)
                changes.push_back(dictionary_change(doc, popup_row, std::move(popup)));
            return commit(doc, "Edit Note", std::move(changes), n.obj_num);
        }
        if (n.annot_ref == QPDFObjGen())
            return refuse("pdf: the note has no on-disk object to replace");
        // The replacement keeps the stored note's colour (yellow when it has
        // none that reads as three numbers).
        const Rgb colour = note_colour(doc, annotation_text(doc, n.annot_ref));
        Step step;
        step.label = "Edit Note";
        step.changes.push_back(hide_stored_change(page, n.annot_ref));
        // The second test avoids hiding one object twice when /Popup points back at the note
        // itself.
        if (n.popup_ref != QPDFObjGen() && n.popup_ref != n.annot_ref)
            step.changes.push_back(hide_stored_change(page, n.popup_ref));
        // The hide changes and the new note share one step, so the replacement is committed as a
        // unit and the caller gets a new object number.
        const int32_t num =
            mint_note(doc, page, n.rect, n.author, contents, n.date, open, step, colour);
        return commit(doc, step.label, std::move(step.changes), num);
    } catch (const std::exception& e) {
        return refuse(failure_text(e));
    }
}

// Unlike an edit, this swaps single keys in the existing texts, so the note's other entries carry
// over and the popup needs no change.
AnnotEditResult set_note_colour(Doc& doc, int page, const NoteRow& n, const Rgb& colour)
{
    if (!row_exists(doc, page))
        return refuse("pdf: note recoloured on a page that does not exist");
    if (!n.minted)
        return refuse(
            "pdf: only a note added in this session can be recoloured (save first, then reopen)");
    if (!live_row(doc, n.minted_index))
        return refuse("pdf: the session note has no minted object to recolour");
    try {
        const std::string& old_text = doc.minted[static_cast<size_t>(n.minted_index)].text;
        int32_t popup_num = 0, ap_num = 0;
        if (!note_links(doc, old_text, popup_num, ap_num))
            return refuse(
                "pdf: the session note does not name its appearance, so it cannot be recoloured");
        // The colour is also painted into the icon stream, so changing /C alone would leave the
        // icon in its old colour. The row must therefore exist and be a stream.
        const int32_t ap_row = doc.minted_index_of(ap_num);
        if (ap_row < 0 || !doc.minted[static_cast<size_t>(ap_row)].is_stream)
            return refuse("pdf: the session note's appearance stream is missing");
        std::string note;
        if (!set_dict_key(old_text, "/C", real_array_text({colour[0], colour[1], colour[2]}), note))
            return refuse("pdf: the session note body could not be re-authored");
        const auto [w, h] = shown_size(n.rect, page_turn(doc, page));
        std::string content = note_icon_content(w, h, colour);
        std::string ap_dict;
        // The colour numbers can take more or fewer characters than before, so /Length is set from
        // the redrawn content and committed together with it.
        if (!set_dict_key(doc.minted[static_cast<size_t>(ap_row)].text, "/Length",
                          std::to_string(content.size()), ap_dict))
            return refuse("pdf: the session note's appearance dict could not be re-authored");
        std::vector<Change> changes{dictionary_change(doc, n.minted_index, std::move(note)),
                                    stream_change(doc, ap_row, std::move(ap_dict), std::move(content))};
        return commit(doc, "Note Colour", std::move(changes), n.obj_num);
    } catch (const std::exception& e) {
        return refuse(failure_text(e));
    }
}

bool delete_note(Doc& doc, int page, const NoteRow& n, std::string* refusal)
{
    if (!row_exists(doc, page)) {
        set_refusal(refusal, "pdf: note deleted on a page that does not exist");
        return false;
    }
    if (n.minted) {
        // The row's index and object number are both passed, and a negative result means no minted
        // row matches.
        const int32_t index = index_or_derived(doc, n.minted_index, n.obj_num);
        if (index < 0) {
            set_refusal(refusal, "pdf: the session note has no minted row to switch off");
            return false;
        }
        return remove_session_annotation(doc, page, index, "Delete Note", refusal);
    }
    if (n.annot_ref == QPDFObjGen()) {
        set_refusal(refusal, "pdf: the note has no on-disk object to delete");
        return false;
    }
    try {
        // The note and its indirect popup are hidden in one step, so neither is left behind
        // without the other.
        std::vector<Change> changes{hide_stored_change(page, n.annot_ref)};
        if (n.popup_ref != QPDFObjGen() && n.popup_ref != n.annot_ref)
            changes.push_back(hide_stored_change(page, n.popup_ref));
        return commit_quiet(doc, "Delete Note", std::move(changes), refusal);
    } catch (const std::exception& e) {
        set_refusal(refusal, failure_text(e));
        return false;
    }
}

} // namespace pdfm
