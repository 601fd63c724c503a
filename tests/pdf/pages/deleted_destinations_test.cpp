// What names a deleted page: bookmarks, links, named destinations, the open
// action and form widgets lose what leads to it when the document is saved,
// as the editor shows them, and every reader finds a page for every
// destination the saved file keeps.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>

#include "pdf/annot/links.h"
#include "pdf/core/doc.h"
#include "pdf/outline/reader.h"
#include "pdf/pages/page_ops.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"
#include "pdf/save/save.h"

namespace {

using pdfm::Doc;

// Three pages. Page 1 (object 3) is named by two bookmarks directly and one
// through the name tree, by a link of page 2 directly and one through the
// /Dests dictionary, by the open action and by its form widget's /P; a
// bookmark (named) and a link (through /Dests) go to pages 2 and 3.
std::string deleted_destinations_source() {
    return pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R /Outlines 6 0 R /Names << /Dests 11 0 R >> /Dests 12 0 R "
        "/OpenAction [3 0 R /Fit] /AcroForm << /Fields [13 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [13 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [14 0 R 15 0 R 17 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        "<< /Type /Outlines /First 7 0 R /Last 10 0 R /Count 4 >>",
        "<< /Title (To one) /Parent 6 0 R /Next 8 0 R /Dest [3 0 R /Fit] >>",
        "<< /Title (Action to one) /Parent 6 0 R /Prev 7 0 R /Next 9 0 R /A << /S /GoTo /D [3 0 R /XYZ 0 200 0] >> >>",
        "<< /Title (Named one) /Parent 6 0 R /Prev 8 0 R /Next 10 0 R /Dest (one) >>",
        "<< /Title (Named two) /Parent 6 0 R /Prev 9 0 R /Dest (two) >>",
        "<< /Kids [16 0 R] >>",
        "<< /Old [3 0 R /Fit] /Keep [5 0 R /Fit] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [10 10 100 30] /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /Dest [3 0 R /Fit] >>",
        "<< /Type /Annot /Subtype /Link /Rect [60 0 110 50] /A << /S /GoTo /D /Old >> >>",
        "<< /Limits [(one) (two)] /Names [(one) [3 0 R /Fit] (two) [4 0 R /Fit]] >>",
        "<< /Type /Annot /Subtype /Link /Rect [120 0 170 50] /Dest /Keep >>",
    });
}

// The bookmarks and the links of every page as the editor shows them.
std::string deleted_destinations_shown(Doc& doc) {
    std::string out;
    for (const pdfo::Node& n : pdfo::snapshot(doc).roots)
        out += n.title + ": " + n.action + " " + std::to_string(n.ok) + " " + std::to_string(n.page) + "\n";
    for (int32_t i = 0; i < static_cast<int32_t>(doc.page_order.size()); ++i)
        for (const pdfl::LinkRow& l : pdfl::page_links(doc, doc.page_order[i]))
            out += "page " + std::to_string(i) + " link: " + std::to_string(l.action) + " " + std::to_string(l.page) + "\n";
    return out;
}

