// Symbols and breaking the link to them.
#include <gtest/gtest.h>

#include <cmath>

#include "gfx/data.h"
#include "gfx/image.h"
#include "outside_readers.h"
#include "scene/core/writer.h"
#include "scene/render/test_util.h"
#include "scene/render/context.h"
#include "scene/structure/break_link.h"
#include "scene/structure/symbols.h"
#include "structure_test_util.h"

using namespace svgscene;
using stest::Doc;


TEST(Symbols, NumberFormat) {
  struct Row {
    double v;
    const char* want;
  };
  // At most three decimals, rounded, with trailing zeros dropped: 0.1236 gives 0.124. A small
  // negative value gives 0 without a sign, and NaN gives 0 too. The value 1e15 + 0.5 can be held
  // exactly in a double, so its half must survive, and large numbers must not switch to exponent
  // form.
  const Row rows[] = {{0.0001, "0"}, {2.5000, "2.5"}, {0.1236, "0.124"}, {10, "10"}, {-3.25, "-3.25"},
                      {-0.0001, "0"}, {1e15, "1000000000000000"}, {123456789, "123456789"},
                      {1e15 + 0.5, "1000000000000000.5"}, {std::nan(""), "0"}};
  for (const Row& row : rows) EXPECT_EQ(fmt_fixed3(row.v), row.want) << row.v;
}

TEST(Symbols, CreateTable) {
  struct Row {
    const char* content;
    const char* view_box;
    const char* use_box;  // x y width height
  };
  // The box is measured after the element's own transform. The rect from 1 to 3, scaled by 2 and
  // moved by 10, starts at x 12 and y 2 and is 4 wide. With a red stroke of the default width 1,
  // half of it scaled is 1 on every side, which gives 11 1 6 6. The flat line has no height, so
  // its box gets a height of 1.
  const Row rows[] = {
      {"<rect id='s' x='10' y='20' width='30.5' height='40' fill='red'/>", "10 20 30.5 40", "10 20 30.5 40"},
      {"<g id='s'><circle r='3'/></g>", "0 0 1 1", "0 0 1 1"},
      {"<line id='s' x1='0' y1='5' x2='100' y2='5'/>", "0 5 100 1", "0 5 100 1"},
      {"<rect id='s' x='1' y='1' width='2' height='2' transform='translate(10,0) scale(2)'/>", "12 2 4 4", "12 2 4 4"},
      // The box holds the stroke: half its width (scaled) on every side.
      {"<rect id='s' x='10' y='20' width='30' height='40' stroke='#000' stroke-width='4'/>", "8 18 34 44",
       "8 18 34 44"},
      {"<rect id='s' x='1' y='1' width='2' height='2' stroke='red' transform='translate(10,0) scale(2)'/>", "11 1 6 6",
       "11 1 6 6"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.content);
    // The two neighbours show whether the instance takes the element's place in the drawing order.
    Doc d(std::string("<svg><rect id='below'/>") + row.content + "<rect id='above'/></svg>");
    NodePairResult r;
    const std::string after = stest::expect_step(d.scene, "Create Symbol", [&] { r = create_symbol(d.scene, {d.nid("s")}, "sym", "inst", "Symbol"); });
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(d.attr("sym", "viewBox"), row.view_box);
    const std::string box = d.attr("inst", "x") + " " + d.attr("inst", "y") + " " + d.attr("inst", "width") + " " + d.attr("inst", "height");
    EXPECT_EQ(box, row.use_box);
    // The root declares the xlink prefix the instance uses; the defs is new
    // and first; the instance keeps the element's place between its
    // neighbours; the copy has no id.
    EXPECT_TRUE(after.starts_with("<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\"><defs><symbol id=\"sym\" viewBox="))
        << after;
    EXPECT_NE(after.find("<rect id='below'/><use id=\"inst\" xlink:href=\"#sym\" href=\"#sym\" x="), std::string::npos);
    EXPECT_NE(after.find("/><rect id='above'/></svg>"), std::string::npos);
    EXPECT_NE(after.find("<title>Symbol</title>"), std::string::npos);
    // The original is gone and its id is not carried into the symbol, so the lookup finds nothing.
    EXPECT_EQ(d.el("s"), nullptr);
    // The second nid of the result is that of the instance, which ends up as the only selected
    // node.
    EXPECT_EQ(d.scene.selection(), std::vector<uint64_t>{r.second});
  }
  // A nid that finds no element counts as nothing selected.
  Doc e("<svg/>");
  stest::expect_no_step(e.scene, [&] { EXPECT_EQ(create_symbol(e.scene, {4242}, "a", "b", "").reason, "empty selection"); });
}

