// The unselected content of a live move, and its moving content, cut from the
// marked recording of the whole drawing replay exactly as the renderer's own
// draws of them (every element but the moving ones, or only them, between two
// paint positions): moving elements
// inside translucent, clipped and masked groups, whole groups, several bands
// and a collapsed band, at one and two pixels per unit; also after an edit
// spliced into the recording, and refused where the recording cannot say it.
#include "canvas/core/move_pictures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "canvas/core/doc_picture.h"
#include "canvas/core/scene_support.h"
#include "gfx/picture.h"
#include "gfx/surface.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/render/renderer.h"

namespace {

const char* const kMovePicturesSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="160">
<defs><clipPath id="cp"><circle cx="60" cy="60" r="45"/></clipPath>
<mask id="mk"><rect x="0" y="0" width="200" height="160" fill="white" opacity="0.7"/></mask>
<rect id="sym" x="0" y="0" width="12" height="12" fill="teal"/></defs>
<rect id="a" x="5" y="5" width="80" height="60" fill="#c03020"/>
<g id="faded" opacity="0.6" transform="translate(10 8)">
  <circle id="b" cx="50" cy="50" r="30" fill="#20a040"/>
  <rect id="c" x="40" y="30" width="60" height="40" fill="#2050e0"/>
</g>
<g id="clipped" clip-path="url(#cp)">
  <rect id="d" x="20" y="20" width="90" height="90" fill="orange"/>
  <path id="e" d="M30 90 L120 40 L130 110 Z" fill="purple" fill-opacity="0.7"/>
</g>
<g id="masked" mask="url(#mk)"><rect id="f" x="100" y="60" width="80" height="70" fill="navy"/>
  <circle id="g" cx="150" cy="60" r="25" fill="gold"/></g>
<g id="plain"><g id="inner"><rect id="h" x="120" y="10" width="50" height="40" fill="#888" stroke="black" stroke-width="3"/></g>
  <use id="u" href="#sym" x="170" y="120"/></g>
<rect id="top" x="60" y="100" width="100" height="40" fill="#0cc" opacity="0.8"/>
</svg>)svg";

uint64_t movePicturesNid(svgscene::Scene& s, const std::string& id) {
  const svgscene::Node* n = svgscene::find_by_id(s.root(), id);
  return n ? n->nid : 0;
}

std::unique_ptr<gfx::Surface> movePicturesPlay(const gfx::PictureRef& pic, double scale) {
  auto s = gfx::Surface::MakeRaster(int(200 * scale), int(160 * scale));
  s->getCanvas()->clear(0);
  s->getCanvas()->scale(scale, scale);
  if (pic) pic->playback(s->getCanvas());
  return s;
}

int movePicturesDiffering(const gfx::PictureRef& a, const gfx::PictureRef& b, double scale) {
  auto x = movePicturesPlay(a, scale), y = movePicturesPlay(b, scale);
  int n = 0;
  for (int j = 0; j < x->height(); ++j)
    for (int i = 0; i < x->width(); ++i) n += x->getPixel(i, j) != y->getPixel(i, j);
  return n;
}

gfx::PictureRef movePicturesDocument(svgscene::SceneRenderer& r) {
  gfx::PictureRecorder rec;
  r.markElements = true;
  r.draw(rec.beginRecording(gfx::Rect::LTRB(-1e7, -1e7, 1e7, 1e7)), svgscene::Rect{});
  r.markElements = false;
  return rec.finishRecordingAsPicture();
}

// The elements of ids, the renderer's paint order and their intervals in it.
struct MovePicturesMove {
  std::unordered_set<uint64_t> moving;
  svgscene::PaintIntervals order;
  std::vector<VXMPaintBand> intervals;
};

MovePicturesMove movePicturesMove(svgscene::Scene& scene, svgscene::SceneRenderer& r,
                                  const std::vector<std::string>& ids) {
  MovePicturesMove m;
  for (const std::string& id : ids) m.moving.insert(movePicturesNid(scene, id));
  m.order = r.paint_order();
  for (uint64_t nid : m.moving) m.intervals.push_back({m.order.at(nid).first, m.order.at(nid).second});
  return m;
}

