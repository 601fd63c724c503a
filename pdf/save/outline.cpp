/*
 * Turns an edited outline into planned PDF objects for the save. The item lists are first reduced
 * to a tree of the live, reachable items; each then gets an object number, and a second pass
 * compares it with its stored dictionary and plans new text only where title, count or a link
 * differs. The root dictionary is planned last and its number goes back to build_plan, which
 * points the catalog at it. Page numbers must already be in plan.page_refs, since new destinations
 * are written from them.
 */
#include <set>
#include <vector>

#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/save/plan.h"

namespace pdfm::detail {

inline namespace outline_helpers {

// /Count is summed at most this many levels deep.
constexpr int kMaxCountDepth = 65;

// Numbers here are indexes into the outline's items. kids and parent have an entry for every item,
// dead ones too; parent is -1 both for a root and for an item never reached, and only the former
// is in order.
struct LiveTree {
    std::vector<int32_t> roots;
    std::vector<std::vector<int32_t>> kids;
    std::vector<int32_t> parent;
    std::vector<int32_t> order;  // live items, depth first
};

LiveTree live_tree(const pdfo::Outline& ol) {
    const size_t n = ol.items.size();
    LiveTree t;
    t.kids.resize(n);
    t.parent.assign(n, -1);
    std::vector<char> seen(n, 0);
    auto usable = [&](int32_t id) {
        return id >= 0 && static_cast<size_t>(id) < n && !ol.items[id].deleted && !seen[id];
    };
    // Roots are marked before any kid list is read, so an item listed both as a root and as a kid
    // stays a root.
    for (int32_t id : ol.roots) {
        if (!usable(id)) continue;
        seen[id] = 1;
        t.roots.push_back(id);
    }
    // Depth first, each item once (a loop in the lists cannot recur).
    std::vector<int32_t> stack(t.roots.rbegin(), t.roots.rend());
    while (!stack.empty()) {
        int32_t id = stack.back();
        stack.pop_back();
        t.order.push_back(id);
        for (int32_t k : ol.items[id].kids) {
            // Skipping a deleted kid also drops what hangs under it, unless another live item
            // lists it.
            if (!usable(k)) continue;
            seen[k] = 1;
            t.kids[id].push_back(k);
            t.parent[k] = id;
        }
        // Pushed in reverse so that the first kid is popped next, which keeps order in reading
        // order.
        for (auto it = t.kids[id].rbegin(); it != t.kids[id].rend(); ++it) stack.push_back(*it);
    }
    return t;
}

// Visible live descendants: each kid counts 1, plus its own count when open.
int32_t visible_count(const pdfo::Outline& ol, const LiveTree& t, int32_t id, int depth) {
    // Callers start at depth 1, so level 65 is still summed and deeper ones add nothing.
    if (depth > kMaxCountDepth) return 0;
    int32_t c = 0;
    for (int32_t k : t.kids[id]) {
        ++c;
        // With an open kid holding two leaves and a closed kid holding three, the result is 1 + 2
        // + 1 = 4.
        if (ol.items[k].open && !t.kids[k].empty()) c += visible_count(ol, t, k, depth + 1);
    }
    return c;
}

bool same_ref(QPDFObjectHandle dict, const char* key, QPDFObjGen want) {
    QPDFObjectHandle v = dict.getKey(key);
    // Object number 0 stands for "no link", which matches only an absent or null entry.
    if (want.getObj() == 0) return v.isNull();
    return v.isIndirect() && v.getObjGen() == want;
}

std::string value_or_null(bool has, double v) { return has ? pdfc::format_number(v) : "null"; }

}  // namespace outline_helpers
}  // namespace pdfm::detail

