#pragma once
// Minted objects, change records and the labelled edit history of a PDF
// document.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/core/qpdf.h"

#include "pdf/content/pdfc.h"
#include "pdf/core/page_row.h"
#include "pdf/outline/outline.h"

namespace pdfm {

class Doc;

// An object created by an edit since opening. Rows are only appended and
// never removed while the document is open.
struct MintedObject {
    // Object number: Doc::highest_source_object + row index + 1 (generation 0).
    int32_t number = 0;
    // PDF source of the object (for a stream: its dictionary). The /Length of
    // a stream's dictionary text is ignored: saving computes it from `bytes`.
    std::string text;
    // Unencoded stream data; empty for a plain object.
    std::string bytes;
    // The object is a stream (kind 1) rather than a plain object (kind 0).
    bool is_stream = false;
    // Live (switched on) while the step that created it is applied; only live
    // rows are written when the document is saved. Off at creation.
    bool live = false;
};

// Permission flags of the authored security state, in this order.
enum Permission : int32_t {
    perm_print = 0,
    perm_copy = 1,
    perm_assemble = 2,
    perm_annotate = 3,
    perm_forms = 4,
};

// Security state that an edit authored for the document (applied by the full
// rebuild when saving).
struct SecurityState {
    // A security change was made since opening (the state below applies).
    bool present = false;
    // Encrypt the saved file (false: write it without encryption).
    bool encrypt = false;
    std::string user_password;
    std::string owner_password;
    // 1 allowed, 0 denied; indexed by Permission.
    std::array<uint8_t, 5> permissions{1, 1, 1, 1, 1};

    bool operator==(const SecurityState&) const = default;
};

// The session replacement of a stored object's dictionary.
struct Override {
    // Complete PDF syntax, "<<" ... " >>".
    std::string text;
    // The parsed dictionary; null when the text did not parse.
    QPDFObjectHandle object;
};

// Change kinds. The numbers are stable: callers classify steps by them.
enum ChangeKind : int32_t {
    // 0: put page row `page_row` into page_order at `page_position` and clear
    //    its deleted flag; revert takes it out again and marks it deleted.
    page_insert = 0,
    // 1: take page row `page_row` out of page_order (from `page_position`,
    //    else wherever it is) and mark it deleted; revert puts it back at
    //    `page_position` and clears the flag.
    page_remove = 1,
    // 2: move the entry at position `page_position` to `page_position_to`.
    page_order_move = 2,
    // 3: replace page_order with `order_after`; revert restores `order_before`.
    page_reorder = 3,
    // 4: content replacement of page row `content_page`: replace
    //    `content_removed.size()` operators at `content_first` of the row's
    //    parsed content by `content_added` and set the content-edited mark;
    //    revert puts the removed operators back and restores
    //    `content_edited_before`.
    content_replace = 4,
    // 5: minted row `minted_index` becomes live; revert switches it off.
    show_minted = 5,
    // 6: add-page-resource (see the res_* fields); with `res_remove` the name
    //    leaves the page's table instead.
    page_resource = 6,
    // 7: append `annot_minted` to session_annots (annot_hidden false) or
    //    `annot_ref` to hidden_annots (true) of page row `annot_page`; revert
    //    removes the first equal element.
    page_annotation = 7,
    // 8: the document's outline becomes `outline_after`; revert:
    //    `outline_before`.
    outline_snapshot = 8,
    // 9: page boxes of row `box_page`: media box, crop flag, crop box and
    //    crop-in-use become the *_after values; revert: the *_before values.
    page_boxes = 9,
    // 10: document security state becomes `security_after`; revert:
    //    `security_before`.
    document_security = 10,
    // 11: rotation of row `rotate_page` becomes `rotate_after`; revert:
    //    `rotate_before`.
    page_rotation = 11,
    // 12: overrides[override_ref] becomes {override_new_text,
    //    override_new_object}; revert restores the previous entry or erases
    //    it when there was none.
    object_override = 12,
    // 13: minted row `dict_index` text becomes `dict_new`; revert: `dict_old`.
    minted_dictionary = 13,
    // 14: minted row `minted_index` is switched off; revert: live again.
    hide_minted = 14,
    // 15: remove `unlist_minted` from session_annots of row `unlist_page`
    //    (at `unlist_position` when it holds it, else the first equal
    //    element); revert re-inserts at the position (or appends).
    remove_page_annotation = 15,
    // 16: minted row `stream_index` text and bytes become the new ones;
    //    revert: the old ones.
    minted_stream = 16,
    // 17: operators added beside the stored content streams of page row
    //    `content_page`, which are kept as stored: `beside_open` goes first
    //    and `beside_close` last when the page has no such operators yet
    //    (the q and Q that hold the stored content's graphics state apart;
    //    the Q's span starts with the content's trailing bytes,
    //    `beside_trailing`, which the list then no longer holds apart), then
    //    `content_added` goes at the head of the content (`beside_under`)
    //    or at its end. Saving writes the row's head and tail operators as
    //    streams of their own around the stored ones (PageRow::beside_head,
    //    beside_tail). Revert takes them out again in reverse.
    content_beside = 17,
};

// One reversible change of a step. `kind` selects which fields are
// meaningful. Index fields and object numbers default to -1, flags to false,
// strings and lists to empty. An index outside its table makes apply and
// revert throw std::out_of_range.
struct Change {
    int32_t kind = -1;

