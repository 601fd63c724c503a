/*
 * Applies recorded changes to a document and takes them back, and keeps the list of steps that
 * undo and redo walk along. Both directions of a change go through one switch, run, which gets a
 * forward flag and uses either the "after" or the "before" values stored in the change. A step's
 * changes are applied in order and reverted in reverse order; if one throws, those already done
 * are rolled back and the exception goes on. `cursor` counts the steps now applied: those before
 * it can be undone, those from it on redone. `saved_mark` is a value of the same kind, or -1 when
 * no step boundary matches it.
 */
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"

namespace pdfm {

namespace {

// `row` is an index into doc.rows, not a page position: doc.page_order lists these indexes in page
// order, and a removed page keeps its row. `what` names the kind of change in the error text.
PageRow& row_of(Doc& doc, int32_t row, const char* what)
{
    if (row < 0 || static_cast<size_t>(row) >= doc.rows.size())
        throw std::out_of_range(std::string("pdfm history: page row ") + std::to_string(row) +
                                " out of range in " + what);
    return doc.rows[static_cast<size_t>(row)];
}

// Also called just for its check, with the result dropped, by changes that store a minted index in
// a page's lists.
MintedObject& minted_of(Doc& doc, int32_t index, const char* what)
{
    if (index < 0 || static_cast<size_t>(index) >= doc.minted.size())
        throw std::out_of_range(std::string("pdfm history: minted index ") +
                                std::to_string(index) + " out of range in " + what);
    return doc.minted[static_cast<size_t>(index)];
}

void check_position(int32_t pos, size_t size, const char* what)
{
    // A position equal to the size is allowed, as it means inserting at the end: with 3 pages, 0
    // to 3 are accepted.
    if (pos < 0 || static_cast<size_t>(pos) > size)
        throw std::out_of_range(std::string("pdfm history: page position ") +
                                std::to_string(pos) + " out of range in " + what);
}

// A minted text that is a /Separation or /DeviceN array, or that does not
// parse, may change what the ink scan finds; asked only while a scan is
// kept, since nothing needs resetting before the first.
bool touches_inks(Doc& doc, const std::string& text)
{
    try {
        QPDF& scratch = doc.scratch();
        // Warnings left from an earlier parse would otherwise make anyWarnings answer for the
        // wrong text.
        scratch.getWarnings(); // start from none
        QPDFObjectHandle o = QPDFObjectHandle::parse(&scratch, text, "pdfm::ink-check");
        // qpdf recovers from some syntax errors with a warning: that text
        // did not parse either.
        if (scratch.anyWarnings())
            return true;
        if (!o.isArray() || o.getArrayNItems() < 1)
            return false;
        QPDFObjectHandle first = o.getArrayItem(0);
        return first.isName() &&
               (first.getName() == "/Separation" || first.getName() == "/DeviceN");
    } catch (const std::exception&) {
        // When in doubt the answer is true: a needless reset only drops the kept scan, while a
        // missed one would leave a scan that no longer fits the document.
        return true;
    }
}

// Takes out one entry at most, so a value listed twice stays once. A value that is not there is no
// error.
void remove_first(std::vector<int32_t>& v, int32_t x)
{
    auto it = std::find(v.begin(), v.end(), x);
    if (it != v.end())
        v.erase(it);
}

void remove_first(std::vector<QPDFObjGen>& v, QPDFObjGen x)
{
    auto it = std::find(v.begin(), v.end(), x);
    if (it != v.end())
        v.erase(it);
}

void insert_in_order(Doc& doc, int32_t row, int32_t position, const char* what)
{
    check_position(position, doc.page_order.size(), what);
    // A row stands in the page order once at most. take_out_of_order depends on that when it has
    // to search by value. Both checks come before the insert, so a refused change leaves the order
    // untouched.
    if (std::find(doc.page_order.begin(), doc.page_order.end(), row) != doc.page_order.end())
        throw std::out_of_range(std::string("pdfm history: page row ") + std::to_string(row) +
                                " is already in the page order in " + what);
    doc.page_order.insert(doc.page_order.begin() + position, row);
}

void take_out_of_order(Doc& doc, int32_t row, int32_t position)
{
    auto& o = doc.page_order;
    // The recorded position is tried first. If another row stands there, the row is looked up by
    // value, and if it is nowhere in the order nothing happens.
    if (position >= 0 && static_cast<size_t>(position) < o.size() && o[position] == row) {
        o.erase(o.begin() + position);
        return;
    }
    auto it = std::find(o.begin(), o.end(), row);
    if (it != o.end())
        o.erase(it);
}

void move_in_order(Doc& doc, int32_t from, int32_t to, const char* what)
{
    auto& o = doc.page_order;
    if (from < 0 || static_cast<size_t>(from) >= o.size() || to < 0 ||
        static_cast<size_t>(to) >= o.size())
        throw std::out_of_range(std::string("pdfm history: page move ") + std::to_string(from) +
                                " -> " + std::to_string(to) + " out of range in " + what);
    // `to` is the position after the row was taken out, which is why swapping the two arguments
    // undoes the move: A B C D moved 0 -> 2 gives B C A D, and 2 -> 0 gives A B C D again.
    int32_t row = o[from];
    o.erase(o.begin() + from);
    o.insert(o.begin() + to, row);
}

void replace_ops(Doc& doc, PageRow& row, int32_t row_index, int32_t first,
                 const std::vector<pdfc::Op>& out, const std::vector<pdfc::Op>& in,
                 const char* what)
{
    // The page's content is read on first need, so a change can also reach a page that was not
    // parsed yet.
    if (!row.content) {
        std::string err;
        if (!parse_page(doc, row_index, &err))
            throw std::out_of_range(std::string("pdfm history: page row ") +
                                    std::to_string(row_index) + " has no content in " + what +
                                    ": " + err);
    }
    const auto& ops = row.content->ops;
    // `first` is checked before it is subtracted, so the unsigned difference cannot wrap. With 10
    // operators and `first` 7, at most 3 can go out. Only the number of operators in `out` is
    // used; they are not compared with those erased.
    if (first < 0 || static_cast<size_t>(first) > ops.size() ||
        out.size() > ops.size() - static_cast<size_t>(first))
        throw std::out_of_range(std::string("pdfm history: operator range at ") +
                                std::to_string(first) + " out of range in " + what);
    // Copy on write: other holders of the old list keep an unchanged list.
    auto list = std::make_shared<pdfc::ContentList>(*row.content);
    auto at = list->ops.begin() + first;
    // erase returns the place after the gap, which is where the new operators go. The old iterator
    // is no longer valid.
    at = list->ops.erase(at, at + static_cast<std::ptrdiff_t>(out.size()));
    list->ops.insert(at, in.begin(), in.end());
    // The ranges are operator indexes in the old list and would point at the wrong operators after
    // the replacement.
    list->damaged.clear();
    row.content = std::move(list);
}

// Operators added beside the stored streams (kind 17), or taken out again.
// The damaged ranges of the stored streams' operators move with them.
void put_beside(Doc& doc, PageRow& row, int32_t row_index, const Change& c, bool forward)
{
    if (!row.content) {
        std::string err;
        if (!parse_page(doc, row_index, &err))
            throw std::out_of_range("pdfm history: page row " + std::to_string(row_index) +
                                    " has no content in content_beside: " + err);
    }
    const size_t count = row.content->ops.size();
    const size_t open = c.beside_open.size(), close = c.beside_close.size(), added = c.content_added.size();
    // How many operators at the front and at the back of the list were put there by earlier
    // changes of this kind. The stored streams' operators lie between them.
    const size_t head = static_cast<size_t>(std::max(row.beside_head, 0));
    const size_t tail = static_cast<size_t>(std::max(row.beside_tail, 0));
    // True when this change brings the opening or closing operators that go right around the
    // stored ones, rather than only adding operators outside a pair already there.
    const bool fresh = open > 0 || close > 0;
    // What the change puts at each end. With 1 opening, 1 closing and 5 added operators, the head
    // grows by 1 and the tail by 6, or with beside_under the head by 6 and the tail by 1.
    const size_t need_head = open + (c.beside_under ? added : 0);
    const size_t need_tail = close + (c.beside_under ? 0 : added);
    // Forward, a fresh change needs a page with nothing beside its streams yet. Backward, both
    // ends must hold at least what is taken away, and a fresh change must be the last one left, or
    // operators of later changes would be erased in its place.
    const bool fits = forward ? !(fresh && (head > 0 || tail > 0)) && head + tail <= count
                              : head >= need_head && tail >= need_tail && head + tail <= count &&
                                    !(fresh && (head != need_head || tail != need_tail));
    // A fresh change takes over the list's trailing part: applying needs it to equal the recorded
    // one and then clears it, reverting needs it empty and puts it back.
    const bool trailing_fits = !fresh || (forward ? row.content->trailing == c.beside_trailing
                                                  : row.content->trailing.empty());
    if (!fits || !trailing_fits)
        throw std::out_of_range("pdfm history: content_beside does not match page row " +
                                std::to_string(row_index) + "'s operators");
    auto list = std::make_shared<pdfc::ContentList>(*row.content);
    auto& ops = list->ops;
    int32_t shift = 0;
    if (forward) {
        // The opening and closing operators go in first, so that the added ones end up outside
        // them: added, open, stored, close with beside_under, else open, stored, close, added.
        ops.insert(ops.begin(), c.beside_open.begin(), c.beside_open.end());
        ops.insert(ops.end(), c.beside_close.begin(), c.beside_close.end());
        if (fresh)
            list->trailing.clear();
        if (c.beside_under)
            ops.insert(ops.begin(), c.content_added.begin(), c.content_added.end());
        else
            ops.insert(ops.end(), c.content_added.begin(), c.content_added.end());
        shift = static_cast<int32_t>(need_head);
        row.beside_head += static_cast<int32_t>(need_head);
        row.beside_tail += static_cast<int32_t>(need_tail);
    } else {
        // The reverse order of the insertions: the added operators are outermost and must go
        // before the opening and closing ones can be counted off from the ends.
        if (c.beside_under)
            ops.erase(ops.begin(), ops.begin() + static_cast<std::ptrdiff_t>(added));
        else
            ops.erase(ops.end() - static_cast<std::ptrdiff_t>(added), ops.end());
        ops.erase(ops.begin(), ops.begin() + static_cast<std::ptrdiff_t>(open));
        ops.erase(ops.end() - static_cast<std::ptrdiff_t>(close), ops.end());
        if (fresh)
            list->trailing = c.beside_trailing;
        shift = -static_cast<int32_t>(need_head);
        row.beside_head -= static_cast<int32_t>(need_head);
        row.beside_tail -= static_cast<int32_t>(need_tail);
    }
    // Only what is put in front moves the stored operators. With 3 new at the head, a range with
    // first 4 and end 9 becomes 7 and 12; operators at the back change nothing.
    for (pdfc::DamagedRange& r : list->damaged) {
        r.first += shift;
        r.end += shift;
    }
    row.content = std::move(list);
}

// A page whose content is back as opened is saved with its streams as stored,
// so it draws as they read: the list is read again from them, which brings
// back the ranges of a damaged stream that the edit's list dropped (written
// anew, those operators are whole content and draw). The list read is taken
// only when it holds the same operators (a step whose changes of one page
// all say "not edited before" is still partly applied until its first change
// is undone). A page written anew keeps the list it has.
void reread_stored_content(Doc& doc, PageRow& row, int32_t row_index)
{
    // A page made in this session, or one without an object number, is not read again, and without
    // a list there is nothing to replace.
    if (row.added_in_session || row.obj_num <= 0 || !row.content)
        return;
    // Moving the list out leaves row.content null, the state in which the other functions here
    // call parse_page, and keeps the edited list at hand in case the new one is not taken.
    std::shared_ptr<pdfc::ContentList> edited = std::move(row.content);
    std::string err;
    // The counts are compared first, which spares joining the text of both lists when they differ
    // anyway. A failed parse also ends here, before row.content is used.
    if (!parse_page(doc, row_index, &err) || row.content->ops.size() != edited->ops.size() ||
        pdfc::join_spans(*row.content) != pdfc::join_spans(*edited))
        row.content = std::move(edited);
}

void set_boxes(PageRow& row, const Box& media, bool crop, const Box& crop_box, bool in_use)
{
    row.media_box = media;
    row.has_crop = crop;
    row.crop_box = crop_box;
    row.crop_in_use = in_use;
    // Comes last so that it works from the new boxes.
    update_display_size(row);
}

void set_resource(Doc& doc, const Change& c)
{
    // Both indexes are checked before anything is changed, so a throw leaves the names and the
    // session's list as they were.
    PageRow& row = row_of(doc, c.res_page, "page_resource");
    if (c.res_minted >= 0)
        minted_of(doc, c.res_minted, "page_resource");
    // A category outside 1 to 3 is treated as a colour space. unset_resource has the same rule,
    // and the two must agree, or an undo would look in another table than the one changed.
    int32_t cat = (c.res_category >= 1 && c.res_category <= 3) ? c.res_category : res_colorspace;
    if (cat == res_font)
        Doc::reset_document_cache(doc);
    if (cat == res_colorspace)
        doc.ink_cache.reset();
    SessionResource s;
    s.category = cat;
    s.name = c.res_name;
    // A removed name leaves the page's table but still gets an entry in session_resources, marked
    // `removed`, so the removal itself is on record.
    if (c.res_remove) {
        row.names.of_category(cat).erase(c.res_name);
        s.removed = true;
    } else {
        NameEntry e;
        e.ref = c.res_direct ? QPDFObjGen() : c.res_ref;
        e.object = c.res_object;
        e.direct = c.res_direct;
        row.names.of_category(cat)[c.res_name] = e;
        s.minted_row = c.res_minted;
        // An entry names its object in one way: by minted_row when the object was minted, else by
        // its reference, and the other is left empty.
        s.existing = c.res_minted >= 0 ? QPDFObjGen() : c.res_ref;
    }
    // One entry for each category and name: a later change of the same name replaces the entry
    // where it stands instead of adding a second.
    for (auto& entry : row.session_resources) {
        if (entry.category == cat && entry.name == c.res_name) {
            entry = s;
            return;
        }
    }
    row.session_resources.push_back(s);
}

void unset_resource(Doc& doc, const Change& c)
{
    PageRow& row = row_of(doc, c.res_page, "page_resource");
    int32_t cat = (c.res_category >= 1 && c.res_category <= 3) ? c.res_category : res_colorspace;
    if (cat == res_font)
        Doc::reset_document_cache(doc);
    if (cat == res_colorspace)
        doc.ink_cache.reset();
    NameTable& table = row.names.of_category(cat);
    // The name table and the session's list are restored each on its own record, because they can
    // differ: a name the page had from the start is in the table without a session entry, and a
    // removed name has an entry but is not in the table.
    if (c.res_prev_present)
        table[c.res_name] = c.res_prev_entry;
    else
        table.erase(c.res_name);

    auto& list = row.session_resources;
    auto it = std::find_if(list.begin(), list.end(), [&](const SessionResource& e) {
        return e.category == cat && e.name == c.res_name;
    });
    if (c.res_prev_list_present) {
        if (it != list.end())
            *it = c.res_prev_list_entry;
        else
            list.push_back(c.res_prev_list_entry);
    } else if (it != list.end()) {
        list.erase(it);
    }
}

void run(Doc& doc, const Change& c, bool forward)
{
    switch (c.kind) {
    case page_insert:
    case page_remove: {
        PageRow& row = row_of(doc, c.page_row, "page order");
        // Inserting a page and undoing a removal are the same work, as are removing one and
        // undoing an insertion. The comparison is true for the first pair and false for the
        // second.
        bool inserting = (c.kind == page_insert) == forward;
        doc.ink_cache.reset();
        if (inserting) {
            insert_in_order(doc, c.page_row, c.page_position, "page order");
            row.deleted = false;
        } else {
            take_out_of_order(doc, c.page_row, c.page_position);
            // The row stays in doc.rows with this flag set, so row indexes in other changes remain
            // valid and an undo can put the page back.
            row.deleted = true;
        }
        break;
    }
    case page_order_move:
        doc.ink_cache.reset();
        if (forward)
            move_in_order(doc, c.page_position, c.page_position_to, "page_move");
        else
            move_in_order(doc, c.page_position_to, c.page_position, "page_move");
        break;
    case page_reorder: {
        const auto& order = forward ? c.order_after : c.order_before;
        // Every row is checked before the order is replaced, so a bad entry leaves the old order
        // in place. Negative entries are not looked up and are copied as they are.
        for (int32_t r : order)
            if (r >= 0)
                row_of(doc, r, "page_reorder");
        doc.ink_cache.reset();
        doc.page_order = order;
        break;
    }
    case content_replace: {
        PageRow& row = row_of(doc, c.content_page, "content_replace");
        if (forward) {
            replace_ops(doc, row, c.content_page, c.content_first, c.content_removed,
                        c.content_added, "content_replace");
            row.content_edited = true;
        } else {
            // The same replacement with the two lists swapped: the operators that were added are
            // the ones to take out now.
            replace_ops(doc, row, c.content_page, c.content_first, c.content_added,
                        c.content_removed, "content_replace");
            // The flag goes back to what it was before this change, not simply to false, since an
            // earlier edit may still stand. Only when it becomes false are the stored streams read
            // again.
            row.content_edited = c.content_edited_before;
            if (!row.content_edited)
                reread_stored_content(doc, row, c.content_page);
        }
        break;
    }
    case content_beside:
        // content_edited is left alone here: the stored operators are unchanged, and beside_head
        // and beside_tail tell how many were added around them.
        put_beside(doc, row_of(doc, c.content_page, "content_beside"), c.content_page, c, forward);
        break;
    case show_minted:
    case hide_minted: {
        MintedObject& m = minted_of(doc, c.minted_index, "show/hide_minted");
        // Asked only while a scan is kept, as parsing the text would otherwise be wasted. Hiding
        // matters as much as showing, so the direction is not looked at.
        if (doc.ink_cache && touches_inks(doc, m.text))
            doc.ink_cache.reset();
        m.live = (c.kind == show_minted) == forward;
        break;
    }
    case page_resource:
        if (forward)
            set_resource(doc, c);
        else
            unset_resource(doc, c);
        break;
    case page_annotation: {
        PageRow& row = row_of(doc, c.annot_page, "page_annotation");
        // A hidden annotation is recorded by its object reference, a new one by its minted index,
        // so only the latter has an index to check.
        if (!c.annot_hidden)
            minted_of(doc, c.annot_minted, "page_annotation");
        if (forward) {
            if (c.annot_hidden)
                row.hidden_annots.push_back(c.annot_ref);
            else
                row.session_annots.push_back(c.annot_minted);
        } else {
            if (c.annot_hidden)
                remove_first(row.hidden_annots, c.annot_ref);
            else
                remove_first(row.session_annots, c.annot_minted);
        }
        break;
    }
    case outline_snapshot:
        // The change holds the whole outline before and after, so either direction is a plain copy
        // and does not depend on what the outline holds now.
        doc.outline = forward ? c.outline_after : c.outline_before;
        break;
    case page_boxes: {
        PageRow& row = row_of(doc, c.box_page, "page_boxes");
        if (forward) {
            set_boxes(row, c.media_after, c.crop_after, c.crop_box_after, c.crop_in_use_after);
            // A count rather than a flag: after two box changes and one undo it is 1, so the page
            // still counts as changed, and it is 0 only when both are undone.
            ++row.box_edits;
        } else {
            set_boxes(row, c.media_before, c.crop_before, c.crop_box_before,
                      c.crop_in_use_before);
            --row.box_edits;
        }
        break;
    }
    case document_security:
        doc.authored_security = forward ? c.security_after : c.security_before;
        break;
    case page_rotation: {
        PageRow& row = row_of(doc, c.rotate_page, "page_rotation");
        int32_t r = forward ? c.rotate_after : c.rotate_before;
        // Checked in both directions and before the row is touched, so a refused value leaves
        // rotation, display size and count as they were.
        if (r != 0 && r != 90 && r != 180 && r != 270)
            throw std::out_of_range("pdfm history: rotation " + std::to_string(r) +
                                    " is not 0, 90, 180 or 270");
        row.rotation = r;
        update_display_size(row);
        row.rotate_edits += forward ? 1 : -1;
        break;
    }
    case object_override:
        if (forward) {
            doc.overrides[c.override_ref] = Override{c.override_new_text, c.override_new_object};
        } else if (c.override_had_previous) {
            // An object overridden before gets that earlier text back. Without one the entry is
            // erased, so that the object reads as not overridden at all.
            doc.overrides[c.override_ref] =
                Override{c.override_prev_text, c.override_prev_object};
        } else {
            doc.overrides.erase(c.override_ref);
        }
        break;
    case minted_dictionary: {
        MintedObject& m = minted_of(doc, c.dict_index, "minted_dictionary");
        // Both texts are asked, as a change away from an ink colour space matters as much as one
        // towards it.
        if (doc.ink_cache && (touches_inks(doc, c.dict_old) || touches_inks(doc, c.dict_new)))
            doc.ink_cache.reset();
        m.text = forward ? c.dict_new : c.dict_old;
        break;
    }
    case remove_page_annotation: {
        PageRow& row = row_of(doc, c.unlist_page, "remove_page_annotation");
        minted_of(doc, c.unlist_minted, "remove_page_annotation");
        auto& list = row.session_annots;
        int32_t p = c.unlist_position;
        if (forward) {
            // The recorded position is used only if the annotation really is there; otherwise the
            // first entry with its index is taken out.
            if (p >= 0 && static_cast<size_t>(p) < list.size() && list[p] == c.unlist_minted)
                list.erase(list.begin() + p);
            else
                remove_first(list, c.unlist_minted);
        } else {
            // Goes back to its old place, so the order of the session's annotations is restored:
            // removed from position 1 of 3, it returns to 1. A position past the end, or the end
            // itself, appends.
            if (p >= 0 && static_cast<size_t>(p) < list.size())
                list.insert(list.begin() + p, c.unlist_minted);
            else
                list.push_back(c.unlist_minted);
        }
        break;
    }
    case minted_stream: {
        MintedObject& m = minted_of(doc, c.stream_index, "minted_stream");
        if (doc.ink_cache && (touches_inks(doc, c.stream_old_dict) || touches_inks(doc, c.stream_new_dict)))
            doc.ink_cache.reset();
        // Dictionary and bytes change together, so the text does not end up beside the data of the
        // other version.
        m.text = forward ? c.stream_new_dict : c.stream_old_dict;
        m.bytes = forward ? c.stream_new_bytes : c.stream_old_bytes;
        break;
    }
    default:
        // Throwing, rather than ignoring the change, makes apply_all or revert_all roll the step
        // back.
        throw std::out_of_range("pdfm history: unknown change kind " + std::to_string(c.kind));
    }
}

} // namespace

void apply_change(Doc& doc, const Change& c) { run(doc, c, true); }
void revert_change(Doc& doc, const Change& c) { run(doc, c, false); }

namespace {

// Applies changes [0, n) in order; on a throw reverts what was applied.
void apply_all(Doc& doc, const std::vector<Change>& changes)
{
    // The number of changes that went through. If the third of five throws, done is 2 and changes
    // 1 and 0 are reverted, in that order. The one that threw is not reverted, so run has to check
    // before it changes anything.
    size_t done = 0;
    try {
        for (; done < changes.size(); ++done)
            apply_change(doc, changes[done]);
    } catch (...) {
        while (done > 0)
            revert_change(doc, changes[--done]);
        throw;
    }
}

// Reverts changes in reverse order; on a throw re-applies what was reverted.
void revert_all(Doc& doc, const std::vector<Change>& changes)
{
    // Changes from `left` on are already reverted. If index 2 of five throws, left is 3, and
    // changes 3 and 4 are applied again in their first order.
    size_t left = changes.size();
    try {
        for (; left > 0; --left)
            revert_change(doc, changes[left - 1]);
    } catch (...) {
        for (; left < changes.size(); ++left)
            apply_change(doc, changes[left]);
        throw;
    }
}

} // namespace

void History::commit(Doc& doc, Step step)
{
    // Applying first leaves the history untouched when a change is refused;
    // the redo tail is dropped only once the step stands.
    apply_all(doc, step.changes);
    // Must come before the push: it cuts the list at the cursor and would otherwise take the new
    // step off again.
    drop_redo();
    steps.push_back(std::move(step));
    cursor = step_count();
}

bool History::undo(Doc& doc, std::string* label)
{
    if (cursor <= 0)
        return false;
    const Step& s = steps[static_cast<size_t>(cursor - 1)];
    // The cursor and the label change only after this has returned, so a failed undo leaves the
    // history at the same step.
    revert_all(doc, s.changes);
    --cursor;
    if (label)
        *label = s.label;
    return true;
}

bool History::redo(Doc& doc, std::string* label)
{
    if (cursor >= step_count())
        return false;
    // The cursor is the index of the first step not applied. Appending a step would invalidate
    // this reference, and nothing does so while it is in use.
    const Step& s = steps[static_cast<size_t>(cursor)];
    apply_all(doc, s.changes);
    ++cursor;
    if (label)
        *label = s.label;
    return true;
}

void History::drop_redo()
{
    if (cursor >= step_count())
        return;
    // A mark beyond the cursor lies among the steps about to go and can no longer be reached. With
    // 5 steps and the cursor at 3, a mark of 5 becomes -1, while 3 stays.
    if (saved_mark > cursor)
        saved_mark = -1;
    steps.resize(static_cast<size_t>(cursor));
}

bool History::merge_top(int32_t n, std::string label)
{
    // Merging needs the cursor at the end, since steps waiting for a redo would otherwise lie
    // behind the merged one, and needs n applied steps to take.
    if (n <= 0 || cursor != step_count() || n > cursor)
        return false;
    int32_t first = cursor - n;
    Step merged;
    merged.label = std::move(label);
    for (int32_t i = first; i < cursor; ++i) {
        auto& ch = steps[static_cast<size_t>(i)].changes;
        // The changes keep their order across the steps, so reverting the merged step undoes them
        // from the newest back. They are moved out, and the emptied steps are dropped below.
        merged.changes.insert(merged.changes.end(), std::make_move_iterator(ch.begin()),
                              std::make_move_iterator(ch.end()));
    }
    steps.resize(static_cast<size_t>(first));
    steps.push_back(std::move(merged));
    // Boundaries inside the merged range no longer exist. With the cursor at 6 and n = 3, first is
    // 3: a mark of 4 or 5 becomes -1, 6 becomes 4, which is the new cursor, and 3 or less stays.
    if (saved_mark > first && saved_mark < cursor)
        saved_mark = -1;
    else if (saved_mark == cursor)
        saved_mark = first + 1;
    cursor = first + 1;
    return true;
}

std::string History::undo_label() const
{
    // An empty string when there is nothing to undo. A step with an empty label looks the same, so
    // the label does not tell whether undo is possible.
    return cursor > 0 ? steps[static_cast<size_t>(cursor - 1)].label : std::string();
}

std::string History::redo_label() const
{
    return cursor < step_count() ? steps[static_cast<size_t>(cursor)].label : std::string();
}

} // namespace pdfm
