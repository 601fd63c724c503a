// An incremental save is the document's own bytes, shared and never copied,
// followed by the revision it appends; the read-back reads such an output
// where it lies and still refuses every revision that does not show the
// document's pages.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pdf/core/doc.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"
#include "pdf/save/save.h"
#include "pdf/save/tiers.h"

namespace {

using pdfm::Doc;
using pdfm::SavedBytes;

// Two pages; page 2 shows an image whose /Length is object 9.
std::string appended_two_pages() {
    const std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [5 0 R 6 0 R] /Count 2 /MediaBox [0 0 200 200] >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
        "/Length 9 0 R >>\nstream\nAB\nendstream",
        "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Resources << /Font << /F1 3 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /Contents 8 0 R /Resources << /XObject << /Im0 4 0 R >> >> >>",
        pdftest::stream_obj("", "BT /F1 12 Tf 10 10 Td (one) Tj ET"),
        pdftest::stream_obj("", "q 100 0 0 100 0 0 cm /Im0 Do Q"),
        "2",
    };
    return pdftest::raw_pdf(objs);
}

// The document's bytes followed by a revision that writes `objects` (number
// -> body), as an incremental update writes one; each cross-reference
// offset moved by `shift`.
SavedBytes appended_revision(const Doc& doc, const std::map<int, std::string>& objects, long shift = 0) {
    const std::string& src = doc.source();
    const size_t mark = src.rfind("startxref\n");
    const std::string prev = src.substr(mark + 10, src.find('\n', mark + 10) - mark - 10);
    std::string tail;
    std::map<int, size_t> at;
    for (const auto& [n, body] : objects) {
        at[n] = src.size() + tail.size();
        tail += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    }
    const size_t xref = src.size() + tail.size();
    tail += "xref\n";
    for (const auto& [n, offset] : at) {
        char line[40];
        std::snprintf(line, sizeof line, "%d 1\n%010ld 00000 n\r\n", n, static_cast<long>(offset) + shift);
        tail += line;
    }
    tail += "trailer\n<< /Size 10 /Root 1 0 R /Prev " + prev + " >>\nstartxref\n" + std::to_string(xref) +
            "\n%%EOF\n";
    return SavedBytes(doc.shared_source(), tail);
}

TEST(AppendedReadBack, ASaveHandsOnTheDocumentsOwnBytes) {
    Doc doc;
    ASSERT_TRUE(Doc::open(doc, appended_two_pages(), "").ok);
    // Untouched: the file as opened, the document's very buffer.
    pdfm::SaveResult verbatim = Doc::assemble_shared(doc, 1, {});
    ASSERT_TRUE(verbatim.ok) << verbatim.message;
    EXPECT_EQ(verbatim.report.tier, 1);
    EXPECT_EQ(verbatim.shared.shared_head(), doc.shared_source());
    EXPECT_TRUE(verbatim.shared.tail().empty());
    EXPECT_TRUE(verbatim.bytes.empty());

    const int32_t m = Doc::mint_object(doc, "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] >>", "", false);
    pdfm::Step step;
    step.label = "Add Square";
    pdfm::Change show;
    show.kind = pdfm::show_minted;
    show.minted_index = m;
    pdfm::Change attach;
    attach.kind = pdfm::page_annotation;
    attach.annot_page = 1;
    attach.annot_minted = m;
    step.changes = {show, attach};
    Doc::history(doc).commit(doc, std::move(step));

    pdfm::SaveResult shared = Doc::assemble_shared(doc, 1, {});
    ASSERT_TRUE(shared.ok) << shared.message;
    ASSERT_EQ(shared.report.tier, 2);
    EXPECT_EQ(shared.shared.shared_head(), doc.shared_source()) << "shared, not copied";
    EXPECT_EQ(shared.shared.size(), doc.source().size() + shared.shared.tail().size());
    EXPECT_EQ(shared.shared.tail().find(doc.source().substr(0, 64)), std::string::npos);
    // The one-buffer form is the same bytes.
    pdfm::SaveResult whole = Doc::assemble(doc, 1, {});
    ASSERT_TRUE(whole.ok) << whole.message;
    EXPECT_TRUE(whole.shared.empty());
    EXPECT_EQ(whole.bytes, shared.shared.str());
    EXPECT_EQ(pdftest::qpdf_check(whole.bytes), 0);

    // The bytes outlive the document.
    const SavedBytes kept = shared.shared;
    doc.close();
    Doc back;
    ASSERT_TRUE(Doc::open(back, kept.str(), "").ok);
    EXPECT_EQ(back.page_order.size(), 2u);
}

