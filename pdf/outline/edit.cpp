/*
 * Adds, deletes, renames and moves bookmarks. Each operation loads the outline, checks its
 * arguments against it, edits a copy and passes the copy with the old outline to commit_outline,
 * which records both as one history step. A refusal returns before the commit, so it leaves no
 * step behind. Items refer to each other by index, and the parent field and the parent's child
 * list must agree, which link_item and unlink_item maintain together.
 */
#include "pdf/outline/edit.h"

#include <algorithm>
#include <set>

#include "pdf/core/doc.h"
#include "pdf/core/history.h"
#include "pdf/outline/destinations.h"
#include "pdf/outline/reader.h"

namespace pdfo {

namespace {

// An id is an index into `items`. Deletion here only sets a flag and keeps the slot, so the ids of
// other bookmarks stay valid.
bool live(const Outline& o, int32_t id)
{
    return id >= 0 && static_cast<size_t>(id) < o.items.size() && !o.items[static_cast<size_t>(id)].deleted;
}

// Parent -1 stands for the top level. Another parent must be a valid index, or at() throws.
std::vector<int32_t>& list_of(Outline& o, int32_t parent)
{
    return parent == -1 ? o.roots : o.items.at(static_cast<size_t>(parent)).kids;
}

}  // namespace

EditResult refuse(std::string_view reason)
{
    EditResult r;
    r.message = "pdf: " + std::string(reason);
    return r;
}

// Returns an empty string when the placement is usable. The liveness tests come first because the
// last test indexes `items` with `after`.
std::string check_placement(const Outline& outline, const Placement& where)
{
    if (where.parent != -1 && !live(outline, where.parent))
        return "the parent bookmark is not in this document";
    if (where.after != -1 && !live(outline, where.after))
        return "the bookmark to insert after is not in this document";
    if (where.after != -1 && outline.items[static_cast<size_t>(where.after)].parent != where.parent)
        return "the bookmark to insert after is not a child of that parent";
    return {};
}

void link_item(Outline& outline, int32_t id, const Placement& where)
{
    outline.items.at(static_cast<size_t>(id)).parent = where.parent;
    std::vector<int32_t>& list = list_of(outline, where.parent);
    // An `after` of -1 means first in the list. With {4, 7}, placing 9 after 4 gives {4, 9, 7}; an
    // `after` that is not in the list appends.
    if (where.after == -1) {
        list.insert(list.begin(), id);
        return;
    }
    auto it = std::find(list.begin(), list.end(), where.after);
    list.insert(it == list.end() ? list.end() : it + 1, id);
}

// Finds the list through the item's parent field, so it must run before that field changes. The
// field itself is left as it was.
void unlink_item(Outline& outline, int32_t id)
{
    std::vector<int32_t>& list = list_of(outline, outline.items.at(static_cast<size_t>(id)).parent);
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
}

// Flags the whole subtree and adds each newly flagged item to `counter`. Items already deleted are
// skipped with their children, so nothing is counted twice.
void mark_deleted(Outline& outline, int32_t id, int32_t depth, int32_t& counter)
{
    if (id < 0 || static_cast<size_t>(id) >= outline.items.size() || depth > 64)
        return;
    if (outline.items[static_cast<size_t>(id)].deleted)
        return;
    outline.items[static_cast<size_t>(id)].deleted = true;
    ++counter;
    const std::vector<int32_t> kids = outline.items[static_cast<size_t>(id)].kids;
    for (int32_t kid : kids)
        mark_deleted(outline, kid, depth + 1, counter);
}

// Takes both outlines by value: callers pass the document's own outline as `before`, and the step
// needs a copy of its own. Only `after` is marked as edited, so the old snapshot keeps its
// original flag.
EditResult commit_outline(pdfm::Doc& doc, Outline before, Outline after, const std::string& label, int32_t node)
{
    after.edited = true;
    pdfm::Change c;
    c.kind = pdfm::outline_snapshot;
    c.outline_before = std::move(before);
    c.outline_after = std::move(after);
    pdfm::Step step;
    step.label = label;
    step.changes.push_back(std::move(c));
    pdfm::Doc::history(doc).commit(doc, std::move(step));
    EditResult r;
    r.ok = true;
    r.label = label;
    r.node = node;
    return r;
}

EditResult bookmark_add(pdfm::Doc& doc, std::string_view title, const Placement& where, const DestSpec& dest)
{
    load_outline(doc);
    if (title.empty())
        return refuse("bookmark_add: a bookmark needs a title");
    const std::string reason = check_placement(doc.outline, where);
    if (!reason.empty())
        return refuse("bookmark_add: " + reason);
    Item item;
    item.title = std::string(title);
    item.dictionary = QPDFObjectHandle::newNull();
    // A negative page means a bookmark without a destination: `added` stays false and the
    // dictionary stays null, so item_destination reports that there is none.
    if (dest.page >= 0) {
        PageIndex index(doc);
        if (static_cast<size_t>(dest.page) >= index.rows.size())
            return refuse("bookmark_add: the destination names no page of this document");
        const int32_t row = index.rows[static_cast<size_t>(dest.page)];
        bool ux = false, uy = false;
        double x = 0, y = 0;
        if (!display_to_user(doc, row, dest.has_x, dest.has_y, ux, x, uy, y, dest.x, dest.y))
            return refuse("bookmark_add: the destination page has no usable geometry");
        item.added = true;
        item.row = row;
        item.has_x = ux;
        item.x = x;
        item.has_y = uy;
        item.y = y;
        if (dest.has_zoom && dest.zoom > 0) {
            item.has_zoom = true;
            item.zoom = dest.zoom;
        }
    }
    Outline after = doc.outline;
    // The new id is the old item count, so it must be read before the push.
    const auto id = static_cast<int32_t>(after.items.size());
    after.items.push_back(std::move(item));
    link_item(after, id, where);
    return commit_outline(doc, doc.outline, std::move(after), "Add Bookmark", id);
}

EditResult bookmark_delete(pdfm::Doc& doc, const std::vector<int32_t>& ids)
{
    load_outline(doc);
    const Outline& o = doc.outline;
    // The set drops repeated ids, and ids that are unknown or already deleted are ignored, not
    // refused.
    std::set<int32_t> kept;
    for (int32_t id : ids)
        if (live(o, id))
            kept.insert(id);
    if (kept.empty())
        return refuse("bookmark_delete: no bookmark to delete");
    // Here `roots` holds the topmost chosen bookmarks, not the outline's top level. If 5 is a
    // child of 2 and both are chosen, only 2 is unlinked; mark_deleted reaches 5 through the child
    // list of 2.
    std::vector<int32_t> roots;
    for (int32_t id : kept) {
        bool covered = false;
        int32_t up = o.items[static_cast<size_t>(id)].parent;
        for (int step = 0; step < 64 && up >= 0 && static_cast<size_t>(up) < o.items.size(); ++step) {
            if (kept.count(up)) {
                covered = true;
                break;
            }
            up = o.items[static_cast<size_t>(up)].parent;
        }
        if (!covered)
            roots.push_back(id);
    }
    Outline after = o;
    int32_t counter = 0;
    for (int32_t id : roots) {
        unlink_item(after, id);
        mark_deleted(after, id, 0, counter);
    }
    // The count includes descendants, so deleting one bookmark that has two live children counts 3
    // and gets the plural label.
    return commit_outline(doc, o, std::move(after), counter == 1 ? "Delete Bookmark" : "Delete Bookmarks", -1);
}

EditResult bookmark_rename(pdfm::Doc& doc, int32_t id, std::string_view title)
{
    load_outline(doc);
    if (!live(doc.outline, id))
        return refuse("bookmark_rename: no such bookmark");
    if (title.empty())
        return refuse("bookmark_rename: a bookmark needs a title");
    // Refused so that the history gets no step that changes nothing.
    if (doc.outline.items[static_cast<size_t>(id)].title == title)
        return refuse("bookmark_rename: the title is unchanged");
    Outline after = doc.outline;
    after.items[static_cast<size_t>(id)].title = std::string(title);
    return commit_outline(doc, doc.outline, std::move(after), "Rename Bookmark", id);
}

EditResult bookmark_move(pdfm::Doc& doc, int32_t id, const Placement& where)
{
    load_outline(doc);
    const Outline& o = doc.outline;
    if (!live(o, id))
        return refuse("bookmark_move: no such bookmark");
    const std::string reason = check_placement(o, where);
    if (!reason.empty())
        return refuse("bookmark_move: " + reason);
    // Climbs from the new parent to the top. Meeting `id` on the way, the parent itself included,
    // means the move would put the bookmark inside its own subtree and cut that off from the
    // outline.
    if (where.parent >= 0) {
        int32_t up = where.parent;
        for (int step = 0; step <= 64 && up >= 0 && static_cast<size_t>(up) < o.items.size(); ++step) {
            if (up == id)
                return refuse("bookmark_move: a bookmark cannot be moved inside itself");
            up = o.items[static_cast<size_t>(up)].parent;
        }
    }
    // The item is unlinked before it is placed, so link_item would not find it as its own
    // predecessor and would append it.
    if (where.after == id)
        return refuse("bookmark_move: a bookmark cannot be moved after itself");
    const Item& item = o.items[static_cast<size_t>(id)];
    if (where.parent == item.parent) {
        const std::vector<int32_t>& list = where.parent == -1 ? o.roots : o.items[static_cast<size_t>(where.parent)].kids;
        auto it = std::find(list.begin(), list.end(), id);
        if (it != list.end()) {
            const bool first = it == list.begin();
            // In {3, 5, 8}, moving 5 after 3 or moving 3 to the front would change nothing and is
            // refused.
            if ((where.after == -1 && first) || (!first && *(it - 1) == where.after))
                return refuse("bookmark_move: the bookmark is already there");
        }
    }
    Outline after = o;
    // This order matters: link_item overwrites the parent field that unlink_item needs to find the
    // old list.
    unlink_item(after, id);
    link_item(after, id, where);
    return commit_outline(doc, o, std::move(after), "Move Bookmark", id);
}

}  // namespace pdfo
