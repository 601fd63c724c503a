#include <gtest/gtest.h>

#include <string>

#include "pdf/core/qpdf.h"
#include "pdf/core/unparse.h"

namespace {

TEST(UnparseWhole, NamesHoldingANumberSignReadBackAsThemselves)
{
    // qpdf's own unparse() writes such a name's "#" bare: "/Im#2341" came
    // back as "/ImA" and "/#23rb" as a damaged name.
    struct Case {
        const char* text;
        const char* written;
    };
    const Case cases[] = {
        {"/Im#2341", "/Im#2341"},
        {"/#23rb#20x", "/#23rb#20x"},
        {"[ /a#23 1 0 R /plain ]", "[ /a#23 1 0 R /plain ]"},
        {"<< /Im#2341 1 0 R /Im#41 2 0 R >>", "<< /Im#2341 1 0 R /ImA 2 0 R >>"},
        {"<< /K [ << /n#23 /v#23 >> ] /S (a#23) >>", "<< /K [ << /n#23 /v#23 >> ] /S (a#23) >>"},
        // Nothing to keep whole: qpdf's text as it is.
        {"<< /A [ 1 2.5 /B#20C ] /D true >>", "<< /A [ 1 2.5 /B#20C ] /D true >>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QPDF q;
        q.emptyPDF();
        QPDFObjectHandle h = QPDFObjectHandle::parse(&q, c.text);
        const std::string written = pdfm::unparse_whole(h);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(QPDFObjectHandle::parse(&q, written).unparseResolved(), h.unparseResolved());
        // An object of the file is written as its own text.
        QPDFObjectHandle indirect = q.makeIndirectObject(h);
        EXPECT_EQ(pdfm::unparse_whole(indirect), indirect.unparse());
        EXPECT_EQ(pdfm::unparse_resolved_whole(indirect), c.written);
    }
}

}  // namespace
