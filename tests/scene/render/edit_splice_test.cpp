// Edits recorded alone (record_edited) and spliced into the marked recording
// of the whole drawing replay exactly as a fresh recording of the edited
// drawing does: a shape inside plain groups alone, one inside a group that
// composites what it holds with that whole group; edits whose reach cannot
// be bounded are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "gfx/picture.h"
#include "gfx/surface.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/numfmt.h"
#include "scene/render/test_util.h"

using namespace svgscene;

namespace {

const char* const kEditSpliceSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="150">
<defs><clipPath id="c"><circle cx="60" cy="60" r="50"/></clipPath>
<linearGradient id="lg"><stop offset="0" stop-color="gold"/><stop offset="1" stop-color="navy" stop-opacity="0.5"/></linearGradient>
<filter id="bl"><feGaussianBlur stdDeviation="3"/></filter></defs>
<rect id="under" x="0" y="0" width="200" height="150" fill="#eeeeee"/>
<g id="plain" transform="translate(10 5)">
  <g id="inner"><rect id="a" x="10" y="10" width="50" height="40" fill="url(#lg)"/>
  <circle id="b1" cx="60" cy="40" r="25" fill="#3060c0" fill-opacity="0.5"/></g>
</g>
<g id="faded" opacity="0.6" clip-path="url(#c)">
  <rect id="f1" x="20" y="30" width="80" height="50" fill="#c03030"/>
  <path id="f2" d="M30 90 L100 20 L110 100 Z" fill="#30a050" fill-opacity="0.7" stroke="#101010" stroke-width="3"/>
</g>
<rect id="blurred" x="140" y="90" width="30" height="30" fill="#202020" filter="url(#bl)"/>
<circle id="over" cx="120" cy="70" r="30" fill="#8040c0" fill-opacity="0.4"/>
</svg>)svg";

uint64_t editSpliceNid(Scene& s, const char* id) {
  const Node* n = find_by_id(s.root(), id);
  return n ? n->nid : 0;
}

gfx::PictureRef editSpliceRecord(SceneRenderer& r, const Rect& world, bool marks) {
  gfx::PictureRecorder rec;
  r.markElements = marks;
  r.draw(rec.beginRecording(gfx::Rect::LTRB(-1e6, -1e6, 1e6, 1e6)), world);
  r.markElements = false;
  return rec.finishRecordingAsPicture();
}

std::unique_ptr<gfx::Surface> editSplicePlay(const gfx::PictureRef& pic) {
  auto s = gfx::Surface::MakeRaster(400, 300);
  s->getCanvas()->clear(0);
  s->getCanvas()->scale(2, 2);
  pic->playback(s->getCanvas());
  return s;
}

// The recorded elements' calls spliced from edits into doc, played against
// a fresh recording of the scene: the differing pixels (-1 when a recorded
// element is not marked in both or the splice fails).
int editSpliceDiffering(Scene& scene, const gfx::PictureRef& doc, const gfx::PictureRef& edits,
                        const std::vector<uint64_t>& recorded, const Rect& world) {
  std::vector<gfx::Picture::Splice> splices;
  for (uint64_t nid : recorded) {
    gfx::Picture::Splice s;
    if (!doc->markedRange(nid, &s.at) || !edits->markedRange(nid, &s.from)) return -1;
    s.source = edits;
    splices.push_back(s);
  }
  const gfx::PictureRef spliced = gfx::Picture::spliced(doc, splices);
  if (!spliced) return -1;
  SceneRenderer fresh(&scene);
  auto a = editSplicePlay(spliced), b = editSplicePlay(editSpliceRecord(fresh, world, false));
  int differing = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) differing += a->getPixel(x, y) != b->getPixel(x, y);
  return differing;
}

struct EditSpliceCase {
  const char* name;
  std::function<void(Scene&)> edit;
  bool recordable;
  std::vector<const char*> recorded;  // ids of the elements recorded in place of their calls
  Rect lands;                         // inside where the edited elements draw now
};