    // kinds 0-3: page order
    int32_t page_row = -1;
    int32_t page_position = -1;
    int32_t page_position_to = -1;
    std::vector<int32_t> order_before;
    std::vector<int32_t> order_after;

    // kind 4: content replacement
    int32_t content_page = -1;
    int32_t content_first = -1;
    std::vector<pdfc::Op> content_removed;
    std::vector<pdfc::Op> content_added;
    bool content_edited_before = false;

    // kind 17: operators beside the stored streams (content_page and
    // content_added as for kind 4)
    bool beside_under = false;
    std::vector<pdfc::Op> beside_open;
    std::vector<pdfc::Op> beside_close;
    std::string beside_trailing;

    // kinds 5, 14: minted row switched on / off
    int32_t minted_index = -1;

    // kind 6: add-page-resource
    int32_t res_page = -1;
    int32_t res_category = -1;
    std::string res_name;
    QPDFObjGen res_ref{-1, -1};
    QPDFObjectHandle res_object;
    bool res_direct = false;
    int32_t res_minted = -1;
    // The change takes the name out of the page's table instead (the object
    // fields are unused).
    bool res_remove = false;
    bool res_prev_present = false;
    NameEntry res_prev_entry{QPDFObjGen(-1, -1), QPDFObjectHandle(), false};
    bool res_prev_list_present = false;
    SessionResource res_prev_list_entry{res_colorspace, std::string(), -1, QPDFObjGen(-1, -1)};

    // kind 7: page annotation listed / stored annotation hidden
    int32_t annot_page = -1;
    bool annot_hidden = false;
    int32_t annot_minted = -1;
    QPDFObjGen annot_ref{-1, -1};

    // kind 8: outline snapshot
    pdfo::Outline outline_before;
    pdfo::Outline outline_after;

    // kind 9: page boxes
    int32_t box_page = -1;
    Box media_before;
    Box media_after;
    bool crop_before = false;
    bool crop_after = false;
    Box crop_box_before;
    Box crop_box_after;
    bool crop_in_use_before = false;
    bool crop_in_use_after = false;

    // kind 10: document security (permission bytes start at 1 = allowed)
    SecurityState security_before;
    SecurityState security_after;

    // kind 11: rotation
    int32_t rotate_page = -1;
    int32_t rotate_before = -1;
    int32_t rotate_after = -1;

    // kind 12: object override
    QPDFObjGen override_ref{-1, -1};
    bool override_had_previous = false;
    std::string override_prev_text;
    QPDFObjectHandle override_prev_object;
    std::string override_new_text;
    QPDFObjectHandle override_new_object;

    // kind 13: minted dictionary text
    int32_t dict_index = -1;
    std::string dict_old;
    std::string dict_new;

    // kind 15: remove a session annotation from a page's list
    int32_t unlist_page = -1;
    int32_t unlist_minted = -1;
    int32_t unlist_position = -1;

    // kind 16: minted stream text and bytes
    int32_t stream_index = -1;
    std::string stream_old_dict;
    std::string stream_new_dict;
    std::string stream_old_bytes;
    std::string stream_new_bytes;
};

// One undo step: a label (what undo and redo show) and ordered changes.
// Callers commit only steps with at least one change.
struct Step {
    std::string label;
    std::vector<Change> changes;
};

// Applies / reverts one change on the document, first dropping the caches
// the change can make stale: the ink cache (page list, ColorSpace resource
// entries, minted /Separation or /DeviceN arrays and unparsable minted
// texts) and the font cache (Font resource entries). The render cache holds
// parsed stored streams, which no change alters, and is left alone. Throws std::out_of_range for an index outside
// its table (nothing is changed then).
void apply_change(Doc& doc, const Change& c);
void revert_change(Doc& doc, const Change& c);

// The edit history of a document.
class History {
public:
    std::vector<Step> steps;
    // Number of applied steps: undo reverts steps[cursor-1], redo applies
    // steps[cursor].
    int32_t cursor = 0;
    // Cursor value of the saved state; -1 when the saved state was dropped
    // with a redo tail and can no longer be reached.
    int32_t saved_mark = 0;

    int32_t step_count() const { return static_cast<int32_t>(steps.size()); }

    // Drops the redo tail, applies the step's changes in order, appends it
    // and moves the cursor to the end. When a change throws, the changes
    // already applied are reverted, the history is left as it was and the
    // exception propagates.
    void commit(Doc& doc, Step step);
    // Reverts the step before the cursor (its changes in reverse order) and
    // moves the cursor back; gives its label. False when there is none.
    bool undo(Doc& doc, std::string* label = nullptr);
    // Applies the step at the cursor and moves the cursor on; gives its
    // label. False when there is none.
    bool redo(Doc& doc, std::string* label = nullptr);
    // Discards every step after the cursor; a saved mark among them becomes
    // -1.
    void drop_redo();
    // Joins the top n steps into one step with the label. False (and no
    // change) when n is 0 or negative, a redo tail exists, or n exceeds the
    // cursor. A saved mark between the merged steps becomes -1; one at the
    // top moves onto the merged step.
    bool merge_top(int32_t n, std::string label);
    // Label of the step before / at the cursor; "" when there is none.
    std::string undo_label() const;
    std::string redo_label() const;
};

} // namespace pdfm
