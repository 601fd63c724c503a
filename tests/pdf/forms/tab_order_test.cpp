// Tab order of a page's fields by rows, columns and /Annots.
#include "pdf/forms/tab_order.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/core/doc.h"
#include "pdf/forms/forms_test_util.h"

namespace {

using formtest::open_doc;
using Names = std::vector<std::string>;

// Fields A, B, C, D (text; D rich text, which cannot be filled here but
// is still reached), G (a radio group of two kids), H (hidden) and R
// (read-only); the page lists C, A, D, G's second and first kid, H, R in
// /Annots (B is not listed), then `tabs`.
std::string tab_form(const std::string& tabs)
{
    const std::string w = " /Subtype /Widget /P 3 0 R";
    return formtest::form_file(
        "<< /Fields [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 12 0 R 13 0 R] /DA (/Helv 0 Tf 0 g)"
        " /DR << /Font << /Helv 14 0 R >> >> >>",
        {
            "<< /FT /Tx /T (A) /Rect [100 680 200 700]" + w + " >>",
            "<< /FT /Tx /T (B) /Rect [10 680 90 700]" + w + " >>",
            "<< /FT /Tx /T (C) /Rect [10 680 90 699.9999]" + w + " >>",
            "<< /FT /Tx /T (D) /Ff 33554432 /Rect [300 730 400 750]" + w + " >>",
            "<< /FT /Btn /Ff 32768 /T (G) /Kids [10 0 R 11 0 R] >>",
            "<< /Parent 9 0 R /Rect [500 600 510 610]" + w + " >>",
            "<< /Parent 9 0 R /Rect [520 620 530 630]" + w + " >>",
            "<< /FT /Tx /T (H) /F 2 /Rect [0 790 10 792]" + w + " >>",
            "<< /FT /Tx /T (R) /Ff 1 /Rect [0 0 10 10]" + w + " >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        },
        "[7 0 R 5 0 R 8 0 R 11 0 R 10 0 R 12 0 R 13 0 R]" + tabs);
}

TEST(TabOrder, RowsColumnsAndAnnotationOrder)
{
    struct Case {
        const char* tabs;
        Names names;
    };
    const Case cases[] = {
        {" /Tabs /R", {"D", "B", "A", "C", "G"}},  // 700 before 699.9999, no tolerance
        {" /Tabs /C", {"B", "C", "A", "D", "G"}},
        {"", {"C", "A", "D", "G", "B"}},  // G by its first kid; B is not in /Annots
        {" /Tabs /S", {"C", "A", "D", "G", "B"}},
        {" /Tabs (R)", {"C", "A", "D", "G", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tabs);
        auto doc = open_doc(tab_form(c.tabs));
        pdfform::Form form = pdfform::read(*doc);
        EXPECT_EQ(pdfform::tab_order(form, *doc, 1), c.names);
        ASSERT_FALSE(formtest::field_named(form, "D")->fillable);
        EXPECT_TRUE(pdfform::tab_order(form, *doc, 0).empty());
        EXPECT_TRUE(pdfform::tab_order(form, *doc, 2).empty());
    }
}

TEST(TabOrder, UnlistedWidgetsKeepTheReaderOrder)
{
    const std::string w = " /Subtype /Widget /P 3 0 R";
    auto doc = open_doc(formtest::form_file(
        "<< /Fields [5 0 R 6 0 R 7 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 8 0 R >> >> >>",
        {"<< /FT /Tx /T (x) /Rect [0 0 10 10]" + w + " >>", "<< /FT /Tx /T (y) /Rect [0 20 10 30]" + w + " >>",
         "<< /FT /Tx /T (z) /Rect [0 40 10 50]" + w + " >>", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        "[7 0 R]"));
    pdfform::Form form = pdfform::read(*doc);
    EXPECT_EQ(pdfform::tab_order(form, *doc, 1), (Names{"z", "x", "y"}));
}

}  // namespace