TEST(EditSplice, SplicedEditsReplayAsAFreshRecording) {
  auto attr = [](const char* id, const char* name, const char* value) {
    return [=](Scene& s) {
      Transaction tx = s.begin("Edit");
      tx.set_attr(editSpliceNid(s, id), name, std::string(value));
      s.commit(tx);
    };
  };
  const std::vector<EditSpliceCase> cases = {
      {"gradient shape in plain groups recoloured", attr("a", "fill", "#ff8000"), true, {"a"}, {25, 20, 65, 50}},
      {"translucent circle moved over others", attr("b1", "cx", "120"), true, {"b1"}, {110, 25, 150, 65}},
      {"shape of a faded clipped group moved", attr("f1", "x", "50"), true, {"faded"}, {60, 40, 90, 70}},
      {"stroke in a faded group widened", attr("f2", "stroke-width", "12"), true, {"faded"}, {30, 20, 100, 90}},
      {"plain group moved", attr("plain", "transform", "translate(40 30)"), true, {"plain"}, {60, 50, 100, 80}},
      {"shape removed",
       [](Scene& s) {
         Transaction tx = s.begin("Delete");
         tx.remove_node(editSpliceNid(s, "b1"));
         s.commit(tx);
       },
       true, {"inner"}, {}},
      {"two shapes in different groups",
       [](Scene& s) {
         Transaction tx = s.begin("Edit");
         tx.set_attr(editSpliceNid(s, "over"), "r", std::string("10"));
         tx.set_attr(editSpliceNid(s, "f1"), "fill", std::string("#2020ff"));
         s.commit(tx);
       },
       true, {"over", "faded"}, {115, 65, 125, 75}},
      // A blur reaches beyond what can be bounded: the old road takes it.
      {"blurred shape moved", attr("blurred", "x", "100"), false, {}, {}},
  };
  const Rect world{0, 0, 200, 150};
  for (const EditSpliceCase& k : cases) {
    SCOPED_TRACE(k.name);
    auto scene = rtest::make_scene(kEditSpliceSvg);
    SceneRenderer r(scene.get());
    scene->add_observer(&r);
    const gfx::PictureRef doc = editSpliceRecord(r, world, true);
    k.edit(*scene);
    SceneRenderer::EditRecording e;
    if (k.recorded.size() > 1) {
      // More elements than it may record: refused before drawing, nothing kept.
      gfx::PictureRecorder few;
      EXPECT_FALSE(r.record_edited(few.beginRecording(gfx::Rect::LTRB(-1e6, -1e6, 1e6, 1e6)), world, &e, 1));
      EXPECT_FALSE(r.pendingDirty.empty());
    }
    gfx::PictureRecorder rec;
    r.markElements = true;
    const bool ok = r.record_edited(rec.beginRecording(gfx::Rect::LTRB(-1e6, -1e6, 1e6, 1e6)), world, &e);
    r.markElements = false;
    const gfx::PictureRef edits = rec.finishRecordingAsPicture();
    ASSERT_EQ(ok, k.recordable);
    if (!ok) {
      // Nothing was kept: the next full draw still adds where the edit lands.
      EXPECT_FALSE(r.pendingDirty.empty());
      scene->remove_observer(&r);
      continue;
    }
    std::vector<uint64_t> want;
    for (const char* id : k.recorded) want.push_back(editSpliceNid(*scene, id));
    EXPECT_EQ(e.recorded.size(), want.size());
    for (uint64_t nid : want) EXPECT_NE(std::find(e.recorded.begin(), e.recorded.end(), nid), e.recorded.end());
    if (!k.lands.empty()) {
      EXPECT_LE(e.landing.xmin, k.lands.xmin);
      EXPECT_LE(e.landing.ymin, k.lands.ymin);
      EXPECT_GE(e.landing.xmax, k.lands.xmax);
      EXPECT_GE(e.landing.ymax, k.lands.ymax);
    }
    EXPECT_EQ(editSpliceDiffering(*scene, doc, edits, e.recorded, world), 0);
    // Kept: the edits are drawn; the drawn bounds of the recorded elements grow.
    r.keep_edited(e);
    EXPECT_TRUE(r.pendingDirty.empty());
    for (size_t i = 0; i < e.recorded.size(); ++i) {
      const auto b = e.bounds.find(e.recorded[i]);
      if (b == e.bounds.end() || b->second.empty()) continue;
      EXPECT_TRUE(r.drawnBounds.count(e.recorded[i]));
      // The groups above hold what it draws now.
      for (uint64_t a : e.above[i]) {
        ASSERT_TRUE(r.drawnBounds.count(a));
        const Rect& g = r.drawnBounds.at(a);
        EXPECT_TRUE(g.xmin <= b->second.xmin && g.ymin <= b->second.ymin && g.xmax >= b->second.xmax &&
                    g.ymax >= b->second.ymax);
      }
    }
    scene->remove_observer(&r);
  }
}

