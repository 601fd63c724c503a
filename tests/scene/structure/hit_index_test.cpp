// The hit index: which elements it picks, how, and that it follows edits.
#include <gtest/gtest.h>

#include <random>

#include "scene/geometry/element_geometry.h"
#include "scene/structure/hit_index.h"
#include "structure_test_util.h"

using namespace svgscene;
using stest::Doc;

namespace {

HitQuery query(bool use_target = false, double zoom = 1, bool strokes = true, bool area = false) {
  HitQuery q;
  q.use_target = use_target;
  q.zoom = zoom;
  q.tolerance = 3;
  q.strokes = strokes;
  q.area = area;
  return q;
}

// The ids of the elements a rectangle query answers.
std::string rect_ids(const Doc& d, const HitIndex& index, Rect r) {
  std::string out;
  for (uint64_t k : index.hit_test_rect(r, query())) out += (out.empty() ? "" : " ") + d.scene.find(k)->attr("id");
  return out;
}

}  // namespace

TEST(HitIndex, EntriesOfTheFixture) {
  Doc d(stest::fixture("picking.svg"));
  HitIndex index(&d.scene);
  std::string ids;
  for (const HitEntry& e : index.entries()) ids += (ids.empty() ? "" : " ") + d.scene.find(e.nid)->attr("id");
  // No text, no zero-size image, nothing from defs or symbol, nothing
  // hidden or locked, no self-referencing use; "locked" on a layer is no lock.
  EXPECT_EQ(ids, "invisible lower upper open thick frame inside-frame vee deep styled pic inst nss in-l3");
  auto entry = [&](const char* id) -> const HitEntry& {
    for (const HitEntry& e : index.entries())
      if (e.nid == d.nid(id)) return e;
    throw std::runtime_error(id);
  };
  const HitEntry& invisible = entry("invisible");
  EXPECT_FALSE(invisible.fill);
  EXPECT_FALSE(invisible.stroke);
  EXPECT_EQ(invisible.box, (Rect{5.5, 5.5, 34.5, 34.5}));  // grown by half of 1 plus 4
  const HitEntry& nss = entry("nss");
  EXPECT_EQ(nss.half_width, 1);  // 4 / 2 in local units scaled by 2
  EXPECT_EQ(nss.scale, 2);
  const HitEntry& inst = entry("inst");
  EXPECT_TRUE(inst.box_kind);
  EXPECT_EQ(inst.box, (Rect{300, 100, 340, 120}));  // the symbol's content through its viewport
  EXPECT_EQ(hit_kind_name(kHitArea), std::string("area"));
  EXPECT_EQ(hit_kind_name(9), std::string("?"));
}

