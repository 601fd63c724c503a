#include "pdf/import/import.h"

#include "pdf/import/make_pdf.h"
#include "pdf/pages/page_ops.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"
#include "pdf/save/save.h"
#include "pdf/security/security.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using pdfm::Doc;

class Extract : public ::testing::Test {
protected:
    void SetUp() override {
        p3test::PdfSpec s = p3test::pages(3);
        s.link_annots = true;
        ASSERT_TRUE(Doc::open(doc, p3test::make_pdf(s), "").ok);
    }
    Doc doc;
};

TEST_F(Extract, Refusals) {
    Doc closed;
    EXPECT_EQ(pdfm::extract(closed, {0}, false).error, "extract pages: the document is not open");
    EXPECT_EQ(pdfm::extract(doc, {}, false).error, "extract pages: no page named");
    EXPECT_EQ(pdfm::extract(doc, {0, 3}, false).error,
              "extract pages: page 4 does not exist (the document has 3)");
    EXPECT_EQ(pdfm::extract(doc, {-1}, false).error,
              "extract pages: page 0 does not exist (the document has 3)");
    EXPECT_FALSE(pdfm::extract(doc, {3}, false).ok);
    EXPECT_TRUE(pdfm::extract(doc, {3}, false).bytes.empty());
}

TEST_F(Extract, WritesThePagesInTheOrderGivenWithoutChangingTheDocument) {
    auto r = pdfm::extract(doc, {2, 0, 2}, false);
    ASSERT_TRUE(r.ok) << r.error;
    auto q = p3test::reopen(r.bytes);
    EXPECT_EQ(p3test::page_texts(*q), (std::vector<std::string>{"Page 3", "Page 1", "Page 3"}));
    for (QPDFObjectHandle p : q->getAllPages()) EXPECT_FALSE(p.hasKey("/Annots"));
    EXPECT_EQ(doc.page_order, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_FALSE(doc.has_history());

    r = pdfm::extract(doc, {1}, true);
    ASSERT_TRUE(r.ok) << r.error;
    q = p3test::reopen(r.bytes);
    ASSERT_EQ(q->getAllPages().size(), 1u);
    QPDFObjectHandle page = q->getAllPages()[0];
    EXPECT_TRUE(page.getKey("/Annots").isArray());
}

TEST_F(Extract, TakesUnsavedEdits) {
    ASSERT_TRUE(pdfm::page_rotate(doc, {1}, 90).ok);
    ASSERT_TRUE(pdfm::page_move(doc, 0, 2).ok);
    auto r = pdfm::extract(doc, {0, 2}, false);
    ASSERT_TRUE(r.ok) << r.error;
    auto q = p3test::reopen(r.bytes);
    EXPECT_EQ(p3test::page_texts(*q), (std::vector<std::string>{"Page 2", "Page 1"}));
    QPDFObjectHandle first = q->getAllPages()[0];
    EXPECT_EQ(first.getKey("/Rotate").getIntValue(), 90);
    EXPECT_EQ(Doc::history(doc).step_count(), 2);
}

// Four pages with a title; page 1 links to pages 2, 3 and 4 (explicitly,
// through actions and through both kinds of named destination) and to the web.
std::string extract_links_pdf() {
    auto page = [](const std::string& extra) {
        return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]" + extra + " >>";
    };
    auto link = [](const std::string& target) {
        return "<< /Type /Annot /Subtype /Link /Rect [10 10 50 30] " + target + " >>";
    };
    return pdftest::raw_pdf(
        {"<< /Type /Catalog /Pages 2 0 R /Names << /Dests 9 0 R >> /Dests << /four [7 0 R /Fit] >> >>",
         "<< /Type /Pages /Kids [3 0 R 5 0 R 6 0 R 7 0 R] /Count 4 >>",
         page(" /Contents 4 0 R /Annots [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R]"),
         pdftest::stream_obj("", "0 0 1 rg 0 0 10 10 re f"), page(""), page(""), page(""),
         "<< /Title (Quarterly Plan) /Author (Jo Writer) >>",
         "<< /Names [(chap3) [6 0 R /XYZ 0 100 null]] >>",
         link("/Dest [5 0 R /Fit]"), link("/A << /S /GoTo /D [7 0 R /Fit] >>"), link("/Dest (chap3)"),
         link("/A << /S /GoTo /D /four >>"), link("/A << /S /URI /URI (https://x.example/) >>")},
        1, "/Info 8 0 R");
}