// Drawn by a reader that clips an instance at its symbol's box (rsvg-convert
// does, whatever the symbol's overflow), a stroked shape made a symbol keeps
// its whole stroke.
TEST(Symbols, AnOutsideReaderDrawsTheWholeStrokeOfASymbol) {
  // The program is optional on the machine, so the test is skipped instead of failing.
  if (!outside::installed("rsvg-convert")) GTEST_SKIP() << "rsvg-convert is not installed";
  // The stroke is 10 wide on an edge at 20, so it covers 15 to 25. A symbol box taken from the
  // rect alone would start at 20, and a reader that clips there would lose the outer half.
  Doc d("<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>"
        "<rect id='s' x='20' y='20' width='60' height='60' fill='#ff0000' stroke='#0000ff' stroke-width='10'/></svg>");
  ASSERT_TRUE(create_symbol(d.scene, {d.nid("s")}, "sym", "inst", "").ok);
  std::string saved;
  write_document(d.scene.root(), saved);
  const outside::SavedText svg(saved);
  // Needed for its path only: the program writes its picture there.
  const outside::SavedText png("");
  platform::RunOptions run;
  run.argv = {"rsvg-convert", "-o", png.path().string(), svg.path().string()};
  ASSERT_TRUE(platform::run_program(run).ok());
  const gfx::ImageRef image = gfx::Image::MakeFromEncoded(gfx::Data::MakeFromFileName(png.path().string()));
  gfx::PixmapView pixels;
  // The image is tested first, because decoding may fail and give null. The view is filled only if
  // peekPixels succeeds.
  ASSERT_TRUE(image && image->peekPixels(&pixels));
  // Guards the reads of columns 17 and 50 below.
  ASSERT_GE(pixels.width, 100);
  // The stroke's outer half, 3 outside the rectangle's edge, and its fill.
  EXPECT_EQ(pixels.row(50)[17] & 0x00FFFFFFu, 0x000000FFu) << std::hex << pixels.row(50)[17];
  // The mask drops the alpha byte and leaves red, green and blue, so 0000FF is the blue stroke and
  // FF0000 in the next check is the red fill.
  EXPECT_EQ(pixels.row(17)[50] & 0x00FFFFFFu, 0x000000FFu) << std::hex << pixels.row(17)[50];
  EXPECT_EQ(pixels.row(50)[50] & 0x00FFFFFFu, 0x00FF0000u) << std::hex << pixels.row(50)[50];
}

TEST(Symbols, CreateDeclaresTheXlinkPrefixOnce) {
  Doc d("<svg xmlns:xlink='http://www.w3.org/1999/xlink'><rect id='s' width='4' height='4'/></svg>");
  const std::string after = stest::expect_step(d.scene, "Create Symbol", [&] { create_symbol(d.scene, {d.nid("s")}, "sym", "inst", ""); });
  // The first and the last match lie at the same offset only if the prefix is declared once.
  EXPECT_EQ(after.find("xmlns:xlink"), after.rfind("xmlns:xlink")) << after;
}

TEST(Symbols, CreateKeepsThePicture) {
  Doc d("<svg width='70' height='50'><defs/><rect x='0' y='0' width='70' height='50' fill='white'/>"
        "<g id='g' transform='translate(4,3)'><rect id='a' x='5' y='5' width='20' height='15' fill='red'/>"
        "<circle id='c' cx='40' cy='25' r='10' fill='blue' transform='rotate(10)'/></g></svg>");
  // Drawing through a symbol may shift antialiased edges a little, so up to 10 channels may differ
  // by more than 8. Both shapes sit in a translated group and one has a rotation of its own, so
  // the instance has to keep their combined placement.
  EXPECT_LE(stest::picture_change(d.scene, 70, 50, 8, [&] {
    ASSERT_TRUE(create_symbol(d.scene, {d.nid("a"), d.nid("c")}, "sym", "u", "").ok);
  }), 10);
  // An empty title falls back to the id of the symbol.
  EXPECT_NE(d.text().find("<title>sym</title>"), std::string::npos);
}

