// Files whose trailer or objects hold odd but readable values (an /ID whose
// hex string holds a control byte, an /ID of the wrong shape, a wrong
// /Size, an /Info that is no dictionary, a catalog written in the trailer):
// they open, and a page edit saves both ways, appended and rebuilt, into a
// file no worse for `qpdf --check` than the one opened, read back with the
// edit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/pages/page_ops.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"
#include "pdf/save/save.h"

namespace {

const char kOddContent[] = "0 0 1 rg 10 10 100 100 re f";

// Objects 1 catalog, 2 pages, 3 page, 4 content, then `extra` (5, 6 ...),
// with exact cross-reference data (a table, or a stream when `stream_xref`)
// and the trailer entries as given.
std::string odd_file(const std::string& trailer, bool stream_xref, const std::vector<std::string>& extra = {},
                     const std::string& catalog = "<< /Type /Catalog /Pages 2 0 R >>")
{
    std::vector<std::string> objects{catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                                     "<< /Length " + std::to_string(sizeof kOddContent - 1) + " >>\nstream\n" +
                                         kOddContent + "\nendstream"};
    objects.insert(objects.end(), extra.begin(), extra.end());
    std::string out = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    if (stream_xref) {
        offsets.push_back(xref);
        std::string rows("\x00\x00\x00\x00\x00\xff\xff", 7);
        for (size_t off : offsets)
            rows += std::string{'\x01', static_cast<char>(off >> 24), static_cast<char>(off >> 16),
                                static_cast<char>(off >> 8), static_cast<char>(off), '\0', '\0'};
        const std::string count = std::to_string(offsets.size() + 1);
        out += std::to_string(offsets.size()) + " 0 obj\n<< /Type /XRef /W [1 4 2] /Index [0 " + count + "] " +
               trailer + " /Length " + std::to_string(rows.size()) + " >>\nstream\n" + rows +
               "\nendstream\nendobj\n";
    } else {
        out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
        for (size_t off : offsets) {
            char line[32];
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
            out += line;
        }
        out += "trailer\n<< " + trailer + " >>\n";
    }
    return out + "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

// qpdf --check's verdicts by how bad they are: clean, warnings, errors.
int odd_check_rank(const std::string& bytes)
{
    const int rc = pdftest::qpdf_check(bytes);
    return rc == 0 ? 0 : rc == 3 ? 1 : 2;
}

// The title of the trailer's /Info as qpdf reads the file ("" for none, "?"
// when qpdf cannot read the file).
std::string odd_title(const std::string& bytes)
{
    try {
        QPDF q;
        q.setSuppressWarnings(true);
        q.processMemoryFile("odd", bytes.data(), bytes.size());
        QPDFObjectHandle title = q.getTrailer().getKey("/Info").getKey("/Title");
        return title.isString() ? title.getStringValue() : "";
    } catch (const std::exception&) {
        return "?";
    }
}

struct OddCase {
    const char* name;
    // Trailer entries (for the cross-reference stream, its dictionary's).
    std::string trailer;
    std::vector<std::string> extra = {};
    std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    // The save appends a revision; else it rebuilds, because the
    // cross-reference data had to be rebuilt to read such a file (qpdf's
    // for a /Size that is no number or a /Prev that is no offset; the
    // open's own where qpdf refuses the trailer or finds no catalog through
    // it) or because the revision could not name the catalog.
    bool appended = true;
};

std::vector<OddCase> odd_cases()
{
    return {
        {"an /ID hex string holding a control byte", "/Size 6 /Root 1 0 R /ID [<0011\x01" "22> <33445566>]"},
        {"an /ID hex string holding a control byte and a number too large behind it",
         "/Size 6 /Root 1 0 R /ID [<31\x01" "15926535897932384626433832795> <00>]", {},
         "<< /Type /Catalog /Pages 2 0 R >>", false},
        {"an /ID whose second string holds a control byte", "/Size 6 /Root 1 0 R /ID [<33445566> <00\x02" "11>]"},
        {"an /ID that is a string", "/Size 6 /Root 1 0 R /ID <00112233>"},
        {"an /ID of one string", "/Size 6 /Root 1 0 R /ID [<00112233>]"},
        {"an /ID of no strings", "/Size 6 /Root 1 0 R /ID []"},
        {"an /ID of numbers", "/Size 6 /Root 1 0 R /ID [1 2]"},
        {"an /ID of three strings", "/Size 6 /Root 1 0 R /ID [<00> <11> <22>]"},
        {"an /ID that is a reference", "/Size 7 /Root 1 0 R /ID 5 0 R", {"[<0011> <2233>]"}},
        {"a /Size too small", "/Size 2 /Root 1 0 R"},
        {"a /Size below zero", "/Size -7 /Root 1 0 R"},
        {"a /Size far beyond the objects", "/Size 4000000000 /Root 1 0 R"},
        {"a /Size that is a name", "/Size /Five /Root 1 0 R", {}, "<< /Type /Catalog /Pages 2 0 R >>", false},
        {"no /Size", "/Root 1 0 R", {}, "<< /Type /Catalog /Pages 2 0 R >>", false},
        {"an /Info that is a number", "/Size 6 /Root 1 0 R /Info 7"},
        {"an /Info naming a page", "/Size 6 /Root 1 0 R /Info 3 0 R"},
        {"an /Info naming no object", "/Size 6 /Root 1 0 R /Info 40 0 R"},
        {"an /Info written in the trailer", "/Size 6 /Root 1 0 R /Info << /Title (odd) >>"},
        {"a catalog written in the trailer", "/Size 6 /Root << /Type /Catalog /Pages 2 0 R >>", {},
         "<< /Unused true >>", false},
        {"a /Root naming a generation the catalog lacks", "/Size 6 /Root 1 3 R", {},
         "<< /Type /Catalog /Pages 2 0 R >>", false},
        {"a /Prev that is a string", "/Size 6 /Root 1 0 R /Prev (nowhere)", {}, "<< /Type /Catalog /Pages 2 0 R >>",
         false},
    };
}

TEST(OddValues, AnEditSavesAppendedAndRebuilt)
{
    const bool check = pdftest::have_tool("qpdf");
    for (const OddCase& c : odd_cases()) {
        for (const bool stream_xref : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (stream_xref ? ", cross-reference stream" : ", table"));
            const std::string file = odd_file(c.trailer, stream_xref, c.extra, c.catalog);
            pdfm::Doc doc;
            const pdfm::OpenResult opened = pdfm::Doc::open_deferred(doc, file, "");
            ASSERT_TRUE(opened.ok) << opened.message;
            ASSERT_TRUE(pdfm::page_rotate(doc, {0}, 90).ok);
            const int before = check ? odd_check_rank(file) : 0;
            for (const int32_t mode : {0, 2}) {
                SCOPED_TRACE(mode == 0 ? "save" : "full save");
                const int32_t planned = pdfm::planned_tier(doc, mode, pdfm::SaveOptions());
                const pdfm::SaveResult saved = pdfm::Doc::assemble_default(doc, mode);
                EXPECT_TRUE(saved.ok) << saved.message;
                if (!saved.ok)
                    continue;
                // Foreseen before writing, as a signature warning reads it.
                EXPECT_EQ(planned, saved.report.tier);
                EXPECT_EQ(saved.report.tier, mode == 0 && c.appended ? 2 : 3)
                    << pdfm::format_save_report(saved.report);
                pdfm::Doc back;
                EXPECT_TRUE(pdfm::Doc::open(back, saved.bytes, "").ok);
                EXPECT_EQ(back.rows.size(), 1u);
                if (back.rows.size() == 1) {
                    EXPECT_EQ(back.rows[0].rotation, 90);
                }
                // The content is the file's (no object took its number).
                std::string error;
                if (back.rows.size() == 1 && pdfm::parse_page(back, 0, &error)) {
                    EXPECT_EQ(pdfc::join_spans(*back.rows[0].content), kOddContent);
                } else {
                    ADD_FAILURE() << "the saved page does not parse: " << error;
                }
                if (const std::string title = odd_title(file); title != "?") {
                    EXPECT_EQ(odd_title(saved.bytes), title);
                }
                if (check) {
                    EXPECT_LE(odd_check_rank(saved.bytes), before);
                }
            }
        }
    }
}

} // namespace

