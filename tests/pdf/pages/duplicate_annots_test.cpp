// A duplicated page shows what its original shows: its annotations are
// copied onto it, popups and replies point within the copy, and its form
// widgets join their fields, in both tiers, with undo taking the copies
// away.

#include "pdf/pages/page_ops.h"

#include "pdf/annot/annot.h"
#include "pdf/annot/detail.h"
#include "pdf/annot/links.h"
#include "pdf/forms/form.h"
#include "pdf/outline/reader.h"
#include "pdf/import/import.h"
#include "pdf/pdf_test_util.h"
#include "pdf/render/render.h"
#include "pdf/render_util.h"
#include "pdf/save/save.h"
#include "pdf/structure/tag_tree.h"
#include "pdf/pdf_test_tools.h"

#include <gtest/gtest.h>

#include "gfx/surface.h"

#include <qpdf/QPDFAcroFormDocumentHelper.hh>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using pdfm::Doc;

// One page with an annotation of each kind, each drawn from its own
// appearance: a highlight with its popup, a stamp, a note and a reply to
// it, free text, a link, a text field and a check box that are their own
// widgets, and a radio group whose two buttons are kids of the field.
std::string annotated_page(bool with_annots = true) {
    auto form = [](const std::string& bbox, const std::string& body, const std::string& extra = "") {
        return pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox " + bbox + extra, body);
    };
    const std::string font = " /Resources << /Font << /Helv 4 0 R >> >>";
    std::vector<std::string> objs = {
        // 1 catalog, 2 pages, 3 page, 4 font, 5 content
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 12 0 R 13 0 R] /DA (/Helv 10 Tf 0 g) "
        "/DR << /Font << /Helv 4 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 5 0 R /Resources << /Font << /Helv 4 0 R "
        ">> >>" +
            std::string(with_annots ? " /Annots [6 0 R 7 0 R 8 0 R 9 0 R 17 0 R 11 0 R 16 0 R 10 0 R 12 0 R 14 0 R "
                                      "15 0 R]"
                                    : "") +
            " >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        pdftest::stream_obj("", "BT /Helv 12 Tf 20 275 Td (Annotations) Tj ET"),
        // 6 highlight and 7 its popup
        "<< /Type /Annot /Subtype /Highlight /Rect [20 240 120 260] /QuadPoints [20 260 120 260 20 240 120 240] "
        "/C [1 1 0] /P 3 0 R /AP << /N 20 0 R >> /Popup 7 0 R /StructParent 4 >>",
        "<< /Type /Annot /Subtype /Popup /Rect [150 200 280 260] /Parent 6 0 R /Open false /P 3 0 R >>",
        // 8 stamp (its icon name holds a "#"), 9 note
        "<< /Type /Annot /Subtype /Stamp /Rect [20 180 120 220] /Name /#23rbAeZ /P 3 0 R /AP << /N 21 0 R >> >>",
        "<< /Type /Annot /Subtype /Text /Rect [130 180 150 200] /Contents (note) /P 3 0 R /AP << /N 22 0 R >> >>",
        // 10 text field that is its own widget
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ada) /Rect [20 100 160 120] /P 3 0 R "
        "/DA (/Helv 10 Tf 0 g) /AP << /N 23 0 R >> /F 4 /AA << /K 18 0 R /E 18 0 R >> >>",
        // 11 free text
        "<< /Type /Annot /Subtype /FreeText /Rect [20 140 160 170] /Contents (free text) "
        "/DA (/Helv 10 Tf 1 0 0 rg) /P 3 0 R /AP << /N 24 0 R >> >>",
        // 12 check box that is its own widget
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /V /Yes /AS /Yes /Rect [170 100 185 115] /P 3 0 R "
        "/AP << /N << /Yes 25 0 R /Off 26 0 R >> >> /MK << /CA (4) >> /F 4 >>",
        // 13 radio group with 14 and 15 as its widgets
        "<< /FT /Btn /Ff 49152 /T (choice) /V /B /Kids [14 0 R 15 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /Parent 13 0 R /Rect [20 60 35 75] /AS /Off /P 3 0 R /F 4 "
        "/AP << /N << /A 25 0 R /Off 26 0 R >> >> >>",
        "<< /Type /Annot /Subtype /Widget /Parent 13 0 R /Rect [50 60 65 75] /AS /B /P 3 0 R /F 4 "
        "/AP << /N << /B 25 0 R /Off 26 0 R >> >> >>",
        // 16 link, 17 reply to the note
        "<< /Type /Annot /Subtype /Link /Rect [200 20 280 40] /Border [0 0 1] /C [0 0 1] /Dest [3 0 R /Fit] "
        "/P 3 0 R >>",
        "<< /Type /Annot /Subtype /Text /Rect [155 180 175 200] /IRT 9 0 R /Contents (reply) /P 3 0 R "
        "/AP << /N 22 0 R >> >>",
        // 18 an action, 19 unused
        "<< /S /JavaScript /JS (1;) >>",
        "null",
        // 20.. appearances
        form("[20 240 120 260]", "1 1 0 rg 20 240 100 20 re f"),
        form("[0 0 100 40]", "1 0 0 RG 3 w 2 2 96 36 re S"),
        form("[0 0 20 20]", "1 0.8 0 rg 0 0 20 20 re f"),
        form("[0 0 140 20]", "/Tx BMC BT /Helv 10 Tf 0 g 2 6 Td (Ada) Tj ET EMC", font),
        form("[0 0 140 30]", "BT /Helv 10 Tf 1 0 0 rg 2 10 Td (free text) Tj ET", font),
        form("[0 0 15 15]", "0 0 1 rg 3 3 9 9 re f"),
        form("[0 0 15 15]", "0 g 0.5 0.5 14 14 re S"),
    };
    return pdftest::raw_pdf(objs);
}