// More edited elements than may be recorded, in plain groups (a move of a
// selection of groups edits every element they hold): recorded by the
// innermost groups that hold them, a level higher while still too many, and
// spliced as those groups; refused where elements outside such groups keep
// them too many.
TEST(EditSplice, ManyEditsAreRecordedByThePlainGroupsHoldingThem) {
  struct Case {
    const char* name;
    std::vector<const char*> moved;  // each shape moved 9 units right, a group translated
    size_t most;
    std::vector<const char*> recorded;  // empty: refused
  };
  const std::vector<Case> cases = {
      {"two shapes of one group", {"a", "b1"}, 1, {"inner"}},
      {"and a shape of the root, two at most", {"a", "b1", "over"}, 2, {"inner", "over"}},
      {"and a shape of the root, one at most", {"a", "b1", "over"}, 1, {}},
      {"few enough: each shape", {"a", "b1"}, 2, {"a", "b1"}},
      // Shapes of one group that composites them: that group, however many may be recorded.
      {"two shapes of a faded group", {"f1", "f2"}, 2, {"faded"}},
      // The deepest go up first: the group, not the group around it.
      {"two shapes and their group", {"a", "b1", "inner"}, 2, {"inner"}},
  };
  const Rect world{0, 0, 200, 150};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto scene = rtest::make_scene(kEditSpliceSvg);
    SceneRenderer r(scene.get());
    scene->add_observer(&r);
    const gfx::PictureRef doc = editSpliceRecord(r, world, true);
    Transaction tx = scene->begin("Move");
    for (const char* id : k.moved) {
      const Node* n = find_by_id(scene->root(), id);
      ASSERT_TRUE(n);
      if (n->name == "g") {
        tx.set_attr(n->nid, "transform", std::string("translate(3 2)"));
        continue;
      }
      const char* attr = n->name == "circle" ? "cx" : "x";
      tx.set_attr(n->nid, attr, fmt_num(n->attr_num(attr, 0) + 9));
    }
    scene->commit(tx);
    SceneRenderer::EditRecording e;
    gfx::PictureRecorder rec;
    r.markElements = true;
    const bool ok = r.record_edited(rec.beginRecording(gfx::Rect::LTRB(-1e6, -1e6, 1e6, 1e6)), world, &e, k.most);
    r.markElements = false;
    const gfx::PictureRef edits = rec.finishRecordingAsPicture();
    ASSERT_EQ(ok, !k.recorded.empty());
    if (!ok) {
      EXPECT_FALSE(r.pendingDirty.empty());
      scene->remove_observer(&r);
      continue;
    }
    std::vector<uint64_t> want;
    for (const char* id : k.recorded) want.push_back(editSpliceNid(*scene, id));
    std::vector<uint64_t> got = e.recorded;
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
    // Where each edited element lands is known, as for elements recorded alone.
    EXPECT_EQ(e.landings.size(), k.moved.size());
    EXPECT_EQ(editSpliceDiffering(*scene, doc, edits, e.recorded, world), 0);
    scene->remove_observer(&r);
  }
}

// The root composites what it holds, and a recolour preview draws otherwise:
// neither is recorded piecewise.
TEST(EditSplice, RefusedWhereTheRootOrAPreviewDecides) {
  for (const char* svg : {R"svg(<svg width="50" height="50" opacity="0.5"><rect id="a" width="10" height="10"/></svg>)svg",
                          R"svg(<svg width="50" height="50"><rect id="a" width="10" height="10"/></svg>)svg"}) {
    auto scene = rtest::make_scene(svg);
    SceneRenderer r(scene.get());
    scene->add_observer(&r);
    const bool preview = std::string(svg).find("opacity") == std::string::npos;
    if (preview)
      r.set_recolor_preview({editSpliceNid(*scene, "a")}, [](uint32_t c) { return c; });
    editSpliceRecord(r, Rect{0, 0, 50, 50}, true);
    Transaction tx = scene->begin("Edit");
    tx.set_attr(editSpliceNid(*scene, "a"), "x", std::string("20"));
    scene->commit(tx);
    SceneRenderer::EditRecording e;
    gfx::PictureRecorder rec;
    EXPECT_FALSE(r.record_edited(rec.beginRecording(gfx::Rect::LTRB(-1e6, -1e6, 1e6, 1e6)), Rect{0, 0, 50, 50}, &e));
    scene->remove_observer(&r);
  }
}


