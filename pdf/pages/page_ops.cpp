/*
 * Each page operation checks its arguments, describes the edit as a Step of Change records and
 * hands that to the document's history through commit_step; a refusal returns a message instead.
 * Callers give page indexes, which are positions in doc.page_order, and the value found there is a
 * row id into doc.rows, which the changes store. No function here edits page_order itself. A new
 * page is first appended to doc.rows as a deleted row and an insert change then places it, so the
 * row must exist before the step is committed. Duplicating also runs an AnnotationCopier beside
 * the rows, finished before the commit and abandoned if anything fails.
 */
#include "pdf/pages/page_ops.h"

#include "pdf/content/pdfc.h"
#include "pdf/core/page_entries.h"
#include "pdf/pages/annot_copy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <set>

namespace pdfm {

namespace {

int32_t page_count(const Doc& doc) { return static_cast<int32_t>(doc.page_order.size()); }

// An open document with an empty page order counts as not open, so code after this check can rely
// on at least one page.
bool doc_open(const Doc& doc) { return doc.is_open() && !doc.page_order.empty(); }

// Checks both the position and the row id stored there, so after it passes
// doc.rows[doc.page_order[index]] can be used without another test.
bool valid_index(const Doc& doc, int32_t index) {
    return index >= 0 && index < page_count(doc) && doc.page_order[index] >= 0 &&
           doc.page_order[index] < static_cast<int32_t>(doc.rows.size());
}

// Distinct valid page indexes, ascending.
std::vector<int32_t> valid_indexes(const Doc& doc, const std::vector<int32_t>& indexes) {
    // The set sorts and removes repeats: in a five-page document {3, 1, 3, 99} gives {1, 3}.
    // Callers depend on both, for position arithmetic and for counting pages.
    std::set<int32_t> set;
    for (int32_t i : indexes)
        if (valid_index(doc, i)) set.insert(i);
    return {set.begin(), set.end()};
}

PageOpResult refuse(std::string reason) {
    PageOpResult r;
    r.error = "pdf: " + std::move(reason);
    return r;
}

PageOpResult commit_step(Doc& doc, Step step, const char* op) {
    // Copied before the step is moved into the history, because the result still needs it
    // afterwards.
    std::string label = step.label;
    try {
        Doc::history(doc).commit(doc, std::move(step));
    } catch (const std::exception& e) {
        return refuse(std::string(op) + ": " + e.what());
    }
    PageOpResult r;
    r.ok = true;
    r.undo_label = std::move(label);
    return r;
}

std::string plural(const char* verb, size_t count) {
    return std::string(verb) + (count == 1 ? " Page" : " Pages");
}

QPDFObjectHandle box_array(const Box& b) {
    return QPDFObjectHandle::parse("[" + pdfc::format_number(b.x0) + " " +
                                   pdfc::format_number(b.y0) + " " + pdfc::format_number(b.x1) +
                                   " " + pdfc::format_number(b.y1) + "]");
}

// The /Resources a page dictionary has or inherits; null when none.
QPDFObjectHandle inherited_resources(QPDFObjectHandle page) {
    // Walks up the page tree and takes the nearest dictionary; a /Resources of another type is
    // passed over. The limit of 64 levels ends the walk when /Parent links form a loop.
    QPDFObjectHandle node = page;
    for (int depth = 0; depth < 64 && node.isDictionary(); ++depth) {
        QPDFObjectHandle res = node.getKey("/Resources");
        if (res.isDictionary()) return res;
        node = node.getKey("/Parent");
    }
    return QPDFObjectHandle::newNull();
}

// A new page row holding a copy of row `src` as it stands now: its own
// dictionary (without the page-tree link, annotations and structure keys,
// with its current boxes, rotation and resources written in), its resource
// tables, its session resources and, when the content was edited, a copy of
// the edited content. The row starts deleted: the step's page-insert change
// puts it into the page order.
PageRow duplicate_row(const Doc& doc, int32_t src) {
    const PageRow& from = doc.rows.at(src);
    PageRow dup = from;
    QPDFObjectHandle source_page = from.page;
    // Keys are set and removed on this copy, so the source page's dictionary stays as it is.
    // Indirect values are still references to the same objects.
    QPDFObjectHandle dict = source_page.isDictionary() ? source_page.shallowCopy()
                                                       : QPDFObjectHandle::newDictionary();
    if (!dict.hasKey("/Resources")) {
        // Looked up from the source page, because the copy loses its /Parent below and could
        // inherit nothing.
        QPDFObjectHandle res = inherited_resources(source_page);
        if (!res.isNull()) dict.replaceKey("/Resources", res);
    }
    // /Annots goes because the annotation copier lists the copies on the new row. A kept
    // /StructParents would make two pages claim one entry of the structure's parent tree, and /B
    // would list the same article beads twice.
    for (const char* key : {"/Parent", "/Annots", "/StructParents", "/B"})
        if (dict.hasKey(key)) dict.removeKey(key);
    // A copy of the catalog listed as a page holds a page's entries only.
    if (source_page.isIndirect() && doc.qpdf && source_page.getObjGen() == doc.qpdf->getRoot().getObjGen())
        for (const auto& [key, value] : dict.getDictAsMap())
            if (!is_page_entry(key)) dict.removeKey(key);
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    dict.replaceKey("/MediaBox", box_array(from.media_box));
    // The row's state wins over the copied keys: without the removal, a crop taken off in this
    // session would return through the stored /CropBox. The same holds for /Rotate when the
    // rotation is now 0.
    if (from.has_crop && from.crop_in_use)
        dict.replaceKey("/CropBox", box_array(from.crop_box));
    else if (dict.hasKey("/CropBox"))
        dict.removeKey("/CropBox");
    if (from.rotation != 0)
        dict.replaceKey("/Rotate", QPDFObjectHandle::newInteger(from.rotation));
    else if (dict.hasKey("/Rotate"))
        dict.removeKey("/Rotate");
    dup.page = dict;
    // The copied dictionary is direct, so it must not carry the source page's object number.
    dup.obj_num = 0;
    dup.obj_gen = 0;
    dup.box_edits = 0;
    dup.rotate_edits = 0;
    // (Its operators are all its own: it has no stored streams to write
    // them beside.)
    dup.beside_head = 0;
    dup.beside_tail = 0;
    dup.deleted = true;
    dup.added_in_session = true;
    dup.source_row = src;
    dup.import_ref = -1;
    // The copy is saved from its operators (no range of a damaged stream is
    // skipped there), so it skips none either.
    if (from.content) {
        // Copying the row copied only the shared pointer. Without a list of its own, an edit to
        // one page would change the other as well.
        dup.content = std::make_shared<pdfc::ContentList>(*from.content);
        dup.content->damaged.clear();
    }
    dup.last_used = 0;
    dup.pinned = false;
    // Kept entries would tie the source's own annotations to the copy. AnnotationCopier adds
    // minted copies instead and leaves the hidden ones out.
    dup.session_annots.clear();
    dup.hidden_annots.clear();
    return dup;
}

// A row's id is its place in doc.rows, so appending leaves earlier ids valid. Hold ids rather than
// PageRow references across this call, as growth may move the rows.
int32_t append_row(Doc& doc, PageRow row) {
    doc.rows.push_back(std::move(row));
    return static_cast<int32_t>(doc.rows.size()) - 1;
}

Change insert_change(int32_t row, int32_t position) {
    Change c;
    c.kind = page_insert;
    c.page_row = row;
    c.page_position = position;
    return c;
}

bool finite(double v) { return std::isfinite(v); }

// Inserts a copy of each page (valid indexes, ascending) directly after it,
// with copies of the annotations it shows, as one step.
PageOpResult duplicate(Doc& doc, const std::vector<int32_t>& indexes, std::string label) {
    Step step;
    step.label = std::move(label);
    detail::AnnotationCopier annots(doc);
    try {
        int32_t shift = 0;
        for (int32_t index : indexes) {
            // Nothing is applied until the commit, so page_order still has its old positions here
            // and index names the original page.
            const int32_t source = doc.page_order[index];
            const int32_t id = append_row(doc, duplicate_row(doc, source));
            annots.copy(source, id, step);
            // Positions count the copies inserted earlier in the same step. Duplicating 0 and 2 of
            // A B C inserts at 1 and then at 2 + 1 + 1 = 4, giving A A' B C C'.
            step.changes.push_back(insert_change(id, index + shift + 1));
            ++shift;
        }
        annots.finish(step);
    } catch (const std::exception& e) {
        annots.abandon();
        return refuse(std::string("page_duplicate: the page's annotations cannot be copied: ") + e.what());
    }
    PageOpResult r = commit_step(doc, std::move(step), "page_duplicate");
    // A failed commit comes back as a result, not as an exception, so the catch above does not
    // cover it.
    if (!r.ok) annots.abandon();
    return r;
}

}  // namespace

PageOpResult page_add(Doc& doc, int32_t index, double width, double height) {
    if (!doc_open(doc)) return refuse("page_add: the document is not open");
    // The page goes after index, so -1 is allowed and gives position 0, in front of the first
    // page; 2 gives position 3.
    if (index < -1 || index >= page_count(doc)) return refuse("page_add: index out of range");
    // Infinity would pass the comparison with 0, so finiteness is tested too.
    if (!(finite(width) && finite(height) && width > 0 && height > 0))
        return refuse("page_add: the new page needs a positive size");
    PageRow row;
    row.page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 " +
                                       pdfc::format_number(width) + " " +
                                       pdfc::format_number(height) + "] /Resources << >> >>");
    row.media_box = Box{0, 0, width, height};
    row.rotation = 0;
    row.has_crop = false;
    row.crop_in_use = false;
    update_display_size(row);
    row.added_in_session = true;
    row.deleted = true;
    row.content = std::make_shared<pdfc::ContentList>();
    int32_t id = append_row(doc, std::move(row));
    Step step;
    step.label = "Add Page";
    step.changes.push_back(insert_change(id, index + 1));
    return commit_step(doc, std::move(step), "page_add");
}

