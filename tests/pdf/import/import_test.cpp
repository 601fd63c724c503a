/*
 * Exercises pdfm::import against an open three-page document. Sources are built in memory by
 * p3test::make_pdf and inserted at a page index; the checks then read the result's counts and
 * notes, the document's page order and rows, and the text parsed back from the pages. Each fixture
 * test starts from a freshly opened document, but imports within one test build on each other, so
 * the expected indexes and sharing counts depend on the calls before them. Snapshots from state()
 * show that a refusal left the document as it was.
 */
#include "pdf/import/import.h"

#include "pdf/content/pdfc.h"
#include "pdf/import/make_pdf.h"
#include "pdf/pdf_test_util.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using pdfm::Doc;

// The page order is compared entry by entry, but rows, minted objects and undo steps by count
// alone. A refused import that left a row, an object or an undo step behind shows up here even
// when the page order is intact.
struct State {
    std::vector<int32_t> order;
    size_t rows, minted;
    int32_t steps;
    bool operator==(const State&) const = default;
};

State state(Doc& d) {
    return {d.page_order, d.rows.size(), d.minted.size(),
            d.has_history() ? Doc::history(d).step_count() : 0};
}

class Import : public ::testing::Test {
protected:
    // The text in this document counts pages from zero ("Page 0", "Page 1"), while p3test numbers
    // its pages from 1 and the sources here say "Imported", so a text check tells which file a
    // page came from.
    void SetUp() override {
        pdftest::Options o;
        o.pages = 3;
        ASSERT_TRUE(Doc::open(doc, pdftest::make_pdf(o), "").ok);
    }
    // The text drawn on the page at a page index (the first string shown).
    std::string text_of(int32_t index) {
        // page_order maps a position to a row of doc.rows, so positions shift with an insertion
        // while the lookup stays right. at() throws on a position past the end. The row's
        // operators exist only once the page is parsed, and the search looks at Tj alone.
        int32_t row = doc.page_order.at(index);
        std::string err;
        EXPECT_TRUE(pdfm::parse_page(doc, row, err)) << err;
        for (const auto& op : doc.rows[row].content->ops)
            if (op.code == pdfc::op::Tj && !op.operands.empty()) return op.operands[0].text;
        return "";
    }
    Doc doc;
};

// The object counts in these tests rest on this spec: the pages share one font and one image, so
// source(2) brings two content streams, a font and an image, 4 objects in all.
p3test::PdfSpec source(int pages) {
    p3test::PdfSpec s = p3test::pages(pages);
    s.text = "Imported";
    s.shared_image = true;
    return s;
}

TEST_F(Import, InsertsPagesAsOneUndoableStep) {
    std::string src = p3test::make_pdf(source(2));
    State before = state(doc);
    // Index 1 puts the new pages in front of the old second page, giving Page 0, Imported 1,
    // Imported 2, Page 1 and the old last page.
    auto r = pdfm::import(doc, src, "", {}, 1, false);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.undo_label, "Insert Pages");
    EXPECT_EQ(r.pages_inserted, 2);
    EXPECT_EQ(r.widgets, 0);
    EXPECT_TRUE(r.notes.empty());
    // Per page a content stream; shared: the font and the image, once each.
    EXPECT_EQ(r.objects_added, 4);
    EXPECT_EQ(r.objects_shared, 0);
    ASSERT_EQ(doc.page_order.size(), 5u);
    EXPECT_EQ(text_of(0), "Page 0");
    EXPECT_EQ(text_of(1), "Imported 1");
    EXPECT_EQ(text_of(2), "Imported 2");
    EXPECT_EQ(text_of(3), "Page 1");

    // The inserted pages read like stored ones: their resources resolve.
    const pdfm::PageRow& row = doc.rows[doc.page_order[1]];
    // A page made in the session has no object number of its own, hence 0. The objects it uses are
    // numbered above the highest number of the opened file, so they cannot collide with stored
    // ones.
    EXPECT_TRUE(row.added_in_session);
    EXPECT_EQ(row.obj_num, 0);
    ASSERT_TRUE(row.names.font.count("/F1"));
    const pdfm::NameEntry& font = row.names.font.at("/F1");
    EXPECT_GT(font.ref.getObj(), doc.highest_source_object());
    QPDFObjectHandle f = font.object;
    EXPECT_EQ(f.getKey("/BaseFont").getName(), "/Helvetica");
    ASSERT_TRUE(row.names.xobject.count("/Im1"));
    // Minted rows are live while the step is applied.
    for (size_t i = before.minted; i < doc.minted.size(); ++i) EXPECT_TRUE(doc.minted[i].live);

    auto& h = Doc::history(doc);
    std::string label;
    ASSERT_TRUE(h.undo(doc, &label));
    EXPECT_EQ(label, "Insert Pages");
    EXPECT_EQ(doc.page_order, before.order);
    // Undo keeps the minted entries in the table and switches them off. Redo has to restore both
    // the page order and the content, which is why a page text is read again after it.
    for (size_t i = before.minted; i < doc.minted.size(); ++i) EXPECT_FALSE(doc.minted[i].live);
    ASSERT_TRUE(h.redo(doc));
    EXPECT_EQ(doc.page_order.size(), 5u);
    EXPECT_EQ(text_of(2), "Imported 2");
}