// The elements by id are kept from draw to draw: edits that give, take or
// move ids (an id rewritten, an element removed and put back) must show in
// the next draw of the same renderer as in a fresh one's, and an edit of
// other attributes of a referenced element too.
TEST(EditSplice, ReferencesFollowEditsOfIds) {
  const char* svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="60" height="40">
<defs><linearGradient id="g1"><stop id="st" offset="0" stop-color="red"/><stop offset="1" stop-color="blue"/></linearGradient>
<linearGradient id="g0"><stop offset="0" stop-color="green"/></linearGradient></defs>
<rect id="r" x="5" y="5" width="50" height="30" fill="url(#g2) #808080"/>
<rect id="q" x="20" y="10" width="20" height="20" fill="url(#g1)"/></svg>)svg";
  auto scene = rtest::make_scene(svg);
  SceneRenderer r(scene.get());
  scene->add_observer(&r);
  auto same = [&](const char* step) {
    gfx::PictureRecorder a, b;
    r.draw(a.beginRecording(gfx::Rect::LTRB(-1e6, -1e6, 1e6, 1e6)), Rect{});
    SceneRenderer fresh(scene.get());
    fresh.draw(b.beginRecording(gfx::Rect::LTRB(-1e6, -1e6, 1e6, 1e6)), Rect{});
    auto x = editSplicePlay(a.finishRecordingAsPicture()), y = editSplicePlay(b.finishRecordingAsPicture());
    int differing = 0, grey = 0;
    for (int j = 0; j < 80; ++j)
      for (int i = 0; i < 120; ++i) {
        differing += x->getPixel(i, j) != y->getPixel(i, j);
        grey += y->getPixel(i, j) == 0xFF808080u;
      }
    EXPECT_EQ(differing, 0) << step;
    return grey;
  };
  auto edit = [&](const std::function<void(Transaction&)>& f) {
    Transaction tx = scene->begin("Edit");
    f(tx);
    scene->commit(tx);
  };
  EXPECT_GT(same("first"), 1000);  // #g2 is missing: the fallback colour
  edit([&](Transaction& tx) { tx.set_attr(editSpliceNid(*scene, "g1"), "id", std::string("g2")); });
  EXPECT_EQ(same("id given"), 0);
  edit([&](Transaction& tx) { tx.set_attr(editSpliceNid(*scene, "st"), "stop-color", std::string("yellow")); });
  same("stop recoloured");
  const uint64_t g2 = editSpliceNid(*scene, "g2");
  edit([&](Transaction& tx) { tx.remove_node(g2); });
  EXPECT_GT(same("removed"), 1000);
  scene->undo();
  EXPECT_EQ(same("put back"), 0);
  scene->undo();
  scene->undo();
  EXPECT_GT(same("id back"), 1000);
  scene->remove_observer(&r);
}

}  // namespace

