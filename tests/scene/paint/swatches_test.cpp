// Fill and stroke colours with swatch links: the relinking pass, the colour
// commands, and the swatch palette's apply, update, delete and usage.
#include <gtest/gtest.h>

#include "scene/paint/swatches.h"
#include "scene/structure/structure_test_util.h"
#include "scene/text/char_styles.h"

using namespace svgscene;

namespace {

std::string swatches_svg(const std::string& body) { return "<svg xmlns=\"http://www.w3.org/2000/svg\">" + body + "</svg>"; }

// Swatch ids sw-1, sw-2, ... in the order the pass asks for them.
struct SwatchesIds {
  int made = 0;
  SwatchContext ctx;
  SwatchesIds() {
    // Counts up before use, so the first id is sw-1. The lambda keeps a pointer to this object and
    // counts in it.
    ctx.make_id = [this] { return "sw-" + std::to_string(++made); };
  }
  // The make_id of a copy would still point to the first object's counter, which might be gone by
  // then. Declaring this also keeps the class from being moved.
  SwatchesIds(const SwatchesIds&) = delete;
};

// The library as "id=hex" texts, in order.
std::vector<std::string> library(const Scene& s) {
  std::vector<std::string> out;
  // Colours are listed as stored, not as keys, so #a0b0c0 stays in lower case, and gradient
  // entries are listed like the others.
  for (const SwatchEntry& e : read_swatch_library(s)) out.push_back(e.id + "=" + e.hex);
  return out;
}

// Sets the library untracked, so that preparing a test adds nothing to the history. The check
// holds even for "[]", since writing it to a root without the attribute is a change.
std::string palette(Scene& s, const std::string& json) {
  EXPECT_TRUE(swatch_set_library(s, json, false));
  return json;
}

}  // namespace

TEST(SwatchLinks, SetColorWritesPaintLinksAndLibraryAsOneStep) {
  stest::Doc d(R"s(<svg xmlns="http://www.w3.org/2000/svg"><rect id="r" width="10" height="10"/>)s"
               R"s(<circle id="c" r="5" stroke="rgb(0, 128, 255)"/></svg>)s");
  SwatchesIds ids;
  ColorResult r;
  const std::string after = stest::expect_step(d.scene, "Fill Color", [&] {
    r = set_color(d.scene, {d.nid("r")}, PaintTarget::Fill, "#ff0000", ids.ctx, {});
  });
  EXPECT_TRUE(r.ok && r.changed);
  // One swatch is for the new fill and one for the circle's stroke. The circle was not selected,
  // but the pass that follows the paint covers the whole document, and rgb(0, 128, 255) has the
  // key #0080FF.
  EXPECT_EQ(r.created, 2);
  EXPECT_EQ(r.linked, 2);
  // Paints keep their own spelling, here #ff0000 and rgb(0, 128, 255). Ids are handed out in
  // document order, so the rect gets sw-1 and the circle sw-2.
  EXPECT_EQ(after,
            R"s(<svg xmlns="http://www.w3.org/2000/svg" xmlns:se="http://svg-edit.googlecode.com" )s"
            R"s(se:swatches="W3siaWQiOiJzdy0xIiwibmFtZSI6IiNGRjAwMDAiLCJoZXgiOiIjRkYwMDAwIn0seyJpZCI6InN3LTIiLCJuYW1lIjoiIzAwODBGRiIsImhleCI6IiMwMDgwRkYifV0=">)s"
            R"s(<rect id="r" width="10" height="10" fill="#ff0000" se:fill-swatch="sw-1"/>)s"
            R"s(<circle id="c" r="5" stroke="rgb(0, 128, 255)" se:stroke-swatch="sw-2"/></svg>)s");
  EXPECT_EQ(d.scene.selection(), std::vector<uint64_t>{d.nid("r")});

  // Without a context the pass makes random ids.
  stest::Doc plain(swatches_svg("<rect id='r'/>"));
  SwatchContext none;
  set_color(plain.scene, {plain.nid("r")}, PaintTarget::Stroke, "00ff00", none, {});
  // Stops the test if no entry was made, since the lines below read entry 0.
  ASSERT_EQ(read_swatch_library(plain.scene).size(), 1u);
  EXPECT_EQ(read_swatch_library(plain.scene)[0].id.size(), 36u);
  EXPECT_EQ(plain.attr("r", "stroke-swatch"), read_swatch_library(plain.scene)[0].id);
}