namespace {

// An encrypted file whose trailer /ID holds a control byte: the key of
// AES-256 (version 5) is not made from the /ID, so the file opens and saves
// into a file others read; the older methods make the key from it, so
// such a file never opens showing its encrypted bytes as content.
TEST(OddValues, AnEncryptedFileWithAnUnreadableIdOpensAndSavesWhereItsKeyAllows)
{
    struct Case {
        int revision;
        // Where the control byte goes in the first /ID string (32 hex
        // digits): early, the digits behind it read as a number too large
        // for qpdf, which then refuses the trailer whole.
        size_t digit;
        bool opens;
    };
    for (const Case& c : std::vector<Case>{{6, 29, true}, {6, 2, true}, {4, 29, false}, {4, 2, false}}) {
        SCOPED_TRACE("revision " + std::to_string(c.revision) + ", digit " + std::to_string(c.digit));
        pdftest::Options o;
        o.encrypted = true;
        o.encryption.owner = "owner";
        o.encryption.revision = c.revision;
        std::string file = pdftest::make_pdf(o);
        const size_t at = file.find("/ID [<");
        ASSERT_NE(at, std::string::npos);
        file[at + 6 + c.digit] = '\x01';
        pdfm::Doc doc;
        const pdfm::OpenResult opened = pdfm::Doc::open_deferred(doc, file, "");
        ASSERT_EQ(opened.ok, c.opens) << opened.message;
        if (!opened.ok)
            continue;
        EXPECT_TRUE(doc.repaired());
        ASSERT_TRUE(pdfm::parse_page(doc, 0));
        EXPECT_NE(pdfc::join_spans(*doc.rows[0].content).find("(Page 0) Tj"), std::string::npos);
        ASSERT_TRUE(pdfm::page_rotate(doc, {0}, 90).ok);
        const pdfm::SaveResult saved = pdfm::Doc::assemble_default(doc, 0);
        ASSERT_TRUE(saved.ok) << saved.message;
        EXPECT_EQ(saved.report.tier, 3);
        if (pdftest::have_tool("pdftotext")) {
            EXPECT_NE(pdftest::pdftotext(saved.bytes).find("Page 0"), std::string::npos);
        }
        if (pdftest::have_tool("qpdf")) {
            EXPECT_LE(odd_check_rank(saved.bytes), odd_check_rank(file));
        }
    }
}

} // namespace

