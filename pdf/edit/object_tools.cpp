/*
 * Offers the page's object tools in display space: listing, hit testing, moving, resizing,
 * deleting, duplicating and restacking. list_objects segments the page and answers one record for
 * each pickable object that has a display box; a record's ord is its place in that list, its index
 * the place in the segmentation. The tools check their input, convert it to user space where
 * needed, run the edit and answer either a refusal or a label. All but delete also relabel the
 * history step and list the page again, finding the object by position and kind, or by its artwork
 * box when restacking, rather than by its old key.
 */
#include "pdf/edit/object_tools.h"

#include <cmath>
#include <map>
#include <memory>
#include <optional>

#include "pdf/core/doc.h"
#include "pdf/edit/objects.h"
#include "pdf/edit/page.h"
#include "pdf/edit/toolkit.h"
#include "pdf/edit/verify.h"
#include "pdf/project/display.h"
#include "pdf/render/render.h"

namespace pdfw {

namespace {

bool pickable(const pdfc::CObj& o)
{
    // A path that is neither filled nor stroked leaves nothing to see, so it cannot be picked even
    // though it is an object.
    if (o.kind == pdfc::kind::Path)
        return pdfc::paint_fills(o.paint_op) || pdfc::paint_strokes(o.paint_op);
    return pdfc::is_selectable(o.kind);
}

bool good_page(const pdfm::Doc& doc, int32_t row)
{
    // The range is tested first, so the row is only indexed when it exists; a NaN size fails the
    // comparison as well.
    return row >= 0 && static_cast<size_t>(row) < doc.rows.size() && doc.rows[static_cast<size_t>(row)].width > 0 &&
           doc.rows[static_cast<size_t>(row)].height > 0;
}

// Display-space boxes of what the page's Text objects draw, by object index,
// measured by replaying the page's operators once, forward, in segmentation
// order. Text the replayer cannot measure (it could not open the page, the
// outline is incomplete, as for Type 3 glyphs, or nothing is drawn) gets no
// box. The replayer shares the renderer's document caches, so the caller must
// hold the document as for any render.
std::map<int32_t, pdfc::Bounds> measure_text_boxes(pdfm::Doc& doc, int32_t row, const pdfc::Segmentation& seg)
{
    std::map<int32_t, pdfc::Bounds> boxes;
    const std::unique_ptr<pdfi::OpReplayer> replayer = pdfi::open_replayer(doc, row);
    if (!replayer->usable())
        return boxes;
    for (size_t i = 0; i < seg.objects.size(); ++i) {
        const pdfc::CObj& o = seg.objects[i];
        if (o.kind != pdfc::kind::Text)
            continue;
        const pdfi::ReplayResult r = pdfi::replay_range(*replayer, o.first, o.end);
        if (!r.usable || r.outline.isEmpty())
            continue;
        const gfx::Rect b = r.outline.bounds();
        // Keyed by segmentation index, not by ord, because ords are given out only after these
        // boxes are known.
        boxes[static_cast<int32_t>(i)] = {b.left, b.top, b.right, b.bottom};
    }
    return boxes;
}

std::string refusal_text(const WbResult& r)
{
    const std::string name = wb_kind_name(r.kind);
    if (r.message.empty())
        return name;
    // A message that already begins with the kind's name is passed on whole, so the name does not
    // appear twice.
    if (r.message.compare(0, name.size(), name) == 0)
        return r.message;
    return name + ": " + r.message;
}

ObjectToolResult refused(const std::string& text)
{
    ObjectToolResult out;
    out.refusal = text;
    return out;
}

// The user-space delta of a display-space delta; false when the page matrix
// cannot be inverted.
bool user_delta(const pdfm::Doc& doc, int32_t row, double dx, double dy, double& ux, double& uy)
{
    // Solves the 2 by 2 part for the delta; the translation plays no role in a difference. For the
    // matrix 2 0 0 -2 0 800 the determinant is -4, and a display delta of 10, 20 gives 5, -10:
    // down on the display is negative in user space.
    const pdfc::Matrix m = pdfm::page_display_matrix(doc, row);
    const double det = m[0] * m[3] - m[2] * m[1];
    if (std::fabs(det) < 1e-12)
        return false;
    ux = (m[3] * dx - m[2] * dy) / det;
    uy = (m[0] * dy - m[1] * dx) / det;
    return true;
}

// The kind of the record at `ord` when it still names the key, else "".
std::string kind_at(pdfm::Doc& doc, int32_t row, const std::string& key, int32_t ord, size_t* count = nullptr)
{
    // With a negative ord the list is not built and `count` keeps the caller's value.
    if (ord < 0)
        return "";
    std::vector<ObjectRecord> list = list_objects(doc, row);
    if (count)
        *count = list.size();
    // Both must agree, so an ord from an outdated list yields "" instead of another object's kind.
    if (static_cast<size_t>(ord) < list.size() && list[static_cast<size_t>(ord)].oid == key)
        return list[static_cast<size_t>(ord)].kind;
    return "";
}

// The record at `ord` when it has the remembered kind.
void report_record(pdfm::Doc& doc, int32_t row, int32_t ord, const std::string& kind, ObjectToolResult& out)
{
    // An empty kind means the ord did not match before the edit, so its place in the new list says
    // nothing.
    if (kind.empty() || ord < 0)
        return;
    std::vector<ObjectRecord> list = list_objects(doc, row);
    if (static_cast<size_t>(ord) < list.size() && list[static_cast<size_t>(ord)].kind == kind) {
        out.record = list[static_cast<size_t>(ord)];
        out.has_record = true;
    }
}

// Labels the top `steps` steps as one; answers the label the history shows.
std::string merge_steps(pdfm::Doc& doc, int32_t steps, const std::string& label, const std::string& fallback)
{
    // With one step this only renames it. If the history declines, the label of the edit itself is
    // reported, since that is what stays visible.
    return pdfm::Doc::history(doc).merge_top(steps, label) ? label : fallback;
}

ObjectToolResult transform_and_report(pdfm::Doc& doc, int32_t row, const std::string& key, int32_t ord,
                                      const pdfc::Matrix& t, const std::string& label)
{
    // Read before the edit, while key and ord still describe the same state of the page.
    const std::string kind = kind_at(doc, row, key, ord);
    WbResult r = transform_object(doc, row, key, t);
    if (!r.ok)
        return refused(refusal_text(r));
    ObjectToolResult out;
    out.accepted = true;
    out.label = merge_steps(doc, 1, label, r.label);
    report_record(doc, row, ord, kind, out);
    return out;
}

}  // namespace

std::vector<ObjectRecord> list_objects(pdfm::Doc& doc, int32_t row)
{
    std::vector<ObjectRecord> out;
    if (!good_page(doc, row))
        return out;
    const pdfc::Segmentation seg = segment_page(doc, row);
    if (seg.objects.empty())
        return out;
    const pdfm::PageRow& page = doc.rows[static_cast<size_t>(row)];
    const pdfc::Matrix m = pdfm::page_display_matrix(doc, row);
    bool has_text = false;
    // The range covers pickable objects that also clip, though the list leaves those out.
    // tool_reorder_object picks its target by the same test, so canRaise and canLower agree with
    // what it accepts.
    int32_t lowest = -1, highest = -1;
    for (size_t i = 0; i < seg.objects.size(); ++i) {
        const pdfc::CObj& o = seg.objects[i];
        has_text = has_text || o.kind == pdfc::kind::Text;
        if (!pickable(o))
            continue;
        if (lowest < 0)
            lowest = static_cast<int32_t>(i);
        highest = static_cast<int32_t>(i);
    }
    // Replaying the page is skipped when it has no text.
    const std::map<int32_t, pdfc::Bounds> boxes =
        has_text ? measure_text_boxes(doc, row, seg) : std::map<int32_t, pdfc::Bounds>();
    for (size_t i = 0; i < seg.objects.size(); ++i) {
        const pdfc::CObj& o = seg.objects[i];
        if (!pickable(o) || o.clips)
            continue;
        const int32_t index = static_cast<int32_t>(i);
        auto box = boxes.find(index);
        const std::optional<pdfc::Bounds> text_box =
            box == boxes.end() ? std::nullopt : std::optional<pdfc::Bounds>(box->second);
        const std::optional<pdfp::DisplayRect> rect =
            pdfp::object_display_rect(seg, index, m, text_box, page.width, page.height);
        // Objects skipped here or above get no ord. If object 1 of 0 to 3 is a clip and the rest
        // have boxes, ords 0, 1, 2 stand for indices 0, 2, 3.
        if (!rect)
            continue;
        ObjectRecord r;
        r.row = row;
        r.index = index;
        r.ord = static_cast<int32_t>(out.size());
        r.oid = o.key;
        r.kind = pdfc::cobj_kind_name(o.kind);
        r.rect = {rect->x, rect->y, rect->width, rect->height};
        r.clipped = o.state.clip_id > 0;
        // Measured text is already in display space, while other bounds are mapped through the
        // page matrix; both are then stored as x, y, width and height.
        const pdfc::Bounds art = text_box ? *text_box : pdfp::mapped_box(m, o.bounds);
        r.art = {art[0], art[1], art[2] - art[0], art[3] - art[1]};
        // A scale is of no use to an artwork without extent, such as a level line of height 0.
        r.resizable = !r.clipped && r.art[2] > 1e-6 && r.art[3] > 1e-6;
        r.canRaise = index < highest;
        r.canLower = index > lowest;
        out.push_back(std::move(r));
    }
    return out;
}

bool object_at(pdfm::Doc& doc, int32_t row, ObjectRecord* record, double x, double y)
{
    const std::vector<ObjectRecord> list = list_objects(doc, row);
    // Later objects paint over earlier ones, so searching from the end finds the topmost. Edges
    // count as hits, and on a miss `record` is left as it was.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const auto& r = it->rect;
        if (x >= r[0] && x <= r[0] + r[2] && y >= r[1] && y <= r[1] + r[3]) {
            if (record)
                *record = *it;
            return true;
        }
    }
    return false;
}

