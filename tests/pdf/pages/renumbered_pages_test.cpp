// A stored page that a save writes under a new number (the catalog listed as
// a page) is named by that number wherever the saved file names it: the
// annotations' /P, the structure tree's /Pg. Each page tool's save is read
// by qpdf and by the editor as the editor showed the document before it.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>

#include "pdf/core/doc.h"
#include "pdf/forms/form.h"
#include "pdf/pages/page_ops.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"
#include "pdf/save/save.h"
#include "pdf/structure/tag_tree.h"

namespace {

using pdfm::Doc;

// The catalog (object 1) is the first page; page 2 is object 5. Widget
// "listed" sits on page 1 and names it, "loose" sits on no page and names
// page 1, "astray" sits on page 2 and names page 1. The structure tree
// names page 1 by /Pg on an element, a marked-content reference and an
// object reference (of "listed"), page 2 on an element.
std::string catalog_page_source() {
    return pdftest::raw_pdf({
        "<< /Type /Page /Pages 2 0 R /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 12 0 R"
        " /Annots [3 0 R] /StructParents 0 /AcroForm << /Fields [3 0 R 4 0 R 13 0 R] >>"
        " /StructTreeRoot 6 0 R /MarkInfo << /Marked true >> >>",
        "<< /Type /Pages /Kids [1 0 R 5 0 R] /Count 2 >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (listed) /Rect [10 10 60 30] /P 1 0 R /StructParent 2 >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (loose) /Rect [10 40 60 60] /P 1 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 12 0 R /StructParents 1"
        " /Annots [13 0 R] >>",
        "<< /Type /StructTreeRoot /K 7 0 R /ParentTree 10 0 R /ParentTreeNextKey 3 >>",
        "<< /S /Document /P 6 0 R /K [8 0 R 9 0 R 11 0 R] >>",
        "<< /S /P /P 7 0 R /Pg 1 0 R /K [0 << /Type /MCR /Pg 1 0 R /MCID 1 >>] >>",
        "<< /S /P /P 7 0 R /Pg 5 0 R /K [0 1] >>",
        "<< /Nums [0 [8 0 R 8 0 R] 1 [9 0 R 9 0 R] 2 11 0 R] >>",
        "<< /S /Form /P 7 0 R /K << /Type /OBJR /Obj 3 0 R /Pg 1 0 R >> >>",
        pdftest::stream_obj("", "/P << /MCID 0 >> BDC 0 0 m 9 9 l S EMC /P << /MCID 1 >> BDC 9 0 m 0 9 l S EMC"),
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (astray) /Rect [10 70 60 90] /P 1 0 R >>",
    });
}

struct Read {
    std::string bytes;
    QPDF q;
    std::vector<QPDFObjectHandle> pages;
    explicit Read(std::string b) : bytes(std::move(b)) {
        q.setSuppressWarnings(true);
        q.processMemoryFile("saved", bytes.data(), bytes.size());
        pages = q.getAllPages();
    }
    bool is_page(QPDFObjectHandle h) const {
        for (QPDFObjectHandle p : pages)
            if (h.isIndirect() && p.getObjGen() == h.getObjGen()) return true;
        return false;
    }
};

// What the saved file gets wrong of /P: an annotation listed on a page that
// names another object, a widget of the form that names no page of the file;
// and what a page lists that is no annotation.
std::vector<std::string> stray_p(Read& r) {
    std::vector<std::string> out;
    std::set<QPDFObjGen> listed;
    for (size_t i = 0; i < r.pages.size(); ++i) {
        QPDFObjectHandle annots = r.pages[i].getKey("/Annots");
        if (!annots.isArray()) continue;
        for (QPDFObjectHandle a : annots.aitems()) {
            listed.insert(a.getObjGen());
            if (!a.getKey("/Subtype").isName())
                out.push_back("page " + std::to_string(i + 1) + " lists " + a.unparseResolved());
            QPDFObjectHandle p = a.getKey("/P");
            if (!p.isNull() && p.getObjGen() != r.pages[i].getObjGen())
                out.push_back("page " + std::to_string(i + 1) + " lists " + a.getKey("/T").getUTF8Value() +
                              " naming " + p.unparse());
        }
    }
    QPDFObjectHandle form = r.q.getRoot().getKey("/AcroForm");
    QPDFObjectHandle fields = form.isDictionary() ? form.getKey("/Fields") : QPDFObjectHandle::newNull();
    if (fields.isArray())
        for (QPDFObjectHandle f : fields.aitems()) {
            QPDFObjectHandle p = f.getKey("/P");
            if (!listed.count(f.getObjGen()) && !p.isNull() && !r.is_page(p))
                out.push_back("loose " + f.getKey("/T").getUTF8Value() + " naming " + p.unparse());
        }
    return out;
}

// Every /Pg of the structure tree that names no page of the file.
std::vector<std::string> stray_pg(Read& r) {
    std::vector<std::string> out;
    QPDFObjectHandle root = r.q.getRoot().getKey("/StructTreeRoot");
    std::set<QPDFObjGen> seen;
    std::function<void(QPDFObjectHandle, int)> walk = [&](QPDFObjectHandle h, int depth) {
        if (depth > 32 || (h.isIndirect() && !seen.insert(h.getObjGen()).second)) return;
        if (h.isArray()) {
            for (QPDFObjectHandle k : h.aitems()) walk(k, depth + 1);
            return;
        }
        if (!h.isDictionary()) return;
        QPDFObjectHandle pg = h.getKey("/Pg");
        if (!pg.isNull() && !r.is_page(pg)) out.push_back(h.unparse() + " /Pg " + pg.unparse());
        walk(h.getKey("/K"), depth + 1);
    };
    if (root.isDictionary()) walk(root.getKey("/K"), 0);
    return out;
}

// The catalog's entries that a page of the file holds.
std::vector<std::string> catalog_entries_on_pages(Read& r) {
    std::vector<std::string> out;
    for (size_t i = 0; i < r.pages.size(); ++i)
        for (const char* key : {"/Pages", "/AcroForm", "/StructTreeRoot", "/MarkInfo", "/Outlines", "/Names"})
            if (r.pages[i].hasKey(key)) out.push_back("page " + std::to_string(i + 1) + " " + key);
    return out;
}

// The editor's reading: each field's widgets' pages; each tag's page.
std::string shown_widgets(Doc& doc) {
    std::string out;
    for (const pdfform::Field& f : pdfform::read(doc).fields)
        for (const pdfform::Widget& w : f.widgets) out += f.name + ":" + std::to_string(w.page) + " ";
    return out;
}

std::string shown_tags(Doc& doc) {
    std::string out;
    std::function<void(const std::vector<pdfa::TagNode>&)> tags = [&](const std::vector<pdfa::TagNode>& nodes) {
        for (const pdfa::TagNode& n : nodes) {
            out += (n.type.empty() ? pdfa::kind_name(n.kind) : n.type) + ":" + std::to_string(n.page) + " ";
            tags(n.kids);
        }
    };
    tags(pdfa::read_tag_tree(doc).roots);
    return out;
}

struct Tool {
    const char* name;
    std::function<pdfm::PageOpResult(Doc&)> run;
    // Where the editor shows the widgets (0: on no page).
    const char* widgets;
    // The save takes off the tags of a deleted page, which the editor shows
    // until then.
    bool deletes = false;
};

const Tool kTools[] = {
    {"rotate the second page", [](Doc& d) { return pdfm::page_rotate(d, {1}, 90); },
     "listed:1 loose:1 astray:2 "},
    {"move the second page first", [](Doc& d) { return pdfm::page_move(d, 1, 0); },
     "listed:2 loose:2 astray:1 "},
    {"duplicate the first page", [](Doc& d) { return pdfm::page_duplicate(d, 0); },
     "listed:1 listed:2 loose:1 astray:3 "},
    {"delete the second page", [](Doc& d) { return pdfm::page_delete(d, {1}); },
     "listed:1 loose:1 astray:1 ", true},
    {"delete the first page", [](Doc& d) { return pdfm::page_delete(d, {0}); },
     "listed:0 loose:0 astray:1 ", true},
};

}  // namespace

