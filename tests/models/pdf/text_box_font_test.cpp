// The text-box font question: built-in and empty families pass, an unknown
// family gets the sentence of the text-box font chooser without its prefix.

#include <gtest/gtest.h>

#include "models/pdf/model_test_util.h"
#include "models/pdf/pdf_model.h"
#include "pdf/annot/text_box_fonts.h"
#include "pdf/pdf_test_util.h"

namespace {

TEST(PdfModelTextBoxFont, RefusalForFamily)
{
    auto model = modeltest::open(pdftest::make_pdf());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->textBoxFontRefusalForFamily(""), std::nullopt);
    EXPECT_EQ(model->textBoxFontRefusalForFamily("Helvetica"), std::nullopt);
    EXPECT_EQ(model->textBoxFontRefusalForFamily("Times"), std::nullopt);
    const std::optional<std::string> refused = model->textBoxFontRefusalForFamily("No Such Family Anywhere");
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->empty());
    EXPECT_NE(refused->rfind("pdf: ", 0), 0u);
    EXPECT_EQ(*refused, pdfm::text_box_font_refusal("No Such Family Anywhere"));
}

}  // namespace