ObjectToolResult tool_move_object(pdfm::Doc& doc, int32_t row, const std::string& key, int32_t ord, double dx,
                                  double dy)
{
    if (!good_page(doc, row))
        return refused("no such page");
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return refused("non-finite delta");
    double ux, uy;
    if (!user_delta(doc, row, dx, dy, ux, uy))
        return refused("page matrix is not invertible");
    return transform_and_report(doc, row, key, ord, {1, 0, 0, 1, ux, uy}, "Move Object");
}

ObjectToolResult tool_resize_object(pdfm::Doc& doc, int32_t row, const std::string& key, int32_t ord, double sx,
                                    double sy, double ax, double ay)
{
    if (!good_page(doc, row))
        return refused("no such page");
    if (!std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(ax) || !std::isfinite(ay))
        return refused("non-finite resize");
    // A scale near 0 would flatten the object for good. Negative factors pass and mirror it.
    if (std::fabs(sx) < 1e-6 || std::fabs(sy) < 1e-6)
        return refused("degenerate scale");
    if (sx == 1 && sy == 1)
        return refused("nothing to resize");
    const pdfc::Matrix m = pdfm::page_display_matrix(doc, row);
    pdfc::Matrix inv;
    // Written as a negated comparison so that a NaN determinant is refused too.
    if (!(std::fabs(m[0] * m[3] - m[1] * m[2]) > 1e-12) || !invert_affine(m, inv))
        return refused("page matrix is not invertible");
    // Scales about the anchor, which stays put: with sx 2 and ax 100 the offset is -100, so 100
    // maps to 100 and 110 to 120.
    const pdfc::Matrix s{sx, 0, 0, sy, (1 - sx) * ax, (1 - sy) * ay};
    // From user to display space, the scale there, then back, since the edit takes a user-space
    // matrix.
    return transform_and_report(doc, row, key, ord, pdfc::multiply(pdfc::multiply(m, s), inv), "Resize Object");
}