PageOpResult page_delete(Doc& doc, const std::vector<int32_t>& indexes) {
    if (!doc_open(doc)) return refuse("page_delete: the document is not open");
    std::vector<int32_t> valid = valid_indexes(doc, indexes);
    if (valid.empty()) return refuse("page_delete: no valid page index given");
    // Repeats are already gone, so this compares distinct pages: {0, 0} in a two-page document is
    // one page and passes.
    if (static_cast<int32_t>(valid.size()) >= page_count(doc))
        return refuse("page_delete: a document keeps at least one page");
    Step step;
    step.label = plural("Delete", valid.size());
    // Highest position first, so each recorded position holds when the step
    // is reverted in reverse order.
    for (auto it = valid.rbegin(); it != valid.rend(); ++it) {
        // Deleting 1 and 3 of A B C D records D at 3, then B at 1. Undo puts B back at 1 first,
        // which makes 3 the right place for D again.
        Change c;
        c.kind = page_remove;
        c.page_row = doc.page_order[*it];
        c.page_position = *it;
        step.changes.push_back(std::move(c));
    }
    return commit_step(doc, std::move(step), "page_delete");
}

PageOpResult page_duplicate(Doc& doc, int32_t index) {
    if (!doc_open(doc)) return refuse("page_duplicate: the document is not open");
    if (!valid_index(doc, index)) return refuse("page_duplicate: index out of range");
    return duplicate(doc, {index}, "Duplicate Page");
}

