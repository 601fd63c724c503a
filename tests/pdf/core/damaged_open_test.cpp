// Damaged files that qpdf alone does not read past and MuPDF or poppler
// draws (fixtures/pdf/damaged/, one per kind of damage): they open, marked
// repaired, with the pages and content the damage left, and an edit saves
// into a file qpdf reads with those pages. Encrypted files whose trailer is
// lost open only where the key can still be made.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core_test_util.h"
#include "pdf/content/pdfc.h"
#include "pdf/core/repair.h"
#include "pdf/pages/page_ops.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/save/save.h"

namespace {

std::string damaged_fixture(const std::string& name)
{
    return pdftest::read_file(std::string(VXM_FIXTURES_DIR) + "/pdf/damaged/" + name);
}

std::string damaged_page_text(pdfm::Doc& doc, int32_t row)
{
    std::string error;
    if (!pdfm::parse_page(doc, row, &error))
        return "<" + error + ">";
    return pdfc::join_spans(*doc.rows[static_cast<size_t>(row)].content);
}

bool damaged_note(const pdfm::Doc& doc, const std::string& what)
{
    return std::any_of(doc.open_notes().begin(), doc.open_notes().end(),
                       [&](const std::string& n) { return n.find(what) != std::string::npos; });
}

// A peer draws the first page with something on it.
bool damaged_peer_draws(const std::string& bytes)
{
    for (const char* tool : {"mutool", "pdftoppm"}) {
        if (!pdftest::have_tool(tool))
            continue;
        const pdftest::Picture p = pdftest::render_page(tool, bytes, 18);
        if (p.ok() && std::any_of(p.rgb.begin(), p.rgb.end(), [](unsigned char c) { return c != 255; }))
            return true;
    }
    return false;
}

struct DamagedCase {
    const char* file;
    // What the open's notes say it rebuilt ("" for nothing named).
    const char* note;
    // The second page keeps its content (else it is blank: its object is
    // lost with the damage).
    bool second_page_kept = true;
};

TEST(DamagedOpen, FilesAPeerDrawsOpenWithWhatTheDamageLeft)
{
    const std::string rebuilt = "it was rebuilt from the ";
    const std::vector<DamagedCase> cases = {
        {"cut-in-xref.pdf", "object(s) found in the file"},
        {"cut-in-stream.pdf", "object(s) found in the file"},
        {"catalog-close-damaged.pdf", "object(s) found in the file"},
        {"pages-node-damaged.pdf", "page(s) found in the file"},
        {"page-type-damaged.pdf", ""},
        {"objstm-cut-before-xref.pdf", "object(s) found in the file"},
        {"objstm-xref-garbage.pdf", "object(s) found in the file"},
        {"objstm-stream-garbage.pdf", "object(s) found in the file", false},
    };
    const bool peers = pdftest::have_tool("mutool") || pdftest::have_tool("pdftoppm");
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = damaged_fixture(c.file);
        ASSERT_FALSE(bytes.empty());
        // The fixture stands for a file another reader draws.
        if (peers) {
            EXPECT_TRUE(damaged_peer_draws(bytes));
        }

        pdfm::Doc doc;
        const pdfm::OpenResult r = pdfm::Doc::open_deferred(doc, bytes, "");
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_TRUE(doc.repaired());
        EXPECT_EQ(doc.source(), bytes);
        if (*c.note) {
            EXPECT_TRUE(damaged_note(doc, c.note));
        }
        ASSERT_EQ(doc.live_page_count(), 2);
        EXPECT_NE(damaged_page_text(doc, 0).find("BT /F1 24 Tf 72 700 Td (Page 1) Tj ET"), std::string::npos);
        const std::string second = damaged_page_text(doc, 1);
        EXPECT_EQ(second.find("(Page 2) Tj") != std::string::npos, c.second_page_kept) << second;

        // The file as opened is kept byte for byte; an edit is written into
        // a file that reads back with both pages.
        const pdfm::SaveResult untouched = pdfm::Doc::assemble_default(doc, 0);
        ASSERT_TRUE(untouched.ok) << untouched.message;
        EXPECT_EQ(untouched.bytes, bytes);
        ASSERT_TRUE(pdfm::page_rotate(doc, {0}, 90).ok);
        const pdfm::SaveResult saved = pdfm::Doc::assemble_default(doc, 0);
        ASSERT_TRUE(saved.ok) << saved.message;
        pdfm::Doc back;
        coretest::open_ok(back, saved.bytes);
        ASSERT_EQ(back.live_page_count(), 2);
        EXPECT_EQ(back.rows[0].rotation, 90);
        EXPECT_EQ(damaged_page_text(back, 0), damaged_page_text(doc, 0));
        EXPECT_EQ(damaged_page_text(back, 1), second);
        if (pdftest::have_tool("qpdf")) {
            EXPECT_NE(pdftest::qpdf_check(saved.bytes), 2) << "qpdf finds errors in the saved file";
        }
    }
}

