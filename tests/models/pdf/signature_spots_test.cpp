// Where a page asks to be signed, found through the model: printed labels
// beside a rule, a box or underscores, scored and ordered, signature fields
// with their widgets, rejected areas and removed overlaps, answered with
// world rectangles.
#include <gtest/gtest.h>

#include "models/pdf/model_test_util.h"
#include "models/pdf/signature_spots.h"

namespace {

using pdftest::form_file;

// One letter page of Helvetica text and paths; `annots` and `objects` as
// form_file takes them.
std::string spots_page(const std::string& content, const std::string& acroform = "",
                       const std::vector<std::string>& objects = {}, const std::string& annots = "") {
  std::vector<std::string> objs = {
      acroform.empty() ? "<< /Type /Catalog /Pages 2 0 R >>" : "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R"
      " /Resources << /Font << /F1 6 0 R >> >>" +
          (annots.empty() ? std::string() : " /Annots " + annots) + " >>",
      acroform.empty() ? "null" : acroform,
      pdftest::stream_obj("", content),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  };
  objs.insert(objs.end(), objects.begin(), objects.end());
  return pdftest::raw_pdf(objs);
}

// A line of text at (x, y) in 10-point Helvetica.
std::string spots_text(double x, double y, const std::string& text) {
  return "BT /F1 10 Tf " + std::to_string(x) + " " + std::to_string(y) + " Td (" + text + ") Tj ET\n";
}

// A rule from (x0, y) to (x1, y), 0.5 points thick.
std::string spots_rule(double x0, double x1, double y) {
  return "0.5 w " + std::to_string(x0) + " " + std::to_string(y) + " m " + std::to_string(x1) + " " +
         std::to_string(y) + " l S\n";
}

std::vector<VXMPdfSignatureSpot> spots_of(const std::string& pdf) {
  auto model = modeltest::open(pdf);
  if (!model) return {};
  return model->signatureSpotsInWorldRect({-1e6, -1e6, 2e6, 2e6});
}

TEST(PdfModelSignatureSpots, PrintedLabelsAreScoredByTheirPatternAndAnchor) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> labels;
    std::vector<int64_t> scores;
    std::vector<std::string> anchors;
  };
  const std::vector<Case> cases = {
      {"rule to the right", spots_text(72, 700, "Signature:") + spots_rule(130, 330, 699), {"Signature:"}, {80},
       {"rule-right"}},
      {"rule below", spots_text(72, 700, "Signature") + spots_rule(72, 300, 680), {"Signature"}, {75},
       {"rule-below"}},
      {"underscores", spots_text(72, 700, "Signature: ____________________"), {"Signature:"}, {80},
       {"underscores"}},
      {"a spouse's signature", spots_text(72, 700, "Spouse's Signature") + spots_rule(180, 380, 699),
       {"Spouse's Signature"}, {95}, {"rule-right"}},
      {"a lone X", spots_text(72, 700, "X") + spots_rule(84, 284, 699), {"X"}, {55}, {"rule-right"}},
      {"no rule", spots_text(72, 700, "Signature:"), {}, {}, {}},
      {"an area too narrow", spots_text(72, 700, "Signature:") + "0.5 w 125 699 m 150 699 l S\n", {}, {}, {}},
  };
  for (const Case& c : cases) {
    const std::vector<VXMPdfSignatureSpot> spots = spots_of(spots_page(c.content));
    std::vector<std::string> labels, anchors;
    std::vector<int64_t> scores;
    for (const VXMPdfSignatureSpot& s : spots) {
      labels.push_back(s.label);
      scores.push_back(s.score);
      anchors.push_back(s.anchor);
      EXPECT_EQ(s.kind, "VisualLabel") << c.name;
      EXPECT_FALSE(s.digital) << c.name;
    }
    EXPECT_EQ(labels, c.labels) << c.name;
    EXPECT_EQ(scores, c.scores) << c.name;
    EXPECT_EQ(anchors, c.anchors) << c.name;
  }
}