// Unlike page_duplicate, this drops invalid indexes and refuses only when none is left.
PageOpResult page_duplicate_pages(Doc& doc, const std::vector<int32_t>& indexes) {
    if (!doc_open(doc)) return refuse("page_duplicate: the document is not open");
    std::vector<int32_t> valid = valid_indexes(doc, indexes);
    if (valid.empty()) return refuse("page_duplicate: no valid page index given");
    return duplicate(doc, valid, plural("Duplicate", valid.size()));
}

PageOpResult page_move(Doc& doc, int32_t from, int32_t to) {
    if (!doc_open(doc)) return refuse("page_move: the document is not open");
    if (!valid_index(doc, from)) return refuse("page_move: index out of range");
    // A target beyond either end means that end: with five pages, 9 becomes 4. Clamping comes
    // before the no-op test, so pushing the last page further down is refused.
    to = std::clamp(to, 0, page_count(doc) - 1);
    if (to == from) return refuse("page_move: the move is a no-op");
    Step step;
    step.label = "Move Page";
    Change c;
    c.kind = ChangeKind::page_order_move;
    c.page_position = from;
    c.page_position_to = to;
    step.changes.push_back(std::move(c));
    return commit_step(doc, std::move(step), "page_move");
}

// A gap is counted in the order before the move: 0 lies before the first page and the page count
// after the last. The chosen pages end up together there in their present order, even if they were
// apart.
PageOpResult page_move_to_gap(Doc& doc, const std::vector<int32_t>& indexes, int32_t gap) {
    if (!doc_open(doc)) return refuse("page_move: the document is not open");
    std::vector<int32_t> valid = valid_indexes(doc, indexes);
    if (valid.empty()) return refuse("page_move: no valid page index given");
    const int32_t count = page_count(doc);
    gap = std::clamp(gap, 0, count);
    std::vector<int32_t> moved, rest;
    std::set<int32_t> chosen(valid.begin(), valid.end());
    int32_t in_front = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (chosen.count(i)) {
            moved.push_back(doc.page_order[i]);
            if (i < gap) ++in_front;
        } else {
            rest.push_back(doc.page_order[i]);
        }
    }
    std::vector<int32_t> after = rest;
    // Chosen pages in front of the gap are missing from rest, so the gap shifts down by their
    // number. Moving 0 and 3 of A B C D E to gap 2 leaves B C E and inserts A D at 2 - 1 = 1,
    // giving B A D C E.
    after.insert(after.begin() + (gap - in_front), moved.begin(), moved.end());
    // Whole orders are compared because more than one gap can change nothing: page 1 alone stays
    // put for gap 1 and for gap 2.
    if (after == doc.page_order) return refuse("page_move: the move is a no-op");
    Step step;
    step.label = plural("Move", valid.size());
    Change c;
    c.kind = page_reorder;
    c.order_before = doc.page_order;
    c.order_after = std::move(after);
    step.changes.push_back(std::move(c));
    return commit_step(doc, std::move(step), "page_move");
}

