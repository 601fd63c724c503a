#include <algorithm>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "core_test_util.h"
#include "pdf/annot/annot.h"
#include "pdf/annot/notes.h"
#include "pdf/content/pdfc.h"
#include "pdf/pages/page_ops.h"
#include "pdf/save/save.h"

using coretest::open_ok;
using coretest::pages;

namespace {

bool any_note_contains(const pdfm::Doc& d, const std::string& what)
{
    for (const auto& n : d.open_notes())
        if (n.find(what) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(DocOpen, PlainFile)
{
    pdfm::Doc d;
    std::string bytes = pdftest::make_pdf(pages(3));
    pdfm::OpenResult r = pdfm::Doc::open(d, bytes, "");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, "");
    EXPECT_TRUE(d.is_open());
    EXPECT_EQ(d.source(), bytes);
    EXPECT_EQ(d.rows.size(), 3u);
    EXPECT_EQ(d.page_order, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(d.highest_source_object(), 9); // catalog, pages, font, 3 x (page, content)
    EXPECT_FALSE(d.repaired());
    EXPECT_FALSE(d.encrypted_at_open);
    EXPECT_TRUE(d.owner_password_matched);
    EXPECT_FALSE(d.redacted);
    EXPECT_FALSE(d.outline.loaded);
    EXPECT_TRUE(d.open_warnings().empty());
    EXPECT_EQ(d.live_page_count(), 3);
    EXPECT_EQ(d.rows[1].obj_num, 6);
    EXPECT_EQ(d.rows[1].obj_gen, 0);
    EXPECT_FALSE(d.rows[1].added_in_session);
    EXPECT_FALSE(d.rows[1].parsed()); // content is parsed on demand only
    EXPECT_EQ(d.render_cache_budget, 0x8000000u);
}

TEST(DocOpen, RefusalsCarryTheirMessages)
{
    pdfm::Doc d;
    EXPECT_EQ(pdfm::Doc::open(d, "", "").message, "the file is empty");
    pdfm::OpenResult r = pdfm::Doc::open(d, "this is not a PDF at all", "");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message.rfind("the file does not open: ", 0), 0u) << r.message;
    EXPECT_FALSE(d.is_open());
    EXPECT_TRUE(d.source().empty());
    EXPECT_TRUE(d.rows.empty());

    // A catalog without pages.
    std::string no_pages = pdftest::raw_pdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
    r = pdfm::Doc::open(d, no_pages, "");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "the file has no pages");
}

TEST(DocOpen, ReopenForgetsTheSession)
{
    pdfm::Doc d;
    open_ok(d, pdftest::make_pdf(pages(2)));
    pdfm::Doc::mint_object(d, "<< >>", "", false);
    pdfm::Doc::history(d);
    d.redacted = true;
    open_ok(d, pdftest::make_pdf(pages(1)));
    EXPECT_EQ(d.rows.size(), 1u);
    EXPECT_TRUE(d.minted.empty());
    EXPECT_FALSE(d.has_history());
    EXPECT_FALSE(d.redacted);
}

TEST(DocOpen, BrokenXrefIsRecovered)
{
    pdfm::Doc d;
    std::string broken = pdftest::break_xref(pdftest::make_pdf(pages(2)));
    pdfm::OpenResult r = pdfm::Doc::open(d, broken, "");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, "recovered");
    EXPECT_TRUE(d.repaired());
    EXPECT_FALSE(d.open_warnings().empty());
    EXPECT_EQ(d.page_order.size(), 2u);
    EXPECT_GE(d.highest_source_object(), 7);
    std::string err;
    EXPECT_TRUE(pdfm::parse_page(d, 1, err)) << err;
}