// A saved file read by qpdf (which reads the bytes where they are: they
// live as long as the reading).
struct Saved {
    std::unique_ptr<std::string> bytes;
    std::unique_ptr<QPDF> q = std::make_unique<QPDF>();
    std::vector<QPDFObjectHandle> pages;
};

Saved reopen_saved(std::string bytes) {
    Saved s;
    s.bytes = std::make_unique<std::string>(std::move(bytes));
    s.q->setSuppressWarnings(true);
    s.q->processMemoryFile("saved", s.bytes->data(), s.bytes->size());
    s.pages = s.q->getAllPages();
    return s;
}

// The document saved in `mode` and read back; no pages when it did not
// save.
Saved save(Doc& doc, int mode) {
    pdfm::SaveResult r = Doc::assemble_default(doc, mode);
    if (!r.ok) {
        ADD_FAILURE() << r.message;
        return Saved();
    }
    return reopen_saved(r.bytes);
}

std::vector<QPDFObjectHandle> annots_of(QPDFObjectHandle page) {
    std::vector<QPDFObjectHandle> out;
    QPDFObjectHandle a = page.getKey("/Annots");
    if (a.isArray())
        for (QPDFObjectHandle item : a.aitems()) out.push_back(item);
    return out;
}

// Field name -> pages (1-based) of its widgets, from qpdf's reading of the
// field tree.
std::map<std::string, std::multiset<int>> widget_pages(QPDF& q) {
    std::map<QPDFObjGen, int> page_number;
    int n = 0;
    for (QPDFObjectHandle page : q.getAllPages()) {
        ++n;
        for (QPDFObjectHandle a : annots_of(page)) page_number[a.getObjGen()] = n;
    }
    std::map<std::string, std::multiset<int>> out;
    QPDFAcroFormDocumentHelper form(q);
    for (QPDFFormFieldObjectHelper field : form.getFormFields()) {
        auto& pages = out[field.getFullyQualifiedName()];
        for (QPDFAnnotationObjectHelper w : form.getAnnotationsForField(field))
            pages.insert(page_number.count(w.getObjectHandle().getObjGen())
                             ? page_number[w.getObjectHandle().getObjGen()]
                             : 0);
    }
    return out;
}

std::string subtype(QPDFObjectHandle a) { return a.getKey("/Subtype").getName(); }

TEST(DuplicateAnnotations, TheCopyListsItsOwnAnnotationsInBothTiers) {
    const std::string src = annotated_page();
    for (int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        Doc doc;
        ASSERT_TRUE(Doc::open(doc, src, "").ok);
        ASSERT_TRUE(pdfm::page_duplicate(doc, 0).ok);
        Saved out = save(doc, mode);
        ASSERT_EQ(out.pages.size(), 2u);
        std::vector<QPDFObjectHandle> first = annots_of(out.pages[0]), second = annots_of(out.pages[1]);
        ASSERT_EQ(second.size(), 11u);
        ASSERT_EQ(first.size(), 11u);
        std::set<QPDFObjGen> on_first;
        for (QPDFObjectHandle a : first) on_first.insert(a.getObjGen());
        std::map<std::string, QPDFObjectHandle> copy;
        for (size_t i = 0; i < second.size(); ++i) {
            QPDFObjectHandle a = second[i];
            SCOPED_TRACE(subtype(a));
            // Each copy is a new object, in its original's place in the
            // list, naming the page it is on and no structure element.
            EXPECT_FALSE(on_first.count(a.getObjGen()));
            EXPECT_EQ(subtype(a), subtype(first[i]));
            EXPECT_TRUE(a.getKey("/P").isSameObjectAs(out.pages[1]));
            EXPECT_FALSE(a.hasKey("/StructParent"));
            if (subtype(a) == "/Widget")
                copy[a.getKey("/Parent").getKey("/T").getUTF8Value()] = a;
            else
                copy[subtype(a) + (a.hasKey("/IRT") ? "-reply" : "")] = a;
        }
        // The popup and its highlight, and the reply and its note, name
        // each other's copies.
        EXPECT_TRUE(copy["/Highlight"].getKey("/Popup").isSameObjectAs(copy["/Popup"]));
        EXPECT_TRUE(copy["/Popup"].getKey("/Parent").isSameObjectAs(copy["/Highlight"]));
        EXPECT_TRUE(copy["/Text-reply"].getKey("/IRT").isSameObjectAs(copy["/Text"]));
        // A name holding a "#" reads back as the same name from the
        // appended revision (qpdf's own writer, which the full rebuild
        // uses, writes such a name's "#" bare).
        if (mode == 0) {
            EXPECT_EQ(copy["/Stamp"].getKey("/Name").getName(), "/#rbAeZ");
        }
        // A link keeps where it leads.
        EXPECT_TRUE(copy["/Link"].getKey("/Dest").getArrayItem(0).isSameObjectAs(out.pages[0]));
        // The original keeps its popup and note.
        EXPECT_TRUE(first[1].getKey("/Parent").isSameObjectAs(first[0]));
        EXPECT_EQ(first[0].getKey("/StructParent").getIntValue(), 4);

        // Each field is still one field, now with a widget on both pages,
        // and keeps its value.
        EXPECT_EQ(widget_pages(*out.q), (std::map<std::string, std::multiset<int>>{
                                            {"name", {1, 2}}, {"agree", {1, 2}}, {"choice", {1, 1, 2, 2}}}));
        QPDFAcroFormDocumentHelper form(*out.q);
        std::map<std::string, std::string> values;
        for (QPDFFormFieldObjectHelper field : form.getFormFields())
            values[field.getFullyQualifiedName()] = field.getValue().unparse();
        EXPECT_EQ(values, (std::map<std::string, std::string>{{"name", "(Ada)"}, {"agree", "/Yes"}, {"choice", "/B"}}));
        // The text field's keystroke action stays with the field, its
        // mouse-enter action goes with its widgets.
        QPDFObjectHandle name_field = copy["name"].getKey("/Parent");
        EXPECT_TRUE(name_field.getKey("/AA").hasKey("/K"));
        EXPECT_FALSE(name_field.getKey("/AA").hasKey("/E"));
        EXPECT_TRUE(copy["name"].getKey("/AA").hasKey("/E"));
    }
}

