/*
 * Bookmarks pass through three forms here: the linked dictionaries of the PDF, the flat table in
 * doc.outline, and a nested tree of nodes that is written out as JSON. The walk follows /First by
 * recursion and /Next by a loop, numbering items in the order it meets them. Taking a snapshot
 * loads the table first, then builds nodes from the table rather than from the file, so later
 * edits to the table show up in it. Limits and read errors leave a partial outline with a note
 * instead of failing the call.
 */
#include "pdf/outline/reader.h"

#include <cstdio>

#include "pdf/annot/detail.h"
#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"

namespace pdfo {

namespace {

// The flag is set even when the list of notes is full, so a dropped message still leaves the
// outline marked as cut short.
void note(Outline& outline, std::string text)
{
    outline.truncated = true;
    if (outline.notes.size() < kMaxOutlineNotes)
        outline.notes.push_back(std::move(text));
}

// Length of a well-formed UTF-8 sequence at `pos` (shortest form, no
// surrogates, at most U+10FFFF); 0 when it is not one.
size_t utf8_length(std::string_view s, size_t pos)
{
    // The caller must pass a pos inside s; only the bytes after the first are bounds-checked
    // below.
    const auto b = static_cast<unsigned char>(s[pos]);
    size_t len = 0;
    uint32_t cp = 0;
    if (b < 0x80)
        return 1;
    // Lead bytes C0 and C1 could only begin overlong forms, and those above F4 would pass
    // U+10FFFF, so neither has a branch.
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        cp = b & 0x07;
    } else {
        return 0;
    }
    if (pos + len > s.size())
        return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    for (size_t i = 1; i < len; ++i) {
        const auto c = static_cast<unsigned char>(s[pos + i]);
        if ((c & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Two-byte forms need no range check, since a lead of C2 already gives at least 0x80. E0 80 80
    // fails as overlong, ED A0 80 as a surrogate.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

void bool_json(bool v, std::string& out) { out += v ? "true" : "false"; }

}  // namespace

QPDFObjectHandle get_key(QPDFObjectHandle object, const char* key)
{
    if (!object.isDictionary())
        return QPDFObjectHandle::newNull();
    return object.getKey(key);
}

// Reads one sibling list and appends its ids to `ids`. For A with child B, followed by sibling C,
// the table gets A=0, B=1, C=2, the top list is {0, 2} and A's kids are {1}.
void read_items(WalkState& state, Outline& outline, QPDFObjectHandle first, int32_t parent,
                std::vector<int32_t>& ids, int32_t depth)
{
    // Depth counts from 0, hence the + 1 in the message.
    if (depth > kMaxOutlineDepth) {
        note(outline, "outline nesting deeper than " + std::to_string(kMaxOutlineDepth + 1) +
                          " levels — the rest of that branch was not read");
        return;
    }
    int32_t budget = kMaxOutlineItems;
    QPDFObjectHandle cur = first;
    while (true) {
        if (!cur.isDictionary())
            return;
        // The visited set spans the whole walk, so an item reached from two branches also ends the
        // second list. Direct dictionaries have no object number to remember; only the limits
        // bound them.
        if (cur.isIndirect() && !state.visited.insert(cur.getObjGen()).second) {
            note(outline, "the outline tree links back on itself — the walk stopped there");
            return;
        }
        if (state.items >= kMaxOutlineItems) {
            note(outline, "more than " + std::to_string(kMaxOutlineItems) + " bookmarks — the rest was not read");
            return;
        }
        Item item;
        if (cur.isIndirect())
            item.object = cur.getObjGen();
        item.dictionary = cur;
        item.title = pdfm::annot_detail::text_of(cur.getKey("/Title"));
        QPDFObjectHandle count = cur.getKey("/Count");
        // A missing or non-integer /Count leaves the item open, as does 0; -3 closes it.
        item.open = !(count.isInteger() && count.getIntValue() < 0);
        item.parent = parent;
        const auto id = static_cast<int32_t>(outline.items.size());
        outline.items.push_back(item);
        ids.push_back(id);
        ++state.items;
        QPDFObjectHandle kid = cur.getKey("/First");
        if (!kid.isNull()) {
            // Kids are gathered in a local vector and the item is looked up again afterwards,
            // because the recursion grows outline.items and may reallocate it, which would
            // invalidate a reference taken earlier.
            std::vector<int32_t> kids;
            read_items(state, outline, kid, id, kids, depth + 1);
            outline.items[static_cast<size_t>(id)].kids = std::move(kids);
        }
        cur = cur.getKey("/Next");
        if (cur.isNull())
            return;
        if (--budget == 0) {
            note(outline, "a single outline level ran past " + std::to_string(kMaxOutlineItems) +
                              " items — the walk stopped there");
            return;
        }
    }
}

void load_outline(pdfm::Doc& doc)
{
    Outline& outline = doc.outline;
    if (outline.loaded)
        return;
    try {
        QPDFObjectHandle root = doc.qpdf ? doc.qpdf->getRoot() : QPDFObjectHandle::newNull();
        // A missing /Outlines comes through as null, which the dictionary test below turns into an
        // empty outline without a note.
        QPDFObjectHandle first = get_key(get_key(root, "/Outlines"), "/First");
        if (first.isDictionary()) {
            WalkState state;
            read_items(state, outline, first, -1, outline.roots, 0);
        }
    } catch (const std::exception& e) {
        note(outline, std::string("the outline could not be read to its end: ") + e.what());
    }
    // Set after a failure too: a second walk would append to the partial table and duplicate its
    // items.
    outline.loaded = true;
}

// Appends at most one node to `out`. A deleted item returns before its kids are visited, so its
// whole subtree is left out and not counted.
void build_node(PageIndex& index, int32_t& count, const Outline& outline, int32_t id, std::vector<Node>& out,
                int32_t depth)
{
    if (id < 0 || static_cast<size_t>(id) >= outline.items.size() || depth > kMaxOutlineDepth)
        return;
    const Item& item = outline.items[static_cast<size_t>(id)];
    if (item.deleted)
        return;
    Node node;
    node.id = id;
    node.title = item.title;
    node.open = item.open;
    Dest d;
    // An exception becomes this node's refusal text, so one unreadable destination does not cost
    // the other bookmarks.
    try {
        d = item_destination(index, item, node.action);
    } catch (const std::exception& e) {
        d = Dest();
        d.refusal = std::string("destination unreadable: ") + e.what();
    }
    node.ok = d.ok;
    node.page = d.page;
    node.mode = d.mode;
    node.has_x = d.has_x;
    node.has_y = d.has_y;
    node.x = d.x;
    node.y = d.y;
    node.has_rect = d.has_rect;
    for (int i = 0; i < 4; ++i)
        node.rect[i] = d.rect[i];
    node.has_zoom = d.has_zoom;
    node.zoom = d.zoom;
    node.refusal = d.refusal;
    ++count;
    for (int32_t kid : item.kids)
        build_node(index, count, outline, kid, node.kids, depth + 1);
    out.push_back(std::move(node));
}

Snapshot snapshot(pdfm::Doc& doc)
{
    load_outline(doc);
    Snapshot snap;
    PageIndex index(doc);
    snap.truncated = doc.outline.truncated;
    snap.notes = doc.outline.notes;
    for (int32_t id : doc.outline.roots)
        build_node(index, snap.count, doc.outline, id, snap.roots, 0);
    // Tells whether live bookmarks remain, not whether the file has /Outlines: deleting them all
    // makes it false.
    snap.present = !snap.roots.empty();
    return snap;
}

void json_escape(std::string_view text, std::string& out)
{
    out.push_back('"');
    size_t pos = 0;
    while (pos < text.size()) {
        const auto b = static_cast<unsigned char>(text[pos]);
        if (b >= 0x80) {
            const size_t len = utf8_length(text, pos);
            if (len == 0) {
                // Only one byte is skipped, so valid text right after a bad byte survives: C3 41
                // becomes U+FFFD followed by "A".
                out += "\xEF\xBF\xBD";
                ++pos;
            } else {
                out.append(text.substr(pos, len));
                pos += len;
            }
            continue;
        }
        switch (b) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (b < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", b);
                out += buf;
            } else {
                out.push_back(static_cast<char>(b));
            }
        }
        ++pos;
    }
    out.push_back('"');
}

// Optional members are left out rather than written as null, so a consumer must test for their
// presence. A node carries either its page and view or, when not ok, a refusal if there is one.
void node_json(const Node& node, std::string& out)
{
    using pdfc::format_number;
    out += "{\"id\":" + std::to_string(node.id) + ",\"title\":";
    json_escape(node.title, out);
    out += ",\"open\":";
    bool_json(node.open, out);
    if (!node.action.empty()) {
        out += ",\"action\":";
        json_escape(node.action, out);
    }
    out += ",\"ok\":";
    bool_json(node.ok, out);
    if (node.ok) {
        out += ",\"page\":" + std::to_string(node.page);
        if (node.mode != none) {
            out += ",\"mode\":";
            json_escape(dest_mode_name(node.mode), out);
        }
        if (node.has_x)
            out += ",\"x\":" + format_number(node.x);
        if (node.has_y)
            out += ",\"y\":" + format_number(node.y);
        if (node.has_zoom)
            out += ",\"zoom\":" + format_number(node.zoom);
        if (node.has_rect)
            out += ",\"rect\":[" + format_number(node.rect[0]) + "," + format_number(node.rect[1]) + "," +
                   format_number(node.rect[2]) + "," + format_number(node.rect[3]) + "]";
    } else if (!node.refusal.empty()) {
        out += ",\"refusal\":";
        json_escape(node.refusal, out);
    }
    if (!node.kids.empty()) {
        out += ",\"kids\":[";
        for (size_t i = 0; i < node.kids.size(); ++i) {
            if (i)
                out.push_back(',');
            node_json(node.kids[i], out);
        }
        out.push_back(']');
    }
    out.push_back('}');
}

std::string snapshot_json(const Snapshot& snap)
{
    std::string out;
    // A size estimate to limit reallocation, not a cap: 10 bookmarks reserve 10 * 96 + 64 = 1024
    // bytes, and longer titles still grow the string.
    out.reserve(static_cast<size_t>(snap.count) * 96 + 64);
    out += "{\"present\":";
    bool_json(snap.present, out);
    out += ",\"truncated\":";
    bool_json(snap.truncated, out);
    out += ",\"count\":" + std::to_string(snap.count);
    if (!snap.notes.empty()) {
        out += ",\"notes\":[";
        for (size_t i = 0; i < snap.notes.size(); ++i) {
            if (i)
                out.push_back(',');
            json_escape(snap.notes[i], out);
        }
        out.push_back(']');
    }
    // Unlike notes, roots is written even when empty.
    out += ",\"roots\":[";
    for (size_t i = 0; i < snap.roots.size(); ++i) {
        if (i)
            out.push_back(',');
        node_json(snap.roots[i], out);
    }
    out += "]}";
    return out;
}

}  // namespace pdfo