// Object 5's table entry leads to a header that says "4 0 obj": reading 5
// has qpdf rebuild the table, in which that later header takes number 4.
// Whatever is read first, the page's content is object 4 as the table lists
// it, in the document and in a rebuilt save of it (which reads the file
// again), whether object 5 is the page's resource or a page of the tree.
TEST(DocOpen, MisnumberedHeaderTakesNoOtherObjectsNumber)
{
    const std::string own = "0 0 1 rg 0 0 10 10 re f";
    const struct Case {
        const char* name;
        const char* kids;
        std::string fifth;
    } cases[] = {
        {"a resource", "[3 0 R]",
         pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "1 0 0 rg 0 0 20 20 re f")},
        {"a page", "[3 0 R 5 0 R]", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 30 30] >>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = pdftest::raw_pdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            std::string("<< /Type /Pages /Kids ") + c.kids + " /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 20] /Contents 4 0 R"
            " /Resources << /XObject << /X 5 0 R >> >> >>",
            pdftest::stream_obj("", own),
            c.fifth,
        });
        const size_t fifth = bytes.find("5 0 obj");
        ASSERT_NE(fifth, std::string::npos);
        bytes[fifth] = '4';

        pdfm::Doc d;
        open_ok(d, bytes);
        EXPECT_TRUE(d.repaired());
        // The resource read before the content, as drawing the page would.
        (void)d.qpdf->getObject(5, 0).getTypeCode();
        std::string err;
        ASSERT_TRUE(pdfm::parse_page(d, 0, err)) << err;
        EXPECT_EQ(pdfc::join_spans(*d.rows[0].content), own);

        pdfm::SaveOptions rebuilt;
        rebuilt.rewrite = true;
        const pdfm::SaveResult saved = pdfm::Doc::assemble(d, 2, rebuilt);
        ASSERT_TRUE(saved.ok) << saved.message;
        ASSERT_EQ(saved.report.tier, 3);
        pdfm::Doc back;
        open_ok(back, saved.bytes);
        ASSERT_FALSE(back.rows.empty());
        ASSERT_TRUE(pdfm::parse_page(back, 0, err)) << err;
        EXPECT_EQ(pdfc::join_spans(*back.rows[0].content), own);
    }
}

struct PasswordCase {
    int revision;
    std::string user, owner, given;
    bool opens;
    bool owner_matched;
};

TEST(DocOpen, Passwords)
{
    const PasswordCase cases[] = {
        {6, "u", "o", "", false, false},  {6, "u", "o", "wrong", false, false},
        {6, "u", "o", "u", true, false},  {6, "u", "o", "o", true, true},
        {4, "u", "o", "", false, false},  {4, "u", "o", "u", true, false},
        {4, "u", "o", "o", true, true},   {3, "u", "o", "x", false, false},
        {3, "u", "o", "u", true, false},  {6, "", "o", "", true, false},
        {6, "", "o", "o", true, true},
    };
    for (const PasswordCase& c : cases) {
        SCOPED_TRACE("R" + std::to_string(c.revision) + " given '" + c.given + "' user '" +
                     c.user + "'");
        pdftest::Options o = pages(2);
        o.encrypted = true;
        o.encryption.revision = c.revision;
        o.encryption.user = c.user;
        o.encryption.owner = c.owner;
        pdfm::Doc d;
        pdfm::OpenResult r = pdfm::Doc::open(d, pdftest::make_pdf(o), c.given);
        EXPECT_EQ(r.ok, c.opens);
        if (!c.opens) {
            EXPECT_EQ(r.message, "encrypted-needs-password");
            EXPECT_FALSE(d.is_open());
            continue;
        }
        EXPECT_TRUE(d.encrypted_at_open);
        EXPECT_EQ(d.owner_password_matched, c.owner_matched);
        EXPECT_FALSE(d.damaged_encryption);
        EXPECT_EQ(d.rows.size(), 2u);
        std::string err;
        ASSERT_TRUE(pdfm::parse_page(d, 0, err)) << err;
        EXPECT_EQ(pdfc::join_spans(*d.rows[0].content).substr(0, 6), "q 1 0 ");
    }
}

