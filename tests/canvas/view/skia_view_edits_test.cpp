// Edits under cached tiles: after each edit the widget must show what a fresh
// drawing of the scene shows, though it redraws only the tiles the edit
// touched. Each case puts the edited element next to a tile boundary, so that
// pixels the edit changes beyond the element's new geometry fall in a tile of
// their own, which only a right dirty region drops.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/scene/big_drawing.h"
#include "canvas/pixel_diff.h"
#include "canvas/view/view_test_support.h"
#include "canvas/view/skia_view.h"
#include "canvas/core/tile_cache.h"
#include "gfx/picture.h"
#include "gfx/surface.h"
#include "models/vector/skia_model.h"
#include "platform/core/main_queue.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/render/renderer.h"

namespace {

uint64_t nidOf(const svgscene::Node& n, const std::string& id) {
  if (n.is_element() && n.attr("id") == id) return n.nid;
  for (const svgscene::Node& c : n.children)
    if (uint64_t found = nidOf(c, id)) return found;
  return 0;
}

std::string num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.4f", v);
  return b;
}

std::string doc(const std::string& body) {
  return R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 400 300" width="400" height="300">)svg" + body +
         "</svg>";
}

class SkiaViewEditsTest : public VXMBoundViewTest {
 protected:
  void SetUp() override {
    bindNewView(doc(""), 640, 420);
    vxmHidePageChrome(*view);
  }