TEST(SwatchLinks, WrittenValuesAndKeys) {
  struct Row {
    const char* value;
    const char* written;
    const char* key;  // "" when no swatch is made
  };
  // The written paint and the key are separate. #ABC is written as given while its key is widened
  // to #AABBCC. Text without a leading # gains one, so 00ff00 becomes a colour, but red becomes
  // #red, which has no key and so makes no swatch.
  const Row rows[] = {
      {"00ff00", "#00ff00", "#00FF00"}, {"none", "none", ""},   {"one", "none", ""},
      {"#ABC", "#ABC", "#AABBCC"},      {"", "#", ""},          {"red", "#red", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    stest::Doc d(swatches_svg("<rect id='r'/>"));
    SwatchesIds ids;
    set_color(d.scene, {d.nid("r")}, PaintTarget::Fill, r.value, ids.ctx, {});
    EXPECT_EQ(d.attr("r", "fill"), r.written);
    if (*r.key) {
      EXPECT_EQ(library(d.scene), std::vector<std::string>{std::string("sw-1=") + r.key});
      EXPECT_EQ(d.attr("r", "fill-swatch"), "sw-1");
    } else {
      EXPECT_TRUE(library(d.scene).empty());
      EXPECT_FALSE(d.el("r")->has_attr("fill-swatch"));
    }
  }
}

TEST(SwatchLinks, ColourKeys) {
  // A key is # and six upper-case hex digits: rgb(10, 20, 30) gives 0A, 14 and 1E. Outer spaces
  // and the case of rgb do not matter. Values above 255 are held at 255, even when too large for
  // 32 bits. Signs, decimals, percentages, missing commas, a wrong count of numbers and an open
  // bracket give no key, and neither do colour names, rgba, or hex of four or eight digits.
  const std::pair<const char*, const char*> rows[] = {
      {" #abc ", "#AABBCC"},       {"#a0B0c0", "#A0B0C0"},       {"RGB( 10 , 20 , 30 )", "#0A141E"},
      {"rgb(300,0,0)", "#FF0000"}, {"rgb(1,2,3,4)", ""},         {"rgb(1,,3)", ""},
      {"rgb(-1,0,0)", ""},         {"rgb(1,2,3", ""},            {"rgba(1,2,3,0.5)", ""},
      {"red", ""},                 {"currentColor", ""},         {"url(#g1)", ""},
      {"#12345678", ""},           {"#abcd", ""},                {"rgb(10%,0,0)", ""},
      {"rgb(1.5,2,3)", ""},        {"rgb( 1 2 3)", ""},          {"", ""},
      {"rgb(99999999999,0,0)", "#FF0000"},
  };
  for (const auto& [text, key] : rows) {
    SCOPED_TRACE(text);
    EXPECT_EQ(normalize_hex_color(text), key);
  }
}

TEST(SwatchLinks, PaintTargets) {
  // The link "gone" names no entry, because this document starts without a library.
  stest::Doc d(swatches_svg("<line id='l' fill='#00f' se:fill-swatch='gone'/>"
                   "<g id='g'><rect id='r'/><g id='h'><text id='t'>a<tspan id='s'>b</tspan></text></g></g>"));
  SwatchesIds ids;
  stest::expect_step(d.scene, "Fill Color",
                     [&] { set_color(d.scene, {d.nid("l")}, PaintTarget::Fill, "#ff0000", ids.ctx, {}); });
  // The line's fill is not written, but its link is dropped and relinked
  // from its own fill.
  EXPECT_EQ(d.attr("l", "fill"), "#00f");
  EXPECT_EQ(d.attr("l", "fill-swatch"), "sw-1");
  // The requested red makes no swatch, since no paint in the document uses it; #00f has the key
  // #0000FF.
  EXPECT_EQ(library(d.scene), std::vector<std::string>{"sw-1=#0000FF"});
  stest::expect_step(d.scene, "Stroke Color",
                     [&] { set_color(d.scene, {d.nid("l")}, PaintTarget::Stroke, "#ff0000", ids.ctx, {}); });
  // Unlike the fill, the stroke of a line is written.
  EXPECT_EQ(d.attr("l", "stroke"), "#ff0000");

  // Painting a group reaches the leaves at any depth and leaves the groups themselves alone. The
  // tspan gets the colour as well as the text around it.
  set_color(d.scene, {d.nid("g")}, PaintTarget::Fill, "#123456", ids.ctx, {});
  for (const char* id : {"r", "t", "s"}) EXPECT_EQ(d.attr(id, "fill"), "#123456") << id;
  EXPECT_FALSE(d.el("g")->has_attr("fill"));
  EXPECT_FALSE(d.el("h")->has_attr("fill"));
  // Equal colours share one swatch. The tspan is painted but gets no link of its own.
  EXPECT_EQ(d.attr("r", "fill-swatch"), d.attr("t", "fill-swatch"));
  EXPECT_FALSE(d.attr("r", "fill-swatch").empty());
  EXPECT_FALSE(d.el("s")->has_attr("fill-swatch"));
}

TEST(SwatchLinks, TombsAndExistingEntries) {
  struct Row {
    const char* library;
    const char* tombs;
    const char* link;                // the rect's link after painting #A0B0C0
    std::vector<std::string> after;  // the library after
  };
  // Each row paints #a0b0c0, whose key is #A0B0C0. Tombs and library colours match it in either
  // case, and the stored spelling of an entry is left alone.
  const Row rows[] = {
      // A colour in the tombs gets no swatch and no link ...
      {"[]", R"(["#a0b0c0"])", "", {}},
      // ... unless the library already has it.
      {R"([{"id":"x","hex":"#a0b0c0"}])", R"(["#A0B0C0"])", "x", {"x=#a0b0c0"}},
      // Of two entries with the same colour the later one is chosen.
      {R"([{"id":"x","hex":"#A0B0C0"},{"id":"y","hex":"#a0b0c0"}])", "[]", "y", {"x=#A0B0C0", "y=#a0b0c0"}},
      // A gradient entry is never chosen.
      {R"([{"id":"x","hex":"#A0B0C0","gradient":1}])", "[]", "sw-1", {"x=#A0B0C0", "sw-1=#A0B0C0"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.library);
    stest::Doc d(swatches_svg("<rect id='r'/>"));
    // The library and the tombs have to be in place before the colour is set, because the
    // relinking pass inside set_color reads both.
    palette(d.scene, r.library);
    ASSERT_TRUE(swatch_set_tombs(d.scene, r.tombs));
    SwatchesIds ids;
    const ColorResult res = set_color(d.scene, {d.nid("r")}, PaintTarget::Fill, "#a0b0c0", ids.ctx, {});
    EXPECT_EQ(d.attr("r", "fill-swatch"), r.link);
    EXPECT_EQ(library(d.scene), r.after);
    // A link to an entry that was already there counts as linked, just like a link to a new one.
    EXPECT_EQ(res.linked, *r.link ? 1 : 0);
  }
}

TEST(SwatchLinks, ExistingLinksStayDanglingOnesAreReplaced) {
  // The fills are all green while the only entry is red, which shows that links are judged by
  // whether their id is in the library, not by whether the colours agree.
  stest::Doc d(swatches_svg("<rect id='kept' fill='#00ff00' se:fill-swatch='red-one'/>"
                   "<rect id='dangling' fill='#00ff00' se:fill-swatch='gone'/>"
                   "<rect id='foreign' fill='#00ff00' other:fill-swatch='red-one'/>"));
  palette(d.scene, R"([{"id":"red-one","hex":"#FF0000"}])");
  SwatchesIds ids;
  const ColorResult r = swatch_autocreate(d.scene, ids.ctx);
  // Only the rect whose id is unknown needs work: one new entry for #00FF00 and one link to it.
  EXPECT_EQ(r.created, 1);
  EXPECT_EQ(r.linked, 1);
  EXPECT_EQ(d.attr("kept", "fill-swatch"), "red-one");
  EXPECT_EQ(d.attr("dangling", "fill-swatch"), "sw-1");
  // A link under another prefix counts as a link too, so this rect is left as it is.
  EXPECT_EQ(d.attr("foreign", "fill-swatch"), "red-one");
  EXPECT_EQ(d.scene.undo_label(), "Add Unused Colors");
  // Nothing left to do: no step.
  stest::expect_no_step(d.scene, [&] {
    const ColorResult again = swatch_autocreate(d.scene, ids.ctx);
    EXPECT_TRUE(again.ok);
    EXPECT_FALSE(again.changed);
  });
}

TEST(SwatchLinks, NonPrintingElements) {
  // Two ways to mark content as non-printing: the id of the guides layer, and the
  // data-vxm-nonprint attribute, which works even when its value is empty. Both sit on the group
  // and hold for what is inside.
  stest::Doc d(swatches_svg("<g id='vxm_guides_layer'><line id='guide' stroke='#00ffff' se:stroke-swatch='s'/></g>"
                   "<g data-vxm-nonprint=''><rect id='np' fill='#111111' se:fill-swatch='s'/></g>"
                   "<rect id='r' fill='#222222' se:fill-swatch='s'/>"));
  palette(d.scene, R"([{"id":"s","hex":"#222222"}])");
  SwatchesIds ids;
  const ColorResult r = swatch_autocreate(d.scene, ids.ctx);
  EXPECT_EQ(r.created, 0);
  EXPECT_EQ(library(d.scene), std::vector<std::string>{"s=#222222"});
  // Three elements link to s, but only r is counted.
  EXPECT_EQ(swatch_usage(d.scene), (std::map<std::string, int>{{"s", 1}}));
  // Update and delete reach them all the same.
  EXPECT_EQ(swatch_update(d.scene, "s", "#333333"), 3u);
  EXPECT_EQ(d.attr("guide", "stroke"), "#333333");
  EXPECT_EQ(d.attr("np", "fill"), "#333333");
  // Deleting removes the links and leaves the paint, so the elements keep #333333 as a plain
  // colour.
  stest::expect_step(d.scene, "Delete Swatch", [&] { EXPECT_TRUE(swatch_delete_refs(d.scene, "s")); });
  for (const char* id : {"guide", "np", "r"}) {
    EXPECT_FALSE(d.el(id)->has_attr("fill-swatch")) << id;
    EXPECT_FALSE(d.el(id)->has_attr("stroke-swatch")) << id;
  }
  EXPECT_EQ(d.attr("r", "fill"), "#333333");
  stest::expect_no_step(d.scene, [&] {
    // No link to s is left by now, and an empty id never stands for a swatch; both return false
    // without a step.
    EXPECT_FALSE(swatch_delete_refs(d.scene, "s"));
    EXPECT_FALSE(swatch_delete_refs(d.scene, ""));
  });
}

TEST(SwatchLinks, Usage) {
  // Fill and stroke count separately, so a gets 2 from one rect. The link b is not counted because
  // its fill is a url(), recognised in either case, while a fill of none still counts. An empty
  // link is ignored. There is no library here: usage goes by the links alone.
  stest::Doc d(swatches_svg("<rect fill='#111111' stroke='#111111' se:fill-swatch='a' se:stroke-swatch='a'/>"
                   "<rect fill='URL(#pattern1)' se:fill-swatch='b'/><rect fill='none' se:fill-swatch='c'/>"
                   "<rect se:fill-swatch=''/>"));
  EXPECT_EQ(swatch_usage(d.scene), (std::map<std::string, int>{{"a", 2}, {"c", 1}}));
}

TEST(SwatchLinks, Update) {
  // Text can also hold links in its character styles, base64 JSON on the text element. This span
  // covers the one letter and links its fill to s through fsw.
  const std::string styles = base64_encode(R"([{"s":0,"e":1,"st":{"fill":"#000000","fsw":"s"}}])");
  // Rect b already has the new colour, and rect o has the old colour but no link.
  stest::Doc d(swatches_svg("<rect id='a' fill='#111111' se:fill-swatch='s'/><rect id='b' fill='#ABCDEF' se:fill-swatch='s'/>"
                   "<text id='t' data-vxm-charstyles='" + styles + "'>x</text><rect id='o' fill='#111111'/>"));
  uint32_t count = 0;
  stest::expect_step(d.scene, "Update Swatch", [&] { count = swatch_update(d.scene, "s", "#ABCDEF"); });
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(d.attr("a", "fill"), "#ABCDEF");
  // The update follows links, not colours, so this rect stays as it was.
  EXPECT_EQ(d.attr("o", "fill"), "#111111");
  const std::vector<CharStyleSpan> spans = parse_char_style_spans(d.attr("t", "data-vxm-charstyles"));
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].style.at("fill"), "#ABCDEF");

  // An unknown id, an empty id and an empty colour change nothing; the empty colour would
  // otherwise wipe the paints that still link to s.
  stest::expect_no_step(d.scene, [&] {
    EXPECT_EQ(swatch_update(d.scene, "nobody", "#000000"), 0u);
    EXPECT_EQ(swatch_update(d.scene, "", "#000000"), 0u);
    EXPECT_EQ(swatch_update(d.scene, "s", ""), 0u);
  });
}

TEST(SwatchLinks, Apply) {
  stest::Doc d(swatches_svg("<rect id='r' se:fill-swatch='old'/><line id='l'/><g id='g'><circle id='c'/></g>"));
  // An empty swatch id is refused, and so is a selection in which no nid is found.
  stest::expect_no_step(d.scene, [&] {
    EXPECT_FALSE(swatch_apply(d.scene, {d.nid("r")}, PaintTarget::Fill, "", "#ABC"));
    EXPECT_FALSE(swatch_apply(d.scene, {31337}, PaintTarget::Fill, "s", "#ABC"));
  });
  stest::expect_step(d.scene, "Fill Color", [&] {
    // One step covers all three: r swaps its old link for s, the group passes the paint on to its
    // circle, and the line takes neither fill nor link.
    EXPECT_TRUE(swatch_apply(d.scene, {d.nid("r"), d.nid("l"), d.nid("g")}, PaintTarget::Fill, "s", "#ABC"));
  });
  EXPECT_EQ(d.attr("r", "fill"), "#ABC");
  EXPECT_EQ(d.attr("r", "fill-swatch"), "s");
  EXPECT_EQ(d.attr("c", "fill-swatch"), "s");
  EXPECT_FALSE(d.el("l")->has_attr("fill"));
  EXPECT_FALSE(d.el("l")->has_attr("fill-swatch"));
  // Applying does not look the id up or add an entry, so s is linked although the library is
  // empty.
  EXPECT_TRUE(library(d.scene).empty());

  stest::expect_step(d.scene, "Stroke Color",
                     [&] { swatch_apply(d.scene, {d.nid("r")}, PaintTarget::Stroke, "n", "none"); });
  EXPECT_EQ(d.attr("r", "stroke"), "none");
  EXPECT_EQ(d.attr("r", "stroke-swatch"), "n");
  // A swatch colour without a key links paints written exactly as it.
  swatch_apply(d.scene, {d.nid("r")}, PaintTarget::Fill, "k", "teal");
  // The colour gains a # on the way in, as in set_color.
  EXPECT_EQ(d.attr("r", "fill"), "#teal");
  EXPECT_EQ(d.attr("r", "fill-swatch"), "k");
}

TEST(SwatchLinks, RefusalsAndCallback) {
  stest::Doc d(swatches_svg("<rect id='r'/><text id='t'>a</text>"));
  SwatchesIds ids;
  stest::expect_no_step(d.scene, [&] {
    // The document node above the root element is not something to paint, and the other nid does
    // not exist, so no target is left.
    const ColorResult r = set_color(d.scene, {d.scene.root().nid, 123456}, PaintTarget::Fill, "#fff", ids.ctx, {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "empty selection");
  });
  // The callback edits inside the same step.
  stest::expect_step(d.scene, "Fill Color", [&] {
    // The callback gets the open transaction, so its edit is committed and undone together with
    // the colour. It must use that transaction: one of its own would add a second step.
    set_color(d.scene, {d.nid("r"), d.nid("t")}, PaintTarget::Fill, "#fff", ids.ctx,
              [&](Transaction& tx) { tx.set_attr(d.nid("t"), "data-runs", std::string("cleared")); });
  });
  EXPECT_EQ(d.attr("t", "data-runs"), "cleared");

  // A top-level rect is the root element: only what lies below the root is
  // relinked, so its paint is written without a link.
  stest::Doc bare("<rect id='r'/>");
  stest::expect_step(bare.scene, "Fill Color",
                     [&] { set_color(bare.scene, {bare.nid("r")}, PaintTarget::Fill, "#fff", ids.ctx, {}); });
  EXPECT_EQ(bare.attr("r", "fill"), "#fff");
  EXPECT_FALSE(bare.el("r")->has_attr("fill-swatch"));
  // Without any element, autocreate commits nothing.
  stest::Doc empty("<!--x-->");
  stest::expect_no_step(empty.scene, [&] {
    // Finding nothing to do is a success, so ok is true and only changed tells the caller that no
    // step was made.
    const ColorResult r = swatch_autocreate(empty.scene, ids.ctx);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.changed);
  });
}