TEST(PageDeletedDestinations, SavesTakeOffWhatLeadsToADeletedPage) {
    const std::string source = deleted_destinations_source();
    ASSERT_EQ(pdftest::qpdf_check(source), 0);

    // The fault: a file whose page tree no longer lists page 1 while its
    // bookmarks still name it, as a save that forgets them writes it.
    std::string kept = pdftest::replace_all(source, "/Kids [3 0 R 4 0 R 5 0 R] /Count 3", "/Kids [4 0 R 5 0 R]   /Count 2");
    if (pdftest::have_tool("mutool")) {
        pdftest::TempFile f(kept);
        EXPECT_NE(pdftest::run({"mutool", "show", f.path(), "outline"}), 0);
    }

    for (int32_t mode : {0, 2}) {
        SCOPED_TRACE(mode);
        Doc doc;
        ASSERT_TRUE(Doc::open(doc, source, "").ok);
        ASSERT_TRUE(pdfm::page_delete(doc, {0}).ok);
        const std::string shown = deleted_destinations_shown(doc);
        EXPECT_EQ(shown,
                  "To one:  0 -1\nAction to one:  0 -1\nNamed one:  0 -1\nNamed two:  1 0\n"
                  "page 0 link: 2 -1\npage 0 link: 2 -1\npage 0 link: 0 1\n");

        pdfm::SaveResult saved = Doc::assemble_default(doc, mode);
        ASSERT_TRUE(saved.ok) << saved.message;
        EXPECT_EQ(saved.report.tier, mode == 2 ? 3 : 2);
        EXPECT_EQ(pdftest::qpdf_check(saved.bytes), 0);

        // Read back, the document shows what the editor showed.
        Doc back;
        ASSERT_TRUE(Doc::open(back, saved.bytes, "").ok);
        EXPECT_EQ(deleted_destinations_shown(back), shown);

        QPDF q;
        q.setSuppressWarnings(true);
        q.processMemoryFile("saved", saved.bytes.data(), saved.bytes.size());
        QPDFObjectHandle root = q.getRoot();
        QPDFObjectHandle first = q.getAllPages().at(0);
        EXPECT_FALSE(root.hasKey("/OpenAction"));
        // The name tree and the dictionary keep only the names of pages
        // the file holds; a leaf's limits follow its names.
        QPDFObjectHandle leaf = root.getKey("/Names").getKey("/Dests").getKey("/Kids").getArrayItem(0);
        EXPECT_EQ(leaf.getKey("/Names").unparse(), "[ (two) [ " + first.unparse() + " /Fit ] ]");
        EXPECT_EQ(leaf.getKey("/Limits").unparse(), "[ (two) (two) ]");
        EXPECT_FALSE(root.getKey("/Dests").hasKey("/Old"));
        EXPECT_TRUE(root.getKey("/Dests").hasKey("/Keep"));
        // The field keeps its widget, on no page.
        QPDFObjectHandle widget = root.getKey("/AcroForm").getKey("/Fields").getArrayItem(0);
        EXPECT_EQ(widget.getKey("/T").getUTF8Value(), "name");
        EXPECT_FALSE(widget.hasKey("/P"));
        // The links stay, the two that led to page 1 without an action.
        QPDFObjectHandle annots = first.getKey("/Annots");
        ASSERT_EQ(annots.getArrayNItems(), 3);
        for (int i = 0; i < 2; ++i) {
            EXPECT_FALSE(annots.getArrayItem(i).hasKey("/Dest")) << i;
            EXPECT_FALSE(annots.getArrayItem(i).hasKey("/A")) << i;
        }

        if (pdftest::have_tool("mutool")) {
            pdftest::TempFile f(saved.bytes);
            EXPECT_EQ(pdftest::run({"mutool", "show", f.path(), "outline"}), 0);
        }

        // Undone, the deletion takes nothing off.
        ASSERT_TRUE(Doc::history(doc).undo(doc));
        saved = Doc::assemble_default(doc, mode);
        ASSERT_TRUE(saved.ok) << saved.message;
        Doc again;
        ASSERT_TRUE(Doc::open(again, saved.bytes, "").ok);
        EXPECT_EQ(deleted_destinations_shown(again),
                  "To one:  1 0\nAction to one: GoTo 1 0\nNamed one:  1 0\nNamed two:  1 1\n"
                  "page 1 link: 0 0\npage 1 link: 0 0\npage 1 link: 0 2\n");
    }
}

}  // namespace

namespace {

// Three pages, tagged. Page 1 (object 3) holds an element of its own (with
// an ID), part of an element that goes on onto page 2, and a link that a
// figure names; page 2 (object 4) holds an element of its own.
std::string deleted_structure_source() {
    return pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 6 0 R /MarkInfo << /Marked true >> >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /StructParents 0 /Annots [13 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /StructParents 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        "<< /Type /StructTreeRoot /K [7 0 R] /ParentTree 12 0 R /IDTree 15 0 R /ParentTreeNextKey 3 >>",
        "<< /S /Document /P 6 0 R /K [8 0 R 9 0 R 10 0 R 11 0 R] >>",
        "<< /S /P /P 7 0 R /Pg 3 0 R /K 0 /ID (p1) >>",
        "<< /S /P /P 7 0 R /Pg 3 0 R /K [1 << /Type /MCR /Pg 4 0 R /MCID 0 >>] >>",
        "<< /S /P /P 7 0 R /Pg 4 0 R /K 1 /ID (p3) >>",
        "<< /S /Figure /P 7 0 R /K [<< /Type /OBJR /Obj 13 0 R /Pg 3 0 R >>] >>",
        "<< /Nums [0 [8 0 R 9 0 R] 1 [9 0 R 10 0 R] 2 11 0 R] >>",
        "<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /StructParent 2 /A << /S /URI /URI (https://x.example/) >> >>",
        "<< /Limits [(p1) (p3)] /Names [(p1) 8 0 R (p3) 10 0 R] >>",
        "<< /Kids [14 0 R] >>",
    });
}