TEST(PdfModelSignatureSpots, ASignatureFieldWithTwoWidgetsGivesTwoSpotsOfAHundred) {
  const std::string w = " /Type /Annot /Subtype /Widget /P 3 0 R";
  const std::string pdf = spots_page(
      spots_text(72, 400, "Signature:") + spots_rule(130, 330, 399), "<< /Fields [7 0 R] >>",
      {"<< /FT /Sig /T (Approval) /Kids [8 0 R 9 0 R] >>", "<< /Parent 7 0 R /Rect [72 600 272 640]" + w + " >>",
       "<< /Parent 7 0 R /Rect [320 600 520 640]" + w + " >>"},
      "[8 0 R 9 0 R]");
  const std::vector<VXMPdfSignatureSpot> spots = spots_of(pdf);
  ASSERT_EQ(spots.size(), 3u);
  for (size_t i : {0u, 1u}) {
    EXPECT_EQ(spots[i].kind, "SigField");
    EXPECT_EQ(spots[i].score, 100);
    EXPECT_EQ(spots[i].anchor, "widget");
    EXPECT_EQ(spots[i].field, "Approval");
    EXPECT_TRUE(spots[i].digital);
    EXPECT_EQ(spots[i].note, vxm_pdfsig::kSignatureFieldNote);
    EXPECT_NEAR(spots[i].pageRect.width, 200, 1e-6);
  }
  EXPECT_EQ(spots[2].score, 80) << "the printed label after the fields";
}

// A signature field stays with its page when the pages are reordered (its
// widget belongs to the page's row, whatever position the page shows at).
TEST(PdfModelSignatureSpots, AFieldFollowsItsPageThroughAReorder) {
  const std::string w = " /Type /Annot /Subtype /Widget";
  const std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] >> >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R] >>",
      "<< /FT /Sig /T (Second) /Rect [72 600 272 640] /P 4 0 R" + w + " >>",
  };
  auto model = modeltest::open(pdftest::raw_pdf(objs));
  ASSERT_TRUE(model);
  auto pagesOfSpots = [&] {
    std::vector<int64_t> pages;
    for (const VXMPdfSignatureSpot& s : model->signatureSpotsInWorldRect({-1e6, -1e6, 2e6, 2e6}))
      pages.push_back(s.page);
    return pages;
  };
  EXPECT_EQ(pagesOfSpots(), std::vector<int64_t>{1});
  ASSERT_TRUE(model->pageMoveFromIndex(1, 0));
  EXPECT_EQ(pagesOfSpots(), std::vector<int64_t>{0}) << "the field moved with its page to the front";
}

TEST(PdfModelSignatureSpots, OverlappingSpotsAreRemovedAndTheHigherKept) {
  // A field over the printed label's rule: the field (100) stays, the label
  // whose area it covers goes.
  const std::string w = " /Type /Annot /Subtype /Widget /P 3 0 R";
  const std::string pdf = spots_page(spots_text(72, 700, "Signature:") + spots_rule(130, 330, 699),
                                     "<< /Fields [7 0 R] >>",
                                     {"<< /FT /Sig /T (Here) /Rect [128 690 332 730]" + w + " >>"}, "[7 0 R]");
  auto model = modeltest::open(pdf);
  ASSERT_TRUE(model);
  const std::vector<VXMPdfSignatureSpot> spots = model->signatureSpotsInWorldRect({-1e6, -1e6, 2e6, 2e6});
  ASSERT_EQ(spots.size(), 1u);
  EXPECT_EQ(spots[0].kind, "SigField");
  // The spot under a point: inside answers it, the right edge does not.
  const pdfp::LayoutRect r = spots[0].rect;
  std::optional<VXMPdfSignatureSpot> hit = model->signatureSpotAtWorldX(r.x + 1, r.y + 1);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->field, "Here");
  EXPECT_FALSE(model->signatureSpotAtWorldX(r.right(), r.y + 1));
}

TEST(PdfModelSignatureSpots, InitialsAndADateBesideTheSpot) {
  const std::string pdf = spots_page(spots_text(72, 700, "Initials") + spots_rule(120, 220, 699) +
                                     spots_text(72, 600, "Signature of") + spots_rule(135, 300, 599) +
                                     spots_text(330, 600, "Date") + spots_rule(355, 455, 599) +
                                     spots_text(72, 500, "Signature Date") + spots_rule(150, 300, 499));
  const std::vector<VXMPdfSignatureSpot> spots = spots_of(pdf);
  // Equal scores: the spot higher on the page first; "Signature Date" on one
  // line is its own, lower-scored pattern.
  ASSERT_EQ(spots.size(), 3u);
  EXPECT_EQ(spots[0].label, "Initials");
  EXPECT_TRUE(spots[0].initials);
  EXPECT_EQ(spots[0].score, 90);
  EXPECT_EQ(spots[1].label, "Signature of");
  EXPECT_EQ(spots[1].score, 90);
  EXPECT_TRUE(spots[1].hasDate);
  ASSERT_TRUE(spots[1].dateRect);
  EXPECT_GT(spots[1].dateRect->x, spots[1].rect.right() - 1);
  EXPECT_EQ(spots[2].label, "Signature Date");
  EXPECT_EQ(spots[2].score, 85);
}

}  // namespace
