// The write-back plan on projected scenes written by hand: what one commit
// plans, in which order, and what it refuses.
#include <gtest/gtest.h>

#include <functional>

#include "models/pdf/writeback/plan.h"
#include "scene/core/base64.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"

namespace {

// Two page groups: p0 (pageM flips y on a 792 page) with objects 1, 3, 9 and
// a clip group holding 11, p1 with object 4, 7 and a group of two objects.
const char* kScene = R"svg(<svg xmlns="http://www.w3.org/2000/svg">
<defs id="vxm_pdf_defs"></defs>
<g class="vxm-pdf-page" data-pdf-page="p0" data-pdf-pagem="1 0 0 -1 0 792">
<path id="a" d="M 0 0 L 1 1" data-pdf-oid="p0/1"/>
<path id="b" d="M 0 0 L 1 1" data-pdf-oid="p0/3" transform="scale(1)"/>
<path id="c" d="M 0 0 L 1 1" data-pdf-oid="p0/9"/>
<g id="clip" class="vxm-pdf-clip"><path id="x" d="M 0 0 L 1 1" data-pdf-oid="p0/11"/></g>
<image id="annot" data-pdf-oid="p3/a2"/>
</g>
<g class="vxm-pdf-page" data-pdf-page="p1" data-pdf-pagem="1 0 0 -1 0 792">
<path id="d" d="M 0 0 L 1 1" data-pdf-oid="p1/4" fill="#000000"/>
<path id="e" d="M 0 0 L 1 1" data-pdf-oid="p1/7"/>
<g id="grp"><path id="f" data-pdf-oid="p1/8"/><path id="g2" data-pdf-oid="p1/9"/></g>
<g id="deep"><g><path id="h" data-pdf-oid="p1/10"/></g></g>
</g>
<g class="vxm-pdf-page" data-pdf-page="p2" data-pdf-pagem="1 0 0 -1 0">
<path id="i" data-pdf-oid="p2/0"/>
</g>
<g class="vxm-pdf-page" data-pdf-page="p4" data-pdf-pagem="1 0 0 -1 0 792">
<path id="only" data-pdf-oid="p4/0"/>
</g>
</svg>)svg";

// Each notification replaces the touched set instead of adding to it, so after a commit it holds
// the nids of the latest change only.
struct Recorder : svgscene::UndoObserver {
  std::set<uint64_t> touched;
  void on_change(const svgscene::ChangeSet&, int, const svgscene::TouchedNids& t) override { touched = std::set<uint64_t>(t.begin(), t.end()); }
};

// One scene with the baseline its commits are compared against. Members are initialised in
// declaration order: scene has to come first because mirror and pages are read from its root. Both
// are taken before any edit and commit() doesn't refresh them, so a second commit on the same
// fixture would still be compared with the scene as parsed. That is why each case below builds its
// own.
struct Fixture {
  svgscene::Scene scene{svgscene::parse_svg(kScene)};
  pdfp::SceneMirror mirror = pdfp::build_mirror(scene.root());
  pdfp::PageMatrices pages = pdfp::read_page_matrices(scene.root());
  Recorder rec;
  Fixture() { scene.add_observer(&rec); }

  // Depth-first search of the live tree for an element by its id attribute. 0 means "not here" at
  // each level of the recursion and also for the whole search, so an id that is misspelt, or whose
  // node is already removed, gives 0 and no failure of its own.
  uint64_t nid(const std::string& id) const {
    std::function<uint64_t(const svgscene::Node&)> walk = [&](const svgscene::Node& n) -> uint64_t {
      if (n.is_element() && n.attr("id") == id) return n.nid;
      for (const svgscene::Node& c : n.children)
        if (uint64_t v = walk(c)) return v;
      return 0;
    };
    return walk(scene.root());
  }
  // The index is the place among the collected page groups, not the number in data-pdf-page:
  // page(3) is the group of p4, since the scene has no p3 group. It isn't checked against the
  // number of groups.
  uint64_t page(int index) const {
    return pdfp::collect_page_groups(scene.root())[size_t(index)]->nid;
  }
  // Runs the edit as one transaction and plans it. The observer has to have filled rec.touched by
  // the time scene.commit returns, because build_plan reads it right after, together with the
  // edited scene and the mirror from before the edit.
  pdfp::WriteBackPlan commit(const std::function<void(svgscene::Transaction&)>& edit) {
    svgscene::Transaction tx = scene.begin("Edit");
    edit(tx);
    scene.commit(tx);
    return pdfp::build_plan({scene, mirror, pages}, rec.touched);
  }
  // The id must exist, as the result of find is dereferenced unchecked. The copy keeps
  // data-pdf-oid, which is how a plan can tell which object it duplicates.
  svgscene::Node copy_of(const std::string& id) {
    svgscene::Node n = *scene.find(nid(id));
    // Cleared so that the copy doesn't go in under its source's nid. Only the top node is cleared,
    // which is enough for the childless nodes copied in these tests.
    n.nid = 0;
    return n;
  }
};