// The extract keeps the document's information, and its links reach only
// pages it holds: aimed at their copies there, the others taken off.
TEST(ExtractLinks, KeepTheInformationAndOnlyLinksToPagesItHolds) {
    Doc doc;
    ASSERT_TRUE(Doc::open(doc, extract_links_pdf(), "").ok);
    const pdfm::ExtractResult r = pdfm::extract(doc, {0, 2}, true);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(pdftest::qpdf_check(r.bytes), 0);
    auto q = p3test::reopen(r.bytes);
    std::vector<QPDFObjectHandle> pages = q->getAllPages();
    ASSERT_EQ(pages.size(), 2u);
    QPDFObjectHandle annots = pages[0].getKey("/Annots");
    ASSERT_TRUE(annots.isArray());
    ASSERT_EQ(annots.getArrayNItems(), 2);
    QPDFObjectHandle to_three = annots.getArrayItem(0).getKey("/Dest");
    ASSERT_TRUE(to_three.isArray());
    EXPECT_EQ(to_three.getArrayItem(0).getObjGen(), pages[1].getObjGen()) << "the copy of page 3";
    EXPECT_EQ(to_three.unparse().substr(to_three.unparse().find('/')), "/XYZ 0 100 null ]");
    EXPECT_EQ(annots.getArrayItem(1).getKey("/A").getKey("/URI").getStringValue(), "https://x.example/");
    EXPECT_TRUE(pages[1].getKey("/Annots").isNull());

    if (pdftest::have_tool("pdfinfo")) {
        pdftest::TempFile in(r.bytes), out("", ".txt");
        ASSERT_EQ(pdftest::run({"pdfinfo", in.path()}, out.path()), 0);
        const std::string info = pdftest::read_file(out.path());
        EXPECT_NE(info.find("Quarterly Plan"), std::string::npos) << info;
        EXPECT_NE(info.find("Jo Writer"), std::string::npos) << info;
    }
    // The document is as it was.
    EXPECT_FALSE(doc.has_history());

    // An /Info that is no information (it names the page tree) stays behind.
    Doc odd;
    ASSERT_TRUE(Doc::open(odd, pdftest::replace_all(extract_links_pdf(), "/Info 8 0 R", "/Info 2 0 R"), "").ok);
    const pdfm::ExtractResult e = pdfm::extract(odd, {1}, true);
    ASSERT_TRUE(e.ok) << e.error;
    EXPECT_EQ(pdftest::qpdf_check(e.bytes), 0);
    EXPECT_EQ(p3test::reopen(e.bytes)->getAllPages().size(), 1u);
}

TEST(ExtractEncrypted, WorksForFilesOpenedWithEitherPassword) {
    p3test::PdfSpec s = p3test::pages(2);
    s.user_password = "user";
    s.owner_password = "owner";
    for (const char* pw : {"user", "owner"}) {
        Doc doc;
        ASSERT_TRUE(Doc::open(doc, p3test::make_pdf(s), pw).ok);
        auto r = pdfm::extract(doc, {1}, false);
        ASSERT_TRUE(r.ok) << pw << ": " << r.error;
        auto q = p3test::reopen(r.bytes);
        EXPECT_FALSE(q->isEncrypted());
        EXPECT_EQ(p3test::page_texts(*q), (std::vector<std::string>{"Page 2"}));
    }
    // After an authored encryption the rebuilt file still reads back.
    Doc doc;
    ASSERT_TRUE(Doc::open(doc, p3test::make_pdf(p3test::pages(2)), "").ok);
    pdfm::SecurityRequest req;
    req.encrypt = true;
    req.userPassword = "u";
    req.ownerPassword = "o";
    ASSERT_TRUE(pdfm::set_security(doc, req).ok);
    auto r = pdfm::extract(doc, {0}, false);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(p3test::page_texts(*p3test::reopen(r.bytes)), (std::vector<std::string>{"Page 1"}));
}

