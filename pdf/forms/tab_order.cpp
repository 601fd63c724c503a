/*
 * Lists the names of one page's fields in tab order. It finds the live page, notes where its
 * annotations stand in /Annots, picks one widget per field to represent it, and sorts these
 * entries by the page's /Tabs rule. The entries point into `form`, and the names are copied out at
 * the end.
 */
#include "pdf/forms/tab_order.h"

#include <algorithm>
#include <map>

#include "pdf/core/doc.h"

namespace pdfform {

std::vector<std::string> tab_order(const Form& form, const pdfm::Doc& doc, int32_t page_number)
{
    std::vector<std::string> names;
    if (page_number < 1)
        return names;
    int32_t row = -1, seen = 0;
    // Deleted pages and rows out of range do not count: with the second of three pages deleted,
    // page number 2 is the third.
    for (int32_t r : doc.page_order) {
        if (r < 0 || static_cast<size_t>(r) >= doc.rows.size() || doc.rows[static_cast<size_t>(r)].deleted)
            continue;
        if (++seen == page_number) {
            row = r;
            break;
        }
    }
    if (row < 0)
        return names;
    QPDFObjectHandle page = doc.rows[static_cast<size_t>(row)].page;

    std::map<QPDFObjGen, int32_t> positions;
    QPDFObjectHandle tabs = QPDFObjectHandle::newNull();
    try {
        if (page.isDictionary()) {
            // Read before /Annots, so the rule survives if reading the annotations throws.
            tabs = page.getKey("/Tabs");
            QPDFObjectHandle annots = page.getKey("/Annots");
            if (annots.isArray()) {
                const int n = std::min<int>(annots.getArrayNItems(), static_cast<int>(kMaxArrayElements));
                for (int i = 0; i < n; ++i) {
                    QPDFObjectHandle a = annots.getArrayItem(i);
                    if (a.isIndirect())
                        positions.emplace(a.getObjGen(), i);  // the first listing counts
                }
            }
        }
    } catch (const std::exception&) {
        // A page that cannot be read orders by the reader's order alone.
    }

    std::vector<TabEntry> entries;
    // Every field the user may reach, also one this editor cannot fill (it
    // takes the focus and says why): only read-only fields are passed over.
    for (const Field& f : form.fields) {
        if (f.read_only)
            continue;
        for (const Widget& w : f.widgets) {
            if (w.page != page_number || w.hidden || !w.has_rect)
                continue;
            auto it = positions.find(w.objgen);
            entries.push_back({&f, &w, it == positions.end() ? kNotInAnnots : it->second});
            // Stops at the first usable widget, which keeps a field with several widgets on the
            // page to one entry.
            break;
        }
    }

    const std::string rule = tabs.isName() ? tabs.getName() : std::string();
    auto top = [](const TabEntry& e) { return e.widget->rect[3]; };
    auto left = [](const TabEntry& e) { return e.widget->rect[0]; };
    // Tops are compared exactly, so 700 and 699.9 are different rows; a tolerance would break the
    // strict ordering that sorting needs. Ties keep the form's field order.
    if (rule == "/R") {
        std::stable_sort(entries.begin(), entries.end(), [&](const TabEntry& a, const TabEntry& b) {
            if (top(a) != top(b))
                return top(a) > top(b);
            return left(a) < left(b);
        });
    } else if (rule == "/C") {
        std::stable_sort(entries.begin(), entries.end(), [&](const TabEntry& a, const TabEntry& b) {
            if (left(a) != left(b))
                return left(a) < left(b);
            return top(a) > top(b);
        });
    } else {
        // Unlisted widgets share kNotInAnnots and so stay in form order among themselves.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const TabEntry& a, const TabEntry& b) { return a.position < b.position; });
    }
    for (const TabEntry& e : entries)
        names.push_back(e.field->name);
    return names;
}

}  // namespace pdfform