// After each page tool, each save names the page each annotation sits on
// (the loose widget: the page it named, or none when that page went), and
// every /Pg a page of the file, the editor showing the document alike
// before the save and after it.
TEST(RenumberedPages, AnnotationsAndTagsNameThePagesOfTheSavedFile) {
    const std::string source = catalog_page_source();
    ASSERT_EQ(pdftest::qpdf_check(source), 0);
    for (const Tool& tool : kTools) {
        for (int32_t mode : {0, 2}) {
            SCOPED_TRACE(std::string(tool.name) + ", mode " + std::to_string(mode));
            Doc doc;
            ASSERT_TRUE(Doc::open(doc, source, "").ok);
            ASSERT_EQ(doc.live_page_count(), 2);
            const pdfm::PageOpResult op = tool.run(doc);
            ASSERT_TRUE(op.ok) << op.error;
            const std::string widgets = shown_widgets(doc), tags = shown_tags(doc);
            EXPECT_EQ(widgets, tool.widgets);
            const pdfm::SaveResult saved = Doc::assemble_default(doc, mode);
            ASSERT_TRUE(saved.ok) << saved.message;
            EXPECT_EQ(pdftest::qpdf_check(saved.bytes), 0);
            Read r(saved.bytes);
            EXPECT_EQ(stray_p(r), std::vector<std::string>{});
            EXPECT_EQ(stray_pg(r), std::vector<std::string>{});
            EXPECT_EQ(catalog_entries_on_pages(r), std::vector<std::string>{});
            Doc back;
            ASSERT_TRUE(Doc::open(back, saved.bytes, "").ok);
            EXPECT_EQ(shown_widgets(back), widgets);
            if (!tool.deletes) {
                EXPECT_EQ(shown_tags(back), tags);
            }
        }
    }
}