TEST(HitIndex, PointQueries) {
  Doc d(stest::fixture("picking.svg"));
  HitIndex index(&d.scene);
  struct Row {
    const char* name;
    Point p;
    HitQuery q;
    const char* id;  // nullptr: a miss
    int32_t kind;
  };
  const Row rows[] = {
      {"fill and stroke none is never hit", {20, 20}, query(), nullptr, kHitNone},
      {"the later of two overlapping shapes", {80, 40}, query(), "upper", kHitFill},
      {"stroke of an open path at 3 units", {170, 13}, query(), "open", kHitStroke},
      {"but not at 3.5", {170, 13.5}, query(), nullptr, kHitNone},
      {"at zoom 4 up to 0.75", {170, 10.75}, query(false, 4), "open", kHitStroke},
      {"at zoom 4 not at 1", {170, 11}, query(false, 4), nullptr, kHitNone},
      {"no closing segment is stroked", {170, 30}, query(), nullptr, kHitNone},
      {"a thick stroke at 5", {170, 85}, query(false, 8), "thick", kHitStroke},
      {"a thick stroke not at 5.5", {170, 85.5}, query(false, 8), nullptr, kHitNone},
      {"strokes off", {170, 13}, query(false, 1, false), nullptr, kHitNone},
      {"unfilled frame without area", {230, 30}, query(false, 1, true, false), nullptr, kHitNone},
      {"unfilled frame with area", {230, 30}, query(false, 1, true, true), "frame", kHitArea},
      {"something hit beats the area", {260, 60}, query(false, 1, true, true), "inside-frame", kHitFill},
      {"an open path fills as if closed", {340, 20}, query(), "vee", kHitFill},
      {"without target the shape", {20, 110}, query(false), "deep", kHitFill},
      {"images by their box", {240, 110}, query(), "pic", kHitBBox},
      {"uses by their box", {330, 115}, query(), "inst", kHitBBox},
      {"non-scaling stroke 2 world units", {50, 162}, query(), "nss", kHitStroke},
      {"locked shapes and layers", {60, 110}, query(), nullptr, kHitNone},
      {"hidden subtrees", {100, 110}, query(), nullptr, kHitNone},
      {"a style display is no hiding here", {140, 110}, query(), "styled", kHitFill},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const HitResult r = index.hit_test(row.p, row.q);
    EXPECT_EQ(r.kind, row.kind);
    if (row.id) {
      EXPECT_EQ(r.nid, d.nid(row.id));
      EXPECT_EQ(r.key, r.nid);
    } else {
      EXPECT_EQ(r, HitResult{});
    }
  }
  // With use target: a shape inside a group inside a layer selects the
  // outermost group; a shape directly inside a layer selects itself.
  EXPECT_EQ(index.hit_test({20, 110}, query(true)).key, d.nid("group"));
  EXPECT_EQ(index.hit_test({80, 40}, query(true)).key, d.nid("upper"));
  // Everything under a point, topmost first.
  const std::vector<HitResult> all = index.hit_test_all({80, 40}, query());
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].nid, d.nid("upper"));
  EXPECT_EQ(all[1].nid, d.nid("lower"));
  EXPECT_TRUE(index.hit_test_all({20, 20}, query()).empty());
}

TEST(HitIndex, RectangleQueries) {
  Doc d(stest::fixture("picking.svg"));
  HitIndex index(&d.scene);
  // Boxes only: the invisible rect counts; margins of 4.5 around [10,30].
  EXPECT_EQ(rect_ids(d, index, Rect{0, 0, 6, 6}), "invisible");
  EXPECT_EQ(rect_ids(d, index, Rect{0, 0, 5.5, 5.5}), "invisible");  // touching at a corner
  EXPECT_EQ(rect_ids(d, index, Rect{0, 0, 5, 5}), "");
  EXPECT_EQ(rect_ids(d, index, Rect{60, 35, 75, 45}), "lower upper");
  std::vector<uint64_t> keys = index.hit_test_rect(Rect{0, 95, 40, 130}, query(true));
  EXPECT_EQ(keys, std::vector<uint64_t>{d.nid("group")});
  // Over everything: every entry with a box, in paint order, whether the
  // query finds few of the entries or most of them.
  std::string painted;
  for (const HitEntry& e : index.entries())
    if (!e.box.empty()) painted += (painted.empty() ? "" : " ") + d.scene.find(e.nid)->attr("id");
  EXPECT_EQ(rect_ids(d, index, Rect{-1e6, -1e6, 1e6, 1e6}), painted);
  EXPECT_EQ(painted.substr(0, 22), "invisible lower upper ");
}

TEST(HitIndex, FollowsEditsInPlaceOrByRebuilding) {
  Doc d(stest::fixture("picking.svg"));
  HitIndex index(&d.scene);
  d.scene.add_observer(&index);
  ASSERT_EQ(index.hit_test({55, 15}, query()).nid, d.nid("lower"));
  const size_t builds = index.build_count();
  auto edit = [&](uint64_t nid, const char* name, const char* value) {
    Transaction tx = d.scene.begin("edit");
    tx.set_attr(nid, name, value ? std::optional<std::string>(value) : std::nullopt);
    d.scene.commit(tx);
  };
  // Moving an indexed shape: refreshed in place.
  edit(d.nid("lower"), "x", "150");
  EXPECT_EQ(index.hit_test({55, 15}, query()), HitResult{});
  EXPECT_EQ(index.hit_test({155, 45}, query()).nid, d.nid("lower"));
  EXPECT_EQ(index.build_count(), builds);
  d.scene.undo();
  EXPECT_EQ(index.hit_test({55, 15}, query()).nid, d.nid("lower"));
  EXPECT_EQ(index.build_count(), builds);
  // A group moved, a layer unlocked: rebuilt.
  edit(d.nid("group"), "transform", "translate(100,0)");
  EXPECT_EQ(index.hit_test({115, 110}, query()).nid, d.nid("deep"));
  EXPECT_EQ(index.build_count(), builds + 1);
  edit(d.nid("L2"), "data-vxm-locked", nullptr);
  EXPECT_EQ(index.hit_test({15, 205}, query()).nid, d.nid("in-locked"));
  EXPECT_EQ(index.build_count(), builds + 2);
  // A shape that loses its geometry leaves the index.
  edit(d.nid("upper"), "width", "0");
  EXPECT_EQ(index.hit_test({100, 60}, query()), HitResult{});
  // A shape that a use shows: the use follows.
  edit(d.nid("insym"), "height", "10");
  EXPECT_EQ(index.hit_test({330, 135}, query()).nid, d.nid("inst"));
  d.scene.remove_observer(&index);
}