// Gives each edit as "Kind object-id" in plan order, so one comparison checks kinds, targets and
// order. Matrices, anchors and rectangles aren't in it and are checked apart.
std::vector<std::string> summary(const pdfp::WriteBackPlan& plan) {
  // Indexed by the enum's value, so the names must stay in the order of WriteBackEditKind's
  // enumerators.
  static const char* names[] = {"Transform", "Delete",      "Duplicate", "Reorder",    "FillPaint",  "StrokePaint",
                                "StrokeWidth", "Path",      "FillAlpha", "StrokeAlpha", "PlaceImage", "PlaceVector"};
  std::vector<std::string> out;
  for (const pdfp::WriteBackEdit& e : plan.edits) out.push_back(std::string(names[int(e.kind)]) + " " + e.object_id);
  return out;
}

}  // namespace

TEST(WriteBackPlan, ObjectIdsAndMirror) {
  struct Id {
    const char* text;
    bool ok;
    int32_t page, index;
  } ids[] = {{"p3/17", true, 3, 17}, {"p0/0", true, 0, 0}, {"p2/f31_0/0", false, 0, 0},
             {"p3/a2", false, 0, 0}, {"p/1", false, 0, 0}, {"p1/", false, 0, 0},  {"q1/2", false, 0, 0},
             {"p1/2/3", false, 0, 0}};
  for (const Id& c : ids) {
    SCOPED_TRACE(c.text);
    int32_t page = -1, index = -1;
    ASSERT_EQ(pdfp::parse_object_id(c.text, page, index), c.ok);
    // The page and index of the refused ids in the table are fillers and aren't compared.
    if (c.ok) {
      EXPECT_EQ(std::make_pair(page, index), std::make_pair(c.page, c.index));
    }
  }
  Fixture f;
  // p2's pageM has five numbers: no matrix for it.
  EXPECT_EQ(f.pages.count(0), 1u);
  EXPECT_EQ(f.pages.count(2), 0u);
  // Big data URIs are summarised, and two pictures of one length still differ.
  svgscene::Scene s(svgscene::parse_svg("<svg><image href=\"data:image/png;base64," + std::string(2 << 20, 'A') +
                                        "\"/><image href=\"data:image/png;base64," + std::string(2 << 20, 'B') +
                                        "\"/></svg>"));
  const pdfp::SceneMirror m = pdfp::build_mirror(s.root());
  std::vector<std::string> hrefs;
  // The mirror's iteration order doesn't matter here: the checks hold with the two hrefs either
  // way round.
  for (const auto& [nid, e] : m)
    if (e.has("href")) hrefs.push_back(e.attr("href"));
  ASSERT_EQ(hrefs.size(), 2u);
  EXPECT_NE(hrefs[0], hrefs[1]);
  // Each payload is 2 << 20 = 2097152 characters, so a length under 64 shows that the mirror
  // doesn't keep the URI itself.
  EXPECT_LT(hrefs[0].size(), 64u);
}