TEST(DocOpen, CyclicPageTreeIsRebuilt)
{
    pdfm::Doc d;
    pdfm::OpenResult r = pdfm::Doc::open(d, pdftest::cyclic_page_tree(), "");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, "recovered");
    EXPECT_TRUE(d.repaired());
    EXPECT_TRUE(any_note_contains(d, "the page tree was damaged")) << d.open_notes().size();
    // Document order: node 3's kids (5, 6), then page 4.
    ASSERT_EQ(d.rows.size(), 3u);
    EXPECT_EQ(d.rows[0].obj_num, 5);
    EXPECT_EQ(d.rows[1].obj_num, 6);
    EXPECT_EQ(d.rows[2].obj_num, 4);
    // The inherited media box survives the rebuild; page 6 keeps /Rotate 90.
    EXPECT_EQ(d.rows[0].media_box, (pdfm::Box{0, 0, 300, 400}));
    EXPECT_EQ(d.rows[1].rotation, 90);
    EXPECT_DOUBLE_EQ(d.rows[1].width, 400);
    // qpdf's own page list agrees with the rows now.
    EXPECT_EQ(d.qpdf->getAllPages().size(), 3u);
}

// A tree whose /Kids list a dictionary of another kind (a font, an empty
// /Pages node) is rebuilt from the pages it lists, and nothing else is taken
// for a page (nor retyped as one). A tree whose /Parent entries name other
// objects than the nodes listing them (or a catalog naming a page, which qpdf
// follows up its /Parent entries to the root) opens as it is, each page
// inheriting along its /Parent entries. Either way, the first page turned
// and saved, the file reads back with the pages as the editor showed them,
// as a sound tree.
TEST(DocOpen, KidsOfOtherKindsAndStrayParentsSaveAsShown)
{
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    struct Case {
        const char* what;
        std::string kids;
        // Objects 5 on.
        std::vector<std::string> more;
        bool rebuilt;
        std::vector<int> pages;
        std::vector<int32_t> rotations;
        // What the catalog's /Pages holds when not object 2: "root", a copy
        // of object 2 written in the catalog (no /Parent can name it), or a
        // reference to a page (which qpdf follows up its /Parent entries).
        std::string catalog_pages = "2 0 R";
        // qpdf warns of the tree as it reads it (the file counts as repaired)
        // though the editor rebuilds nothing.
        bool qpdf_warns = false;
    };
    const std::vector<Case> cases = {
        {"a page whose /Parent names the page before it, with resources of no form", "3 0 R 5 0 R",
         {"<< /Type /Page /Parent 3 0 R /Contents 4 0 R /Resources 7 >>"}, false, {3, 5}, {90, 90}},
        {"a node whose /Parent names a page", "3 0 R 5 0 R",
         {"<< /Type /Pages /Parent 3 0 R /Kids [6 0 R] /Count 1 >>", "<< /Type /Page /Parent 5 0 R >>"}, false,
         {3, 6}, {90, 90}},
        {"a font", "3 0 R 5 0 R", {font}, true, {3}, {90}},
        {"a node that is a form field, listing a font", "3 0 R 5 0 R",
         {"<< /FT /Tx /T (name) /Kids [6 0 R] >>", font}, true, {3}, {90}},
        {"a /Pages node without /Kids", "3 0 R 5 0 R", {"<< /Type /Pages /Parent 2 0 R >>"}, true, {3}, {90}},
        {"a root written in the catalog, its second page's /Parent naming the first", "3 0 R 5 0 R",
         {"<< /Type /Page /Parent 3 0 R /Contents 4 0 R >>"}, false, {3, 5}, {90, 90}, "root"},
        {"a catalog naming the second page, whose /Parent names the first", "3 0 R 5 0 R",
         {"<< /Type /Page /Parent 3 0 R /Contents 4 0 R >>"}, false, {3, 5}, {90, 90}, "5 0 R", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string root = "<< /Type /Pages /Kids [" + c.kids + "] /Count 2 /MediaBox [0 0 200 300] >>";
        std::vector<std::string> objects = {
            "<< /Type /Catalog /Pages " + (c.catalog_pages == "root" ? root : c.catalog_pages) + " >>",
            root,
            "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Rotate 90 /Resources << /Font << /F1 " + font +
                " >> >> >>",
            pdftest::stream_obj("", "0 0 m 10 10 l S"),
        };
        objects.insert(objects.end(), c.more.begin(), c.more.end());
        auto fonts = [](const pdfm::PageRow& row) {
            std::vector<std::string> out;
            for (const auto& [name, entry] : row.names.font)
                out.push_back(name);
            return out;
        };
        pdfm::Doc d;
        open_ok(d, pdftest::raw_pdf(objects));
        EXPECT_EQ(d.repaired(), c.rebuilt || c.qpdf_warns);
        EXPECT_EQ(any_note_contains(d, "the page tree was damaged"), c.rebuilt);
        std::vector<int> rows;
        std::vector<int32_t> rotations;
        for (const pdfm::PageRow& row : d.rows) {
            rows.push_back(row.obj_num);
            rotations.push_back(row.rotation);
            EXPECT_EQ(row.media_box, (pdfm::Box{0, 0, 200, 300}));
        }
        EXPECT_EQ(rows, c.pages);
        EXPECT_EQ(rotations, c.rotations);
        EXPECT_EQ(fonts(d.rows[0]), std::vector<std::string>{"/F1"});
        for (int n = 5; n < static_cast<int>(objects.size()) + 1; ++n)
            if (std::find(c.pages.begin(), c.pages.end(), n) == c.pages.end()) {
                EXPECT_FALSE(d.qpdf->getObjectByID(n, 0).isDictionaryOfType("/Page")) << n;
            }

        ASSERT_TRUE(pdfm::page_rotate(d, {0}, 90).ok);
        for (int32_t mode : {0, 2}) {
            SCOPED_TRACE(mode);
            const pdfm::SaveResult saved = pdfm::Doc::assemble_default(d, mode);
            ASSERT_TRUE(saved.ok) << saved.message;
            pdfm::Doc back;
            open_ok(back, saved.bytes);
            EXPECT_FALSE(back.repaired());
            EXPECT_FALSE(back.pages_written_flat());
            ASSERT_EQ(back.rows.size(), d.rows.size());
            for (size_t i = 0; i < d.rows.size(); ++i) {
                EXPECT_EQ(back.rows[i].rotation, d.rows[i].rotation) << i;
                EXPECT_EQ(fonts(back.rows[i]), fonts(d.rows[i])) << i;
            }
            size_t typed_page = 0;
            for (QPDFObjectHandle o : back.qpdf->getAllObjects())
                typed_page += o.isDictionaryOfType("/Page");
            EXPECT_EQ(typed_page, back.rows.size());
        }
    }
}

// A /Kids entry that is no dictionary (a number, a reference to no object)
// is a page qpdf lists: a note added to it is in the saved file, on a page of
// /Type /Page, also where the catalog is its own page tree root (the save
// wrote the root over the catalog and the page as null, the note lost, and
// called the save good).
TEST(DocOpen, KidsThatAreNoDictionaryKeepWhatIsAddedToThem)
{
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"a number", pdftest::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                       "<< /Type /Pages /Kids [3 0 R 7] /Count 2 /MediaBox [0 0 200 300] >>",
                                       "<< /Type /Page /Parent 2 0 R >>"})},
        {"a reference to no object", pdftest::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                       "<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 /MediaBox [0 0 200 300] >>",
                                                       "<< /Type /Page /Parent 2 0 R >>"})},
        {"a catalog that is its own page tree, with no trailer",
         "\n2 0 obj<</Kids[3]/Pages 2 0 R/Type/Catalog>>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pdfm::Doc d;
        open_ok(d, c.bytes);
        ASSERT_FALSE(d.rows.empty());
        const int last = static_cast<int>(d.rows.size()) - 1;
        ASSERT_TRUE(pdfm::add_note(d, last, {20, 30, 80, 70}, "A", "kept", "D:20240102030405Z", false).ok);
        for (int32_t mode : {0, 2}) {
            SCOPED_TRACE(mode);
            const pdfm::SaveResult saved = pdfm::Doc::assemble_default(d, mode);
            ASSERT_TRUE(saved.ok) << saved.message;
            pdfm::Doc back;
            open_ok(back, saved.bytes);
            ASSERT_EQ(back.rows.size(), d.rows.size());
            EXPECT_TRUE(back.rows[last].page.isDictionaryOfType("/Page"));
            const std::vector<pdfm::AnnotRow> notes = pdfm::page_annotations(back, last);
            EXPECT_EQ(std::count_if(notes.begin(), notes.end(),
                                    [](const pdfm::AnnotRow& r) { return r.subtype == "/Text"; }),
                      1);
        }
    }
}