// An edit of one shape of a group turning about the centre of its own box
// moves that centre, and so every shape of the group: the index answers as
// a fresh build, not with the other shape where the old centre put it.
TEST(HitIndex, AnEditBelowAGroupTurningAboutItsBoxMovesItsOtherShapes) {
  Doc d("<svg width='200' height='100'><g id='g' style='transform-box:fill-box;transform-origin:center' "
        "transform='scale(0.5)'><rect id='a' x='0' y='0' width='20' height='20'/>"
        "<rect id='b' x='80' y='0' width='20' height='20'/></g></svg>");
  HitIndex index(&d.scene);
  d.scene.add_observer(&index);
  // The box 0..100 x 0..20 scaled about (50, 10): a at 25..35 x 5..15.
  ASSERT_EQ(index.hit_test({30, 10}, query()).nid, d.nid("a"));
  Transaction tx = d.scene.begin("edit");
  tx.set_attr(d.nid("b"), "x", "180");  // the box 0..200: centre (100, 10), a at 50..60
  d.scene.commit(tx);
  EXPECT_EQ(index.hit_test({30, 10}, query()), HitResult{});
  EXPECT_EQ(index.hit_test({55, 10}, query()).nid, d.nid("a"));
  EXPECT_EQ(index.hit_test({145, 10}, query()).nid, d.nid("b"));
  d.scene.remove_observer(&index);
}

// Uses of groups that hold several uses of the next group: the bounds of
// each use are computed once per depth, not once per path (10^20 paths here).
TEST(HitIndex, NestedUsesBuildQuickly) {
  auto nested = [](int levels) {
    std::string s = "<svg><defs><rect id='g0' width='1' height='1'/>";
    for (int level = 1; level <= levels; ++level) {
      s += "<g id='g" + std::to_string(level) + "'>";
      for (int k = 0; k < 10; ++k) s += "<use href='#g" + std::to_string(level - 1) + "' x='" + std::to_string(k) + "'/>";
      s += "</g>";
    }
    return s + "</defs><use id='top' href='#g" + std::to_string(levels) + "'/></svg>";
  };
  // Each level takes three steps of depth (group, use, reference): ten
  // levels stay within the limit of reference chains.
  Doc d(nested(10));
  HitIndex index(&d.scene);
  ASSERT_EQ(index.entries().size(), 1u);
  EXPECT_EQ(index.entries()[0].box, (Rect{0, 0, 91, 1}));
  // Twenty go beyond it: the use shows nothing and gets no entry.
  Doc deep(nested(20));
  HitIndex deep_index(&deep.scene);
  EXPECT_TRUE(deep_index.entries().empty());
}