TEST(WriteBackPlan, StructuralEditsAndTheirOrder) {
  {
    Fixture f;
    auto plan = f.commit([&](svgscene::Transaction& tx) {
      tx.remove_node(f.nid("b"));
      tx.remove_node(f.nid("c"));
    });
    ASSERT_TRUE(plan.accepted) << plan.reason;
    // The higher index goes first although "b" was removed before "c": deleting 9 doesn't disturb
    // what index 3 refers to, while the other order could.
    EXPECT_EQ(summary(plan), (std::vector<std::string>{"Delete p0/9", "Delete p0/3"}));
  }
  {
    Fixture f;
    auto plan = f.commit([&](svgscene::Transaction& tx) {
      tx.set_attr(f.nid("d"), "fill", "#ff0000");
      tx.set_attr(f.nid("d"), "transform", "translate(1 2)");
      tx.set_attr(f.nid("e"), "transform", "translate(3 4)");
    });
    ASSERT_TRUE(plan.accepted) << plan.reason;
    // Higher indices come first across objects too, so "e" (7) precedes "d" (4) although it was
    // edited last. The two edits of "d" stay together, paint before transform.
    EXPECT_EQ(summary(plan), (std::vector<std::string>{"Transform p1/7", "FillPaint p1/4", "Transform p1/4"}));
    // The delta is in page space, where pageM flips y. Page point (x, y) is (x, 792 - y) in the
    // scene, translate(3 4) makes it (x + 3, 796 - y), and flipping back gives (x + 3, y - 4).
    EXPECT_EQ(plan.edits[0].matrix, (pdfp::Affine{1, 0, 0, 1, 3, -4}));
  }
  {
    // A copy with the source's transform, and one moved by 5 to the right.
    Fixture f;
    auto plan = f.commit([&](svgscene::Transaction& tx) {
      tx.insert_node(f.page(0), 2, f.copy_of("b"));
      svgscene::Node moved = f.copy_of("a");
      moved.put_attr("transform", "translate(5)");
      tx.insert_node(f.page(0), 1, std::move(moved));
    });
    ASSERT_TRUE(plan.accepted) << plan.reason;
    ASSERT_EQ(summary(plan), (std::vector<std::string>{"Duplicate p0/3", "Duplicate p0/1"}));
    // The copy carries the same scale(1) as its source, so there is no offset to record.
    EXPECT_FALSE(plan.edits[0].matrix_set);
    EXPECT_TRUE(plan.edits[1].matrix_set);
    EXPECT_EQ(plan.edits[1].matrix, (pdfp::Affine{1, 0, 0, 1, 5, 0}));
  }
  {
    // To the top of p1's objects: after the last one; to the bottom: before
    // the first remaining one.
    Fixture f;
    // 99 is past the last child and stands for "to the end".
    auto plan = f.commit([&](svgscene::Transaction& tx) { tx.reorder_node(f.nid("d"), f.page(1), 99); });
    ASSERT_TRUE(plan.accepted) << plan.reason;
    ASSERT_EQ(plan.edits.size(), 1u);
    EXPECT_EQ(plan.edits[0].kind, pdfp::WriteBackEditKind::Reorder);
    // The anchor is the last object in document order, even though it sits two groups down inside
    // "deep". Place 1 means after the anchor, 0 before it.
    EXPECT_EQ(plan.edits[0].anchor_id, "p1/10");
    EXPECT_EQ(plan.edits[0].anchor_place, 1);
  }
  {
    Fixture f;
    auto plan = f.commit([&](svgscene::Transaction& tx) { tx.reorder_node(f.nid("e"), f.page(1), 0); });
    ASSERT_TRUE(plan.accepted) << plan.reason;
    ASSERT_EQ(plan.edits.size(), 1u);
    EXPECT_EQ(plan.edits[0].anchor_id, "p1/4");
    EXPECT_EQ(plan.edits[0].anchor_place, 0);
  }
  {
    // A page group with a single object: no reorder.
    Fixture f;
    // The comment goes in front of the only object, so moving that object to 0 really changes the
    // child order. With no other object to serve as an anchor, nothing is planned. A new comment
    // node is accepted, unlike a new element without an oid.
    auto plan = f.commit([&](svgscene::Transaction& tx) {
      svgscene::Node extra;
      extra.kind = svgscene::NodeKind::Comment;
      extra.raw = "<!-- x -->";
      tx.insert_node(f.page(3), 0, extra);
      tx.reorder_node(f.nid("only"), f.page(3), 0);
    });
    ASSERT_TRUE(plan.accepted) << plan.reason;
    EXPECT_TRUE(plan.edits.empty());
  }
  {
    // A group of objects removed whole: passed over (the objects were not
    // touched), so the plan is empty.
    Fixture f;
    // The objects of "grp" are its direct children. Removing "deep", whose object lies one group
    // further down, is refused in the next test.
    auto plan = f.commit([&](svgscene::Transaction& tx) { tx.remove_node(f.nid("grp")); });
    ASSERT_TRUE(plan.accepted) << plan.reason;
    EXPECT_TRUE(plan.edits.empty());
  }
  {
    // An identity delta plans nothing.
    Fixture f;
    // The attribute text changes from "scale(1)" to "scale(1 1)" but the matrix doesn't, so
    // transforms have to be compared by value and not as strings.
    auto plan = f.commit([&](svgscene::Transaction& tx) { tx.set_attr(f.nid("b"), "transform", "scale(1 1)"); });
    ASSERT_TRUE(plan.accepted) << plan.reason;
    EXPECT_TRUE(plan.edits.empty());
  }
}