// A signature signs the file as it was signed, so the extracted pages hold
// none: a signed field's widget is a stamp of its appearance there (one
// without an appearance goes), an unsigned signature field stays to be
// signed, and poppler finds no signature in the new file, only that field.
TEST(ExtractSignatures, ASignedFieldsWidgetIsAStampOfItsAppearance) {
    const std::string file = pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 6 0 R 9 0 R] /SigFlags 3 >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R 7 0 R 10 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Signed) /V 5 0 R /Rect [10 10 100 40] /P 3 0 R /F 132"
        " /AP << /N 8 0 R >> >>",
        "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange [0 10 20 10] "
        "/Contents <3082> >>",
        "<< /FT /Sig /T (Empty) /Kids [7 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [10 50 100 80] /P 3 0 R /F 4 >>",
        pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 90 30]", "0 0 1 rg 0 0 90 30 re f"),
        "<< /FT /Sig /T (Unseen) /V 5 0 R /Kids [10 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /Parent 9 0 R /Rect [0 0 0 0] /P 3 0 R >>",
    });
    Doc doc;
    ASSERT_TRUE(Doc::open(doc, file, "").ok);
    const pdfm::ExtractResult r = pdfm::extract(doc, {0}, true);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(pdftest::qpdf_check(r.bytes), 0);
    auto q = p3test::reopen(r.bytes);
    QPDFObjectHandle page = q->getAllPages().at(0);
    QPDFObjectHandle annots = page.getKey("/Annots");
    ASSERT_TRUE(annots.isArray());
    ASSERT_EQ(annots.getArrayNItems(), 2) << annots.unparseResolved();
    QPDFObjectHandle stamp = annots.getArrayItem(0), empty = annots.getArrayItem(1);
    EXPECT_EQ(stamp.getKey("/Subtype").unparse(), "/Stamp");
    for (const char* key : {"/FT", "/V", "/T", "/Parent"}) EXPECT_FALSE(stamp.hasKey(key)) << key;
    EXPECT_EQ(stamp.getKey("/Rect").unparse(), "[ 10 10 100 40 ]");
    EXPECT_EQ(stamp.getKey("/F").getIntValue(), 132);
    QPDFObjectHandle shown = stamp.getKey("/AP").getKey("/N");
    ASSERT_TRUE(shown.isStream());
    EXPECT_EQ(shown.getStreamData(qpdf_dl_all)->getSize(), std::string("0 0 1 rg 0 0 90 30 re f").size());
    EXPECT_EQ(empty.getKey("/Parent").getKey("/T").getUTF8Value(), "Empty");
    // No object of the new file is a signature.
    for (QPDFObjectHandle o : q->getAllObjects())
        EXPECT_FALSE(o.isDictionary() && o.getKey("/Type").isNameAndEquals("/Sig")) << o.unparse();

    if (pdftest::have_tool("pdfsig")) {
        pdftest::TempFile source(file), extracted(r.bytes);
        EXPECT_NE(pdftest::run_capture({"pdfsig", source.path()}).out.find("Signature #1"), std::string::npos);
        const pdftest::ToolRun read = pdftest::run_capture({"pdfsig", extracted.path()});
        EXPECT_EQ(read.out.find("Signed Ranges"), std::string::npos) << read.out;
        EXPECT_EQ(read.out.find("Field Name: Signed"), std::string::npos) << read.out;
        EXPECT_NE(read.out.find("Field Name: Empty"), std::string::npos) << read.out;
    }
    EXPECT_FALSE(doc.has_history());
}

// A page that states no usable media box (none, or one with no area) is
// written with the letter box the editor shows it in: Ghostscript and
// poppler read the new file's pages without a complaint.
TEST(ExtractMediaBox, APageWithoutOneGetsTheBoxItIsShownIn) {
    const std::string file = pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 0 0] /Contents 6 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 6 0 R >>",
        pdftest::stream_obj("", "0 0 m 100 100 l S"),
    });
    Doc doc;
    ASSERT_TRUE(Doc::open(doc, file, "").ok);
    const pdfm::ExtractResult r = pdfm::extract(doc, {0, 1, 2}, true);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(pdftest::qpdf_check(r.bytes), 0);
    auto q = p3test::reopen(r.bytes);
    std::vector<QPDFObjectHandle> pages = q->getAllPages();
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].getKey("/MediaBox").unparse(), "[ 0 0 612 792 ]");
    EXPECT_EQ(pages[1].getKey("/MediaBox").unparse(), "[ 0 0 612 792 ]");
    EXPECT_EQ(pages[2].getKey("/MediaBox").unparse(), "[ 0 0 300 400 ]");
    if (pdftest::have_tool("gs")) {
        pdftest::TempFile extracted(r.bytes);
        const pdftest::ToolRun read = pdftest::run_capture(
            {"gs", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage", "-q", extracted.path()});
        EXPECT_EQ((read.out + read.err).find("MediaBox"), std::string::npos) << read.out << read.err;
    }
}

}  // namespace