// A catalog naming no page tree that can be read: the page objects the file
// holds are its pages, except one whose number another object carries
// (under another generation), which names neither for certain (written
// again, the two would take one number: found by fuzzing).
TEST(DamagedOpen, PagesFoundOutsideTheTreeAreThoseOfNumbersNoOtherObjectCarries)
{
    const std::string head = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    const std::string page = " obj\n<< /Type /Page /MediaBox [0 0 200 200] >>\nendobj\n";
    const std::string tail = "trailer\n<< /Root 1 0 R /Size 5 >>\n";
    pdfm::Doc doc;
    coretest::open_ok(doc, head + "3 0" + page + "4 0" + page + tail);
    ASSERT_EQ(doc.live_page_count(), 2);
    EXPECT_EQ(doc.rows[0].obj_num, 3);
    EXPECT_TRUE(damaged_note(doc, "2 page(s) found in the file"));
    ASSERT_TRUE(pdfm::page_rotate(doc, {0, 1}, 90).ok);
    const pdfm::SaveResult saved = pdfm::Doc::assemble_default(doc, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    pdfm::Doc back;
    coretest::open_ok(back, saved.bytes);
    ASSERT_EQ(back.live_page_count(), 2);
    EXPECT_EQ(back.rows[0].rotation, 90);
    EXPECT_EQ(back.rows[1].rotation, 90);

    const pdfm::OpenResult shared = pdfm::Doc::open(doc, head + "1 5" + page + tail, "");
    EXPECT_FALSE(shared.ok);
    EXPECT_EQ(shared.message, "the file has no pages");
}

// The trailer's /ID holds a control byte: the file opens (repaired: qpdf
// warns of the value), and a note taken on it saves as a revision appended to
// the file, whose trailer leaves the unreadable /ID out.
TEST(DamagedOpen, AnIdHoldingAControlByteSavesAppended)
{
    const std::string bytes = damaged_fixture("id-control-byte.pdf");
    pdfm::Doc doc;
    coretest::open_ok(doc, bytes);
    EXPECT_TRUE(doc.repaired());
    EXPECT_FALSE(doc.repaired_beyond_values());
    const int32_t m = pdfm::Doc::mint_object(doc, "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] "
                                                  "/Contents (a note) >>",
                                             "", false);
    pdfm::Step step;
    step.label = "Add Note";
    pdfm::Change show;
    show.kind = pdfm::show_minted;
    show.minted_index = m;
    pdfm::Change attach;
    attach.kind = pdfm::page_annotation;
    attach.annot_page = 0;
    attach.annot_minted = m;
    step.changes = {show, attach};
    pdfm::Doc::history(doc).commit(doc, std::move(step));

    const pdfm::SaveResult saved = pdfm::Doc::assemble_default(doc, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    EXPECT_EQ(saved.report.tier, 2);
    EXPECT_EQ(saved.bytes.compare(0, bytes.size(), bytes), 0);
    const std::string revision = saved.bytes.substr(bytes.size());
    EXPECT_EQ(revision.find("/ID"), std::string::npos) << revision;
    pdfm::Doc back;
    coretest::open_ok(back, saved.bytes);
    ASSERT_EQ(back.rows.size(), 2u);
    QPDFObjectHandle annots = back.rows[0].page.getKey("/Annots");
    ASSERT_TRUE(annots.isArray());
    EXPECT_EQ(annots.getArrayNItems(), 1);
    if (pdftest::have_tool("qpdf")) {
        EXPECT_NE(pdftest::qpdf_check(saved.bytes), 2) << "qpdf finds errors in the saved file";
    }
}

// An encrypted file cut short in or before its trailer: the encryption
// dictionary is found among the objects, and the file opens, decrypted,
// where the key can be made: AES-256 makes it from the password alone, the
// older methods from the first /ID string as well, which a trailer cut after
// it still gives. Without it the file is refused: its encrypted bytes are
// never shown as content.
TEST(DamagedOpen, AnEncryptedFileCutInItsTrailerOpensWhereItsKeyCanBeMade)
{
    struct Case {
        int revision;
        // Cut before the trailer's /Encrypt (after its /ID), or inside the
        // cross-reference table before the trailer.
        bool id_kept;
        bool opens;
    };
    for (const Case& c : std::vector<Case>{{6, true, true}, {6, false, true}, {3, true, true}, {4, false, false}}) {
        SCOPED_TRACE("revision " + std::to_string(c.revision) + (c.id_kept ? ", /ID kept" : ", trailer lost"));
        pdftest::Options o = coretest::pages(2);
        o.encrypted = true;
        o.encryption.owner = "owner";
        o.encryption.revision = c.revision;
        const std::string whole = pdftest::make_pdf(o);
        const size_t trailer = whole.rfind("trailer");
        ASSERT_NE(trailer, std::string::npos);
        const size_t cut = c.id_kept ? whole.find("/Encrypt", trailer) : whole.rfind("xref", trailer) + 40;
        const std::string bytes = whole.substr(0, cut);
        pdfm::Doc doc;
        const pdfm::OpenResult r = pdfm::Doc::open_deferred(doc, bytes, "");
        ASSERT_EQ(r.ok, c.opens) << r.message;
        if (!r.ok)
            continue;
        EXPECT_TRUE(doc.repaired());
        EXPECT_TRUE(doc.encrypted_at_open);
        ASSERT_EQ(doc.rows.size(), 2u);
        EXPECT_NE(damaged_page_text(doc, 1).find("(Page 1) Tj"), std::string::npos);
        ASSERT_TRUE(pdfm::page_rotate(doc, {0}, 90).ok);
        const pdfm::SaveResult saved = pdfm::Doc::assemble_default(doc, 0);
        ASSERT_TRUE(saved.ok) << saved.message;
        if (pdftest::have_tool("pdftotext")) {
            EXPECT_NE(pdftest::pdftotext(saved.bytes).find("Page 1"), std::string::npos);
        }
    }
}

// An encrypted file whose table ends in garbage, glued to its trailer, and
// whose last trailer holds no /ID (as the last trailer of a file written for
// reading page by page): qpdf's rebuilt table finds only that trailer and
// checks the password against no /ID, refusing it; the objects found, with
// the values of every trailer (the glued one too), open it.
TEST(DamagedOpen, AnEncryptedFileWhoseLastTrailerLacksItsIdOpens)
{
    pdftest::Options o = coretest::pages(2);
    o.encrypted = true;
    o.encryption.owner = "owner";
    o.encryption.revision = 4;
    std::string bytes = pdftest::make_pdf(o);
    const size_t trailer = bytes.rfind("trailer");
    ASSERT_NE(trailer, std::string::npos);
    bytes.replace(trailer - 12, 12, "\xea\x60\xa1\x16\x1d\x9d\x42\x36\x14\x4b\x8e\xf4");
    const size_t at = bytes.find("/Encrypt ", trailer);
    ASSERT_NE(at, std::string::npos);
    const std::string encrypt = bytes.substr(at, bytes.find(" R", at) + 2 - at);
    bytes += "trailer\n<< /Size 3 " + encrypt + " >>\nstartxref\n0\n%%EOF\n";
    pdfm::Doc doc;
    coretest::open_ok(doc, bytes);
    EXPECT_TRUE(doc.repaired());
    EXPECT_TRUE(damaged_note(doc, "the password could not be checked against it"));
    ASSERT_EQ(doc.rows.size(), 2u);
    EXPECT_NE(damaged_page_text(doc, 1).find("(Page 1) Tj"), std::string::npos);
    // A wrong password is still refused.
    EXPECT_EQ(pdfm::Doc::open(doc, bytes, "wrong").message, "encrypted-needs-password");
}

} // namespace
