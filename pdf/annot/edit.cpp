/*
 * Deletes, moves and resizes one annotation from its inventory row. Each entry point checks the
 * page first, then splits on whether the row is minted. A session annotation is found by index and
 * its dictionary text is rewritten or switched off, while a stored one is addressed by reference
 * and is hidden or given an override. Edits are gathered as Change records and committed as one
 * step, so a note and its popup move together. Refusals come back as text.
 */
#include "pdf/annot/edit.h"

#include <algorithm>
#include <cmath>

#include "pdf/annot/body.h"
#include "pdf/annot/detail.h"
#include "pdf/annot/notes.h"

namespace pdfm {

using namespace annot_detail;

bool delete_annotation(Doc& doc, int page, const AnnotRow& row, std::string* refusal)
{
    if (!row_exists(doc, page)) {
        set_refusal(refusal, "pdf: annotation deleted on a page that does not exist");
        return false;
    }
    // Only the identity and the popup reference are copied; the other NoteRow fields keep their
    // defaults, so delete_note gets no text or rectangle from here.
    if (row.cls == AnnotClass::note) {
        NoteRow n;
        n.minted = row.minted;
        n.obj_num = row.obj_num;
        n.minted_index = row.minted_index;
        n.annot_ref = row.annot_ref;
        n.popup_ref = row.popup_ref;
        return delete_note(doc, page, n, refusal);
    }
    if (row.minted) {
        // The row's own index is tried first, then its object number, so a row that carries only
        // the number still finds its minted object.
        const int32_t index = index_or_derived(doc, row.minted_index, row.obj_num);
        if (index < 0) {
            set_refusal(refusal, "pdf: the session annotation has no minted row to switch off");
            return false;
        }
        return remove_session_annotation(doc, page, index, "Delete Annotation", refusal);
    }
    // A direct /Annots entry has the reference (0, 0). Hiding works by reference, so there would
    // be nothing to name it with.
    if (row.annot_ref == QPDFObjGen()) {
        set_refusal(refusal, "pdf: the annotation has no on-disk object to delete");
        return false;
    }
    try {
        return commit_quiet(doc, "Delete Annotation", {hide_stored_change(page, row.annot_ref)},
                            refusal);
    } catch (const std::exception& e) {
        set_refusal(refusal, failure_text(e));
        return false;
    }
}

AnnotEditResult move_annotation(Doc& doc, int page, const AnnotRow& row, double dx, double dy)
{
    if (!row_exists(doc, page))
        return refuse("pdf: annotation moved on a page that does not exist");
    // This must come before the zero tests below: a NaN offset compares unequal to 0, would pass
    // them and end up in the coordinates.
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return refuse("pdf: the annotation offset is not finite");
    try {
        std::vector<Change> changes;
        if (row.minted) {
            const int32_t index = index_or_derived(doc, row.minted_index, row.obj_num);
            // A row that named nothing gives index -1, which is refused here, before the index is
            // used to reach into doc.minted.
            if (!live_row(doc, index))
                return refuse("pdf: the session annotation has no minted object to move");
            if (dx == 0 && dy == 0)
                return refuse("pdf: the annotation did not move");
            // The text is the row's current one, so moves add up: 10 and then 5 leaves the
            // annotation 15 from where it began.
            const std::string& text = doc.minted[static_cast<size_t>(index)].text;
            std::string moved;
            if (!translate_dict(text, moved, dx, dy))
                return refuse("pdf: the session annotation body could not be re-authored");
            changes.push_back(dictionary_change(doc, index, std::move(moved)));
            int32_t popup_num = 0, ap_num = 0;
            if (row.cls == AnnotClass::note && note_links(doc, text, popup_num, ap_num)) {
                // A popup number that leads back to the note itself is passed over, since the row
                // would otherwise get two changes in one step. A popup that is not live or does
                // not translate is left where it is, and the note still moves.
                const int32_t popup = doc.minted_index_of(popup_num);
                std::string popup_moved;
                if (popup != index && live_row(doc, popup) &&
                    translate_dict(doc.minted[static_cast<size_t>(popup)].text, popup_moved, dx, dy))
                    changes.push_back(dictionary_change(doc, popup, std::move(popup_moved)));
            }
            return commit(doc, "Move Annotation", std::move(changes),
                          doc.minted[static_cast<size_t>(index)].number);
        }
        // Session rows have returned by now, so what follows concerns stored annotations.
        if (row.cls == AnnotClass::text_markup)
            return refuse("pdf: a text markup is anchored to its glyphs and cannot be moved");
        if (row.annot_ref == QPDFObjGen())
            return refuse("pdf: the annotation is a direct /Annots entry with no object of its own "
                          "to re-author");
        // Tested after the class and the reference, so a text markup or a direct entry gets its
        // own reason even with a zero offset.
        if (dx == 0 && dy == 0)
            return refuse("pdf: the annotation did not move");
        // The text is read through annotation_text and not from the file's object directly, so
        // that an override from an earlier edit is what gets moved.
        const std::string text = annotation_text(doc, row.annot_ref);
        if (text.empty())
            return refuse("pdf: the annotation's object could not be read");
        std::string moved;
        if (!translate_dict(text, moved, dx, dy))
            return refuse("pdf: the annotation body could not be re-authored");
        changes.push_back(annotation_override_change(doc, row.annot_ref, std::move(moved)));
        // The popup is optional here too: when it cannot be read or translated, the note's
        // override is committed alone.
        if (row.cls == AnnotClass::note && row.popup_ref != QPDFObjGen() &&
            row.popup_ref != row.annot_ref) {
            const std::string popup_text = annotation_text(doc, row.popup_ref);
            std::string popup_moved;
            if (!popup_text.empty() && translate_dict(popup_text, popup_moved, dx, dy))
                changes.push_back(
                    annotation_override_change(doc, row.popup_ref, std::move(popup_moved)));
        }
        return commit(doc, "Move Annotation", std::move(changes), row.obj_num);
    } catch (const std::exception& e) {
        return refuse(failure_text(e));
    }
}

AnnotEditResult resize_annotation(Doc& doc, int page, const AnnotRow& row, double x0, double y0,
                                  double x1, double y1)
{
    if (!row_exists(doc, page))
        return refuse("pdf: annotation resized on a page that does not exist");
    if (row.cls == AnnotClass::note || row.cls == AnnotClass::text_markup)
        return refuse("pdf: a note icon or a text markup has no free size");
    if (!row.minted)
        return refuse("pdf: only an annotation added in this session can be resized");
    const int32_t index = index_or_derived(doc, row.minted_index, row.obj_num);
    if (!live_row(doc, index))
        return refuse("pdf: the session annotation has no minted object to resize");
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return refuse("pdf: the annotation box is not finite");
    // The corners may come in any order: (100, 50) and (20, 90) give l = 20, b = 50, r = 100, t =
    // 90.
    const double l = std::min(x0, x1), b = std::min(y0, y1);
    const double r = std::max(x0, x1), t = std::max(y0, y1);
    // Each side is tested by itself, and exactly 1 is accepted.
    if (!(r - l >= 1) || !(t - b >= 1))
        return refuse("pdf: the annotation box would be smaller than a point");
    try {
        const std::string& text = doc.minted[static_cast<size_t>(index)].text;
        TokenList tokens;
        // The key is looked up first so that a body without /Rect gets its own refusal.
        if (!tokenize_dict(text, tokens) || !find_dict_key(tokens, "/Rect"))
            return refuse("pdf: the session annotation body carries no /Rect");
        std::string resized;
        // Only /Rect is written, whereas a move also shifts the other coordinate entries that
        // translate_dict knows.
        if (!set_dict_key(text, "/Rect", real_array_text({l, b, r, t}), resized))
            return refuse("pdf: the session annotation body could not be re-authored");
        // The texts are compared, not the numbers, so the same box spelled differently counts as a
        // change.
        if (resized == text)
            return refuse("pdf: the annotation did not change size");
        return commit(doc, "Resize Annotation",
                      {dictionary_change(doc, index, std::move(resized))},
                      doc.minted[static_cast<size_t>(index)].number);
    } catch (const std::exception& e) {
        return refuse(failure_text(e));
    }
}

} // namespace pdfm