// The page objects that the objects reachable from the trailer name.
size_t deleted_structure_pages_named(QPDF& q) {
    std::set<QPDFObjGen> seen;
    size_t pages = 0;
    std::vector<QPDFObjectHandle> todo{q.getTrailer()};
    while (!todo.empty()) {
        QPDFObjectHandle h = todo.back();
        todo.pop_back();
        if (h.isIndirect()) {
            if (!seen.insert(h.getObjGen()).second) continue;
            if (h.isDictionary() && h.getKey("/Type").isNameAndEquals("/Page")) ++pages;
        }
        if (h.isArray())
            for (QPDFObjectHandle item : h.aitems()) todo.push_back(item);
        else if (h.isDictionary() || h.isStream())
            for (auto& [key, value] : (h.isStream() ? h.getDict() : h).ditems()) todo.push_back(value);
    }
    return pages;
}

}  // namespace

// A deleted page takes its share of the structure tree with it: the content
// it held, the elements that held nothing else, the /Pg that named it and
// the entries of the parent and ID trees, so that the saved file names it
// nowhere.
TEST(PageDeletedDestinations, TheStructureTreeLosesADeletedPagesShare) {
    const std::string source = deleted_structure_source();
    ASSERT_EQ(pdftest::qpdf_check(source), 0);
    for (int32_t mode : {0, 2}) {
        SCOPED_TRACE(mode);
        Doc doc;
        ASSERT_TRUE(Doc::open(doc, source, "").ok);
        ASSERT_TRUE(pdfm::page_delete(doc, {0}).ok);
        pdfm::SaveResult saved = Doc::assemble_default(doc, mode);
        ASSERT_TRUE(saved.ok) << saved.message;
        EXPECT_EQ(pdftest::qpdf_check(saved.bytes), 0);

        QPDF q;
        q.setSuppressWarnings(true);
        q.processMemoryFile("saved", saved.bytes.data(), saved.bytes.size());
        std::vector<QPDFObjectHandle> pages = q.getAllPages();
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_EQ(deleted_structure_pages_named(q), 2u);
        QPDFObjectHandle tree = q.getRoot().getKey("/StructTreeRoot");
        QPDFObjectHandle kids = tree.getKey("/K").getArrayItem(0).getKey("/K");
        ASSERT_TRUE(kids.isArray());
        ASSERT_EQ(kids.getArrayNItems(), 2);
        // The element that went on keeps its part on page 2, and no /Pg.
        QPDFObjectHandle went_on = kids.getArrayItem(0);
        EXPECT_FALSE(went_on.hasKey("/Pg"));
        EXPECT_EQ(went_on.getKey("/K").unparse(), "[ << /MCID 0 /Pg " + pages[0].unparse() + " /Type /MCR >> ]");
        EXPECT_EQ(kids.getArrayItem(1).getKey("/ID").getUTF8Value(), "p3");
        EXPECT_EQ(kids.getArrayItem(1).getKey("/Pg").getObjGen(), pages[0].getObjGen());
        QPDFObjectHandle nums = tree.getKey("/ParentTree").getKey("/Nums");
        ASSERT_EQ(nums.getArrayNItems(), 2);
        EXPECT_EQ(nums.getArrayItem(0).getIntValue(), 1);
        QPDFObjectHandle leaf = tree.getKey("/IDTree").getKey("/Kids").getArrayItem(0);
        EXPECT_EQ(leaf.getKey("/Limits").unparse(), "[ (p3) (p3) ]");
        EXPECT_EQ(leaf.getKey("/Names").getArrayNItems(), 2);

        // Undone, the deletion takes nothing off.
        ASSERT_TRUE(Doc::history(doc).undo(doc));
        saved = Doc::assemble_default(doc, mode);
        ASSERT_TRUE(saved.ok) << saved.message;
        QPDF again;
        again.setSuppressWarnings(true);
        again.processMemoryFile("again", saved.bytes.data(), saved.bytes.size());
        EXPECT_EQ(again.getRoot().getKey("/StructTreeRoot").getKey("/K").getArrayItem(0).getKey("/K").getArrayNItems(),
                  4);
    }
}