// Many edited elements recorded apart, on threads of their own into
// pictures of their own, give what the recording on one thread gives: the
// same elements in the same order, the same places and records, and a
// spliced recording that replays as a fresh one. Where an element draws
// with what those threads may not share (text, a pattern, also through a
// group above, a marker) all of it is recorded on the calling thread.
TEST(EditSplice, EditsRecordedApartAreThoseRecordedInOne) {
  std::string svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="240" height="180">
<defs><clipPath id="c"><circle cx="90" cy="80" r="70"/></clipPath>
<linearGradient id="lg" gradientTransform="rotate(30)"><stop offset="0" stop-color="gold"/><stop offset="1" stop-color="navy" stop-opacity="0.6"/></linearGradient>
<radialGradient id="rg" fx="0.3"><stop offset="0" stop-color="#f0f0f0"/><stop offset="1" stop-color="#a02060"/></radialGradient>
<linearGradient id="lg2" href="#lg" x2="0.5"/>
<pattern id="p" width="8" height="8" patternUnits="userSpaceOnUse"><rect width="4" height="4" fill="#208020"/></pattern>
<marker id="m" markerWidth="6" markerHeight="6" refX="3" refY="3"><circle cx="3" cy="3" r="3" fill="red"/></marker></defs>
<rect id="under" width="240" height="180" fill="#eeeeee"/>
)svg";
  const char* fills[] = {"url(#lg)", "url(#rg)", "#3060c0", "url(#lg2)"};
  auto shapes = [&](const char* group, const char* attrs, int from, int count) {
    svg += std::string("<g id=\"") + group + "\" " + attrs + ">";
    for (int i = from; i < from + count; ++i) {
      const std::string id = " id=\"s" + std::to_string(i) + "\" fill=\"" + fills[i % 4] + "\" fill-opacity=\"0.8\"" +
                             (i % 3 == 0 ? " stroke=\"#101010\" stroke-width=\"2\"" : "");
      const int x = (i * 37) % 200, y = (i * 53) % 150;
      switch (i % 4) {
        case 0:
          svg += "<rect" + id + " x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"30\" height=\"20\" rx=\"3\"/>";
          break;
        case 1:
          svg += "<circle" + id + " cx=\"" + std::to_string(x) + "\" cy=\"" + std::to_string(y) + "\" r=\"14\"/>";
          break;
        case 2:
          svg += "<path" + id + " d=\"M" + std::to_string(x) + " " + std::to_string(y) + " c 10 -20 30 -20 40 0 s 10 30 -20 30 z\"/>";
          break;
        default:
          svg += "<polygon" + id + " points=\"" + std::to_string(x) + "," + std::to_string(y) + " " +
                 std::to_string(x + 50) + "," + std::to_string(y + 10) + " " + std::to_string(x + 10) + "," +
                 std::to_string(y + 40) + "\" fill-rule=\"evenodd\"><title>a polygon</title></polygon>";
      }
    }
    svg += "</g>";
  };
  shapes("plain", "transform=\"translate(5 3)\"", 0, 24);
  shapes("faded", "opacity=\"0.7\" clip-path=\"url(#c)\"", 24, 12);
  shapes("plain2", "", 36, 12);
  svg += R"svg(<text id="t" x="20" y="170" font-size="12">moved too</text>