TEST(DuplicateAnnotations, TheCopyDrawsLikeItsOriginal) {
    const std::string src = annotated_page();
    Doc doc;
    ASSERT_TRUE(Doc::open(doc, src, "").ok);
    ASSERT_TRUE(pdfm::page_duplicate(doc, 0).ok);
    pdfm::SaveResult r = Doc::assemble_default(doc, 0);
    ASSERT_TRUE(r.ok) << r.message;
    int drawn = 0;
    for (pdftest::Renderer renderer : {pdftest::Renderer::mutool, pdftest::Renderer::pdftoppm}) {
        if (!pdftest::have(renderer)) continue;
        SCOPED_TRACE(pdftest::name_of(renderer));
        ++drawn;
        pdftest::Raster original = pdftest::draw(renderer, src, 1, 72);
        pdftest::Raster page1 = pdftest::draw(renderer, r.bytes, 1, 72);
        pdftest::Raster page2 = pdftest::draw(renderer, r.bytes, 2, 72);
        ASSERT_FALSE(original.empty());
        // The page without its annotations draws differently: the
        // comparison sees them.
        ASSERT_GT(pdftest::differing_pixels(original, pdftest::draw(renderer, annotated_page(false), 1, 72)), 500u);
        EXPECT_EQ(pdftest::differing_pixels(original, page2), 0u);
        EXPECT_EQ(pdftest::differing_pixels(original, page1), 0u);
    }
    if (drawn == 0) GTEST_SKIP() << "neither mutool nor pdftoppm is installed";
}

TEST(DuplicateAnnotations, UndoTakesTheCopiesAwayAndRedoBringsThemBack) {
    const std::string src = annotated_page();
    Doc doc;
    ASSERT_TRUE(Doc::open(doc, src, "").ok);
    ASSERT_TRUE(pdfm::page_duplicate(doc, 0).ok);
    pdfm::History& h = Doc::history(doc);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(h.undo(doc));
        for (const pdfm::MintedObject& m : doc.minted) EXPECT_FALSE(m.live);
        EXPECT_TRUE(doc.overrides.empty());
        EXPECT_TRUE(doc.rows[0].hidden_annots.empty());
        EXPECT_TRUE(doc.rows[0].session_annots.empty());
        Saved out = save(doc, 2);
        ASSERT_EQ(out.pages.size(), 1u);
        EXPECT_EQ(annots_of(out.pages[0]).size(), 11u);
        EXPECT_EQ(widget_pages(*out.q), (std::map<std::string, std::multiset<int>>{
                                            {"name", {1}}, {"agree", {1}}, {"choice", {1, 1}}}));

        ASSERT_TRUE(h.redo(doc));
        EXPECT_EQ(widget_pages(*save(doc, 0).q),
                  (std::map<std::string, std::multiset<int>>{
                      {"name", {1, 2}}, {"agree", {1, 2}}, {"choice", {1, 1, 2, 2}}}));
    }
}

TEST(DuplicateAnnotations, CopiesOfCopiesJoinTheSameFields) {
    Doc doc;
    ASSERT_TRUE(Doc::open(doc, annotated_page(), "").ok);
    ASSERT_TRUE(pdfm::page_duplicate(doc, 0).ok);
    // The original and its copy duplicated together: four pages.
    ASSERT_TRUE(pdfm::page_duplicate_pages(doc, {0, 1}).ok);
    for (int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        Saved out = save(doc, mode);
        ASSERT_EQ(out.pages.size(), 4u);
        for (const QPDFObjectHandle& page : out.pages) EXPECT_EQ(annots_of(page).size(), 11u);
        EXPECT_EQ(widget_pages(*out.q),
                  (std::map<std::string, std::multiset<int>>{{"name", {1, 2, 3, 4}},
                                                              {"agree", {1, 2, 3, 4}},
                                                              {"choice", {1, 1, 2, 2, 3, 3, 4, 4}}}));
    }
}