TEST(WriteBackPlan, RefusalsNameTheRule) {
  // The edit receives the fixture as well as the transaction, because nids are looked up in the
  // scene that the case runs on.
  struct Case {
    const char* reason;
    std::function<void(Fixture&, svgscene::Transaction&)> edit;
  } cases[] = {
      {"object 'p3/a2' lives inside an inlined form \u2014 not independently deletable",
       [](Fixture& f, svgscene::Transaction& tx) { tx.remove_node(f.nid("annot")); }},
      {"a non-object node was removed \u2014 no PDF write-back",
       [](Fixture& f, svgscene::Transaction& tx) { tx.remove_node(f.nid("deep")); }},
      {"object 'p3/a2' lives inside an inlined form \u2014 not duplicable",
       [](Fixture& f, svgscene::Transaction& tx) { tx.insert_node(f.page(0), 0, f.copy_of("annot")); }},
      {"created node carries unknown oid 'p0/77'",
       [](Fixture& f, svgscene::Transaction& tx) {
         svgscene::Node n = f.copy_of("a");
         // No object of the scene has this oid, so the node can't be taken as a copy of anything.
         n.put_attr("data-pdf-oid", "p0/77");
         tx.insert_node(f.page(0), 0, std::move(n));
       }},
      {"a new node was created that is not a placeable data: image \u2014 no PDF write-back",
       [](Fixture& f, svgscene::Transaction& tx) {
         svgscene::Node n = f.copy_of("a");
         // Without its oid the path is no longer a copy of "a" but a new node, and only images can
         // be placed as new.
         n.erase_attr("data-pdf-oid");
         tx.insert_node(f.page(0), 0, std::move(n));
       }},
      {"a non-object node changed (vxm-pdf-clip) \u2014 no PDF write-back",
       [](Fixture& f, svgscene::Transaction& tx) { tx.reorder_node(f.nid("clip"), f.page(0), 0); }},
      {"object 'p3/a2' lives inside an inlined form \u2014 not independently editable",
       [](Fixture& f, svgscene::Transaction& tx) { tx.set_attr(f.nid("annot"), "x", "3"); }},
      {"object 'p0/1' changed container \u2014 group/reparent has no PDF write-back",
       [](Fixture& f, svgscene::Transaction& tx) {
         // A transform alone could be planned; together with the move into "clip" the whole change
         // is refused.
         tx.set_attr(f.nid("a"), "transform", "translate(1)");
         tx.reorder_node(f.nid("a"), f.nid("clip"), 0);
       }},
      {"page p2 published no pageM",
       [](Fixture& f, svgscene::Transaction& tx) { tx.set_attr(f.nid("i"), "transform", "translate(1)"); }},
      {"fill 'red' is not a picker colour \u2014 no PDF write-back",
       [](Fixture& f, svgscene::Transaction& tx) {
         // This removal would be planned as a Delete by itself. It is here to show that one
         // refused change empties the plan of the commit's other edits.
         tx.remove_node(f.nid("b"));
         tx.set_attr(f.nid("d"), "fill", "red");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    Fixture f;
    auto plan = f.commit([&](svgscene::Transaction& tx) { c.edit(f, tx); });
    EXPECT_FALSE(plan.accepted);
    EXPECT_EQ(plan.reason, c.reason);
    EXPECT_TRUE(plan.edits.empty());
  }
}

TEST(WriteBackPlan, PlacedPictures) {
  // Builds by hand what the parser would give for an image element, hence both name and tag. The
  // transform attribute is left out entirely when empty, since a placed image may not carry one.
  auto image = [](std::string href, std::string transform = "") {
    svgscene::Node n;
    n.kind = svgscene::NodeKind::Element;
    n.name = "image";
    n.tag = svgscene::kTagImage;
    n.put_attr("x", "10");
    n.put_attr("y", "10");
    n.put_attr("width", "100");
    n.put_attr("height", "50");
    n.put_attr("xlink:href", href);
    if (!transform.empty()) n.put_attr("transform", transform);
    return n;
  };
  // The hex escape ends at "P", which is no hex digit, so this is the byte 0x89 followed by "PNG
  // fake". It isn't a real picture: planning goes by the mime type in the URI and doesn't need the
  // bytes to decode as an image.
  const std::string png = "data:image/png;base64," + svgscene::base64_encode("\x89PNG fake");
  {
    Fixture f;
    auto plan = f.commit([&](svgscene::Transaction& tx) { tx.insert_node(f.page(1), 0, image(png)); });
    ASSERT_TRUE(plan.accepted) << plan.reason;
    ASSERT_EQ(plan.edits.size(), 1u);
    EXPECT_EQ(plan.edits[0].kind, pdfp::WriteBackEditKind::PlaceImage);
    EXPECT_EQ(plan.edits[0].page, 1);
    // The rectangle is in page space with its lower edge as y: 792 - 10 - 50 = 732.
    EXPECT_EQ(plan.edits[0].rect, (std::array<double, 4>{10, 732, 100, 50}));
    // The payload is the decoded bytes, not the base64 text.
    EXPECT_EQ(plan.edits[0].payload, "\x89PNG fake");
  }
  {
    Fixture f;
    auto plan = f.commit([&](svgscene::Transaction& tx) {
      tx.insert_node(f.page(1), 0, image("data:application/pdf;base64,JVBERi0="));
    });
    ASSERT_TRUE(plan.accepted) << plan.reason;
    EXPECT_EQ(plan.edits[0].kind, pdfp::WriteBackEditKind::PlaceVector);
  }
  // Two cases share the href reason: a data URI without ";base64", and one marked base64 that
  // contains "*", which is outside the alphabet. The last case is sound in itself and fails
  // because its page has no matrix to convert the rectangle with.
  struct Case {
    const char* reason;
    std::function<void(Fixture&, svgscene::Transaction&)> edit;
  } cases[] = {
      {"placed data: mime 'image/gif' is not image/png, image/jpeg or application/pdf",
       [&](Fixture& f, svgscene::Transaction& tx) { tx.insert_node(f.page(1), 0, image("data:image/gif;base64,R0lGODlh")); }},
      {"placed image href is not a base64 data: URI",
       [&](Fixture& f, svgscene::Transaction& tx) { tx.insert_node(f.page(1), 0, image("data:image/png,abc")); }},
      {"placed image href is not a base64 data: URI",
       [&](Fixture& f, svgscene::Transaction& tx) { tx.insert_node(f.page(1), 0, image("data:image/png;base64,a*b")); }},
      {"a placed image node must carry no transform (the rect IS the geometry)",
       [&](Fixture& f, svgscene::Transaction& tx) { tx.insert_node(f.page(1), 0, image(png, "scale(2)")); }},
      {"a placed image must be a direct child of a page group",
       [&](Fixture& f, svgscene::Transaction& tx) { tx.insert_node(f.nid("grp"), 0, image(png)); }},
      {"placed image rect is not a finite positive x/y/width/height",
       [&](Fixture& f, svgscene::Transaction& tx) {
         svgscene::Node n = image(png);
         n.put_attr("width", "0");
         tx.insert_node(f.page(1), 0, std::move(n));
       }},
      {"placed image rect is not a finite positive x/y/width/height",
       [&](Fixture& f, svgscene::Transaction& tx) {
         svgscene::Node n = image(png);
         // Text that a number parser may well accept, so the check has to be for a finite value
         // and not just for a number that parses.
         n.put_attr("x", "nan");
         tx.insert_node(f.page(1), 0, std::move(n));
       }},
      {"page p2 published no pageM",
       [&](Fixture& f, svgscene::Transaction& tx) { tx.insert_node(f.page(2), 0, image(png)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    Fixture f;
    auto plan = f.commit([&](svgscene::Transaction& tx) { c.edit(f, tx); });
    EXPECT_FALSE(plan.accepted);
    EXPECT_EQ(plan.reason, c.reason);
  }
}
