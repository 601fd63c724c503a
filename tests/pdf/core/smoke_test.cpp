/*
 * Checks the message given for empty input, then opens a three-page PDF into the same Doc and
 * counts its rows.
 */
#include <gtest/gtest.h>

#include "pdf/core/doc.h"
#include "pdf/pdf_test_util.h"

TEST(DocOpen, EmptyAndPlain)
{
    pdfm::Doc d;
    EXPECT_EQ(pdfm::Doc::open(d, "", "").message, "the file is empty");
    auto r = pdfm::Doc::open(d, pdftest::make_pdf([] { pdftest::Options o; o.pages = 3; return o; }()), "");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(d.rows.size(), 3u);
    EXPECT_EQ(d.highest_source_object, 9);
}