// Extracted, with its annotations or without, the page that was the catalog
// holds a page's entries only (the extraction carried the catalog's form,
// tags, outline and page tree into it), and what sits on it names it.
TEST(RenumberedPages, AnExtractedPageThatWasTheCatalogHoldsOnlyAPagesEntries) {
    for (bool edited : {false, true}) {
        for (bool keep_annots : {true, false}) {
            for (const std::vector<int32_t>& pages : {std::vector<int32_t>{0}, std::vector<int32_t>{1, 0}, std::vector<int32_t>{0, 0}}) {
                SCOPED_TRACE(std::string(edited ? "edited" : "as opened") + (keep_annots ? ", with" : ", without") +
                             " annotations, pages " + std::to_string(pages.size()));
                Doc doc;
                ASSERT_TRUE(Doc::open(doc, catalog_page_source(), "").ok);
                if (edited) {
                    ASSERT_TRUE(pdfm::page_rotate(doc, {1}, 90).ok);
                }
                const pdfm::ExtractPagesResult x = pdfm::extract_pages(doc, pages, keep_annots);
                ASSERT_TRUE(x.ok) << x.message;
                EXPECT_EQ(pdftest::qpdf_check(x.bytes), 0);
                Read r(x.bytes);
                ASSERT_EQ(r.pages.size(), pages.size());
                EXPECT_EQ(catalog_entries_on_pages(r), std::vector<std::string>{});
                EXPECT_EQ(stray_p(r), std::vector<std::string>{});
                QPDFObjectHandle page = r.pages.back();
                EXPECT_EQ(page.getKey("/MediaBox").unparse(), "[ 0 0 200 200 ]");
                EXPECT_TRUE(page.getKey("/Contents").isStream());
                EXPECT_EQ(page.getKey("/Annots").isArray(), keep_annots);
            }
        }
    }
}