TEST(DocOpen, DeepPageTreeIsBounded)
{
    pdfm::Doc d;
    open_ok(d, pdftest::deep_page_tree(100));
    EXPECT_EQ(d.rows.size(), 1u);
    EXPECT_FALSE(d.repaired());

    // Far deeper than the walk follows: a refusal, never a crash.
    pdfm::OpenResult r = pdfm::Doc::open(d, pdftest::deep_page_tree(20000), "");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message.rfind("the page tree cannot be read: ", 0), 0u) << r.message;
}

TEST(DocOpen, HugeDeclaredSizeIsIgnored)
{
    std::string bytes = pdftest::make_pdf(pages(1));
    size_t at = bytes.find("/Size 6 ");
    ASSERT_NE(at, std::string::npos);
    std::string plausible = bytes;
    plausible.replace(at, 8, "/Size 50 ");
    std::string huge = bytes;
    huge.replace(at, 8, "/Size 2000000000 ");

    pdfm::Doc d;
    open_ok(d, plausible);
    EXPECT_EQ(d.highest_source_object(), 49);

    open_ok(d, huge);
    EXPECT_EQ(d.highest_source_object(), 5);
    EXPECT_TRUE(any_note_contains(d, "/Size 2000000000"));
    EXPECT_EQ(d.minted_number(pdfm::Doc::mint_object(d, "<< >>", "", false)), 6);
}