TEST(DuplicateAnnotations, InsertedPagesAndAnnotationsAddedInTheSessionAreCopied) {
    Doc doc;
    ASSERT_TRUE(Doc::open(doc, pdftest::make_pdf(), "").ok);
    // A square added to page 1 in this session (it names the page's stored
    // object, 4 0 R).
    int32_t square = Doc::mint_object(
        doc, "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] /C [1 0 0] /P 4 0 R >>", "", false);
    pdfm::Change show, attach;
    show.kind = pdfm::show_minted;
    show.minted_index = square;
    attach.kind = pdfm::page_annotation;
    attach.annot_page = 0;
    attach.annot_minted = square;
    Doc::history(doc).commit(doc, pdfm::Step{"Add Square", {show, attach}});
    // The annotated page inserted from another file: its annotations and
    // fields are the session's own objects.
    ASSERT_TRUE(pdfm::import(doc, annotated_page(), "", {}, 1, false).ok);
    ASSERT_TRUE(pdfm::page_duplicate_pages(doc, {0, 1}).ok);

    for (int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        pdfm::SaveResult r = Doc::assemble_default(doc, mode);
        ASSERT_TRUE(r.ok) << r.message;
        Saved out = reopen_saved(r.bytes);
        ASSERT_EQ(out.pages.size(), 4u);
        const std::vector<size_t> counts = {annots_of(out.pages[0]).size(), annots_of(out.pages[1]).size(),
                                            annots_of(out.pages[2]).size(), annots_of(out.pages[3]).size()};
        EXPECT_EQ(counts, (std::vector<size_t>{1, 1, 11, 11}));
        QPDFObjectHandle copied_square = annots_of(out.pages[1]).at(0);
        EXPECT_EQ(subtype(copied_square), "/Square");
        EXPECT_TRUE(copied_square.getKey("/P").isSameObjectAs(out.pages[1]));
        // The inserted fields each hold the widgets of both pages.
        std::map<std::string, std::set<QPDFObjGen>> kids;
        for (int page : {2, 3})
            for (QPDFObjectHandle a : annots_of(out.pages[page]))
                if (subtype(a) == "/Widget") {
                    QPDFObjectHandle field = a.getKey("/Parent");
                    kids[field.getKey("/T").getUTF8Value()].insert(field.getObjGen());
                    const int widgets = field.getKey("/T").getUTF8Value() == "choice" ? 4 : 2;
                    EXPECT_EQ(field.getKey("/Kids").getArrayNItems(), widgets);
                }
        // One field object per name, shared by the two pages.
        EXPECT_EQ(kids.size(), 3u);
        for (const auto& [name, fields] : kids) EXPECT_EQ(fields.size(), 1u) << name;
        if (pdftest::have(pdftest::Renderer::mutool)) {
            EXPECT_EQ(pdftest::differing_pixels(pdftest::draw(pdftest::Renderer::mutool, r.bytes, 3, 72),
                                                pdftest::draw(pdftest::Renderer::mutool, r.bytes, 4, 72)),
                      0u);
            EXPECT_EQ(pdftest::differing_pixels(pdftest::draw(pdftest::Renderer::mutool, r.bytes, 1, 72),
                                                pdftest::draw(pdftest::Renderer::mutool, r.bytes, 2, 72)),
                      0u);
        }
    }
}

}  // namespace

namespace {

// Field name -> pages (1-based) of its widgets, as the editor's form reader
// lists them.
std::map<std::string, std::vector<int>> shown_widget_pages(Doc& doc) {
    std::map<std::string, std::vector<int>> out;
    for (const pdfform::Field& f : pdfform::read(doc).fields)
        for (const pdfform::Widget& w : f.widgets) out[f.name].push_back(w.page);
    return out;
}

}  // namespace

TEST(DuplicateAnnotations, TheFormListsEachCopiedWidgetOnTheCopyAsTheSavedFileDoes) {
    // As stored, and with the check box in no field list (a field only its
    // page lists, split in two when copied).
    std::string adopted = annotated_page();
    const std::string listed = "/Fields [10 0 R 12 0 R 13 0 R]";
    adopted.replace(adopted.find(listed), listed.size(), "/Fields [10 0 R 13 0 R   ]");
    const std::pair<const char*, std::string> files[] = {{"listed", annotated_page()}, {"adopted", adopted}};
    for (const auto& [label, file] : files) {
        SCOPED_TRACE(label);
        Doc doc;
        ASSERT_TRUE(Doc::open(doc, file, "").ok);
        ASSERT_TRUE(pdfm::page_add(doc, -1, 100, 100).ok);
        ASSERT_TRUE(pdfm::page_duplicate(doc, 1).ok);
        const std::map<std::string, std::vector<int>> shown = shown_widget_pages(doc);
        EXPECT_EQ(shown, (std::map<std::string, std::vector<int>>{
                             {"name", {2, 3}}, {"agree", {2, 3}}, {"choice", {2, 2, 3, 3}}}));
        for (int mode : {0, 2}) {
            SCOPED_TRACE(mode);
            pdfm::SaveResult r = Doc::assemble_default(doc, mode);
            ASSERT_TRUE(r.ok) << r.message;
            Doc back;
            ASSERT_TRUE(Doc::open(back, r.bytes, "").ok);
            EXPECT_EQ(shown_widget_pages(back), shown);
        }
    }
}

// A field object stored as a stream is no field (readers pass over it), and
// copying its page, which rewrites its dictionary to split it into widgets,
// does not make it one: the form lists the same before the save as after.
TEST(DuplicateAnnotations, AFieldStoredAsAStreamStaysNoFieldWhenItsPageIsCopied) {
    const std::string file = pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R 5 0 R 6 0 R] >>",
        pdftest::stream_obj("/Type /Annot /Subtype /Widget /FT /Tx /T (stored) /Rect [10 10 100 30] /P 3 0 R", "x"),
        pdftest::stream_obj("/Type /Annot /Subtype /Widget /Rect [10 40 100 60] /P 3 0 R", "x"),
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (dict) /Rect [10 70 100 90] /P 3 0 R >>",
    });
    Doc doc;
    ASSERT_TRUE(Doc::open(doc, file, "").ok);
    EXPECT_EQ(shown_widget_pages(doc), (std::map<std::string, std::vector<int>>{{"dict", {1}}}));
    ASSERT_TRUE(pdfm::page_duplicate(doc, 0).ok);
    const std::map<std::string, std::vector<int>> shown = shown_widget_pages(doc);
    EXPECT_EQ(shown, (std::map<std::string, std::vector<int>>{{"dict", {1, 2}}}));
    for (int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        pdfm::SaveResult r = Doc::assemble_default(doc, mode);
        ASSERT_TRUE(r.ok) << r.message;
        Doc back;
        ASSERT_TRUE(Doc::open(back, r.bytes, "").ok);
        EXPECT_EQ(shown_widget_pages(back), shown);
    }
}

