// The renderer's reading of a /ToUnicode CMap: each destination's first code
// point, a surrogate pair joined only when its second half is a low surrogate.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include <string>
#include <unordered_map>

#include "pdf/render/fonts.h"

namespace {

TEST(RenderToUnicode, DestinationsReadTheirFirstCodePoint)
{
    QPDF q;
    q.emptyPDF();
    const std::string cmap = "begincmap\n1 begincodespacerange <00> <FF> endcodespacerange\n"
                             "4 beginbfchar\n<01> <0041>\n<02> <D83DDE00>\n<03> <D83D0042>\n<04> <DC00>\n"
                             "endbfchar\nendcmap\n";
    std::unordered_map<uint32_t, uint32_t> out;
    pdfi::detail::read_to_unicode(QPDFObjectHandle::newStream(&q, cmap), out);
    EXPECT_EQ(out[1], 0x41u);
    EXPECT_EQ(out[2], 0x1F600u);
    EXPECT_EQ(out[3], 0xD83Du);  // a high surrogate before no low one stays itself
    EXPECT_EQ(out[4], 0xDC00u);
}

}  // namespace