// After every step of a random edit script (and its undo), each query
// answers what a freshly built index answers.
TEST(HitIndex, AnswersAsAFreshBuild) {
  std::string s =
      "<svg><defs><g id='shape'><rect width='8' height='6'/></g></defs><g id='L'><title>L</title>";
  for (int i = 0; i < 40; ++i) {
    const std::string x = std::to_string((i * 37) % 190), y = std::to_string((i * 53) % 140);
    if (i % 5 == 0)
      s += "<g id='e" + std::to_string(i) + "' transform='translate(" + x + "," + y + ")'><circle r='6' fill='red'/></g>";
    else if (i % 7 == 0)
      s += "<use id='e" + std::to_string(i) + "' href='#shape' x='" + x + "' y='" + y + "'/>";
    else
      s += "<rect id='e" + std::to_string(i) + "' x='" + x + "' y='" + y + "' width='15' height='10' fill='blue' "
           "stroke='black' stroke-width='2'/>";
  }
  s += "</g><g id='M'><title>M</title></g></svg>";
  Doc d(s);
  HitIndex index(&d.scene);
  d.scene.add_observer(&index);
  std::mt19937 rng(5);
  const char* attrs[] = {"x", "y", "width", "transform", "fill", "display", "data-vxm-locked", "id", "stroke-width"};
  auto compare = [&] {
    HitIndex fresh(&d.scene);
    for (int k = 0; k < 40; ++k) {
      const Point p{double(rng() % 220), double(rng() % 160)};
      const HitQuery q = query(rng() % 2, 1 + rng() % 3, rng() % 2, rng() % 2);
      ASSERT_EQ(index.hit_test(p, q), fresh.hit_test(p, q));
      ASSERT_EQ(index.hit_test_all(p, q), fresh.hit_test_all(p, q));
      const Rect r{p.x, p.y, p.x + double(rng() % 30), p.y + double(rng() % 30)};
      ASSERT_EQ(index.hit_test_rect(r, q), fresh.hit_test_rect(r, q));
    }
  };
  const uint64_t layer = d.nid("L"), shape = d.nid("shape");  // ids change below
  for (int step = 0; step < 400; ++step) {
    SCOPED_TRACE(step);
    std::vector<uint64_t> nids;
    for (const Node& c : d.scene.find(layer)->children)
      if (c.is_element()) nids.push_back(c.nid);
    nids.push_back(layer);
    nids.push_back(shape);
    Transaction tx = d.scene.begin("edit");
    const uint64_t target = nids[rng() % nids.size()];
    switch (rng() % 4) {
      case 0:
      case 1: {
        const char* a = attrs[rng() % std::size(attrs)];
        std::string v = std::to_string(rng() % 200);
        if (std::string(a) == "transform") v = "translate(" + v + ",3) rotate(" + std::to_string(rng() % 90) + ")";
        if (std::string(a) == "display") v = rng() % 2 ? "none" : "inline";
        if (std::string(a) == "data-vxm-locked") v = "true";
        if (std::string(a) == "id") v = rng() % 2 ? "shape" : "other";
        tx.set_attr(target, a, rng() % 5 ? std::optional<std::string>(v) : std::nullopt);
        break;
      }
      case 2:
        tx.reorder_node(target, layer, rng() % 50);
        break;
      default:
        tx.set_attr(nids[rng() % nids.size()], "x", std::to_string(rng() % 100));
        tx.set_attr(nids[rng() % nids.size()], "y", std::to_string(rng() % 100));
        break;
    }
    d.scene.commit(tx);
    compare();
    if (rng() % 4 == 0) {
      d.scene.undo();
      compare();
    }
  }
  EXPECT_GT(index.build_count(), 1u);
  d.scene.remove_observer(&index);
}

