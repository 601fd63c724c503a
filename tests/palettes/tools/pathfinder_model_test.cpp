// The Pathfinder's rules without widgets: which cells the operand counts
// enable, the tooltips and status line, the query key, and the pictures.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <stdexcept>
#include <string>
#include <vector>

#include "engines/core/engine_defaults.h"
#include "palettes/tools/pathfinder_icon.h"
#include "palettes/tools/pathfinder_model.h"

namespace {

using vxm::palettes::VXMPathfinderOp;
using vxm::palettes::VXMPathfinderPaletteModel;

// An engine whose operand answers are held until the test hands them over.
class PathfinderHeldEngine : public VXMEngineDefaults {
 public:
  // Answers wait in the order of the queries and are never removed, so an index names one query
  // for the whole test and a later one can be answered first.
  std::vector<VXMCompletion<VXMPathfinderOperands>> pending;
  void js_pathfinder_operands_a(VXMCompletion<VXMPathfinderOperands> done) override {
    pending.push_back(std::move(done));
  }
};

// Shape modes come first, then the pathfinders, nine in all; the enabled counts below are out of
// this list.
std::vector<VXMPathfinderOp> pathfinder_all_ops() {
  std::vector<VXMPathfinderOp> all = VXMPathfinderOp::shapeModes();
  for (const VXMPathfinderOp& op : VXMPathfinderOp::pathfinders()) all.push_back(op);
  return all;
}

}  // namespace