TEST(DocOpen, MintedNumbersStayClearOfDanglingReferences)
{
    // The file refers to object 40, which it does not hold: a minted object
    // under that number would silently take the reference's place.
    pdfm::Doc d;
    open_ok(d, pdftest::raw_pdf({
                   "<< /Type /Catalog /Pages 2 0 R /Extra 40 0 R >>",
                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
               }));
    EXPECT_EQ(d.highest_source_object(), 40);
    EXPECT_EQ(d.minted_number(pdfm::Doc::mint_object(d, "<< >>", "", false)), 41);
}

TEST(DocOpen, EndlessStreamAndDeepNestingAreBounded)
{
    // A content stream whose /Length runs past the end and has no endstream,
    // and a resource value nested thousands of arrays deep.
    std::string nested(5000, '[');
    nested += std::string(5000, ']');
    std::string bytes = pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
        "/Resources << /Properties << /P1 " + nested + " >> >> >>",
        "<< /Length 99999999 >>\nstream\n0 0 m 10 10 l S\n",
    });
    pdfm::Doc d;
    pdfm::OpenResult r = pdfm::Doc::open(d, bytes, "");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(d.repaired());
    std::string err;
    pdfm::parse_page(d, 0, err); // may fail, must return
    SUCCEED();
}

TEST(DocOpen, GarbageNeverCrashes)
{
    // Truncations and byte flips of a real file all give a document or a
    // refusal.
    std::string good = pdftest::make_pdf(pages(3));
    for (size_t cut = 0; cut < good.size(); cut += 37) {
        pdfm::Doc d;
        pdfm::OpenResult r = pdfm::Doc::open(d, good.substr(0, cut), "");
        if (r.ok) {
            EXPECT_FALSE(d.page_order.empty());
            for (size_t i = 0; i < d.rows.size(); ++i) {
                std::string err;
                pdfm::parse_page(d, static_cast<int32_t>(i), err);
            }
        } else {
            EXPECT_FALSE(r.message.empty());
        }
    }
    for (size_t at = 0; at < good.size(); at += 23) {
        std::string bad = good;
        bad[at] = static_cast<char>(bad[at] ^ 0x5a);
        pdfm::Doc d;
        pdfm::OpenResult r = pdfm::Doc::open(d, bad, "");
        if (r.ok) {
            EXPECT_FALSE(d.page_order.empty());
        }
    }
}

