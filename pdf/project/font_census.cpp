/*
 * Collects one record for each font a page can reach and writes the font-family value for live
 * text. The page's own fonts come first, then the walk descends through form XObjects, carrying a
 * label prefix and two sets of seen objects that the whole walk shares. An indirect font reached
 * by several routes is therefore reported once, under the first label found. Records and totals
 * grow together in the census that is passed along. The family list does not use the census; it
 * works only from the names given to it.
 */
#include "pdf/project/font_census.h"

#include <exception>

#include "pdf/core/doc.h"
#include "pdf/fonts/font_cache.h"
#include "pdf/fonts/type1_reader.h"
#include "pdf/render/render.h"

namespace pdfp {

namespace {

constexpr int kMaxCensusDepth = 8;

std::string name_of(QPDFObjectHandle o) { return o.isName() ? o.getName() : std::string(); }

bool is_form(QPDFObjectHandle x) { return x.isStream() && name_of(x.getDict().getKey("/Subtype")) == "/Form"; }

// Call this once per record, before the record is moved into the list. The embedded and not
// embedded totals then add up to the number of records, and the three other totals are subsets of
// the not embedded ones.
void count(const FontCensusEntry& e, PageFontCensus& census)
{
    if (e.embedded)
        ++census.embedded;
    else
        ++census.not_embedded;
    census.type3 += e.type3;
    census.not_a_dictionary += e.not_a_dictionary;
    census.broken_program += e.broken_program;
}

}  // namespace

void census_font(const std::string& label, QPDFObjectHandle font, bool in_form, PageFontCensus& census)
{
    FontCensusEntry e;
    e.label = label;
    e.in_form = in_form;
    if (!font.isDictionary()) {
        e.not_a_dictionary = true;
        count(e, census);
        census.fonts.push_back(std::move(e));
        return;
    }
    e.font = font;
    e.subtype = name_of(font.getKey("/Subtype"));
    e.base_font = name_of(font.getKey("/BaseFont"));
    if (!e.base_font.empty() && e.base_font[0] == '/')
        e.base_font.erase(0, 1);
    if (e.subtype == "/Type3") {
        e.type3 = true;
    } else {
        const pdff::CachedFontData found = pdff::load_font_data(font, false);
        if (found.found) {
            e.program_key = found.key;
            // These two keys count as embedded on presence alone. Only a /FontFile program has its
            // bytes read and checked below, where an empty string from read_type1_dict means
            // success.
            if (found.key == "/FontFile2" || found.key == "/FontFile3") {
                e.embedded = true;
            } else {
                const pdff::CachedFontData data = pdff::load_font_data(font, true);
                pdft1::Type1Dict dict;
                e.embedded = data.loaded && !data.bytes.empty() &&
                             pdft1::read_type1_dict(data.bytes.data(), data.bytes.size(), dict).empty();
                e.broken_program = !e.embedded;
            }
        }
    }
    count(e, census);
    census.fonts.push_back(std::move(e));
}

void census_resources(QPDFObjectHandle resources, const std::string& prefix, bool in_form,
                      std::set<QPDFObjGen>& seen_fonts, std::set<QPDFObjGen>& seen_forms, int depth,
                      PageFontCensus& census)
{
    // The page's forms enter at depth 1, so depth 8 is still examined and depth 9 is not.
    if (depth > kMaxCensusDepth || !resources.isDictionary())
        return;
    QPDFObjectHandle fonts = resources.getKey("/Font");
    if (fonts.isDictionary())
        for (const std::string& name : fonts.getKeys()) {
            QPDFObjectHandle f = fonts.getKey(name);
            // Direct fonts skip the set because they have no object number of their own; tested by
            // number, all but the first would be lost.
            if (f.isIndirect() && !seen_fonts.insert(f.getObjGen()).second)
                continue;
            census_font(prefix + name, f, in_form, census);
        }
    QPDFObjectHandle xobjects = resources.getKey("/XObject");
    if (!xobjects.isDictionary())
        return;
    for (const std::string& name : xobjects.getKeys()) {
        QPDFObjectHandle x = xobjects.getKey(name);
        if (!is_form(x))
            continue;
        // Besides avoiding repeats, this stops a form that draws itself, directly or through
        // others.
        if (x.isIndirect() && !seen_forms.insert(x.getObjGen()).second)
            continue;
        // The prefix grows by one form per level, giving labels such as "/Fm0>/Fm1>/F1".
        census_resources(x.getDict().getKey("/Resources"), prefix + name + ">", in_form, seen_fonts, seen_forms,
                         depth + 1, census);
    }
}

PageFontCensus page_font_census(pdfm::Doc& doc, int32_t page_id)
{
    PageFontCensus census;
    // The page_id stays -1 here, which tells an invalid row from a page without fonts.
    if (page_id < 0 || static_cast<size_t>(page_id) >= doc.rows.size())
        return census;
    census.page_id = page_id;
    const pdfm::PageRow& row = doc.rows[static_cast<size_t>(page_id)];
    std::set<QPDFObjGen> seen_fonts, seen_forms;
    try {
        for (const auto& [name, entry] : row.names.font) {
            if (entry.object.isIndirect() && !seen_fonts.insert(entry.object.getObjGen()).second)
                continue;
            census_font(name, entry.object, false, census);
        }
        for (const auto& [name, entry] : row.names.xobject) {
            QPDFObjectHandle form = entry.object;
            if (!is_form(form))
                continue;
            if (form.isIndirect() && !seen_forms.insert(form.getObjGen()).second)
                continue;
            census_resources(form.getDict().getKey("/Resources"), name + ">", true, seen_fonts, seen_forms, 1,
                             census);
        }
    } catch (const std::exception&) {
    }
    return census;
}

std::string font_family_list(int token, const RunFontNames& font)
{
    const std::string t = std::to_string(token);
    std::string out;
    // Families are tried in order, so the name tied to one font object goes first. Token 3, object
    // key "12_0", font key "F1" and base "Helvetica" start the list as "pdf:3/#12_0, pdf:3/F1,
    // Helvetica".
    if (!font.object_key.empty())
        out += "pdf:" + t + "/#" + font.object_key + ", ";
    out += "pdf:" + t + "/" + font.font_key;
    std::string base = font.base_font;
    // "ABCDEF+Arial" becomes "Arial". The length test keeps at least one character after the plus
    // sign.
    if (base.size() >= 8 && base[6] == '+')
        base = base.substr(7);
    if (!base.empty())
        out += ", " + base;
    // The aliases are looked up with the untrimmed name but compared with the trimmed one, so the
    // base family is not listed twice.
    if (!font.embedded)
        for (const std::string& family : pdfi::standard14_aliases(font.base_font))
            if (family != base)
                out += ", " + family;
    return out;
}

}  // namespace pdfp