<rect id="pat" x="150" y="120" width="40" height="30" fill="url(#p)"/>
<path id="mk" d="M10 10 L60 40" stroke="black" marker-end="url(#m)"/>
<g id="pg" fill="url(#p)"><rect id="inpg" x="180" y="20" width="30" height="30"/></g>
<image id="im" x="200" y="140" width="20" height="20" href="missing.png"/>
</svg>)svg";
  struct Case {
    const char* name;
    const char* also;  // an element edited with the 48 shapes
    bool split;
    bool recordable = true;  // false: what it draws cannot be bounded
  };
  const std::vector<Case> cases = {
      {"shapes and gradients in plain and clipped groups", nullptr, true},
      {"with a shape painted with a pattern", "pat", false},
      {"with a shape in a group painted with a pattern", "inpg", false},
      {"with an image", "im", false},
      {"with a text", "t", false, false},
      {"with a path with a marker", "mk", false, false},
  };
  const Rect world{0, 0, 240, 180};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto one = rtest::make_scene(svg), apart = rtest::make_scene(svg);
    ASSERT_EQ(editSpliceNid(*one, "s40"), editSpliceNid(*apart, "s40"));
    SceneRenderer r1(one.get()), ra(apart.get());
    one->add_observer(&r1);
    apart->add_observer(&ra);
    editSpliceRecord(r1, world, true);
    const gfx::PictureRef doc = editSpliceRecord(ra, world, true);
    for (Scene* s : {one.get(), apart.get()}) {
      Transaction tx = s->begin("Move");
      for (int i = 0; i < 48; ++i)
        tx.set_attr(editSpliceNid(*s, ("s" + std::to_string(i)).c_str()), "transform", std::string("translate(7 4)"));
      if (k.also) tx.set_attr(editSpliceNid(*s, k.also), "transform", std::string("translate(-6 2)"));
      s->commit(tx);
    }
    SceneRenderer::EditRecording e1, ea;
    gfx::PictureRecorder rec;
    ASSERT_EQ(r1.record_edited(rec.beginRecording(gfx::Rect::LTRB(-1e6, -1e6, 1e6, 1e6)), world, &e1), k.recordable);
    ra.recordApartElements = 1;
    ASSERT_EQ(ra.record_edited_apart(gfx::Rect::LTRB(-1e6, -1e6, 1e6, 1e6), world, &ea, SIZE_MAX, 4), k.recordable);
    ASSERT_EQ(ea.pictureOf.size(), ea.recorded.size());
    if (!k.recordable) {
      EXPECT_LE(ea.pictures.size(), 1u);  // refused, drawn on this thread if at all
      one->remove_observer(&r1);
      apart->remove_observer(&ra);
      continue;
    }
    if (k.split) {
      // Three runs for each of the four threads, every one holding a pick.
      EXPECT_EQ(ea.pictures.size(), 12u);
      EXPECT_EQ(std::set<uint32_t>(ea.pictureOf.begin(), ea.pictureOf.end()).size(), 12u);
    } else {
      EXPECT_EQ(ea.pictures.size(), 1u);
    }
    EXPECT_EQ(ea.recorded, e1.recorded);
    EXPECT_EQ(ea.above, e1.above);
    EXPECT_EQ(ea.landing, e1.landing);
    EXPECT_EQ(ea.landings, e1.landings);
    EXPECT_EQ(ea.bounds, e1.bounds);
    EXPECT_EQ(ea.flags, e1.flags);
    std::vector<gfx::Picture::Splice> splices;
    for (size_t i = 0; i < ea.recorded.size(); ++i) {
      gfx::Picture::Splice s;
      ASSERT_TRUE(doc->markedRange(ea.recorded[i], &s.at));
      s.source = ea.pictures.at(ea.pictureOf[i]);
      ASSERT_TRUE(s.source->markedRange(ea.recorded[i], &s.from));
      splices.push_back(s);
    }
    const gfx::PictureRef spliced = gfx::Picture::spliced(doc, splices);
    ASSERT_TRUE(spliced);
    SceneRenderer fresh(apart.get());
    auto a = editSplicePlay(spliced), b = editSplicePlay(editSpliceRecord(fresh, world, false));
    int differing = 0;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x) differing += a->getPixel(x, y) != b->getPixel(x, y);
    EXPECT_EQ(differing, 0);
    // The caches hold what the threads measured, as the one recording left them.
    auto keys = [](const auto& map) {
      std::set<uint64_t> out;
      for (const auto& [key, value] : map) out.insert(key);
      return out;
    };
    EXPECT_EQ(keys(*ra.pathCache), keys(*r1.pathCache));
    EXPECT_EQ(keys(*ra.localBoundsCache), keys(*r1.localBoundsCache));
    r1.keep_edited(e1);
    ra.keep_edited(ea);
    EXPECT_EQ(ra.drawnBounds, r1.drawnBounds);
    one->remove_observer(&r1);
    apart->remove_observer(&ra);
  }
}