TEST(DocOpen, DamagedEncryptionDictionaryMakesTheDocumentReadOnly)
{
    pdftest::Options o = pages(1);
    o.encrypted = true;
    o.encryption.user = "u";
    o.encryption.owner = "o";
    std::string bytes = pdftest::make_pdf(o);
    size_t at = bytes.find("/Perms <");
    ASSERT_NE(at, std::string::npos);
    char& digit = bytes[at + 8];
    digit = digit == '0' ? '1' : '0';
    pdfm::Doc d;
    open_ok(d, bytes, "o");
    EXPECT_TRUE(d.encrypted_at_open);
    EXPECT_TRUE(d.damaged_encryption);

    pdfm::Doc clean;
    open_ok(clean, pdftest::make_pdf(o), "o");
    EXPECT_FALSE(clean.damaged_encryption);
}

namespace {

std::string fixture(const std::string& name)
{
    std::ifstream in(std::string(VXM_FIXTURES_DIR) + "/pdf/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(DocOpenRealFiles, IncrementalUpdate)
{
    pdfm::Doc d;
    std::string bytes = fixture("opf__032270.pdf");
    ASSERT_FALSE(bytes.empty());
    open_ok(d, bytes);
    EXPECT_EQ(d.rows.size(), 1u);
    EXPECT_EQ(d.source().size(), bytes.size());
    EXPECT_GT(d.rows[0].width, 0);
    std::string err;
    ASSERT_TRUE(pdfm::parse_page(d, 0, err)) << err;
    EXPECT_FALSE(d.rows[0].content->ops.empty());
}

TEST(DocOpenRealFiles, Rc4UserPassword)
{
    pdfm::Doc d;
    std::string bytes = fixture("pdfbox__PasswordSample-40bit.pdf");
    EXPECT_EQ(pdfm::Doc::open(d, bytes, "").message, "encrypted-needs-password");
    EXPECT_EQ(pdfm::Doc::open(d, bytes, "wrong").message, "encrypted-needs-password");
    open_ok(d, bytes, "user");
    EXPECT_TRUE(d.encrypted_at_open);
    EXPECT_FALSE(d.owner_password_matched);
    std::string err;
    EXPECT_TRUE(pdfm::parse_page(d, 0, err)) << err;
}

TEST(DocOpenRealFiles, SelfListingPageTreeNode)
{
    pdfm::Doc d;
    pdfm::OpenResult r = pdfm::Doc::open(d, fixture("pyhanko__circular-page-tree.pdf"), "");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, "recovered");
    EXPECT_EQ(d.rows.size(), 1u);
    EXPECT_EQ(d.rows[0].obj_num, 5);
    EXPECT_EQ(d.rows[0].media_box, (pdfm::Box{0, 0, 595, 842}));
}
