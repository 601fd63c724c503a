#include "pdf/render/font_census.h"

#include <map>

#include "gfx/font_manager.h"
#include "gfx/typeface.h"
#include "pdf/core/doc.h"
#include "pdf/fonts/font_cache.h"
#include "pdf/fonts/font_names.h"
#include "pdf/project/font_census.h"

namespace pdfp {

namespace {

// The records of the page's font census (one walk for every reader).
std::vector<PageFontRecord> scan_row_impl(pdfm::Doc& doc, int row)
{
    std::vector<PageFontRecord> out;
    for (const FontCensusEntry& e : page_font_census(doc, row).fonts) {
        PageFontRecord r;
        // The label may carry a path of enclosing forms before the resource name, separated by
        // '>': what follows the last one is kept, and a label without one is taken whole.
        const size_t mark = e.label.rfind('>');
        r.resource_name = mark == std::string::npos ? e.label : e.label.substr(mark + 1);
        r.base_font = e.base_font;
        r.subtype = e.subtype;
        r.embedded = e.embedded;
        r.type3 = e.type3;
        r.unreadable = e.not_a_dictionary;
        r.program_unreadable = e.broken_program;
        r.font = e.font;
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace

std::vector<PageFontRecord> scan_page_fonts(pdfm::Doc& doc, int page_index)
{
    if (!doc.is_open() || page_index < 0 || static_cast<size_t>(page_index) >= doc.page_order.size())
        return {};
    // A page index is a place in the page order, while the census goes by row, so the two differ
    // once pages are reordered or deleted.
    return scan_row_impl(doc, doc.page_order[static_cast<size_t>(page_index)]);
}

// The row is not checked here: callers pass one that exists in doc.rows.
std::vector<PageFontRecord> scan_page_fonts_of_row(pdfm::Doc& doc, int row) { return scan_row_impl(doc, row); }

}  // namespace pdfp

namespace pdfm {

namespace {

std::string census_name(const pdfp::PageFontRecord& r) { return r.base_font.empty() ? r.resource_name : r.base_font; }

}  // namespace

std::string strip_subset_tag(const std::string& name)
{
    // Eight characters is the least that leaves a name after the tag: "ABCDEF+" alone stays as it
    // is, "ABCDEF+X" gives "X".
    if (name.size() >= 8 && name[6] == '+') {
        for (int i = 0; i < 6; ++i)
            if (name[static_cast<size_t>(i)] < 'A' || name[static_cast<size_t>(i)] > 'Z')
                return name;
        return name.substr(7);
    }
    return name;
}

FontCensus font_census(Doc& doc, int limit)
{
    FontCensus census;
    if (!doc.is_open())
        return census;
    int taken = 0;
    for (size_t row = 0; row < doc.rows.size(); ++row) {
        if (doc.rows[row].deleted)
            continue;
        // Tested after the deleted rows are skipped, so they do not use up the limit: with row 0
        // deleted and a limit of 1, row 1 is still scanned. A limit of 0 gives no pages.
        if (limit >= 0 && taken >= limit)
            break;
        ++taken;
        CensusPage page;
        page.row = static_cast<int32_t>(row);
        page.fonts = pdfp::scan_page_fonts_of_row(doc, static_cast<int>(row));
        for (const pdfp::PageFontRecord& r : page.fonts)
            if (!r.embedded)
                census.missing.insert(census_name(r));
        census.pages.push_back(std::move(page));
    }
    return census;
}

std::vector<SubstitutedFont> substituted_fonts(Doc& doc)
{
    FontCensus census = font_census(doc, -1);
    if (census.missing.empty())
        return {};
    struct Entry {
        SubstitutedFont font;
        QPDFObjectHandle descriptor = QPDFObjectHandle::newNull();
    };
    // Keyed by the name with its subset tag, so two subsets of one font stay separate entries even
    // when their requested names are equal.
    std::map<std::string, Entry> entries;
    for (const CensusPage& page : census.pages) {
        std::set<std::string> counted;
        for (const pdfp::PageFontRecord& r : page.fonts) {
            if (r.embedded)
                continue;
            const std::string name = census_name(r);
            // A name found several times on one page adds one to its page count.
            if (!counted.insert(name).second)
                continue;
            auto [it, fresh] = entries.try_emplace(name);
            Entry& e = it->second;
            if (fresh) {
                e.font.requested = strip_subset_tag(name);
                QPDFObjectHandle f = r.font;
                if (f.isDictionary()) {
                    try {
                        QPDFObjectHandle d = pdff::descendant_font(f);
                        // A composite font keeps its descriptor on the descendant. If reading it
                        // throws, the descriptor stays null and the family candidates are sought
                        // without it.
                        e.descriptor = d.isDictionary() ? d.getKey("/FontDescriptor") : QPDFObjectHandle::newNull();
                    } catch (const std::exception&) {
                    }
                }
            }
            e.font.pages++;
            e.font.type3 = e.font.type3 || r.type3;
            e.font.unreadable = e.font.unreadable || r.unreadable;
        }
    }
    std::vector<SubstitutedFont> out;
    const gfx::FontManager& fm = gfx::FontManager::Default();
    for (auto& [name, e] : entries) {
        // Type 3 and unreadable fonts are listed with an empty resolved name.
        if (!e.font.type3 && !e.font.unreadable) {
            for (const std::string& family : pdff::substitute_family_candidates(e.font.requested, e.descriptor)) {
                gfx::TypefaceRef tf = fm.matchFamilyStyle(family, gfx::FontStyle::Normal());
                if (tf) {
                    e.font.resolved = tf->familyName();
                    // Candidates are tried in order and the first installed one wins.
                    break;
                }
            }
        }
        out.push_back(std::move(e.font));
    }
    return out;
}

}  // namespace pdfm