ObjectToolResult tool_delete_object(pdfm::Doc& doc, int32_t row, const std::string& key)
{
    if (!good_page(doc, row))
        return refused("no such page");
    WbResult r = delete_object(doc, row, key);
    if (!r.ok)
        return refused(refusal_text(r));
    ObjectToolResult out;
    out.accepted = true;
    out.label = r.label;
    return out;
}

ObjectToolResult tool_duplicate_object(pdfm::Doc& doc, int32_t row, const std::string& key, int32_t ord,
                                       double dx, double dy)
{
    if (!good_page(doc, row))
        return refused("no such page");
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return refused("non-finite offset");
    size_t count = 0;
    // Both are taken before the copy exists, to be compared with the list afterwards.
    const std::string kind = kind_at(doc, row, key, ord, &count);

    // The user's redo steps come back if the command is refused.
    pdfm::History& history = pdfm::Doc::history(doc);
    // Taken off before the first edit adds a step, and put back on each refusal below; on success
    // it is dropped with this local.
    RedoTail tail = detach_redo_tail(history);
    // The cursor before the copy marks the state a refused move has to return to.
    const int32_t base = history.cursor;
    WbResult dup = duplicate_object(doc, row, key);
    if (!dup.ok) {
        restore_redo_tail(history, std::move(tail));
        return refused(refusal_text(dup));
    }
    int32_t steps = 1;
    if (std::fabs(dx) > 1e-9 || std::fabs(dy) > 1e-9) {
        double ux, uy;
        // The move is applied to the copy through its new key; the original stays where it is.
        WbResult moved = user_delta(doc, row, dx, dy, ux, uy)
                             ? transform_object(doc, row, dup.new_key, {1, 0, 0, 1, ux, uy})
                             : refusal(WbKind::singular_matrix, "page matrix is not invertible");
        if (!moved.ok) {
            // The order matters: the redo steps continue from the state at `base`, so the
            // duplicate has to be gone before they are attached again.
            remove_steps_after(doc, history, base);
            restore_redo_tail(history, std::move(tail));
            return refused(refusal_text(moved));
        }
        steps = 2;
    }
    ObjectToolResult out;
    out.accepted = true;
    // The copy and its move become one step, so a single undo takes back both.
    out.label = merge_steps(doc, steps, "Duplicate Object", dup.label);
    if (!kind.empty()) {
        std::vector<ObjectRecord> list = list_objects(doc, row);
        const size_t copy = static_cast<size_t>(ord) + 1;
        // The copy is expected right after the original: with 5 records and ord 2 there must now
        // be 6, and the copy is at 3. If the list grew otherwise, as when the copy has no display
        // box, no record is given.
        if (list.size() == count + 1 && copy < list.size() && list[copy].kind == kind) {
            out.record = list[copy];
            out.has_record = true;
        }
    }
    return out;
}

