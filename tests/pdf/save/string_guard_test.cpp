/*
 * Checks the guard against long strings that poppler cuts short, on two levels: the offset
 * arithmetic on small texts, and whole files written and read back. The second test builds a
 * source PDF in memory, writes it with its object streams preserved to bring the cut about, then
 * sends the same source through the full rebuild and expects no object at risk. qpdf writes the
 * files and checks their structure, while pdfinfo gives an outside reading where it is installed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "pdf/core/doc.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"
#include "pdf/save/save.h"
#include "pdf/save/string_guard.h"

namespace {

std::string string_guard_written(QPDF& q, qpdf_object_stream_e mode) {
    QPDFWriter w(q);
    w.setOutputMemory();
    w.setObjectStreamMode(mode);
    w.setStaticID(true);
    w.write();
    std::shared_ptr<Buffer> b = w.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
}

// A file whose many small objects sit in object streams, with its catalog
// and its document information rewritten whole by an appended revision; the
// information's first entry is a string of `name_bytes` bytes. Written again
// with the object streams kept, the catalog and the information come first,
// at offsets that the object streams' numbers reach.
std::string string_guard_source(size_t name_bytes) {
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R /Extra 5 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        pdftest::stream_obj("", "0 0 m 100 100 l S"),
    };
    std::string extra = "[";
    // Object 5 refers to objects 6 to 305, the 300 small dictionaries added below. qpdf writes
    // only what it can reach, so without these references they would be dropped.
    for (int i = 0; i < 300; ++i) extra += std::to_string(6 + i) + " 0 R ";
    objs.push_back(extra + "]");
    for (int i = 0; i < 300; ++i) objs.push_back("<< /K " + std::to_string(i) + " >>");
    std::string plain = pdftest::raw_pdf(objs);
    QPDF q;
    q.setSuppressWarnings(true);
    // qpdf reads from this buffer without owning it, so `plain` has to outlive `q`; the same goes
    // for `packed` and `p` below.
    q.processMemoryFile("plain", plain.data(), plain.size());
    std::string packed = string_guard_written(q, qpdf_o_generate);

    QPDF p;
    p.setSuppressWarnings(true);
    p.processMemoryFile("packed", packed.data(), packed.size());
    // qpdf renumbers objects as it writes, so the catalog's number is read from the packed file
    // and not taken to be 1.
    const QPDFObjGen root = p.getRoot().getObjGen();
    // /Size is one more than the highest object number, so it serves as the number of the new
    // information dictionary, and the new trailer gives size + 1.
    const long long size = p.getTrailer().getKey("/Size").getIntValue();
    const std::string catalog = p.getRoot().unparseResolved();
    // The keyword startxref is 9 characters long; stoll skips the line break after it and reads
    // the offset that becomes /Prev of the appended revision.
    const long long prev = [&] {
        size_t at = packed.rfind("startxref");
        return std::stoll(packed.substr(at + 9));
    }();
    std::string name;
    while (name.size() < name_bytes) name += "A long name ";
    // The filler is 12 characters long: for 400 bytes the loop stops at 34 copies, 408 bytes, and
    // the resize cuts them to 400.
    name.resize(name_bytes);
    std::string out = packed;
    const size_t at_root = out.size();
    out += std::to_string(root.getObj()) + " 0 obj\n" + catalog + "\nendobj\n";
    const size_t at_info = out.size();
    out += std::to_string(size) + " 0 obj\n<< /Author (" + name + ") /Title (Short) >>\nendobj\n";
    const size_t xref = out.size();
    char line[64];
    out += "xref\n0 1\n0000000000 65535 f \n";
    // An entry of a classic cross-reference table is exactly 20 bytes, hence the ten-digit offset
    // and the space before the line break.
    std::snprintf(line, sizeof line, "%d 1\n%010zu 00000 n \n", root.getObj(), at_root);
    out += line;
    std::snprintf(line, sizeof line, "%lld 1\n%010zu 00000 n \n", size, at_info);
    out += line;
    out += "trailer\n<< /Size " + std::to_string(size + 1) + " /Root " + std::to_string(root.getObj()) +
           " 0 R /Info " + std::to_string(size) + " 0 R /Prev " + std::to_string(prev) + " >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// What poppler says reading the file's information (empty without it).
std::string string_guard_pdfinfo(const std::string& bytes) {
    if (!pdftest::have_tool("pdfinfo")) return "";
    pdftest::TempFile f(bytes);
    return pdftest::run_capture({"pdfinfo", f.path()}).err;
}

// The expected values are offsets into the text, just after each 128th byte of string content. In
// `<< /A (` the content starts at offset 7, so 128 plain bytes give 135, and 256 give 135 and 263.
TEST(PdfStringGuard, ChecksFallAfterEach128BytesOfAString) {
    const std::string k128(128, 'k');
    struct Case {
        const char* name;
        std::string text;
        std::vector<size_t> checks;
    } cases[] = {
        {"short strings", "1 0 obj\n<< /A (abc) /B <616263> >>\nendobj\n", {}},
        {"a literal of 128 bytes", "<< /A (" + k128 + ") >>", {7 + 128}},
        {"256 bytes: two checks", "<< /A (" + k128 + k128 + ") >>", {7 + 128, 7 + 256}},
        // An escape is one byte, three octal digits one byte, a backslash
        // before a line break none.
        {"escapes", "(" + std::string(126, 'k') + "\\n\\101)", {1 + 126 + 2 + 4}},
        {"line continuation", "(" + std::string(127, 'k') + "\\\nk)", {1 + 127 + 2 + 1}},
        {"nested parentheses", "((" + std::string(126, 'k') + ")k)", {1 + 1 + 126 + 1}},
        {"hex: two digits a byte", "<" + std::string(256, 'a') + ">", {1 + 256}},
        {"hex with spaces", "<" + std::string(128, 'a') + " " + std::string(128, 'a') + ">", {1 + 257}},
        {"a name holding a keyword", "<< /stream (" + k128 + ") >>", {12 + 128}},
        {"stops at the stream keyword", "<< /Length 200 >>\nstream\n(" + k128 + ")", {}},
        {"stops at endobj", "null\nendobj\n(" + k128 + ")", {}},
        {"a comment is no string", "% (" + k128 + ")\n(k)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pdfm::detail::string_checks(c.text, 0, c.text.size()), c.checks);
    }
    // A range cuts the text.
    const std::string long_one = "(" + k128 + k128 + ")";
    // The whole string has checks at 129 and 257; with the range ending at 200 only the first
    // remains.
    EXPECT_EQ(pdfm::detail::string_checks(long_one, 0, 200), std::vector<size_t>{129});

    const std::set<long long> streams{10, 400};
    // An object is cut short when a stream number lies between its start and a check. From 300 to
    // 450 takes in 400, and a start at 400 itself still counts; 350 ends before 400, 401 starts
    // past it, and without checks nothing is cut.
    EXPECT_TRUE(pdfm::detail::cut_short(300, {450}, streams));
    EXPECT_TRUE(pdfm::detail::cut_short(400, {450}, streams));
    EXPECT_FALSE(pdfm::detail::cut_short(300, {350}, streams));
    EXPECT_FALSE(pdfm::detail::cut_short(401, {450}, streams));
    EXPECT_FALSE(pdfm::detail::cut_short(300, {}, streams));
}

TEST(PdfStringGuard, FullRebuildKeepsEveryLongStringWhole) {
    const std::string source = string_guard_source(400);
    ASSERT_EQ(pdftest::qpdf_check(source), 0);
    // With pdfinfo absent the text is empty and this holds by itself; the check for "Unterminated
    // string" below needs real output and so asks for the tool first.
    EXPECT_EQ(string_guard_pdfinfo(source).find("Syntax Error"), std::string::npos);

    // The fault: written again with its object streams as they are, the
    // information dictionary sits where poppler cuts its long string.
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("source", source.data(), source.size());
    const std::string kept = string_guard_written(q, qpdf_o_preserve);
    EXPECT_FALSE(pdfm::detail::objects_cut_short(kept).empty());
    if (pdftest::have_tool("pdfinfo")) {
        EXPECT_NE(string_guard_pdfinfo(kept).find("Unterminated string"), std::string::npos);
    }

    // Every full rebuild is written so that no string is cut.
    pdfm::Doc doc;
    ASSERT_TRUE(pdfm::Doc::open(doc, source, "").ok);
    for (int32_t object_streams : {0, 2}) {
        SCOPED_TRACE(object_streams);
        pdfm::SaveOptions options;
        options.rewrite = true;
        options.objectStreams = object_streams;
        pdfm::SaveResult r = pdfm::Doc::assemble(doc, 2, options);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.report.tier, 3);
        EXPECT_TRUE(pdfm::detail::objects_cut_short(r.bytes).empty());
        EXPECT_EQ(pdftest::qpdf_check(r.bytes), 0);
        EXPECT_EQ(string_guard_pdfinfo(r.bytes).find("Syntax Error"), std::string::npos);
        if (object_streams == 0) {
            EXPECT_NE(pdfm::format_save_report(r.report).find("object streams generated anew"), std::string::npos)
                << pdfm::format_save_report(r.report);
        }
    }
    // A string too short to be checked needs nothing.
    const std::string short_source = string_guard_source(100);
    QPDF s;
    s.setSuppressWarnings(true);
    s.processMemoryFile("short", short_source.data(), short_source.size());
    // The 100-byte name ends before the first check at 128, so even with the object streams
    // preserved no object is listed.
    EXPECT_TRUE(pdfm::detail::objects_cut_short(string_guard_written(s, qpdf_o_preserve)).empty());
}

}  // namespace