  // The world x of the tile boundary nearest the middle of the view.
  double tileBoundaryX() const {
    const gfx::Matrix m = view->cameraMatrix();
    const double ix = std::floor(m.e), w = view->camera().drawableW;
    const double dev = std::round((w / 2 - ix) / 256) * 256 + ix;
    return (dev - m.e) / m.a;
  }
  void loadAndZoom(const std::string& svg) {
    ASSERT_TRUE(model->loadMasterSVG(svg));
    view->renderNow();
    view->zoomToWorldRect(svgscene::Rect{120, 100, 280, 205});
    vxmSettleAndRender(*view);
  }
  void edit(const std::function<void(svgscene::Transaction&, const svgscene::Node& root)>& f) {
    svgscene::Scene& s = *model->masterScene();
    svgscene::Transaction tx = s.begin("Edit");
    f(tx, s.root());
    s.commit(tx);
    vxmDrainMainQueue();
  }
  void expectShowsScene(const std::string& step) {
    vxmSettleAndRender(*view);
    expectShownIsScene(step);
  }
  // The frame the widget shows now against a fresh drawing of the scene.
  void expectShownIsScene(const std::string& step) {
    const int w = int(view->camera().drawableW), h = int(view->camera().drawableH);
    auto ref = gfx::Surface::MakeRaster(w, h);
    gfx::Canvas* c = ref->getCanvas();
    c->clear(0xFFFFFFFF);
    c->concat(view->cameraMatrix());
    const VXMCamera& cam = view->camera();
    c->drawRect(gfx::Rect::XYWH(cam.wx, cam.wy, cam.ww, cam.wh), gfx::Paint(0xFFFFFFFF));
    svgscene::SceneRenderer fresh(view->scene());
    fresh.strokeUnit = view->nonScalingStrokeUnit();
    fresh.draw(c, svgscene::Rect{});
    QImage img = view->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(img.width(), w);
    const VXMPixelDiff d = vxmComparePixelsWith(
        w, h, [&](int x, int y) { return uint32_t(img.pixel(x, y)); }, vxmSurfacePixels(ref.get()));
    EXPECT_TRUE(d.acceptable()) << step << ": " << d.describe();
  }
  QImage frame() {
    vxmSettleAndRender(*view);
    return view->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  // After an edit: undone and redone, still what the scene draws.
  void expectUndoAndRedoShowScene() {
    model->masterScene()->undo();
    vxmDrainMainQueue();
    expectShowsScene("undone");
    model->masterScene()->redo();
    vxmDrainMainQueue();
    expectShowsScene("redone");
  }

};

// Each case: the document, given the boundary's world x, and one edit of the
// element "e" whose new pixels (or old ones) reach across the boundary.
struct EditCase {
  const char* name;
  std::function<std::string(double bx)> body;
  const char* attr;
  std::function<std::string(double bx)> value;
};

TEST_F(SkiaViewEditsTest, EditsNextToATileBoundaryShowWhatTheSceneDraws) {
  const std::vector<EditCase> cases = {
      // The new stroke reaches beyond the new fill box.
      {"stroke made wider",
       [](double bx) {
         return R"x(<circle id="e" cx=")x" + num(bx - 13) + R"x(" cy="150" r="10" fill="#3060c0" stroke="#101010" stroke-width="1"/>)x";
       },
       "stroke-width", [](double) { return std::string("30"); }},
      {"radius made larger",
       [](double bx) {
         return R"x(<circle id="e" cx=")x" + num(bx - 31) + R"x(" cy="150" r="4" fill="#3060c0" stroke="#101010" stroke-width="24"/>)x";
       },
       "r", [](double) { return std::string("30"); }},
      // A sharp vertex: the miter reaches far beyond half the stroke width.
      {"mitred stroke made wider",
       [](double bx) {
         return R"x(<path id="e" d="M)x" + num(bx - 60) + " 140 L" + num(bx - 3) + " 150 L" + num(bx - 60) +
                R"x( 160 Z" fill="#3060c0" stroke="#101010" stroke-width="1" stroke-miterlimit="10"/>)x";
       },
       "stroke-width", [](double) { return std::string("8"); }},
      // A group holds no drawn bounds of its own: its old place must go too.
      {"group moved",
       [](double bx) {
         return R"x(<g id="e"><rect x=")x" + num(bx + 2) + R"x(" y="130" width="30" height="40" fill="#c03030"/></g>)x";
       },
       "transform", [](double) { return std::string("translate(-90 0)"); }},
      // A blur spreads the old pixels beyond the old fill box.
      {"blurred shape moved",
       [](double bx) {
         return R"x(<defs><filter id="f" x="-1" y="-1" width="3" height="3"><feGaussianBlur stdDeviation="6"/></filter></defs>)x"
                R"x(<rect id="e" x=")x" +
                num(bx - 31) + R"x(" y="130" width="30" height="40" fill="#101010" filter="url(#f)"/>)x";
       },
       "x", [](double bx) { return num(bx - 100); }},
      // Inside a group that composites what it holds, over and under translucent shapes.
      {"translucent shape of a faded group moved",
       [](double bx) {
         return R"x(<rect x=")x" + num(bx - 40) + R"x(" y="120" width="60" height="60" fill="#2080c0" fill-opacity="0.5"/>)x"
                R"x(<g opacity="0.6"><rect x=")x" + num(bx - 50) + R"x(" y="135" width="30" height="30" fill="#c03030"/>)x"
                R"x(<circle id="e" cx=")x" + num(bx - 12) + R"x(" cy="150" r="9" fill="#30a050" fill-opacity="0.7"/></g>)x"
                R"x(<circle cx=")x" + num(bx) + R"x(" cy="150" r="20" fill="#8040c0" fill-opacity="0.4"/>)x";
       },
       "cx", [](double bx) { return num(bx + 14); }},
      // A marker draws beyond the end of its line.
      {"line with a marker moved",
       [](double bx) {
         return R"x(<defs><marker id="m" markerWidth="30" markerHeight="30" refX="0" refY="15" markerUnits="userSpaceOnUse" orient="auto">)x"
                R"x(<path d="M0 0 L30 15 L0 30 Z" fill="#101010"/></marker></defs>)x"
                R"x(<line id="e" x1=")x" +
                num(bx - 60) + R"x(" y1="150" x2=")x" + num(bx - 2) +
                R"x(" y2="150" stroke="#101010" stroke-width="2" marker-end="url(#m)"/>)x";
       },
       "y2", [](double) { return std::string("120"); }},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    loadAndZoom(doc(c.body(0)));
    const double bx = tileBoundaryX();
    loadAndZoom(doc(c.body(bx)));
    ASSERT_NEAR(tileBoundaryX(), bx, 1e-9);
    expectShowsScene(std::string(c.name) + ", before");
    const std::string value = c.value(bx);
    edit([&](svgscene::Transaction& tx, const svgscene::Node& root) { tx.set_attr(nidOf(root, "e"), c.attr, value); });
    expectShowsScene(std::string(c.name) + ", after");
  }
}

