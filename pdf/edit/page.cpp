/*
 * Binds a page row to the segmenter and prepares an edit's view of it. make_segment_context builds
 * callbacks that look names up in the row's resource tables, and segment_page and prepare_page
 * hand that context to pdfc::segment once parse_page has succeeded. find_object builds on
 * prepare_page and turns a key into an index. The two counting helpers translate between an object
 * index and its rank among selectable objects, which lets an edit find its target again after
 * segmenting anew. The live-text flag is the one piece of state kept here.
 */
#include "pdf/edit/page.h"

#include <algorithm>
#include <atomic>
#include <exception>

#include "pdf/colour/colorspace.h"
#include "pdf/core/doc.h"

namespace pdfw {

namespace {

// Relaxed order is enough because the flag guards no other data.
std::atomic<bool> g_live_text{true};

// The member pointer selects which of the row's tables is searched. The result points into that
// table, so use it at once and do not keep it across a table change.
const pdfm::NameEntry* lookup(pdfm::Doc& doc, int32_t row, const pdfm::NameTable pdfm::PageNameTables::*table,
                              const std::string& name)
{
    if (row < 0 || static_cast<size_t>(row) >= doc.rows.size())
        return nullptr;
    const pdfm::NameTable& t = doc.rows[static_cast<size_t>(row)].names.*table;
    auto it = t.find(name);
    return it == t.end() ? nullptr : &it->second;
}

// An array of exactly n numbers.
bool numbers_of(QPDFObjectHandle a, int n, double* out)
{
    // On false, out may be partly written; callers read it only on true.
    if (!a.isArray() || a.getArrayNItems() != n)
        return false;
    for (int i = 0; i < n; ++i) {
        QPDFObjectHandle v = a.getArrayItem(i);
        if (!v.isNumber())
            return false;
        out[i] = v.getNumericValue();
    }
    return true;
}

}  // namespace

pdfc::SegmentContext make_segment_context(pdfm::Doc& doc, int32_t row)
{
    pdfc::SegmentContext ctx;
    ctx.prefix = "p" + std::to_string(row);
    ctx.initial_state = pdfc::default_gstate();
    if (row < 0 || static_cast<size_t>(row) >= doc.rows.size())
        return ctx;
    // The lambdas keep the document pointer and the row number, not a table reference, and lookup
    // checks the row again on each call. The document must outlive the context.
    pdfm::Doc* d = &doc;
    ctx.colorspace = [d, row](const std::string& name, pdfc::CsSpace* space, int* count) {
        const pdfm::NameEntry* e = lookup(*d, row, &pdfm::PageNameTables::colorspace, name);
        // Returning without a write leaves the caller's defaults in space and count.
        if (!e || !d->qpdf)
            return;
        pdfm::ColorSpaceRef r = pdfi::detail::resolve_colorspace_guarded(*d->qpdf, e->object);
        // Kinds above 11 are folded into 11 before the cast.
        const int32_t k = std::min(static_cast<int32_t>(r.kind), 11);
        *space = static_cast<pdfc::CsSpace>(k);
        *count = r.components;
    };
    ctx.extgstate = [d, row](const std::string& name, double* ca, double* CA, std::string* bm) {
        if (const pdfm::NameEntry* e = lookup(*d, row, &pdfm::PageNameTables::extgstate, name))
            read_extgstate_blend(e->object, ca, CA, bm);
    };
    ctx.xobject = [d, row](const std::string& name) {
        const pdfm::NameEntry* e = lookup(*d, row, &pdfm::PageNameTables::xobject, name);
        return e ? xobject_info(e->object) : pdfc::XObjInfo{};
    };
    return ctx;
}

void read_extgstate_blend(const QPDFObjectHandle& gstate, double* ca, double* CA, std::string* bm)
{
    try {
        QPDFObjectHandle g = gstate;
        if (!g.isDictionary())
            return;
        // getKey gives a null object for an absent key, so the type test fails and the output
        // keeps its value. If a later read throws, values already written stay.
        QPDFObjectHandle v = g.getKey("/ca");
        if (v.isNumber())
            *ca = v.getNumericValue();
        v = g.getKey("/CA");
        if (v.isNumber())
            *CA = v.getNumericValue();
        v = g.getKey("/BM");
        if (v.isName())
            *bm = v.getName();
        else if (v.isArray() && v.getArrayNItems() > 0 && v.getArrayItem(0).isName())
            *bm = v.getArrayItem(0).getName();
    } catch (const std::exception&) {
    }
}

pdfc::XObjInfo xobject_info(const QPDFObjectHandle& xobject)
{
    pdfc::XObjInfo info;
    try {
        QPDFObjectHandle x = xobject;
        if (!x.isStream())
            return info;
        QPDFObjectHandle dict = x.getDict();
        QPDFObjectHandle subtype = dict.getKey("/Subtype");
        if (!subtype.isName())
            return info;
        if (subtype.getName() == "/Image") {
            info.kind = 0;
        } else if (subtype.getName() == "/Form") {
            // The form kind is set before the optional entries, so a form with a malformed /BBox
            // or /Matrix is still reported as a form.
            info.kind = 1;
            double b[4];
            if (numbers_of(dict.getKey("/BBox"), 4, b)) {
                // Corners may come in any order: [100 200 0 50] becomes 0, 50, 100, 200.
                info.bbox = {std::min(b[0], b[2]), std::min(b[1], b[3]), std::max(b[0], b[2]), std::max(b[1], b[3])};
                info.has_bbox = true;
            }
            double m[6];
            if (numbers_of(dict.getKey("/Matrix"), 6, m))
                info.matrix = {m[0], m[1], m[2], m[3], m[4], m[5]};
        }
    } catch (const std::exception&) {
    }
    return info;
}

pdfc::Segmentation segment_page(pdfm::Doc& doc, int32_t row)
{
    // parse_page runs last, for valid rows only, and must succeed before content is dereferenced
    // below.
    if (row < 0 || static_cast<size_t>(row) >= doc.rows.size() || !pdfm::parse_page(doc, row))
        return {};
    return pdfc::segment(*doc.rows[static_cast<size_t>(row)].content, make_segment_context(doc, row));
}

bool prepare_page(pdfm::Doc& doc, int32_t row, Prepared& out, WbResult& result)
{
    if (row < 0 || static_cast<size_t>(row) >= doc.rows.size()) {
        result = refusal(WbKind::page_invalid, "no such page id");
        return false;
    }
    const pdfm::PageRow& r = doc.rows[static_cast<size_t>(row)];
    if (r.deleted) {
        result = refusal(WbKind::page_invalid, "page is tombstoned");
        return false;
    }
    // Only session pages with a source row or an import reference are refused; one with both
    // negative goes on to parsing.
    if (r.added_in_session && (r.source_row >= 0 || r.import_ref >= 0)) {
        result = refusal(WbKind::page_invalid,
                         "minted page (duplicate/imported) has no editable pristine stream");
        return false;
    }
    std::string error;
    if (!pdfm::parse_page(doc, row, &error)) {
        result = refusal(WbKind::page_invalid, "content parse failed: " + error);
        return false;
    }
    // Content is read after parse_page, since that call is what fills it.
    const pdfm::PageRow& parsed = doc.rows[static_cast<size_t>(row)];
    out.row = row;
    out.context = make_segment_context(doc, row);
    out.content = parsed.content;
    out.content_edited = parsed.content_edited;
    // Segmentation and pristine bytes come from the same list, so they describe the same state of
    // the page.
    out.segmentation = pdfc::segment(*out.content, out.context);
    out.pristine = pdfc::join_spans(*out.content);
    // Resetting found keeps a reused Prepared from carrying an index into an older segmentation.
    out.found = -1;
    return true;
}

bool find_object(pdfm::Doc& doc, int32_t row, const std::string& key, Prepared& out,
                 WbResult& result)
{
    if (!prepare_page(doc, row, out, result))
        return false;
    const int32_t i = index_of_key(out.segmentation, key);
    // On this refusal and the next, out is already filled but found is still -1, so out.object()
    // may be called only after success.
    if (i < 0) {
        result = refusal(WbKind::oid_not_found, "no CObj '" + key + "' on this page");
        return false;
    }
    const uint32_t k = out.segmentation.objects[static_cast<size_t>(i)].kind;
    if (!pdfc::is_selectable(k)) {
        result = refusal(WbKind::not_selectable,
                         std::string("filler CObj (") + pdfc::cobj_kind_name(k) + ") is not a selectable object");
        return false;
    }
    out.found = i;
    return true;
}

int32_t index_of_key(const pdfc::Segmentation& s, const std::string& key)
{
    for (size_t i = 0; i < s.objects.size(); ++i)
        if (s.objects[i].key == key)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t selectable_before(const pdfc::Segmentation& s, int32_t index)
{
    int32_t n = 0;
    // An index past the end counts all selectable objects; a negative one gives 0.
    for (int32_t i = 0; i < index && static_cast<size_t>(i) < s.objects.size(); ++i)
        if (pdfc::is_selectable(s.objects[static_cast<size_t>(i)].kind))
            ++n;
    return n;
}

int32_t nth_selectable(const pdfc::Segmentation& s, int32_t n)
{
    for (size_t i = 0; i < s.objects.size(); ++i)
        if (pdfc::is_selectable(s.objects[i].kind) && n-- == 0)
            return static_cast<int32_t>(i);
    return -1;
}

void set_live_text(bool on) { g_live_text.store(on, std::memory_order_relaxed); }
bool live_text() { return g_live_text.load(std::memory_order_relaxed); }

std::string pdf_font_name(int64_t token, const std::string& key)
{
    return "pdf:" + std::to_string(token) + "/" + key;
}

std::string pdf_face_name(int64_t token, const std::string& key)
{
    // The "#" keeps faces apart from fonts with the same key: token 7 and key F1 give "pdf:7/#F1"
    // here and "pdf:7/F1" above.
    return "pdf:" + std::to_string(token) + "/#" + key;
}

}  // namespace pdfw
