// Pattern tiles, the stored pattern, reuse of identical patterns, and what
// the selection description reads back from the tiles.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "scene/core/writer.h"
#include "scene/paint/panel_json.h"
#include "scene/paint/patterns.h"
#include "scene/paint/swatches.h"
#include "scene/structure/structure_test_util.h"

using namespace svgscene;

namespace {

// Bodies may use se: links without declaring the prefix. Lookups go by the part of the name after
// the colon, as in has_attr("fill-swatch").
std::string patterns_svg(const std::string& body) { return "<svg xmlns=\"http://www.w3.org/2000/svg\">" + body + "</svg>"; }

// Leaves the href and the image size at their defaults, so an Image tile made here is incomplete
// until the test fills them in. An empty background asks for no background rect.
PatternTileSpec tile(PatternTileKind kind, double size, std::string color = "red", std::string background = "") {
  PatternTileSpec t;
  // The spec holds a plain integer, so a row can also pass a number cast to the enum, such as
  // PatternTileKind(8), which comes out as dots.
  t.kind = int32_t(kind);
  t.size = size;
  t.color = std::move(color);
  t.background = std::move(background);
  return t;
}

// Attributes to remove from the painted elements in the same step as the new paint. They are named
// with their prefix here, although lookups go without it.
const std::vector<std::string> kClearFill{"se:fill-swatch"};

// The markup of the tile's elements, joined.
std::string patterns_markup(const PatternTile& t) {
  // Only the children are returned, so the wanted strings hold no pattern tag, and the offsets and
  // transform passed here play no part.
  Node holder = build_pattern_element(PatternSpec{t.width, t.height, 0, 0, "", t.elements});
  return children_markup(holder);
}

}  // namespace