// An edit made while the view shows another area: the tiles still cached from
// before were never recorded into the current document picture.
TEST_F(SkiaViewEditsTest, EditElsewhereThenPanBack) {
  ASSERT_TRUE(model->loadMasterSVG(doc(
      R"x(<rect id="e" x="40" y="130" width="8" height="20" fill="#c03030" stroke="#101010" stroke-width="2"/>)x"
      R"x(<rect id="o" x="30" y="120" width="10" height="10" fill="#30a050"/>)x")));
  view->renderNow();
  view->zoomToWorldRect(svgscene::Rect{20, 110, 100, 162});
  // An edit at this zoom: the document picture is recorded again, around this view only.
  edit([&](svgscene::Transaction& tx, const svgscene::Node& root) {
    tx.set_attr(nidOf(root, "o"), "fill", std::string("#2050d0"));
  });
  expectShowsScene("before");
  const double startE = view->cameraMatrix().e;
  const VXMViewPoint away{-1900, 0};
  view->panByViewDelta(away);
  view->renderNow();
  // The view now shows a part of the page that does not reach the first one.
  ASSERT_LT(view->cameraMatrix().e - startE, -1800 * view->backingScale());
  edit([&](svgscene::Transaction& tx, const svgscene::Node& root) {
    tx.set_attr(nidOf(root, "e"), "x", std::string("90"));
    tx.set_attr(nidOf(root, "e"), "stroke-width", std::string("6"));
  });
  view->panByViewDelta({-away.x, -away.y});
  expectShowsScene("panned back");
}

// A plain edit mends the tiles it touched in place and draws no tile afresh;
// the document picture is patched, not recorded again.
TEST_F(SkiaViewEditsTest, PlainEditMendsOnlyItsTiles) {
  loadAndZoom(doc(R"x(<rect id="e" x="140" y="110" width="10" height="10" fill="#c03030" stroke="#101010" stroke-width="2"/>)x"
                  R"x(<rect x="250" y="180" width="20" height="20" fill="#30a050"/>)x"));
  const int cached = view->tiles().lastStats().drawn;
  ASSERT_GT(cached, 4);
  const gfx::Picture* picture = view->docPicture().picture.get();
  const uint64_t mended = view->tiles().mendedTotal();
  edit([&](svgscene::Transaction& tx, const svgscene::Node& root) {
    tx.set_attr(nidOf(root, "e"), "fill", std::string("#2040e0"));
  });
  view->renderNow();
  EXPECT_EQ(view->tiles().lastStats().rasterised, 0);
  EXPECT_GT(view->tiles().mendedTotal(), mended);
  EXPECT_LT(view->tiles().mendedTotal() - mended, uint64_t(cached));
  EXPECT_EQ(view->docPicture().picture.get(), picture);
  EXPECT_EQ(view->docPicture().patches.size(), 1u);
  // The edited element was recorded alone and spliced into the recording.
  ASSERT_TRUE(view->docPicture().current);
  EXPECT_NE(view->docPicture().current.get(), picture);
  EXPECT_EQ(view->docPicture().patches.back().picture, view->docPicture().current);
  expectShowsScene("recoloured");
  // Moved away and back by undo and redo: still what the scene draws.
  edit([&](svgscene::Transaction& tx, const svgscene::Node& root) {
    tx.set_attr(nidOf(root, "e"), "x", std::string("230"));
  });
  expectShowsScene("moved");
  expectUndoAndRedoShowScene();
  EXPECT_EQ(view->tiles().lastStats().rasterised, 0);
}


// Adds by to the attribute attr of the elements prefix0 … prefix(count - 1).
void editsShift(svgscene::Transaction& tx, const svgscene::Node& root, const char* prefix, int count,
                const char* attr, double by) {
  for (int i = 0; i < count; ++i) {
    const svgscene::Node* n = svgscene::find_by_id(root, prefix + std::to_string(i));
    ASSERT_TRUE(n);
    tx.set_attr(n->nid, attr, num(std::stod(n->attr(attr)) + by));
  }
}

// Edits of hundreds of elements in one step, spread over the view: spliced
// into the recording at once, they show what the scene draws, through undo
// and redo too. Shapes overlap translucently, some sit in a faded group,
// some under a blur, and some in groups clipped or masked in their own
// bounding box, whose clip or mask follows what the group holds.
TEST_F(SkiaViewEditsTest, ManyElementsEditedInOneStepShowWhatTheSceneDraws) {
  std::string body =
      R"x(<defs><clipPath id="obb" clipPathUnits="objectBoundingBox"><circle cx="0.5" cy="0.5" r="0.5"/></clipPath>)x"
      R"x(<filter id="bl" x="-1" y="-1" width="3" height="3"><feGaussianBlur stdDeviation="4"/></filter>)x"
      R"x(<linearGradient id="fade"><stop offset="0" stop-color="white"/><stop offset="1" stop-color="black"/></linearGradient>)x"
      R"x(<mask id="m" maskContentUnits="objectBoundingBox" x="-1" y="-1" width="3" height="3">)x"
      R"x(<rect width="1" height="1" fill="url(#fade)"/></mask></defs>)x"
      R"x(<rect x="20" y="20" width="360" height="260" fill="#e0e0f0"/>)x";
  body += R"x(<g id="plain">)x";
  for (int i = 0; i < 200; ++i)
    body += "<circle id=\"p" + std::to_string(i) + "\" cx=\"" + num(30 + (i % 20) * 17) + "\" cy=\"" +
            num(30 + (i / 20) * 24) + "\" r=\"9\" fill=\"#3060c0\" fill-opacity=\"0.45\"/>";
  body += R"x(</g><g id="faded" opacity="0.6">)x";
  for (int i = 0; i < 80; ++i)
    body += "<rect id=\"f" + std::to_string(i) + "\" x=\"" + num(40 + (i % 10) * 33) + "\" y=\"" +
            num(50 + (i / 10) * 28) + "\" width=\"14\" height=\"10\" fill=\"#c03030\"/>";
  body += R"x(</g><rect x="180" y="120" width="40" height="40" fill="#101010" filter="url(#bl)"/>)x";
  body += R"x(<g id="clipped" clip-path="url(#obb)">)x";
  for (int i = 0; i < 30; ++i)
    body += "<rect id=\"c" + std::to_string(i) + "\" x=\"" + num(120 + (i % 6) * 20) + "\" y=\"" +
            num(90 + (i / 6) * 20) + "\" width=\"18\" height=\"18\" fill=\"#30a050\" fill-opacity=\"0.8\"/>";
  body += R"x(<rect id="corner" x="230" y="180" width="6" height="6" fill="#202020"/></g>)x";
  body += R"x(<g id="masked" mask="url(#m)"><rect x="40" y="200" width="120" height="50" fill="#2060a0"/>)x"
          R"x(<rect id="mcorner" x="160" y="245" width="5" height="5" fill="#2060a0"/></g>)x";
  body += R"x(<circle cx="200" cy="150" r="70" fill="#8040c0" fill-opacity="0.3"/>)x";
  ASSERT_TRUE(model->loadMasterSVG(doc(body)));
  view->renderNow();
  view->zoomToWorldRect(svgscene::Rect{10, 10, 390, 290});
  vxmSettleAndRender(*view);
  expectShowsScene("before");
  edit([&](svgscene::Transaction& tx, const svgscene::Node& root) {
    editsShift(tx, root, "p", 200, "cx", 6);
    editsShift(tx, root, "f", 80, "y", 4);
    editsShift(tx, root, "c", 30, "x", -5);
  });
  // More elements than a few hundred, spliced into the recording rather than recorded again.
  ASSERT_TRUE(view->docPicture().current);
  EXPECT_TRUE(view->docPicture().current->isSpliced());
  expectShowsScene("moved");
  expectUndoAndRedoShowScene();
  // Sparse boxes spread over the view: the tiles they touch are mended
  // under a clip to the boxes, not drawn afresh.
  const uint64_t mended = view->tiles().mendedTotal();
  edit([&](svgscene::Transaction& tx, const svgscene::Node& root) { editsShift(tx, root, "f", 80, "y", 3); });
  EXPECT_GT(view->tiles().mendedTotal(), mended);
  EXPECT_TRUE(view->docPicture().current && view->docPicture().current->isSpliced());
  expectShowsScene("sparse boxes moved");
  // One small shape of the clipped group moved far: the group's box, and so
  // its clip, grows over shapes that did not move.
  edit([&](svgscene::Transaction& tx, const svgscene::Node& root) {
    tx.set_attr(svgscene::find_by_id(root, "corner")->nid, "x", std::string("300"));
  });
  expectShowsScene("clip follows the group's box");
  edit([&](svgscene::Transaction& tx, const svgscene::Node& root) {
    tx.set_attr(svgscene::find_by_id(root, "mcorner")->nid, "x", std::string("330"));
  });
  expectShowsScene("mask follows the group's box");
  edit([&](svgscene::Transaction& tx, const svgscene::Node& root) {
    tx.set_attr(svgscene::find_by_id(root, "faded")->nid, "opacity", std::string("0.9"));
  });
  expectShowsScene("group faded less");
}

// A frame drawn while an edit's notice still waits on the main queue (one
// posted before it, or drawn at once after an undo) takes the edit in first:
// it shows the edited scene, never the edited chrome over the picture of the
// scene before; the notice then finds nothing new.
TEST_F(SkiaViewEditsTest, AFrameDrawnBeforeAnEditsNoticeShowsTheEdit) {
  loadAndZoom(doc(R"x(<rect x="20" y="20" width="360" height="260" fill="#e0e0f0"/>)x"
                  R"x(<rect id="e" x="150" y="120" width="60" height="40" fill="#c03030"/>)x"
                  R"x(<circle cx="200" cy="150" r="50" fill="#3060c0" fill-opacity="0.5"/>)x"));
  expectShowsScene("before");
  svgscene::Scene& s = *model->masterScene();
  const uint64_t e = nidOf(s.root(), "e");
  const std::vector<std::function<void()>> steps = {
      [&] {
        svgscene::Transaction tx = s.begin("Edit");
        tx.set_attr(e, "x", std::string("190"));
        s.commit(tx);
      },
      [&] { s.undo(); },
      [&] { s.redo(); },
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    steps[i]();
    view->renderNow();
    expectShownIsScene("before the notice");
    const uint64_t edited = view->docPicture().epoch;
    vxmDrainMainQueue();
    EXPECT_EQ(view->docPicture().epoch, edited);  // nothing recorded or swapped again
    expectShowsScene("after the notice");
  }
}

// A document of translucent overlapping shapes spread over the view, some in
// a faded group, one blurred: "p0" … "p59" and "f0" … "f19".
std::string generationsDoc() {
  std::string body = R"x(<defs><filter id="gb" x="-1" y="-1" width="3" height="3">)x"
                     R"x(<feGaussianBlur stdDeviation="3"/></filter></defs>)x"
                     R"x(<rect x="20" y="20" width="360" height="260" fill="#e8e0d0"/>)x";
  for (int i = 0; i < 60; ++i)
    body += "<circle id=\"p" + std::to_string(i) + "\" cx=\"" + num(30 + (i % 10) * 36) + "\" cy=\"" +
            num(30 + (i / 10) * 45) + "\" r=\"16\" fill=\"#3060c0\" fill-opacity=\"0.5\"/>";
  body += R"x(<g id="faded" opacity="0.7">)x";
  for (int i = 0; i < 20; ++i)
    body += "<rect id=\"f" + std::to_string(i) + "\" x=\"" + num(40 + (i % 5) * 70) + "\" y=\"" +
            num(60 + (i / 5) * 60) + "\" width=\"40\" height=\"24\" fill=\"#c03030\"/>";
  body += R"x(</g><rect x="190" y="140" width="30" height="30" fill="#102010" filter="url(#gb)"/>)x";
  return doc(body);
}

VXMPixelDiff generationsDiff(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) {
    VXMPixelDiff d;
    d.sizeMismatch = true;
    return d;
  }
  return vxmComparePixelsWith(
      a.width(), a.height(), [&](int x, int y) { return uint32_t(a.pixel(x, y)); },
      [&](int x, int y) { return uint32_t(b.pixel(x, y)); });
}

// Undo and redo return the document to a state it showed: the picture and
// tiles of that state are shown again, drawing no tile, the same pixels as
// then; a new edit keeps the state it leaves, and edits after a swap still
// find where the swapped elements are.
TEST_F(SkiaViewEditsTest, UndoAndRedoShowTheTilesOfTheStateTheyReturnTo) {
  ASSERT_TRUE(model->loadMasterSVG(generationsDoc()));
  view->renderNow();
  view->zoomToWorldRect(svgscene::Rect{10, 10, 390, 290});
  const QImage a = frame();
  expectShowsScene("before");
  edit([&](svgscene::Transaction& tx, const svgscene::Node& root) {
    editsShift(tx, root, "p", 60, "cx", 7);
    editsShift(tx, root, "f", 20, "y", 5);
  });
  const QImage b = frame();
  expectShowsScene("moved");
  ASSERT_GT(generationsDiff(a, b).worst, 48) << "the edit shows";
  uint64_t again = view->generationsShownAgain();
  auto step = [&](const char* name, bool undo, const QImage& want) {
    if (undo)
      model->masterScene()->undo();
    else
      model->masterScene()->redo();
    vxmDrainMainQueue();
    const QImage got = frame();
    EXPECT_EQ(view->generationsShownAgain(), ++again) << name;
    EXPECT_EQ(view->tiles().lastStats().rasterised, 0) << name;
    const VXMPixelDiff d = generationsDiff(got, want);
    EXPECT_TRUE(d.exact()) << name << ": " << d.describe();
    expectShowsScene(name);
  };
  step("undone", true, a);
  step("redone", false, b);
  step("undone again", true, a);
  // A new edit from the first state: that state is kept, the moved one lost.
  edit([&](svgscene::Transaction& tx, const svgscene::Node& root) {
    tx.set_attr(svgscene::find_by_id(root, "p12")->nid, "fill", std::string("#20a040"));
  });
  const QImage c = frame();
  expectShowsScene("recoloured");
  EXPECT_EQ(view->generationsShownAgain(), again);
  step("recolour undone", true, a);
  step("recolour redone", false, c);
  // The renderer still knows where the shapes the swaps brought back lie.
  edit([&](svgscene::Transaction& tx, const svgscene::Node& root) {
    tx.set_attr(svgscene::find_by_id(root, "p12")->nid, "cx", std::string("200"));
    tx.set_attr(svgscene::find_by_id(root, "f7")->nid, "x", std::string("10"));
  });
  expectShowsScene("moved after the swaps");
  EXPECT_EQ(view->generationsShownAgain(), again);
}

// What happens between an edit and its undo may leave the kept state
// unshowable: then the undo draws as before, and shows what dropping every
// cache and drawing again shows (also after a later edit of the shapes it
// moved back).
TEST_F(SkiaViewEditsTest, AKeptStateIsNotShownAfterWhatMakesItStale) {
  struct Between {
    const char* name;
    bool withTheEdit;  // done before the view hears of the edit
    std::function<void()> act;
  };
  auto untracked = [&] {
    svgscene::Scene& s = *model->masterScene();
    svgscene::Transaction tx = s.begin("Layer");
    tx.set_attr(svgscene::find_by_id(s.root(), "f3")->nid, "fill", std::string("#00c0c0"));
    s.commit_untracked(tx);
  };
  const std::vector<Between> cases = {
      {"an edit outside the history", false, [&] { untracked(), vxmDrainMainQueue(); }},
      {"an edit outside the history heard with the step", true, untracked},
      {"the grid shown", false, [&] { view->setGridVisible(true), view->renderNow(); }},
      {"zoomed out and back: the drawing recorded again", false,
       [&] {
         view->zoomToWorldRect(svgscene::Rect{-3000, -3000, 3400, 3300});
         vxmSettleAndRender(*view);
         view->zoomToWorldRect(svgscene::Rect{10, 10, 390, 290});
         vxmSettleAndRender(*view);
       }},
  };
  for (const Between& between : cases) {
    SCOPED_TRACE(between.name);
    view->setGridVisible(false);
    ASSERT_TRUE(model->loadMasterSVG(generationsDoc()));
    view->renderNow();
    view->zoomToWorldRect(svgscene::Rect{10, 10, 390, 290});
    vxmSettleAndRender(*view);
    const uint64_t again = view->generationsShownAgain();
    {
      svgscene::Scene& s = *model->masterScene();
      svgscene::Transaction tx = s.begin("Move");
      editsShift(tx, s.root(), "p", 60, "cx", 40);  // past their own width
      s.commit(tx);
    }
    if (between.withTheEdit) between.act();
    vxmDrainMainQueue();
    vxmSettleAndRender(*view);
    if (!between.withTheEdit) between.act();
    auto expectDrawnAfresh = [&](const char* step) {
      const QImage got = frame();
      view->refreshPlacedGraphics();  // drops the picture and every tile
      const VXMPixelDiff d = generationsDiff(got, frame());
      EXPECT_TRUE(d.acceptable()) << step << ": " << d.describe();
    };
    model->masterScene()->undo();
    vxmDrainMainQueue();
    expectDrawnAfresh("undone");
    EXPECT_EQ(view->generationsShownAgain(), again);
    edit([&](svgscene::Transaction& tx, const svgscene::Node& root) {
      tx.set_attr(svgscene::find_by_id(root, "p4")->nid, "cy", std::string("250"));
    });
    expectDrawnAfresh("a moved-back shape moved again");
  }
  view->setGridVisible(false);
}

// With the grid shown, the tiles an edit mends show the grid's lines as a
// tile drawn afresh does: at zooms where the lines fall between pixels, for
// an edit inside one tile and one across a tile edge, and for a spliced
// edit of many elements.
TEST_F(SkiaViewEditsTest, TheGridInAMendedTileIsTheGridOfAFreshOne) {
  struct GridCase {
    const char* name;
    svgscene::Rect zoom;
    double step;
    int subdiv;
    bool acrossTheEdge;
    bool many;
  };
  const std::vector<GridCase> cases = {
      {"lines between pixels, inside a tile", {121.3, 97.1, 283.9, 206.7}, 7.3, 3, false, false},
      {"lines between pixels, across a tile edge", {121.3, 97.1, 283.9, 206.7}, 7.3, 3, true, false},
      {"zoomed in, across a tile edge", {171.7, 131.9, 231.3, 172.2}, 3.1, 4, true, false},
      {"zoomed out, across a tile edge", {-40.7, -33.3, 447.9, 331.1}, 11.7, 2, true, false},
      {"many elements moved", {10.3, 10.9, 390.1, 290.3}, 6.7, 3, false, true},
  };
  for (const GridCase& gc : cases) {
    SCOPED_TRACE(gc.name);
    view->setGridVisible(true);
    view->setGridConfig(gc.step, gc.subdiv, gc.subdiv, false, 0);
    ASSERT_TRUE(model->loadMasterSVG(generationsDoc()));
    view->renderNow();
    view->zoomToWorldRect(gc.zoom);
    vxmSettleAndRender(*view);
    const double bx = tileBoundaryX();
    edit([&](svgscene::Transaction& tx, const svgscene::Node& root) {
      if (gc.many) {
        editsShift(tx, root, "p", 60, "cx", 7.7);
        return;
      }
      const uint64_t nid = svgscene::find_by_id(root, "p24")->nid;
      tx.set_attr(nid, "cx", num(gc.acrossTheEdge ? bx - 2.3 : bx - 40.3));
      tx.set_attr(nid, "r", "5.3");
    });
    const QImage got = frame();
    view->refreshPlacedGraphics();  // drops the picture and every tile
    const VXMPixelDiff d = generationsDiff(got, frame());
    // The circle's edge may round a few levels apart on a pixel where the
    // patch meets a tile; a grid line missing or moved is 25 levels or more.
    EXPECT_LE(d.worst, 8) << d.describe();
  }
  view->setGridVisible(false);
}

// An edit of a group whose shapes lie all over the page (its opacity)
// draws the tiles of the page again on the tile threads. Each frame equals,
// pixel for pixel, that of a second view that draws the edited drawing
// afresh; and each opacity edit changes the tiles inside the page (all but
// one, which opaque shapes drawn later cover), so a tile left as it was, or
// one laid at another place, shows. The tiles keep their pixels as the
// drawing below the group leaves them, and the next opacity edit takes them
// up from there: between such edits, an edit below the group (whose kept
// pixels are then stale) and one above it (whose are not).
TEST_F(SkiaViewEditsTest, AGroupEditOverThePageEqualsAFreshView) {
  view->resize(1280, 840);
  ASSERT_TRUE(model->loadMasterSVG(big_drawing()));
  const svgscene::Rect page{0, 0, 1000, 1000};
  view->renderNow();
  view->zoomToWorldRect(page);
  vxmSettleAndRender(*view);
  const svgscene::Node& root = model->masterScene()->root();
  const uint64_t group = svgscene::find_by_id(root, "g41")->nid;
  struct Step {
    const char* name;
    uint64_t nid;
    const char* value;  // of the opacity
    bool resumed;       // the tiles are taken up from what they kept
  };
  const uint64_t under = svgscene::find_by_id(root, "g39")->nid;
  const uint64_t above = svgscene::find_by_id(root, "s9003")->nid;  // a triangle spanning the page
  const std::vector<Step> steps = {
      {"opacity 0.5", group, "0.5", false},
      {"opacity 0.9", group, "0.9", true},
      // What the tiles kept holds the group below as it was: they are drawn
      // afresh and keep their pixels below that group.
      {"the group below faded", under, "0.2", false},
      {"opacity 0.3", group, "0.3", true},
      {"a triangle above faded", above, "0.4", true},
      {"opacity 0.8", group, "0.8", true},
  };
  std::vector<uint32_t> before = vxmFramePixels(*view);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const uint64_t resumed = view->tiles().resumedTotal();
    edit([&](svgscene::Transaction& tx, const svgscene::Node&) {
      tx.set_attr(step.nid, "opacity", std::string(step.value));
    });
    const std::vector<uint32_t> after = vxmFramePixels(*view);
    if (step.resumed)
      EXPECT_GE(view->tiles().resumedTotal() - resumed, 4u);
    else
      EXPECT_EQ(view->tiles().resumedTotal(), resumed);

    VXMSkiaView fresh;
    vxmShowBound(fresh, model, 1280, 840);
    vxmHidePageChrome(fresh);
    vxmDrainMainQueue();
    fresh.renderNow();
    fresh.zoomToWorldRect(page);
    vxmSettleAndRender(fresh);
    ASSERT_EQ(fresh.cameraMatrix(), view->cameraMatrix());
    const std::vector<uint32_t> want = vxmFramePixels(fresh);
    ASSERT_EQ(after.size(), want.size());
    ASSERT_EQ(before.size(), want.size());
    const int w = int(view->camera().drawableW), h = int(view->camera().drawableH);
    const VXMPixelDiff d = vxmComparePixelsWith(
        w, h, [&](int x, int y) { return after[size_t(y) * w + x]; },
        [&](int x, int y) { return want[size_t(y) * w + x]; });
    EXPECT_TRUE(d.exact()) << d.describe();

    // The tiles wholly inside the page and the view changed.
    const gfx::Matrix m = view->cameraMatrix();
    gfx::Rect inside = m.mapRect(gfx::Rect::LTRB(page.xmin, page.ymin, page.xmax, page.ymax));
    ASSERT_TRUE(inside.intersect(gfx::Rect::WH(w, h)));
    const int T = VXMTileCache::kTileSize, ox = int(std::floor(m.e)), oy = int(std::floor(m.f));
    int tiles = 0, changedTiles = 0;
    for (int y0 = oy + T * int(std::ceil((inside.top - oy) / T)); y0 + T <= inside.bottom; y0 += T)
      for (int x0 = ox + T * int(std::ceil((inside.left - ox) / T)); x0 + T <= inside.right; x0 += T) {
        long changed = 0;
        for (int y = y0; y < y0 + T; ++y)
          for (int x = x0; x < x0 + T; ++x) changed += after[size_t(y) * w + x] != before[size_t(y) * w + x];
        changedTiles += changed > 0;
        ++tiles;
      }
    EXPECT_GE(tiles, 4);
    if (step.nid == group) {
      EXPECT_GE(changedTiles, tiles - 1);
    }
    if (step.nid == under) {
      EXPECT_GE(changedTiles, 1);
    }
    before = after;
  }
}

}  // namespace

// The 10,000-shape drawing's first frame, recorded in runs on several
// threads, is the frame a view recording on one thread shows, to the
// pixel; an edit and its undo and redo right after it show what the scene
// draws, and again what the one-thread view shows.
TEST_F(SkiaViewEditsTest, AFirstFrameRecordedOnSeveralThreadsIsTheOneRecordedOnOne) {
  ASSERT_TRUE(model->loadMasterSVG(big_drawing()));
  view->layeredPreviews().recordThreads = 4;
  vxmSettleAndRender(*view);
  ASSERT_EQ(view->renderer()->fullDrawsApart, 1u);
  auto oneThreadFrame = [&] {
    VXMSkiaView one;
    one.layeredPreviews().recordThreads = 1;
    vxmShowBound(one, model, 640, 420);
    vxmHidePageChrome(one);
    vxmDrainMainQueue();
    one.setZoom(view->camera().zoom, view->camera().pan);
    vxmSettleAndRender(one);
    EXPECT_EQ(one.renderer()->fullDrawsApart, 0u);
    return vxmFramePixels(one);
  };
  auto differing = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return a.size() + b.size();
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
  };
  EXPECT_EQ(differing(vxmFramePixels(*view), oneThreadFrame()), 0u);
  edit([](svgscene::Transaction& tx, const svgscene::Node& root) {
    for (const char* id : {"s5", "s4321", "s9876"}) tx.set_attr(nidOf(root, id), "transform", "translate(30 -20)");
  });
  expectShowsScene("moved");
  EXPECT_EQ(differing(vxmFramePixels(*view), oneThreadFrame()), 0u);
  expectUndoAndRedoShowScene();
  model->masterScene()->undo();
  vxmDrainMainQueue();
  vxmSettleAndRender(*view);
  EXPECT_EQ(differing(vxmFramePixels(*view), oneThreadFrame()), 0u);
}