TEST(AppendedReadBack, RefusesEveryRevisionThatDoesNotShowTheDocumentsPages) {
    Doc doc;
    ASSERT_TRUE(Doc::open(doc, appended_two_pages(), "").ok);
    pdfm::detail::ReadBack how;
    how.strict = true;
    struct Case {
        const char* name;
        SavedBytes output;
        const char* why;  // "" for accepted; a prefix of the reason otherwise
    };
    const Case cases[] = {
        {"nothing new", appended_revision(doc, {{3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}}), ""},
        {"the same page written again",
         appended_revision(
             doc, {{6, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R /Resources << /XObject << /Im0 4 0 R >> >> "
                       "/Annots [] >>"}}),
         ""},
        {"other content",
         appended_revision(doc, {{8, pdftest::stream_obj("", "q 100 0 0 100 0 0 cm /Im0 Do Q ")}}),
         "page 2's content reads back differently"},
        // The image is not rewritten, but its length is: read where it
        // stands, it would still look the same.
        {"the image's length", appended_revision(doc, {{9, "1"}}),
         "page 2's resource /XObject /Im0 reads back differently"},
        {"other pixels",
         appended_revision(doc, {{4, pdftest::stream_obj("/Type /XObject /Subtype /Image /Width 2 /Height 1 "
                                                         "/ColorSpace /DeviceGray /BitsPerComponent 8",
                                                         "AC")}}),
         "page 2's resource /XObject /Im0 reads back differently"},
        {"a resource gone",
         appended_revision(doc, {{6, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R /Resources << >> >>"}}),
         "page 2's resource /XObject /Im0 is missing"},
        {"a page gone",
         appended_revision(doc, {{2, "<< /Type /Pages /Kids [5 0 R] /Count 1 /MediaBox [0 0 200 200] >>"}}),
         "the output holds 1 page(s) where the document has 2"},
        {"a wrong offset", appended_revision(doc, {{8, pdftest::stream_obj("", "q Q")}}, 7),
         "qpdf had to repair it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string why = pdfm::detail::validate_output(doc, doc.page_order, c.output, how);
        if (*c.why == 0)
            EXPECT_EQ(why, "");
        else
            EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
    }
}

TEST(AppendedReadBack, AnOutputInPiecesReadsAsTheJoinedBytes) {
    // Pieces that are not the document's buffer are read whole, wherever
    // the cut falls: inside an object, a stream, the cross-reference table.
    const std::string src = appended_two_pages();
    Doc doc;
    ASSERT_TRUE(Doc::open(doc, src, "").ok);
    pdfm::detail::ReadBack how;
    how.strict = true;
    for (size_t cut : {size_t(0), size_t(1), src.find("stream\nAB") + 8, src.find("xref") + 7, src.size() - 3,
                       src.size()}) {
        SCOPED_TRACE(cut);
        const SavedBytes pieces(std::make_shared<const std::string>(src.substr(0, cut)), src.substr(cut));
        EXPECT_EQ(pdfm::detail::validate_output(doc, doc.page_order, pieces, how), "");
    }
    // A damaged image reads back differently however it is cut.
    std::string other = src;
    other.replace(other.find("stream\nAB") + 7, 2, "AC");
    for (size_t cut : {other.find("stream\nAC") + 8, other.size() / 2}) {
        SCOPED_TRACE(cut);
        const SavedBytes pieces(std::make_shared<const std::string>(other.substr(0, cut)), other.substr(cut));
        EXPECT_EQ(pdfm::detail::validate_output(doc, doc.page_order, pieces, how),
                  "page 2's resource /XObject /Im0 reads back differently");
    }
}

}  // namespace