PageOpResult page_rotate(Doc& doc, const std::vector<int32_t>& indexes, int32_t degrees) {
    if (!doc_open(doc)) return refuse("page_rotate: the document is not open");
    if (degrees % 90 != 0) return refuse("page_rotate: a rotation must be a multiple of 90 degrees");
    // The remainder keeps the sign of degrees in C++, so 360 is added before the second one: -90
    // becomes 270, and 450 becomes 90.
    int32_t turn = ((degrees % 360) + 360) % 360;
    if (turn == 0) return refuse("page_rotate: the rotation is a no-op");
    std::vector<int32_t> valid = valid_indexes(doc, indexes);
    if (valid.empty()) return refuse("page_rotate: no valid page index given");
    Step step;
    step.label = plural("Rotate", valid.size());
    for (int32_t index : valid) {
        int32_t row = doc.page_order[index];
        Change c;
        c.kind = page_rotation;
        c.rotate_page = row;
        c.rotate_before = doc.rows[row].rotation;
        // Each page turns from its own rotation, so a mixed selection stays mixed: with a turn of
        // 180, a page at 270 ends at 90 and one at 0 at 180.
        c.rotate_after = (doc.rows[row].rotation + turn) % 360;
        step.changes.push_back(std::move(c));
    }
    return commit_step(doc, std::move(step), "page_rotate");
}

