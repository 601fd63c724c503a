// Compound paths and clipping masks.
#include <gtest/gtest.h>

#include "scene/geometry/path_data.h"
#include "scene/structure/clip_mask.h"
#include "scene/structure/compound.h"
#include "structure_test_util.h"

using namespace svgscene;
using stest::Doc;

TEST(CompoundPath, MakeJoinsOutlinesInDocumentOrder) {
  // The bottom element is the first in document order, whatever the
  // selection's order; its paint goes over, its style and class do not.
  Doc d("<svg><g id='L'><path id='p1' d='M2 2 L8 2 L8 8 Z' fill='blue' style='x' class='c'/>"
        "<path id='p2' d='M0 0 L10 0 L10 10 Z' fill='red' stroke='black' transform=''/></g></svg>");
  NodeResult r;
  const std::string after = stest::expect_step(d.scene, "Make compound path", [&] {
    // The selection is passed top first to show that document order decides. Neither path has an
    // effective transform, the empty one counting as none, so both outlines are joined as written.
    r = make_compound_path(d.scene, {d.nid("p2"), d.nid("p1")}, "cp1");
  });
  ASSERT_TRUE(r.ok) << r.reason;
  // The even-odd rule is what turns overlapping parts into holes. The new path stands in the same
  // parent in place of the two it replaces.
  EXPECT_EQ(after,
            "<svg><g id='L'><path id=\"cp1\" d=\"M2 2 L8 2 L8 8 Z M0 0 L10 0 L10 10 Z\" fill-rule=\"evenodd\" "
            "fill=\"blue\"></path></g></svg>");
  EXPECT_EQ(d.scene.selection(), std::vector<uint64_t>{r.nid});
}

TEST(CompoundPath, TransformedAndOtherShapes) {
  Doc d("<svg><rect id='r' x='1' y='2' width='3' height='4' transform='translate(10,0)' fill='red'/>"
        "<text id='t'>x</text><path id='p' d='m0 0 h1' transform='scale(2)'/></svg>");
  NodeResult r;
  stest::expect_step(d.scene, "Make compound path", [&] {
    r = make_compound_path(d.scene, {d.nid("p"), d.nid("t"), d.nid("r")}, "cp");
  });
  ASSERT_TRUE(r.ok);
  // Each transform is worked into the numbers: the rect from 1 to 4 moves by 10 to 11 to 14, and
  // the line of length 1 doubles to 2. That is why the result must carry no transform of its own.
  EXPECT_EQ(d.attr("cp", "d"), "M 11 2 L 14 2 L 14 6 L 11 6 Z M 0 0 L 2 0");
  EXPECT_FALSE(d.el("cp")->has_attr("transform"));
  // The text gives no outline, yet it was part of the selection and is removed with the other
  // sources.
  EXPECT_EQ(d.el("t"), nullptr);
}

// Pieces written from geometry keep the user's numbers exactly.
TEST(CompoundPath, LargeCoordinatesStayExact) {
  Doc d("<svg><rect id='r' x='1234567.25' y='-7654321.125' width='0.5' height='1e6' transform='translate(0.25,0)'/>"
        "<path id='p' d='M0 0 L1 1'/></svg>");
  NodeResult r = make_compound_path(d.scene, {d.nid("r"), d.nid("p")}, "cp");
  ASSERT_TRUE(r.ok);
  const PathData back = parse_path(d.attr("cp", "d"));
  ASSERT_GE(back.cmds.size(), 4u);
  // The inputs are fractions that a double holds exactly, so plain equality is fair: 1234567.25 +
  // 0.25 = 1234567.5, the width adds 0.5, and the height of 1e6 takes y to -6654321.125.
  EXPECT_EQ(back.cmds[0].x, 1234567.5);
  EXPECT_EQ(back.cmds[0].y, -7654321.125);
  EXPECT_EQ(back.cmds[1].x, 1234568.0);
  EXPECT_EQ(back.cmds[2].y, -6654321.125);
  // Output cut to six digits would have used exponent form and lost the fractions.
  EXPECT_EQ(d.attr("cp", "d").find("e+06"), std::string::npos);
}

