/*
 * Sorts the resources of one page at a time into the rows and counters of a shared DocInfo.
 * add_page takes fonts, named colour spaces, XObjects and graphics states in that order, and an
 * image passes its own colour space on to the colour-space rows. Fonts and spaces are merged by a
 * text key that maps to an index into the report's vectors, so rows must stay where they were
 * appended. Images and indirect graphics states are recognised by object id across pages. finish
 * belongs after the last page.
 */
#include "pdf/report/inventory.h"

#include <algorithm>
#include <exception>

#include "pdf/colour/colorspace.h"
#include "pdf/core/doc.h"
#include "pdf/project/font_census.h"

namespace pdfd::detail {

namespace {

// Anything but a name gives an empty string. The empty test is needed because substr(1) throws on
// an empty string.
std::string bare_name(QPDFObjectHandle o)
{
    if (!o.isName())
        return {};
    const std::string n = o.getName();
    return n.empty() ? n : n.substr(1);
}

// Wants six capitals, a plus sign and at least one character after it: "ABCDEF+Arial" passes,
// while a bare "ABCDEF+" has 7 characters and fails. add_fonts cuts 7 characters off a name that
// passes, so the family it keeps can't be empty.
bool subset_tag(const std::string& name)
{
    if (name.size() < 8 || name[6] != '+')
        return false;
    return std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Unresolvable spaces, and spaces whose objects throw, answer Unknown.
pdfm::ColorSpaceRef resolve(pdfm::Doc& doc, QPDFObjectHandle space)
{
    return pdfi::detail::resolve_colorspace_guarded(*doc.qpdf, space);
}

}  // namespace

std::string encoding_description(QPDFObjectHandle encoding)
{
    if (encoding.isName())
        return bare_name(encoding);
    if (encoding.isStream())
        return "Embedded CMap";
    if (!encoding.isDictionary())
        return {};
    // A /Differences entry that isn't an array counts as absent; without a base name either, the
    // description is empty.
    const bool differences = encoding.getKey("/Differences").isArray();
    QPDFObjectHandle base = encoding.getKey("/BaseEncoding");
    if (base.isName())
        return bare_name(base) + (differences ? " + Differences" : "");
    return differences ? "Custom (Differences)" : "";
}

// The first two keys settle the answer alone. /FontFile3 needs the font opened, because the
// stream's /Subtype names the format.
std::string program_kind(QPDFObjectHandle font, const std::string& program_key)
{
    if (program_key == "/FontFile")
        return "Type 1";
    if (program_key == "/FontFile2")
        return "TrueType";
    if (program_key != "/FontFile3")
        return {};
    QPDFObjectHandle holder = font;
    // The descriptor of a Type 0 font sits on its descendant. Without one, the null handle fails
    // the dictionary tests below and the answer is plain "CFF".
    if (font.getKey("/Subtype").isNameAndEquals("/Type0")) {
        QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
        holder = descendants.isArray() && descendants.getArrayNItems() > 0 ? descendants.getArrayItem(0)
                                                                            : QPDFObjectHandle::newNull();
    }
    QPDFObjectHandle descriptor = holder.isDictionary() ? holder.getKey("/FontDescriptor") : holder;
    QPDFObjectHandle file = descriptor.isDictionary() ? descriptor.getKey("/FontFile3") : QPDFObjectHandle::newNull();
    if (!file.isStream())
        return "CFF";
    const std::string sub = bare_name(file.getDict().getKey("/Subtype"));
    if (sub.empty())
        return "CFF";
    return sub == "OpenType" ? sub : "CFF (" + sub + ")";
}

void Inventory::add_page(int32_t row)
{
    // Both sets must be emptied before anything is entered, or a key counted on the previous page
    // would not be counted on this one.
    page_fonts_.clear();
    page_spaces_.clear();
    add_fonts(row);
    const pdfm::PageRow& page = doc_.rows[size_t(row)];
    for (const auto& [name, entry] : page.names.colorspace) {
        // The guard is per entry: a resource that throws loses its own remainder, and the entries
        // after it are still read. The two loops below do the same.
        try {
            add_space(entry.object, false);
        } catch (const std::exception&) {
        }
    }
    for (const auto& [name, entry] : page.names.xobject) {
        try {
            add_image(entry.object);
        } catch (const std::exception&) {
        }
    }
    for (const auto& [name, entry] : page.names.extgstate) {
        try {
            add_gstate(entry.object);
        } catch (const std::exception&) {
        }
    }
}

void Inventory::add_fonts(int32_t row)
{
    const pdfp::PageFontCensus census = pdfp::page_font_census(doc_, row);
    for (const pdfp::FontCensusEntry& e : census.fonts) {
        const std::string name = e.base_font.empty() ? e.label : e.base_font;
        // Font objects that agree in name, subtype, embedding and program key share a row, for
        // example "Arial|/TrueType|e/FontFile2". The encoding and descendant details then come
        // from the first one met.
        const std::string key = name + "|" + e.subtype + "|" + (e.embedded ? "e" : "-") + e.program_key;
        // The current size is the index the new row will get. For a known key emplace ignores it
        // and `it` leads to the existing row.
        auto [it, fresh] = font_rows_.emplace(key, info_.fonts.size());
        if (fresh) {
            FontRow f;
            f.name = name;
            f.subset = subset_tag(name);
            f.family = f.subset ? name.substr(7) : name;
            f.subtype = e.subtype;
            f.embedded = e.embedded;
            f.program = e.program_key;
            f.type3 = e.type3;
            f.unreadable = e.not_a_dictionary;
            f.inForm = e.in_form;
            QPDFObjectHandle font = e.font;
            if (font.isDictionary()) {
                // The key is already in the map, so an exception must not leave before push_back:
                // the map would then hold an index with no row behind it.
                try {
                    f.encoding = encoding_description(font.getKey("/Encoding"));
                    if (e.subtype == "/Type0") {
                        QPDFObjectHandle d = font.getKey("/DescendantFonts");
                        QPDFObjectHandle first = d.isArray() && d.getArrayNItems() > 0 ? d.getArrayItem(0)
                                                                                        : QPDFObjectHandle::newNull();
                        if (first.isDictionary()) {
                            QPDFObjectHandle sub = first.getKey("/Subtype");
                            if (sub.isName())
                                f.cidSubtype = sub.getName();
                            QPDFObjectHandle info = first.getKey("/CIDSystemInfo");
                            QPDFObjectHandle ordering =
                                info.isDictionary() ? info.getKey("/Ordering") : QPDFObjectHandle::newNull();
                            if (ordering.isString())
                                f.ordering = ordering.getUTF8Value();
                        }
                    }
                    if (e.embedded)
                        f.programKind = program_kind(font, e.program_key);
                } catch (const std::exception&) {
                    // what was read so far stands
                }
            }
            info_.fonts.push_back(std::move(f));
        } else if (!e.in_form) {
            // One use outside a form clears the flag for good; nothing sets it again on an
            // existing row.
            info_.fonts[it->second].inForm = false;
        }
        // Several labels or forms on a page can lead to the same key; the page is counted at the
        // first.
        if (page_fonts_.insert(key).second)
            ++info_.fonts[it->second].pages;
    }
}

void Inventory::add_space(QPDFObjectHandle space, bool from_image)
{
    const pdfm::ColorSpaceRef ref = resolve(doc_, space);
    const std::string family = pdfi::cs_space_name(ref.kind);
    std::string detail;
    // A space given as a plain name, or as an array with just its family, has no detail.
    if (space.isArray() && space.getArrayNItems() >= 2) {
        QPDFObjectHandle second = space.getArrayItem(1);
        switch (ref.kind) {
        case pdfc::CsSpace::ICCBased:
            if (second.isStream()) {
                // /Alternate is reported when it is a name; an alternate given as an array is left
                // out.
                QPDFObjectHandle alt = second.getDict().getKey("/Alternate");
                if (alt.isName())
                    detail = "alt " + bare_name(alt);
            }
            break;
        case pdfc::CsSpace::Indexed:
            detail = std::string("base ") + pdfi::cs_space_name(resolve(doc_, second).kind);
            break;
        case pdfc::CsSpace::Separation:
            detail = bare_name(second);
            break;
        case pdfc::CsSpace::DeviceN:
            // At most eight colorant names are listed, so spaces that differ from the ninth on and
            // have equal component counts share a row.
            if (second.isArray())
                for (int i = 0, n = std::min(second.getArrayNItems(), 8); i < n; ++i)
                    detail += (i ? ", " : "") + bare_name(second.getArrayItem(i));
            break;
        default:
            break;
        }
    }
    // The last part keeps image spaces apart from page resources: the same space met both ways
    // makes two rows, one ending in "i" and one in "r".
    const std::string key = family + "|" + detail + "|" + std::to_string(ref.components) + "|" +
                            (from_image ? "i" : "r");
    auto [it, fresh] = space_rows_.emplace(key, info_.colorSpaces.size());
    if (fresh)
        info_.colorSpaces.push_back({family, ref.components, detail, 0, from_image});
    if (page_spaces_.insert(key).second)
        ++info_.colorSpaces[it->second].pages;
}

void Inventory::add_image(QPDFObjectHandle image)
{
    if (!image.isStream())
        return;
    QPDFObjectHandle dict = image.getDict();
    if (!dict.getKey("/Subtype").isNameAndEquals("/Image"))
        return;
    // Streams are indirect objects, so the id identifies the image. Marking it after the type
    // checks keeps forms out of the set.
    if (!images_seen_.insert(image.getObjGen()).second)
        return;
    ImageCensus& c = info_.images;
    ++c.count;
    QPDFObjectHandle bpc = dict.getKey("/BitsPerComponent");
    if (bpc.isInteger())
        c.bpc.insert(bpc.getIntValue());
    QPDFObjectHandle stencil = dict.getKey("/ImageMask");
    if (stencil.isBool() && stencil.getBoolValue())
        ++c.stencilMasks;
    QPDFObjectHandle smask = dict.getKey("/SMask"), mask = dict.getKey("/Mask");
    // /Mask may be a stream or a colour-key array, so any non-null value counts. An image with
    // both entries still adds one.
    if (smask.isStream() || !mask.isNull()) {
        ++c.withAlpha;
        info_.transparency.any = true;
    }
    QPDFObjectHandle w = dict.getKey("/Width"), h = dict.getKey("/Height");
    if (w.isInteger() && h.isInteger()) {
        // The a == 0 test comes first to avoid dividing by zero. 3000 by 2000 gives 6000000;
        // 4294967296 squared fails the division test and becomes INT64_MAX; a negative side gives
        // 0 and leaves the maximum alone.
        const long long a = w.getIntValue(), b = h.getIntValue();
        // Products beyond 64 bits are pinned rather than wrapped.
        const bool fits = a >= 0 && b >= 0 && (a == 0 || b <= INT64_MAX / a);
        c.maxPixels = std::max<int64_t>(c.maxPixels, fits ? a * b : (a < 0 || b < 0 ? 0 : INT64_MAX));
    }
    QPDFObjectHandle filter = dict.getKey("/Filter");
    if (filter.isName())
        c.filters.insert(bare_name(filter));
    else if (filter.isArray())
        for (QPDFObjectHandle item : filter.aitems())
            if (item.isName())
                c.filters.insert(bare_name(item));
    QPDFObjectHandle space = dict.getKey("/ColorSpace");
    if (!space.isNull()) {
        // The family goes into the image census and the space also gets a row of its own, marked
        // as coming from an image.
        c.spaces.insert(pdfi::cs_space_name(resolve(doc_, space).kind));
        add_space(space, true);
    }
}

void Inventory::add_gstate(QPDFObjectHandle gstate)
{
    if (!gstate.isDictionary())
        return;
    // Direct dictionaries share the null object id, so remembering them would make all but the
    // first look like repeats. They are counted at every meeting.
    if (gstate.isIndirect() && !gstates_seen_.insert(gstate.getObjGen()).second)
        return;
    TransparencyCensus& t = info_.transparency;
    QPDFObjectHandle smask = gstate.getKey("/SMask");
    if (!smask.isNull() && !smask.isNameAndEquals("/None")) {
        ++t.softMasks;
        t.any = true;
    }
    // Stroke and fill alpha count separately: a state with both at 0.5 adds 2. Values from 0.999
    // up pass as opaque.
    for (const char* key : {"/CA", "/ca"}) {
        QPDFObjectHandle alpha = gstate.getKey(key);
        if (alpha.isNumber() && alpha.getNumericValue() < 0.999) {
            ++t.constantAlpha;
            t.any = true;
        }
    }
    auto blend = [&](QPDFObjectHandle mode) {
        if (!mode.isName() || mode.getName() == "/Normal" || mode.getName() == "/Compatible")
            return;
        t.blendModes.insert(bare_name(mode));
        t.any = true;
    };
    QPDFObjectHandle bm = gstate.getKey("/BM");
    // /BM may list alternatives in order of preference; each name in the list is entered,
    // whichever a viewer would pick.
    if (bm.isArray())
        for (QPDFObjectHandle item : bm.aitems())
            blend(item);
    else
        blend(bm);
}

void Inventory::finish()
{
    // The totals are added to, not reset, so a second call would double them.
    for (const FontRow& f : info_.fonts)
        ++(f.embedded ? info_.fontsEmbedded : info_.fontsNotEmbedded);
}

}  // namespace pdfd::detail