// For each rest window of the move of ids (the windows a live move uses):
// the cut picture against the renderer's draw. Answers how many were cut.
int movePicturesCompare(svgscene::Scene& scene, svgscene::SceneRenderer& r, const gfx::PictureRef& doc,
                        const std::vector<std::string>& ids) {
  const MovePicturesMove move = movePicturesMove(scene, r, ids);
  const std::unordered_set<uint64_t>& moving = move.moving;
  const svgscene::PaintIntervals& order = move.order;
  const std::vector<VXMPaintBand>& intervals = move.intervals;
  std::vector<std::pair<uint32_t, uint32_t>> windows;
  uint32_t last = 0;
  for (const VXMPaintBand& b : vxm_move_bands(intervals)) {
    windows.push_back({last, b.last});
    last = b.last;
  }
  windows.push_back({last, 2147483647u});
  int cut = 0;
  for (const auto& [from, to] : windows) {
    SCOPED_TRACE(::testing::Message() << "window " << from << ".." << to);
    gfx::PictureRecorder rec;
    r.draw(rec.beginRecording(gfx::Rect::LTRB(-1e7, -1e7, 1e7, 1e7)), svgscene::Rect{}, &moving, 1, &order,
           int32_t(from), int32_t(to));
    const gfx::PictureRef drawn = rec.finishRecordingAsPicture();
    const gfx::PictureRef fromDoc = vxmMoveRestPicture(doc, order, moving, from, to);
    if (!fromDoc) continue;
    ++cut;
    for (double scale : {1.0, 2.0}) EXPECT_EQ(movePicturesDiffering(fromDoc, drawn, scale), 0) << "scale " << scale;
  }
  return cut;
}

// For each band of the move of ids: the moving content cut from the
// document against the renderer's draw of just it. Answers how many were cut.
int movePicturesCompareSelected(svgscene::Scene& scene, svgscene::SceneRenderer& r, const gfx::PictureRef& doc,
                                const std::vector<std::string>& ids) {
  const MovePicturesMove move = movePicturesMove(scene, r, ids);
  const std::unordered_set<uint64_t>& moving = move.moving;
  const svgscene::PaintIntervals& order = move.order;
  const std::vector<VXMPaintBand>& intervals = move.intervals;
  int cut = 0;
  for (const VXMPaintBand& b : vxm_move_bands(intervals)) {
    SCOPED_TRACE(::testing::Message() << "band " << b.first << ".." << b.last);
    gfx::PictureRecorder rec;
    r.draw(rec.beginRecording(gfx::Rect::LTRB(-1e7, -1e7, 1e7, 1e7)), svgscene::Rect{}, &moving, 2, &order,
           int32_t(b.first), int32_t(b.last));
    const gfx::PictureRef drawn = rec.finishRecordingAsPicture();
    const gfx::PictureRef fromDoc = vxmMoveSelectedPicture(doc, scene.root(), order, moving, b.first, b.last);
    if (!fromDoc) continue;
    ++cut;
    for (double scale : {1.0, 2.0}) EXPECT_EQ(movePicturesDiffering(fromDoc, drawn, scale), 0) << "scale " << scale;
  }
  return cut;
}

TEST(MovePictures, CutFromTheDocumentAsTheRendererDrawsThem) {
  struct Case {
    std::vector<std::string> moving;
    int windows;
  };
  const std::vector<Case> cases = {
      {{"b"}, 2},                  // in a translucent group, over and under others
      {{"c"}, 2},                  // the last of that group
      {{"d"}, 2},                  // under a clip
      {{"f"}, 2},                  // under a mask, which draws after its content
      {{"h"}, 2},                  // nested plain groups, stroked
      {{"faded"}, 2},              // a whole group
      {{"a", "top"}, 3},           // the lowest and the highest
      {{"b", "e", "g", "u"}, 5},  // four bands, the use among them
      {{"a", "b", "c", "d", "e", "f", "g", "h", "u", "top"}, 6},  // touching ones merged: five bands
  };
  svgscene::Scene scene{svgscene::parse_svg(kMovePicturesSvg)};
  svgscene::SceneRenderer r(&scene);
  const gfx::PictureRef doc = movePicturesDocument(r);
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::PrintToString(k.moving));
    EXPECT_EQ(movePicturesCompare(scene, r, doc, k.moving), k.windows);
    // The moving content too: one picture for each band (a window less).
    EXPECT_EQ(movePicturesCompareSelected(scene, r, doc, k.moving), k.windows - 1);
  }
  // Every other one of 19 shapes in a translucent group: more than eight
  // bands collapse into one, whose lower picture holds the others.
  std::string many = R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="160"><g id="grp" opacity="0.7">)";
  for (int i = 0; i < 19; ++i)
    many += "<rect id=\"r" + std::to_string(i) + "\" x=\"" + std::to_string(i * 9) + "\" y=\"" + std::to_string(10 + i * 5) +
            "\" width=\"30\" height=\"30\" fill=\"#" + (i % 2 ? "2050e0" : "e05020") + "\"/>";
  many += "</g></svg>";
  svgscene::Scene manyScene{svgscene::parse_svg(many)};
  svgscene::SceneRenderer mr(&manyScene);
  const gfx::PictureRef manyDoc = movePicturesDocument(mr);
  std::vector<std::string> even;
  for (int i = 0; i < 19; i += 2) even.push_back("r" + std::to_string(i));
  EXPECT_EQ(movePicturesCompare(manyScene, mr, manyDoc, even), 2);
  EXPECT_EQ(movePicturesCompareSelected(manyScene, mr, manyDoc, even), 1);
  std::unordered_set<uint64_t> moving;
  for (const std::string& id : even) moving.insert(movePicturesNid(manyScene, id));
  const svgscene::PaintIntervals order = mr.paint_order();
  const gfx::PictureRef below = vxmMoveRestPicture(manyDoc, order, moving, 0, order.at(movePicturesNid(manyScene, "r18")).second);
  ASSERT_TRUE(below);
  EXPECT_NE(movePicturesPlay(below, 1)->getPixel(9 + 2, 15 + 2), 0u);  // r1
  EXPECT_EQ(movePicturesPlay(below, 1)->getPixel(2, 12), 0u);          // r0 moves
  EXPECT_FALSE(vxmMoveRestPicture(manyDoc, order, moving, 5, 5));
}