TEST_F(Import, ChosenPagesInTheirOrderAndSharedObjects) {
    std::string src = p3test::make_pdf(source(3));
    // Source pages are numbered from 1, the insertion index from 0. Index 3 equals the page count,
    // so the pages are appended, and they keep the order of the list: page 3 first, then page 1.
    auto r = pdfm::import(doc, src, "", {3, 1}, 3, false);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.undo_label, "Insert Pages");
    EXPECT_EQ(text_of(3), "Imported 3");
    EXPECT_EQ(text_of(4), "Imported 1");

    // Importing page 1 again: its content, the font and the image equal
    // live objects of the first import and are shared.
    r = pdfm::import(doc, src, "", {1}, 0, false);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.undo_label, "Insert Page");
    EXPECT_EQ(r.objects_added, 0);
    EXPECT_EQ(r.objects_shared, 3);
    EXPECT_EQ(text_of(0), "Imported 1");
}

TEST_F(Import, RefusalsChangeNothing) {
    std::string src = p3test::make_pdf(source(2));
    p3test::PdfSpec locked = source(2);
    locked.user_password = "u";
    locked.owner_password = "o";
    std::string enc = p3test::make_pdf(locked);
    State before = state(doc);
    struct Case {
        std::string bytes, password;
        std::vector<int32_t> pages;
        int32_t index;
        std::string error;
        bool needs_password;
    };
    // With three pages the valid insertion points are 0 to 3, so -1 and 4 lie just outside. The
    // list {1, 3} holds one good page, yet the whole request is refused instead of inserting a
    // part. A missing and a wrong password give the same error. One snapshot serves all cases
    // because none of them may change the document.
    for (const Case& c : std::vector<Case>{
             {src, "", {}, -1, "insert pages: the insertion point is out of range", false},
             {src, "", {}, 4, "insert pages: the insertion point is out of range", false},
             {src, "", {1, 3}, 0, "insert pages: page 3 does not exist in that file (it has 2)", false},
             {src, "", {0}, 0, "insert pages: page 0 does not exist in that file (it has 2)", false},
             {enc, "", {}, 0, "insert pages: the file is encrypted and needs a password to open", true},
             {enc, "x", {}, 0, "insert pages: the file is encrypted and needs a password to open", true},
             {"", "", {}, 0, "insert pages: the file is empty", false},
         }) {
        SCOPED_TRACE(c.error);
        auto r = pdfm::import(doc, c.bytes, c.password, c.pages, c.index, false);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.needs_password, c.needs_password);
        EXPECT_EQ(state(doc), before);
    }
    // Only the start of the message is compared, as the rest depends on how the parser fails.
    // rfind with position 0 can match at the very beginning only, which makes it a prefix test.
    auto junk = pdfm::import(doc, "%PDF-1.4 nothing else", "", {}, 0, false);
    EXPECT_FALSE(junk.ok);
    EXPECT_EQ(junk.error.rfind("insert pages: ", 0), 0u) << junk.error;
    EXPECT_EQ(state(doc), before);

    // A Doc that was never opened has to refuse even a valid source.
    Doc closed;
    EXPECT_FALSE(pdfm::import(closed, src, "", {}, 0, false).ok);
}