TEST(PathfinderModel, CountsDecideCellsTooltipsAndStatus) {
  const VXMPathfinderOp& divide = VXMPathfinderOp::pathfinders()[0];
  const VXMPathfinderOp& unite = VXMPathfinderOp::shapeModes()[0];
  // The expected texts below belong to Divide, so the test stops here if the first entry is ever
  // another operation.
  ASSERT_EQ(divide.op, "divide");
  struct Case {
    const char* name;
    bool doc;
    // In order: the number of operands, how many of them carry geometry, and whether they are the
    // contents of one selected group. A text and a path give {2, 1, false}.
    VXMPathfinderOperands v;
    int enabled;  // of nine
    bool divideOn;
    std::string divideHelp, uniteHelp, status;
  };
  const std::string d = divide.blurb, u = unite.blurb;
  // Fewer than two operands, or one without geometry, turn all nine cells off. Divide also needs
  // exactly two, so three operands leave 8 cells on. A cell that is off keeps its blurb and adds
  // the reason after a dash.
  const std::vector<Case> cases = {
      {"no document", false, {2, 2, false}, 0, false, d + " \u2014 no document is open", u + " \u2014 no document is open",
       "Open a document to use the Pathfinder."},
      {"two paths", true, {2, 2, false}, 9, true, d, u, "2 objects selected."},
      {"three paths", true, {3, 3, false}, 8, false, d + " \u2014 Divide works on exactly two objects", u,
       "3 objects selected."},
      {"a group of three", true, {3, 3, true}, 8, false,
       d + " \u2014 Divide works on exactly two objects (this group holds 3)", u,
       "1 group selected \u2014 its 3 objects are the operands."},
      {"a text and a path", true, {2, 1, false}, 0, false,
       d + " \u2014 every selected object must carry geometry (use Type \u25B8 Create Outlines on text first)",
       u + " \u2014 every selected object must carry geometry (use Type \u25B8 Create Outlines on text first)",
       "One of the selected objects has no geometry to combine."},
      {"one path", true, {1, 1, false}, 0, false,
       d + " \u2014 select at least two objects, or a group holding two or more",
       u + " \u2014 select at least two objects, or a group holding two or more",
       "Select at least two objects, or a group holding two or more."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto engine = std::make_shared<PathfinderHeldEngine>();
    // No real answer holds -1, so equality with the case's operands proves that the callback ran.
    VXMPathfinderOperands published{-1, -1, false};
    VXMPathfinderPaletteModel m(c.doc, [&](const VXMPathfinderOperands& v) { published = v; }, nullptr);
    m.query(engine);
    if (c.doc) {
      ASSERT_EQ(engine->pending.size(), 1u);
      engine->pending[0](c.v);
      EXPECT_EQ(published, c.v);
    } else {
      // An engine is passed even in this case, yet it must not be asked. The operands in the table
      // are never delivered: the missing document alone decides the result.
      EXPECT_TRUE(engine->pending.empty());
    }
    int on = 0;
    for (const VXMPathfinderOp& op : pathfinder_all_ops()) on += m.isEnabled(op);
    EXPECT_EQ(on, c.enabled);
    EXPECT_EQ(m.isEnabled(divide), c.divideOn);
    EXPECT_EQ(m.help(divide), c.divideHelp);
    EXPECT_EQ(m.help(unite), c.uniteHelp);
    EXPECT_EQ(m.statusText(), c.status);
  }
}

TEST(PathfinderModel, AnOlderAnswerIsDroppedAndAFailureCountsAsNone) {
  auto engine = std::make_shared<PathfinderHeldEngine>();
  int published = 0;
  VXMPathfinderPaletteModel m(true, [&](const VXMPathfinderOperands&) { ++published; }, nullptr);
  m.query(engine);
  m.query(engine);
  ASSERT_EQ(engine->pending.size(), 2u);
  // The second query is answered first and wins. The first query's 5 objects then arrive late and
  // must neither replace the 2 nor be published, which is why the callback has run only once.
  engine->pending[1](VXMPathfinderOperands{2, 2, false});
  engine->pending[0](VXMPathfinderOperands{5, 5, false});  // late answer of the first query
  EXPECT_EQ(m.operands().total, 2);
  EXPECT_EQ(published, 1);
  m.query(engine);
  // A failed query ends in default operands, the same as an empty selection, so the counts of the
  // previous answer do not stay on show.
  engine->pending[2](VXMResult<VXMPathfinderOperands>::failure(std::make_exception_ptr(std::runtime_error("boom"))));
  EXPECT_EQ(m.operands(), VXMPathfinderOperands{});
  EXPECT_EQ(m.statusText(), "Select at least two objects, or a group holding two or more.");
  // An answer after the model is gone changes nothing and does not crash.
  auto gone = std::make_unique<VXMPathfinderPaletteModel>(true, nullptr, nullptr);
  // Both callbacks are null, which the model has to accept.
  gone->query(engine);
  gone.reset();
  // The engine still holds this completion after the model is destroyed, so it must notice that
  // its model is gone before touching it. Getting past this call is the whole check.
  engine->pending[3](VXMPathfinderOperands{2, 2, false});
}

TEST(PathfinderModel, PerformRaisesTheTickSoTheKeyChanges) {
  std::vector<std::string> ran;
  std::function<void()> finish;
  VXMPathfinderPaletteModel m(true, nullptr, [&](const VXMPathfinderOp& op, std::function<void()> done) {
    // Notes which operation was asked for and whether it is an extended one, and keeps the
    // completion so that the test decides when the operation ends.
    ran.push_back(op.op + (op.extended ? " ex" : ""));
    finish = std::move(done);
  });
  int a = 0, b = 0;
  // The two integers only lend their addresses: the key tells objects apart by pointer. Pointers
  // and count stay the same below, so a different key can come only from the tick.
  const std::string before = VXMPathfinderPaletteModel::refreshKey(&a, &b, 2, m.tick());
  m.perform(VXMPathfinderOp::pathfinders()[1]);
  EXPECT_EQ(ran, (std::vector<std::string>{"trim ex"}));
  EXPECT_EQ(m.tick(), 0) << "raised when the operation ends";
  finish();
  EXPECT_EQ(m.tick(), 1);
  EXPECT_NE(VXMPathfinderPaletteModel::refreshKey(&a, &b, 2, m.tick()), before);
  // Without objects the key shows dashes, and the count is written as 0 although 7 is passed; the
  // tick still counts.
  EXPECT_EQ(VXMPathfinderPaletteModel::refreshKey(nullptr, nullptr, 7, 3), "-/-/0/3");
  VXMPathfinderPaletteModel none(false, nullptr, [&](const VXMPathfinderOp&, std::function<void()>) { ran.push_back("x"); });
  // With no document the operation is not started, so ran still holds just the trim from before.
  none.perform(VXMPathfinderOp::shapeModes()[0]);
  EXPECT_EQ(ran.size(), 1u);
}

TEST(PathfinderIcon, EachOperationPaintsItsFaces) {
  // Faces sampled away from the outlines: back square only, front only,
  // the overlap, outside both. '#' ink, '+' tint, '.' nothing.
  struct Case {
    // Each string has one character per sample, in the order of the samples array. For divide,
    // "++#." means both squares' own parts tinted, the overlap in ink and nothing outside.
    const char* op;
    const char* enabled;
    const char* disabled;
  };
  // Enabled and disabled icons must show the same faces, differing only in strength. An unknown
  // operation paints nothing.
  const std::vector<Case> cases = {
      {"unite", "###.", "###."},         {"subtract", "#...", "#..."},  {"subtract_back", ".#..", ".#.."},
      {"intersect", "..#.", "..#."},     {"exclude", "##..", "##.."},   {"divide", "++#.", "++#."},
      {"trim", "+##.", "+##."},          {"merge", "++#.", "++#."},     {"crop", "..#.", "..#."},
      {"nonsense", "....", "...."},
  };
  const QPointF samples[] = {{4, 10}, {18, 4}, {11, 9}, {3, 2}};
  // full is the alpha of solid ink: 255 when enabled, 128 when disabled. Ink is therefore anything
  // above 235 or above 108, and the range from 10 up to that limit is tint.
  const auto classify = [](QRgb px, int full) {
    const int a = qAlpha(px);
    if (a < 10) return '.';
    if (a > full - 20) return '#';
    return '+';
  };
  for (const Case& c : cases) {
    for (bool enabled : {true, false}) {
      SCOPED_TRACE(std::string(c.op) + (enabled ? " enabled" : " disabled"));
      // The 22 by 18 icon is painted at four times its size, so that the samples fall well inside
      // the faces. The sample at (4, 10) reads pixel (16, 40).
      QImage img(22 * 4, 18 * 4, QImage::Format_ARGB32);
      img.fill(Qt::transparent);
      QPainter p(&img);
      p.scale(4, 4);
      const QColor primary(0, 0, 0), secondary(0, 0, 0, 128);
      vxm::palettes::VXMPathfinderIcon::paint(p, c.op, enabled, primary, secondary);
      // Painting has to end before the pixels are read.
      p.end();
      std::string got;
      for (QPointF s : samples) got += classify(img.pixel(int(s.x() * 4), int(s.y() * 4)), enabled ? 255 : 128);
      EXPECT_EQ(got, enabled ? c.enabled : c.disabled);
      if (enabled && std::string(c.op) == "crop") {
        // The front square's top edge is dashed: some pixels along it are bare.
        int bare = 0;
        // Pixels 40 to 83 in row 2 are the icon's x from 10 to 21 at a height of 0.5, along the
        // front square's top edge. More than 8 of these 44 must be almost clear, which a solid
        // line would not give.
        for (int x = 40; x < 84; ++x) bare += qAlpha(img.pixel(x, 2)) < 10;
        EXPECT_GT(bare, 8);
      }
    }
  }
}
