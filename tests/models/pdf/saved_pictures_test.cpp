// Edits through the scene, saved as an appended revision, drawn by the peer
// renderers: the saved page equals the original outside the edited objects'
// rectangles and equals the page written with the edit by hand everywhere.
#include <gtest/gtest.h>

#include "models/pdf/model_test_util.h"
#include "models/pdf/writeback/plan.h"
#include "models/pdf/writeback/writeback.h"
#include "pdf/render_util.h"
#include "scene/core/scene.h"

namespace {

// One 300-point page: a red square at (10, 10) and a blue one at (150, 150).
std::string saved_pictures_page(const std::string& content) {
  std::vector<projtest::Page> pages(1);
  pages[0].width = pages[0].height = 300;
  pages[0].content = content;
  return projtest::pages_pdf(pages);
}

// Pixels that differ outside every rectangle (page points at 72 dpi, y up,
// widened by 2 pixels for anti-aliasing) and inside them.
std::pair<size_t, size_t> saved_pictures_diff(const pdftest::Raster& a, const pdftest::Raster& b,
                                              const std::vector<std::array<int, 4>>& rects) {
  if (a.width != b.width || a.height != b.height) return {SIZE_MAX, SIZE_MAX};
  size_t outside = 0, inside = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const size_t i = (size_t(y) * size_t(a.width) + size_t(x)) * 3;
      if (a.rgb.compare(i, 3, b.rgb, i, 3) == 0) continue;
      bool in = false;
      for (const auto& r : rects)
        in = in || (x >= r[0] - 2 && x <= r[2] + 2 && a.height - y >= r[1] - 2 && a.height - y <= r[3] + 2);
      ++(in ? inside : outside);
    }
  return {outside, inside};
}

}  // namespace

TEST(PdfModelSavedPictures, NudgeAndFillDrawnByThePeers) {
  const std::string original = saved_pictures_page("1 0 0 rg 10 10 50 50 re f 0 0 1 rg 150 150 60 60 re f");
  const std::string by_hand = saved_pictures_page("1 0 0 rg 30 10 50 50 re f 0 1 0 rg 150 150 60 60 re f");
  auto model = modeltest::open(original);
  ASSERT_TRUE(model);
  svgscene::Scene& scene = *model->masterScene();
  // The page's objects as projected now (a content step projects the page again).
  auto object = [&](size_t i) -> const svgscene::Node* {
    const auto groups = pdfp::collect_page_groups(scene.root());
    if (groups.size() != 1) return nullptr;
    const auto objects = pdfp::collect_object_nodes(*groups[0]);
    return objects.size() == 2 ? objects[i] : nullptr;
  };
  ASSERT_TRUE(object(0) && object(1));

  svgscene::Transaction move = scene.begin("position");
  move.set_attr(object(0)->nid, "transform", "translate(20 0) " + object(0)->attr("transform"));
  scene.commit(move);
  ASSERT_TRUE(object(1));
  svgscene::Transaction fill = scene.begin("Fill");
  fill.set_attr(object(1)->nid, "fill", "#00ff00");
  scene.commit(fill);
  ASSERT_EQ(model->writeBack()->stats().committed, 2) << model->writeBack()->last_refusal();

  std::string error;
  const std::string saved = model->assembleDataWithError(&error);
  ASSERT_FALSE(saved.empty()) << error;
  ASSERT_EQ(saved.compare(0, original.size(), original), 0) << "an appended revision";
  auto reopened = modeltest::open(saved);
  ASSERT_TRUE(reopened);

  const std::vector<std::array<int, 4>> edited = {{10, 10, 60, 60}, {30, 10, 80, 60}, {150, 150, 210, 210}};
  int drawn = 0;
  for (pdftest::Renderer r : {pdftest::Renderer::mutool, pdftest::Renderer::pdftoppm}) {
    if (!pdftest::have(r)) continue;
    SCOPED_TRACE(pdftest::name_of(r));
    const pdftest::Raster before = pdftest::draw(r, original, 1, 72);
    const pdftest::Raster after = pdftest::draw(r, saved, 1, 72);
    const pdftest::Raster expected = pdftest::draw(r, by_hand, 1, 72);
    ASSERT_FALSE(before.empty() || after.empty() || expected.empty());
    const auto [outside, inside] = saved_pictures_diff(before, after, edited);
    EXPECT_EQ(outside, 0u) << "the page changed outside the edited objects";
    EXPECT_GT(inside, 0u) << "the edits do not show";
    EXPECT_EQ(pdftest::differing_pixels(after, expected), 0u) << "the saved page is not the page edited by hand";
    ++drawn;
  }
  if (drawn == 0) GTEST_SKIP() << "neither mutool nor pdftoppm is installed";
}