TEST_F(Import, NotesForEncryptedRepairedAndFormSources) {
    p3test::PdfSpec s = source(1);
    s.user_password = "u";
    s.owner_password = "o";
    auto r = pdfm::import(doc, p3test::make_pdf(s), "u", {}, 0, false);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(r.notes[0],
              "the source file was encrypted; its pages arrive decrypted, as the password allowed");
    EXPECT_EQ(text_of(0), "Imported 1");

    r = pdfm::import(doc, p3test::damage_xref(p3test::make_pdf(source(1))), "", {}, 0, false);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(r.notes[0].rfind("the source file was damaged and qpdf repaired it to read it (", 0), 0u)
        << r.notes[0];

    // The spec has two pages but make_pdf puts the widget on the first one only, so the count is
    // 1. A single note after three imports also shows that notes do not carry over from one result
    // to the next.
    p3test::PdfSpec form = source(2);
    form.widget = true;
    r = pdfm::import(doc, p3test::make_pdf(form), "", {}, 0, false);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.widgets, 1);
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(r.notes[0],
              "1 form field widget(s) came with the imported pages: they draw from their own "
              "appearance streams but are NOT registered in this document's /AcroForm (field "
              "names collide across documents)");
}

// A link's go-to leads into the source file (its page becomes null, a
// name would name the source's destinations): the copy keeps the link and
// leads nowhere, which readers take for no action rather than a destination
// without a page.
TEST_F(Import, LinksIntoTheSourceFileLoseTheirGoTo) {
    // In this spec each page's link points at the next page. A copy that followed /Dest from page
    // 2 would reach page 3, then page 4, and in the end the whole source; the count of 4 below
    // shows that it stops at the link.
    p3test::PdfSpec s = source(5);
    s.link_annots = true;
    auto r = pdfm::import(doc, p3test::make_pdf(s), "", {2}, 0, false);
    ASSERT_TRUE(r.ok) << r.error;
    // Content, font, image, the link: no other page came along.
    EXPECT_EQ(r.objects_added, 4);
    QPDFObjectHandle page = doc.rows[doc.page_order[0]].page;
    QPDFObjectHandle annots = page.getKey("/Annots");
    ASSERT_TRUE(annots.isArray());
    ASSERT_EQ(annots.getArrayNItems(), 1);
    QPDFObjectHandle link = annots.getArrayItem(0);
    EXPECT_EQ(link.getKey("/Subtype").getName(), "/Link");
    EXPECT_FALSE(link.hasKey("/Dest"));
    EXPECT_FALSE(link.hasKey("/A"));
    // A /Parent entry would tie the copied page to the page tree of the source file.
    EXPECT_FALSE(page.hasKey("/Parent"));
}

