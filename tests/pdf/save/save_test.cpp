/*
 * Saves edited PDF documents and reads the result back to see what was written. A test opens an
 * in-memory file as a Doc, changes it through history steps or page operations, assembles it to
 * bytes in a chosen mode, and reopens those bytes with qpdf or as a second Doc. The report's tier
 * tells how the bytes were made: 1 is the opened file verbatim, 2 is that file with a revision
 * appended, 3 is a full rebuild. For an edited document mode 1 appends where it can and otherwise
 * falls back to tier 3 with a note giving the reason, while mode 2 rebuilds.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "pdf/annot/links.h"
#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/outline/reader.h"
#include "pdf/pages/page_ops.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"
#include "pdf/save/save.h"
#include "pdf/security/security.h"

namespace {

using pdfm::Change;
using pdfm::Doc;
using pdfm::SaveOptions;
using pdfm::SaveResult;

// A failed open is recorded with EXPECT, since the ASSERT macros of gtest need a function
// returning void. The Doc is returned even then, so a test goes on with a document that is not
// properly open and may report further failures that follow from the first.
std::unique_ptr<Doc> open_doc(const std::string& bytes, const std::string& password = "") {
    auto doc = std::make_unique<Doc>();
    pdfm::OpenResult r = Doc::open(*doc, bytes, password);
    EXPECT_TRUE(r.ok) << r.message;
    return doc;
}

// Puts the whole list into one history step, so that a single undo takes back every change in it.
// The tests rely on this: one undo after add_square brings the document to its original state,
// although that step holds two changes.
void commit(Doc& doc, std::vector<Change> changes, const std::string& label = "Edit") {
    pdfm::Step step;
    step.label = label;
    step.changes = std::move(changes);
    Doc::history(doc).commit(doc, std::move(step));
}

// Makes a minted object part of the document's live state. The argument is the index mint_object
// returned, which is a place in doc.minted and not the PDF object number; that number is
// doc.minted[index].number.
Change show(int32_t minted) {
    Change c;
    c.kind = pdfm::show_minted;
    c.minted_index = minted;
    return c;
}

// Both arguments are indexes: row is a place in doc.rows, minted a place in doc.minted. The
// annotation needs a show change as well, which is why add_square commits the two together.
Change attach(int32_t row, int32_t minted) {
    Change c;
    c.kind = pdfm::page_annotation;
    c.annot_page = row;
    c.annot_minted = minted;
    return c;
}

// Mints a square annotation and attaches it to page row `row` in one step.
int32_t add_square(Doc& doc, int32_t row) {
    // Minting comes first because both changes need the index it returns. Callers use that same
    // index to find the object number the saved file must carry.
    int32_t m = Doc::mint_object(doc, "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] >>", "", false);
    commit(doc, {show(m), attach(row, m)}, "Add Square");
    return m;
}

// The page handles belong to the QPDF held next to them, so a caller keeps the whole struct for as
// long as it looks at a page. Holding the QPDF by pointer lets the struct be returned and assigned
// without moving the QPDF object itself.
struct Reopened {
    std::unique_ptr<QPDF> q = std::make_unique<QPDF>();
    std::vector<QPDFObjectHandle> pages;
};

// qpdf reads from the caller's buffer and does not copy it, so the bytes must outlive the returned
// struct. Pass a string that stays in scope, such as the bytes of a SaveResult, and not a
// temporary when the result is kept.
Reopened reopen(const std::string& bytes, const std::string& password = "") {
    Reopened r;
    r.q->setSuppressWarnings(true);
    r.q->processMemoryFile("saved", bytes.data(), bytes.size(), password.c_str());
    // Suppressing warnings stops them from being printed, but qpdf still records them, so this
    // check sees them. It comes before getAllPages and thus covers what qpdf reported while
    // reading the file structure, such as a cross-reference table it had to rebuild.
    EXPECT_FALSE(r.q->anyWarnings()) << "the saved file needed repair";
    r.pages = r.q->getAllPages();
    return r;
}

// Decodes the general-purpose filters, so two pages compare equal when their drawing operators
// agree, even if one file stores them compressed. Parts of a /Contents array are joined with
// nothing between them, and a page without contents gives an empty string.
std::string page_content(QPDFObjectHandle page) {
    QPDFObjectHandle c = page.getKey("/Contents");
    std::string out;
    auto add = [&](QPDFObjectHandle s) {
        std::shared_ptr<Buffer> b = s.getStreamData(qpdf_dl_generalized);
        out.append(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
    };
    if (c.isArray()) {
        for (auto& s : c.getArrayAsVector()) add(s);
    } else if (c.isStream()) {
        add(c);
    }
    return out;
}

// The extra resources are PDF dictionary text, as in "/ProcSet [/PDF /Text]", and not a list of
// names.
pdftest::Options pages(int n, bool inherit = false, const std::string& extra_resources = "") {
    pdftest::Options o;
    o.pages = n;
    o.inherit = inherit;
    o.extra_resources = extra_resources;
    return o;
}

// A string shorter than the prefix gives false: compare clamps the length to what is there and
// then finds the two unequal. The tests use this where a message ends in parser text that should
// not be pinned.
bool starts_with(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Rewrites a file so that qpdf packs its objects into object streams, which requires a
// cross-reference stream in place of a table. The output mode must be set before write, and the
// buffer can be fetched only after it. The QPDF is declared before the writer, since the writer
// refers to it and must go first.
std::string with_object_streams(const std::string& pdf) {
    QPDF q;
    q.processMemoryFile("in", pdf.data(), pdf.size());
    QPDFWriter w(q);
    w.setOutputMemory();
    w.setObjectStreamMode(qpdf_o_generate);
    w.write();
    auto b = w.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
}

TEST(SaveTier1, UntouchedDocumentIsTheFileAsOpened) {
    std::string src = pdftest::make_pdf(pages(3));
    auto doc = open_doc(src);
    // Without an edit the mode makes no difference under default options: the result is the input,
    // byte for byte.
    for (int mode : {0, 1, 2}) {
        SaveResult r = Doc::assemble_default(*doc, mode);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.bytes, src);
        EXPECT_EQ(r.report.tier, 1);
        // Comparing the whole line also pins what is left out: a tier 1 report has no part for the
        // cross-reference kind, the flattened tree, the outline or images.
        EXPECT_EQ(pdfm::format_save_report(r.report),
                  "tier=1 objects_appended=0 pages_reparented=0 pages_content=0 pages_resources=0 pages_annots=0 "
                  "pages_cropped=0 pages_rotated=0 pages_imported=0 objects_minted=0 objects_overridden=0");
    }
    // Options that ask for a rewrite skip the shortcut in mode 2 only.
    SaveOptions recompress;
    // The same options give tier 1 in mode 1 and tier 3 in mode 2, so a request to recompress does
    // not by itself move a mode 1 save off the verbatim file.
    recompress.streams = 1;
    EXPECT_EQ(Doc::assemble(*doc, 1, recompress).report.tier, 1);
    SaveResult r = Doc::assemble(*doc, 2, recompress);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.report.tier, 3);
    EXPECT_EQ(reopen(r.bytes).pages.size(), 3u);
    SaveOptions rewrite;
    rewrite.rewrite = true;
    r = Doc::assemble(*doc, 2, rewrite);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.report.notes.size(), 1u);
    EXPECT_TRUE(starts_with(r.report.notes[0], "CO-1571: rewrite requested on an untouched document"));
    // Undoing every step returns to the verbatim tier.
    add_square(*doc, 0);
    // One step makes the document differ from its file, so the append is used. The undo that
    // follows empties the difference again, and the saved bytes equal the source although the
    // history still holds a step that could be redone.
    EXPECT_EQ(Doc::assemble_default(*doc, 1).report.tier, 2);
    Doc::history(*doc).undo(*doc);
    EXPECT_EQ(Doc::assemble_default(*doc, 1).bytes, src);
}

TEST(SaveRefusals, ExactTexts) {
    Doc closed;
    SaveResult r = Doc::assemble_default(closed, 1);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "pdf save: refused before writing — the document is not open (no decoded bytes)");

    auto doc = open_doc(pdftest::make_pdf(pages(2)));
    add_square(*doc, 0);
    // The flag is set by hand on a sound file, so the refusal comes from the flag and not from
    // reading. The square is needed first: without an edit the verbatim tier would answer, as the
    // check after the undo shows.
    doc->damaged_encryption = true;
    r = Doc::assemble_default(*doc, 1);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message,
              "pdf save: refused before writing — the file's encryption dictionary is damaged, so its content "
              "cannot be decrypted reliably; this document is read-only");
    // The verbatim tier stays available to a read-only document.
    Doc::history(*doc).undo(*doc);
    EXPECT_TRUE(Doc::assemble_default(*doc, 1).ok);
    doc->damaged_encryption = false;

    // A live minted object whose text does not parse is never written.
    int32_t bad = Doc::mint_object(*doc, "<< /Type /Annot /Rect [1 2", "", false);
    commit(*doc, {show(bad)});
    r = Doc::assemble_default(*doc, 1);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(starts_with(r.message, "pdf save: refused before writing — minted object " +
                                           std::to_string(doc->minted[bad].number) + " does not parse: "))
        << r.message;
    // The broken object must leave the live state before the next check, or its refusal could come
    // in place of the one about pages. Dropping the redo list also discards the undone step.
    Doc::history(*doc).undo(*doc);
    Doc::history(*doc).drop_redo();

    // The square makes the document an edited one again, so the save goes past the verbatim tier
    // and reaches the check for pages. The page order is then emptied directly, without a history
    // step.
    add_square(*doc, 1);
    doc->page_order.clear();
    r = Doc::assemble_default(*doc, 1);
    EXPECT_EQ(r.message, "pdf save: refused before writing — the document has no pages");
}

TEST(SaveTier2, AppendsARevisionAfterTheOriginalBytes) {
    // The appended revision must use the kind of cross-reference section the file already has. The
    // loop runs the same edit on a file with a table and on one with a stream, and the report
    // names the kind.
    for (bool object_streams : {false, true}) {
        SCOPED_TRACE(object_streams ? "xref stream" : "xref table");
        std::string src = pdftest::make_pdf(pages(2));
        if (object_streams) src = with_object_streams(src);
        auto doc = open_doc(src);
        int32_t m = add_square(*doc, 1);
        SaveResult r = Doc::assemble_default(*doc, 1);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.report.tier, 2);
        EXPECT_EQ(r.report.xref_stream, object_streams);
        // The size is checked with ASSERT because the prefix comparison below takes a substring of
        // that length. An equal prefix proves that the revision left the original bytes as they
        // were.
        ASSERT_GT(r.bytes.size(), src.size());
        EXPECT_EQ(r.bytes.substr(0, src.size()), src);
        // One square on one page appends two objects: the annotation, counted under
        // objects_minted, and the page dictionary with its new /Annots. The count is 2 with a
        // table and with a stream, so the cross-reference stream object is not part of it.
        EXPECT_EQ(pdfm::format_save_report(r.report),
                  std::string("tier=2 ") + (object_streams ? "xref=stream" : "xref=table") +
                      " objects_appended=2 pages_reparented=0 pages_content=0 pages_resources=0 pages_annots=1 "
                      "pages_cropped=0 pages_rotated=0 pages_imported=0 objects_minted=1 objects_overridden=0");
        Reopened out = reopen(r.bytes);
        ASSERT_EQ(out.pages.size(), 2u);
        QPDFObjectHandle annots = out.pages[1].getKey("/Annots");
        ASSERT_TRUE(annots.isArray());
        ASSERT_EQ(annots.getArrayNItems(), 1);
        // A minted object keeps its number in the saved file, so the editor's own table can be
        // used to find it there.
        EXPECT_EQ(annots.getArrayItem(0).getObjectID(), doc->minted[m].number);
        EXPECT_EQ(annots.getArrayItem(0).getKey("/Subtype").getName(), "/Square");
        EXPECT_FALSE(out.pages[0].hasKey("/Annots"));
        EXPECT_EQ(page_content(out.pages[0]), page_content(QPDFObjectHandle(doc->rows[0].page)));
        // A second save of the same state gives the same bytes.
        EXPECT_EQ(Doc::assemble_default(*doc, 1).bytes, r.bytes);
    }
}

TEST(SaveTier2, ContentEditsResourcesAndMintedStreams) {
    std::string src = pdftest::make_pdf(pages(2, false, "/XObject << /Old 3 0 R >> /ProcSet [/PDF /Text]"));
    auto doc = open_doc(src);
    std::string error;
    // The content edit below takes an operator out of rows[0].content, which has to be parsed
    // before it can be read.
    ASSERT_TRUE(pdfm::parse_page(*doc, 0, &error)) << error;
    // A form XObject whose dictionary text carries a wrong /Length.
    int32_t form = Doc::mint_object(*doc, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 999 >>",
                                    "0 0 10 10 re f", true);
    Change res;
    res.kind = pdfm::page_resource;
    res.res_page = 0;
    res.res_category = pdfm::res_xobject;
    res.res_name = "/Fm0";
    res.res_minted = form;
    // The change names the new object twice: by its index in doc.minted and by the reference the
    // file will hold. A minted object has generation 0.
    res.res_ref = QPDFObjGen(doc->minted[form].number, 0);
    Change edit;
    edit.kind = pdfm::content_replace;
    edit.content_page = 0;
    edit.content_first = 0;
    // A replacement carries the operators it takes out as well as those it puts in. Here the first
    // operator of the page is removed and one Do takes its place.
    edit.content_removed = {doc->rows[0].content->ops[0]};
    std::string authored = "/Fm0 Do\n";
    edit.content_added = pdfc::parse_bytes(authored.data(), authored.size()).ops;
    // A second name for an existing object, and a new object under a name
    // the base dictionary already has.
    Change font;
    // This change points at object 3, which the file already has, so it sets no minted index. The
    // name holds a space, which must be written as #20: "/F 9" becomes /F#209 in the file and
    // reads back with the space.
    font.kind = pdfm::page_resource;
    font.res_page = 0;
    font.res_category = pdfm::res_font;
    font.res_name = "/F 9";
    font.res_ref = QPDFObjGen(3, 0);
    int32_t replacement = Doc::mint_object(*doc, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] >>", "", true);
    // Copying the first resource change keeps its page and category, so only the name and the
    // target differ. The base dictionary already has /Old, and the new entry must win over it.
    Change old_name = res;
    old_name.res_name = "/Old";
    old_name.res_minted = replacement;
    old_name.res_ref = QPDFObjGen(doc->minted[replacement].number, 0);
    // The two minted objects are shown before the changes that refer to them, and all six changes
    // form one step.
    commit(*doc, {show(form), show(replacement), res, font, old_name, edit}, "Insert");
    // The expected content is taken from the document after the commit, so the save is compared
    // with what the editor holds.
    std::string expected_content = pdfc::join_spans(*doc->rows[0].content);
    ASSERT_TRUE(starts_with(expected_content, "/Fm0 Do\n"));

    SaveResult r = Doc::assemble_default(*doc, 1);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.report.tier, 2);
    EXPECT_EQ(r.report.pages_content, 1);
    // The counter is for pages and not for changes: three resource changes on the first page count
    // as 1. The two minted objects are the form and the replacement for /Old.
    EXPECT_EQ(r.report.pages_resources, 1);
    EXPECT_EQ(r.report.objects_minted, 2);
    Reopened out = reopen(r.bytes);
    EXPECT_EQ(page_content(out.pages[0]), expected_content);
    EXPECT_EQ(page_content(out.pages[1]), page_content(QPDFObjectHandle(doc->rows[1].page)));
    QPDFObjectHandle resources = out.pages[0].getKey("/Resources");
    // Other categories stay, the touched one keeps its entries and gains the new one.
    EXPECT_TRUE(resources.getKey("/Font").getKey("/F1").isDictionary());
    EXPECT_EQ(resources.getKey("/XObject").getKey("/Old").getObjectID(), doc->minted[replacement].number);
    EXPECT_EQ(resources.getKey("/Font").getKey("/F 9").getObjGen(), QPDFObjGen(3, 0));
    EXPECT_EQ(resources.getKey("/Font").getKey("/F1").getObjGen(), QPDFObjGen(3, 0));
    QPDFObjectHandle fm = resources.getKey("/XObject").getKey("/Fm0");
    ASSERT_TRUE(fm.isStream());
    EXPECT_EQ(fm.getObjectID(), doc->minted[form].number);
    auto data = fm.getStreamData(qpdf_dl_generalized);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()), "0 0 10 10 re f");
    // The other page's (shared) resources are untouched.
    EXPECT_FALSE(out.pages[1].getKey("/Resources").getKey("/XObject").hasKey("/Fm0"));
    EXPECT_TRUE(out.pages[1].getKey("/Resources").getKey("/XObject").getKey("/Old").isDictionary());
    // The direct dictionary is written in the documented order.
    std::string appended = r.bytes.substr(src.size());
    size_t at = appended.find("/Resources << /ColorSpace");
    EXPECT_EQ(at, std::string::npos);
    // The base's untouched keys first (as qpdf writes their values), then the
    // touched categories: base entries first, then the session's in the
    // order they were added.
    at = appended.find("/Resources << /ProcSet [ /PDF /Text ] /Font << /F1 3 0 R /F#209 3 0 R >> /XObject << /Fm0 " +
                       std::to_string(doc->minted[form].number) + " 0 R /Old " +
                       std::to_string(doc->minted[replacement].number) + " 0 R >> >>");
    // The fonts come before the XObjects although the form was committed before the font, so the
    // order of categories does not follow the commits. Within /XObject the replaced /Old stands
    // after /Fm0: a base entry that is replaced takes its place among the session's entries.
    EXPECT_NE(at, std::string::npos) << appended;
}

TEST(SaveTier2, PageOperationsFlattenTheTree) {
    // Two pages under an intermediate node that carries their media box and
    // resources, and a third directly under the root.
    std::string content = pdftest::stream_obj("", "0 g 0 0 10 10 re f");
    // raw_pdf numbers the objects by their place in the list, starting at 1, so the references in
    // the text can be checked by counting. The pages are objects 4, 5 and 6, and node 3 stands
    // between the root and the first two.
    std::string src = pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 /MediaBox [0 0 300 400] /Resources << >> >>",
        "<< /Type /Page /Parent 3 0 R /Contents 7 0 R >>",
        "<< /Type /Page /Parent 3 0 R /Contents 7 0 R /Rotate 90 >>",
        "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /MediaBox [0 0 612 792] >>",
        content,
    });
    auto doc = open_doc(src);
    ASSERT_EQ(doc->page_order.size(), 3u);
    // Page operations take positions in the present order, not row numbers. Moving position 2 to
    // gap 0 turns the order 4, 5, 6 into 6, 4, 5. Deleting position 2 then removes object 5 and
    // leaves 6, 4.
    ASSERT_TRUE(pdfm::page_move_to_gap(*doc, {2}, 0).ok);
    ASSERT_TRUE(pdfm::page_delete(*doc, {2}).ok);
    SaveResult r = Doc::assemble_default(*doc, 1);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.report.tier, 2);
    EXPECT_TRUE(r.report.tree_flattened);
    // Only object 4 changes its parent, from node 3 to the root. Object 6 hung under the root
    // already, and the deleted page is not counted.
    EXPECT_EQ(r.report.pages_reparented, 1);
    EXPECT_NE(pdfm::format_save_report(r.report).find(" tree=flattened"), std::string::npos);
    Reopened out = reopen(r.bytes);
    ASSERT_EQ(out.pages.size(), 2u);
    EXPECT_EQ(out.pages[0].getObjectID(), 6);
    EXPECT_EQ(out.pages[1].getObjectID(), 4);
    // The reparented page keeps what it inherited.
    EXPECT_EQ(out.pages[1].getKey("/MediaBox").unparse(), "[ 0 0 300 400 ]");
    EXPECT_TRUE(out.pages[1].getKey("/Resources").isDictionary());

    // Added, rotated and cropped pages.
    ASSERT_TRUE(pdfm::page_add(*doc, 1, 200, 100).ok);
    ASSERT_TRUE(pdfm::page_rotate(*doc, {0}, 90).ok);
    // The crop margins are taken off the page's media box: [0 0 300 400] with 10 on each side
    // gives [10 10 290 390].
    ASSERT_TRUE(pdfm::crop_pages(*doc, {1}, 10, 10, 10, 10).ok);
    r = Doc::assemble_default(*doc, 1);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.report.pages_rotated, 1);
    EXPECT_EQ(r.report.pages_cropped, 1);
    out = reopen(r.bytes);
    ASSERT_EQ(out.pages.size(), 3u);
    EXPECT_EQ(out.pages[0].getKey("/Rotate").getIntValue(), 90);
    EXPECT_EQ(out.pages[1].getKey("/CropBox").unparse(), "[ 10 10 290 390 ]");
    EXPECT_EQ(out.pages[2].getKey("/MediaBox").unparse(), "[ 0 0 200 100 ]");
}

// The catalog is itself a page the tree lists: each save writes the page as
// an object of its own and leaves the catalog as stored, and the page's
// annotations name the page's object by /P, not the catalog's (the saves
// left them naming the catalog).
TEST(SaveTiers, APageThatIsTheCatalogIsNamedByItsAnnotations) {
    // Object 1 is the file's root and also the first entry of /Kids, so the two roles share one
    // object number. Two annotations on that page and one on the other carry a /P.
    const std::string src = pdftest::raw_pdf({
        "<< /Type /Page /Pages 2 0 R /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [3 0 R 4 0 R] >>",
        "<< /Type /Pages /Kids [1 0 R 5 0 R] /Count 2 >>",
        "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /P 1 0 R /Contents (note) >>",
        "<< /Type /Annot /Subtype /Square /Rect [40 40 80 80] /P 1 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [6 0 R] >>",
        "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /P 5 0 R >>",
    });
    for (int32_t mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        // The document is opened anew for each mode, since the rotation below changes it. The
        // rotation is there to make the save write something: on an untouched document the
        // verbatim file would come back. It is applied to the second page, so the page that
        // doubles as the catalog is not itself edited.
        auto doc = open_doc(src);
        ASSERT_EQ(doc->page_order.size(), 2u);
        ASSERT_TRUE(pdfm::page_rotate(*doc, {1}, 90).ok);
        const SaveResult r = Doc::assemble_default(*doc, mode);
        ASSERT_TRUE(r.ok) << r.message;
        Reopened out = reopen(r.bytes);
        ASSERT_EQ(out.pages.size(), 2u);
        size_t annots = 0;
        for (QPDFObjectHandle page : out.pages) {
            QPDFObjectHandle list = page.getKey("/Annots");
            ASSERT_TRUE(list.isArray());
            for (QPDFObjectHandle a : list.getArrayAsVector()) {
                ++annots;
                EXPECT_EQ(a.getKey("/P").getObjGen(), page.getObjGen()) << a.unparseResolved();
            }
        }
        // The count, two annotations on the first page and one on the second, makes sure the
        // comparison in the loop ran for all three and did not pass over a shortened list.
        EXPECT_EQ(annots, 3u);
    }
}

// The place (from 0) in a reopened file of the page a destination leads
// to, as a reader follows it: names through the name tree, then the /Dests
// dictionary; a dictionary by its /D. -1 for none.
int dest_page(Reopened& r, QPDFObjectHandle dest) {
    QPDFObjectHandle root = r.q->getRoot();
    // Each pass replaces the destination by what it points to, until something other than a
    // string, name or dictionary is left. The string "tree-dict" takes two: the name tree gives a
    // dictionary, its /D gives an array, and the third pass stops. The limit of four keeps a
    // destination that leads back to itself from looping for ever.
    for (int hop = 0; hop < 4; ++hop) {
        if (dest.isString()) {
            QPDFObjectHandle tree = root.getKey("/Names").isDictionary() ? root.getKey("/Names").getKey("/Dests")
                                                                         : QPDFObjectHandle::newNull();
            QPDFObjectHandle found;
            // A string that the tree does not hold, or a file without a tree, ends the search here
            // with -1.
            if (!tree.isDictionary() || !QPDFNameTreeObjectHelper(tree, *r.q).findObject(dest.getUTF8Value(), found))
                return -1;
            dest = found;
        } else if (dest.isName()) {
            dest = root.getKey("/Dests").isDictionary() ? root.getKey("/Dests").getKey(dest.getName())
                                                        : QPDFObjectHandle::newNull();
        } else if (dest.isDictionary()) {
            dest = dest.getKey("/D");
        } else {
            break;
        }
    }
    // The page must be an indirect reference. A null in its place, as the outline test below finds
    // for a bookmark without a page, therefore gives -1.
    if (!dest.isArray() || dest.getArrayNItems() < 1 || !dest.getArrayItem(0).isIndirect()) return -1;
    // Pages are matched by object number and generation. A destination that still named the
    // catalog's number would match no page once that page is written under another number, so it
    // shows up as -1.
    for (size_t i = 0; i < r.pages.size(); ++i)
        if (r.pages[i].getObjGen() == dest.getArrayItem(0).getObjGen()) return static_cast<int>(i);
    return -1;
}

// Every place a destination sits, each as a reader of a reopened file
// follows it: the bookmarks, the links of each page (/Dest or the go-to
// action's /D), the name tree, the /Dests dictionary and the open action.
std::vector<std::pair<std::string, int>> destinations_read(Reopened& r) {
    // The list keeps a fixed order, and a place that leads nowhere is entered with -1 and not left
    // out. Two lists can thus be compared as a whole, and a lost destination shows as a changed
    // number.
    std::vector<std::pair<std::string, int>> out;
    QPDFObjectHandle root = r.q->getRoot();
    QPDFObjectHandle outlines = root.getKey("/Outlines");
    // The walk follows /Next along the top level and does not go down into child bookmarks. The
    // last item has no /Next, which getKey returns as null, and that ends the loop.
    for (QPDFObjectHandle item = outlines.isDictionary() ? outlines.getKey("/First") : QPDFObjectHandle::newNull();
         item.isDictionary(); item = item.getKey("/Next"))
        out.emplace_back("bookmark " + item.getKey("/Title").getUTF8Value(), dest_page(r, item.getKey("/Dest")));
    for (size_t p = 0; p < r.pages.size(); ++p) {
        QPDFObjectHandle annots = r.pages[p].getKey("/Annots");
        if (!annots.isArray()) continue;
        for (QPDFObjectHandle a : annots.getArrayAsVector()) {
            if (!a.getKey("/Subtype").isNameAndEquals("/Link")) continue;
            const std::string name = "link " + a.getKey("/NM").getUTF8Value();
            // A link may carry its target as /Dest or in an action; /Dest is taken when both are
            // there. The action dictionary is passed as it is, since dest_page reads its /D.
            out.emplace_back(name, dest_page(r, a.hasKey("/Dest") ? a.getKey("/Dest") : a.getKey("/A")));
        }
    }
    for (const char* name : {"tree", "tree-dict"})
        out.emplace_back(std::string("named ") + name, dest_page(r, QPDFObjectHandle::newString(name)));
    out.emplace_back("named /Old", dest_page(r, QPDFObjectHandle::newName("/Old")));
    out.emplace_back("open action", dest_page(r, root.getKey("/OpenAction")));
    return out;
}

// The catalog that is a page of the tree, written by each save at a number of
// its own, is what every kind of destination names, directly, through an
// object of its own and through a name; the other page is named too. Each
// save leads each of them to the page the file led it to (they named the
// catalog, which is no page of the saved file), and the editor shows them
// there before the save as after it.
TEST(SaveTiers, DestinationsOfAPageThatIsTheCatalogLeadToItsNewNumber) {
    // The destinations come in several forms on purpose: arrays inside the item, arrays kept as
    // objects 11 and 12, an action of its own in object 16 that leads to object 11, and strings
    // looked up in the tree. Each form is reached by another path when the page's number changes.
    const std::string src = pdftest::raw_pdf({
        "<< /Type /Page /Pages 2 0 R /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [3 0 R 17 0 R]"
        " /Outlines 7 0 R /Names << /Dests 10 0 R >> /Dests << /Old [1 0 R /Fit] >> /OpenAction 12 0 R >>",
        "<< /Type /Pages /Kids [1 0 R 5 0 R] /Count 2 >>",
        "<< /Type /Annot /Subtype /Link /NM (self) /Rect [10 10 30 30] /Dest [1 0 R /Fit] >>",
        "<< /S /GoTo /D [1 0 R /FitH 50] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [13 0 R 14 0 R 15 0 R 6 0 R] >>",
        "<< /Type /Annot /Subtype /Link /NM (other) /Rect [90 90 99 99] /Dest [5 0 R /Fit] >>",
        "<< /Type /Outlines /First 8 0 R /Last 9 0 R /Count 2 >>",
        "<< /Title (one) /Parent 7 0 R /Next 9 0 R /Dest [1 0 R /XYZ 0 200 0] >>",
        "<< /Title (held) /Parent 7 0 R /Prev 8 0 R /Dest 11 0 R >>",
        "<< /Names [(tree) [1 0 R /FitH 100] (tree-dict) << /D [1 0 R /Fit] >>] >>",
        "[1 0 R /Fit]",
        "[1 0 R /XYZ null null 0]",
        "<< /Type /Annot /Subtype /Link /NM (named) /Rect [10 10 30 30] /Dest (tree) >>",
        "<< /Type /Annot /Subtype /Link /NM (direct-action) /Rect [10 40 30 60]"
        " /A << /S /GoTo /D [1 0 R /Fit] >> >>",
        "<< /Type /Annot /Subtype /Link /NM (action-object) /Rect [10 70 30 90] /A 16 0 R >>",
        "<< /S /GoTo /D 11 0 R >>",
        "<< /Type /Annot /Subtype /Link /NM (action) /Rect [40 40 80 80] /A 4 0 R >>",
    });
    // The links follow the order of the /Annots arrays: 3 and 17 on the first page, then 13, 14,
    // 15 and 6 on the second. Only "link other" names the second page, so a save that sent
    // everything to the first page would fail.
    const std::vector<std::pair<std::string, int>> expected = {
        {"bookmark one", 0},      {"bookmark held", 0},        {"link self", 0},
        {"link action", 0},       {"link named", 0},           {"link direct-action", 0},
        {"link action-object", 0}, {"link other", 1},          {"named tree", 0},
        {"named tree-dict", 0},   {"named /Old", 0},           {"open action", 0},
    };
    {
        // The expected list is first checked against the source file, so a later difference points
        // to the save and not to the list or the helpers.
        Reopened in = reopen(src);
        ASSERT_EQ(destinations_read(in), expected);  // as readers read the file
    }
    // What the editor shows: each bookmark's page, each link's page.
    auto shown = [](Doc& d) {
        // Gives the editor's view as one line: the top-level bookmarks with their pages, then the
        // links of each page in page order. Text is easy to compare before and after the save.
        std::string out;
        for (const pdfo::Node& n : pdfo::snapshot(d).roots) out += n.title + ":" + std::to_string(n.page) + " ";
        for (int32_t row : d.page_order)
            for (const pdfl::LinkRow& l : pdfl::page_links(d, row)) out += "link:" + std::to_string(l.page) + " ";
        return out;
    };
    for (int32_t mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        auto doc = open_doc(src);
        ASSERT_EQ(doc->page_order.size(), 2u);
        const std::string before = shown(*doc);
        // Two bookmarks are followed by six links, two from the first page and four from the
        // second. The last link is the one that leads to page 1.
        EXPECT_EQ(before, "one:0 held:0 link:0 link:0 link:0 link:0 link:0 link:1 ");
        ASSERT_TRUE(pdfm::page_rotate(*doc, {1}, 90).ok);
        const SaveResult r = Doc::assemble_default(*doc, mode);
        ASSERT_TRUE(r.ok) << r.message;
        Reopened out = reopen(r.bytes);
        ASSERT_EQ(out.pages.size(), 2u);
        // The page must have an object of its own, apart from the catalog. Without this the list
        // below could also match in a file where the two still share a number.
        EXPECT_NE(out.pages[0].getObjGen(), out.q->getRoot().getObjGen());
        EXPECT_EQ(destinations_read(out), expected);
        // The saved bytes are also opened by the editor's own reader, so both readings of the file
        // have to agree with the state before the save.
        auto back = open_doc(r.bytes);
        EXPECT_EQ(shown(*back), before);
    }
}

// When that page is deleted, what led to it goes, as it does for any page
// deleted: the bookmark keeps its title, the links stay without a
// destination, the names and the open action go.
TEST(SaveTiers, DestinationsOfADeletedPageThatIsTheCatalogGo) {
    const std::string src = pdftest::raw_pdf({
        "<< /Type /Page /Pages 2 0 R /Parent 2 0 R /MediaBox [0 0 200 200] /Outlines 4 0 R"
        " /Names << /Dests << /Names [(tree) [1 0 R /Fit]] >> >> /OpenAction [1 0 R /Fit] >>",
        "<< /Type /Pages /Kids [1 0 R 3 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [6 0 R] >>",
        "<< /Type /Outlines /First 5 0 R /Last 5 0 R /Count 1 >>",
        "<< /Title (one) /Parent 4 0 R /Dest [1 0 R /Fit] >>",
        "<< /Type /Annot /Subtype /Link /Rect [10 10 30 30] /A << /S /GoTo /D [1 0 R /Fit] >> >>",
    });
    for (int32_t mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        auto doc = open_doc(src);
        // The first page is the one that shares its object with the catalog. Deleting it must not
        // take the catalog away, which the following checks read for its outline, names and open
        // action.
        ASSERT_TRUE(pdfm::page_delete(*doc, {0}).ok);
        const SaveResult r = Doc::assemble_default(*doc, mode);
        ASSERT_TRUE(r.ok) << r.message;
        Reopened out = reopen(r.bytes);
        ASSERT_EQ(out.pages.size(), 1u);
        QPDFObjectHandle root = out.q->getRoot();
        QPDFObjectHandle item = root.getKey("/Outlines").getKey("/First");
        EXPECT_EQ(item.getKey("/Title").getUTF8Value(), "one");
        EXPECT_FALSE(item.hasKey("/Dest"));
        QPDFObjectHandle link = out.pages[0].getKey("/Annots").getArrayItem(0);
        EXPECT_TRUE(link.isDictionary());
        // The whole action is gone from the link, not just its /D, while the annotation itself
        // stays in the page's list.
        EXPECT_FALSE(link.hasKey("/A"));
        // A result of -1 covers a name that has been removed as well as one that is still there
        // but leads to no page.
        EXPECT_EQ(dest_page(out, QPDFObjectHandle::newString("tree")), -1);
        EXPECT_FALSE(root.hasKey("/OpenAction"));
    }
}

// A root node with a crop box and a rotation lends neither to the pages a
// flattened tree puts under it that did not inherit them: an added page, a page
// whose /Parent names another object, a page whose crop was taken off. Each
// shows in both saves the box and the rotation the document showed.
TEST(SaveTier2, AFlattenedTreeLendsTheRootsValuesToNoPageThatLackedThem) {
    std::string content = pdftest::stream_obj("", "0 g 0 0 10 10 re f");
    // The first and third pages inherit the root's crop box and rotation. The second names the
    // catalog as its /Parent, so the root's values do not reach it although the root lists it.
    std::string src = pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /CropBox [10 10 50 50] /Rotate 90 >>",
        "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /MediaBox [0 0 300 400] >>",
        "<< /Type /Page /Parent 1 0 R /Contents 6 0 R /MediaBox [0 0 200 200] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /MediaBox [0 0 100 100] >>",
        content,
    });
    auto doc = open_doc(src);
    ASSERT_EQ(doc->page_order.size(), 3u);
    // Starting from objects 3, 4, 5, the page added after position 2 comes last, and moving
    // position 1 to 0 gives 4, 3, 5 and the new page. The crop must come off before the move,
    // while object 5 is addressed in the order of the file.
    ASSERT_TRUE(pdfm::crop_pages(*doc, {2}, 0, 0, 0, 0).ok);  // takes the crop off
    ASSERT_TRUE(pdfm::page_add(*doc, 2, 200, 100).ok);
    ASSERT_TRUE(pdfm::page_move(*doc, 1, 0).ok);
    struct Shown {
        int32_t rotation;
        pdfm::Box box;
    };
    auto shown = [](const Doc& d) {
        std::vector<Shown> out;
        for (int32_t r : d.page_order) {
            const pdfm::PageRow& row = d.rows[static_cast<size_t>(r)];
            // This is the box the document shows: the crop box where the page has one and it is in
            // use, otherwise the media box.
            if (!row.deleted) out.push_back({row.rotation, row.has_crop && row.crop_in_use ? row.crop_box : row.media_box});
        }
        return out;
    };
    // The expected values are taken from the edited document before any save and then compared
    // with each saved file opened again. A root value leaking into a page shows up as a changed
    // rotation or box.
    const std::vector<Shown> expected = shown(*doc);
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_EQ(expected[0].rotation, 0);  // the page under the catalog inherits nothing
    EXPECT_EQ(expected[3].rotation, 0);  // the added page
    for (int32_t mode : {0, 2}) {
        SaveResult r = Doc::assemble_default(*doc, mode);
        ASSERT_TRUE(r.ok) << r.message;
        auto back = open_doc(r.bytes);
        const std::vector<Shown> got = shown(*back);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].rotation, expected[i].rotation) << "mode " << mode << ", page " << i;
            EXPECT_EQ(got[i].box.x0, expected[i].box.x0) << "mode " << mode << ", page " << i;
            EXPECT_EQ(got[i].box.y0, expected[i].box.y0) << "mode " << mode << ", page " << i;
            EXPECT_EQ(got[i].box.x1, expected[i].box.x1) << "mode " << mode << ", page " << i;
            EXPECT_EQ(got[i].box.y1, expected[i].box.y1) << "mode " << mode << ", page " << i;
        }
    }
}

// A page whose file states no media box a reader can use (none at all, or
// one with no area) is saved with the one the editor shows, whichever page
// an edit touched: Ghostscript then finds a box for every page.
TEST(SaveTiers, APageWithoutAUsableMediaBoxIsWrittenWithTheOneShown) {
    const std::string content = pdftest::stream_obj("", "0 g 0 0 10 10 re f");
    const std::string src = pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /MediaBox [0 0 0 0] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /MediaBox [0 0 300 400] >>",
        content,
    });
    auto gs_says = [](const std::string& bytes) {
        // The temporary file has to exist while Ghostscript runs, so it is held in a local that
        // lives until the output has been collected. The nullpage device interprets the pages
        // without drawing them, and both output streams are joined because a message may come on
        // either.
        pdftest::TempFile f(bytes);
        const pdftest::ToolRun r = pdftest::run_capture(
            {"gs", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage", "-q", f.path()});
        return r.out + r.err;
    };
    const bool gs = pdftest::have_tool("gs");
    // The source must cause the complaint to begin with, or its absence after the save would prove
    // nothing. Where Ghostscript is not installed these checks are skipped and the qpdf ones still
    // run.
    if (gs) { EXPECT_NE(gs_says(src).find("no /MediaBox"), std::string::npos); }
    for (int32_t mode : {0, 2}) {
        SCOPED_TRACE(mode);
        auto doc = open_doc(src);
        // The edit goes to the third page, whose box is good. The first two are not touched by it
        // and must still be written with the box the editor shows for them.
        ASSERT_TRUE(pdfm::page_rotate(*doc, {2}, 90).ok);
        SaveResult r = Doc::assemble_default(*doc, mode);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(pdftest::qpdf_check(r.bytes), 0);
        auto q = std::make_unique<QPDF>();
        q->setSuppressWarnings(true);
        q->processMemoryFile("saved", r.bytes.data(), r.bytes.size());
        std::vector<QPDFObjectHandle> pages = q->getAllPages();
        ASSERT_EQ(pages.size(), 3u);
        EXPECT_EQ(pages[0].getKey("/MediaBox").unparse(), "[ 0 0 612 792 ]");
        EXPECT_EQ(pages[1].getKey("/MediaBox").unparse(), "[ 0 0 612 792 ]");
        EXPECT_EQ(pages[2].getKey("/MediaBox").unparse(), "[ 0 0 300 400 ]");
        if (gs) { EXPECT_EQ(gs_says(r.bytes).find("MediaBox"), std::string::npos) << gs_says(r.bytes); }
    }
}

// A page's nearest /Resources is its whole set: one of its own, even empty,
// replaces what the levels above hold. Both opens read it so, and a page tree
// change, saved either way, reads back with the names the document showed (a
// page whose /Parent names itself inherits nothing, and is written under the
// root with resources of its own).
TEST(SaveTier2, APagesNearestResourcesReplaceWhatTheTreeAboveHolds) {
    // Each case swaps the page's own keys under the same root, which holds /G0 and /Im0. Only the
    // last case has no resources of its own and a real parent, so it alone sees the root's names.
    struct Case {
        const char* name;
        const char* page;  // the page dictionary's own keys
        std::set<std::string> names;
    } cases[] = {
        {"parent is itself", "/Parent 3 0 R", {}},
        {"own empty resources", "/Parent 2 0 R /Resources << >>", {}},
        {"own fonts only", "/Parent 2 0 R /Resources << /Font << /F1 6 0 R >> >>", {"/F1"}},
        {"nothing of its own", "/Parent 2 0 R", {"/G0", "/Im0"}},
    };
    // Gathers the names of three categories into one set, so the order in which they were read
    // does not matter. The set reflects the resource tables and not the content: the page draws
    // with /G0 and /Im0 in the cases expecting an empty set too.
    auto names = [](const pdfm::PageRow& row) {
        std::set<std::string> out;
        for (const pdfm::NameTable* t : {&row.names.extgstate, &row.names.font, &row.names.xobject})
            for (const auto& [name, entry] : *t) out.insert(name);
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string src = pdftest::raw_pdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 400] /Resources << /ExtGState << /G0 5 0 R >> "
            "/XObject << /Im0 7 0 R >> >> >>",
            std::string("<< /Type /Page ") + c.page + " /Contents 4 0 R >>",
            pdftest::stream_obj("", "/G0 gs /Im0 Do 0 g 0 0 10 10 re f"),
            "<< /Type /ExtGState /ca 0.5 >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            pdftest::stream_obj("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                "/BitsPerComponent 8",
                                "\x80"),
        });
        // The deferred open is checked apart from the full one, so the two have to reach the same
        // set of names for the page.
        Doc lazy;
        ASSERT_TRUE(Doc::open_deferred(lazy, src, "").ok);
        ASSERT_EQ(lazy.rows.size(), 1u);
        EXPECT_EQ(names(lazy.rows[0]), c.names) << "deferred open";
        auto doc = open_doc(src);
        ASSERT_EQ(doc->rows.size(), 1u);
        EXPECT_EQ(names(doc->rows[0]), c.names) << "open";
        // Duplicating the page changes the page tree, so the page has to be written anew under the
        // root. Both copies must then keep the names of the case: an empty set left unwritten
        // would pick up the root's /G0 and /Im0.
        ASSERT_TRUE(pdfm::page_duplicate(*doc, 0).ok);
        for (int32_t mode : {0, 2}) {
            SaveResult r = Doc::assemble_default(*doc, mode);
            ASSERT_TRUE(r.ok) << r.message;
            auto back = open_doc(r.bytes);
            ASSERT_EQ(back->page_order.size(), 2u);
            for (int32_t row : back->page_order)
                EXPECT_EQ(names(back->rows[static_cast<size_t>(row)]), c.names) << "mode " << mode << ", row " << row;
        }
    }
}

TEST(SaveTier2, OverridesAndTheCatalogReparseCheck) {
    std::string src = pdftest::make_pdf(pages(1));
    auto doc = open_doc(src);
    // The object number is read from the open document, so the override reaches the catalog
    // wherever the file keeps it.
    QPDFObjGen cat = doc->qpdf->getRoot().getObjGen();
    Change ov;
    ov.kind = pdfm::object_override;
    ov.override_ref = cat;
    ov.override_new_text = "<< /Type /Catalog /Pages 2 0 R /Lang (en-GB) >>";
    commit(*doc, {ov});
    SaveResult r = Doc::assemble_default(*doc, 1);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.report.tier, 2);
    EXPECT_EQ(r.report.objects_overridden, 1);
    EXPECT_EQ(reopen(r.bytes).q->getRoot().getKey("/Lang").getUTF8Value(), "en-GB");

    // A replacement that does not parse: the append refuses, the rebuild
    // keeps the stored catalog.
    ov.override_had_previous = true;
    ov.override_prev_text = ov.override_new_text;
    // The text ends inside a string. The save still succeeds, but by another way: the append gives
    // up, the rebuild takes over, and the reason becomes the first note.
    ov.override_new_text = "<< /Type /Catalog /Pages 2 0 R /Lang (en";
    commit(*doc, {ov});
    r = Doc::assemble_default(*doc, 1);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.report.tier, 3);
    ASSERT_FALSE(r.report.notes.empty());
    EXPECT_TRUE(starts_with(r.report.notes[0],
                            "incremental fell back to full: tier 2: the re-authored catalog does not re-parse: "))
        << r.report.notes[0];
    // The rebuilt file holds the catalog as it was stored, without /Lang. The earlier override
    // that set en-GB is not brought back either, since the broken text has replaced it.
    EXPECT_FALSE(reopen(r.bytes).q->getRoot().hasKey("/Lang"));

    ov.override_prev_text = ov.override_new_text;
    // An array parses without trouble, so this reaches the check on the kind of object, which
    // comes after the one on parsing. The note holds no parser text and can be compared in full.
    ov.override_new_text = "[1 2 3]";
    commit(*doc, {ov});
    r = Doc::assemble_default(*doc, 1);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.report.notes[0],
              "incremental fell back to full: tier 2: the re-authored catalog is not a dictionary");
}

TEST(SaveTier3, AnOverrideOfAnObjectKeptInAnObjectStreamIsWritten) {
    // The file keeps its objects in object streams; the marker, the last
    // item of the catalog's /Zextra, lands in a stream that holds neither
    // the catalog nor a page (reading the pages does not read it).
    QPDF q;
    std::string items;
    // The list names objects 4 to 204, which is 201 references. The loop below makes 200 fillers,
    // 4 to 203, and the marker follows as object 204.
    for (int i = 4; i <= 204; ++i) items += std::to_string(i) + " 0 R ";
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /Zextra [" + items + "] >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"};
    for (int i = 4; i < 204; ++i) objects.push_back("<< /Filler " + std::to_string(i) + " >>");
    objects.push_back("<< /Marker (old) >>");
    const std::string plain = pdftest::raw_pdf(objects);
    q.processMemoryFile("plain", plain.data(), plain.size());
    QPDFWriter w(q);
    w.setOutputMemory();
    w.setObjectStreamMode(qpdf_o_generate);
    w.write();
    std::shared_ptr<Buffer> buffer = w.getBufferSharedPointer();
    const std::string packed(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
    for (int32_t mode : {1, 2}) {
        auto doc = open_doc(packed);
        Change ov;
        ov.kind = pdfm::object_override;
        // The marker is found through the last item of /Zextra and not by its number 204, because
        // qpdf numbers objects anew when it writes. The same path is used in the saved file.
        QPDFObjectHandle items = doc->qpdf->getRoot().getKey("/Zextra");
        ov.override_ref = items.getArrayItem(items.getArrayNItems() - 1).getObjGen();
        ov.override_new_text = "<< /Marker (new) >>";
        commit(*doc, {ov});
        // Mode 1 would append this edit, so the redaction flag is set to force the rebuild. Mode 2
        // rebuilds without it.
        doc->redacted = mode == 1;  // the full rebuild in both forms
        SaveResult r = Doc::assemble_default(*doc, mode);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.report.tier, 3);
        Reopened out = reopen(r.bytes);
        QPDFObjectHandle saved = out.q->getRoot().getKey("/Zextra");
        EXPECT_EQ(saved.getArrayItem(saved.getArrayNItems() - 1).getKey("/Marker").getUTF8Value(), "new")
            << "mode " << mode;
    }
}

TEST(SaveTier3, ForcedRebuildsCarryTheirNotes) {
    // A redaction always rebuilds.
    {
        auto doc = open_doc(pdftest::make_pdf(pages(2)));
        add_square(*doc, 0);
        // The flag is set directly, with an ordinary square as the edit, so the rebuild is due to
        // the flag alone. The same edit without it gives tier 2.
        doc->redacted = true;
        SaveResult r = Doc::assemble_default(*doc, 1);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.report.tier, 3);
        ASSERT_FALSE(r.report.notes.empty());
        EXPECT_EQ(r.report.notes[0],
                  "redaction forced the full rewrite: an incremental update would keep the un-redacted content "
                  "stream in the file");
        Reopened out = reopen(r.bytes);
        ASSERT_EQ(out.pages.size(), 2u);
        EXPECT_EQ(out.pages[0].getKey("/Annots").getArrayNItems(), 1);
    }
    // The flag outlives the undo of the redaction: even the file as opened
    // is rebuilt (it still holds what was redacted), in every mode.
    {
        std::string src = pdftest::make_pdf(pages(2));
        auto doc = open_doc(src);
        add_square(*doc, 0);
        doc->redacted = true;
        Doc::history(*doc).undo(*doc);
        // This confirms that the undo brought back the original state, in which a document without
        // the flag would get its file verbatim.
        ASSERT_TRUE(Doc::at_original_state(*doc));
        for (int mode : {0, 1, 2}) {
            SCOPED_TRACE(mode);
            SaveResult r = Doc::assemble_default(*doc, mode);
            ASSERT_TRUE(r.ok) << r.message;
            EXPECT_EQ(r.report.tier, 3);
            // Returning the source would hand out the content the redaction was meant to remove,
            // so the bytes must differ even though nothing is left of the edits.
            EXPECT_NE(r.bytes, src);
            ASSERT_EQ(r.report.notes.size(), 1u);
            EXPECT_TRUE(starts_with(r.report.notes[0], "redaction forced the full rewrite: "));
            Reopened out = reopen(r.bytes);
            ASSERT_EQ(out.pages.size(), 2u);
            EXPECT_FALSE(out.pages[0].hasKey("/Annots"));
        }
    }
    // A damaged file (rebuilt cross-reference table) is not appended to.
    {
        auto doc = open_doc(pdftest::break_xref(pdftest::make_pdf(pages(2))));
        ASSERT_TRUE(doc->repaired());
        add_square(*doc, 1);
        SaveResult r = Doc::assemble_default(*doc, 1);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.report.tier, 3);
        EXPECT_TRUE(starts_with(r.report.notes.at(0), "incremental refused: the file needed repair"));
        EXPECT_EQ(reopen(r.bytes).pages.size(), 2u);
    }
    // A trailer without /Size: the rebuild must still write one.
    {
        std::string src = pdftest::make_pdf(pages(1));
        // The last /Size in the file is the trailer's. The replacement has the same length, so the
        // recorded offsets stay right and nothing but the key is lost.
        size_t at = src.rfind("/Size");
        src.replace(at, 5, "/Siqe");
        auto doc = open_doc(src);
        add_square(*doc, 0);
        SaveResult r = Doc::assemble_default(*doc, 1);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.report.tier, 3);
        EXPECT_TRUE(reopen(r.bytes).q->getTrailer().getKey("/Size").isInteger());
    }
    // No startxref in the tail.
    {
        std::string src = pdftest::make_pdf(pages(1));
        // Cutting the file at its last startxref leaves the objects and the trailer but no pointer
        // to the table. The note names the missing pointer and not the repair, unlike the damaged
        // file above.
        src = src.substr(0, src.rfind("startxref"));
        auto doc = open_doc(src);
        add_square(*doc, 0);
        SaveResult r = Doc::assemble_default(*doc, 1);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.report.tier, 3);
        EXPECT_EQ(r.report.notes.at(0), "incremental refused: no parseable startxref in the file tail");
    }
}

TEST(SaveTier3, NamesHoldingANumberSignReadBackAsThemselves) {
    // "/Im#2341" is the name "Im#41": written back with a bare "#", it read
    // as "ImA", another resource of the same page (the save then refused),
    // and a stamp's /Name warned on reading.
    const std::string src = pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Annots [7 0 R] "
        "/Resources << /XObject << /Im#2341 5 0 R /Im#41 6 0 R >> >> >>",
        pdftest::stream_obj("", "q 10 0 0 10 0 0 cm /Im#2341 Do Q q 10 0 0 10 20 0 cm /Im#41 Do Q"),
        pdftest::stream_obj("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                            "/BitsPerComponent 8",
                            std::string(1, '\x00')),
        pdftest::stream_obj("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                            "/BitsPerComponent 8",
                            std::string(1, '\x80')),
        "<< /Type /Annot /Subtype /Stamp /Rect [50 50 90 90] /Name /#23rb#20x "
        "/VxmTest [/a#23b << /k#23 /v#23 >> /plain] >>",
    });
    // Written as objects and into object streams.
    for (int streams : {0, 2}) {
        SCOPED_TRACE(streams);
        auto doc = open_doc(src);
        ASSERT_TRUE(pdfm::page_rotate(*doc, {0}, 90).ok);
        SaveOptions options;
        options.objectStreams = streams;
        SaveResult r = Doc::assemble(*doc, 2, options);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.report.tier, 3);
        Reopened out = reopen(r.bytes);
        ASSERT_EQ(out.pages.size(), 1u);
        QPDFObjectHandle xobjects = out.pages[0].getKey("/Resources").getKey("/XObject");
        // The keys are compared decoded, so two entries show that the names were kept apart. Had
        // the number sign been written bare, both would read as "/ImA" and one image would be
        // lost.
        EXPECT_EQ(xobjects.getKeys(), (std::set<std::string>{"/Im#41", "/ImA"}));
        QPDFObjectHandle stamp = out.pages[0].getKey("/Annots").getArrayItem(0);
        EXPECT_EQ(stamp.getKey("/Name").getName(), "/#rb x");
        QPDFObjectHandle items = stamp.getKey("/VxmTest");
        ASSERT_EQ(items.getArrayNItems(), 3);
        EXPECT_EQ(items.getArrayItem(0).getName(), "/a#b");
        // Names are checked at different depths: inside an array, and as key and value of a
        // dictionary within it. The escape must be applied on the way down, not just to the top
        // level of an object.
        EXPECT_EQ(items.getArrayItem(1).getKey("/k#").getName(), "/v#");
        EXPECT_EQ(items.getArrayItem(2).getName(), "/plain");
        // The document's own objects are as opened.
        EXPECT_TRUE(doc->rows[0].page.getKey("/Resources").getKey("/XObject").hasKey("/Im#41"));
    }
}

TEST(SaveTier3, EncryptionIsKeptOrChanged) {
    pdftest::Options o;
    o.pages = 2;
    o.encrypted = true;
    o.encryption.user = "user";
    o.encryption.owner = "owner";
    // The loop covers three encryption revisions, and in each of them an edit in mode 1 ends in a
    // rebuild. The first note tells why the append was not used.
    for (int revision : {6, 4, 3}) {
        SCOPED_TRACE(revision);
        o.encryption.revision = revision;
        auto doc = open_doc(pdftest::make_pdf(o), "user");
        add_square(*doc, 0);
        SaveResult r = Doc::assemble_default(*doc, 1);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.report.tier, 3);
        EXPECT_EQ(r.report.notes.at(0),
                  "incremental refused: encrypted file: incremental append would need the file's encryption keys "
                  "(P3 uses the full rebuild instead)");
        // The file keeps its encryption and both passwords.
        Reopened out = reopen(r.bytes, "user");
        EXPECT_TRUE(out.q->isEncrypted());
        EXPECT_EQ(page_content(out.pages[1]), page_content(QPDFObjectHandle(doc->rows[1].page)));
        // The file was opened with the user password alone, yet the owner password still matches
        // after the save, so the rebuild carries over both.
        EXPECT_TRUE(reopen(r.bytes, "owner").q->ownerPasswordMatched());
    }
    o.encryption.revision = 6;
    std::string src = pdftest::make_pdf(o);
    {
        auto doc = open_doc(src, "owner");
        pdfm::SecurityRequest req;
        req.encrypt = true;
        req.ownerPassword = "new-owner";
        req.allowCopy = false;
        ASSERT_TRUE(pdfm::set_security(*doc, req).ok);
        SaveResult r = Doc::assemble_default(*doc, 1);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.report.tier, 3);
        // The first note gives the reason for the rebuild, the second what was applied. The
        // document was encrypted already, but the reason named is the requested change, which thus
        // goes before the plain refusal for encrypted files.
        ASSERT_EQ(r.report.notes.size(), 2u);
        EXPECT_EQ(r.report.notes[0],
                  "incremental refused: security change: written by the full rebuild (an encryption change has no "
                  "incremental expression)");
        EXPECT_EQ(r.report.notes[1], "CO-763: AES-256 R6 encryption applied (no open password)");
        Reopened out = reopen(r.bytes);
        int R = 0, P = 0;
        ASSERT_TRUE(out.q->isEncrypted(R, P));
        EXPECT_EQ(R, 6);
        // The request turned copying off and left the other permissions at their defaults, so
        // extraction is refused while high-resolution printing is still allowed.
        EXPECT_FALSE(out.q->allowExtractAll());
        EXPECT_TRUE(out.q->allowPrintHighRes());

        // A request left at its defaults does not ask for encryption, which here means removing
        // it. It takes the place of the earlier request, although that one had been saved once
        // already.
        pdfm::SecurityRequest remove;
        ASSERT_TRUE(pdfm::set_security(*doc, remove).ok);
        r = Doc::assemble_default(*doc, 2);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.report.notes.back(), "CO-763: encryption removed");
        EXPECT_FALSE(reopen(r.bytes).q->isEncrypted());
    }
}

TEST(SaveTiers, EachTierReopensToTheSamePages) {
    std::string src = pdftest::make_pdf(pages(4, true));
    auto doc = open_doc(src);
    add_square(*doc, 2);
    // The options ask for object streams, but in mode 1 the edited document is still appended to
    // and gives tier 2. With mode 2 the same options lead to the rebuild.
    SaveOptions generate;
    generate.objectStreams = 2;
    generate.streams = 2;
    for (int mode : {1, 2}) {
        SaveResult r = Doc::assemble(*doc, mode, generate);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.report.tier, mode == 1 ? 2 : 3);
        Reopened out = reopen(r.bytes);
        ASSERT_EQ(out.pages.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(page_content(out.pages[i]), page_content(QPDFObjectHandle(doc->rows[i].page))) << i;
            // The pages take their media box from the tree. The helper follows the parents, unlike
            // getKey, so the check holds whether the save left the box on a parent or put it on
            // the page.
            EXPECT_EQ(QPDFPageObjectHelper(out.pages[i]).getMediaBox(true).unparse(), "[ 0 0 612 792 ]");
        }
        EXPECT_EQ(out.pages[2].getKey("/Annots").getArrayItem(0).getKey("/Subtype").getName(), "/Square");
    }
    // Saving changes neither the document nor its history.
    EXPECT_EQ(Doc::history(*doc).cursor, 1);
    EXPECT_TRUE(Doc::is_dirty(*doc));
}

TEST(SaveOutline, EditedOutlineIsWrittenAnew) {
    std::string src = pdftest::make_pdf(pages(2));
    auto doc = open_doc(src);
    pdfo::Outline after;
    after.loaded = true;
    after.edited = true;
    pdfo::Item a;
    a.added = true;
    a.title = "Intro";
    a.row = 1;
    a.has_x = true;
    a.x = 72;
    a.has_y = true;
    a.y = 700.5;
    // The copy is made before the first item gets its child and its closed state. Made later, it
    // would list itself as its own child. Items refer to one another by their index in
    // after.items, so parent 0 is "Intro" and kid 1 is this one.
    pdfo::Item b = a;
    b.title = "Détails";
    // Row -1 stands for a bookmark without a page. It is still written with a destination, whose
    // page entry is null.
    b.row = -1;
    b.has_y = false;
    b.parent = 0;
    a.kids = {1};
    a.open = false;
    after.items = {a, b};
    after.roots = {0};
    Change c;
    c.kind = pdfm::outline_snapshot;
    // The change holds the whole outline from before and after, so undo and redo can exchange one
    // for the other without working out the difference.
    c.outline_before = doc->outline;
    c.outline_after = after;
    commit(*doc, {c}, "Add Bookmark");
    SaveResult r = Doc::assemble_default(*doc, 1);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.report.outline_items, 2);
    EXPECT_EQ(r.report.outline_written, 2);
    EXPECT_NE(pdfm::format_save_report(r.report).find(" outline_items=2 outline_written=2"), std::string::npos);
    Reopened out = reopen(r.bytes);
    QPDFObjectHandle outlines = out.q->getRoot().getKey("/Outlines");
    ASSERT_TRUE(outlines.isDictionary());
    // The root counts what is visible: "Intro" is closed, so its child does not add to the 1. The
    // item's own count is negative for a closed item, and -1 means one hidden descendant.
    EXPECT_EQ(outlines.getKey("/Count").getIntValue(), 1);
    QPDFObjectHandle first = outlines.getKey("/First");
    EXPECT_EQ(first.getKey("/Title").getUTF8Value(), "Intro");
    EXPECT_EQ(first.getKey("/Count").getIntValue(), -1);
    QPDFObjectHandle dest = first.getKey("/Dest");
    // The array has the page, /XYZ, left, top and zoom. The top keeps its fraction, 700.5, and the
    // zoom that was not given is null.
    ASSERT_EQ(dest.getArrayNItems(), 5);
    EXPECT_EQ(dest.getArrayItem(0).getObjGen(), out.pages[1].getObjGen());
    EXPECT_EQ(dest.getArrayItem(3).getNumericValue(), 700.5);
    EXPECT_TRUE(dest.getArrayItem(4).isNull());
    QPDFObjectHandle kid = first.getKey("/First");
    EXPECT_EQ(kid.getKey("/Title").getUTF8Value(), "Détails");
    EXPECT_EQ(kid.getKey("/Parent").getObjGen(), first.getObjGen());
    EXPECT_TRUE(kid.getKey("/Dest").getArrayItem(0).isNull());
    // An item without children has no /Count, so readers show nothing to open there.
    EXPECT_FALSE(kid.hasKey("/Count"));
}

TEST(SaveReportText, FormatsEveryPart) {
    pdfm::SaveReport r;
    r.tier = 2;
    r.xref_stream = true;
    r.tree_flattened = true;
    r.objects_appended = 5;
    r.images_skipped = 2;
    // The value is greater than 4294967295, the largest that fits in 32 bits, so it would come out
    // wrong if the counter or the formatting were narrower.
    r.image_bytes_before = 5000000000LL;
    r.image_bytes_after = 5000000000LL;
    r.notes = {"first", "second"};
    // Seen and recompressed are zero, but the two skipped images are enough to bring the whole
    // image part into the line. The notes follow at the end, separated by semicolons.
    EXPECT_EQ(pdfm::format_save_report(r),
              "tier=2 xref=stream objects_appended=5 pages_reparented=0 pages_content=0 pages_resources=0 "
              "pages_annots=0 pages_cropped=0 pages_rotated=0 pages_imported=0 objects_minted=0 "
              "objects_overridden=0 tree=flattened images_seen=0 images_recompressed=0 images_skipped=2 "
              "image_bytes=5000000000->5000000000; first; second");
    r.tier = 3;
    // The byte totals are left in place and the image part still goes, so it depends on the image
    // counts. The cross-reference flag is also still set, but tier 3 does not print it. One
    // outline item written is enough to show both outline numbers.
    r.images_skipped = 0;
    r.outline_written = 1;
    r.notes.clear();
    r.tree_flattened = false;
    EXPECT_EQ(pdfm::format_save_report(r),
              "tier=3 objects_appended=5 pages_reparented=0 pages_content=0 pages_resources=0 pages_annots=0 "
              "pages_cropped=0 pages_rotated=0 pages_imported=0 objects_minted=0 objects_overridden=0 "
              "outline_items=0 outline_written=1");
}

TEST(ExtractPages, WritesTheNamedPagesInOrder) {
    auto doc = open_doc(pdftest::make_pdf(pages(3)));
    add_square(*doc, 2);
    // Positions count from 0, may come in any order and may repeat: three entries give three
    // pages, the third page twice. The test file labels its pages from 0 too, so position 2 reads
    // "(Page 2)".
    pdfm::ExtractPagesResult r = pdfm::extract_pages(*doc, {2, 0, 2}, false);
    ASSERT_TRUE(r.ok) << r.message;
    Reopened out = reopen(r.bytes);
    ASSERT_EQ(out.pages.size(), 3u);
    EXPECT_NE(page_content(out.pages[0]).find("(Page 2)"), std::string::npos);
    EXPECT_NE(page_content(out.pages[1]).find("(Page 0)"), std::string::npos);
    // The last argument decides whether annotations go along. The same page has its square left
    // out here and keeps it in the next call.
    EXPECT_FALSE(out.pages[0].hasKey("/Annots"));
    r = pdfm::extract_pages(*doc, {2}, true);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(reopen(r.bytes).pages[0].getKey("/Annots").getArrayNItems(), 1);
    // Messages count pages from 1, so position 3 is reported as page 4 and position -1 as page 0.
    // One bad position refuses the whole request, even when the others exist.
    EXPECT_EQ(pdfm::extract_pages(*doc, {0, 3}, false).message,
              "extract pages: page 4 does not exist (the document has 3)");
    EXPECT_EQ(pdfm::extract_pages(*doc, {-1}, false).message,
              "extract pages: page 0 does not exist (the document has 3)");
    // The document is not changed.
    EXPECT_EQ(Doc::history(*doc).step_count(), 1);
}

}  // namespace

namespace {

TEST(SaveImages, RecompressedAndResampledInTheFullRebuild) {
    const int w = 1000, h = 500;
    std::string samples;
    // Three bytes for each pixel make 1000 * 500 * 3 = 1,500,000 bytes. The colours are two smooth
    // slopes and a repeating one.
    samples.reserve(w * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            samples += static_cast<char>(x * 255 / w);
            samples += static_cast<char>(y * 255 / h);
            samples += static_cast<char>((x + y) & 0xff);
        }
    std::string src = pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /XObject << /Im0 5 0 R /Im1 6 0 R >> >> >>",
        pdftest::stream_obj("", "q 500 0 0 250 50 50 cm /Im0 Do Q q 10 0 0 10 0 0 cm /Im1 Do Q"),
        pdftest::stream_obj("/Type /XObject /Subtype /Image /Width 1000 /Height 500 /ColorSpace /DeviceRGB "
                            "/BitsPerComponent 8",
                            samples),
        pdftest::stream_obj("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ImageMask true /BitsPerComponent 1",
                            std::string(8, '\x55')),
    });
    auto doc = open_doc(src);
    SaveOptions o;
    o.recompressImages = true;
    o.imageJPEGQuality = 0.5;
    // The limit comes from the page and not from the size at which the image is drawn: 792 / 72 *
    // 36 = 396 pixels. The image is drawn 500 points wide, which would give 250, but the width
    // checked below is 396.
    o.imageTargetDPI = 36;  // a full 792 pt side needs 396 pixels
    SaveResult r = Doc::assemble(*doc, 2, o);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.report.tier, 3);
    EXPECT_EQ(r.report.images_seen, 2);
    // The second image is a mask of one bit per pixel. It is counted as seen and skipped, and its
    // 8 bytes still go into the total before, which makes 1,500,008.
    EXPECT_EQ(r.report.images_recompressed, 1);
    EXPECT_EQ(r.report.images_skipped, 1);
    EXPECT_EQ(r.report.image_bytes_before, static_cast<int64_t>(samples.size()) + 8);
    EXPECT_LT(r.report.image_bytes_after, r.report.image_bytes_before / 10);
    std::string text = pdfm::format_save_report(r.report);
    EXPECT_NE(text.find(" images_seen=2 images_recompressed=1 images_skipped=1 image_bytes=" +
                        std::to_string(r.report.image_bytes_before) + "->" +
                        std::to_string(r.report.image_bytes_after)),
              std::string::npos)
        << text;
    Reopened out = reopen(r.bytes);
    QPDFObjectHandle im = out.pages[0].getKey("/Resources").getKey("/XObject").getKey("/Im0");
    EXPECT_EQ(im.getDict().getKey("/Filter").getName(), "/DCTDecode");
    EXPECT_EQ(im.getDict().getKey("/Width").getIntValue(), 396);
    // The height keeps the proportions: 500 * 396 / 1000 = 198. Decoding fully must then give 396
    // * 198 * 3 = 235,224 bytes, which shows the JPEG data agrees with the dictionary.
    EXPECT_EQ(im.getDict().getKey("/Height").getIntValue(), 198);
    auto decoded = im.getStreamData(qpdf_dl_all);
    EXPECT_EQ(decoded->getSize(), 396u * 198u * 3u);
    QPDFObjectHandle mask = out.pages[0].getKey("/Resources").getKey("/XObject").getKey("/Im1");
    EXPECT_TRUE(mask.getDict().getKey("/ImageMask").getBoolValue());
    // Without the option images are not touched.
    SaveOptions plain;
    // Recompressing streams still takes the full rebuild, but it does not look at the images, and
    // with all image counts at zero the report leaves that part out.
    plain.streams = 1;
    r = Doc::assemble(*doc, 2, plain);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.report.images_seen, 0);
    EXPECT_EQ(pdfm::format_save_report(r.report).find("images_"), std::string::npos);
}

}  // namespace

namespace {

TEST(SaveOutline, UnchangedItemsKeepTheirObjects) {
    std::string content = pdftest::stream_obj("", "0 g");
    std::string src = pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>",
        content,
        "<< /Type /Outlines /First 6 0 R /Last 7 0 R /Count 2 >>",
        "<< /Title (First) /Parent 5 0 R /Next 7 0 R /Dest [3 0 R /Fit] >>",
        "<< /Title (Second) /Parent 5 0 R /Prev 6 0 R /Dest [3 0 R /Fit] /C [1 0 0] >>",
    });
    auto doc = open_doc(src);
    pdfo::Outline after;
    after.loaded = true;
    after.edited = true;
    for (int id : {6, 7}) {
        // An item with an object and its dictionary stands for a bookmark already in the file, as
        // opposed to one marked as added. Keeping the title as stored is what lets the save see
        // that the item has not changed.
        pdfo::Item it;
        it.object = QPDFObjGen(id, 0);
        it.dictionary = doc->qpdf->getObject(id, 0);
        it.title = id == 6 ? "First" : "Second";
        after.items.push_back(it);
    }
    pdfo::Item added;
    added.added = true;
    added.title = "Third";
    added.row = 0;
    after.items.push_back(added);
    // The new item comes last, so of the stored ones just "Second" gets a different neighbour.
    after.roots = {0, 1, 2};
    Change c;
    c.kind = pdfm::outline_snapshot;
    c.outline_before = doc->outline;
    c.outline_after = after;
    commit(*doc, {c}, "Add Bookmark");
    SaveResult r = Doc::assemble_default(*doc, 1);
    ASSERT_TRUE(r.ok) << r.message;
    // The tier is asserted because the lines below cut the result at the source's length, which
    // makes sense only for an appended revision.
    ASSERT_EQ(r.report.tier, 2);
    EXPECT_EQ(r.report.outline_items, 3);
    EXPECT_EQ(r.report.outline_written, 2);  // Second (new /Next) and Third
    std::string appended = r.bytes.substr(src.size());
    // "First" still has the same neighbours, so its object must not be written again, while object
    // 7 is needed for its new /Next. The leading line break keeps a number such as 16 from
    // matching.
    EXPECT_EQ(appended.find("\n6 0 obj"), std::string::npos);
    EXPECT_NE(appended.find("\n7 0 obj"), std::string::npos);
    Reopened out = reopen(r.bytes);
    QPDFObjectHandle second = out.q->getObject(7, 0);
    EXPECT_EQ(second.getKey("/C").unparse(), "[ 1 0 0 ]");  // other keys are kept
    QPDFObjectHandle third = second.getKey("/Next");
    EXPECT_EQ(third.getKey("/Title").getUTF8Value(), "Third");
    EXPECT_EQ(third.getKey("/Prev").getObjGen(), QPDFObjGen(7, 0));
    // No position was given for the new bookmark, so left, top and zoom are all null and leave the
    // reader's view as it is.
    EXPECT_EQ(third.getKey("/Dest").unparse(), "[ 3 0 R /XYZ null null null ]");
    QPDFObjectHandle root = out.q->getRoot().getKey("/Outlines");
    // The outline root keeps object number 5 and is updated with the new count and the new last
    // item, so the catalog's reference to it stays right.
    EXPECT_EQ(root.getObjGen(), QPDFObjGen(5, 0));
    EXPECT_EQ(root.getKey("/Count").getIntValue(), 3);
    EXPECT_EQ(root.getKey("/Last").getObjGen(), third.getObjGen());
}

}  // namespace