PageOpResult crop_pages(Doc& doc, const std::vector<int32_t>& indexes, double top, double left,
                        double bottom, double right) {
    if (!doc_open(doc)) return refuse("crop: the document is not open");
    // Tested before the sign, since NaN is not less than 0 and would pass the next check.
    if (!(finite(top) && finite(left) && finite(bottom) && finite(right)))
        return refuse("crop: the margins are not numbers");
    if (top < 0 || left < 0 || bottom < 0 || right < 0)
        return refuse("crop: a margin cannot be negative");
    std::vector<int32_t> valid = valid_indexes(doc, indexes);
    if (valid.empty()) return refuse("crop: no page in range");

    // Four margins of practically zero ask for the crop to be removed, not for a crop box as large
    // as the page.
    const bool remove = top < 1e-6 && left < 1e-6 && bottom < 1e-6 && right < 1e-6;
    const Margins m{top, left, bottom, right};
    Step step;
    step.label = plural("Crop", valid.size());
    for (int32_t index : valid) {
        const int32_t id = doc.page_order[index];
        const PageRow& row = doc.rows[id];
        Change c;
        c.kind = page_boxes;
        c.box_page = id;
        c.media_before = row.media_box;
        // The change carries both boxes, and a crop leaves the media box alone, so it is the same
        // before and after.
        c.media_after = row.media_box;
        c.crop_before = row.has_crop;
        c.crop_box_before = row.crop_box;
        c.crop_in_use_before = row.crop_in_use;
        if (remove) {
            // A page with no crop adds no change. Otherwise only the two flags are cleared; the
            // old rectangle stays in the record.
            if (!row.has_crop && !row.crop_in_use) continue;
            c.crop_after = false;
            c.crop_box_after = row.crop_box;
            c.crop_in_use_after = false;
        } else {
            double w = 0, h = 0;
            cropped_size(doc, id, m, w, h);
            // With a width of 612, margins of 306 left and 305.8 right leave 0.2, which is
            // refused. Margins larger than the page give a negative size and are caught here too.
            if (w < 0.5 || h < 0.5) {
                char text[96];
                std::snprintf(text, sizeof text, "crop: the margins leave page %d with no area",
                              index + 1);
                // Returning drops the whole step, so pages handled earlier in the loop stay
                // uncropped by this call as well.
                return refuse(text);
            }
            Box box = crop_box_from_margins(row, m);
            // A page whose crop already matches within 0.001 on each edge is skipped, so rounding
            // alone makes no undo step. The same rectangle with its crop not in use still counts
            // as a change.
            if (row.has_crop && row.crop_in_use && std::fabs(box.x0 - row.crop_box.x0) <= 0.001 &&
                std::fabs(box.y0 - row.crop_box.y0) <= 0.001 &&
                std::fabs(box.x1 - row.crop_box.x1) <= 0.001 &&
                std::fabs(box.y1 - row.crop_box.y1) <= 0.001)
                continue;
            c.crop_after = true;
            c.crop_box_after = box;
            c.crop_in_use_after = true;
        }
        step.changes.push_back(std::move(c));
    }
    if (step.changes.empty()) return refuse("crop: those pages already have exactly this crop");
    return commit_step(doc, std::move(step), "crop");
}

// Takes a row id, not a page index. An unknown row and a row without a crop in use both give
// default margins, so the result does not tell them apart.
Margins crop_margins(const Doc& doc, int32_t row) {
    if (row < 0 || row >= static_cast<int32_t>(doc.rows.size())) return {};
    const PageRow& r = doc.rows[row];
    if (!r.has_crop || !r.crop_in_use) return {};
    return crop_margins_of(r, r.crop_box);
}

// The size is not clamped, and crop_pages relies on that to detect margins that are too large. An
// unknown row gives 0 by 0, and either pointer may be null.
std::pair<double, double> cropped_size(const Doc& doc, int32_t row, const Margins& m, double* width,
                                       double* height) {
    std::pair<double, double> size{0, 0};
    if (row >= 0 && row < static_cast<int32_t>(doc.rows.size())) {
        const PageRow& r = doc.rows[row];
        size = {r.width - m.left - m.right, r.height - m.top - m.bottom};
    }
    if (width) *width = size.first;
    if (height) *height = size.second;
    return size;
}

void cropped_size(const Doc& doc, int32_t row, const Margins& m, double& width, double& height) {
    cropped_size(doc, row, m, &width, &height);
}

// Takes page numbers counted from 1, both ends included, and returns indexes counted from 0.
// Parity 1 keeps odd numbers, 2 keeps even ones and other values keep both. With five pages, 2 to
// 9 at parity 2 gives pages 2 and 4, returned as {1, 3}; a start after the end gives an empty
// list.
std::vector<int32_t> pages_in_range(const Doc& doc, int32_t from, int32_t to, int32_t parity) {
    std::vector<int32_t> out;
    const int32_t count = page_count(doc);
    if (from < 2) from = 1;
    if (to > count) to = count;
    for (int32_t n = from; n <= to; ++n) {
        if (parity == 1 && n % 2 == 0) continue;
        if (parity == 2 && n % 2 == 1) continue;
        out.push_back(n - 1);
    }
    return out;
}

}  // namespace pdfm