TEST(MovePictures, AfterASplicedEditAndWhereTheRecordingCannotSay) {
  svgscene::Scene scene{svgscene::parse_svg(kMovePicturesSvg)};
  svgscene::SceneRenderer r(&scene);
  scene.add_observer(&r);
  const gfx::PictureRef doc = movePicturesDocument(r);
  // "e" moves in its clipped group, which is recorded again whole and spliced in.
  svgscene::Transaction tx = scene.begin("Edit");
  tx.set_attr(movePicturesNid(scene, "e"), "transform", std::string("translate(30 -10)"));
  scene.commit(tx);
  svgscene::SceneRenderer::EditRecording edit;
  gfx::PictureRecorder rec;
  ASSERT_TRUE(r.record_edited(rec.beginRecording(gfx::Rect::LTRB(-1e7, -1e7, 1e7, 1e7)), svgscene::Rect{}, &edit));
  const gfx::PictureRef spliced = vxmSpliceEdits(doc, rec.finishRecordingAsPicture(), edit.recorded);
  ASSERT_TRUE(spliced);
  r.keep_edited(edit);
  // Moving the group, or elements outside it: cut, the edit as it is now.
  EXPECT_EQ(movePicturesCompare(scene, r, spliced, {"clipped"}), 2);
  EXPECT_EQ(movePicturesCompare(scene, r, spliced, {"a", "g"}), 3);
  EXPECT_EQ(movePicturesCompareSelected(scene, r, spliced, {"clipped"}), 1);
  EXPECT_EQ(movePicturesCompareSelected(scene, r, spliced, {"a", "g"}), 2);
  // Moving an element of the spliced group: its calls there are not known,
  // except above it, where the whole group is left out.
  ASSERT_EQ(edit.recorded, std::vector<uint64_t>{movePicturesNid(scene, "clipped")});
  EXPECT_EQ(movePicturesCompare(scene, r, spliced, {"d"}), 0);
  EXPECT_EQ(movePicturesCompare(scene, r, spliced, {"e"}), 1);
  scene.remove_observer(&r);

  // An element drawn twice (by a use as well) cannot be left out.
  svgscene::Scene twice{svgscene::parse_svg(
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><rect id="r" width="20" height="20"/>)"
      R"(<rect id="s" x="40" width="20" height="20" fill="red"/><use id="u" href="#r" x="50" y="50"/></svg>)")};
  svgscene::SceneRenderer tr(&twice);
  const gfx::PictureRef tdoc = movePicturesDocument(tr);
  EXPECT_EQ(movePicturesCompare(twice, tr, tdoc, {"r"}), 0);
  EXPECT_EQ(movePicturesCompare(twice, tr, tdoc, {"s"}), 1);  // above s, r is left out: drawn twice
  EXPECT_EQ(movePicturesCompare(twice, tr, tdoc, {"u"}), 1);  // only the window above the use needs no cut of r
}

}  // namespace
