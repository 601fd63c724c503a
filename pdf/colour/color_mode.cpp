/*
 * Decides which colour mode a document uses, first from its output intents and otherwise from the
 * colour spaces and colour operators it finds. The page scan adds everything to one
 * ColorModeReport, and problems met on the way become notes in it. scan_form and
 * scan_form_resources call each other to follow nested forms, limited by a depth and by a shared
 * set of forms already seen.
 */
#include "pdf/colour/color_mode.h"

#include <exception>

#include "pdf/colour/colorspace.h"
#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/core/qpdf.h"

namespace pdfm {

namespace {

// Separation and DeviceN count as CMYK evidence whatever their alternate space is. An ICC profile
// is judged by its number of components alone, and kinds not listed leave the counts unchanged.
void tally_space(const ColorSpaceRef& r, ColorModeReport& report)
{
    using S = pdfc::CsSpace;
    switch (r.kind) {
    case S::DeviceRGB:
    case S::CalRGB:
        ++report.rgb;
        break;
    case S::DeviceCMYK:
    case S::Separation:
    case S::DeviceN:
        ++report.cmyk;
        break;
    case S::DeviceGray:
    case S::CalGray:
        ++report.gray;
        break;
    case S::ICCBased:
        if (r.components == 1)
            ++report.gray;
        else if (r.components == 3)
            ++report.rgb;
        else if (r.components == 4)
            ++report.cmyk;
        break;
    default:
        break;
    }
}

void tally_operators(const pdfc::ContentList& list, ColorModeReport& report)
{
    for (const pdfc::Op& op : list.ops) {
        switch (op.code) {
        case pdfc::op::G:
        case pdfc::op::g:
            ++report.gray;
            break;
        case pdfc::op::RG:
        case pdfc::op::rg:
            ++report.rgb;
            break;
        case pdfc::op::K:
        case pdfc::op::k:
            ++report.cmyk;
            break;
        case pdfc::op::CS:
        case pdfc::op::cs: {
            // The space is the last operand. Only device and Cal names are counted here; a name
            // that stands for a resource is counted where the resource dictionaries are scanned.
            if (op.operands.empty() || !op.operands.back().is_name())
                break;
            const std::string& n = op.operands.back().text;
            if (n == "/DeviceCMYK")
                ++report.cmyk;
            else if (n == "/DeviceRGB" || n == "/CalRGB")
                ++report.rgb;
            else if (n == "/DeviceGray" || n == "/CalGray")
                ++report.gray;
            break;
        }
        default:
            break;
        }
    }
}

bool is_form(QPDFObjectHandle o)
{
    if (!o.isStream())
        return false;
    QPDFObjectHandle subtype = o.getDict().getKey("/Subtype");
    return subtype.isName() && subtype.getName() == "/Form";
}

// A form XObject not seen before in this detection: its content's colour
// operators (a decoding failure becomes `note` and the exception's text),
// then its resources one level deeper.
void scan_form(QPDF& qpdf, QPDFObjectHandle form, const std::string& note, ColorModeReport& report, int depth,
               std::set<QPDFObjGen>& visited)
{
    // The form is entered in the set before its content is read, which ends the recursion when
    // forms refer to each other in a circle. It also means a form used in several places is
    // counted once.
    if (!is_form(form) || !visited.insert(form.getObjGen()).second)
        return;
    try {
        const std::string data = decode_stream_bounded(form, qpdf_dl_generalized, OpenLimits().max_decoded_stream);
        tally_operators(pdfc::parse_bytes(data.data(), data.size()), report);
    } catch (const std::exception& e) {
        // A form whose content cannot be read still has its resources scanned below.
        report.notes.push_back(note + e.what());
    }
    // The depth is passed on unchanged because scan_form_resources adds the one for nested forms.
    scan_form_resources(qpdf, form.getDict().getKey("/Resources"), report, depth, visited);
}

}  // namespace

const char* color_mode_name(ColorMode mode)
{
    switch (mode) {
    case ColorMode::RGB:
        return "RGB";
    case ColorMode::CMYK:
        return "CMYK";
    case ColorMode::Gray:
        return "Gray";
    default:
        return "Unknown";
    }
}

void scan_form_resources(QPDF& qpdf, QPDFObjectHandle resources, ColorModeReport& report, int depth,
                         std::set<QPDFObjGen>& visited)
{
    // A form just beyond the depth limit therefore still has its own operators counted; only its
    // resources are left out.
    if (!resources.isDictionary() || depth > kColorModeFormDepth)
        return;
    QPDFObjectHandle spaces = resources.getKey("/ColorSpace");
    if (spaces.isDictionary())
        for (const std::string& key : spaces.getKeys())
            tally_space(pdfi::detail::resolve_colorspace_guarded(qpdf, spaces.getKey(key), &report.notes), report);
    QPDFObjectHandle xobjects = resources.getKey("/XObject");
    if (!xobjects.isDictionary())
        return;
    for (const std::string& key : xobjects.getKeys())
        scan_form(qpdf, xobjects.getKey(key), "form xobject " + key + " undecodable: ", report, depth + 1, visited);
}

ColorMode detect_color_mode(Doc& doc, ColorModeReport* out)
{
    ColorModeReport local;
    ColorModeReport& report = out ? *out : local;
    // Cleared before the first return, so a report reused by the caller never keeps counts or
    // notes from an earlier document.
    report = ColorModeReport();
    if (!doc.qpdf)
        return ColorMode::Unknown;
    QPDF& qpdf = *doc.qpdf;

    try {
        QPDFObjectHandle intents = qpdf.getRoot().getKey("/OutputIntents");
        if (intents.isArray()) {
            for (int i = 0; i < intents.getArrayNItems(); ++i) {
                QPDFObjectHandle item = intents.getArrayItem(i);
                if (!item.isDictionary())
                    continue;
                QPDFObjectHandle profile = item.getKey("/DestOutputProfile");
                if (!profile.isStream())
                    continue;
                QPDFObjectHandle n = profile.getDict().getKey("/N");
                if (!n.isInteger())
                    continue;
                // Component counts other than 3 and 4, such as 1 for gray, do not decide anything.
                if (n.getIntValue() == 3)
                    report.intent_rgb = true;
                else if (n.getIntValue() == 4)
                    report.intent_cmyk = true;
            }
        }
    } catch (const std::exception& e) {
        report.notes.push_back(std::string("output intent scan: ") + e.what());
    }
    // CMYK wins when intents of both kinds are present. Either kind ends the detection here, so
    // the page counts in the report stay at zero.
    if (report.intent_cmyk)
        return ColorMode::CMYK;
    if (report.intent_rgb)
        return ColorMode::RGB;

    // Shared by all pages, so a form repeated on each page, such as a letterhead, is read only
    // once.
    std::set<QPDFObjGen> visited;
    int page = 0;
    for (int32_t row_index : doc.page_order) {
        if (row_index < 0 || static_cast<size_t>(row_index) >= doc.rows.size())
            continue;
        PageRow& row = doc.rows[static_cast<size_t>(row_index)];
        // Named colour spaces are tallied on every page the loop reaches; the page limit below
        // applies only to the costlier content parsing and form scan.
        for (const auto& [name, entry] : row.names.colorspace)
            tally_space(pdfi::detail::resolve_colorspace_guarded(qpdf, entry.object, &report.notes), report);
        // Parsing is skipped when the page's colour spaces have already shown CMYK, since the
        // answer is then settled.
        if (report.cmyk == 0 && page < kColorModePagesParsed) {
            std::string reason;
            if (parse_page(doc, row_index, &reason)) {
                if (row.content)
                    tally_operators(*row.content, report);
            } else if (!reason.empty()) {
                report.notes.push_back("page parse: " + reason);
            }
            for (const auto& [name, entry] : row.names.xobject) {
                // scan_form handles decoding errors itself; this catches what escapes from the
                // resource scan, so one bad form does not stop the detection.
                try {
                    scan_form(qpdf, entry.object, "page form xobject " + name + " undecodable: ", report, 1,
                              visited);
                } catch (const std::exception& e) {
                    report.notes.push_back("page form xobject " + name + " undecodable: " + e.what());
                }
            }
        }
        // A single CMYK finding outweighs any amount of RGB. The counts in the report then cover
        // only the pages up to this one.
        if (report.cmyk > 0)
            return ColorMode::CMYK;
        ++page;
    }
    // Gray evidence alone gives Unknown; it can be read from the gray count in the report.
    return report.rgb > 0 ? ColorMode::RGB : ColorMode::Unknown;
}

}  // namespace pdfm
