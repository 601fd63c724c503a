// The interactive layer of any document: the form, the outline, the tag
// tree, each page's links and the information report. The input is split at each "endobj": the first
// piece is added to the catalog (/AcroForm, /Outlines, /StructTreeRoot,
// /Names ...), the second is the body of the page's /Annots array, the next
// ones become objects 6, 7, ... Readers never throw; their JSON is valid
// UTF-8; every fillable field is filled with its own kind of edit, which
// either refuses with "pdf: " and leaves the history as it was, or commits
// one step whose undo leaves the overrides as they were before it. Saved
// after the fills, the file reads back with the same fields, kinds, values
// and choices as the document holds them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/pdf_build.h"
#include "pdf/annot/links.h"
#include "pdf/core/doc.h"
#include "pdf/forms/button_fill.h"
#include "pdf/forms/da_font.h"
#include "pdf/forms/form.h"
#include "pdf/forms/list_fill.h"
#include "pdf/forms/reset.h"
#include "pdf/forms/tab_order.h"
#include "pdf/forms/text_fill.h"
#include "pdf/outline/reader.h"
#include "pdf/report/info.h"
#include "pdf/save/save.h"
#include "pdf/structure/tag_tree.h"

namespace {

constexpr size_t kInteractiveMaxObjects = 14;
constexpr size_t kMaxFieldsFilled = 6;

std::string interactive_document(const std::string& input)
{
    std::vector<std::string> pieces;
    size_t at = 0;
    while (pieces.size() <= kInteractiveMaxObjects + 1) {
        const size_t end = input.find("endobj", at);
        pieces.push_back(input.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + 6;
    }
    pieces.resize(std::max<size_t>(pieces.size(), 2));
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R " + pieces[0] + " >>",
        "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Annots [" + pieces[1] + "] >>",
        vxmfuzz::stream_object("", "0 0 m 10 10 l S"),
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>",
    };
    for (size_t i = 2; i < pieces.size(); ++i)
        objects.push_back(pieces[i].empty() ? "null" : pieces[i]);
    return vxmfuzz::pdf_file(objects);
}

bool valid_utf8(const std::string& s)
{
    size_t i = 0;
    while (i < s.size()) {
        uint32_t cp = 0;
        const size_t len = pdfform::utf8_decode(s, i, cp);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

void check_fill(pdfm::Doc& doc, const pdfform::FillResult& r, int32_t steps_before, size_t overrides_before)
{
    auto& history = pdfm::Doc::history(doc);
    if (!r.ok) {
        FUZZ_CHECK_MSG(r.refusal.rfind("pdf: ", 0) == 0, r.refusal);
        FUZZ_CHECK(steps_before == history.step_count());
        return;
    }
    if (r.unchanged) {
        FUZZ_CHECK(steps_before == history.step_count());
        return;
    }
    FUZZ_CHECK(steps_before + 1 == history.step_count());
    FUZZ_CHECK(history.undo(doc));
    FUZZ_CHECK(overrides_before == doc.overrides.size());
    FUZZ_CHECK(history.redo(doc));
}

// A save that succeeds keeps every field as the document shows it.
void check_saved_form(const pdfm::SaveResult& saved, const pdfform::Form& shown)
{
    if (!saved.ok) {
        FUZZ_CHECK_MSG(saved.message.rfind("pdf save: ", 0) == 0, saved.message);
        return;
    }
    pdfm::Doc back;
    back.limits.max_decoded_stream = 1u << 20;
    const pdfm::OpenResult opened = pdfm::Doc::open(back, saved.bytes, "");
    FUZZ_CHECK_MSG(opened.ok, "a saved file does not open: " + opened.message);
    const pdfform::Form read = pdfform::read(back);
    FUZZ_CHECK_MSG(read.fields.size() == shown.fields.size(),
                   "saved with " + std::to_string(read.fields.size()) + " fields, not " +
                       std::to_string(shown.fields.size()));
    for (size_t i = 0; i < read.fields.size(); ++i) {
        const pdfform::Field& a = shown.fields[i];
        const pdfform::Field& b = read.fields[i];
        FUZZ_CHECK_SAME(a.name, b.name);
        FUZZ_CHECK_MSG(a.kind == b.kind, a.name + ": another kind once saved");
        FUZZ_CHECK_MSG(a.has_value == b.has_value, a.name + ": the value's presence differs once saved");
        FUZZ_CHECK_SAME(a.value, b.value);
        FUZZ_CHECK_MSG(a.selected == b.selected, a.name + ": other choices once saved");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pdfm::Doc doc;
    doc.limits.max_decoded_stream = 1u << 20;
    if (!pdfm::Doc::open(doc, interactive_document(vxmfuzz::bytes(data, size)), "").ok)
        return 0;

    for (int32_t page = 0; page < doc.live_page_count(); ++page)
        (void)pdfl::page_links(doc, page);
    const std::string outline = pdfo::snapshot_json(pdfo::snapshot(doc));
    FUZZ_CHECK_MSG(valid_utf8(outline), outline);
    const std::string tags = pdfa::tag_tree_json(pdfa::read_tag_tree(doc));
    FUZZ_CHECK_MSG(valid_utf8(tags), tags);
    // The catalog's features, metadata and the pages' fonts, read twice alike.
    const std::string info = pdfd::info_json(pdfd::read_info(doc));
    FUZZ_CHECK_MSG(valid_utf8(info), info);
    FUZZ_CHECK_SAME(info, pdfd::info_json(pdfd::read_info(doc)));

    const pdfform::Form form = pdfform::read(doc);
    FUZZ_CHECK(pdfform::read(doc).fields.size() == form.fields.size());
    for (int32_t page = 0; page <= 3; ++page)
        (void)pdfform::tab_order(form, doc, page);

    size_t filled = 0;
    for (const pdfform::Field& f : form.fields) {
        if (!f.fillable || filled >= kMaxFieldsFilled)
            continue;
        ++filled;
        const int32_t steps = pdfm::Doc::history(doc).step_count();
        const size_t overrides = doc.overrides.size();
        pdfform::FillResult r;
        switch (f.kind) {
        case pdfform::FieldKind::text: r = pdfform::set_text(doc, f.name, "Fuzz (1)\n\xC3\xA9"); break;
        case pdfform::FieldKind::checkbox: r = pdfform::toggle_checkbox(doc, f.name); break;
        case pdfform::FieldKind::radio: r = pdfform::set_radio(doc, f.name, 0); break;
        case pdfform::FieldKind::list:
            r = pdfform::select_list(doc, f.name, f.selected.empty() ? std::vector<int32_t>{0} : std::vector<int32_t>{});
            break;
        case pdfform::FieldKind::pushbutton: r = pdfform::push_button(doc, f.name); break;
        default: continue;
        }
        check_fill(doc, r, steps, overrides);
    }
    // What the fills left must read again, and be what a save writes.
    const pdfform::Form shown = pdfform::read(doc);
    check_saved_form(pdfm::Doc::assemble_default(doc, 0), shown);
    FUZZ_CHECK(valid_utf8(pdfa::tag_tree_json(pdfa::read_tag_tree(doc))));
    return 0;
}