TEST(CompoundPath, MakeRefusals) {
  Doc d("<svg><path id='a' d='M0 0 L1 1'/><text id='t1'>a</text><text id='t2'>b</text></svg>");
  struct Row {
    std::vector<uint64_t> nids;
    const char* reason;
  };
  // Ids that name no node are dropped before counting, so the second row has one element left. The
  // two texts pass the count but have no outline, which gives the other reason.
  const Row rows[] = {
      {{}, "need >=2 selected elements"},
      {{d.nid("a"), 4242}, "need >=2 selected elements"},
      {{d.nid("t1"), d.nid("t2")}, "no path data"},
  };
  for (const Row& row : rows)
    stest::expect_no_step(d.scene, [&] {
      const NodeResult r = make_compound_path(d.scene, row.nids, "x");
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.reason, row.reason);
    });
}

TEST(CompoundPath, ReleaseSplitsAtEachMoveto) {
  Doc d("<svg><g><path id='cp' d='M0 0 L1 1 m5 5 l1 1, M9 9 L8 8 Z' fill='red' fill-rule='evenodd' "
        "transform='translate(1,2)' stroke='' class='k'/></g></svg>");
  NodeListResult r;
  const std::string after = stest::expect_step(d.scene, "Release compound path", [&] {
    // Four ids are offered for three pieces; the last one stays unused.
    r = release_compound_path(d.scene, d.nid("cp"), {"a", "b", "c", "d"});
  });
  ASSERT_TRUE(r.ok) << r.reason;
  // Each piece repeats the fill, fill rule and transform, but not the empty stroke or the class.
  // The loose comma before the third move is dropped, and text that needs no change keeps its
  // form.
  EXPECT_EQ(after,
            "<svg><g><path id=\"a\" d=\"M0 0 L1 1\" fill=\"red\" fill-rule=\"evenodd\" transform=\"translate(1,2)\"></path>"
            // The relative move starts where the compound path's pen was (1, 1).
            "<path id=\"b\" d=\"M6,6 l1,1\" fill=\"red\" fill-rule=\"evenodd\" transform=\"translate(1,2)\"></path>"
            "<path id=\"c\" d=\"M9 9 L8 8 Z\" fill=\"red\" fill-rule=\"evenodd\" transform=\"translate(1,2)\"></path></g></svg>");
  EXPECT_EQ(d.scene.selection(), r.nids);
  // Separators before the first move and after the last number belong to no piece.
  EXPECT_EQ(split_subpaths(" ,x M1 2,,\n"), std::vector<std::string>{"M1 2"});

  std::string many;
  // 65 moves make 65 pieces, one more than the 64 ids handed over below.
  for (int i = 0; i < 65; ++i) many += "M" + std::to_string(i) + " 0 ";
  Doc e("<svg><path id='one' d='M0 0 L5 5'/><path id='none' d=''/><path id='many' d='" + many + "'/><rect id='r'/></svg>");
  struct Row {
    const char* id;
    const char* reason;
  };
  const std::vector<std::string> ids64(64, "x");
  // An empty path is refused for the same reason as one with a single piece: there is nothing to
  // split.
  for (const Row& row : {Row{"one", "single subpath"}, Row{"none", "single subpath"}, Row{"many", "not enough ids"},
                         Row{"r", "not a <path>"}})
    stest::expect_no_step(e.scene, [&] {
      const NodeListResult x = release_compound_path(e.scene, e.nid(row.id), ids64);
      EXPECT_FALSE(x.ok);
      EXPECT_EQ(x.reason, row.reason);
    });
}

TEST(ClipMask, MakeAndRelease) {
  Doc d("<svg><g id='L'><rect id='r'/><ellipse id='e'/><circle id='c' transform='scale(2)'/></g></svg>");
  NodePairResult m;
  const std::string made = stest::expect_step(d.scene, "Make mask", [&] {
    // The ids are passed topmost first. The topmost in document order, "c", becomes the clip
    // shape, and the other two go into the new group in their old order.
    m = make_clip_mask(d.scene, {d.nid("c"), d.nid("e"), d.nid("r")}, "g1", "clip1");
  });
  ASSERT_TRUE(m.ok) << m.reason;
  // The document had no defs, so one is created as the first child of the root. The clip shape
  // keeps its own transform, which works because clip units are user space.
  EXPECT_EQ(made,
            "<svg><defs><clipPath id=\"clip1\" clipPathUnits=\"userSpaceOnUse\"><circle id='c' transform='scale(2)'/>"
            "</clipPath></defs><g id='L'><g id=\"g1\" clip-path=\"url(#clip1)\" data-vxm-mask=\"clip1\"><rect id='r'/>"
            "<ellipse id='e'/></g></g></svg>");
  EXPECT_EQ(d.scene.selection(), std::vector<uint64_t>{m.first});
  EXPECT_EQ(m.second, d.nid("clip1"));
  EXPECT_EQ(find_defs(d.scene), d.scene.svg_root()->children[0].nid);

  NodeListResult r;
  const std::string released = stest::expect_step(d.scene, "Release mask", [&] { r = release_clip_mask(d.scene, m.first); });
  ASSERT_TRUE(r.ok) << r.reason;
  // The clip shape returns above the former contents, where it was before. The clip path is
  // removed, while the emptied defs stays.
  EXPECT_EQ(released,
            "<svg><defs></defs><g id='L'><rect id='r'/><ellipse id='e'/><circle id='c' transform='scale(2)'/></g></svg>");
  // The clip shape is listed first, followed by the contents from bottom to top.
  EXPECT_EQ(r.nids, (std::vector<uint64_t>{d.nid("c"), d.nid("r"), d.nid("e")}));
  EXPECT_EQ(d.scene.selection(), r.nids);
}