namespace {

// One page holding a note with its popup, a reply to the note and a link to
// the page itself; a second page without annotations.
std::string page_twice_pdf() {
    return pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R 6 0 R 7 0 R 8 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /P 3 0 R /Popup 6 0 R /Contents (note) >>",
        "<< /Type /Annot /Subtype /Popup /Rect [40 10 120 60] /P 3 0 R /Parent 5 0 R >>",
        "<< /Type /Annot /Subtype /Text /Rect [10 40 30 60] /P 3 0 R /IRT 5 0 R /Contents (reply) >>",
        "<< /Type /Annot /Subtype /Link /Rect [10 70 30 90] /P 3 0 R /Dest [3 0 R /Fit] >>",
    });
}

}  // namespace

// A page written twice: each copy lists annotations of its own, naming
// that copy by /P and each other on the same copy (the second copy listed
// the first's, which named the first), its link leading to the first copy.
TEST(ExtractRepeats, EachCopyOfAPageHoldsAnnotationsOfItsOwn) {
    Doc doc;
    ASSERT_TRUE(Doc::open(doc, page_twice_pdf(), "").ok);
    const pdfm::ExtractResult r = pdfm::extract(doc, {0, 1, 0}, true);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(pdftest::qpdf_check(r.bytes), 0);
    auto q = p3test::reopen(r.bytes);
    std::vector<QPDFObjectHandle> pages = q->getAllPages();
    ASSERT_EQ(pages.size(), 3u);
    std::set<QPDFObjGen> seen;
    for (size_t i : {0u, 2u}) {
        SCOPED_TRACE(i);
        QPDFObjectHandle annots = pages[i].getKey("/Annots");
        ASSERT_TRUE(annots.isArray());
        ASSERT_EQ(annots.getArrayNItems(), 4);
        std::vector<QPDFObjectHandle> a = annots.getArrayAsVector();
        for (QPDFObjectHandle one : a) {
            EXPECT_TRUE(seen.insert(one.getObjGen()).second) << "listed on two pages";
            EXPECT_EQ(one.getKey("/P").getObjGen(), pages[i].getObjGen());
        }
        EXPECT_EQ(a[0].getKey("/Popup").getObjGen(), a[1].getObjGen());
        EXPECT_EQ(a[1].getKey("/Parent").getObjGen(), a[0].getObjGen());
        EXPECT_EQ(a[2].getKey("/IRT").getObjGen(), a[0].getObjGen());
        EXPECT_EQ(a[2].getKey("/Contents").getUTF8Value(), "reply");
        EXPECT_EQ(a[3].getKey("/Dest").getArrayItem(0).getObjGen(), pages[0].getObjGen());
    }
    EXPECT_TRUE(pages[1].getKey("/Annots").isNull());
}

namespace {

// Two tagged pages: the first with a widget, a link and a form XObject
// (holding another) that each name an entry of the parent tree.
std::string tagged_pages_pdf() {
    return pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 9 0 R /MarkInfo << /Marked true >> "
        "/AcroForm << /Fields [5 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /StructParents 0 /Contents 7 0 R "
        "/Resources << /XObject << /X1 8 0 R >> >> /Annots [5 0 R 6 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /StructParents 1 >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [10 10 100 30] /P 3 0 R /StructParent 2 >>",
        "<< /Type /Annot /Subtype /Link /Rect [10 40 30 60] /P 3 0 R /Dest [3 0 R /Fit] /StructParent 3 >>",
        pdftest::stream_obj("", "/P << /MCID 0 >> BDC /X1 Do EMC"),
        pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 50 50] /StructParents 4 "
                            "/Resources << /XObject << /X2 11 0 R >> >>",
                            "/X2 Do"),
        "<< /Type /StructTreeRoot /K [10 0 R] /ParentTree << /Nums [0 [10 0 R] 1 [10 0 R] 2 10 0 R 3 10 0 R "
        "4 [10 0 R]] >> /ParentTreeNextKey 5 >>",
        "<< /Type /StructElem /S /Document /P 9 0 R /Pg 3 0 R /K 0 >>",
        pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 50 50] /StructParent 5", "0 0 10 10 re f"),
    });
}

}  // namespace

