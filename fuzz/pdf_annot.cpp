// The annotation inventory and readers over any annotation objects. The
// input is split at each "endobj": the first piece is the body of the page's
// /Annots array, the next ones become objects 5, 6, ... (dictionaries,
// streams, anything), which the array and each other may name. Reading the
// page twice lists the same annotations; the class readers never fail; each
// of the first listed annotations is moved and deleted, and each edit either
// refuses with "pdf: " and leaves the inventory and the history as they were,
// or commits one step whose undo gives the inventory back. Saved after a move,
// the file lists the annotations as the editor shows them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/pdf_build.h"
#include "pdf/annot/annot.h"
#include "pdf/annot/edit.h"
#include "pdf/annot/markups.h"
#include "pdf/annot/notes.h"
#include "pdf/annot/text_boxes.h"
#include "pdf/annot/text_markups.h"
#include "pdf/core/doc.h"
#include "pdf/save/save.h"

namespace {

constexpr size_t kAnnotMaxObjects = 12;
constexpr size_t kMaxRowsEdited = 4;

std::string annot_document(const std::string& input)
{
    std::vector<std::string> pieces;
    size_t at = 0;
    while (pieces.size() <= kAnnotMaxObjects) {
        const size_t end = input.find("endobj", at);
        pieces.push_back(input.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + 6;
    }
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Annots [" + pieces[0] + "] >>",
        vxmfuzz::stream_object("", "0 0 m 10 10 l S"),
    };
    for (size_t i = 1; i < pieces.size(); ++i)
        objects.push_back(pieces[i].empty() ? "null" : pieces[i]);
    return vxmfuzz::pdf_file(objects);
}

// What the inventory shows, one line per row (numbers by their bits, so that
// a NaN compares equal to itself); with the objects' numbers, which a saved
// file gives anew.
std::string inventory(pdfm::Doc& doc, bool numbers = true)
{
    std::string out;
    for (const pdfm::AnnotRow& r : pdfm::page_annotations(doc, 0)) {
        out += std::to_string(static_cast<int>(r.cls)) + r.subtype + " ";
        if (numbers)
            out += std::to_string(r.obj_num) + " " + std::to_string(r.minted_index) + " ";
        out += r.author + "|" + r.contents + "|" + r.date;
        for (double v : r.rect)
            out += " " + std::to_string(std::signbit(v)) + std::to_string(v);
        out += r.has_color ? " c" : " -";
        out += "\n";
    }
    return out;
}

void check_refusal(const std::string& refusal) { FUZZ_CHECK_MSG(refusal.rfind("pdf: ", 0) == 0, refusal); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pdfm::Doc doc;
    doc.limits.max_decoded_stream = 1u << 20;
    if (!pdfm::Doc::open(doc, annot_document(vxmfuzz::bytes(data, size)), "").ok)
        return 0;
    const int32_t row = doc.row_at(0);
    if (row < 0)
        return 0;
    const std::string listed = inventory(doc);
    FUZZ_CHECK_SAME(listed, inventory(doc));
    pdfm::read_notes(doc, row);
    pdfm::read_markups(doc, row);
    pdfm::read_text_markups(doc, row);
    pdfm::read_text_boxes(doc, row);

    pdfm::History& h = pdfm::Doc::history(doc);
    const std::vector<pdfm::AnnotRow> rows = pdfm::page_annotations(doc, row);
    for (size_t i = 0; i < rows.size() && i < kMaxRowsEdited; ++i) {
        const pdfm::AnnotRow& r = rows[i];
        const pdfm::AnnotEditResult moved = pdfm::move_annotation(doc, row, r, 5, -3);
        if (!moved.ok) {
            check_refusal(moved.refusal);
            FUZZ_CHECK(h.step_count() == 0);
        } else {
            FUZZ_CHECK(h.cursor == 1 && h.step_count() == 1);
            FUZZ_CHECK(!moved.label.empty());
            FUZZ_CHECK(h.undo(doc));
            h.drop_redo();
        }
        FUZZ_CHECK_SAME(listed, inventory(doc));

        std::string refusal;
        if (!pdfm::delete_annotation(doc, row, r, &refusal)) {
            check_refusal(refusal);
            FUZZ_CHECK(h.step_count() == 0);
        } else {
            FUZZ_CHECK(h.cursor == 1 && h.step_count() == 1);
            FUZZ_CHECK_MSG(pdfm::page_annotations(doc, row).size() < rows.size(), "a deleted annotation is still listed");
            FUZZ_CHECK(h.undo(doc));
            h.drop_redo();
        }
        FUZZ_CHECK_SAME(listed, inventory(doc));
    }

    // Saved after a move, the page lists its annotations as the editor shows them.
    if (!rows.empty() && pdfm::move_annotation(doc, row, rows[0], 5, -3).ok) {
        const std::string shown = inventory(doc, false);
        const pdfm::SaveResult saved = pdfm::Doc::assemble_default(doc, 0);
        if (!saved.ok) {
            FUZZ_CHECK_MSG(saved.message.rfind("pdf save: ", 0) == 0, saved.message);
        } else {
            pdfm::Doc back;
            back.limits.max_decoded_stream = 1u << 20;
            const pdfm::OpenResult opened = pdfm::Doc::open(back, saved.bytes, "");
            FUZZ_CHECK_MSG(opened.ok, "a saved file does not open: " + opened.message);
            FUZZ_CHECK_SAME(shown, inventory(back, false));
        }
    }
    return 0;
}
