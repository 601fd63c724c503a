// The export facade: nothing for what the engine refuses, the text-based
// exports, and snapshots that later edits do not reach.
#include <gtest/gtest.h>

#include <cmath>

#include "export/engine/skia_export.h"
#include "export/export_test_util.h"
#include "scene/core/node.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"

using exporttest::decode;

namespace {

// A plan of 101 × 51 units holding a red square at its left.
constexpr const char* kPlan =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"101\" height=\"51\" viewBox=\"9 9 101 51\">"
    "<rect x=\"10\" y=\"10\" width=\"20\" height=\"20\" fill=\"#ff0000\"/></svg>";

}  // namespace

TEST(SkiaExport, PngAndTiffFollowTheResolution) {
  struct Row {
    double dpi;
    int width, height;
  };
  // 101 * 300 / 72 = 420.83 gives 421, and 51 * 300 / 72 = 212.5 rounds up to 213. At 1 dpi the
  // sides come to 1.4 and 0.7, and both end as 1.
  for (const Row& row : {Row{300, 421, 213}, Row{72, 101, 51}, Row{1, 1, 1}, Row{144, 202, 102}, Row{0, 1, 1}}) {
    SCOPED_TRACE(row.dpi);
    for (const auto& data : {VXMSkiaExport::pngDataForSVG(kPlan, row.dpi),
                             VXMSkiaExport::tiffDataForSVG(kPlan, row.dpi)}) {
      // An empty result means failure, so this has to hold before the data is dereferenced.
      ASSERT_TRUE(data);
      const exporttest::Rgba d = decode(*data);
      EXPECT_EQ(d.width, row.width);
      EXPECT_EQ(d.height, row.height);
    }
  }
  const exporttest::Rgba d = decode(*VXMSkiaExport::pngDataForSVG(kPlan, 72));
  // The viewBox starts at 9, 9 and the square at 10, 10, so the square fills pixels 1 to 20 each
  // way and (10, 10) lies well inside.
  EXPECT_EQ(d.px(10, 10), 0xFF0000FFu) << "the square, one unit in from the box";
  // The lowest byte is alpha.
  EXPECT_EQ(d.px(80, 40) & 0xFF, 0u) << "transparent where nothing is painted";
}

TEST(SkiaExport, NothingForWhatTheEngineRefuses) {
  for (const char* svg : {"", "<html/>"}) {
    EXPECT_FALSE(VXMSkiaExport::pngDataForSVG(svg, 72));
    EXPECT_FALSE(VXMSkiaExport::tiffDataForSVG(svg, 72));
    EXPECT_FALSE(VXMSkiaExport::pdfDataForSVG(svg, false));
  }
  EXPECT_FALSE(VXMSkiaExport::pngDataForSVG(kPlan, NAN));
  EXPECT_FALSE(VXMSkiaExport::tiffDataForSVG(kPlan, INFINITY));
  EXPECT_FALSE(VXMSkiaExport::pngDataForSVG(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100000\" height=\"100000\"/>", 72))
      << "beyond the raster limits";
  EXPECT_TRUE(VXMSkiaExport::pngDataForSVG("<svg xmlns=\"http://www.w3.org/2000/svg\"/>", 1))
      << "no size: a 612 × 792 page";
  // The vector type is written out because pdfDataForSVG can also take a bool in this place, and a
  // bare {} would fit that as well.
  EXPECT_FALSE(VXMSkiaExport::pdfDataForSVG(kPlan, std::vector<VXMPageRect>{}));
  EXPECT_FALSE(VXMSkiaExport::pdfDataForSVG("", std::vector<VXMPageRect>{{0, 0, 10, 10}}));
  EXPECT_FALSE(VXMSkiaExport::pdfDataForSVG(kPlan, std::vector<VXMPageRect>{{0, 0, 0, 10}}))
      << "a rectangle without \"w\" is a page of width 0";
  EXPECT_TRUE(VXMSkiaExport::pdfDataForSVG(kPlan, std::vector<VXMPageRect>{{0, 0, 10, 10}}));
  // Comparing the two results works only because the same drawing gives the same PDF bytes each
  // time.
  EXPECT_EQ(VXMSkiaExport::pdfDataForSVG(kPlan, true), VXMSkiaExport::pdfDataForSVG(kPlan, false))
      << "CMYK without a swatch library changes nothing";
}

TEST(SkiaExport, SnapshotsKeepTheDrawingAsItWas) {
  // Null is accepted all along the chain: no scene gives no snapshot, and no snapshot gives
  // neither a PDF nor a thumbnail.
  EXPECT_FALSE(VXMSkiaExport::snapshotOfSceneOpaquePtr(nullptr));
  EXPECT_FALSE(VXMSkiaExport::pdfDataForSceneSnapshot(nullptr, {{0, 0, 10, 10}}));
  EXPECT_FALSE(VXMSkiaExport::thumbnailPNGForSceneSnapshot(nullptr, VXMPageRect{0, 0, 10, 10}, 64));

  svgscene::Scene scene(svgscene::parse_svg(
      "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20'><rect width='20' height='20' fill='#f00'/>"
      "</svg>"));
  // The scene is handed over as a plain address, so it must really point to a svgscene::Scene.
  const std::shared_ptr<VXMSceneSnapshot> snap = VXMSkiaExport::snapshotOfSceneOpaquePtr(&scene);
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->topLevelNodeCount(), 1u);
  // A snapshot built around nothing can still be asked for its count and answers 0.
  EXPECT_EQ(VXMSceneSnapshot(nullptr).topLevelNodeCount(), 0u);
  // The live scene is edited: its rectangle turns blue.
  svgscene::Node* rect = &scene.root().children[0].children[0];
  rect->find_attr("fill")->value = "#00f";
  rect->find_attr("fill")->dirty = true;
  // Drawn after the edit on purpose: a snapshot that shared nodes with the live scene would come
  // out blue here.
  const auto thumb = VXMSkiaExport::thumbnailPNGForSceneSnapshot(snap.get(), VXMPageRect{0, 0, 20, 20}, 20);
  ASSERT_TRUE(thumb);
  EXPECT_EQ(decode(*thumb).px(8, 8), 0xFF0000FFu) << "the snapshot draws the drawing as it was";
  // A thumbnail without a page rectangle and a PDF without pages are refused even though the
  // snapshot itself is good.
  EXPECT_FALSE(VXMSkiaExport::thumbnailPNGForSceneSnapshot(snap.get(), std::nullopt, 20));
  EXPECT_FALSE(VXMSkiaExport::pdfDataForSceneSnapshot(snap.get(), {}));

  std::vector<std::pair<int, int>> calls;
  // The callback writes into a local vector by reference. Both calls must have happened by the
  // time the function returns, since the list is checked right afterwards.
  const auto pdf = VXMSkiaExport::pdfDataForSceneSnapshot(
      snap.get(), {{0, 0, 10, 20}, {10, 0, 10, 20}},
      [&](int page, int count) { calls.push_back({page, count}); });
  ASSERT_TRUE(pdf);
  EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
  EXPECT_EQ(pdftest::qpdf_check(exporttest::as_string(*pdf)), 0);
}