namespace {

// Page index `index` drawn by the editor's renderer with its annotations,
// 300 x 300 points at one pixel each.
std::vector<uint32_t> editor_pixels(Doc& doc, int index) {
    auto surface = gfx::Surface::MakeRaster(300, 300);
    surface->getCanvas()->clear(gfx::kColorWhite);
    pdfi::RenderOptions options;
    options.draw_annotations = true;
    pdfi::render_page(doc, index, surface->getCanvas(), options);
    std::vector<uint32_t> px(300 * 300);
    EXPECT_TRUE(surface->readPixels(px.data(), 300 * 4, 0, 0, 300, 300));
    return px;
}

// After the first page is duplicated, both pages draw as the first did when
// opened, in the editor and in each save (appended and rebuilt) read back.
void expect_duplicate_draws_as_opened(Doc& doc, const std::vector<uint32_t>& as_opened) {
    ASSERT_TRUE(pdfm::page_duplicate(doc, 0).ok);
    EXPECT_EQ(editor_pixels(doc, 0), as_opened);
    EXPECT_EQ(editor_pixels(doc, 1), as_opened);
    for (const int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        const pdfm::SaveResult saved = Doc::assemble_default(doc, mode);
        ASSERT_TRUE(saved.ok) << saved.message;
        Doc back;
        ASSERT_TRUE(Doc::open(back, saved.bytes, "").ok);
        EXPECT_EQ(editor_pixels(back, 0), as_opened);
        EXPECT_EQ(editor_pixels(back, 1), as_opened);
    }
}

}  // namespace

TEST(DuplicateAnnotations, TheEditorDrawsTheOriginalAndTheCopyAsThePageDrewWhenOpened) {
    // Every annotation of the page draws from an appearance stream of the
    // file, which the copies name as well; the text field and the check box
    // are split in two by the copy, their widgets put in their places.
    Doc doc;
    ASSERT_TRUE(Doc::open(doc, annotated_page(), "").ok);
    Doc bare;
    ASSERT_TRUE(Doc::open(bare, annotated_page(false), "").ok);
    const std::vector<uint32_t> as_opened = editor_pixels(doc, 0);
    ASSERT_NE(as_opened, editor_pixels(bare, 0));
    ASSERT_TRUE(pdfm::page_duplicate(doc, 0).ok);
    EXPECT_EQ(editor_pixels(doc, 0), as_opened);
    EXPECT_EQ(editor_pixels(doc, 1), as_opened);
}

TEST(DuplicateAnnotations, FieldsWithoutAppearancesDrawTheirValuesOnBothPagesBeforeTheSaveAsAfter) {
    // Each field is its own widget and has no appearance stream: the editor
    // draws it from its value. The copy splits it into a field and two
    // widgets of the session, which draw that value as the saved file's do.
    const struct Case {
        const char* name;
        std::string field;
    } cases[] = {
        {"text field", "/FT /Tx /V (Value shown)"},
        {"combo box", "/FT /Ch /Ff 131072 /Opt [(One) (Two shown)] /V (Two shown)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = [&](bool with_field) {
            return pdftest::raw_pdf({
                "<< /Type /Catalog /Pages 2 0 R >>",
                "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300]" +
                    std::string(with_field ? " /Annots [4 0 R]" : "") + " >>",
                "<< /Type /Annot /Subtype /Widget /T (f) " + c.field +
                    " /DA (/Helv 24 Tf 0 g) /Rect [20 100 280 140] >>",
            });
        };
        Doc doc;
        ASSERT_TRUE(Doc::open(doc, file(true), "").ok);
        Doc bare;
        ASSERT_TRUE(Doc::open(bare, file(false), "").ok);
        const std::vector<uint32_t> as_opened = editor_pixels(doc, 0);
        ASSERT_NE(as_opened, editor_pixels(bare, 0));
        expect_duplicate_draws_as_opened(doc, as_opened);
    }
}

TEST(DuplicateAnnotations, CopiedAppearancesDrawWithTheirOwnFonts) {
    // Two stamps whose appearances show the same text in two faces: the
    // copies of the two fonts are two objects, never one taken for the other.
    auto form = [](const std::string& font) {
        return pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 280 60] /Resources << /Font << /F " +
                                       font + " 0 R >> >>",
                                   "BT /F 40 Tf 2 10 Td (WWiiWW) Tj ET");
    };
    const std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R 5 0 R] >>",
        "<< /Type /Annot /Subtype /Stamp /Rect [10 200 290 260] /AP << /N 6 0 R >> >>",
        "<< /Type /Annot /Subtype /Stamp /Rect [10 100 290 160] /AP << /N 7 0 R >> >>",
        form("8"),
        form("9"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
    };
    Doc doc;
    ASSERT_TRUE(Doc::open(doc, pdftest::raw_pdf(objs), "").ok);
    const std::vector<uint32_t> as_opened = editor_pixels(doc, 0);
    ASSERT_TRUE(pdfm::page_duplicate(doc, 0).ok);
    EXPECT_EQ(editor_pixels(doc, 1), as_opened);
}

