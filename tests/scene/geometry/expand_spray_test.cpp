// Expand of brush strokes and uses, definitions referenced by markup, and
// the spray.
#include "scene/core/writer.h"
#include "scene/geometry/aspect_ratio.h"
#include "scene/geometry/brush_expand.h"
#include "scene/geometry/copy_budget.h"
#include "scene/geometry/spray.h"
#include "undo_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace svgscene;

namespace {

// A random source replaying fixed values, counting its draws.
struct Script {
  std::vector<double> values;
  size_t draws = 0;
  // Past the end of the list the draw is 0.5 and is still counted, so a test sees surplus draws in
  // the count instead of reading out of range.
  double operator()() { return draws < values.size() ? values[draws++] : (++draws, 0.5); }
};

}  // namespace

TEST(ExpandBrush, StripsTheBrushAndResolvesUses) {
  SceneDoc doc(
      R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"><defs>)"
      R"(<symbol id="s" viewBox="0 0 10 20"><title>t</title><rect width="10" height="20" fill="red"/></symbol>)"
      R"(<rect id="r" width="4" height="4"/></defs>)"
      R"(<g id="b" class="art vxm-brush-stroke big" data-vxm-brush-spine="M0 0L10 0" data-vxm-brush-id="x" )"
      R"~(data-vxm-brush-def="{}"><g transform="translate(1,2)"><use xlink:href="#s" width="20" height="20"/>)~"
      R"~(<use href="#r" x="10" y="0" transform="rotate(45)"/><use href="#missing"/></g></g>)~"
      R"(<g id="b2" class="keep" data-vxm-brush-spine="M0 0L5 0"/><g id="plain"/></svg>)");
  const std::string before = doc.text();
  // The empty label falls back to "Expand". The nids are passed out of document order and include
  // a group with no brush data, which is neither counted nor left selected afterwards.
  const ExpandBrushResult r = expand_brush_strokes(doc.scene, {doc.nid("b2"), doc.nid("b"), doc.nid("plain")}, "");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.groups, 2);
  // The uses of the symbol and of the rect are resolved. The one naming a missing id is not
  // counted and stays in the markup as it was.
  EXPECT_EQ(r.uses, 2);
  EXPECT_EQ(r.label, "Expand");
  // The 10 by 20 viewBox fits the 20 by 20 viewport at scale 1, leaving 10 units of width; half of
  // that is the translate(5,0). For the second use its own transform comes before the offset from
  // x and y, since swapping them would turn the offset too. The copies lose the title and the
  // referenced rect's id.
  EXPECT_EQ(serialize(doc.el("b")),
            R"~(<g id="b" class="art big"><g transform="translate(1,2)"><g transform="translate(5,0)">)~"
            R"~(<rect width="10" height="20" fill="red"/></g><g transform="rotate(45) translate(10,0)">)~"
            R"(<rect width="4" height="4"/></g><use href="#missing"/></g></g>)");
  EXPECT_EQ(serialize(doc.el("b2")), R"(<g id="b2" class="keep"/>)");
  EXPECT_EQ(doc.scene.selection(), (std::vector<uint64_t>{doc.nid("b2"), doc.nid("b")}));
  expect_one_undo_step(doc, before, "Expand");

  // With the history emptied first, can_undo could be true only if the refused call had recorded a
  // step.
  doc.scene.clear_history();
  EXPECT_FALSE(expand_brush_strokes(doc.scene, {doc.nid("plain")}, "").ok);
  EXPECT_FALSE(doc.scene.can_undo());
}