TEST(ClipMask, ReleaseTable) {
  struct Row {
    const char* group;
    const char* want;  // the document afterwards
    const char* reason;
  };
  // The group's transform must pass to whatever leaves it. In the first row translate(5,5) times
  // scale(2) gives matrix(2,0,0,2,5,5), and the clip shape receives the plain move; the group's
  // title goes with the group. When the reference is missing or "none", the group is still
  // unwrapped and the unrelated clip path stays.
  const Row rows[] = {
      {"<g id='g' clip-path='url(#cp)' transform='translate(5,5)'><title>t</title><rect id='r' transform='scale(2)'/></g>",
       "<svg><defs></defs><rect id='r' transform='matrix(2,0,0,2,5,5)'/>"
       "<circle id='k' transform='matrix(1,0,0,1,5,5)'/></svg>",
       ""},
      {"<g id='g' clip-path='url(#missing)'><rect id='r'/></g>",
       "<svg><defs><clipPath id='cp'><circle id='k'/></clipPath></defs><rect id='r'/></svg>", ""},
      {"<g id='g' clip-path='none'><rect id='r'/></g>",
       "<svg><defs><clipPath id='cp'><circle id='k'/></clipPath></defs><rect id='r'/></svg>", ""},
      {"<g id='g'><rect id='r'/></g>", nullptr, "no clip-path"},
      {"<a id='g' clip-path='url(#cp)'><rect id='r'/></a>", nullptr, "not a <g>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.group);
    Doc d(std::string("<svg><defs><clipPath id='cp'><circle id='k'/></clipPath></defs>") + row.group + "</svg>");
    // A null document marks a refusal, which must record no step and give the reason.
    if (!row.want) {
      stest::expect_no_step(d.scene, [&] { EXPECT_EQ(release_clip_mask(d.scene, d.nid("g")).reason, row.reason); });
      continue;
    }
    NodeListResult r;
    const std::string after = stest::expect_step(d.scene, "Release mask", [&] { r = release_clip_mask(d.scene, d.nid("g")); });
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(after, row.want);
  }
}

TEST(ClipMask, CapsAndRefusals) {
  Doc d("<svg><g id='clipped' clip-path='url(#x)'><rect/><rect/></g><g id='two'><title>t</title><path/><path/></g>"
        "<g id='one'><title>t</title><path/></g><path id='p'/><path id='q'/></svg>");
  struct Row {
    std::vector<const char*> ids;
    bool make, release;
  };
  // Making needs two selected elements or a single group with two children to clip. A title does
  // not count, so "one" fails. The clipped group also has two children but offers release instead
  // of make.
  const Row rows[] = {
      {{"p", "q"}, true, false},   {{"clipped"}, false, true}, {{"two"}, true, false},
      {{"one"}, false, false},     {{"p"}, false, false},      {{}, false, false},
  };
  for (const Row& row : rows) {
    std::vector<uint64_t> nids;
    for (const char* id : row.ids) nids.push_back(d.nid(id));
    const ClipCaps caps = clip_caps(d.scene, nids);
    EXPECT_EQ(caps.make, row.make);
    EXPECT_EQ(caps.release, row.release);
  }
  stest::expect_no_step(d.scene, [&] {
    // The unknown id does not count, so one element remains and the scene stays unchanged.
    EXPECT_EQ(make_clip_mask(d.scene, {d.nid("p"), 4242}, "g", "c").reason, "need >=2 selected elements");
  });
}