ObjectToolResult tool_reorder_object(pdfm::Doc& doc, int32_t row, const std::string& key,
                                     ReorderDirection direction)
{
    if (!good_page(doc, row))
        return refused("no such page");
    // The stacking place changes with the edit but the artwork box should not, so kind and box are
    // kept to recognise the object afterwards.
    std::string kind;
    std::array<double, 4> art{};
    for (const ObjectRecord& r : list_objects(doc, row)) {
        if (r.oid == key) {
            kind = r.kind;
            art = r.art;
        }
    }
    const pdfc::Segmentation seg = segment_page(doc, row);
    const int32_t index = index_of_key(seg, key);
    if (index < 0)
        return refused("oid-not-found");

    int32_t target = -1;
    const int32_t n = static_cast<int32_t>(seg.objects.size());
    for (int32_t i = 0; i < n; ++i) {
        if (!pickable(seg.objects[static_cast<size_t>(i)]))
            continue;
        // Ascending order makes the last match the outermost in front and the nearest behind. For
        // pickable objects 1, 3, 5, 7, 9 and index 5 the targets are 9 for Front, 7 for Forward, 3
        // for Backward and 1 for Back.
        switch (direction) {
        case ReorderDirection::Front:
            if (i > index)
                target = i;
            break;
        case ReorderDirection::Forward:
            if (i > index && target < 0)
                target = i;
            break;
        case ReorderDirection::Backward:
            if (i < index)
                target = i;
            break;
        case ReorderDirection::Back:
            if (i < index && target < 0)
                target = i;
            break;
        }
    }
    const bool up = direction == ReorderDirection::Front || direction == ReorderDirection::Forward;
    if (target < 0)
        return refused(up ? "already at the front" : "already at the back");
    // Indexed by the enum's value, so the entries must keep the order of ReorderDirection.
    static const char* const labels[] = {"Bring to Front", "Bring Forward", "Send Backward", "Send to Back"};
    const std::string label = labels[static_cast<int32_t>(direction)];
    WbResult r = reorder_object(doc, row, key, seg.objects[static_cast<size_t>(target)].key,
                                up ? ZPlace::Above : ZPlace::Below);
    if (!r.ok)
        return refused(refusal_text(r));
    ObjectToolResult out;
    out.accepted = true;
    out.label = merge_steps(doc, 1, label, r.label);
    if (!kind.empty()) {
        const ObjectRecord* match = nullptr;
        int matches = 0;
        std::vector<ObjectRecord> list = list_objects(doc, row);
        for (const ObjectRecord& rec : list) {
            bool same = rec.kind == kind;
            for (size_t k = 0; same && k < 4; ++k)
                same = std::fabs(rec.art[k] - art[k]) <= 1e-6;
            if (same) {
                match = &rec;
                ++matches;
            }
        }
        // Two identical objects in the same spot cannot be told apart this way, so only a single
        // match is reported; the edit counts as accepted either way.
        if (matches == 1) {
            out.record = *match;
            out.has_record = true;
        }
    }
    return out;
}

}  // namespace pdfw