TEST(Symbols, DeleteDuplicateRetitle) {
  // The three instances differ only in how they refer to the symbol: href, xlink:href, and an href
  // with a leading space.
  Doc d("<svg><defs><symbol id='s'><title>T</title><rect id='inner'/></symbol></defs>"
        "<use id='u1' href='#s'/><use id='u2' xlink:href='#s'/><use id='u3' href=' #s'/><rect id='x'/></svg>");
  // Duplicate: a taken id refuses; the copy follows its symbol with one title.
  stest::expect_no_step(d.scene, [&] {
    // Refused in turn: an id that the rect already has, an empty id, and a source that is not a
    // symbol.
    EXPECT_EQ(duplicate_symbol(d.scene, d.nid("s"), "x", "New"), 0u);
    EXPECT_EQ(duplicate_symbol(d.scene, d.nid("s"), "", "New"), 0u);
    EXPECT_EQ(duplicate_symbol(d.scene, d.nid("x"), "s2", "New"), 0u);
  });
  uint64_t copy = 0;
  // The empty title falls back to the new id s2, and the copied rect loses its id so that inner
  // stays unique.
  const std::string dup = stest::expect_step(d.scene, "Duplicate Symbol", [&] { copy = duplicate_symbol(d.scene, d.nid("s"), "s2", ""); });
  EXPECT_NE(dup.find("</symbol><symbol id=\"s2\"><title>s2</title><rect/></symbol></defs>"), std::string::npos);
  EXPECT_NE(copy, 0u);
  // Titles are stored escaped; the same title again is no change.
  const std::string titled = stest::expect_step(d.scene, "Symbol Options", [&] { EXPECT_TRUE(set_symbol_title(d.scene, d.nid("s"), "A & B")); });
  EXPECT_NE(titled.find("<symbol id='s'><title>A &amp; B</title><rect id='inner'/>"), std::string::npos);
  // Compared by meaning: the plain text equals the stored escaped title, so no step is recorded.
  // An empty title is refused.
  stest::expect_no_step(d.scene, [&] {
    EXPECT_FALSE(set_symbol_title(d.scene, d.nid("s"), "A & B"));
    EXPECT_FALSE(set_symbol_title(d.scene, d.nid("s"), ""));
  });
  // Delete takes the instances whose href is exactly "#s".
  const std::string deleted = stest::expect_step(d.scene, "Delete Symbol", [&] { EXPECT_TRUE(delete_symbol(d.scene, d.nid("s"))); });
  // The symbol, u1 and u2 go in a single step. The instance with the space in its href stays, as
  // does the duplicate made earlier.
  EXPECT_EQ(deleted,
            "<svg><defs><symbol id=\"s2\"><title>s2</title><rect/></symbol></defs><use id='u3' href=' #s'/><rect id='x'/></svg>");
  stest::expect_no_step(d.scene, [&] { EXPECT_FALSE(delete_symbol(d.scene, d.nid("x"))); });
}

TEST(BreakLink, AspectRatioWords) {
  // x and y say how the spare room is shared: 0 puts the content at the start, 0.5 in the middle,
  // 1 at the end.
  struct Row {
    const char* text;
    bool none, slice;
    double x, y;
  };
  // Leading defer, tabs and extra spaces are passed over. An unknown word and an empty text both
  // give the default, centred and not sliced, and none keeps the centred values although it is a
  // flag of its own.
  const Row rows[] = {
      {"", false, false, 0.5, 0.5},          {"none", true, false, 0.5, 0.5},
      {"xMidYMax", false, false, 0.5, 1},    {"defer xMinYMin slice", false, true, 0, 0},
      {"xMaxYMid meet", false, false, 1, 0.5}, {"  xMinYMax\tslice ", false, true, 0, 1},
      {"xyz", false, false, 0.5, 0.5},
  };
  for (const Row& row : rows) {
    const AspectRatio a = parse_preserve_aspect_ratio(row.text);
    EXPECT_EQ(a.none, row.none) << row.text;
    EXPECT_EQ(a.slice, row.slice) << row.text;
    EXPECT_EQ(a.ax, row.x) << row.text;
    EXPECT_EQ(a.ay, row.y) << row.text;
  }
}

