// A rebuilt save of a file whose objects name its cross-reference or object
// streams names what the file named: a copy of the stream as stored, never
// the writer's own object stream. In a file whose cross-reference data the
// open had to rebuild, the number the rebuilt data took names no object of
// the file: null, before the save and after it.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"
#include "pdf/save/save.h"

#include <qpdf/Buffer.hh>

namespace {

const char kContent[] = "0 0 1 rg 10 10 50 50 re f";

std::string content_object()
{
    return "<< /Length " + std::to_string(sizeof kContent - 1) + " >>\nstream\n" + kContent + "\nendstream";
}

// Catalog 1, pages 2 and page 3 held by object stream 5, content 4 and a
// cross-reference stream 6; the catalog's /Foo names `foo`, the page's
// /Bar an array holding `bar`.
std::string object_stream_file(const std::string& foo, const std::string& bar)
{
    const std::vector<std::string> members = {
        "<< /Type /Catalog /Pages 2 0 R /Foo " + foo + " >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Bar [" + bar + "] >>"};
    std::string head, body;
    for (size_t i = 0; i < members.size(); ++i) {
        head += std::to_string(i + 1) + " " + std::to_string(body.size()) + " ";
        body += members[i] + "\n";
    }
    head += "\n";
    std::string out = "%PDF-1.5\n%\xe2\xe3\xcf\xd3\n";
    const size_t at4 = out.size();
    out += "4 0 obj\n" + content_object() + "\nendobj\n";
    const size_t at5 = out.size();
    out += "5 0 obj\n<< /Type /ObjStm /N 3 /First " + std::to_string(head.size()) + " /Length " +
           std::to_string(head.size() + body.size()) + " >>\nstream\n" + head + body + "\nendstream\nendobj\n";
    const size_t at6 = out.size();
    auto row = [](int type, size_t a, int b) {
        return std::string{static_cast<char>(type), static_cast<char>(a >> 24), static_cast<char>(a >> 16),
                           static_cast<char>(a >> 8), static_cast<char>(a), static_cast<char>(b >> 8),
                           static_cast<char>(b)};
    };
    const std::string rows = row(0, 0, 0xffff) + row(2, 5, 0) + row(2, 5, 1) + row(2, 5, 2) + row(1, at4, 0) +
                             row(1, at5, 0) + row(1, at6, 0);
    out += "6 0 obj\n<< /Type /XRef /Size 7 /W [1 4 2] /Root 1 0 R /Length " + std::to_string(rows.size()) +
           " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" + std::to_string(at6) + "\n%%EOF\n";
    return out;
}

// Catalog 1, pages 2, page 3 and content 4 with no cross-reference data or
// trailer at all: the open rebuilds the data as a stream numbered 5, the
// number the catalog's /Foo and the page's /Bar name (no object of the
// file's has it).
std::string no_trailer_file()
{
    return "%PDF-1.5\n"
           "1 0 obj\n<< /Type /Catalog /Pages 2 0 R /Foo 5 0 R >>\nendobj\n"
           "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
           "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Bar [5 0 R] >>\n"
           "endobj\n4 0 obj\n" +
           content_object() + "\nendobj\n";
}

// What the catalog's /Foo and the page's first /Bar item are in a reading:
// "null", or "stream " and the stream's decoded data.
struct Named {
    std::string foo, bar;
    bool operator==(const Named&) const = default;
    friend void PrintTo(const Named& n, std::ostream* os) { *os << n.foo << " / " << n.bar; }
};

std::string shown(QPDFObjectHandle h)
{
    if (h.isNull())
        return "null";
    if (!h.isStream())
        return h.unparse();
    try {
        std::shared_ptr<Buffer> data = h.getStreamData(qpdf_dl_generalized);
        return "stream " + std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    } catch (const std::exception&) {
        std::shared_ptr<Buffer> data = h.getRawStreamData();
        return "stream as stored " + std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
}

Named named_in(QPDF& q)
{
    QPDFObjectHandle page = q.getRoot().getKey("/Pages").getKey("/Kids").getArrayItem(0);
    return {shown(q.getRoot().getKey("/Foo")), shown(page.getKey("/Bar").getArrayItem(0))};
}

TEST(StreamReferences, ARebuiltSaveNamesWhatTheFileNamed)
{
    struct Case {
        const char* name;
        std::string file;
        // Null as opened: the number is the rebuilt cross-reference
        // stream's, which the file does not hold.
        bool null = false;
    };
    const std::vector<Case> cases = {
        {"no cross-reference data (rebuilt by the open)", no_trailer_file(), true},
        {"the catalog naming the object stream, the page the cross-reference stream",
         object_stream_file("5 0 R", "6 0 R")},
        {"the catalog naming the cross-reference stream, the page the object stream",
         object_stream_file("6 0 R", "5 0 R")},
        {"both naming an object stream that holds no object, its data damaged",
         pdftest::raw_pdf({"<< /Type /Catalog /Pages 2 0 R /Foo 5 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Bar [5 0 R] >>",
                           content_object(),
                           pdftest::stream_obj("/Type /ObjStm /N 1 /First 4 /Filter /FlateDecode", "not flate")})},
    };
    struct Mode {
        const char* name;
        int32_t object_streams;
        int32_t streams;
    };
    const std::vector<Mode> modes = {{"object streams kept", 0, 0},
                                     {"object streams made anew", 2, 1},
                                     {"no object streams, streams plain", 1, 2}};
    const bool check = pdftest::have_tool("qpdf");
    for (const Case& c : cases) {
        for (const Mode& m : modes) {
            SCOPED_TRACE(std::string(c.name) + ", " + m.name);
            pdfm::Doc doc;
            const pdfm::OpenResult opened = pdfm::Doc::open(doc, c.file, "");
            ASSERT_TRUE(opened.ok) << opened.message;
            ASSERT_EQ(doc.rows.size(), 1u);
            const Named as_opened = named_in(*doc.qpdf);
            if (c.null) {
                EXPECT_EQ(as_opened, (Named{"null", "null"}));
            } else {
                EXPECT_EQ(as_opened.foo.rfind("stream ", 0), 0u) << as_opened.foo;
                EXPECT_EQ(as_opened.bar.rfind("stream ", 0), 0u) << as_opened.bar;
            }
            pdfm::SaveOptions options;
            options.rewrite = true;
            options.objectStreams = m.object_streams;
            options.streams = m.streams;
            const pdfm::SaveResult saved = pdfm::Doc::assemble(doc, 2, options);
            ASSERT_TRUE(saved.ok) << saved.message;
            EXPECT_EQ(saved.report.tier, 3);

            QPDF q;
            q.setSuppressWarnings(true);
            q.processMemoryFile("saved", saved.bytes.data(), saved.bytes.size());
            EXPECT_EQ(named_in(q), as_opened);
            if (check) {
                EXPECT_EQ(pdftest::qpdf_check(saved.bytes), 0);
            }

            // The editor reads the saved file the same way, its page whole.
            pdfm::Doc back;
            ASSERT_TRUE(pdfm::Doc::open(back, saved.bytes, "").ok);
            ASSERT_EQ(back.rows.size(), 1u);
            EXPECT_EQ(named_in(*back.qpdf), as_opened);
            std::string error;
            ASSERT_TRUE(pdfm::parse_page(back, 0, &error)) << error;
            EXPECT_EQ(pdfc::join_spans(*back.rows[0].content), kContent);
        }
    }
}

} // namespace