TEST(DuplicateAnnotations, TheCopysAnnotationsAndLinksReadAsTheOriginalsWhereTheFileHoldsTheirValues) {
    // A square whose rectangle and colour are objects of their own, a link
    // whose action and address are, and a link whose action names its page
    // through an object.
    const std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R 5 0 R 6 0 R] >>",
        "<< /Type /Annot /Subtype /Square /Rect 7 0 R /C 8 0 R /Contents (square) >>",
        "<< /Type /Annot /Subtype /Link /Rect [10 10 60 30] /A 9 0 R >>",
        "<< /Type /Annot /Subtype /Link /Rect [70 10 120 30] /A << /S /GoTo /D 11 0 R >> >>",
        "[20 40 120 140]",
        "[0 0 1]",
        "<< /S /URI /URI 10 0 R >>",
        "(https://example.org/a)",
        "[3 0 R /Fit]",
    };
    Doc doc;
    ASSERT_TRUE(Doc::open(doc, pdftest::raw_pdf(objs), "").ok);
    ASSERT_TRUE(pdfm::page_duplicate(doc, 0).ok);
    const int32_t original = doc.page_order[0], copy = doc.page_order[1];
    auto annotations = [&](int32_t row) {
        std::vector<std::string> out;
        for (const pdfm::AnnotRow& a : pdfm::page_annotations(doc, row))
            out.push_back(a.subtype + " " + pdfm::annot_detail::rect_numbers(a.rect) +
                          (a.has_color ? " " + pdfm::annot_detail::rgb_numbers(a.color) : ""));
        return out;
    };
    auto links = [&](int32_t row) {
        std::vector<std::string> out;
        for (const pdfl::LinkRow& l : pdfl::page_links(doc, row))
            out.push_back(std::to_string(l.action) + " " + std::to_string(l.page) + " " + l.uri + " " + l.summary);
        return out;
    };
    ASSERT_EQ(annotations(original), std::vector<std::string>{"/Square 20 40 120 140 0 0 1"});
    EXPECT_EQ(annotations(copy), annotations(original));
    ASSERT_EQ(links(original), (std::vector<std::string>{"1 -1 https://example.org/a https://example.org/a",
                                                         "0 0  Go to page 1"}));
    EXPECT_EQ(links(copy), links(original));
}

TEST(DuplicateAnnotations, WhatNamesAPageThatIsNoObjectShowsAlikeBeforeTheSaveAndAfter) {
    // The tree lists object 9, a number: a page that the save writes under a
    // new number. A field's widget and a bookmark name it: the widget shows
    // on the page listing it (and on its copy), the bookmark leads to the
    // page of object 9, the third once the first is copied (the save makes
    // it name that page's new number).
    const std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] >> /Outlines 6 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [5 0 R] >>",
        "null",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (f) /Rect [10 10 60 30] /P 9 0 R >>",
        "<< /Type /Outlines /First 7 0 R /Last 7 0 R /Count 1 >>",
        "<< /Title (missing) /Parent 6 0 R /Dest [9 0 R /Fit] >>",
        "null",
        "42",
    };
    Doc doc;
    ASSERT_TRUE(Doc::open(doc, pdftest::raw_pdf(objs), "").ok);
    ASSERT_EQ(doc.live_page_count(), 2);
    ASSERT_TRUE(pdfm::page_duplicate(doc, 0).ok);
    auto shown = [](Doc& d) {
        std::string out = pdfo::snapshot_json(pdfo::snapshot(d));
        for (const auto& [name, pages] : shown_widget_pages(d))
            for (int p : pages) out += " " + name + ":" + std::to_string(p);
        return out;
    };
    const std::string before = shown(doc);
    EXPECT_NE(before.find(" f:1"), std::string::npos) << before;
    EXPECT_NE(before.find("\"page\":2"), std::string::npos) << before;
    for (int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        pdfm::SaveResult r = Doc::assemble_default(doc, mode);
        ASSERT_TRUE(r.ok) << r.message;
        Doc back;
        ASSERT_TRUE(Doc::open(back, r.bytes, "").ok);
        EXPECT_EQ(shown(back), before);
    }
}