TEST_F(Import, FitScalesToTheNeighbouringPage) {
    p3test::PdfSpec s = source(1);
    // The scale is the smaller of the two ratios, so that the whole page fits: 612 / 300 = 2.04
    // and 792 / 400 = 1.98, hence 1.98.
    s.width = 300;
    s.height = 400;
    s.link_annots = true;
    auto r = pdfm::import(doc, p3test::make_pdf(s), "", {}, 2, true);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(r.notes[0], "page 3: scaled by 1.980 to match the 612x792 pt page it was inserted next to");
    const pdfm::PageRow& row = doc.rows[doc.page_order[2]];
    EXPECT_EQ(row.media_box, (pdfm::Box{0, 0, 612, 792}));
    EXPECT_EQ(text_of(2), "Imported 1");
    // The content is wrapped in the scaling and the link's rectangle moved.
    std::string err;
    ASSERT_TRUE(pdfm::parse_page(doc, doc.page_order[2], err));
    const auto& ops = doc.rows[doc.page_order[2]].content->ops;
    ASSERT_GE(ops.size(), 3u);
    // The q and Q pair keeps the scaling matrix from leaking out of the page's own operators.
    EXPECT_EQ(ops[0].code, pdfc::op::q);
    EXPECT_EQ(ops[1].code, pdfc::op::cm);
    EXPECT_DOUBLE_EQ(ops[1].operands[0].number, 1.98);
    EXPECT_EQ(ops.back().code, pdfc::op::Q);
    QPDFObjectHandle page = row.page;
    QPDFObjectHandle rect = page.getKey("/Annots").getArrayItem(0).getKey("/Rect");
    // The scaled page is 1.98 * 300 = 594 pt wide, which leaves 18 pt, split into 9 on each side.
    // The left edge of the link therefore moves from 72 to 142.56 + 9 = 151.56.
    EXPECT_NEAR(rect.getArrayItem(0).getNumericValue(), 1.98 * 72 + (612 - 1.98 * 300) / 2, 1e-6);

    // A page of the same size is not scaled.
    r = pdfm::import(doc, p3test::make_pdf(source(1)), "", {}, 0, true);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.notes.empty());
}

}  // namespace

namespace {

TEST_F(Import, NumbersFollowObjectsMintedBeforeTheImport) {
    // Two objects minted by other edits (never switched on) come first.
    int32_t a = Doc::mint_object(doc, "<< /Kind /Other >>", "", false);
    Doc::mint_object(doc, "<< /Kind /Other2 >>", "", false);
    auto r = pdfm::import(doc, p3test::make_pdf(source(1)), "", {}, 0, false);
    ASSERT_TRUE(r.ok) << r.error;
    // The two earlier objects keep indexes 0 and 1, so the import's own entries start at index 2.
    // Each must carry exactly the number that minted_number gives for its index, or references
    // between the copied objects would miss.
    EXPECT_EQ(doc.minted.size(), 2u + static_cast<size_t>(r.objects_added));
    EXPECT_FALSE(doc.minted[a].live);
    for (size_t i = 2; i < doc.minted.size(); ++i) {
        EXPECT_TRUE(doc.minted[i].live);
        EXPECT_EQ(doc.minted[i].number, doc.minted_number(static_cast<int32_t>(i)));
    }
    EXPECT_EQ(text_of(0), "Imported 1");
}

TEST_F(Import, SessionReferencesToUnmintedNumbersDoNotBlockImports) {
    // A live minted text that refers to a number no object holds yet (here a
    // popup that was never minted) must not stop later imports.
    int32_t m = Doc::mint_object(doc, "<< /Type /Annot /Subtype /Text /Popup 99999 0 R >>", "", false);
    pdfm::Change show;
    show.kind = pdfm::show_minted;
    show.minted_index = m;
    // Committing the step switches the minted annotation on, so its dangling reference is part of
    // the live session when the import runs.
    Doc::history(doc).commit(doc, pdfm::Step{"Add Note", {show}});
    auto r = pdfm::import(doc, p3test::make_pdf(source(2)), "", {}, 1, false);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.pages_inserted, 2);
    EXPECT_EQ(text_of(1), "Imported 1");
    EXPECT_EQ(text_of(2), "Imported 2");
    // Every imported object sits under its own minted number.
    for (size_t i = 1; i < doc.minted.size(); ++i) {
        const pdfm::MintedObject& o = doc.minted[i];
        EXPECT_EQ(doc.scratch().getObject(o.number, 0).isStream(), o.is_stream) << o.number;
    }
}

