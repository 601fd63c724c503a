// Reading signature fields and signatures: DER measuring, byte ranges that
// hold or not, /Contents notes, pages of fields, empty fields.

#include <gtest/gtest.h>

#include <cstdio>

#include "pdf/pdf_test_util.h"
#include "pdf/sign/reader.h"
#include "pdf/sign/writer.h"

namespace {

TEST(SignReader, DerLength)
{
    struct Case {
        std::string bytes;
        size_t start, end;
    } cases[] = {
        {"", 0, 0},
        {"\x30", 0, 0},
        {std::string("\x30\x00", 2), 0, 2},
        {std::string("\x00\x00", 2), 0, 2},
        {"\x30\x03" "abc", 0, 5},
        {"\x30\x04" "abc", 0, 0},
        {std::string("xx\x30\x00", 4), 2, 4},
        {"\x30\x81\x02" "ab", 0, 5},
        {std::string("\x30\x84\x00\x00\x00\x01" "a", 7), 0, 7},
        {std::string("\x30\x84\x00\x00\x10\x00" "a", 7), 0, 0},
        {std::string("\x30\x85\x00\x00\x00\x00\x01" "a", 8), 0, 0},
        {std::string("\x30\x80\x02\x01\x05\x00\x00", 7), 0, 7},
        {std::string("\x30\x80\x30\x80\x02\x01\x05\x00\x00\x00\x00" "tail", 15), 0, 11},
        {std::string("\x04\x80\x00\x00", 4), 0, 0},
        {"\x30\x80\x02\x01\x05", 0, 0},
        {"\x1F\x81\x01\x01X", 0, 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pdfsig::der_length(c.bytes, c.start), c.end) << pdfsig::hex_upper(c.bytes);
    std::string deep;
    for (int i = 0; i < 40; ++i)
        deep = "\x30\x80" + deep + std::string(2, '\0');
    EXPECT_EQ(pdfsig::der_length(deep, 0), 0u);
}

// A document whose catalog lists `fields`; objects from 4 on are `extra`.
std::string doc_with(const std::string& fields, const std::vector<std::string>& extra, int pages = 1)
{
    std::vector<std::string> objs{"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields + "] >> >>", "", ""};
    std::string kids;
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(3 + i) + " 0 R ";
    objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    objs.resize(2);
    for (int i = 0; i < pages; ++i)
        objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] PAGE" + std::to_string(i) + " >>");
    for (const auto& e : extra)
        objs.push_back(e);
    std::string pdf = pdftest::raw_pdf(objs);
    for (int i = 0; i < pages; ++i)
        pdf = pdftest::replace_all(pdf, "PAGE" + std::to_string(i) + " ", "        ");
    return pdf;
}

// Fills "/ByteRange [RANGE]" (RANGE: 35 spaces) with a range whose gap is
// the first string after "/Contents ", widened by `widen` bytes each side.
std::string place_range(std::string pdf, int64_t widen = 0)
{
    const size_t g = pdf.find("<", pdf.find("/Contents ")) - size_t(widen);
    const size_t e = pdf.find(">", g + size_t(widen)) + size_t(widen);
    char text[64];
    std::snprintf(text, sizeof text, "0 %010zu %010zu %010zu", g, e + 1, pdf.size() - e - 1);
    std::string range = text;
    range.resize(35, ' ');
    pdf.replace(pdf.find("RANGE"), 35, range);
    return pdf;
}

const std::string kRange = "RANGE                              ";  // 35 characters

TEST(SignReader, SignaturesWrittenBySigning)
{
    const std::string in = pdftest::make_pdf();
    std::string cms = "\x30\x82\x0B\xB4" + std::string(3000 - 4, '\x11');
    pdfsig::SignOptions o;
    o.signer_name = "Ada";
    o.reason = "approval";
    o.location = "here";
    o.contact_info = "ada@example.org";
    o.signing_time = "D:20261218";
    o.appearance = {0, 10, 20, 110, 60, {}, "Ada", "", 0};
    auto signed_file = pdfsig::sign(in, o, [&](const std::string&, std::string& der, std::string&) {
        der = cms;
        return true;
    });
    ASSERT_TRUE(signed_file.ok) << signed_file.error;
    const std::string& pdf = signed_file.bytes;

    auto sigs = pdfsig::read(pdf);
    ASSERT_EQ(sigs.size(), 1u);
    const auto& s = sigs[0];
    EXPECT_EQ(s.field_name, "Signature1");
    EXPECT_EQ(s.claimed_name, "Ada");
    EXPECT_EQ(s.reason, "approval");
    EXPECT_EQ(s.location, "here");
    EXPECT_EQ(s.contact_info, "ada@example.org");
    EXPECT_EQ(s.signing_time, "D:20261218");
    EXPECT_EQ(s.sub_filter, "/adbe.pkcs7.detached");
    EXPECT_EQ(s.filter, "/Adobe.PPKLite");
    EXPECT_EQ(s.cms, cms);  // the padding is not part of it
    EXPECT_TRUE(s.notes.empty());
    EXPECT_TRUE(s.covers_whole_file);
    EXPECT_EQ(s.bytes_after, 0);
    EXPECT_EQ(s.byte_range, signed_file.byte_range);
    EXPECT_EQ(s.signed_bytes.size(), pdf.size() - 2 * 16384 - 2);
    EXPECT_EQ(s.page_index, 0);
    EXPECT_EQ(s.rect, (std::array<double, 4>{10, 20, 110, 60}));
    EXPECT_EQ(s.field_object, signed_file.field_object);
    EXPECT_TRUE(pdfsig::fields(pdf).empty());  // the field is signed now

    // A later revision appended after signing.
    const std::string later = pdf + "% a later revision\n";
    sigs = pdfsig::read(later);
    ASSERT_EQ(sigs.size(), 1u);
    EXPECT_FALSE(sigs[0].covers_whole_file);
    EXPECT_EQ(sigs[0].bytes_after, 19);
    EXPECT_TRUE(sigs[0].notes.empty());

    // Ranges that do not describe the file: the gap widened by one byte each
    // side (it could hide inserted bytes), a start past 0, overlapping ranges.
    const auto& br = signed_file.byte_range;
    auto with_range = [&](const std::string& text) {
        std::string changed = pdf;
        const size_t at = changed.find("/ByteRange [") + 12;
        std::string padded = text;
        padded.resize(46, ' ');
        changed.replace(at, 46, padded);
        return changed;
    };
    const std::string unusable = "this signature has no usable /ByteRange: what it covers cannot be determined, so it "
                                 "cannot be checked";
    const std::string foreign = "this signature's /ByteRange does not describe this file: it cannot be checked";
    auto n = [](int64_t v) { return std::to_string(v); };
    struct Case {
        const char* name;
        std::string range, note;
    } cases[] = {
        {"widened gap", "0 " + n(br[1] - 1) + " " + n(br[2] + 1) + " " + n(br[3] - 1), foreign},
        {"gap shifted", "0 " + n(br[1] + 1) + " " + n(br[2] + 1) + " " + n(br[3] - 1), foreign},
        {"start past 0", "1 " + n(br[1] - 1) + " " + n(br[2]) + " " + n(br[3]), foreign},
        {"overlap", "0 100 50 10", foreign},
        {"negative", "0 " + n(br[1]) + " " + n(br[2]) + " -1", foreign},
        {"real", "0 " + n(br[1]) + ".0 " + n(br[2]) + " " + n(br[3]), foreign},
        {"past the end", "0 " + n(br[1]) + " " + n(br[2]) + " " + n(br[3] + 1), foreign},
        {"five elements", "0 " + n(br[1]) + " " + n(br[2]) + " " + n(br[3]) + " 0", unusable},
        {"three elements", "0 " + n(br[1]) + " " + n(br[2]), unusable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sigs = pdfsig::read(with_range(c.range));
        ASSERT_EQ(sigs.size(), 1u);
        EXPECT_EQ(sigs[0].notes, std::vector<std::string>{c.note});
        EXPECT_TRUE(sigs[0].signed_bytes.empty());
        EXPECT_TRUE(sigs[0].cms.empty());
    }
}

TEST(SignReader, ContentsNotes)
{
    const std::string no_der = "this signature's /Contents does not begin with a DER object: it cannot be checked";
    const std::string none = "this signature carries no /Contents: there is nothing to check";
    struct Case {
        const char* name;
        std::string contents;  // the /Contents entry as written ("" for none)
        std::string cms;
        std::vector<std::string> notes;
    } cases[] = {
        {"all zeros", "/Contents <" + std::string(64, '0') + ">", std::string(2, '\0'), {}},
        {"no /Contents", "", "", {none}},
        {"empty string", "/Contents <>", "", {no_der, none}},
        {"length past its end", "/Contents <3084000010000000>", "", {no_der, none}},
        {"indefinite length", "/Contents <308002010500000000>", std::string("\x30\x80\x02\x01\x05\x00\x00", 7), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string pdf = doc_with("4 0 R", {"<< /FT /Sig /T (S) /V 5 0 R >>",
                                             "<< /Type /Sig /ByteRange [" + kRange + "] " + c.contents + " >>"});
        if (c.contents.empty())
            pdf = pdftest::replace_all(pdf, kRange, "0 10 20 30                         ");
        else
            pdf = place_range(pdf);
        auto sigs = pdfsig::read(pdf);
        ASSERT_EQ(sigs.size(), 1u);
        EXPECT_EQ(sigs[0].cms, c.cms);
        EXPECT_EQ(sigs[0].notes, c.notes);
    }
}

TEST(SignReader, FieldsAndPages)
{
    // Pages 3..7; a widget (9) listed in the /Annots of pages 2 and 5 without /P;
    // a direct signed field found through /P; an empty field inside /Kids.
    std::string pdf = doc_with(
        "8 0 R 9 0 R 10 0 R << /FT /Sig /T (Direct) /P 4 0 R /V 11 0 R /Rect [5 6 7 8] >> 12 0 R 14 0 R",
        {"<< /FT /Sig /T <FEFF00C9> /P 5 0 R /Rect [300 100 100 50] >>",  // 8: empty, on page 3 (index 2)
         "<< /FT /Sig /T (Twice) /Rect [0 0 1 1] >>",                     // 9: empty, no box
         "<< /FT /Tx /T (Text) >>",                                         // 10: not a signature
         "<< /Type /Sig /ByteRange [0 1 2 3] >>",                           // 11
         "<< /T (Parent) /Kids [13 0 R] >>",                                // 12
         "<< /FT /Sig /T (Kid) /Parent 12 0 R >>",                          // 13: inside /Kids
         "<< /FT /Sig /V null >>"},                                         // 14: empty, no name, no /Rect
        5);
    pdf = pdftest::replace_all(pdf, "/MediaBox [0 0 612 792]         >>\nendobj\n4 0 obj",
                               "/MediaBox [0 0 612 792] /Annots [9 0 R] >>\nendobj\n4 0 obj");
    // Page 5 (object 7) lists the widget too.
    const size_t page5 = pdf.find("7 0 obj\n");
    const size_t mark = pdf.find("        >>", page5);
    pdf.replace(mark, 10, "/Annots [9 0 R] >>");
    // Rebuild the cross-reference table after the edits.
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("edited", pdf.data(), pdf.size());
    QPDFWriter w(q);
    w.setOutputMemory();
    w.setPreserveUnreferencedObjects(true);
    w.write();
    auto buf = w.getBufferSharedPointer();
    const std::string fixed(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());

    std::string error = "untouched";
    auto empty = pdfsig::fields(fixed, &error);
    EXPECT_EQ(error, "untouched");
    ASSERT_EQ(empty.size(), 3u);
    EXPECT_EQ(empty[0].field_name, "\xC3\x89");
    EXPECT_EQ(empty[0].page_index, 2);
    EXPECT_EQ((std::array<double, 4>{empty[0].x0, empty[0].y0, empty[0].x1, empty[0].y1}),
              (std::array<double, 4>{100, 50, 300, 100}));
    EXPECT_TRUE(empty[0].has_box);
    EXPECT_EQ(empty[1].field_name, "Twice");
    EXPECT_EQ(empty[1].page_index, 4);  // the later page wins
    EXPECT_FALSE(empty[1].has_box);
    EXPECT_EQ(empty[2].field_name, "");
    EXPECT_EQ(empty[2].page_index, -1);
    EXPECT_FALSE(empty[2].has_box);

    auto sigs = pdfsig::read(fixed, &error);
    ASSERT_EQ(sigs.size(), 1u);
    EXPECT_EQ(sigs[0].field_name, "Direct");
    EXPECT_EQ(sigs[0].field_object, 0);
    EXPECT_EQ(sigs[0].page_index, 1);
    EXPECT_EQ(sigs[0].rect, (std::array<double, 4>{5, 6, 7, 8}));

    struct Bad {
        std::string bytes, error;
    } bad[] = {{"", "no document bytes"}, {"not a pdf at all", "the document could not be read: "}};
    for (const auto& b : bad) {
        error.clear();
        EXPECT_TRUE(pdfsig::read(b.bytes, &error).empty());
        EXPECT_EQ(error.substr(0, b.error.size()), b.error);
        error.clear();
        EXPECT_TRUE(pdfsig::fields(b.bytes, &error).empty());
        EXPECT_EQ(error.substr(0, b.error.size()), b.error);
    }
}

}  // namespace