TEST(BreakLink, Table) {
  // The {par} mark is filled for each row, so one set of definitions serves every aspect ratio.
  const char* defs =
      "<defs><symbol id='s' viewBox='0 0 50 50' {par}><title>t</title><desc>d</desc><path id='p1' d='M0 0 H5'/>"
      "<path id='p2' d='M1 1 H5'/></symbol><symbol id='f' fill='red' overflow='visible'><rect id='fr'/></symbol>"
      "<symbol id='empty'><title>t</title><desc>d</desc></symbol></defs><circle id='plain' r='2'/>";
  struct Row {
    const char* par;
    const char* use;
    const char* want;  // the replacement
  };
  // The symbol is 50 by 50 and the instance 100 by 50. By default the smaller scale, 1, is used,
  // and half of the spare 50 gives translate(25,0). With none both axes stretch, giving
  // scale(2,1). With slice the larger scale, 2, makes the content 100 high, and half of the
  // surplus gives -25. Identity parts are left out. The instance's own transform comes before its
  // x and y.
  const Row rows[] = {
      {"", "<use id='u' href='#s' x='10' y='20' width='100' height='50' class='k'/>",
       "<g id=\"u\" class=\"k\" transform=\"translate(10,20) translate(25,0)\"><path d='M0 0 H5'/><path d='M1 1 H5'/></g>"},
      {"preserveAspectRatio='none'", "<use id='u' href='#s' x='10' y='20' width='100' height='50'/>",
       "<g id=\"u\" transform=\"translate(10,20) scale(2,1)\"><path d='M0 0 H5'/>"},
      {"preserveAspectRatio='xMidYMid slice'", "<use id='u' href='#s' x='10' y='20' width='100' height='50'/>",
       "<g id=\"u\" transform=\"translate(10,20) translate(0,-25) scale(2)\"><path"},
      {"", "<use id='u' href='#s' x='10' y='20' width='100' height='50' transform='rotate(45)'/>",
       "<g id=\"u\" transform=\"rotate(45) translate(10,20) translate(25,0)\"><path"},
      {"", "<use id='u' xlink:href='#f'/>", "<g id=\"u\"><g fill=\"red\"><rect/></g></g>"},
      {"", "<use id='u' href='#plain' x='3' y='-1.5'/>", "<g id=\"u\" transform=\"translate(3,-1.5)\"><circle r='2'/></g>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.use);
    std::string text = std::string("<svg>") + defs + row.use + "</svg>";
    // The 5 is the length of the mark. It is always in the definitions, so the search cannot fail.
    text.replace(text.find("{par}"), 5, row.par);
    Doc d(text);
    BreakLinkResult r;
    const std::string after = stest::expect_step(d.scene, "Break Link to Symbol", [&] { r = break_link_to_symbol(d.scene, {d.nid("u")}); });
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.replaced, 1);
    EXPECT_NE(after.find(row.want), std::string::npos) << after;
    // The replacements become the selection, in the order the result lists them.
    EXPECT_EQ(d.scene.selection(), r.nids);
    EXPECT_NE(after.find("<symbol id='s'"), std::string::npos);  // definitions stay
  }
}

TEST(BreakLink, UnresolvableInstancesStay) {
  // Each of the first four fails in its own way: an empty reference, an id that does not exist, an
  // instance that refers to itself, and a symbol holding nothing but a title. The last one
  // resolves although its href has spaces around it, as breaking a link trims them where deleting
  // a symbol does not.
  Doc d("<svg><defs><symbol id='empty'><title>t</title></symbol></defs><use id='a' href='#'/><use id='b' href='#nope'/>"
        "<use id='c' href='#c'/><use id='e' href='#empty'/><rect id='r'/><use id='ok' href='  #r '/></svg>");
  stest::expect_no_step(d.scene, [&] {
    // Two reasons are kept apart: instances were selected but none resolves, or the selection
    // holds no instance at all, which includes an empty one.
    EXPECT_EQ(break_link_to_symbol(d.scene, {d.nid("a"), d.nid("b"), d.nid("c"), d.nid("e")}).reason,
              "no resolvable symbol instance");
    EXPECT_EQ(break_link_to_symbol(d.scene, {d.nid("r")}).reason, "no symbol instance in the selection");
    EXPECT_EQ(break_link_to_symbol(d.scene, {}).reason, "no symbol instance in the selection");
  });
  BreakLinkResult r;
  // One instance that cannot be resolved does not stop the others: ok is replaced and a stays as
  // it was.
  stest::expect_step(d.scene, "Break Link to Symbol", [&] { r = break_link_to_symbol(d.scene, {d.nid("a"), d.nid("ok")}); });
  EXPECT_EQ(r.replaced, 1);
  EXPECT_NE(d.el("a"), nullptr);
}

TEST(BreakLink, KeepsThePicture) {
  Doc d("<svg width='80' height='60'><defs><symbol id='s' viewBox='0 0 20 10' preserveAspectRatio='xMaxYMin meet' "
        "fill='green'><rect x='1' y='1' width='8' height='8'/><circle cx='15' cy='5' r='4' fill='navy'/></symbol></defs>"
        "<use id='u' href='#s' x='5' y='7' width='60' height='40' transform='rotate(5)'/></svg>");
  // The view box of 20 by 10 fits into 60 by 40 at scale 3 and leaves 10 spare in height, which
  // YMin puts below. The replacement group has to reproduce this under the rotation.
  EXPECT_LE(stest::picture_change(d.scene, 80, 60, 8, [&] { ASSERT_TRUE(break_link_to_symbol(d.scene, {d.nid("u")}).ok); }), 10);
  // Draws the saved text from scratch, apart from the renderer that watched the edit.
  rtest::Raster after = rtest::render_svg(d.text(), 80, 60);
  int drawn = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) drawn += after.at(x, y) != 0;
  // Two blank pictures would also count as equal, so this makes sure that something was drawn. At
  // scale 3 the square alone covers about 576 pixels.
  EXPECT_GT(drawn, 400);
}