// A signature field keeps its one widget when its page is copied: readers
// take a signature field of two widgets for an unsigned one. A signed
// field's copy is a picture of it, a stamp, since a signature signs the file
// as it was; an unsigned field's copy is a field of its own.
TEST(DuplicateAnnotations, ASignatureFieldKeepsOneWidgetWhenItsPageIsCopied) {
    const std::string file = pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 6 0 R] /SigFlags 3 >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R 7 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Signed) /V 5 0 R /Rect [10 10 100 40] /P 3 0 R /F 132"
        " /AP << /N 8 0 R >> >>",
        "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange [0 10 20 10] "
        "/Contents <3082> >>",
        "<< /FT /Sig /T (Empty) /Kids [7 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [10 50 100 80] /P 3 0 R /F 4 >>",
        pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 90 30]", "0 0 1 rg 0 0 90 30 re f"),
    });
    Doc doc;
    ASSERT_TRUE(Doc::open(doc, file, "").ok);
    ASSERT_TRUE(pdfm::page_duplicate(doc, 0).ok);
    const std::map<std::string, std::vector<int>> shown = shown_widget_pages(doc);
    EXPECT_EQ(shown, (std::map<std::string, std::vector<int>>{{"Signed", {1}}, {"Empty", {1}}, {"Empty (copy)", {2}}}));
    for (int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        pdfm::SaveResult r = Doc::assemble_default(doc, mode);
        ASSERT_TRUE(r.ok) << r.message;
        Doc back;
        ASSERT_TRUE(Doc::open(back, r.bytes, "").ok);
        EXPECT_EQ(shown_widget_pages(back), shown);
        auto q = std::make_unique<QPDF>();
        q->setSuppressWarnings(true);
        q->processMemoryFile("saved", r.bytes.data(), r.bytes.size());
        std::vector<QPDFObjectHandle> pages = q->getAllPages();
        ASSERT_EQ(pages.size(), 2u);
        // The copy shows the signed widget's appearance as a stamp, no field,
        // and has an unsigned signature field of its own, which its page lists.
        QPDFObjectHandle copied = pages[1].getKey("/Annots");
        ASSERT_TRUE(copied.isArray());
        ASSERT_EQ(copied.getArrayNItems(), 2);
        QPDFObjectHandle stamp = copied.getArrayItem(0);
        QPDFObjectHandle own = copied.getArrayItem(1);
        EXPECT_EQ(own.getKey("/FT").unparse(), "/Sig");
        EXPECT_EQ(own.getKey("/T").getUTF8Value(), "Empty (copy)");
        EXPECT_FALSE(own.hasKey("/Parent"));
        EXPECT_EQ(q->getRoot().getKey("/AcroForm").getKey("/Fields").getArrayNItems(), 2);
        EXPECT_EQ(stamp.getKey("/Subtype").unparse(), "/Stamp");
        EXPECT_FALSE(stamp.hasKey("/FT"));
        EXPECT_FALSE(stamp.hasKey("/V"));
        EXPECT_EQ(stamp.getKey("/AP").getKey("/N").getObjGen(),
                  pages[0].getKey("/Annots").getArrayItem(0).getKey("/AP").getKey("/N").getObjGen());
        // The signed field is still its own widget, holding its signature.
        QPDFObjectHandle signed_field = q->getRoot().getKey("/AcroForm").getKey("/Fields").getArrayItem(0);
        EXPECT_FALSE(signed_field.hasKey("/Kids"));
        EXPECT_TRUE(signed_field.getKey("/V").isDictionary());
    }
}

TEST(DuplicateAnnotations, AButtonWhoseAppearanceStatesAreNoNamesDrawsAlikeOnBothPagesBeforeTheSaveAndAfter) {
    // The button's /N holds a bare word where a state name belongs, read
    // with invented keys, one of them naming a stream of the file: no entry
    // can be chosen, and the stored stream keeps the button from being drawn
    // from its value. The copy splits the field in two widgets of the
    // session, which draw as the original did and as the saved file's do.
    const struct Case {
        const char* name;
        std::string widget;
    } cases[] = {
        {"check box", "/FT /Btn"},
        {"check box with colours", "/FT /Btn /MK << /BG [1 1 0] /BC [0 0 1] >>"},
        {"push button", "/FT /Btn /Ff 65536 /MK << /BG [1 1 0] /BC [0 0 1] >>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = pdftest::raw_pdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R] >>",
            "<< /Type /Annot /Subtype /Widget " + c.widget + " /Rect [20 100 120 140] /AP << /N << f 5 0 R >> >> >>",
            pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 100 40]", "1 0 0 rg 0 0 100 40 re f"),
        });
        Doc doc;
        ASSERT_TRUE(Doc::open(doc, file, "").ok);
        const std::vector<uint32_t> as_opened = editor_pixels(doc, 0);
        expect_duplicate_draws_as_opened(doc, as_opened);
    }
}

