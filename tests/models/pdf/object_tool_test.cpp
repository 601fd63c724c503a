// The object tool through the model: hit tests in world coordinates, edits
// as one step each with the scene brought up to date, refusals passed
// through with the document unchanged.
#include <gtest/gtest.h>

#include "models/pdf/model_test_util.h"
#include "models/pdf/writeback/plan.h"
#include "pdf/core/doc.h"
#include "pdf/core/history.h"

namespace {

// Two 200 x 200 pages: page 0 holds two overlapping squares (p0/0 under
// p0/1), page 1 one square.
std::shared_ptr<VXMPdfModel> open_squares() {
  std::vector<projtest::Page> pages(2);
  for (auto& p : pages) p.width = p.height = 200;
  pages[0].content = "10 10 100 100 re f 50 50 100 100 re f";
  pages[1].content = "20 20 40 40 re f";
  return modeltest::open(projtest::pages_pdf(pages));
}

int32_t object_tool_steps(VXMPdfModel& m) {
  int32_t n = 0;
  m.vxm_withDoc([&](pdfm::Doc& doc) { n = pdfm::Doc::history(doc).cursor; });
  return n;
}

}  // namespace

TEST(PdfObjectTool, HitTestsInWorldCoordinates) {
  auto model = open_squares();
  ASSERT_GE(model->bands().size(), 2u);
  const pdfp::LayoutRect p0 = model->bands()[0].page, p1 = model->bands()[1].page;
  // The overlap answers the square painted last; y is down on the page.
  auto hit = model->objectAtWorldX(p0.x + 80, p0.y + 120);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->oid, "p0/1");
  EXPECT_EQ(hit->kind, "Path");
  EXPECT_EQ(hit->page, 0);
  hit = model->objectAtWorldX(p0.x + 20, p0.y + 180);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->oid, "p0/0");
  // On the second page the rectangle is shifted by that page's origin.
  hit = model->objectAtWorldX(p1.x + 30, p1.y + 150);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->page, 1);
  EXPECT_NEAR(hit->art.x, p1.x + 20, 1e-6);
  EXPECT_NEAR(hit->art.y, p1.y + 140, 1e-6);
  EXPECT_NEAR(hit->art.width, 40, 1e-6);
  EXPECT_LE(hit->rect.x, hit->art.x);
  EXPECT_GE(hit->rect.right(), hit->art.right());
  // Page edges belong to the page; the gap between pages to none.
  double lx = -1, ly = -1;
  model->vxm_withDocLocked([&] {
    EXPECT_EQ(model->vxm_pageLocalLocked(p0.right(), p0.bottom(), &lx, &ly), 0);
    EXPECT_EQ(lx, 200);
    EXPECT_EQ(model->vxm_pageLocalLocked(p0.x + 10, (p0.bottom() + p1.y) / 2, nullptr, nullptr), -1);
  });
  EXPECT_FALSE(model->objectAtWorldX(p0.x + 190, p0.y + 5));
}

TEST(PdfObjectTool, EditsAreOneStepAndBringTheSceneAlong) {
  auto model = open_squares();
  std::vector<std::pair<std::string, bool>> changes;
  model->onModelChanged = [&](const std::string& l, bool r) { changes.emplace_back(l, r); };
  std::optional<VXMPdfObjectInfo> out;
  std::string refusal;

  // No-ops and bad slots answer false at once, with no step and no text.
  EXPECT_FALSE(model->moveObjectWithOid("p0/0", 0, 0, 0, 0, &out, &refusal));
  EXPECT_FALSE(model->resizeObjectWithOid("p0/0", 0, 0, 1, 1, 0, 0, &out, &refusal));
  EXPECT_FALSE(model->moveObjectWithOid("p0/0", 0, 2, 5, 0, &out, &refusal));
  EXPECT_FALSE(model->moveObjectWithOid("", 0, 0, 5, 0, &out, &refusal));
  EXPECT_FALSE(model->reorderObjectWithOid("p0/0", 0, "upward", &out, &refusal));
  EXPECT_EQ(refusal, "");
  EXPECT_EQ(object_tool_steps(*model), 0);

  const pdfp::LayoutRect page = model->bands()[0].page;
  auto at = [&](double x, double y) { return model->objectAtWorldX(page.x + x, page.y + y); };
  // Paint order first: the lower square to the front, and back again.
  auto lowest = at(20, 180);
  ASSERT_TRUE(lowest);
  ASSERT_TRUE(model->reorderObjectWithOid(lowest->oid, 0, "front", &out, &refusal)) << refusal;
  EXPECT_EQ(changes.back().first, "Bring to Front");
  ASSERT_TRUE(out);
  EXPECT_EQ(at(80, 120)->ord, out->ord);
  ASSERT_TRUE(model->reorderObjectWithOid(out->oid, 0, "back", &out, &refusal)) << refusal;
  EXPECT_EQ(changes.back().first, "Send to Back");
  changes.clear();

  auto before = at(20, 180);
  ASSERT_TRUE(before);
  ASSERT_TRUE(model->moveObjectWithOid(before->oid, before->ord, 0, 5, 0, &out, &refusal)) << refusal;
  EXPECT_EQ(object_tool_steps(*model), 3);
  ASSERT_TRUE(out);
  EXPECT_NEAR(out->art.x, before->art.x + 5, 1e-6);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0], std::make_pair(std::string("Move Object"), false));
  // The projected node moved with it.
  const svgscene::Node* node = nullptr;
  for (const svgscene::Node* n : pdfp::collect_object_nodes(model->masterScene()->root()))
    if (n->attr("data-pdf-oid") == out->oid) node = n;
  ASSERT_TRUE(node);
  EXPECT_NE(node->attr("transform").find("5"), std::string::npos) << node->attr("transform");

  // A duplicate in place is accepted and describes the copy.
  auto upper = at(140, 60);
  ASSERT_TRUE(upper);
  ASSERT_TRUE(model->duplicateObjectWithOid(upper->oid, upper->ord, 0, 0, 0, &out, &refusal)) << refusal;
  ASSERT_TRUE(out);
  EXPECT_EQ(out->ord, upper->ord + 1);
  EXPECT_EQ(object_tool_steps(*model), 4);

  // The topmost object cannot go further up: the editor's reason comes back.
  EXPECT_FALSE(model->reorderObjectWithOid(out->oid, 0, "front", &out, &refusal));
  EXPECT_EQ(refusal, "already at the front");
  EXPECT_FALSE(out);
  EXPECT_EQ(object_tool_steps(*model), 4);

  auto lower = at(20, 180);
  ASSERT_TRUE(lower);
  ASSERT_TRUE(model->resizeObjectWithOid(lower->oid, lower->ord, 0, 2, 2, lower->art.x, lower->art.y, &out, &refusal))
      << refusal;
  EXPECT_EQ(changes.back().first, "Resize Object");
  ASSERT_TRUE(out);
  ASSERT_TRUE(model->deleteObjectWithOid(out->oid, 0, &refusal)) << refusal;
  EXPECT_EQ(object_tool_steps(*model), 6);
  // Undo through the model walks the content steps back.
  while (model->undo()) {
  }
  EXPECT_EQ(object_tool_steps(*model), 0);
}