TEST(ExpandBrush, UseViewportsAndDepth) {
  SceneDoc doc(R"(<svg><symbol id="s" viewBox="0,0 10 20" preserveAspectRatio="none"><rect width="10" height="20"/>)"
               R"(</symbol><use id="u" href="#s" width="20" height="20"/>)"
               R"(<symbol id="self" class="c"><use href="#self"/><rect/></symbol><use id="loop" href="#self"/>)"
               R"(<symbol id="empty"><desc/></symbol><use id="nothing" href=" #empty "/><use id="me" href="#me"/></svg>)");
  Node out;
  int32_t counter = 0;
  ASSERT_TRUE(expand_use(doc.el("u"), doc.scene.root(), 8, out, counter));
  // With preserveAspectRatio "none" the axes scale apart: 20/10 gives 2 and 20/20 gives 1, with
  // nothing left over to centre. The group keeps the use's id.
  EXPECT_EQ(serialize(out), R"~(<g id="u" transform="scale(2,1)"><rect width="10" height="20"/></g>)~");
  EXPECT_EQ(counter, 1);
  // A symbol that uses itself is followed eight levels deep.
  counter = 0;
  ASSERT_TRUE(expand_use(doc.el("loop"), doc.scene.root(), 8, out, counter));
  EXPECT_EQ(counter, 8);
  // The use met at the depth limit is left unexpanded inside the innermost group, which is why one
  // remains.
  EXPECT_EQ(count_of(serialize(out), "<use"), 1u);
  EXPECT_EQ(count_of(serialize(out), R"(<g class="c">)"), 8u);
  // The referenced symbol holds nothing but a desc, so there is nothing to draw and the call
  // reports failure.
  EXPECT_FALSE(expand_use(doc.el("nothing"), doc.scene.root(), 8, out, counter));
  // A use that names itself is refused outright, unlike the symbol above, which is unrolled down
  // to the limit.
  EXPECT_FALSE(expand_use(doc.el("me"), doc.scene.root(), 8, out, counter));
  // The same use expanded at depth 8, so here it is the depth of zero that refuses it.
  EXPECT_FALSE(expand_use(doc.el("u"), doc.scene.root(), 0, out, counter));
}

TEST(ExpandBrush, UsesStopCopyingAtTheBudget) {
  // Ten uses per level over eight levels would copy a hundred million nodes.
  std::string svg = "<svg>";
  // Reaching the rect takes eight resolutions: the top use, then one in each of s0 to s6. That
  // just fits the depth of 8 passed below, so the budget and not the depth is what cuts this
  // expansion short.
  for (int level = 0; level < 8; ++level) {
    svg += "<symbol id=\"s" + std::to_string(level) + "\">";
    if (level == 7) svg += "<rect/>";
    else
      for (int k = 0; k < 10; ++k) svg += "<use href=\"#s" + std::to_string(level + 1) + "\"/>";
    svg += "</symbol>";
  }
  svg += "<use id=\"top\" href=\"#s0\"/></svg>";
  SceneDoc doc(svg);
  Node out;
  int32_t counter = 0;
  CopyBudget budget(5000);
  // Running out of budget is not a failure: the call still returns true with a partial but usable
  // copy.
  ASSERT_TRUE(expand_use(doc.el("top"), doc.scene.root(), 8, out, counter, &budget));
  EXPECT_TRUE(budget.exhausted());
  EXPECT_LE(count_nodes(out), 5000u);
  EXPECT_GT(count_of(serialize(out), "<use"), 0u);  // left in place where the budget ran out
}

TEST(ExpandBrush, NamesAndNumbers) {
  struct Word {
    const char* cls;
    bool has;
  };
  // The class must match as a whole word, with a tab separating words as a space does; a longer
  // word that merely contains it does not count.
  const Word words[] = {{"a vxm-brush-stroke b", true},  {"vxm-brush-stroke", true}, {"x\tvxm-brush-stroke", true},
                        {"vxm-brush-strokes", false},      {"my-vxm-brush-stroke", false}, {"", false}};
  for (const Word& w : words) {
    Node el = make_element("g", {{"class", w.cls}});
    EXPECT_EQ(has_class_word(el, "vxm-brush-stroke"), w.has) << w.cls;
  }
  EXPECT_EQ(leading_number_list("0 0,10 , 20"), (std::vector<double>{0, 0, 10, 20}));
  // Reading stops at the first thing that is not a number and keeps what came before it, so the 3
  // is lost.
  EXPECT_EQ(leading_number_list("1 2 x 3"), (std::vector<double>{1, 2}));
  struct Aspect {
    const char* text;
    bool none, slice;
    double ax, ay;
  };
  // Min, Mid and Max read as 0, 0.5 and 1 on each axis. Empty text gives the centred default,
  // "defer" is passed over, and "none" leaves the alignment at its default.
  const Aspect aspects[] = {{"", false, false, 0.5, 0.5},        {"xMinYMax", false, false, 0, 1},
                            {"defer xMaxYMid slice", false, true, 1, 0.5}, {" none ", true, false, 0.5, 0.5}};
  for (const Aspect& a : aspects) {
    const AspectRatio r = parse_preserve_aspect_ratio(a.text);
    EXPECT_EQ(r.none, a.none) << a.text;
    EXPECT_EQ(r.slice, a.slice) << a.text;
    EXPECT_EQ(r.ax, a.ax) << a.text;
    EXPECT_EQ(r.ay, a.ay) << a.text;
  }
  EXPECT_EQ(trim_blanks(" \t x y \n"), "x y");
}

TEST(ReferencedDefs, FollowsReferencesBreadthFirst) {
  SceneDoc doc(R"(<svg id="root"><defs id="d"><linearGradient id="g0" data-vxm-nid="5"><stop offset="0"/>)"
               R"(</linearGradient><linearGradient id="g1" href="#g0"/><pattern id="big"><rect/><rect/><rect/>)"
               R"(<rect/><rect/><rect/><rect/></pattern></defs></svg>)");
  const Node& root = doc.scene.root();
  // What the markup names directly comes first, then what those definitions refer to, hence g1
  // before g0. The expected g0 also lacks the data-vxm-nid it has in the document.
  const std::string g1 = R"(<linearGradient id="g1" href="#g0"/>)";
  const std::string g0 = R"(<linearGradient id="g0"><stop offset="0"/></linearGradient>)";
  struct Case {
    std::string markup;
    // This limits the length of the markup, not the number of nodes. The pattern takes 77
    // characters and g0 takes 59, so a budget of 70 passes over the pattern and still has room for
    // g0.
    size_t budget;
    std::string want;
  };
  const Case cases[] = {
      {R"~(<rect fill="url(#g1)"/>)~", 262144, g1 + g0},
      {R"(<rect fill='url( "#g1" )'/>)", 262144, g1 + g0},
      {R"~(<rect fill="url(#g0)" stroke="url(#g0)"/>)~", 262144, g0},
      {R"(<use href="#root"/><use href="#d"/>)", 262144, ""},
      {R"~(<rect fill="url(#big)"/>)~", 10, ""},
      {R"~(<rect fill="url(#big)"/><rect fill="url(#g0)"/>)~", 70, g0},  // the larger one is skipped
      {"", 262144, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(referenced_defs_markup(root, c.markup, c.budget), c.want) << c.markup;
}

TEST(Spray, DotsDrawInTheirOrder) {
  SprayParams p;
  p.density = 1;
  p.dot_variance = 0;
  SprayKeys used;
  std::vector<SprayDot> dots;
  // The first draw is a share of a full turn, and the square root of the second is a share of the
  // radius, which spreads dots evenly over the area. Here a quarter turn and 0.8 of the radius 5
  // (half the width 10) put the dot 4 below the centre, at (10, 24).
  Script s{{0.25, 0.64, 0.25, 0.64}};
  spray_dots(p, [&] { return s(); }, used, dots, 10, 20, 10);
  ASSERT_EQ(dots.size(), 1u);
  EXPECT_EQ(dots[0].x, 10);
  EXPECT_EQ(dots[0].y, 24);
  EXPECT_EQ(dots[0].size, 1);
  EXPECT_EQ(dots[0].opacity, 1);
  EXPECT_EQ(s.draws, 2u);  // no variance: no size draw
  spray_dots(p, [&] { return s(); }, used, dots, 10, 20, 10);
  EXPECT_EQ(dots.size(), 1u);  // the same whole-unit position: dropped
  // The dropped dot has still taken its two draws, so a collision does not shift the random
  // sequence for the dots after it.
  EXPECT_EQ(s.draws, 4u);

  // Every draw in order: angle, distance, size, rotation, opacity.
  p.dot_variance = 1;
  p.rotate = 1;
  p.shape = SprayShape::Square;
  p.edge_fade = 1;
  p.opacity_var = 0.5;
  Script all{{0.25, 0.64, 0.5, 0.123456, 0}};
  // Clearing the dots does not clear the used positions. The later sprays are therefore centred
  // elsewhere, or their dots could be dropped as repeats.
  dots.clear();
  spray_dots(p, [&] { return all(); }, used, dots, 100, 100, 10);
  ASSERT_EQ(dots.size(), 1u);
  EXPECT_EQ(all.draws, 5u);
  EXPECT_EQ(dots[0].size, 1.25);
  // 0.123456 of 360 degrees is 44.44, kept to one decimal.
  EXPECT_NEAR(dots[0].rotation, 44.4, 1e-12);
  // At 0.8 of the radius the full edge fade leaves 0.2, and the opacity draw of 0 with a variation
  // of 0.5 halves it.
  EXPECT_EQ(dots[0].opacity, 0.1);
  // Circles never draw a rotation; a dot on the rim fades to the limit only.
  p.shape = SprayShape::Circle;
  p.opacity_var = 0;
  Script rim{{0, 1, 0.5}};
  dots.clear();
  spray_dots(p, [&] { return rim(); }, used, dots, 200, 200, 10);
  EXPECT_EQ(rim.draws, 3u);
  ASSERT_EQ(dots.size(), 1u);
  // The fade alone would give 0 at the rim; 0.05 is the floor.
  EXPECT_EQ(dots[0].opacity, 0.05);
  // A cone to the right, and no dots from a centre that is not finite.
  p = SprayParams{};
  p.density = 1;
  p.direction = 0;
  // Within a cone a draw of 0.5 is its middle, here straight along +x. Without a direction it
  // would be half a turn and the dot would land at -5.
  Script right{{0.5, 1, 0.5}};
  dots.clear();
  spray_dots(p, [&] { return right(); }, used, dots, 0, 0, 10);
  ASSERT_EQ(dots.size(), 1u);
  EXPECT_EQ(dots[0].x, 5);
  Script none;
  spray_dots(p, [&] { return none(); }, used, dots, std::nan(""), 0, 10);
  p.dot_width = HUGE_VAL;
  spray_dots(p, [&] { return none(); }, used, dots, 50, 50, 10);
  // The count covers both calls, with the NaN centre and with the infinite dot width: they are
  // turned away before anything is drawn.
  EXPECT_EQ(none.draws, 0u);
  EXPECT_EQ(dots.size(), 1u);
}

TEST(Spray, TheSameSequenceGivesTheSameSpray) {
  // The generator, used positions and dots are made afresh inside, so two runs share nothing but
  // the seed.
  auto spray = [](uint64_t seed) {
    SprayParams p;
    p.shape = SprayShape::Star;
    p.rotate = 1;
    p.edge_fade = 0.5;
    p.opacity_var = 0.3;
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    SprayKeys used;
    std::vector<SprayDot> dots;
    // Centres 2 apart with a width of 12 overlap heavily, so the dropping of repeated positions is
    // part of what must be reproducible.
    for (int i = 0; i < 50; ++i) spray_dots(p, [&] { return u(rng); }, used, dots, 2.0 * i, 0, 12);
    std::string text;
    for (const SprayDot& d : dots) text += spray_dot_path(d, p.shape) + "/" + std::to_string(d.opacity) + " ";
    return text;
  };
  EXPECT_EQ(spray(7), spray(7));
  EXPECT_NE(spray(7), spray(8));
}

TEST(Spray, StrokeIsOneStep) {
  SceneDoc doc(R"(<svg xmlns="http://www.w3.org/2000/svg"><g id="layer"><rect id="keep"/></g></svg>)");
  doc.scene.set_selection({doc.nid("keep")});
  const std::string before = doc.text();
  CountingIds ids;
  const std::vector<SprayDot> dots{{10, 20, 2, 0, 1}, {0, 0, 1, 0, 0.5}};
  const SprayResult r = spray_stroke(doc.scene, doc.nid("layer"), 1, dots, "#f00", SprayShape::Circle,
                                     [&] { return ids(); }, 0.8);
  ASSERT_TRUE(r.ok);
  // The colour and the stroke's opacity sit once on the group; a dot carries its own fill-opacity
  // only when it differs from 1.
  EXPECT_EQ(serialize(*doc.scene.find(r.nid)),
            R"(<g id="n1" fill="#f00" stroke="none" fill-opacity="0.8">)"
            R"(<circle cx="10" cy="20" r="2"/><circle cx="0" cy="0" r="1" fill-opacity="0.5"/></g>)");
  EXPECT_EQ(doc.scene.selection(), (std::vector<uint64_t>{doc.nid("keep")}));
  expect_one_undo_step(doc, before, "Spray");

  // The corners lie at distance 1 from the centre on the diagonals, so their coordinates are
  // 0.707, written to three decimals.
  EXPECT_EQ(spray_dot_path({0, 0, 1, 0, 1}, SprayShape::Square), "M0.707,0.707L-0.707,0.707L-0.707,-0.707L0.707,-0.707Z");
  EXPECT_EQ(spray_dot_path({0, 0, 1, 90, 1}, SprayShape::Triangle), "M1,0L-0.5,0.866L-0.5,-0.866Z");
  // A stroke without dots is refused.
  EXPECT_FALSE(spray_stroke(doc.scene, doc.nid("layer"), 0, {}, "#f00", SprayShape::Circle, [&] { return ids(); }, 1).ok);
  EXPECT_EQ(spray_colour("none", "#f00"), "#f00");
  // The comparison with "none" is exact: with a leading blank the text is returned as it stands.
  EXPECT_EQ(spray_colour(" none", "#f00"), " none");
  // When neither the first nor the second value gives a colour, the result is black.
  EXPECT_EQ(spray_colour("", "none"), "#000000");
  SprayParams params;
  EXPECT_EQ(spray_width(params, 1), 10);
  EXPECT_EQ(spray_width(params, 0), 15);
  params.width = 3;
  // A width that is set wins over the second argument, which decides between 10 and 15 above.
  EXPECT_EQ(spray_width(params, 0), 3);
}