namespace {

// The pages below a node of a page tree as stored, each node checked to
// state that number as its /Count (-1 when one does not).
int counted_pages(QPDFObjectHandle node, int depth = 0)
{
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (!kids.isArray())
        return 1;
    int pages = 0;
    for (QPDFObjectHandle kid : kids.aitems()) {
        const int below = depth < 8 ? counted_pages(kid, depth + 1) : -1;
        if (below < 0)
            return -1;
        pages += below;
    }
    QPDFObjectHandle count = node.getKey("/Count");
    return count.isInteger() && count.getIntValue() == pages ? pages : -1;
}

// A page tree whose nodes state no /Count (nor /Type), or a wrong one: a
// rebuilt save writes each node with the number of pages below it, so that
// readers which trust /Count find the pages (one reader saw none).
TEST(OddValues, ARebuiltSaveCountsThePagesOfEachNode)
{
    const std::string page = "<< /Parent 4 0 R /MediaBox [0 0 200 200] /Contents 5 0 R >>";
    const std::string file = pdftest::raw_pdf({"<< /Pages 2 0 R >>", "<< /Kids [3 0 R 4 0 R] >>",
                                               "<< /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R >>",
                                               "<< /Parent 2 0 R /Kids [6 0 R 7 0 R] /Count 7 >>",
                                               pdftest::stream_obj("", kOddContent), page, page});
    pdfm::Doc doc;
    const pdfm::OpenResult opened = pdfm::Doc::open_deferred(doc, file, "");
    ASSERT_TRUE(opened.ok) << opened.message;
    ASSERT_EQ(doc.rows.size(), 3u);
    pdfm::SaveOptions rewrite;
    rewrite.rewrite = true;
    const pdfm::SaveResult saved = pdfm::Doc::assemble(doc, 2, rewrite);
    ASSERT_TRUE(saved.ok) << saved.message;
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("saved", saved.bytes.data(), saved.bytes.size());
    // Read as stored, before qpdf's own walk of the pages mends anything.
    EXPECT_EQ(counted_pages(q.getRoot().getKey("/Pages")), 3);
    EXPECT_EQ(q.getAllPages().size(), 3u);
}

} // namespace
