// The content segmenter and the verified object edits over any page content.
// The input is one page's content stream, placed in a small document whose
// resources name a font, an image, a form, a graphics state and a colour
// space. The segmentation tiles the operators with ordinal keys; each of the
// first selectable objects is deleted, duplicated, transformed and moved in
// paint order, and every edit keeps the verified commit's promise: a refusal
// names its kind and leaves the page and the history as they were; an
// acceptance is one step whose content segments again with the selectable
// objects it should have, whose undo gives back the page's bytes and mark and
// whose redo gives the edited bytes again.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/pdf_build.h"
#include "pdf/core/doc.h"
#include "pdf/edit/objects.h"
#include "pdf/edit/page.h"

namespace {

// Bounds kept small so that one input never holds much memory or time.
constexpr size_t kMaxObjectsEdited = 6;
constexpr int32_t kMaxOps = 4096;

// A one-page document around the content.
std::string edit_document(const std::string& content)
{
    using vxmfuzz::stream_object;
    return vxmfuzz::pdf_file({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
        "/XObject << /Im0 6 0 R /Fm0 7 0 R >> /ExtGState << /GS0 8 0 R >> /ColorSpace << /CS0 [/ICCBased 9 0 R] "
        "/CS1 [/Separation /Spot /DeviceGray 10 0 R] >> >> >>",
        stream_object("", content),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        stream_object("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                      "\x80"),
        stream_object("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [1 0 0 1 5 5]", "0 0 10 10 re f"),
        "<< /Type /ExtGState /ca 0.5 /CA 0.25 /BM /Multiply >>",
        stream_object("/N 3 /Alternate /DeviceRGB", ""),
        "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>",
    });
}

std::string page_bytes(pdfm::Doc& doc)
{
    std::string error;
    FUZZ_CHECK_MSG(pdfm::parse_page(doc, 0, &error), "the page no longer parses: " + error);
    return pdfc::join_spans(*doc.rows[0].content);
}

// The objects tile the operators in order with ordinal keys; answers the
// number of selectable objects.
size_t check_tiling(const pdfc::Segmentation& s)
{
    int32_t at = 0;
    size_t selectable = 0;
    for (size_t i = 0; i < s.objects.size(); ++i) {
        const pdfc::CObj& o = s.objects[i];
        FUZZ_CHECK_MSG(o.first == at && o.first < o.end, "object " + std::to_string(i) + " breaks the tiling");
        FUZZ_CHECK(o.key == "p0/" + std::to_string(i));
        if (o.has_bounds)
            for (double v : o.bounds)
                FUZZ_CHECK(v == v);
        selectable += pdfc::is_selectable(o.kind);
        at = o.end;
    }
    FUZZ_CHECK(at == s.op_count);
    for (const pdfc::ClipEntry& c : s.clips)
        FUZZ_CHECK(c.parent < c.id && c.object >= 0 && static_cast<size_t>(c.object) < s.objects.size());
    return selectable;
}

// Runs one edit and checks the promise; `change` is the sign of the change
// in the count of selectable objects when it is accepted (a deletion may
// also join the unpainted path pieces around the object).
void check_edit(pdfm::Doc& doc, size_t selectable, int change, const std::function<pdfw::WbResult()>& edit)
{
    pdfm::History& h = pdfm::Doc::history(doc);
    const std::string before = page_bytes(doc);
    const bool edited_before = doc.rows[0].content_edited;
    const int32_t cursor = h.cursor;
    const int32_t steps = h.step_count();
    const pdfw::WbResult r = edit();
    if (!r.ok) {
        FUZZ_CHECK_MSG(r.kind != pdfw::WbKind::none && r.message.rfind(pdfw::wb_kind_name(r.kind), 0) == 0,
                       r.message);
        FUZZ_CHECK_SAME(before, page_bytes(doc));
        FUZZ_CHECK(doc.rows[0].content_edited == edited_before);
        FUZZ_CHECK(h.cursor == cursor && h.step_count() == steps);
        return;
    }
    FUZZ_CHECK(h.cursor == cursor + 1 && h.step_count() == cursor + 1);
    const std::string edited = page_bytes(doc);
    // The accepted content segments again (all of it: deleting the only
    // object may leave none).
    const pdfc::Segmentation now = pdfw::segment_page(doc, 0);
    FUZZ_CHECK_MSG(now.op_count == static_cast<int32_t>(doc.rows[0].content->ops.size()),
                   "accepted content does not segment");
    const size_t after = check_tiling(now);
    FUZZ_CHECK_MSG(change < 0 ? after < selectable : change > 0 ? after > selectable : after == selectable,
                   r.label + " left " + std::to_string(after) + " selectable objects of " + std::to_string(selectable));
    FUZZ_CHECK(h.undo(doc));
    FUZZ_CHECK_SAME(before, page_bytes(doc));
    FUZZ_CHECK(doc.rows[0].content_edited == edited_before);
    FUZZ_CHECK(h.redo(doc));
    FUZZ_CHECK_SAME(edited, page_bytes(doc));
    FUZZ_CHECK(h.undo(doc));
    h.drop_redo();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pdfm::Doc doc;
    doc.limits.max_decoded_stream = 1u << 20;
    if (!pdfm::Doc::open(doc, edit_document(vxmfuzz::bytes(data, size)), "").ok)
        return 0;
    pdfw::Prepared p;
    pdfw::WbResult r;
    if (!pdfw::prepare_page(doc, 0, p, r)) {
        FUZZ_CHECK_MSG(r.kind == pdfw::WbKind::page_invalid, r.message);
        return 0;
    }
    const size_t selectable = check_tiling(p.segmentation);
    // A second segmentation of the same content is the same.
    const pdfc::Segmentation again = pdfw::segment_page(doc, 0);
    FUZZ_CHECK(again.objects.size() == p.segmentation.objects.size());
    if (p.segmentation.op_count > kMaxOps)
        return 0;

    std::vector<std::string> keys;
    for (const pdfc::CObj& o : p.segmentation.objects)
        if (pdfc::is_selectable(o.kind) && keys.size() < kMaxObjectsEdited)
            keys.push_back(o.key);
    for (size_t i = 0; i < keys.size(); ++i) {
        const std::string& key = keys[i];
        check_edit(doc, selectable, -1, [&] { return pdfw::delete_object(doc, 0, key); });
        check_edit(doc, selectable, 1, [&] { return pdfw::duplicate_object(doc, 0, key); });
        check_edit(doc, selectable, 0, [&] { return pdfw::transform_object(doc, 0, key, {1, 0, 0, 1, 7, -3}); });
        check_edit(doc, selectable, 0, [&] { return pdfw::transform_object(doc, 0, key, {0, 2, -2, 0, 0, 0}); });
        if (i + 1 < keys.size())
            check_edit(doc, selectable, 0, [&] {
                return pdfw::reorder_object(doc, 0, key, keys[i + 1], pdfw::ZPlace::Above);
            });
        if (i > 0)
            check_edit(doc, selectable, 0, [&] {
                return pdfw::reorder_object(doc, 0, key, keys[i - 1], pdfw::ZPlace::Below);
            });
    }
    FUZZ_CHECK(pdfm::Doc::history(doc).step_count() == 0);
    return 0;
}