namespace pdfm {

using detail::DictText;
using detail::LiveTree;
using detail::PlannedObject;

QPDFObjGen save_outline(const Doc& doc, detail::Plan& plan, QPDFObjectHandle catalog) {
    using detail::object_text;
    using detail::ref_text;
    using detail::same_ref;
    using detail::value_or_null;
    using detail::visible_count;
    using detail::live_tree;
    const pdfo::Outline& ol = doc.outline;
    // Object number 0 tells build_plan that the catalog's /Outlines needs no change.
    if (!ol.edited) return QPDFObjGen();
    LiveTree t = live_tree(ol);

    QPDFObjectHandle old_root = catalog.getKey("/Outlines");
    QPDFObjGen root_og = old_root.isIndirect() ? old_root.getObjGen() : QPDFObjGen(plan.new_number(), 0);

    // Items read from the file keep their object numbers; others get new ones.
    std::vector<QPDFObjGen> og(ol.items.size());
    // Seeded with the root's number: an item claiming that number, or one an earlier item took,
    // gets a fresh one instead of sharing it.
    std::set<QPDFObjGen> used{root_og};
    for (int32_t id : t.order) {
        const pdfo::Item& it = ol.items[id];
        if (!it.added && it.object.getObj() > 0 && used.insert(it.object).second)
            og[id] = it.object;
        else
            og[id] = QPDFObjGen(plan.new_number(), 0);
    }

    // This needs a pass of its own, because /Next, /First and /Last name items that come later in
    // order.
    for (int32_t id : t.order) {
        const pdfo::Item& it = ol.items[id];
        const std::vector<int32_t>& siblings = t.parent[id] >= 0 ? t.kids[t.parent[id]] : t.roots;
        size_t pos = 0;
        while (siblings[pos] != id) ++pos;
        QPDFObjGen parent = t.parent[id] >= 0 ? og[t.parent[id]] : root_og;
        QPDFObjGen first, last, prev, next;
        if (!t.kids[id].empty()) {
            first = og[t.kids[id].front()];
            last = og[t.kids[id].back()];
        }
        if (pos > 0) prev = og[siblings[pos - 1]];
        if (pos + 1 < siblings.size()) next = og[siblings[pos + 1]];
        bool has_count = !t.kids[id].empty();
        int32_t count = has_count ? visible_count(ol, t, id, 1) : 0;
        // A closed item carries its count negated: three leaf kids give -3. Without kids it stays
        // 0.
        if (!it.open) count = -count;
        ++plan.report.outline_items;

        QPDFObjectHandle dict = it.dictionary;
        const bool from_file = !it.added && dict.isInitialized() && dict.isDictionary();
        QPDFObjectHandle stored_title = from_file ? dict.getKey("/Title") : QPDFObjectHandle::newNull();
        const bool title_same = stored_title.isString() && stored_title.getUTF8Value() == it.title;
        // An item that had to be renumbered is written even if nothing else about it changed.
        if (from_file && og[id] == it.object) {
            QPDFObjectHandle c = dict.getKey("/Count");
            bool count_same = has_count ? (c.isInteger() && c.getIntValue() == count)
                                        : (c.isNull() || (c.isInteger() && c.getIntValue() == 0));
            if (title_same && count_same && same_ref(dict, "/Parent", parent) &&
                same_ref(dict, "/First", first) && same_ref(dict, "/Last", last) &&
                same_ref(dict, "/Prev", prev) && same_ref(dict, "/Next", next))
                continue;  // the stored object stays as it is
        }

        std::string text = "<<";
        if (from_file) {
            DictText d = DictText::from(dict);
            // These keys are written afresh below, and leaving them in would give duplicates.
            // Other stored entries, such as a destination or action, are carried over.
            for (const char* k : {"/Title", "/Parent", "/First", "/Last", "/Prev", "/Next", "/Count"}) d.erase(k);
            text += d.body();
        }
        text += " /Title ";
        // An unchanged title reuses the stored value, so one held in an object of its own remains
        // a reference.
        text += title_same ? object_text(stored_title, false) : QPDFObjectHandle::newUnicodeString(it.title).unparse();
        // An added item whose page is gone has no destination (as the
        // editor shows it).
        auto page = it.added && it.row >= 0 ? plan.page_refs.find(it.row) : plan.page_refs.end();
        // Only added items can pass this test. Without x, y and a positive zoom the view is /XYZ
        // null null null, which leaves the reader's position and zoom as they are.
        if (page != plan.page_refs.end())
            text += " /Dest [ " + ref_text(page->second) + " /XYZ " + value_or_null(it.has_x, it.x) + " " +
                    value_or_null(it.has_y, it.y) + " " + value_or_null(it.has_zoom && it.zoom > 0, it.zoom) +
                    " ]";
        text += " /Parent " + ref_text(parent);
        if (first.getObj()) text += " /First " + ref_text(first);
        if (last.getObj()) text += " /Last " + ref_text(last);
        if (prev.getObj()) text += " /Prev " + ref_text(prev);
        if (next.getObj()) text += " /Next " + ref_text(next);
        if (has_count) text += " /Count " + std::to_string(count);
        text += " >>";
        PlannedObject o;
        o.og = og[id];
        o.text = std::move(text);
        plan.put(std::move(o));
        ++plan.report.outline_written;
    }

    // The outline root.
    DictText d = DictText::from(old_root);
    for (const char* k : {"/First", "/Last", "/Count", "/Parent"}) d.erase(k);
    d.set("/Type", "/Outlines");
    // When every item is gone the root is still written, without these three keys, and so reads as
    // an empty outline.
    if (!t.roots.empty()) {
        int32_t total = 0;
        for (int32_t id : t.roots) {
            ++total;
            // Same rule as visible_count, applied to the roots: two roots, one open with three
            // leaves, give 2 + 3 = 5.
            if (ol.items[id].open && !t.kids[id].empty()) total += visible_count(ol, t, id, 1);
        }
        d.set("/First", ref_text(og[t.roots.front()]));
        d.set("/Last", ref_text(og[t.roots.back()]));
        d.set("/Count", std::to_string(total));
    }
    PlannedObject o;
    o.og = root_og;
    o.text = d.str();
    plan.put(std::move(o));
    return root_og;
}

}  // namespace pdfm