// The whole drawing recorded in runs on several threads (SceneRenderer::record)
// against the same drawing recorded by one draw: the same pixels, the same
// marks in the same order, the same records and caches; and an edit spliced
// into it replays as a fresh recording of the edited drawing.
TEST(EditSplice, AWholeDrawingRecordedApartIsTheOneRecordedInOne) {
  const char* fills[] = {"url(#lg)", "url(#rg)", "#3060c0"};
  auto shapes = [&](std::string& svg, const char* group, const char* attrs, int from, int count) {
    svg += std::string("<g id=\"") + group + "\" " + attrs + ">";
    for (int i = from; i < from + count; ++i) {
      const std::string id = " id=\"s" + std::to_string(i) + "\" fill=\"" + fills[i % 3] + "\" fill-opacity=\"0.8\"" +
                             (i % 4 == 0 ? " stroke=\"#101010\" stroke-width=\"1.5\"" : "");
      const int x = (i * 37) % 220 - 10, y = (i * 53) % 170 - 10;
      if (i % 2)
        svg += "<rect" + id + " x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"24\" height=\"18\" rx=\"3\"/>";
      else
        svg += "<path" + id + " d=\"M" + std::to_string(x) + " " + std::to_string(y) + " c 10 -20 30 -20 40 0 s 10 30 -20 30 z\"/>";
    }
    svg += "</g>";
  };
  // Groups of shapes, plain, faded and clipped, under the root or in a layer.
  auto drawing = [&](bool layer, const char* more, int groups, const char* after) {
    std::string svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="240" height="180" viewBox="0 0 240 180">
<defs><clipPath id="c"><circle cx="90" cy="80" r="70"/></clipPath>
<linearGradient id="lg" gradientTransform="rotate(30)"><stop offset="0" stop-color="gold"/><stop offset="1" stop-color="navy" stop-opacity="0.6"/></linearGradient>
<radialGradient id="rg" fx="0.3"><stop offset="0" stop-color="#f0f0f0"/><stop offset="1" stop-color="#a02060"/></radialGradient></defs>
<title>groups of shapes</title>)svg";
    if (layer) svg += "<g id=\"layer\" transform=\"translate(25 -15)\"><title>Layer 1</title>";
    for (int g = 0; g < groups; ++g)
      shapes(svg, ("g" + std::to_string(g)).c_str(),
             g % 3 == 1 ? "opacity=\"0.7\" clip-path=\"url(#c)\"" : "transform=\"translate(2 1)\"", g * 12, 12);
    svg += more;
    if (layer) svg += "</g>";
    return svg + after + "</svg>";
  };
  struct Case {
    const char* name;
    bool layer;
    const char* more;  // appended to the groups
    Rect world;        // empty: the whole drawing
    bool apart;        // recorded on several threads
    int groups = 8;    // a layer of 64 or more is weighed group by group on the threads
    const char* after = "";  // after the layer
    int threads = 4;
  };
  const char* tail = "<rect id=\"tail\" x=\"5\" y=\"150\" width=\"30\" height=\"20\" fill=\"#208040\"/>";
  const char* filtered =
      "<filter id=\"bl\"><feGaussianBlur stdDeviation=\"2\"/></filter><rect id=\"f\" x=\"9\" y=\"9\" width=\"9\" "
      "height=\"9\" filter=\"url(#bl)\"/>";
  const std::vector<Case> cases = {
      {"groups under the root, culled", false, "", Rect{40, 30, 200, 150}, true},
      {"groups in a layer, the whole drawing", true, "", Rect{}, true},
      {"groups in a layer, culled", true, "", Rect{-20, -20, 150, 120}, true},
      {"with a text, on one thread", true, "<text id=\"t\" x=\"20\" y=\"170\" font-size=\"12\">one</text>", Rect{}, false},
      {"with a filter, on one thread", false, filtered, Rect{}, false},
      {"a layer of many groups, the whole drawing", true, "", Rect{}, true, 70},
      {"a layer of many groups, culled", true, "", Rect{-20, -20, 150, 120}, true, 70},
      {"a layer of many groups with a filter, on one thread", true, filtered, Rect{}, false, 70},
      {"a layer of many groups and a shape, split at the root", true, "", Rect{}, true, 70, tail, 6},
      {"a layer of many groups with a filter and a shape, on one thread", true, filtered, Rect{}, false, 70, tail, 6},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string svg = drawing(k.layer, k.more, k.groups, k.after);
    auto one = rtest::make_scene(svg), apart = rtest::make_scene(svg);
    SceneRenderer r1(one.get()), ra(apart.get());
    one->add_observer(&r1);
    apart->add_observer(&ra);
    const gfx::Rect cull = gfx::Rect::LTRB(-1e6, -1e6, 1e6, 1e6);
    auto record = [&](SceneRenderer& r, int threads, DrawResult* res) {
      gfx::PictureRecorder rec;
      rec.beginRecording(cull);
      r.markElements = true;
      *res = r.record(rec, cull, k.world, threads);
      r.markElements = false;
      return rec.finishRecordingAsPicture();
    };
    ra.recordApartElements = 4;
    DrawResult d1, da;
    const gfx::PictureRef p1 = record(r1, 1, &d1), pa = record(ra, k.threads, &da);
    EXPECT_EQ(ra.fullDrawsApart, k.apart ? 1u : 0u);
    EXPECT_EQ(r1.fullDrawsApart, 0u);
    EXPECT_EQ(ra.fullDraws, r1.fullDraws);
    EXPECT_EQ(pa->approximateOpCount(), p1->approximateOpCount());
    // Played whole, and as a tile plays it: only the calls whose reach
    // meets its area, less those later fills hide.
    auto tile = [](const gfx::PictureRef& pic) {
      auto s = gfx::Surface::MakeRaster(400, 300);
      s->getCanvas()->clear(0);
      s->getCanvas()->scale(2, 2);
      s->getCanvas()->clipRect(gfx::Rect::LTRB(50, 40, 130, 100), false);
      pic->playbackCovered(s->getCanvas(), gfx::Rect::LTRB(50, 40, 130, 100));
      return s;
    };
    auto a = editSplicePlay(pa), b = editSplicePlay(p1), ta = tile(pa), tb = tile(p1);
    int differing = 0, tileDiffering = 0;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x) {
        differing += a->getPixel(x, y) != b->getPixel(x, y);
        tileDiffering += ta->getPixel(x, y) != tb->getPixel(x, y);
      }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(tileDiffering, 0);
    // Every element's marks: where its calls lie and its place in the order.
    std::vector<const Node*> todo{&apart->root()};
    size_t marked = 0;
    while (!todo.empty()) {
      const Node* n = todo.back();
      todo.pop_back();
      for (const Node& c : n->children) todo.push_back(&c);
      if (!n->is_element() || n->nid == 0) continue;
      gfx::Picture::Mark m1, ma;
      const bool in1 = p1->markedRange(n->nid, &m1);
      ASSERT_EQ(pa->markedRange(n->nid, &ma), in1) << n->attr("id");
      if (!in1) continue;
      ++marked;
      EXPECT_EQ(ma.begin, m1.begin) << n->attr("id");
      EXPECT_EQ(ma.end, m1.end) << n->attr("id");
      EXPECT_EQ(ma.order, m1.order) << n->attr("id");
    }
    EXPECT_GT(marked, 96u);
    EXPECT_EQ(da.shapesDrawn, d1.shapesDrawn);
    EXPECT_EQ(da.culled, d1.culled);
    EXPECT_EQ(da.elementsVisited, d1.elementsVisited);
    EXPECT_EQ(da.groupsDrawn, d1.groupsDrawn);
    EXPECT_EQ(da.clipsApplied, d1.clipsApplied);
    EXPECT_EQ(da.layersSaved, d1.layersSaved);
    EXPECT_EQ(ra.drawnBounds, r1.drawnBounds);
    EXPECT_EQ(ra.drawnFlags, r1.drawnFlags);
    EXPECT_EQ(ra.drawnAreaLimited, r1.drawnAreaLimited);
    EXPECT_EQ(ra.hasDrawn, r1.hasDrawn);
    auto keys = [](const auto& map) {
      std::set<uint64_t> out;
      for (const auto& [key, value] : map) out.insert(key);
      return out;
    };
    EXPECT_EQ(keys(*ra.pathCache), keys(*r1.pathCache));
    EXPECT_EQ(keys(*ra.localBoundsCache), keys(*r1.localBoundsCache));
    // An edit right after: spliced into the recording made apart, it shows
    // what a fresh recording of the edited drawing shows.
    Transaction tx = apart->begin("Move");
    for (const char* id : {"s3", "s40", "s77"})
      tx.set_attr(editSpliceNid(*apart, id), "transform", std::string("translate(7 4)"));
    apart->commit(tx);
    SceneRenderer::EditRecording e;
    gfx::PictureRecorder rec;
    ASSERT_TRUE(ra.record_edited(rec.beginRecording(cull), k.world, &e));
    EXPECT_EQ(editSpliceDiffering(*apart, pa, rec.finishRecordingAsPicture(), e.recorded, k.world), 0);
    one->remove_observer(&r1);
    apart->remove_observer(&ra);
  }
}
