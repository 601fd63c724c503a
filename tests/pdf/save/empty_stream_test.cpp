#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <qpdf/QPDF.hh>

#include "pdf/core/doc.h"
#include "pdf/pages/page_ops.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"
#include "pdf/save/save.h"

namespace {

// Streams of the file that hold nothing yet name a filter.
std::vector<std::string> empty_stream_filtered(const std::string& bytes) {
    std::vector<std::string> out;
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("saved", bytes.data(), bytes.size());
    for (QPDFObjectHandle o : q.getAllObjects()) {
        if (!o.isStream()) continue;
        if (!o.getDict().getKey("/Filter").isNull() && o.getRawStreamData()->getSize() == 0)
            out.push_back(o.unparse());
    }
    return out;
}

TEST(PdfSaveEmptyStreams, NoneIsWrittenUnderAFilter) {
    // A stored stream that is empty already, one that names a filter over no
    // data, one whose compressed data holds nothing (which a writer that
    // decodes streams would compress again into no bytes), and the empty
    // content of a page added in the session.
    const std::string deflated_nothing("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    const std::string source = pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents [4 0 R 5 0 R 6 0 R 7 0 R] >>",
        pdftest::stream_obj("", ""),
        pdftest::stream_obj("/Filter /FlateDecode", ""),
        pdftest::stream_obj("", "0 0 m 100 100 l S"),
        pdftest::stream_obj("/Filter /FlateDecode", deflated_nothing),
    });
    pdfm::Doc doc;
    ASSERT_TRUE(pdfm::Doc::open(doc, source, "").ok);
    ASSERT_TRUE(pdfm::page_add(doc, 0, 200, 200).ok);
    struct Case {
        const char* name;
        int32_t mode;
        int32_t streams;
    } cases[] = {{"appended revision", 0, 0}, {"full rebuild", 2, 0}, {"recompressed", 2, 1}, {"uncompressed", 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pdfm::SaveOptions options;
        options.rewrite = c.mode == 2;
        options.streams = c.streams;
        pdfm::SaveResult saved = pdfm::Doc::assemble(doc, c.mode, options);
        ASSERT_TRUE(saved.ok) << saved.message;
        std::vector<std::string> filtered = empty_stream_filtered(saved.bytes);
        // An appended revision keeps the file's own bytes, its empty
        // filtered stream among them; what it writes holds no such stream.
        if (c.mode == 0) {
            EXPECT_EQ(filtered, std::vector<std::string>{"5 0 R"});
        } else {
            EXPECT_TRUE(filtered.empty()) << filtered.front();
        }
        EXPECT_EQ(pdftest::qpdf_check(saved.bytes), 0);
        if (c.mode == 2 && pdftest::have_tool("mutool")) {
            pdftest::TempFile f(saved.bytes);
            const pdftest::ToolRun drawn = pdftest::run_capture({"mutool", "draw", "-q", "-o", "/dev/null", f.path()});
            EXPECT_EQ(drawn.status, 0);
            // ("premature end of data in flate filter" for an empty stream
            // under /FlateDecode.)
            EXPECT_EQ(drawn.err.find("flate"), std::string::npos) << drawn.err;
        }
    }
}

}  // namespace
