// Page tools on files whose page tree lies (a /Count that is not the kids', a
// /Kids loop, a /Parent naming another node, a page listed twice, values
// inherited from a node a move takes the page out of): each save is read by
// qpdf, poppler and mutool with the pages, their text, boxes and rotations
// the editor showed before the save.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "pdf/core/doc.h"
#include "pdf/pages/page_ops.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"
#include "pdf/save/save.h"

namespace {

using pdfm::Doc;

std::string shows(const std::string& label) {
    return pdftest::stream_obj("", "BT /F1 20 Tf 20 20 Td (" + label + ") Tj ET");
}

// Pages A (object 3) and B (object 4), each showing its letter in font F1
// (object 9); `tree` is objects 2 (the root), 5 and 8 (nodes or anything).
std::string two_pages(const std::string& root, const std::string& five, const std::string& eight,
                      const std::string& a_parent = "5 0 R", const std::string& b_parent = "2 0 R") {
    return pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        root,
        "<< /Type /Page /Parent " + a_parent + " /Contents 6 0 R >>",
        "<< /Type /Page /Parent " + b_parent + " /Contents 7 0 R /Resources << /Font << /F1 9 0 R >> >> >>",
        five,
        shows("PageA"),
        shows("PageB"),
        eight,
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    });
}

const char* const kFont = "/Resources << /Font << /F1 9 0 R >> >>";

struct Tree {
    const char* name;
    std::string bytes;
};

std::vector<Tree> lying_trees() {
    const std::string node5 = std::string("<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 /MediaBox [0 0 400 200]"
                                          " /Rotate 90 ") + kFont + " >>";
    const std::string root = "<< /Type /Pages /Kids [5 0 R 4 0 R] /Count 2 /MediaBox [0 0 300 300] >>";
    return {
        // A inherits its box, rotation and font from node 5 alone.
        {"values inherited from a node", two_pages(root, node5, "null")},
        {"a /Count larger than the kids",
         two_pages(pdftest::replace_all(root, "/Count 2", "/Count 5"), node5, "null")},
        {"a /Count smaller than the kids",
         two_pages(pdftest::replace_all(root, "/Count 2", "/Count 1"), pdftest::replace_all(node5, "/Count 1", "/Count 0"),
                   "null")},
        // Node 5 lists the root again.
        {"a /Kids loop", two_pages(root, pdftest::replace_all(node5, "/Kids [3 0 R]", "/Kids [3 0 R 2 0 R]"), "null")},
        // B names node 8, which lists nothing and lends another box.
        {"a /Parent naming another node",
         two_pages(root, node5, "<< /Type /Pages /Kids [] /Count 0 /MediaBox [0 0 500 100] /Rotate 180 >>", "5 0 R",
                   "8 0 R")},
        {"a page listed twice",
         two_pages(pdftest::replace_all(root, "/Kids [5 0 R 4 0 R] /Count 2", "/Kids [5 0 R 4 0 R 5 0 R] /Count 3"),
                   node5, "null")},
    };
}

// One page as a reader shows it: its text, media box and rotation.
struct Shown {
    std::string text;
    std::string box;
    int rotation = 0;
    bool operator==(const Shown& o) const { return text == o.text && box == o.box && rotation == o.rotation; }
};

std::ostream& operator<<(std::ostream& out, const Shown& s) {
    return out << s.text << " [" << s.box << "] " << s.rotation;
}

std::string box_text(double x0, double y0, double x1, double y1) {
    char t[96];
    std::snprintf(t, sizeof t, "%g %g %g %g", x0, y0, x1, y1);
    return t;
}

// The pages as the editor shows them: the letter of the stored page each
// row is (a copy shows its original's), its box and rotation.
std::vector<Shown> editor_pages(Doc& doc) {
    std::vector<Shown> out;
    for (int32_t r : doc.page_order) {
        const pdfm::PageRow* row = &doc.rows.at(r);
        const pdfm::Box& b = row->media_box;
        const int32_t rotation = row->rotation;
        while (row->source_row >= 0) row = &doc.rows.at(row->source_row);
        out.push_back({row->obj_num == 3 ? "PageA" : row->obj_num == 4 ? "PageB" : "?", box_text(b.x0, b.y0, b.x1, b.y1),
                       rotation});
    }
    return out;
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\f' || s.back() == ' ')) s.pop_back();
    return s;
}

// qpdf's reading: each page's inherited box and rotation, and poppler's text.
std::vector<Shown> qpdf_pages(const std::string& bytes) {
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("saved", bytes.data(), bytes.size());
    std::vector<Shown> out;
    int n = 0;
    for (QPDFObjectHandle page : q.getAllPages()) {
        ++n;
        QPDFPageObjectHelper helper(page);
        QPDFObjectHandle::Rectangle b = helper.getAttribute("/MediaBox", false).getArrayAsRectangle();
        QPDFObjectHandle rotate = helper.getAttribute("/Rotate", false);
        std::string text = "?";
        if (pdftest::have_tool("pdftotext"))
            text = trimmed(pdftest::pdftotext(bytes, {"-f", std::to_string(n), "-l", std::to_string(n)}));
        out.push_back({text, box_text(b.llx, b.lly, b.urx, b.ury), rotate.isInteger() ? int(rotate.getIntValue()) : 0});
    }
    return out;
}