TEST(Patterns, TileMarkup) {
  struct Row {
    PatternTileSpec spec;
    const char* want;
  };
  // Shapes scale with the tile size. At 12, dots have radius 12/4 = 3 and stripes cover 12/2 = 6.
  // Line kinds use a stroke of size/6 but at least 1: 12 gives 2, 20 gives 3.3333 after rounding
  // to four decimals, and 5 gives 1 rather than 0.8333. Grid lines sit half a stroke in, so the
  // whole stroke falls inside the tile. Diagonals add short pieces at the corners, reaching a
  // quarter tile past the edge, so the stripe stays unbroken where tiles meet.
  const Row rows[] = {
      {tile(PatternTileKind::Dots, 12, "red", "white"),
       R"(<rect x="0" y="0" width="12" height="12" fill="white"/><circle cx="6" cy="6" r="3" fill="red"/>)"},
      {tile(PatternTileKind::StripesV, 12), R"(<rect x="0" y="0" width="6" height="12" fill="red"/>)"},
      {tile(PatternTileKind::StripesH, 5), R"(<rect x="0" y="0" width="5" height="2.5" fill="red"/>)"},
      {tile(PatternTileKind::Checker, 12),
       R"(<rect x="0" y="0" width="6" height="6" fill="red"/><rect x="6" y="6" width="6" height="6" fill="red"/>)"},
      {tile(PatternTileKind::Grid, 12), R"(<path d="M0 1 H12 M1 0 V12" fill="none" stroke="red" stroke-width="2"/>)"},
      {tile(PatternTileKind::Grid, 5), R"(<path d="M0 0.5 H5 M0.5 0 V5" fill="none" stroke="red" stroke-width="1"/>)"},
      {tile(PatternTileKind::StripesD, 12),
       R"(<path d="M0 12 L12 0 M-3 3 L3 -3 M9 15 L15 9" fill="none" stroke="red" stroke-width="2"/>)"},
      {tile(PatternTileKind::Crosshatch, 12),
       R"(<path d="M0 12 L12 0 M-3 3 L3 -3 M9 15 L15 9 M0 0 L12 12 M9 -3 L15 3 M-3 9 L3 15" fill="none" )"
       R"(stroke="red" stroke-width="2"/>)"},
      {tile(PatternTileKind::Grid, 20, ""),
       R"(<path d="M0 1.6667 H20 M1.6667 0 V20" fill="none" stroke="#000000" stroke-width="3.3333"/>)"},
      {tile(PatternTileKind(8), 0.4, "red", "none"), R"(<circle cx="0.5" cy="0.5" r="0.25" fill="red"/>)"},
      {tile(PatternTileKind::Dots, std::numeric_limits<double>::quiet_NaN(), "red", "None"),
       R"(<rect x="0" y="0" width="1" height="1" fill="None"/><circle cx="0.5" cy="0.5" r="0.25" fill="red"/>)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.want);
    // The last three rows cover odd input: an empty colour becomes #000000, a size of 0.4 or NaN
    // becomes 1, and "none" drops the background rect while "None" is kept as a colour.
    const PatternTile t = pattern_tile_markup(r.spec);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(patterns_markup(t), r.want);
    // Tiles drawn from the one size are square; an image tile, tested below, need not be.
    EXPECT_EQ(t.width, t.height);
  }

  // Size, colour and background have no effect on an image tile: the result below is 30 by 20 and
  // has no white rect.
  PatternTileSpec image = tile(PatternTileKind::Image, 99, "red", "white");
  EXPECT_EQ(pattern_tile_markup(image).error, "image tile needs href");
  image.href = "data:image/png;base64,AAAA";
  // The href is checked before the size, so this error shows up only once an href is set.
  EXPECT_EQ(pattern_tile_markup(image).error, "image tile needs width/height > 0");
  image.image_width = 30;
  // NaN is not greater than 0, so it is refused like a height that was never set.
  image.image_height = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(pattern_tile_markup(image).error, "image tile needs width/height > 0");
  image.image_height = 20;
  const PatternTile t = pattern_tile_markup(image);
  ASSERT_TRUE(t.ok);
  EXPECT_EQ(t.width, 30);
  EXPECT_EQ(t.height, 20);
  // The address is written twice, as xlink:href for SVG 1.1 readers and as the plain href of SVG
  // 2.
  EXPECT_EQ(patterns_markup(t), R"(<image x="0" y="0" width="30" height="20" xlink:href="data:image/png;base64,AAAA" )"
                       R"(href="data:image/png;base64,AAAA"/>)");
}

TEST(Patterns, StoredAndReused) {
  // Element a carries two things that would get in the way of the pattern: a swatch link, and a
  // fill in its style, which outranks the fill attribute.
  stest::Doc d(patterns_svg("<rect id='a' se:fill-swatch='s' style='fill:blue;opacity:1'/><rect id='b'/>"));
  PaintServerResult first;
  const std::string after = stest::expect_step(d.scene, "Fill Pattern", [&] {
    first = set_pattern(d.scene, {d.nid("a")}, PaintTarget::Fill, tile(PatternTileKind::Dots, 12, "red", "white"),
                        "", "p1", kClearFill, 0, 0);
  });
  EXPECT_TRUE(first.ok && !first.reused);
  // Zero offsets and an empty transform are left out of the tag instead of being written as
  // defaults.
  EXPECT_EQ(serialize(*d.scene.find(first.nid)),
            R"(<pattern patternUnits="userSpaceOnUse" width="12" height="12" id="p1">)"
            R"(<rect x="0" y="0" width="12" height="12" fill="white"/><circle cx="6" cy="6" r="3" fill="red"/>)"
            R"(</pattern>)");
  EXPECT_EQ(d.attr("a", "fill"), "url(#p1)");
  EXPECT_FALSE(d.el("a")->has_attr("fill-swatch"));
  // Only the fill declaration goes. What remains of the style is written out afresh, which adds
  // the space and the semicolon.
  EXPECT_EQ(d.attr("a", "style"), "opacity: 1;");

  PaintServerResult second;
  stest::expect_step(d.scene, "Stroke Pattern", [&] {
    // The same tile as before, but for a stroke and with p2 as the wanted id. Neither is part of
    // the comparison, so p1 serves both elements.
    second = set_pattern(d.scene, {d.nid("b")}, PaintTarget::Stroke, tile(PatternTileKind::Dots, 12, "red", "white"),
                         "", "p2", {"se:stroke-swatch"}, 0, 0);
  });
  EXPECT_TRUE(second.reused);
  EXPECT_EQ(second.id, "p1");
  EXPECT_EQ(second.nid, first.nid);
  EXPECT_EQ(find_by_id(d.scene.root(), "p2"), nullptr);
  EXPECT_EQ(d.attr("b", "stroke"), "url(#p1)");
  // The selection holds the painted rect, not the pattern.
  EXPECT_EQ(d.scene.selection(), std::vector<uint64_t>{d.nid("b")});
}

TEST(Patterns, WhatCountsAsIdentical) {
  // This is what StripesV gives at size 12, a bar of half the width, so the rows differ from the
  // request only in their start tag.
  const std::string content = "<rect x=\"0\" y=\"0\" width=\"6\" height=\"12\" fill=\"red\"/>";
  struct Row {
    const char* start_tag;
    bool reused;
  };
  // Attribute order does not matter. A pattern without an id cannot be named in url(#...), so it
  // cannot be reused, and x='1' would shift the tile.
  const Row rows[] = {
      {"<pattern id='old' patternUnits='userSpaceOnUse' width='12' height='12'>", true},
      {"<pattern height='12' width='12' patternUnits='userSpaceOnUse' id='old'>", true},
      {"<pattern patternUnits='userSpaceOnUse' width='12' height='12'>", false},
      {"<pattern id='old' patternUnits='userSpaceOnUse' width='12' height='12' x='1'>", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.start_tag);
    stest::Doc d(patterns_svg(std::string("<defs>") + r.start_tag + content + "</pattern></defs><rect id='e'/>"));
    const PaintServerResult res = set_pattern(d.scene, {d.nid("e")}, PaintTarget::Fill,
                                              tile(PatternTileKind::StripesV, 12), "", "new", {}, 0, 0);
    EXPECT_EQ(res.reused, r.reused);
    // On reuse the returned id is that of the stored pattern, and the wanted id goes unused.
    EXPECT_EQ(res.id, r.reused ? "old" : "new");
  }
}

TEST(Patterns, Targets) {
  stest::Doc d(patterns_svg("<line id='l' se:fill-swatch='s'/><polyline id='pl'/>"
                   "<g id='g' se:fill-swatch='s'><line id='gl' se:fill-swatch='s'/><g id='h'><rect id='r'/></g></g>"));
  PaintServerResult r;
  stest::expect_step(d.scene, "Fill Pattern", [&] {
    r = set_pattern(d.scene, {d.nid("l"), d.nid("pl")}, PaintTarget::Fill, tile(PatternTileKind::Grid, 12), "", "p",
                    kClearFill, 0, 0);
  });
  EXPECT_TRUE(r.ok);
  // A selected line takes no fill, yet its link is removed and the pattern is stored, so the
  // command still makes a step.
  EXPECT_FALSE(d.el("l")->has_attr("fill"));
  EXPECT_FALSE(d.el("l")->has_attr("fill-swatch"));
  EXPECT_NE(find_by_id(d.scene.root(), "p"), nullptr);

  // The same Grid tile is already stored as p, so q goes unused. Painting a group walks down
  // through nested groups, and the line gl, reached that way, does take the fill.
  set_pattern(d.scene, {d.nid("g")}, PaintTarget::Fill, tile(PatternTileKind::Grid, 12), "", "q", kClearFill, 0, 0);
  EXPECT_EQ(d.attr("gl", "fill"), "url(#p)");
  EXPECT_EQ(d.attr("r", "fill"), "url(#p)");
  EXPECT_FALSE(d.el("g")->has_attr("fill"));
  EXPECT_FALSE(d.el("h")->has_attr("fill"));
  EXPECT_FALSE(d.el("g")->has_attr("fill-swatch"));
  // The painted child loses its link too: a swatch update would otherwise
  // paint over the pattern.
  EXPECT_FALSE(d.el("gl")->has_attr("fill-swatch"));
  // The link on l went in the first call and those on g and gl in the second, so nothing refers to
  // s any more.
  EXPECT_EQ(swatch_update(d.scene, "s", "#123456"), 0u);
  EXPECT_EQ(d.attr("gl", "fill"), "url(#p)");
}

TEST(Patterns, CellPlacementAndRefusals) {
  stest::Doc d(patterns_svg("<rect id='e'/>"));
  // The cell is 8 by 4 while the dots are drawn for a tile of 4: apply_pattern takes the cell size
  // from the spec and does not compare it with the content.
  PatternSpec spec{8, 4, 1.5, 0, "rotate(45)", pattern_tile_markup(tile(PatternTileKind::Dots, 4)).elements};
  const PaintServerResult r = apply_pattern(d.scene, {d.nid("e")}, PaintTarget::Fill, spec, "c", {});
  // The x offset of 1.5 is written, the zero y is not.
  EXPECT_TRUE(serialize(*d.scene.find(r.nid))
                  .starts_with(R"(<pattern patternUnits="userSpaceOnUse" x="1.5" width="8" height="4" )"
                               R"x(patternTransform="rotate(45)" id="c">)x"));
  // The width is overridden with 10; the height is not given and falls back to the tile's own 4.
  const std::optional<PatternSpec> sized =
      pattern_from_tile(tile(PatternTileKind::Dots, 4), "", 10.0, std::nullopt, 0, 0);
  ASSERT_TRUE(sized);
  EXPECT_EQ(sized->width, 10);
  EXPECT_EQ(sized->height, 4);

  struct Refusal {
    std::vector<uint64_t> nids;
    PatternSpec spec;
    const char* error;
  };
  // Real content in the size rows makes sure that the size is what gets refused.
  const std::vector<TileElement> content = spec.elements;
  // No node has nid 4242, so nothing is left to paint. A NaN height is refused with the same text
  // as a zero width.
  const Refusal refusals[] = {
      {{4242}, spec, "empty selection"},
      {{d.nid("e")}, PatternSpec{0, 4, 0, 0, "", content}, "pattern needs width/height > 0"},
      {{d.nid("e")}, PatternSpec{4, std::numeric_limits<double>::quiet_NaN(), 0, 0, "", content},
       "pattern needs width/height > 0"},
      {{d.nid("e")}, PatternSpec{4, 4, 0, 0, "", {}}, "pattern needs content"},
  };
  for (const Refusal& f : refusals) {
    SCOPED_TRACE(f.error);
    stest::expect_no_step(d.scene, [&] {
      const PaintServerResult res = apply_pattern(d.scene, f.nids, PaintTarget::Fill, f.spec, "x", {});
      EXPECT_FALSE(res.ok);
      EXPECT_EQ(res.error, f.error);
      EXPECT_EQ(res.nid, 0u);
    });
  }
  stest::expect_no_step(d.scene, [&] {
    const PaintServerResult res = set_pattern(d.scene, {d.nid("e")}, PaintTarget::Fill, tile(PatternTileKind::Image, 4),
                                              "", "x", {}, 0, 0);
    // The tile has no href. set_pattern answers with this general message, not with the text that
    // pattern_tile_markup gives for the same gap.
    EXPECT_EQ(res.error, "malformed tile spec");
  });
}

TEST(Patterns, ImageTilesDeclareTheLinkPrefix) {
  stest::Doc d(patterns_svg("<rect id='e'/>"));
  PatternTileSpec image = tile(PatternTileKind::Image, 0);
  image.href = "pic.png";
  // An image tile takes its size from these two fields, so the 0 passed to tile() does not matter.
  image.image_width = image.image_height = 16;
  stest::expect_step(d.scene, "Fill Pattern",
                     [&] { set_pattern(d.scene, {d.nid("e")}, PaintTarget::Fill, image, "", "img", {}, 0, 0); });
  // The tile writes xlink:href, which needs xmlns:xlink on the root element. The lookup again uses
  // only the part after the colon.
  EXPECT_EQ(d.scene.svg_root()->attr("xlink"), "http://www.w3.org/1999/xlink");
}

TEST(Patterns, DescriptionReadsEveryTileBack) {
  const std::pair<PatternTileKind, const char*> kinds[] = {
      {PatternTileKind::Dots, "dots"},         {PatternTileKind::StripesV, "stripes-v"},
      {PatternTileKind::StripesH, "stripes-h"}, {PatternTileKind::StripesD, "stripes-d"},
      {PatternTileKind::Grid, "grid"},         {PatternTileKind::Crosshatch, "crosshatch"},
      {PatternTileKind::Checker, "checker"},
  };
  // 3 sizes, 7 kinds and 2 backgrounds make 42 documents with one fresh pattern each. At 5 the
  // line stroke is held at 1, and at 20 it is rounded to 3.3333; the size must come back exact in
  // both cases.
  for (double size : {5.0, 12.0, 20.0})
    for (const auto& [kind, name] : kinds)
      for (const char* background : {"", "#eeeeee"}) {
        SCOPED_TRACE(std::string(name) + " " + std::to_string(size) + " " + background);
        stest::Doc d(patterns_svg("<rect id='e' width='10' height='10'/>"));
        set_pattern(d.scene, {d.nid("e")}, PaintTarget::Fill, tile(kind, size, "#123456", background), "", "p",
                    kClearFill, 0, 0);
        const nlohmann::json p = nlohmann::json::parse(selected_panel_json(d.scene, {d.nid("e")}, false))["fill_paint"];
        EXPECT_EQ(p["tile"], name);
        EXPECT_EQ(p["tileSize"], size);
        EXPECT_EQ(p["color"], "#123456");
        // A tile without a background rect reads back as "none", not as empty text.
        EXPECT_EQ(p["background"], *background ? background : "none");
      }
  stest::Doc d(patterns_svg("<rect id='e'/>"));
  PatternTileSpec image = tile(PatternTileKind::Image, 0);
  image.href = "pic.png";
  image.image_width = 7;
  image.image_height = 9;
  set_pattern(d.scene, {d.nid("e")}, PaintTarget::Fill, image, "", "p", {}, 0, 0);
  const nlohmann::json p = nlohmann::json::parse(selected_panel_json(d.scene, {d.nid("e")}, false))["fill_paint"];
  EXPECT_EQ(p["tile"], "image");
  // An image has two sizes but the description has one tileSize: 7 by 9 gives 7, the width.
  EXPECT_EQ(p["tileSize"], 7);
}
