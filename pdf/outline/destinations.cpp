/*
 * Resolves what a bookmark or link points at into a live page and a view in display space, and
 * converts views back for writing. Values pass from an item or action through the name lookup to
 * the destination array, whose page reference is looked up in a PageIndex and whose numbers go
 * through a PageFrame. The PageIndex is the shared state: its object table and name map are filled
 * on first use and then reused, so one index should serve one read. An unresolvable place comes
 * back as a Dest with a refusal text; library errors are caught only in read_link_destination.
 */
#include "pdf/outline/destinations.h"

#include <algorithm>
#include <cmath>

#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/save/plan.h"

namespace pdfo {

const char* dest_mode_name(int32_t mode)
{
    switch (mode) {
    case XYZ: return "XYZ";
    case Fit: return "Fit";
    case FitH: return "FitH";
    case FitV: return "FitV";
    case FitR: return "FitR";
    case FitB: return "FitB";
    case FitBH: return "FitBH";
    case FitBV: return "FitBV";
    default: return "";
    }
}

// Out-of-range and deleted rows are skipped, which keeps positions in `rows` equal to page
// indexes. With page_order {2, 0, 1} and row 0 deleted, `rows` is {2, 1} and by_row maps 2 to 0
// and 1 to 1.
PageIndex::PageIndex(pdfm::Doc& doc) : document(doc)
{
    for (int32_t row : doc.page_order) {
        if (row < 0 || static_cast<size_t>(row) >= doc.rows.size())
            continue;
        const pdfm::PageRow& r = doc.rows[static_cast<size_t>(row)];
        if (r.deleted)
            continue;
        by_row[row] = static_cast<int32_t>(rows.size());
        rows.push_back(row);
    }
}

int32_t PageIndex::page_of_object(QPDFObjGen object)
{
    if (!by_object_built) {
        // A stored page that a save writes under a new number (its stored
        // object is no page dictionary, or is the catalog) is still what its
        // stored number names: the save makes those references name the new
        // number. An object the tree lists twice names its first place.
        auto stored = [&](const pdfm::PageRow& r) {
            return (r.obj_num != 0 || r.obj_gen != 0) &&
                   (!pdfm::detail::page_written_anew(document, r) || pdfm::detail::page_renumbered(document, r));
        };
        for (size_t page = 0; page < rows.size(); ++page) {
            const pdfm::PageRow& r = document.rows[static_cast<size_t>(rows[page])];
            if (stored(r))
                by_object.emplace(QPDFObjGen(r.obj_num, r.obj_gen), static_cast<int32_t>(page));
        }
        // Goes over all rows, deleted ones too, and must run after by_object is complete: an
        // object that a live page still holds is found there and does not count as removed.
        for (const pdfm::PageRow& r : document.rows) {
            const QPDFObjGen og(r.obj_num, r.obj_gen);
            if (stored(r) && !by_object.count(og))
                removed.insert(og);
        }
        by_object_built = true;
    }
    auto it = by_object.find(object);
    return it == by_object.end() ? -1 : it->second;
}

bool PageIndex::page_removed(QPDFObjGen object)
{
    // Called for its side effect of building the tables; the index it returns is not needed.
    page_of_object(object);
    return removed.count(object) != 0;
}

// On failure `out` keeps its old value, so callers set their defaults beforehand.
bool read_number(QPDFObjectHandle object, double& out)
{
    if (!object.isInteger() && !object.isReal())
        return false;
    const double v = object.getNumericValue();
    if (!std::isfinite(v))
        return false;
    out = v;
    return true;
}

// Uses the nearest usable /MediaBox, starting at the page and climbing through /Parent, since the
// box may be inherited. A box that is malformed or has no area is passed over and the search goes
// on upwards. Throws when the row is out of range.
PageFrame page_frame(pdfm::Doc& doc, int32_t row)
{
    const pdfm::PageRow& r = doc.rows.at(static_cast<size_t>(row));
    PageFrame fr;
    fr.rotation = r.rotation;
    bool found = false;
    QPDFObjectHandle node = r.page;
    // The limit ends the climb when /Parent links form a loop.
    for (int i = 0; i < 64 && !found; ++i) {
        if (!node.isDictionary())
            break;
        QPDFObjectHandle box = node.getKey("/MediaBox");
        double v[4];
        if (box.isArray() && box.getArrayNItems() == 4 && read_number(box.getArrayItem(0), v[0]) &&
            read_number(box.getArrayItem(1), v[1]) && read_number(box.getArrayItem(2), v[2]) &&
            read_number(box.getArrayItem(3), v[3])) {
            // The corners may come in either order: [612 792 0 0] gives the same frame as [0 0 612
            // 792].
            const double x0 = std::min(v[0], v[2]), x1 = std::max(v[0], v[2]);
            const double y0 = std::min(v[1], v[3]), y1 = std::max(v[1], v[3]);
            if (x1 > x0 && y1 > y0) {
                fr.x0 = x0;
                fr.y0 = y0;
                fr.x1 = x1;
                fr.y1 = y1;
                found = true;
            }
        }
        node = node.getKey("/Parent");
    }
    if (!found) {
        // The row's width and height are taken as the size of the turned page, so at 90 and 270
        // degrees they are swapped to get the unrotated user-space box.
        const bool turned = r.rotation == 90 || r.rotation == 270;
        fr.x0 = 0;
        fr.y0 = 0;
        fr.x1 = turned ? r.height : r.width;
        fr.y1 = turned ? r.width : r.height;
    }
    // Each matrix moves the upright page's top-left corner to 0,0 with y pointing down. For a 612
    // by 792 box at 0,0, user (72, 700) becomes (72, 92) without rotation and (700, 72) at 90
    // degrees. Other rotation values get the unrotated matrix.
    switch (r.rotation) {
    case 90: fr.a = 0; fr.b = 1; fr.c = 1; fr.d = 0; fr.e = -fr.y0; fr.f = -fr.x0; break;
    case 180: fr.a = -1; fr.b = 0; fr.c = 0; fr.d = 1; fr.e = fr.x1; fr.f = -fr.y0; break;
    case 270: fr.a = 0; fr.b = -1; fr.c = -1; fr.d = 0; fr.e = fr.y1; fr.f = fr.x1; break;
    default: fr.a = 1; fr.b = 0; fr.c = 0; fr.d = -1; fr.e = -fr.x0; fr.f = fr.y1; break;
    }
    return fr;
}

bool display_to_user(pdfm::Doc& doc, int32_t row, bool display_has_x, bool display_has_y, bool& has_x, double& x,
                     bool& has_y, double& y, double display_x, double display_y)
{
    has_x = has_y = false;
    x = y = 0;
    bool live = false;
    // The row must be in the page order as well as not deleted; a row that merely exists in `rows`
    // is refused.
    for (int32_t r : doc.page_order)
        if (r == row && r >= 0 && static_cast<size_t>(r) < doc.rows.size() && !doc.rows[static_cast<size_t>(r)].deleted)
            live = true;
    if (!live)
        return false;
    const PageFrame fr = page_frame(doc, row);
    // At 90 and 270 degrees the axes trade places: user x is derived from display y, so a caller
    // that knows only the display y gets a known user x.
    const bool straight = fr.rotation == 0 || fr.rotation == 180;
    const bool ux = straight ? display_has_x : display_has_y;
    const bool uy = straight ? display_has_y : display_has_x;
    double X = display_x, Y = display_y;
    // The inverse needs both coordinates, so a missing one is filled with the display position of
    // the box's user-space top-left corner. As the matrices only flip, swap and shift axes, the
    // filler affects only the output whose flag is false.
    if (!display_has_x || !display_has_y) {
        double cx = 0, cy = 0;
        fr.apply(fr.x0, fr.y1, cx, cy);
        if (!display_has_x)
            X = cx;
        if (!display_has_y)
            Y = cy;
    }
    // Written as a negated comparison so that a NaN determinant is refused too. The matrices of
    // page_frame all have determinant -1.
    const double det = fr.a * fr.d - fr.b * fr.c;
    if (!(std::fabs(det) > 1e-12))
        return false;
    // Inverse of PageFrame::apply. Unrotated with a 792 high box at 0,0, display (72, 92) gives x
    // = -72 / -1 = 72 and y = (92 - 792) / -1 = 700.
    x = ((X - fr.e) * fr.d - (Y - fr.f) * fr.c) / det;
    y = (fr.a * (Y - fr.f) - fr.b * (X - fr.e)) / det;
    has_x = ux;
    has_y = uy;
    return true;
}

// Elements 0 and 1 are the page and the view's name, so `i` counts the view's operands. A null
// operand and an array that ends early both give false: in [page /XYZ 72], operand 0 is read and
// operand 1 is absent.
bool dest_number(QPDFObjectHandle array, int i, double& out)
{
    if (!array.isArray() || i + 2 >= array.getArrayNItems())
        return false;
    return read_number(array.getArrayItem(i + 2), out);
}

// Takes user coordinates and stores display ones. An absent coordinate is replaced by the box's
// left or top edge, and its flag tells readers not to rely on it. The flags swap with the axes: a
// lone top of 700 on a page turned 90 degrees becomes a known display x and an unknown display y.
void set_dest_point(const PageFrame& frame, Dest& dest, bool has_left, bool has_top, double left, double top)
{
    const double ux = has_left ? left : frame.x0;
    const double uy = has_top ? top : frame.y1;
    frame.apply(ux, uy, dest.x, dest.y);
    const bool straight = frame.rotation == 0 || frame.rotation == 180;
    dest.has_x = straight ? has_left : has_top;
    dest.has_y = straight ? has_top : has_left;
}

// Collects the whole tree instead of searching by /Limits, so keys that are out of order are still
// found. Direct nodes have no object number to remember and are bounded by the depth alone.
void walk_name_tree(PageIndex& index, QPDFObjectHandle node, int32_t depth)
{
    if (depth > kMaxNameTreeDepth || !node.isDictionary())
        return;
    if (node.isIndirect() && !index.names_visited.insert(node.getObjGen()).second)
        return;
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (kids.isArray()) {
        const int n = kids.getArrayNItems();
        for (int i = 0; i < n && index.names.size() < kMaxNames; ++i)
            walk_name_tree(index, kids.getArrayItem(i), depth + 1);
    }
    QPDFObjectHandle names = node.getKey("/Names");
    if (names.isArray() && names.getArrayNItems() >= 2) {
        const int n = names.getArrayNItems();
        // Keys and values alternate, so a last key without a value is ignored. emplace does not
        // overwrite, which is what lets the first entry of a key win.
        for (int i = 0; i + 1 < n; i += 2) {
            QPDFObjectHandle key = names.getArrayItem(i);
            if (key.isString())
                index.names.emplace(key.getStringValue(), names.getArrayItem(i + 1));
        }
    }
}

bool lookup_named_dest(PageIndex& index, const std::string& key, QPDFObjectHandle& out)
{
    pdfm::Doc& doc = index.document;
    QPDFObjectHandle root = doc.qpdf ? doc.qpdf->getRoot() : QPDFObjectHandle::newNull();
    if (!index.names_built) {
        // Set before the walk, so a walk that throws is not started again; later lookups on this
        // index use the names gathered up to then.
        index.names_built = true;
        QPDFObjectHandle names = root.isDictionary() ? root.getKey("/Names") : QPDFObjectHandle::newNull();
        QPDFObjectHandle dests = names.isDictionary() ? names.getKey("/Dests") : QPDFObjectHandle::newNull();
        if (dests.isDictionary())
            walk_name_tree(index, dests, 0);
    }
    auto it = index.names.find(key);
    if (it != index.names.end()) {
        out = it->second;
        return true;
    }
    // The catalog's own /Dests dictionary is asked only when the tree lacks the key. Its keys are
    // PDF names, so the slash that resolve_dest_value cut off a name is put back.
    QPDFObjectHandle dests = root.isDictionary() ? root.getKey("/Dests") : QPDFObjectHandle::newNull();
    if (dests.isDictionary()) {
        QPDFObjectHandle v = dests.getKey("/" + key);
        if (!v.isNull()) {
            out = v;
            return true;
        }
    }
    return false;
}

Dest resolve_explicit_dest(PageIndex& index, QPDFObjectHandle dest)
{
    Dest d;
    // A named destination may be a dictionary with its array under /D; it is unwrapped once.
    if (dest.isDictionary())
        dest = dest.getKey("/D");
    if (!dest.isArray() || dest.getArrayNItems() < 1) {
        d.refusal = "the destination is not a destination array";
        return d;
    }
    QPDFObjectHandle first = dest.getArrayItem(0);
    int32_t page = -1;
    // A direct dictionary has object number 0 0, which the page table does not hold, so it ends as
    // no page.
    if (first.isIndirect() || first.isDictionary()) {
        page = index.page_of_object(first.getObjGen());
    } else if (first.isInteger()) {
        // An integer is taken as a 0-based index into the live pages as they are ordered now, not
        // as they were stored.
        const long long n = first.getIntValue();
        if (n >= 0 && n < static_cast<long long>(index.rows.size()))
            page = static_cast<int32_t>(n);
    }
    if (page < 0) {
        d.page_removed = first.isIndirect() && index.page_removed(first.getObjGen());
        d.refusal = d.page_removed ? "this bookmark's page is no longer in the document"
                                   : "the destination names no page of this document";
        return d;
    }
    // The page alone makes the destination usable. From here on a missing or unknown view leaves
    // `ok` set and merely gives less detail.
    d.ok = true;
    d.page = page;
    const int32_t row = index.rows[static_cast<size_t>(page)];
    if (dest.getArrayNItems() < 2 || !dest.getArrayItem(1).isName())
        return d;
    const std::string kind = dest.getArrayItem(1).getName();
    const PageFrame fr = page_frame(index.document, row);
    double n0 = 0, n1 = 0, n2 = 0, n3 = 0;
    if (kind == "/XYZ") {
        d.mode = XYZ;
        const bool hl = dest_number(dest, 0, n0), ht = dest_number(dest, 1, n1);
        set_dest_point(fr, d, hl, ht, n0, n1);
        double z = 0;
        // Zoom 0 means the same as null in a PDF, keep the current zoom, so neither counts as a
        // zoom.
        if (dest_number(dest, 2, z) && z > 0) {
            d.has_zoom = true;
            d.zoom = z;
        }
    } else if (kind == "/Fit" || kind == "/FitB") {
        d.mode = kind == "/Fit" ? Fit : FitB;
    } else if (kind == "/FitH" || kind == "/FitBH") {
        d.mode = kind == "/FitH" ? FitH : FitBH;
        const bool ht = dest_number(dest, 0, n0);
        set_dest_point(fr, d, false, ht, 0, n0);
    } else if (kind == "/FitV" || kind == "/FitBV") {
        d.mode = kind == "/FitV" ? FitV : FitBV;
        const bool hl = dest_number(dest, 0, n0);
        set_dest_point(fr, d, hl, false, n0, 0);
    } else if (kind == "/FitR") {
        d.mode = FitR;
        if (dest_number(dest, 0, n0) && dest_number(dest, 1, n1) && dest_number(dest, 2, n2) &&
            dest_number(dest, 3, n3)) {
            // Flips and turns can exchange the corners, so the rectangle is sorted again after
            // conversion. Unrotated with a 792 high box at 0,0, 100 200 300 500 gives corners
            // (100, 592) and (300, 292), hence top-left 100, 292 and size 200 by 300.
            double ax = 0, ay = 0, bx = 0, by = 0;
            fr.apply(n0, n1, ax, ay);
            fr.apply(n2, n3, bx, by);
            const double w = std::fabs(bx - ax), h = std::fabs(by - ay);
            if (w > 0 && h > 0) {
                d.has_rect = true;
                d.rect[0] = std::min(ax, bx);
                d.rect[1] = std::min(ay, by);
                d.rect[2] = w;
                d.rect[3] = h;
            }
        }
    } else {
        d.mode = none;
    }
    return d;
}

// A value found by name goes straight to resolve_explicit_dest, so a name that leads to another
// name is refused, not followed, and names cannot form a loop.
Dest resolve_dest_value(PageIndex& index, QPDFObjectHandle value)
{
    if (value.isArray() || value.isDictionary())
        return resolve_explicit_dest(index, value);
    QPDFObjectHandle found;
    if (value.isName()) {
        const std::string name = value.getName();
        if (lookup_named_dest(index, name.substr(1), found))
            return resolve_explicit_dest(index, found);
        Dest d;
        d.refusal = "named destination " + name + " is not in this document";
        return d;
    }
    if (value.isString()) {
        if (lookup_named_dest(index, value.getStringValue(), found))
            return resolve_explicit_dest(index, found);
        Dest d;
        d.refusal = "named destination is not in this document's /Dests";
        return d;
    }
    Dest d;
    d.refusal = "the bookmark has no destination";
    return d;
}

// `action` is filled in before the destination is resolved, so it is known even when a /GoTo is
// refused. It stays untouched when the value is not a dictionary.
Dest resolve_action(PageIndex& index, QPDFObjectHandle action_dict, std::string& action)
{
    if (!action_dict.isDictionary()) {
        Dest d;
        d.refusal = "the bookmark's /A is not an action dictionary";
        return d;
    }
    QPDFObjectHandle s = action_dict.getKey("/S");
    const std::string name = s.isName() ? s.getName() : "/?";
    action = name.size() <= 1 ? name : name.substr(1);
    if (name == "/GoTo")
        return resolve_dest_value(index, action_dict.getKey("/D"));
    Dest d;
    d.refusal = "this bookmark's action is /" + action + ", which does not navigate inside this document";
    return d;
}

Dest item_destination(PageIndex& index, const Item& item, std::string& action)
{
    Dest d;
    if (item.added) {
        // An added bookmark keeps its row, not a page index, so it follows its page when pages are
        // reordered. by_row holds live rows only; a deleted page is therefore refused here.
        auto it = index.by_row.find(item.row);
        if (it == index.by_row.end()) {
            d.refusal = "this bookmark's page is no longer in the document";
            return d;
        }
        d.ok = true;
        d.page = it->second;
        d.mode = XYZ;
        const PageFrame fr = page_frame(index.document, item.row);
        set_dest_point(fr, d, item.has_x, item.has_y, item.x, item.y);
        if (item.has_zoom && item.zoom > 0) {
            d.has_zoom = true;
            d.zoom = item.zoom;
        }
        return d;
    }
    QPDFObjectHandle dict = item.dictionary;
    if (dict.isInitialized() && dict.isDictionary()) {
        // /Dest takes precedence: when it is present, /A is not looked at and `action` stays as
        // the caller passed it.
        QPDFObjectHandle dest = dict.getKey("/Dest");
        if (!dest.isNull())
            return resolve_dest_value(index, dest);
        QPDFObjectHandle a = dict.getKey("/A");
        if (!a.isNull()) {
            d = resolve_action(index, a, action);
            // Saving takes the go-to off.
            if (d.page_removed)
                action.clear();
            return d;
        }
    }
    d.refusal = "this bookmark has no destination";
    return d;
}

Dest read_link_destination(pdfm::Doc& doc, QPDFObjectHandle object, bool is_action, std::string* action)
{
    try {
        // Inside the try because building the index can throw as well; the overload below catches
        // only what happens while resolving.
        PageIndex index(doc);
        return read_link_destination(index, object, is_action, action);
    } catch (const std::exception& e) {
        Dest d;
        d.refusal = std::string("destination unreadable: ") + e.what();
        return d;
    }
}

Dest read_link_destination(PageIndex& index, QPDFObjectHandle object, bool is_action, std::string* action)
{
    try {
        if (is_action) {
            std::string name;
            Dest d = resolve_action(index, object, name);
            // `action` may be null. If resolving throws, the caller's string is left unchanged.
            if (action)
                *action = name;
            return d;
        }
        return resolve_dest_value(index, object);
    } catch (const std::exception& e) {
        Dest d;
        d.refusal = std::string("destination unreadable: ") + e.what();
        return d;
    }
}

// Writes XYZ, FitH, FitV, Fit and FitB; the remaining modes return false. `x` and `y` are display
// values, while the numbers written are in user space.
bool write_destination(pdfm::Doc& doc, int32_t row, int32_t mode, bool has_x, bool has_y, bool has_zoom,
                       std::string& out, double x, double y, double zoom)
{
    using pdfc::format_number;
    out.clear();
    bool ux = false, uy = false;
    double X = 0, Y = 0;
    // Only these modes carry coordinates. Fit and FitB skip the conversion and so succeed without
    // the row being checked.
    if (mode == XYZ || mode == FitH || mode == FitV) {
        if (!display_to_user(doc, row, has_x, has_y, ux, X, uy, Y, x, y))
            return false;
    }
    switch (mode) {
    case XYZ:
        // A coordinate that is not known is written as null, which tells a reader to keep its
        // current value.
        out = "/XYZ " + (ux ? format_number(X) : std::string("null")) + " " +
              (uy ? format_number(Y) : std::string("null")) + " " +
              (has_zoom && zoom > 0 ? format_number(zoom) : std::string("null"));
        return true;
    case FitH:
        out = "/FitH " + (uy ? format_number(Y) : std::string("null"));
        return true;
    case FitV:
        out = "/FitV " + (ux ? format_number(X) : std::string("null"));
        return true;
    case Fit:
        out = "/Fit";
        return true;
    case FitB:
        out = "/FitB";
        return true;
    default:
        return false;
    }
}

}  // namespace pdfo