// A huge path (past kHugeGeometryText): moved through its transform, its
// entry is refreshed in place and keeps its flattening (the digest of the
// text it was made of); its text edited, it is flattened again, and the
// answers are those of a fresh index each time.
TEST(HitIndex, AHugePathKeepsItsFlatteningAcrossMovesOfItsTransform) {
  std::string d = "M0 0";
  for (int i = 1; d.size() <= kHugeGeometryText; ++i) d += " L" + std::to_string(i % 500) + " " + std::to_string(i / 500);
  Doc doc("<svg><path id=\"p\" fill=\"none\" stroke=\"#000\" d=\"" + d + "\"/></svg>");
  HitIndex index(&doc.scene);
  doc.scene.add_observer(&index);
  const uint64_t p = doc.nid("p");
  ASSERT_EQ(index.hit_test({250, 3}, query()).nid, p);
  ASSERT_EQ(index.entries().size(), 1u);
  const uint64_t fingerprint = index.entries().front().text_fingerprint;
  EXPECT_EQ(fingerprint, text_fingerprint(d));
  const size_t builds = index.build_count();
  auto edit = [&](const char* name, const std::string& value) {
    Transaction tx = doc.scene.begin("edit");
    tx.set_attr(p, name, value);
    doc.scene.commit(tx);
  };
  edit("transform", "translate(1000 0)");
  EXPECT_EQ(index.hit_test({250, 3}, query()), HitResult{});
  EXPECT_EQ(index.hit_test({1250, 3}, query()).nid, p);
  EXPECT_EQ(index.build_count(), builds);
  EXPECT_EQ(index.entries().front().text_fingerprint, fingerprint);
  // The text edited: a short path now, no longer huge.
  edit("d", "M0 0 L10 0");
  EXPECT_EQ(index.hit_test({1250, 3}, query()), HitResult{});
  EXPECT_EQ(index.hit_test({1005, 0}, query()).nid, p);
  EXPECT_EQ(index.entries().front().text_fingerprint, 0u);
  doc.scene.undo();
  doc.scene.undo();
  EXPECT_EQ(index.hit_test({250, 3}, query()).nid, p);
  HitIndex fresh(&doc.scene);
  EXPECT_EQ(fresh.hit_test({250, 3}, query()), index.hit_test({250, 3}, query()));
}

// The marquee's query: an object is taken when what it paints meets the
// rectangle. Each case names the rectangle and the ids it takes; the
// diagonal line's box and the L's box reach over the empty corner (80..95,
// 5..20) that neither paints.
TEST(HitIndex, RectangleQueriesByShape) {
  Doc d(R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200">
    <path id="diagonal" d="M0 0 L100 100" fill="none" stroke="black" stroke-width="2"/>
    <path id="ell" d="M0 0 H20 V80 H100 V100 H0 Z" fill="red"/>
    <rect id="frame" x="200" y="10" width="80" height="80" fill="none" stroke="green" stroke-width="4"/>
    <rect id="unpainted" x="300" y="10" width="40" height="40" fill="none" stroke="none"/>
    <image id="pic" x="300" y="120" width="40" height="40"/>
    <g transform="rotate(45 150 150)"><rect id="turned" x="130" y="130" width="40" height="40" fill="blue"/></g>
  </svg>)svg");
  HitIndex index(&d.scene);
  HitQuery q = query();
  q.shapes = true;
  auto ids = [&](Rect r) {
    std::string out;
    for (uint64_t k : index.hit_test_rect(r, q)) out += (out.empty() ? "" : " ") + d.scene.find(k)->attr("id");
    return out;
  };
  struct Case {
    const char* what;
    Rect r;
    const char* ids;
  };
  const Case cases[] = {
      {"the empty corner of two boxes", Rect{80, 5, 95, 20}, ""},
      {"across the line", Rect{40, 45, 60, 55}, "diagonal"},
      {"within the line's reach (half its width)", Rect{51.2, 40, 60, 49.5}, "diagonal"},
      {"inside the L's fill", Rect{5, 30, 15, 60}, "ell"},
      {"the L's corner and the line", Rect{90, 85, 120, 95}, "diagonal ell"},
      {"inside the frame, clear of its stroke", Rect{220, 30, 260, 70}, ""},
      {"across the frame's edge", Rect{190, 40, 205, 50}, "frame"},
      {"across the unpainted rectangle's outline", Rect{290, 20, 310, 30}, "unpainted"},
      {"inside the unpainted rectangle", Rect{310, 20, 330, 40}, ""},
      {"an image by its box", Rect{335, 155, 345, 165}, "pic"},
      {"the turned square's box corner", Rect{122, 122, 128, 128}, ""},
      {"the turned square's tip", Rect{148, 118, 152, 124}, "turned"},
      {"around everything", Rect{-10, -10, 400, 300}, "diagonal ell frame unpainted pic turned"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ids(c.r), c.ids);
  }
  // By boxes (the index's own rectangle query), the empty corner takes both.
  EXPECT_EQ(rect_ids(d, index, Rect{80, 5, 95, 20}), "diagonal ell");
}