TEST_F(Import, RefusesWhenItsObjectNumbersAreTaken) {
    // Something already sits where the import's objects would go.
    int32_t taken = doc.minted_number(static_cast<int32_t>(doc.minted.size())) + 2;
    // A one-page source needs three objects: content, font and image. The offset of 2 leaves the
    // first two numbers free, so the refusal has to come from checking beyond the first number.
    doc.scratch().replaceObject(QPDFObjGen(taken, 0), QPDFObjectHandle::newInteger(7));
    State before = state(doc);
    auto r = pdfm::import(doc, p3test::make_pdf(source(1)), "", {}, 0, false);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "insert pages: the object numbering moved under the import — nothing was changed");
    EXPECT_EQ(state(doc), before);
}

}  // namespace

namespace {

TEST_F(Import, EachInsertedPageGetsItsOwnAnnotations) {
    p3test::PdfSpec s = source(2);
    s.link_annots = true;
    std::string src = p3test::make_pdf(s);
    // The same page may be listed twice. Content, font and image are shared between the two
    // copies, but each copy gets its own link: 3 + 2 = 5.
    auto r = pdfm::import(doc, src, "", {1, 1}, 0, false);
    ASSERT_TRUE(r.ok) << r.error;
    // Content, font and image once; the link once per inserted page.
    EXPECT_EQ(r.objects_added, 5);
    r = pdfm::import(doc, src, "", {1}, 0, false);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.objects_added, 1);
    EXPECT_EQ(r.objects_shared, 3);
    // All three imported pages sit at the front, since both imports used index 0. A link object
    // used by two pages would collapse in the set and leave fewer than 3 entries.
    std::set<QPDFObjGen> links;
    for (int i = 0; i < 3; ++i) {
        QPDFObjectHandle page = doc.rows[doc.page_order[i]].page;
        QPDFObjectHandle annots = page.getKey("/Annots");
        ASSERT_EQ(annots.getArrayNItems(), 1);
        links.insert(annots.getArrayItem(0).getObjGen());
    }
    EXPECT_EQ(links.size(), 3u);
}

}  // namespace

namespace {

// Damaged sources (bytes overwritten here and there, or cut short) give an
// import or a refusal, never a crash, and a refusal leaves the document as
// it was.
TEST_F(Import, DamagedSourcesNeverCrash) {
    p3test::PdfSpec s = source(3);
    s.link_annots = true;
    s.widget = true;
    const std::string good = p3test::make_pdf(s);
    // The fixed seed makes a failing round repeatable. The shift drops the lowest bits, which
    // repeat after very few steps in a generator that wraps at 32 bits.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    int imported = 0, refused = 0;
    for (int round = 0; round < 150; ++round) {
        std::string bad = good;
        if (round % 5 == 4) {
            // Every fifth round, 30 of the 150, cuts the file. The remainder makes the result
            // shorter than the original, and possibly empty.
            bad.resize(next() % bad.size());
        } else {
            // One to seven bytes are overwritten, depending on the round, with characters that
            // matter to PDF syntax. The literal has 13 characters, so the index stops short of its
            // terminating zero.
            for (int k = 0; k < 1 + round % 7; ++k)
                bad[next() % bad.size()] = static_cast<char>("0/<>[]()R \n#x"[next() % 13]);
        }
        // The result is ignored on purpose: for damaged bytes it is enough here that the call
        // returns.
        pdfm::inspect_source(bad, "");
        // Taken anew in each round, because earlier successful imports have already added pages.
        State before = state(doc);
        auto r = pdfm::import(doc, bad, "", {}, 0, false);
        if (r.ok) {
            ++imported;
            EXPECT_GT(r.pages_inserted, 0);
        } else {
            ++refused;
            EXPECT_EQ(r.error.rfind("insert pages: ", 0), 0u) << r.error;
            EXPECT_EQ(state(doc), before);
        }
    }
    // Both outcomes must occur, otherwise one branch of the loop would have gone unchecked.
    EXPECT_GT(imported, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