namespace {

// A tagged page of two text fields that are their own widgets, each the
// object of an object reference of the structure tree: "a" (6) as the
// whole /K of its element 9, "b" (11) through the reference object 12 in
// its element 10's /K. The parent tree gives the page's marked content to
// element 8 and each field's /StructParent to its element.
std::string tagged_fields_page() {
    return pdftest::raw_pdf({
        // 1 catalog, 2 pages, 3 page, 4 font, 5 content
        "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 7 0 R /MarkInfo << /Marked true >> "
        "/AcroForm << /Fields [6 0 R 11 0 R] /DA (/Helv 10 Tf 0 g) /DR << /Font << /Helv 4 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 5 0 R /StructParents 0 "
        "/Resources << /Font << /Helv 4 0 R >> >> /Annots [6 0 R 11 0 R] >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        pdftest::stream_obj("", "/P << /MCID 0 >> BDC BT /Helv 12 Tf 20 275 Td (Tagged) Tj ET EMC"),
        // 6 field a, 7 structure tree root, 8 paragraph, 9 and 10 form elements
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /V (one) /Rect [20 200 160 220] /P 3 0 R "
        "/DA (/Helv 10 Tf 0 g) /StructParent 1 /F 4 >>",
        "<< /Type /StructTreeRoot /K [8 0 R 9 0 R 10 0 R] /ParentTree << /Nums [0 [8 0 R] 1 9 0 R 2 10 0 R] >> "
        "/ParentTreeNextKey 3 >>",
        "<< /Type /StructElem /S /P /P 7 0 R /Pg 3 0 R /K 0 >>",
        "<< /Type /StructElem /S /Form /P 7 0 R /Pg 3 0 R /K << /Type /OBJR /Obj 6 0 R /Pg 3 0 R >> >>",
        "<< /Type /StructElem /S /Form /P 7 0 R /Pg 3 0 R /K [12 0 R] >>",
        // 11 field b, 12 its object reference
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (b) /V (two) /Rect [20 150 160 170] /P 3 0 R "
        "/DA (/Helv 10 Tf 0 g) /StructParent 2 /F 4 >>",
        "<< /Type /OBJR /Obj 11 0 R /Pg 3 0 R >>",
    });
}

// Each object reference of a reading's structure tree, with the element
// holding it.
struct ObjectReference {
    QPDFObjGen element;
    QPDFObjectHandle objr;
};

void collect_object_references(QPDFObjectHandle element, QPDFObjectHandle kids, std::vector<ObjectReference>& out,
                               int depth = 0) {
    if (depth > 16) return;
    if (kids.isArray()) {
        for (QPDFObjectHandle k : kids.aitems()) collect_object_references(element, k, out, depth + 1);
        return;
    }
    if (!kids.isDictionary()) return;
    if (kids.getKey("/Type").isNameAndEquals("/OBJR")) {
        out.push_back({element.getObjGen(), kids});
        return;
    }
    collect_object_references(kids, kids.getKey("/K"), out, depth + 1);
}

// The parent tree's value for `key` (a flat /Nums).
QPDFObjectHandle parent_tree_value(QPDFObjectHandle root, long long key) {
    QPDFObjectHandle nums = root.getKey("/ParentTree").getKey("/Nums");
    for (int i = 0; nums.isArray() && i + 1 < nums.getArrayNItems(); i += 2)
        if (nums.getArrayItem(i).isInteger() && nums.getArrayItem(i).getIntValue() == key)
            return nums.getArrayItem(i + 1);
    return QPDFObjectHandle::newNull();
}

// Checks a reading of the file after its page was duplicated: each object
// reference names a widget its page lists, whose /StructParent the parent
// tree gives to the element holding the reference; the copies on the
// second page belong to no element. Answers the referenced objects.
std::set<QPDFObjGen> expect_references_on_their_pages(QPDF& q) {
    std::set<QPDFObjGen> named;
    QPDFObjectHandle root = q.getRoot().getKey("/StructTreeRoot");
    std::vector<ObjectReference> refs;
    collect_object_references(root, root.getKey("/K"), refs);
    EXPECT_EQ(refs.size(), 2u);
    const std::vector<QPDFObjectHandle> pages = q.getAllPages();
    if (pages.size() != 2) {
        ADD_FAILURE() << "pages: " << pages.size();
        return named;
    }
    for (ObjectReference r : refs) {
        QPDFObjectHandle obj = r.objr.getKey("/Obj");
        named.insert(obj.getObjGen());
        SCOPED_TRACE(obj.unparse());
        EXPECT_TRUE(obj.getKey("/Subtype").isNameAndEquals("/Widget"));
        QPDFObjectHandle pg = r.objr.getKey("/Pg");
        EXPECT_EQ(pg.getObjGen(), pages[0].getObjGen());
        bool listed = false;
        for (QPDFObjectHandle a : annots_of(pages[0])) listed = listed || a.getObjGen() == obj.getObjGen();
        EXPECT_TRUE(listed) << "the page does not list the referenced object";
        QPDFObjectHandle key = obj.getKey("/StructParent");
        EXPECT_TRUE(key.isInteger());
        if (key.isInteger()) EXPECT_EQ(parent_tree_value(root, key.getIntValue()).getObjGen(), r.element);
    }
    for (QPDFObjectHandle a : annots_of(pages[1])) EXPECT_FALSE(a.hasKey("/StructParent")) << a.unparse();
    return named;
}

}  // namespace

TEST(DuplicateAnnotations, TheStructureTreeNamesTheWidgetLeftOnTheOriginalPageOfASplitField) {
    Doc doc;
    ASSERT_TRUE(Doc::open(doc, tagged_fields_page(), "").ok);
    ASSERT_TRUE(pdfm::page_duplicate(doc, 0).ok);
    // The tag tree as the editor shows it names the widgets in the fields'
    // places, under the numbers the appended save keeps.
    std::set<std::string> shown;
    std::function<void(const std::vector<pdfa::TagNode>&)> walk = [&](const std::vector<pdfa::TagNode>& nodes) {
        for (const pdfa::TagNode& n : nodes) {
            if (n.kind == 2) shown.insert(n.object);
            walk(n.kids);
        }
    };
    walk(pdfa::read_tag_tree(doc).roots);
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_FALSE(shown.count("6 0") || shown.count("11 0"));
    for (int mode : {0, 2}) {
        SCOPED_TRACE(mode == 0 ? "appended" : "rebuilt");
        pdfm::SaveResult r = Doc::assemble_default(doc, mode);
        ASSERT_TRUE(r.ok) << r.message;
        Saved saved = reopen_saved(r.bytes);
        const std::set<QPDFObjGen> named = expect_references_on_their_pages(*saved.q);
        if (mode == 0) {
            std::set<std::string> ids;
            for (QPDFObjGen og : named) ids.insert(std::to_string(og.getObj()) + " " + std::to_string(og.getGen()));
            EXPECT_EQ(ids, shown);
        }
        if (pdftest::have_tool("qpdf")) {
            EXPECT_EQ(pdftest::qpdf_check(r.bytes), 0);
        }
        EXPECT_EQ(widget_pages(*saved.q), (std::map<std::string, std::multiset<int>>{{"a", {1, 2}}, {"b", {1, 2}}}));
    }
}