// poppler's reading (pdfinfo): each page's media box and rotation.
std::vector<std::pair<std::string, int>> poppler_pages(const std::string& bytes) {
    pdftest::TempFile f(bytes);
    const pdftest::ToolRun r = pdftest::run_capture({"pdfinfo", "-box", "-f", "1", "-l", "99", f.path()});
    std::map<int, std::pair<std::string, int>> pages;
    size_t at = 0;
    while (at < r.out.size()) {
        size_t end = r.out.find('\n', at);
        if (end == std::string::npos) end = r.out.size();
        const std::string line = r.out.substr(at, end - at);
        at = end + 1;
        int page = 0, rot = 0;
        double x0, y0, x1, y1;
        if (std::sscanf(line.c_str(), "Page %d MediaBox: %lf %lf %lf %lf", &page, &x0, &y0, &x1, &y1) == 5)
            pages[page].first = box_text(x0, y0, x1, y1);
        else if (std::sscanf(line.c_str(), "Page %d rot: %d", &page, &rot) == 2)
            pages[page].second = rot;
    }
    std::vector<std::pair<std::string, int>> out;
    for (auto& [n, p] : pages) out.push_back(p);
    return out;
}

std::vector<std::pair<std::string, int>> boxes_of(const std::vector<Shown>& pages) {
    std::vector<std::pair<std::string, int>> out;
    for (const Shown& s : pages) out.emplace_back(s.box, s.rotation);
    return out;
}

// mutool's reading: the number of pages it draws.
int mutool_pages(const std::string& bytes) {
    pdftest::TempFile f(bytes);
    const pdftest::ToolRun r = pdftest::run_capture({"mutool", "draw", "-F", "trace", "-o", "-", f.path()});
    int pages = 0;
    for (size_t at = r.out.find("<page "); at != std::string::npos; at = r.out.find("<page ", at + 1)) ++pages;
    return pages;
}

struct PageTool {
    const char* name;
    std::function<bool(Doc&)> run;
};

const PageTool kPageTools[] = {
    {"rotate the last page", [](Doc& d) { return pdfm::page_rotate(d, {d.live_page_count() - 1}, 90).ok; }},
    {"move the first page last", [](Doc& d) { return pdfm::page_move(d, 0, d.live_page_count() - 1).ok; }},
    {"move the last page first", [](Doc& d) { return pdfm::page_move(d, d.live_page_count() - 1, 0).ok; }},
    {"duplicate the first page", [](Doc& d) { return pdfm::page_duplicate(d, 0).ok; }},
    {"delete the first page", [](Doc& d) { return pdfm::page_delete(d, {0}).ok; }},
};

}  // namespace

TEST(LyingPageTrees, EachSaveReadsAsTheEditorShowedIt) {
    for (const Tree& tree : lying_trees()) {
        for (const PageTool& tool : kPageTools) {
            for (int32_t mode : {0, 2}) {
                for (bool deferred : {false, true}) {
                    SCOPED_TRACE(std::string(tree.name) + ", " + tool.name + ", mode " + std::to_string(mode) +
                                 (deferred ? ", deferred open" : ""));
                    Doc doc;
                    ASSERT_TRUE(
                        (deferred ? Doc::open_deferred(doc, tree.bytes, "") : Doc::open(doc, tree.bytes, "")).ok);
                    ASSERT_TRUE(tool.run(doc));
                    const std::vector<Shown> shown = editor_pages(doc);
                    const pdfm::SaveResult saved = Doc::assemble_default(doc, mode);
                    ASSERT_TRUE(saved.ok) << saved.message;
                    EXPECT_EQ(pdftest::qpdf_check(saved.bytes), 0);
                    EXPECT_EQ(qpdf_pages(saved.bytes), shown);
                    if (pdftest::have_tool("pdfinfo")) {
                        EXPECT_EQ(poppler_pages(saved.bytes), boxes_of(shown));
                    }
                    if (pdftest::have_tool("mutool")) {
                        EXPECT_EQ(mutool_pages(saved.bytes), int(shown.size()));
                    }
                    Doc back;
                    ASSERT_TRUE(Doc::open(back, saved.bytes, "").ok);
                    EXPECT_EQ(boxes_of(editor_pages(back)), boxes_of(shown));
                }
            }
        }
    }
}

// Extracted whole, as opened or after a page tool, the file reads as the
// editor showed the pages.
TEST(LyingPageTrees, AnExtractionReadsAsTheEditorShowedThePages) {
    for (const Tree& tree : lying_trees()) {
        for (const PageTool* tool : {static_cast<const PageTool*>(nullptr), &kPageTools[0], &kPageTools[1]}) {
            SCOPED_TRACE(std::string(tree.name) + (tool ? std::string(", ") + tool->name : ""));
            Doc doc;
            ASSERT_TRUE(Doc::open_deferred(doc, tree.bytes, "").ok);
            if (tool) {
                ASSERT_TRUE(tool->run(doc));
            }
            const std::vector<Shown> shown = editor_pages(doc);
            std::vector<int32_t> all;
            for (int32_t i = 0; i < doc.live_page_count(); ++i) all.push_back(i);
            const pdfm::ExtractPagesResult x = pdfm::extract_pages(doc, all, true);
            ASSERT_TRUE(x.ok) << x.message;
            EXPECT_EQ(pdftest::qpdf_check(x.bytes), 0);
            EXPECT_EQ(qpdf_pages(x.bytes), shown);
            if (pdftest::have_tool("pdfinfo")) {
                EXPECT_EQ(poppler_pages(x.bytes), boxes_of(shown));
            }
        }
    }
}
