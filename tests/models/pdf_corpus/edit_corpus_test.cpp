// Edits on the shared corpus through the model, one process per file with a
// timeout: nudge the first live path through the scene, delete the first
// listed object with the object tool, then rotate, duplicate, move and delete
// pages. Each edit is accepted as one step or refused with the history as it
// was; the save after all of them checks clean with qpdf and reopens with the
// expected pages, and undoing everything saves the original bytes; mutool
// draws the nudged page as before outside the path's rectangles. Every
// report the model answers parses as JSON, after opening and after the edits.
// Any crash or hang fails the test.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <optional>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include <nlohmann/json.hpp>

#include "models/pdf/corpus_runner.h"
#include "models/pdf/model_test_util.h"
#include "models/pdf/writeback/plan.h"
#include "models/pdf/writeback/writeback.h"
#include "pdf/core/doc.h"
#include "pdf/edit/object_tools.h"
#include "pdf/render_util.h"

namespace {

constexpr const char* kEditCorpusFileVar = "VXM_PDF_EDIT_CORPUS_FILE";
constexpr const char* kEditCorpusPasswordVar = "VXM_PDF_EDIT_CORPUS_PASSWORD";
constexpr const char* kEditCorpusOutVar = "VXM_PDF_EDIT_CORPUS_OUT";

void edit_corpus_record(const std::string& line)
{
    modeltest::record_corpus_line(kEditCorpusOutVar, line);
}

// The refusal's rule: the text up to its first ":" or quote.
std::string rule_of(const std::string& reason)
{
    const size_t end = reason.find_first_of(":'");
    return reason.substr(0, std::min<size_t>(end, 60));
}

struct EditRun {
    std::shared_ptr<VXMPdfModel> model;
    std::string password;

    std::string bytes()
    {
        std::string error;
        std::string b = model->assembleDataWithError(&error);
        EXPECT_FALSE(b.empty()) << error;
        return b;
    }
    std::pair<int32_t, int32_t> history()
    {
        std::pair<int32_t, int32_t> h;
        model->vxm_withDoc([&](pdfm::Doc& doc) {
            h = {pdfm::Doc::history(doc).cursor, pdfm::Doc::history(doc).step_count()};
        });
        return h;
    }
    // One edit: one more step, or a refusal with the history unchanged.
    void check(const std::string& op, bool accepted, const std::string& reason, std::pair<int32_t, int32_t> before)
    {
        const auto now = history();
        if (!accepted) {
            EXPECT_EQ(now, before) << op << " refused but changed the history";
            edit_corpus_record(op + " refused " + rule_of(reason));
            return;
        }
        EXPECT_EQ(now.first, before.first + 1) << op;
        edit_corpus_record(op + " accepted");
    }
    // Each report is JSON (invalid UTF-8 in the file's strings included).
    void check_reports(const std::string& when)
    {
        const std::pair<const char*, std::string> reports[] = {
            {"open", model->openReportJSON()},
            {"fonts", model->substitutedFontsJSON()},
            {"signatures", model->documentSignaturesJSON()},
            {"security", model->securityInfoJSON()},
            {"inks", model->documentInksJSON()},
            {"info", model->documentInfoJSON()},
        };
        bool all = true;
        for (const auto& [name, text] : reports) {
            const bool ok = nlohmann::json::accept(text);
            EXPECT_TRUE(ok) << when << ": the " << name << " report is not JSON: " << text.substr(0, 400);
            all = all && ok;
        }
        edit_corpus_record(std::string("reports ") + when + (all ? " parsed" : " NOT JSON"));
    }
};

}  // namespace