// The extracted file holds no structure tree, so none of what it writes
// names an entry of one: a page's /StructParents, an annotation's or a
// form XObject's /StructParent(s) all go; the rest stays.
TEST(ExtractStructure, NothingWrittenNamesAParentTreeTheFileDoesNotHold) {
    Doc doc;
    ASSERT_TRUE(Doc::open(doc, tagged_pages_pdf(), "").ok);
    for (const bool keep_annots : {true, false}) {
        for (const std::vector<int32_t>& pages : {std::vector<int32_t>{0}, std::vector<int32_t>{1, 0, 0}}) {
            SCOPED_TRACE(std::string(keep_annots ? "with" : "without") + " annotations, " +
                         std::to_string(pages.size()) + " page(s)");
            const pdfm::ExtractResult r = pdfm::extract(doc, pages, keep_annots);
            ASSERT_TRUE(r.ok) << r.error;
            if (pdftest::have_tool("qpdf")) {
                EXPECT_EQ(pdftest::qpdf_check(r.bytes), 0);
            }
            auto q = p3test::reopen(r.bytes);
            EXPECT_FALSE(q->getRoot().hasKey("/StructTreeRoot"));
            int streams = 0;
            for (QPDFObjectHandle o : q->getAllObjects()) {
                QPDFObjectHandle d = o.isStream() ? o.getDict() : o;
                if (!d.isDictionary()) continue;
                EXPECT_FALSE(d.hasKey("/StructParents") || d.hasKey("/StructParent")) << d.unparse();
                if (o.isStream() && d.getKey("/Subtype").isNameAndEquals("/Form")) ++streams;
            }
            EXPECT_EQ(streams, 2);
            std::vector<QPDFObjectHandle> written = q->getAllPages();
            ASSERT_EQ(written.size(), pages.size());
            QPDFObjectHandle first = written[pages.size() == 1 ? 0 : 1];
            EXPECT_EQ(first.getKey("/Annots").isArray() ? first.getKey("/Annots").getArrayNItems() : 0,
                      keep_annots ? 2 : 0);
        }
    }
}

// Names holding a "#" (stored as "#23") keep it in the extracted file: the
// page's form still answers to the name its content draws, and a stamp's
// icon name stays whole (they were written with a bare "#", read as another
// name or a stray "#").
TEST(ExtractNames, NamesHoldingAHashStayWhole) {
    const std::string file = pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
        "/Resources << /XObject << /Im#2341 5 0 R >> >> /Annots [6 0 R] >>",
        pdftest::stream_obj("", "/Im#2341 Do"),
        pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 50 50]", "0 0 10 10 re f"),
        "<< /Type /Annot /Subtype /Stamp /Rect [10 10 60 40] /Name /#23rbAeZ /P 3 0 R >>",
    });
    Doc doc;
    ASSERT_TRUE(Doc::open(doc, file, "").ok);
    const pdfm::ExtractResult r = pdfm::extract(doc, {0}, true);
    ASSERT_TRUE(r.ok) << r.error;
    if (pdftest::have_tool("qpdf")) {
        EXPECT_EQ(pdftest::qpdf_check(r.bytes), 0);
    }
    auto q = p3test::reopen(r.bytes);
    std::vector<QPDFObjectHandle> pages = q->getAllPages();
    ASSERT_EQ(pages.size(), 1u);
    QPDFObjectHandle xobjects = pages[0].getKey("/Resources").getKey("/XObject");
    ASSERT_TRUE(xobjects.isDictionary());
    EXPECT_EQ(xobjects.getKeys(), (std::set<std::string>{"/Im#41"}));
    EXPECT_TRUE(xobjects.getKey("/Im#41").isStream());
    QPDFObjectHandle stamp = pages[0].getKey("/Annots").getArrayItem(0);
    EXPECT_TRUE(stamp.getKey("/Name").isNameAndEquals("/#rbAeZ"));
}