TEST(PdfEditCorpus, OneFile)
{
    const char* file = std::getenv(kEditCorpusFileVar);
    if (!file)
        GTEST_SKIP() << "run by PdfEditCorpus.EveryFile";
    const std::string original = pdftest::read_file(file);
    EditRun run;
    run.password = std::getenv(kEditCorpusPasswordVar) ? std::getenv(kEditCorpusPasswordVar) : "";
    VXMPdfModelError error;
    run.model = VXMPdfModel::initWithData(original, run.password, &error);
    if (!run.model) {
        edit_corpus_record("open refused " + std::to_string(error.code));
        return;
    }
    VXMPdfModel& m = *run.model;
    run.check_reports("after opening");

    // Nudge the first live path of the first page through the scene.
    auto before = run.history();
    const svgscene::Node* path = nullptr;
    const auto groups = pdfp::collect_page_groups(m.masterScene()->root());
    if (!groups.empty())
        for (const svgscene::Node* n : pdfp::collect_object_nodes(*groups[0])) {
            int32_t page = 0, index = 0;
            if (svgscene::local_name(n->name) == "path" && pdfp::parse_object_id(n->attr("data-pdf-oid"), page, index)) {
                path = n;
                break;
            }
        }
    if (path) {
        // The path's pick rectangle (display points, top left origin) before it moves.
        // Peers draw a page's units at its /UserUnit.
        std::optional<std::array<double, 4>> pick;
        double unit = 1;
        const std::string oid = path->attr("data-pdf-oid");
        const int32_t first_row = m.vxm_pageIdForPageIndex(0);
        m.vxm_withDoc([&](pdfm::Doc& doc) {
            for (const pdfw::ObjectRecord& r : pdfw::list_objects(doc, first_row))
                if (r.oid == oid)
                    pick = r.rect;
            QPDFObjectHandle page = doc.rows[size_t(first_row)].page;
            QPDFObjectHandle u = page.isDictionary() ? page.getKey("/UserUnit") : QPDFObjectHandle::newNull();
            if (u.isNumber() && u.getNumericValue() > 0)
                unit = u.getNumericValue();
        });
        const int32_t committed = m.writeBack()->stats().committed;
        svgscene::Transaction tx = m.masterScene()->begin("position");
        tx.set_attr(path->nid, "transform", "translate(10 0) " + path->attr("transform"));
        m.masterScene()->commit(tx);
        const bool nudged = m.writeBack()->stats().committed == committed + 1;
        run.check("nudge", nudged, m.writeBack()->last_refusal(), before);
        // mutool draws the saved page 1 at 50 dpi as it drew the original
        // outside the path's rectangle before and after the move.
        if (nudged && pick && pdftest::have(pdftest::Renderer::mutool)) {
            const pdftest::Raster a = pdftest::draw(pdftest::Renderer::mutool, original, 1, 50, run.password);
            const pdftest::Raster b = pdftest::draw(pdftest::Renderer::mutool, run.bytes(), 1, 50, run.password);
            if (!a.empty() && !b.empty()) {
                const double k = 50.0 / 72.0 * unit;
                const double x0 = (*pick)[0] * k - 3, y0 = (*pick)[1] * k - 3;
                const double x1 = ((*pick)[0] + (*pick)[2] + 10) * k + 3, y1 = ((*pick)[1] + (*pick)[3]) * k + 3;
                size_t outside = a.width == b.width && a.height == b.height ? 0 : SIZE_MAX;
                for (int y = 0; outside != SIZE_MAX && y < a.height; ++y)
                    for (int x = 0; x < a.width; ++x) {
                        const size_t i = (size_t(y) * size_t(a.width) + size_t(x)) * 3;
                        if (a.rgb.compare(i, 3, b.rgb, i, 3) != 0 && (x < x0 || x > x1 || y < y0 || y > y1))
                            ++outside;
                    }
                EXPECT_EQ(outside, 0u) << "the nudged page changed outside the path's rectangles";
                edit_corpus_record(outside == 0 ? "nudge drawn unchanged outside" : "nudge drawn CHANGED outside");
            }
        }
    }

    // Delete the first listed object with the object tool.
    before = run.history();
    std::vector<pdfw::ObjectRecord> listed;
    const int32_t row = m.vxm_pageIdForPageIndex(0);
    m.vxm_withDoc([&](pdfm::Doc& doc) { listed = pdfw::list_objects(doc, row); });
    if (!listed.empty()) {
        std::string refusal;
        const bool ok = m.deleteObjectWithOid(listed[0].oid, 0, &refusal);
        run.check("object-delete", ok, refusal, before);
    }

    auto page_op = [&](const std::string& op, const std::function<bool()>& call) {
        const auto b = run.history();
        const bool ok = call();
        run.check(op, ok, ok ? "" : "refused", b);
    };
    page_op("rotate", [&] { return m.pageRotateAtIndexes({0}, 90); });
    page_op("duplicate", [&] { return m.pageDuplicateAtIndex(0); });
    page_op("move", [&] { return m.pageMoveFromIndex(0, m.pageCount() - 1); });
    if (m.pageCount() > 1)
        page_op("delete-page", [&] { return m.pageDeleteAtIndexes({0}); });

    run.check_reports("after the edits");
    if (run.history().first > 0) {
        const std::string saved = run.bytes();
        // A save keeps what the file holds: it checks clean when the file did.
        // (The original is checked only when the save has errors: qpdf reads
        // the whole file, and most saves check clean.)
        if (pdftest::have_tool("qpdf") && pdftest::qpdf_check(saved, run.password) == 2) {
            EXPECT_EQ(pdftest::qpdf_check(original, run.password), 2)
                << "qpdf --check reports errors the original has not";
        }
        auto again = VXMPdfModel::initWithData(saved, run.password, &error);
        ASSERT_TRUE(again) << error.debugDescription;
        EXPECT_EQ(again->pageCount(), m.pageCount());
    }
    while (m.undo()) {
    }
    EXPECT_EQ(run.bytes(), original) << "undoing everything did not give the original bytes back";
}

TEST(PdfEditCorpus, EveryFile)
{
    if (pdftest::read_corpus_manifest(modeltest::corpus_dir()).empty())
        GTEST_SKIP() << "no corpus";
    const std::string out = "/tmp/vxm_pdf_edit_corpus_" + std::to_string(getpid()) + ".txt";
    std::remove(out.c_str());
    modeltest::run_corpus_children({"PdfEditCorpus.OneFile", kEditCorpusFileVar, kEditCorpusPasswordVar,
                                    {std::string(kEditCorpusOutVar) + "=" + out}, 300, 2});
    std::map<std::string, int> counts;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);)
        ++counts[line];
    std::remove(out.c_str());
    for (const auto& [line, n] : counts)
        std::printf("%5d  %s\n", n, line.c_str());
}
