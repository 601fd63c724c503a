// Text elements in the renderer: collection into chunks, span paints, the
// roads a text takes, the cache of laid-out runs, what is reported, and the
// outline pieces of Create Outlines. Drawn with the corpus fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "scene/geometry/attr_util.h"
#include "scene/render/golden_check.h"
#include "scene/render/context.h"
#include "scene/render/test_util.h"
#include "scene/render/text_runs.h"
#include "scene/text/run_layout.h"
#include "scene/text/text_engine.h"
#include "scene/text/text_test_util.h"

using namespace svgscene;
using rtest::render;
using rtest::render_svg;

namespace {

bool have_fonts() { return shared_usable_text_engine() != nullptr; }

struct Collected {
  std::vector<TextChunk> chunks;
  DrawResult result;
};

Collected collect(const Scene& scene, bool wireframe = false, std::vector<const Node*>* sources = nullptr) {
  Collected out;
  const Node* text = find_by_id(scene.root(), "t");
  IdMap ids;
  build_id_map(scene.root(), ids);
  Ctx ctx;
  ctx.result = &out.result;
  ctx.ids = &ids;
  ctx.wireframe = wireframe;
  ctx.viewportWidth = 200;
  ctx.viewportHeight = 100;
  ctx.spanSources = sources;
  const Style s = resolve_style(Style{}, *text);
  int index = -1;
  double x = vxm_attr_x(*text, 0), y = vxm_attr_y(*text, 0);
  collect_text_chunks(ctx, *text, s, out.chunks, index, x, y);
  return out;
}

Collected collect(const std::string& svg, bool wireframe = false) { return collect(*rtest::make_scene(svg), wireframe); }

// The drawing with the first text node of the element of that id split in
// two neighbouring text nodes at byte `at`, as moving what stood between two
// pieces of text leaves them (the reader never makes such a pair).
std::unique_ptr<Scene> with_split_text(const std::string& svg, const char* id, size_t at) {
  Document doc = parse_svg(svg);
  std::vector<Node*> todo = {&doc.root};
  while (!todo.empty()) {
    Node* n = todo.back();
    todo.pop_back();
    if (n->is_element() && n->attr("id") == id) {
      for (size_t i = 0; i < n->children.size(); ++i) {
        if (n->children[i].kind != NodeKind::Text) continue;
        Node second = n->children[i];
        second.raw = n->children[i].raw.substr(at);
        n->children[i].raw.resize(at);
        n->children.insert(n->children.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(second));
        return std::make_unique<Scene>(std::move(doc));
      }
    }
    for (Node& c : n->children) todo.push_back(&c);
  }
  ADD_FAILURE() << "no text node in #" << id;
  return std::make_unique<Scene>(std::move(doc));
}

std::string texts(const TextChunk& c) {
  std::string out;
  for (const TextRun& r : c.runs) out += r.text + "|";
  return out;
}

}  // namespace

TEST(TextCollection, ChunksStartWhereAnElementSetsXOrY) {
  Collected one = collect(R"svg(<svg><text id="t" x="10" y="20">A<tspan>B</tspan>C</text></svg>)svg");
  ASSERT_EQ(one.chunks.size(), 1u);
  EXPECT_EQ(texts(one.chunks[0]), "A|B|C|");
  EXPECT_EQ(one.chunks[0].x, 10);
  EXPECT_EQ(one.chunks[0].y, 20);
  Collected two = collect(R"svg(<svg><text id="t" x="10" y="20">A<tspan x="50">B</tspan>C</text></svg>)svg");
  ASSERT_EQ(two.chunks.size(), 2u);
  EXPECT_EQ(texts(two.chunks[1]), "B|C|");
  EXPECT_EQ(two.chunks[1].x, 50);
  EXPECT_EQ(two.chunks[1].y, 20);
  EXPECT_EQ(two.result.unsupportedCount, 0);
}

// A chunk takes the anchor of the element that holds its first character,
// not of the white space that collapses before it.
TEST(TextCollection, ChunksAnchorAsTheirFirstCharacter) {
  Collected got = collect(R"svg(<svg><text id="t" x="10" y="20">
      <tspan text-anchor="end">A</tspan> <tspan text-anchor="middle">B</tspan></text></svg>)svg");
  ASSERT_EQ(got.chunks.size(), 1u);
  EXPECT_EQ(got.chunks[0].anchor, 2);
  Collected kept = collect(R"svg(<svg><text id="t" x="10" y="20" text-anchor="middle">A)svg"
                           R"svg(<tspan text-anchor="end">B</tspan></text></svg>)svg");
  EXPECT_EQ(kept.chunks[0].anchor, 1);
}

// Positions with units, font-relative units and percentages of the 200 × 100
// viewport; of a list only the first item.
TEST(TextCollection, PositionsWithUnits) {
  struct Case {
    const char* attrs;
    double x, y;
  } cases[] = {
      {R"(x="9mm" y="2.65cm")", 9 * 96 / 25.4, 2.65 * 96 / 2.54},
      {R"(font-size="64" x="0.5em" y="3ex")", 32, 96},
      {R"(x="10%, 20" y="50% 7")", 20, 50},
      {R"(x="12abc" y="")", 12, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attrs);
    Collected got = collect(std::string(R"(<svg><text id="t" )") + c.attrs + ">A</text></svg>");
    ASSERT_EQ(got.chunks.size(), 1u);
    EXPECT_NEAR(got.chunks[0].x, c.x, 1e-9);
    EXPECT_NEAR(got.chunks[0].y, c.y, 1e-9);
  }
}

// altGlyph is not drawn and is reported; a tref draws the characters of the
// element it names (their text data only, styled as the tref is).
TEST(TextCollection, UnsupportedTextFormsAreTallied) {
  Collected got = collect(R"svg(<svg><text id="t" x="1">A<TSPAN textLength="9">B</TSPAN><tref/><altGlyph/></text></svg>)svg");
  EXPECT_EQ(got.result.unsupported["text-advanced"], 1);
  Collected tref = collect(R"svg(<svg><text id="src">So<tspan fill="red">me</tspan></text><text id="t" x="1">A<tref )svg"
                           R"svg(href="#src" fill="blue">bad</tref><tref href="#none"/><tref href="#src" display="none"/></text></svg>)svg");
  ASSERT_EQ(tref.chunks.size(), 1u);
  EXPECT_EQ(texts(tref.chunks[0]), "A|Some|");
  ASSERT_EQ(tref.chunks[0].runs.size(), 2u);
  EXPECT_EQ(tref.chunks[0].runs[1].fill.color(), 0xFF0000FFu);
  // A tref is placed as a span is: its x starts a chunk, its dx, dy and
  // rotate lists address its own characters.
  Collected placed = collect(R"svg(<svg><text id="src">Some</text><text id="t" x="1">A<tref href="#src" x="50" )svg"
                             R"svg(dy="4 1" rotate="30"/></text></svg>)svg");
  ASSERT_EQ(placed.chunks.size(), 2u);
  EXPECT_EQ(placed.chunks[1].x, 50);
  ASSERT_GE(placed.chunks[1].runs.size(), 2u);
  EXPECT_EQ(placed.chunks[1].runs[0].text, "S");
  EXPECT_EQ(placed.chunks[1].runs[0].yOffset, 4);
  EXPECT_EQ(placed.chunks[1].runs[0].rotate, 30);
  EXPECT_EQ(placed.chunks[1].runs[1].yOffset, 5);
  Collected plain = collect(R"svg(<svg><text id="t" x="1"><![CDATA[hidden]]>A<!-- c --></text></svg>)svg");
  EXPECT_EQ(plain.result.unsupported["text-advanced"], 0);
  for (const TextRun& r : plain.chunks[0].runs) EXPECT_EQ(r.text.find("hidden"), std::string::npos);
}

// Position lists place characters: each absolute x opens a chunk, a lone y,
// a dx, a dy or another rotation starts a run; lists are addressed by the
// characters white-space handling keeps, in UTF-16 units, and only the first
// character of a grapheme cluster takes a value.
TEST(TextCollection, PositionListsPlaceCharacters) {
  struct Case {
    const char* name;
    const char* svg;
    // Per chunk "x:" then per run with characters "text@dx,yOffset,rotate|".
    const char* expect;
  } cases[] = {
      {"list shorter than the text", R"(<text id="t" x="10 20 30" y="5">ABCD</text>)",
       "10:A@0,0,0|20:B@0,0,0|30:CD@0,0,0|"},
      {"list longer than the text", R"(<text id="t" x="10 20 30 40" y="5">AB</text>)", "10:A@0,0,0|20:B@0,0,0|"},
      {"white space collapses before counting", R"(<text id="t" x="0 10 20">A   B</text>)",
       "0:A@0,0,0|10: @0,0,0|20:B@0,0,0|"},
      // A y alone opens a chunk that goes on from the text before it ("+").
      {"y alone, dy adding up across a span", R"(<text id="t" x="1" y="5 7">A<tspan dy="2 3">BC</tspan>D</text>)",
       "1:A@0,0,0|+:B@0,2,0|C@0,5,0|D@0,5,0|"},
      {"dx moves the pen", R"(<text id="t" dx="3 0 4">ABC</text>)", "0:AB@3,0,0|C@4,0,0|"},
      // Positions belong to characters: an empty span places nothing.
      {"an empty span", R"(<text id="t" x="1">A<tspan x="100" y="9" dy="5"/>B<tspan x="50">C</tspan></text>)",
       "1:A@0,0,0|B@0,0,0|50:C@0,0,0|"},
      // The current position a span's dy moved stays for the text after it,
      // as does one a dx moved across a vertical line.
      {"a span's dy stays after it", R"(<text id="t" x="1" y="5">A<tspan dy="2 3">BC</tspan>D<tspan>E</tspan></text>)",
       "1:A@0,0,0|B@0,2,0|C@0,5,0|D@0,5,0|E@0,5,0|"},
      {"a span's dx across a vertical line stays after it",
       R"(<text id="t" x="50" y="1" writing-mode="tb">A<tspan dx="4">B</tspan>C</text>)", "50:A@0,0,0|B@0,-4,0|C@0,-4,0|"},
      {"a nested list hides the outer one", R"(<text id="t" x="0 10 20 30"><tspan x="100">AB</tspan>CD</text>)",
       "0:100:A@0,0,0|10:B@0,0,0|20:C@0,0,0|30:D@0,0,0|"},
      {"rotate repeats its last value", R"(<text id="t" rotate="5 9">ABC<tspan rotate="1">D</tspan>E</text>)",
       "0:A@0,0,5|BC@0,0,9|D@0,0,1|E@0,0,9|"},
      {"an invalid rotate is ignored", R"(<text id="t" rotate="5mm">AB</text>)", "0:AB@0,0,0|"},
      // A stray comma puts a list in error, and a list in error is none.
      {"lists with a stray comma are ignored",
       R"(<text id="t" x="0" rotate="5,,9">AB<tspan dx="3,,4" dy=",2">CD</tspan><tspan rotate="7,">E</tspan></text>)",
       "0:AB@0,0,0|CD@0,0,0|E@0,0,0|"},
      // A combining mark uses up the position after its base; a character
      // above U+FFFF is one character, taking one position.
      {"a combining mark and a character above U+FFFF",
       "<text id=\"t\" x=\"0 10 20 30 40\">\xD0\xB8\xCC\x86\xF0\x9F\x98\x80" "B</text>",
       "0:\xD0\xB8\xCC\x86@0,0,0|20:\xF0\x9F\x98\x80@0,0,0|30:B@0,0,0|"},
      {"an emoji sequence uses up a position for each of its characters",
       "<text id=\"t\" x=\"0 10 20 30 40 50\">\xF0\x9F\x8F\xB3\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x8C\x88" "AB</text>",
       "0:\xF0\x9F\x8F\xB3\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x8C\x88@0,0,0|40:A@0,0,0|50:B@0,0,0|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Collected got = collect(std::string("<svg>") + c.svg + "</svg>");
    std::string seen;
    for (const TextChunk& ch : got.chunks) {
      char head[32];
      std::snprintf(head, sizeof head, "%g:", ch.x);
      seen += ch.continues ? "+:" : head;
      for (const TextRun& r : ch.runs) {
        if (r.text.empty()) continue;
        char tail[64];
        std::snprintf(tail, sizeof tail, "@%g,%g,%g|", r.dx, r.yOffset, r.rotate);
        seen += r.text + tail;
      }
    }
    EXPECT_EQ(seen, c.expect);
  }
}

TEST(TextCollection, SpanStylesAndPaints) {
  Collected got = collect(R"svg(<svg><pattern id="p"/><text id="t" fill="url(#p) green" stroke="blue" stroke-width="2" )svg"
                          R"svg(font-family="Noto Sans" font-size="30" font-weight="bold" letter-spacing="3" )svg"
                          R"svg(text-decoration="underline" style="font-kerning:none">A&amp;<tspan display="none">x</tspan>)svg"
                          R"svg(<tspan visibility="hidden">h</tspan></text></svg>)svg");
  ASSERT_EQ(got.chunks.size(), 1u);
  ASSERT_EQ(got.chunks[0].runs.size(), 2u);  // the undisplayed tspan takes no part
  const TextRun& r = got.chunks[0].runs[0];
  EXPECT_EQ(r.text, "A&");
  EXPECT_EQ(r.font.familyList, "Noto Sans");
  EXPECT_EQ(r.font.size, 30);
  EXPECT_EQ(r.font.cssWeight, 700);
  EXPECT_FALSE(r.font.kern);
  EXPECT_EQ(r.letterSpacing, 3);
  EXPECT_EQ(r.decoration, kUnderline);
  // A pattern without content falls back to the colour; patterns are no
  // unsupported paint of text.
  EXPECT_EQ(got.result.unsupported["text-gradient"], 0);
  ASSERT_TRUE(r.hasFill);
  EXPECT_EQ(r.fill.color(), 0xFF008000u);
  ASSERT_TRUE(r.hasStroke);
  EXPECT_EQ(r.stroke.strokeWidth(), 2);
  const TextRun& hidden = got.chunks[0].runs[1];
  EXPECT_FALSE(hidden.hasFill || hidden.hasStroke);  // keeps its place, paints nothing
  Collected wire = collect(R"svg(<svg><text id="t" fill="red" stroke="blue">A</text></svg>)svg", true);
  EXPECT_EQ(wire.chunks[0].runs[0].fill.color(), 0xFF000000u);
  EXPECT_FALSE(wire.chunks[0].runs[0].hasStroke);
}

// Decorations add up down the tree, and each line is painted as the element
// that declared it paints, whatever paints the glyphs above it.
TEST(TextCollection, DecorationsKeepTheirDeclaringElementsPaints) {
  Collected got = collect(R"svg(<svg><text id="t" fill="red" text-decoration="underline">a)svg"
                          R"svg(<tspan fill="blue" stroke="green" text-decoration="line-through">b</tspan>)svg"
                          R"svg(<tspan fill="blue" text-decoration="bogus">c</tspan></text></svg>)svg");
  ASSERT_EQ(got.chunks.size(), 1u);
  ASSERT_EQ(got.chunks[0].runs.size(), 3u);
  const TextRun& a = got.chunks[0].runs[0];
  const TextRun& b = got.chunks[0].runs[1];
  const TextRun& c = got.chunks[0].runs[2];
  EXPECT_EQ(a.decoration, kUnderline);
  EXPECT_EQ(b.decoration, kUnderline | kLineThrough);
  EXPECT_EQ(c.decoration, kUnderline);  // an unreadable value adds nothing and takes nothing away
  ASSERT_TRUE(b.decorationPaints && c.decorationPaints);
  const DecorationPaint& under = (*b.decorationPaints)[0];
  const DecorationPaint& through = (*b.decorationPaints)[2];
  ASSERT_TRUE(under.hasFill && through.hasFill);
  EXPECT_EQ(under.fill.color(), 0xFFFF0000u);  // the text's fill
  EXPECT_FALSE(under.hasStroke);
  EXPECT_EQ(through.fill.color(), 0xFF0000FFu);  // the tspan's own paints
  EXPECT_TRUE(through.hasStroke);
  EXPECT_EQ((*c.decorationPaints)[0].fill.color(), 0xFFFF0000u);
}

// A span's baseline shift is taken from its parent's shifted baseline.
// A span's shift adds to its parent's; the property is not inherited, so a
// span inside sits on its parent's shifted baseline unless it says
// "inherit", which takes the parent's shift once more.
TEST(TextCollection, BaselineShiftsAddUpDownTheSpans) {
  Collected got = collect(R"svg(<svg><text id="t">a<tspan baseline-shift="10">b<tspan baseline-shift="-4">c)svg"
                          R"svg(<tspan>d</tspan></tspan>e<tspan baseline-shift="inherit">g</tspan>)svg"
                          R"svg(<tspan style="baseline-shift:inherit">h</tspan></tspan>f</text></svg>)svg");
  ASSERT_EQ(got.chunks.size(), 1u);
  const std::vector<TextRun>& runs = got.chunks[0].runs;
  ASSERT_EQ(runs.size(), 8u);
  const double want[] = {0, 10, 6, 6, 10, 20, 20, 0};
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(runs[i].text);
    EXPECT_EQ(runs[i].baselineShiftKind, want[i] == 0 ? 0 : 3);
    EXPECT_DOUBLE_EQ(runs[i].baselineShift, want[i]);
  }
}

// Each baseline keyword sets the text on that baseline of its font, for a
// Latin and a CJK font: the edges put the ascent or descent line on y,
// central halves the band, the others lie in order between them; an
// alignment-baseline on a span stands for the dominant one, and "no-change"
// keeps the parent's.
// An element or a list item that sets y but not x starts a chunk of its
// own (anchored by itself) where the text before it ends, not back at the
// text's x; in a vertical line the same holds for an x without a y.
TEST(TextCollection, APositionAcrossTheLineAloneGoesOnFromTheTextBefore) {
  if (!have_fonts()) GTEST_SKIP() << "no fonts";
  TextEngine& engine = shared_text_engine();
  struct Case {
    const char* name;
    const char* svg;
    size_t chunks;
    bool continues;  // the last chunk goes on from the one before
    double across;   // the last chunk's y (x in a vertical line)
  } cases[] = {
      {"a tspan with y", R"(<text id="t" x="10" y="40">AB<tspan y="80">CD</tspan>EF</text>)", 2, true, 80},
      {"a y list", R"(<text id="t" x="10" y="40 80">AB</text>)", 2, true, 80},
      {"anchored in the middle", R"(<text id="t" x="100" y="40 80" text-anchor="middle">AB</text>)", 2, true, 80},
      {"after a tspan that set x", R"(<text id="t" x="10" y="40"><tspan x="60">AB</tspan><tspan y="80">C</tspan></text>)",
       3, true, 80},
      {"a vertical line", R"(<text id="t" x="50" y="10" writing-mode="tb">AB<tspan x="90">C</tspan></text>)", 2, true,
       90},
      {"x and y: placed where they say", R"(<text id="t" x="10" y="40">AB<tspan x="10" y="80">C</tspan></text>)", 2,
       false, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Collected got = collect(std::string("<svg font-family='Noto Sans' font-size='20'>") + c.svg + "</svg>");
    ASSERT_EQ(got.chunks.size(), c.chunks);
    const TextChunk& before = got.chunks[c.chunks - 2];
    const TextChunk& last = got.chunks.back();
    EXPECT_EQ(last.continues, c.continues);
    EXPECT_EQ(last.vertical ? last.x : last.y, c.across);
    if (!c.continues) {
      EXPECT_EQ(last.x, 10);
      continue;
    }
    const TextLine line = text_lines(engine, {before}).front();
    ASSERT_GT(line.width, 5);
    // Along the line: from the end of the text before, whatever its anchor.
    const double along = line.left + line.width - before.x;
    if (last.vertical) EXPECT_NEAR(last.y, before.y + along, 1e-9);
    else EXPECT_NEAR(last.x, before.x + along, 1e-9);
  }
  // Anchored in the middle, the second chunk centres on where the first ends.
  Collected mid = collect(R"(<svg font-family='Noto Sans' font-size='20'>)"
                          R"(<text id="t" x="100" y="40 80" text-anchor="middle">AB</text></svg>)");
  ASSERT_EQ(mid.chunks.size(), 2u);
  const std::vector<TextLine> lines = text_lines(engine, mid.chunks);
  EXPECT_NEAR(lines[0].left + lines[0].width / 2, 100, 1e-9);
  EXPECT_NEAR(lines[1].left + lines[1].width / 2, lines[0].left + lines[0].width, 1e-9);
}

TEST(TextCollection, BaselinesOfLatinAndCjkFonts) {
  if (!have_fonts()) GTEST_SKIP() << "no fonts";
  TextEngine& engine = shared_text_engine();
  for (const char* family : {"Noto Sans", "Mplus 1p"}) {
    SCOPED_TRACE(family);
    auto band = [&](const std::string& attrs) {
      Collected got = collect(std::string("<svg><text id='t' font-size='100' font-family='") + family + "' " +
                              attrs + ">Hg</text></svg>");
      std::vector<TextLine> lines = text_lines(engine, got.chunks);
      EXPECT_EQ(lines.size(), 1u);
      return lines.empty() ? std::pair<double, double>{0, 0} : std::pair<double, double>{lines[0].top, lines[0].bottom};
    };
    const auto plain = band("");
    ASSERT_LT(plain.first, 0);
    ASSERT_GT(plain.second, 0);
    EXPECT_EQ(band("dominant-baseline='alphabetic'"), plain);
    EXPECT_NEAR(band("dominant-baseline='text-before-edge'").first, 0, 1e-6);
    EXPECT_NEAR(band("dominant-baseline='text-after-edge'").second, 0, 1e-6);
    const auto central = band("dominant-baseline='central'");
    EXPECT_NEAR(central.first + central.second, 0, 1e-6);
    // How far each baseline drops the text: in the order of the baselines.
    const char* order[] = {"text-before-edge", "hanging", "mathematical", "central", "middle", "alphabetic"};
    double last = 1e9;
    for (const char* b : order) {
      SCOPED_TRACE(b);
      const double top = band(std::string("dominant-baseline='") + b + "'").first;
      EXPECT_LE(top, last + 1e-6);
      last = top;
    }
    EXPECT_LT(band("dominant-baseline='ideographic'").first, plain.first);  // below the alphabetic one
    EXPECT_EQ(band("style='dominant-baseline:hanging'"), band("dominant-baseline='hanging'"));
  }
  Collected spans = collect(
      R"svg(<svg><text id="t" dominant-baseline="hanging">a<tspan alignment-baseline="central">b</tspan>)svg"
      R"svg(<tspan dominant-baseline="no-change">c</tspan><tspan dominant-baseline="bogus">d</tspan></text></svg>)svg");
  ASSERT_EQ(spans.chunks.size(), 1u);
  const std::vector<TextRun>& runs = spans.chunks[0].runs;
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].baseline, kBaselineHanging);
  EXPECT_EQ(runs[1].baseline, kBaselineCentral);
  EXPECT_EQ(runs[2].baseline, kBaselineHanging);
  EXPECT_EQ(runs[3].baseline, kBaselineHanging);
}

// The two baseline properties take different keywords: a word only the other
// one takes leaves a span's dominant baseline inherited and its alignment
// baseline auto (the text's own).
TEST(TextCollection, EachBaselinePropertyTakesOnlyItsOwnKeywords) {
  struct Case {
    const char* attr;
    int want;
  } cases[] = {
      {"dominant-baseline='before-edge'", kBaselineCentral},
      {"dominant-baseline='after-edge'", kBaselineCentral},
      {"dominant-baseline='baseline'", kBaselineCentral},
      {"dominant-baseline='reset-size'", kBaselineAuto},
      {"dominant-baseline='text-top'", kBaselineTextBeforeEdge},
      {"style='dominant-baseline:after-edge'", kBaselineCentral},
      {"alignment-baseline='before-edge'", kBaselineTextBeforeEdge},
      {"alignment-baseline='after-edge'", kBaselineTextAfterEdge},
      {"alignment-baseline='baseline'", kBaselineCentral},
      {"alignment-baseline='use-script'", kBaselineCentral},
      {"alignment-baseline='text-bottom'", kBaselineTextAfterEdge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attr);
    Collected got =
        collect(std::string("<svg><text id='t' dominant-baseline='central'>a<tspan ") + c.attr + ">b</tspan></text></svg>");
    ASSERT_EQ(got.chunks.size(), 1u);
    ASSERT_EQ(got.chunks[0].runs.size(), 2u);
    EXPECT_EQ(got.chunks[0].runs[1].baseline, c.want);
  }
}

// textLength fits an element's characters to a length: by the gaps between
// them, or with lengthAdjust="spacingAndGlyphs" by stretching the glyphs;
// on a tspan the text after it follows its fitted end. A length that does
// not read, is negative or is 0 is ignored.
TEST(TextCollection, TextLengthFitsTheElementsRuns) {
  if (!have_fonts()) GTEST_SKIP() << "no fonts";
  TextEngine& engine = shared_text_engine();
  auto laid = [&](const std::string& body) {
    Collected got = collect("<svg font-family='Noto Sans' font-size='20'>" + body + "</svg>");
    EXPECT_EQ(got.chunks.size(), 1u);
    const std::vector<std::string> t = chunk_texts(got.chunks[0]);
    return layout_chunk(engine, got.chunks[0], t, 0);
  };
  const double natural = laid("<text id='t'>Text</text>")[0].end;
  ASSERT_GT(natural, 20);
  struct Case {
    const char* text;
    double width;  // of the whole line
    double scaleX;
  } cases[] = {
      {"<text id='t' textLength='150'>Text</text>", 150, 1},
      {"<text id='t' textLength='150' lengthAdjust='spacingAndGlyphs'>Text</text>", 150, 150 / natural},
      {"<text id='t' textLength='20'>Text</text>", 20, 1},
      {"<text id='t' textLength='inherit'>Text</text>", natural, 1},
      {"<text id='t' textLength='-50'>Text</text>", natural, 1},
      {"<text id='t' textLength='0'>Text</text>", natural, 1},
      {"<text id='t' textLength='0' lengthAdjust='spacingAndGlyphs'>Text</text>", natural, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<LaidRun> runs = laid(c.text);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NEAR(runs[0].end - runs[0].start, c.width, 1e-6);
    EXPECT_NEAR(runs[0].scaleX, c.scaleX, 1e-9);
    // The first glyph stays, the others spread out in order.
    ASSERT_EQ(runs[0].glyphs.size(), 4u);
    EXPECT_NEAR(runs[0].glyphs[0].x, 0, 1e-9);
    for (size_t g = 1; g < 4; ++g) EXPECT_GT(runs[0].glyphs[g].x, runs[0].glyphs[g - 1].x);
  }
  std::vector<LaidRun> span = laid("<text id='t'>A<tspan textLength='100'>BC</tspan>D</text>");
  ASSERT_EQ(span.size(), 3u);
  EXPECT_NEAR(span[1].end - span[1].start, 100, 1e-6);
  EXPECT_NEAR(span[2].start, span[1].end, 1e-6);
  EXPECT_NEAR(span[2].glyphs[0].x, span[1].end, 1e-6);

  // A span with a length of its own inside an element with one: the span is
  // fitted first, then moves as one character of the whole, which ends at
  // the whole's length (the gaps before A's successor, the span and D alike).
  for (const char* adjust : {"spacing", "spacingAndGlyphs"}) {
    SCOPED_TRACE(adjust);
    std::vector<LaidRun> nested = laid(std::string("<text id='t' textLength='180'>A<tspan textLength='100' "
                                                   "lengthAdjust='") +
                                       adjust + "'>BC</tspan>D</text>");
    ASSERT_EQ(nested.size(), 3u);
    EXPECT_NEAR(nested[2].end - nested[0].start, 180, 1e-6);
    EXPECT_NEAR(nested[1].end - nested[1].start, 100, 1e-6);
    const double gapBefore = nested[1].start - nested[0].end, gapAfter = nested[2].start - nested[1].end;
    EXPECT_GT(gapBefore, 10);
    EXPECT_NEAR(gapBefore, gapAfter, 1e-6);
  }
}

// In a vertical line of mixed orientation ideographs stand upright, one em
// each down the line, and a Latin run inside lies on its side;
// text-orientation sets every character upright or on its side.
TEST(TextCollection, VerticalLinesSetIdeographsUpright) {
  if (!have_fonts()) GTEST_SKIP() << "no fonts";
  Collected got = collect("<svg><text id='t' font-family='Noto Sans' font-size='20' writing-mode='tb'>"
                          "\xE6\x9C\xAC" "Hi<tspan style='text-orientation:upright'>A</tspan>"
                          "<tspan style='text-orientation:sideways'>\xE6\x9C\xAC</tspan></text></svg>");
  ASSERT_EQ(got.chunks.size(), 1u);
  EXPECT_TRUE(got.chunks[0].vertical);
  const std::vector<TextRun>& runs = got.chunks[0].runs;
  ASSERT_EQ(runs.size(), 4u);
  const bool upright[] = {true, false, true, false};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(runs[i].upright, upright[i]) << i;
  EXPECT_EQ(runs[1].baseline, kBaselineCentral);
  const std::vector<std::string> t = chunk_texts(got.chunks[0]);
  std::vector<LaidRun> laid = layout_chunk(shared_text_engine(), got.chunks[0], t, 0);
  ASSERT_EQ(laid.size(), 4u);
  EXPECT_EQ(laid[0].rotate, -90);
  EXPECT_NEAR(laid[0].end - laid[0].start, 20, 1e-6);
  EXPECT_EQ(laid[1].rotate, 0);
  EXPECT_NEAR(laid[1].start, 20, 1e-6);
  EXPECT_NEAR(laid[2].end - laid[2].start, 20, 1e-6);
}

// A span whose conditions fail is not rendered and takes no room, its
// position included; one whose language matches is.
TEST(TextCollection, SpansFailingTheirConditionsAreLeftOut) {
  Collected got = collect(R"svg(<svg><text id="t" x="10" y="20">a<tspan x="50" systemLanguage="ru">b</tspan>)svg"
                          R"svg(<tspan systemLanguage="fr, en-US">c</tspan><tspan requiredExtensions="http://x">d</tspan>)svg"
                          R"svg(e</text></svg>)svg");
  ASSERT_EQ(got.chunks.size(), 1u);
  EXPECT_EQ(texts(got.chunks[0]), "a|c|e|");
  EXPECT_EQ(got.chunks[0].x, 10);
}

// The white space that ends a text element takes no room, up to a run
// that preserves its spaces.
TEST(TextCollection, TrailingWhiteSpaceIsDropped) {
  struct Case {
    const char* svg;
    const char* runs;
  } cases[] = {
      {R"svg(<svg><text id="t">A <tspan>B</tspan>
          </text></svg>)svg", "A |B||"},
      {R"svg(<svg><text id="t">A<tspan> B 
	</tspan></text></svg>)svg", "A| B|"},
      {R"svg(<svg><text id="t">A<tspan xml:space="preserve">B  </tspan>  </text></svg>)svg", "A|B  ||"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.svg);
    std::vector<TextChunk> chunks = collect(c.svg).chunks;
    trim_text_end(chunks);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(texts(chunks[0]), c.runs);
  }
}

// The white-space property keeps or collapses spaces as xml:space does,
// and stands above it; a span's own xml:space or white-space sets its text.
TEST(TextCollection, WhiteSpaceKeepsOrCollapsesSpaces) {
  struct Case {
    const char* svg;
    const char* texts;
  } cases[] = {
      {R"svg(<svg><text id="t" style="white-space:pre">  A   B</text></svg>)svg", "  A   B|"},
      {R"svg(<svg><text id="t" white-space="pre-wrap">  A   B</text></svg>)svg", "  A   B|"},
      {R"svg(<svg><text id="t" style="white-space: Break-Spaces">  A   B</text></svg>)svg", "  A   B|"},
      {R"svg(<svg><text id="t" style="white-space:nowrap">  A   B</text></svg>)svg", "A B|"},
      {R"svg(<svg><text id="t" style="white-space:pre-line">  A   B</text></svg>)svg", "A B|"},
      {R"svg(<svg><text id="t" xml:space="preserve" style="white-space:normal">  A   B</text></svg>)svg", "A B|"},
      {R"svg(<svg><text id="t" style="white-space:bogus">  A   B</text></svg>)svg", "A B|"},
      {R"svg(<svg><text id="t" style="white-space:pre">A  <tspan xml:space="default">  B  </tspan>  C</text></svg>)svg",
       "A  |B |  C|"},
      {R"svg(<svg><text id="t" style="white-space:pre">A  <tspan>B  </tspan>C</text></svg>)svg", "A  |B  |C|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.svg);
    std::vector<TextChunk> chunks = collect(c.svg).chunks;
    ASSERT_EQ(chunks.size(), 1u);
    std::string joined;
    for (const std::string& t : chunk_texts(chunks[0])) joined += t + "|";
    EXPECT_EQ(joined, c.texts);
  }
}

// Neighbouring text nodes of one element are one run, from the first node,
// as the text written from them reads back.
TEST(TextCollection, NeighbouringTextNodesAreOneRun) {
  auto scene = with_split_text(R"svg(<svg><text id="t">AB<tspan id="s">C</tspan>D</text></svg>)svg", "t", 1);
  std::vector<const Node*> sources;
  Collected got = collect(*scene, false, &sources);
  ASSERT_EQ(got.chunks.size(), 1u);
  EXPECT_EQ(texts(got.chunks[0]), "AB|C|D|");
  ASSERT_EQ(sources.size(), 3u);
  EXPECT_EQ(sources[0]->raw, "A");
  auto inSpan = with_split_text(R"svg(<svg><text id="t">A<tspan id="s"> BC</tspan></text></svg>)svg", "s", 1);
  got = collect(*inSpan);
  ASSERT_EQ(got.chunks.size(), 1u);
  EXPECT_EQ(texts(got.chunks[0]), "A| BC|");
}

TEST(TextCollection, DeepNestingIsBounded) {
  std::string svg = R"svg(<svg><text id="t">)svg";
  for (int i = 0; i < 3000; ++i) svg += "<tspan>a";
  for (int i = 0; i < 3000; ++i) svg += "</tspan>";
  svg += "</text></svg>";
  Collected got = collect(svg);
  ASSERT_EQ(got.chunks.size(), 1u);
  EXPECT_EQ(got.chunks[0].runs.size(), static_cast<size_t>(kMaxTreeDepth - 1));
  EXPECT_EQ(got.result.unsupported["nesting"], 1);
}

// Vertical writing modes run the line down from (x, y), centred on x, its
// characters on their sides; text-anchor and dy work along the line, dx
// across it; horizontal modes stay as they are.
TEST(TextElements, VerticalTextRunsDownTheLine) {
  if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present";
  struct Ink {
    int left = 1000, top = 1000, right = -1, bottom = -1;
  };
  auto ink = [](const std::string& text) {
    auto r = render_svg("<svg font-family='Noto Sans' font-size='20'>" + text + "</svg>", 100, 100);
    Ink box;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x)
        if ((r.at(x, y) >> 24) > 128) {
          box.left = std::min(box.left, x);
          box.top = std::min(box.top, y);
          box.right = std::max(box.right, x + 1);
          box.bottom = std::max(box.bottom, y + 1);
        }
    return box;
  };
  for (const char* mode : {"tb", "tb-rl", "vertical-rl", "vertical-lr"}) {
    SCOPED_TRACE(mode);
    const Ink v = ink(std::string("<text x='50' y='10' writing-mode='") + mode + "'>HHHH</text>");
    EXPECT_GT(v.bottom - v.top, 2 * (v.right - v.left));
    EXPECT_NEAR(v.top, 10, 3);
    EXPECT_NEAR((v.left + v.right) / 2.0, 50, 3);
  }
  const Ink h = ink("<text x='10' y='50' writing-mode='lr-tb'>HHHH</text>");
  EXPECT_GT(h.right - h.left, 2 * (h.bottom - h.top));
  const Ink middle = ink("<text x='50' y='50' writing-mode='tb' text-anchor='middle'>HHHH</text>");
  EXPECT_NEAR((middle.top + middle.bottom) / 2.0, 50, 3);
  const Ink moved = ink("<text x='50' y='10' writing-mode='tb'><tspan dx='20' dy='30'>HHHH</tspan></text>");
  EXPECT_NEAR((moved.left + moved.right) / 2.0, 70, 3);
  EXPECT_NEAR(moved.top, 40, 3);
}

// On a path, a span's absolute x is a distance along the path: its text
// goes on from there.
TEST(TextElements, AnAbsoluteXOnAPathIsADistanceAlongIt) {
  if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present";
  auto scene = rtest::make_scene(R"svg(<svg font-family="Noto Sans" font-size="10"><path id="p" d="M 0 50 H 300"/>)svg"
                                 R"svg(<text id="t"><textPath href="#p">A<tspan x="120">B</tspan>C</textPath></text></svg>)svg");
  std::vector<TextPathLaid> paths;
  std::vector<TextChunk> straight;
  ASSERT_TRUE(text_element_path_layout(shared_text_engine(), scene->root(), *find_by_id(scene->root(), "t"), paths,
                                       straight));
  ASSERT_EQ(paths.size(), 1u);
  const std::vector<TextPathGlyph>& g = paths[0].glyphs;
  ASSERT_EQ(g.size(), 3u);
  EXPECT_LT(g[0].x1, 20);
  EXPECT_NEAR(g[1].x0, 120, 1e-6);
  EXPECT_NEAR(g[2].x0, g[1].x1, 1e-6);
}

// So is the text element's own x when its first character lies on the path
// (its y is no distance); after characters of its own it places those.
TEST(TextElements, TheTextsOwnXStartsItsFirstCharacterOnThePath) {
  if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present";
  auto first = [](const std::string& text) {
    auto scene = rtest::make_scene(R"svg(<svg font-family="Noto Sans" font-size="10"><path id="p" d="M 0 50 H 300"/>)svg" +
                                   text + "</svg>");
    std::vector<TextPathLaid> paths;
    std::vector<TextChunk> straight;
    EXPECT_TRUE(text_element_path_layout(shared_text_engine(), scene->root(), *find_by_id(scene->root(), "t"), paths,
                                         straight));
    return paths.size() == 1 && !paths[0].glyphs.empty() ? paths[0].glyphs[0].x0 : -1.0;
  };
  EXPECT_NEAR(first(R"(<text id="t" x="40" y="90"> <textPath href="#p">AB</textPath></text>)"), 40, 1e-6);
  EXPECT_NEAR(first(R"(<text id="t" x="40 70"><textPath href="#p">AB</textPath></text>)"), 40, 1e-6);
  EXPECT_NEAR(first(R"(<text id="t" y="90"><textPath href="#p">AB</textPath></text>)"), 0, 1e-6);
  EXPECT_NEAR(first(R"(<text id="t" x="40">Z<textPath href="#p">AB</textPath></text>)"), 0, 1e-6);
}

TEST(TextElements, RoadsTalliesAndLayers) {
  if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present";
  auto vertical = render_svg(R"svg(<svg font-family="Noto Sans"><text x="5" y="30" writing-mode="tb-rl">T</text></svg>)svg",
                             50, 50);
  EXPECT_EQ(vertical.result.unsupported["text-advanced"], 0);
  EXPECT_EQ(vertical.result.textsDrawn, 1);
  // A textPath to a missing path shows nothing; the text around it is drawn.
  auto missing = render_svg(
      R"svg(<svg font-family="Noto Sans"><text x="5" y="30">A<textPath href="#nope">T</textPath></text></svg>)svg", 50, 50);
  EXPECT_EQ(missing.result.textsDrawn, 1);
  EXPECT_EQ(missing.result.unsupportedCount, 0);
  const char* onPath = R"svg(<svg font-family="Noto Sans"><path id="p" d="M 0 30 L 50 30"/>)svg"
                       R"svg(<text opacity="0.5"><textPath href="#p">Tt</textPath></text></svg>)svg";
  auto half = render_svg(onPath, 50, 50);
  EXPECT_EQ(half.result.textsDrawn, 1);
  EXPECT_EQ(half.result.layersSaved, 1);
  auto scene = rtest::make_scene(onPath);
  SceneRenderer r(scene.get());
  r.wireframe = true;
  EXPECT_EQ(render(r, 50, 50).result.layersSaved, 0);
}

// A textPath names its path by a fragment of this document; a bare name is
// another file's address, so the text on it shows nothing, in the picture
// and in the layout the canvas measures.
TEST(TextElements, ATextPathNamesItsPathByAFragment) {
  if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present";
  for (auto [href, shows] : {std::pair{"#p", true}, std::pair{"p", false}, std::pair{"#", false}}) {
    SCOPED_TRACE(href);
    const std::string svg =
        std::string(R"svg(<svg font-family="Noto Sans" font-size="20"><path id="p" d="M 0 30 L 50 30"/>)svg") +
        R"svg(<text id="t"><textPath href=")svg" + href + R"svg(">Tt</textPath></text></svg>)svg";
    auto r = render_svg(svg, 50, 50);
    int ink = 0;
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 50; ++x) ink += (r.at(x, y) >> 24) > 128;
    EXPECT_EQ(ink > 0, shows);
    auto scene = rtest::make_scene(svg);
    std::vector<TextPathLaid> paths;
    std::vector<TextChunk> straight;
    ASSERT_TRUE(text_element_path_layout(shared_text_engine(), scene->root(), *find_by_id(scene->root(), "t"), paths,
                                         straight));
    EXPECT_EQ(paths.size(), shows ? 1u : 0u);
  }
}

// The text element's own lists address the characters on its paths, counted
// across the element: a dy moves the text on the first path off it, the
// text on the second path after it stays on its own.
TEST(TextElements, TheTextsListsReachTheCharactersOnItsPaths) {
  if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present";
  auto rows = [](const std::string& dy) {
    const std::string svg =
        R"svg(<svg font-family="Noto Sans" font-size="20"><path id="p" d="M 0 30 L 50 30"/>)svg"
        R"svg(<path id="q" d="M 0 80 L 50 80"/><text )svg" +
        dy + R"svg(><textPath href="#p">Tt</textPath><textPath href="#q">Tt</textPath></text></svg>)svg";
    auto r = render_svg(svg, 50, 100);
    // The lowest inked row of each half.
    int low[2] = {-1, -1};
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 50; ++x)
        if ((r.at(x, y) >> 24) > 128) low[y >= 55] = y;
    return std::pair{low[0], low[1]};
  };
  const auto plain = rows("");
  ASSERT_GE(plain.first, 0);
  ASSERT_GE(plain.second, 0);
  const auto shifted = rows(R"(dy="12")");
  EXPECT_NEAR(shifted.first, plain.first + 12, 1);
  EXPECT_EQ(shifted.second, plain.second);
}

// Where a span's dy moved the text stays for the text after the span in a
// text that also holds a path (the H after the span stood on the line).
TEST(TextElements, ASpansDyStaysBesideATextPath) {
  if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present";
  auto r = render_svg(R"svg(<svg font-family="Noto Sans" font-size="20"><path id="p" d="M 150 30 L 200 30"/>)svg"
                      R"svg(<text x="10" y="30"><tspan dy="40">H</tspan>H<textPath href="#p">x</textPath></text></svg>)svg",
                      200, 100);
  int top = -1, right = -1;
  for (int y = 0; y < 100 && top < 0; ++y)
    for (int x = 0; x < 120; ++x)
      if ((r.at(x, y) >> 24) > 128) top = y;
  for (int x = 0; x < 120; ++x)
    for (int y = 0; y < 100; ++y)
      if ((r.at(x, y) >> 24) > 128) right = x;
  EXPECT_GE(top, 50);    // both letters stand on the moved line, 40 below
  EXPECT_GE(right, 30);  // and the second is drawn after the first
}

// A textLength on a text whose characters all lie on its textPath fits them
// along the path as the textPath's own would (it was not read).
TEST(TextElements, TheTextsLengthFitsTheTextOnItsPath) {
  if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present";
  auto rightmost = [](const std::string& text) {
    auto r = render_svg(R"svg(<svg font-family="Noto Sans" font-size="20"><path id="p" d="M 0 30 L 200 30"/>)svg" +
                            text + "</svg>",
                        200, 50);
    int right = -1;
    for (int x = 0; x < 200; ++x)
      for (int y = 0; y < 50; ++y)
        if ((r.at(x, y) >> 24) > 128) right = x;
    return right;
  };
  const int natural = rightmost(R"(<text><textPath href="#p">Tt</textPath></text>)");
  const int own = rightmost(R"(<text><textPath href="#p" textLength="180">Tt</textPath></text>)");
  ASSERT_GT(natural, 0);
  EXPECT_GT(own, 150);
  EXPECT_EQ(rightmost("<text textLength='180'>\n  <textPath href='#p'>Tt</textPath>\n</text>"), own);
  // Characters beside the path keep the text's length off it.
  EXPECT_LT(rightmost("<text textLength='180'><textPath href='#p'>Tt</textPath>!</text>"), own);
}

// Every textPath of a text is laid on its own path, and the text after one
// goes on from where its last glyph ends.
namespace {

// The pixels of [x0, x1) × [y0, y1) more than half covered.
int inked_pixels(rtest::Raster& r, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += (r.at(x, y) >> 24) > 128;
  return n;
}

}  // namespace

TEST(TextElements, EveryTextPathAndTheTextAroundThemAreDrawn) {
  if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present";
  auto r = render_svg(R"svg(<svg font-family="Noto Sans" font-size="20">
      <path id="a" d="M 10 30 L 90 30"/><path id="b" d="M 10 80 L 60 80"/>
      <text x="150" y="130">S<textPath href="#a">MM</textPath><textPath href="#b">MM</textPath>WW</text></svg>)svg",
                      200, 150);
  EXPECT_EQ(r.result.textsDrawn, 4);
  EXPECT_GT(inked_pixels(r, 150, 110, 170, 132), 20);  // before the paths, at the text's position
  EXPECT_GT(inked_pixels(r, 10, 12, 45, 32), 40);      // on the first path
  EXPECT_GT(inked_pixels(r, 10, 62, 45, 82), 40);      // on the second
  EXPECT_GT(inked_pixels(r, 45, 62, 90, 82), 40);      // after it, on the same line
  EXPECT_EQ(inked_pixels(r, 45, 12, 200, 32), 0);
}

// A textPath not displayed, or failing its conditions, draws nothing and
// takes no room: the text after it goes on where the one before it ended.
TEST(TextElements, ATextPathNotDisplayedDrawsNothing) {
  if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present";
  for (const char* hidden : {R"(display="none")", R"(style="display: none")", R"(systemLanguage="x-none")"}) {
    SCOPED_TRACE(hidden);
    auto r = render_svg(std::string(R"svg(<svg font-family="Noto Sans" font-size="20">
      <path id="a" d="M 10 30 L 190 30"/><text x="10" y="130">S<textPath href="#a" )svg") +
                            hidden + R"svg(>MMMM</textPath>W</text></svg>)svg",
                        200, 150);
    EXPECT_EQ(inked_pixels(r, 0, 0, 200, 60), 0);      // nothing on the path
    EXPECT_GT(inked_pixels(r, 10, 110, 45, 132), 40);  // "SW" on the text's line
  }
}

// A paint server in box units paints text on a path over the box of its
// glyphs as laid there: a straight path (a box without height) paints too,
// and the gradient ends where the text does, not where the path does.
TEST(TextElements, PaintServersOnAPathTakeTheGlyphsBox) {
  if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present";
  for (const char* d : {"M 10 60 H 390", "M 10 60 L 390 61"}) {
    SCOPED_TRACE(d);
    auto r = render_svg(std::string(R"svg(<svg font-family="Noto Sans" font-size="40">
      <linearGradient id="g"><stop offset="0" stop-color="#0000ff"/><stop offset="1" stop-color="#00ff00"/>
      </linearGradient><path id="p" d=")svg") +
                            d + R"svg("/><text fill="url(#g)"><textPath href="#p">MMMM</textPath></text></svg>)svg",
                        400, 100);
    int right = -1;
    for (int x = 0; x < 400; ++x)
      if (inked_pixels(r, x, 0, x + 1, 100) > 0) right = x;
    EXPECT_GT(right, 100);
    EXPECT_LT(right, 250);
    if (right < 100) continue;
    // The last glyph is near the gradient's end: more green than blue.
    int green = 0, blue = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = right - 12; x <= right; ++x) {
        const uint32_t c = r.at(x, y);
        if ((c >> 24) < 200) continue;
        green += (c >> 8) & 0xFF;
        blue += c & 0xFF;
      }
    EXPECT_GT(green, 3 * blue);
  }
}

// Decoration lines follow the path, piece by piece under each glyph, and
// come out among the outlines.
TEST(TextElements, DecorationsOnAPath) {
  if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present";
  auto svg = [](const char* decoration) {
    return std::string(R"svg(<svg font-family="Noto Sans" font-size="20"><path id="p" d="M 10 60 L 60 10"/>)svg"
                       R"svg(<text id="t" text-decoration=")svg") +
           decoration + R"svg("><textPath href="#p">__ __</textPath></text></svg>)svg";
  };
  auto plain = render_svg(svg("none"), 80, 80), under = render_svg(svg("line-through"), 80, 80);
  // A line runs along the diagonal, above the underscores and across the
  // gap between them.
  int plainInk = 0, ink = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 80; ++x) {
      plainInk += int(plain.at(x, y) >> 24);
      ink += int(under.at(x, y) >> 24);
    }
  EXPECT_GT(ink, plainInk + 255 * 30);
  EXPECT_EQ(plain.at(25, 35) >> 24, 0u);
  EXPECT_GT(under.at(25, 35) >> 24, 0u);
  auto scene = rtest::make_scene(svg("underline"));
  auto plainScene = rtest::make_scene(svg("none"));
  EXPECT_GT(text_outline_pieces(scene->root(), *find_by_id(scene->root(), "t")).size(),
            text_outline_pieces(plainScene->root(), *find_by_id(plainScene->root(), "t")).size());
}

TEST(TextElements, PlainTextIsCachedGradientTextIsNot) {
  if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present";
  auto scene = rtest::make_scene(R"svg(<svg font-family="Noto Sans" font-size="20">
      <linearGradient id="g"><stop offset="0" stop-color="red"/><stop offset="1" stop-color="blue"/></linearGradient>
      <text id="plain" x="0" y="20">Plain</text><text id="grad" x="0" y="50" fill="url(#g)">Fill</text></svg>)svg");
  SceneRenderer r(scene.get());
  auto first = render(r, 100, 60);
  EXPECT_EQ(first.result.textsDrawn, 2);
  EXPECT_EQ(first.result.gradientPaints, 1);
  ASSERT_EQ(r.textCache->size(), 1u);
  EXPECT_EQ(r.textCache->begin()->first, find_by_id(scene->root(), "plain")->nid);
  auto cached = r.textCache->begin()->second.chunks;
  auto second = render(r, 100, 60);
  EXPECT_EQ(r.textCache->begin()->second.chunks.get(), cached.get());
  // The gradient spans the text's own box: red on the left, blue on the right.
  std::vector<uint32_t> opaque;
  for (int x = 0; x < 100; ++x)
    for (int y = 30; y < 55; ++y)
      if ((second.at(x, y) >> 24) >= 200) {
        opaque.push_back(second.at(x, y));
        break;
      }
  ASSERT_GT(opaque.size(), 5u);
  EXPECT_GT((opaque.front() >> 16) & 255, opaque.front() & 255);
  EXPECT_GT(opaque.back() & 255, (opaque.back() >> 16) & 255);
}

// One text drawn by several "use" elements takes each one's inherited and
// context paints (chunks collected for one instance are not another's).
TEST(TextElements, InstancesOfOneTextTakeEachUsesPaints) {
  if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present";
  auto scene = rtest::make_scene(R"svg(<svg font-family="Noto Sans" font-size="20">
      <defs><text id="t" x="0" y="18">HHH</text>
        <text id="c" x="0" y="18" fill="context-stroke">HHH</text></defs>
      <use href="#t" fill="#00ff00"/><use href="#t" y="20" fill="#0000ff"/>
      <use href="#c" y="40" stroke="#ff0000" stroke-width="0"/>
      <text x="0" y="78" fill="context-fill">HHH</text></svg>)svg");
  SceneRenderer r(scene.get());
  for (int pass = 0; pass < 2; ++pass) {
    auto res = render(r, 60, 80);
    // The opaque colour of a band, or 0 when nothing opaque is drawn there.
    auto band = [&](int y0) {
      for (int y = y0; y < y0 + 20; ++y)
        for (int x = 0; x < 60; ++x)
          if ((res.at(x, y) >> 24) == 255) return res.at(x, y);
      return 0u;
    };
    EXPECT_EQ(band(0), 0xFF00FF00u) << pass;
    EXPECT_EQ(band(20), 0xFF0000FFu) << pass;
    EXPECT_EQ(band(40), 0xFFFF0000u) << pass;
    EXPECT_EQ(band(60), 0u) << pass;  // no context element: no paint
  }
}

TEST(TextElements, OutlinePieces) {
  if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present";
  auto scene = rtest::make_scene(R"svg(<svg font-family="Noto Sans" font-size="20">
      <path id="flat" d="M 5 5"/><path id="line" d="M 0 30 L 90 30"/>
      <text id="t" x="0" y="20">A<tspan>B</tspan></text>
      <text id="hidden" visibility="hidden">A</text>
      <text id="shifted" x="0" y="20" baseline-shift="super">A</text>
      <text id="zero"><textPath href="#flat">A</textPath></text>
      <text id="onpath"><textPath href="#line">AB</textPath></text>
      <text id="mixed">C<textPath href="#line">A</textPath><textPath href="#none">X</textPath>)svg"
                                 R"svg(<tspan>D</tspan><textPath href="#line">B</textPath></text></svg>)svg");
  const Node& doc = scene->root();
  std::vector<OutlinePiece> pieces = text_outline_pieces(doc, *find_by_id(doc, "t"));
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].source, &find_by_id(doc, "t")->children[0]);
  EXPECT_EQ(pieces[1].source, &find_by_id(doc, "t")->children[1].children[0]);
  EXPECT_EQ(pieces[0].d.substr(0, 2), "M ");
  EXPECT_TRUE(pieces[0].fill.empty());
  EXPECT_TRUE(text_outline_pieces(doc, *find_by_id(doc, "hidden")).empty());
  EXPECT_TRUE(text_outline_pieces(doc, *find_by_id(doc, "zero")).empty());
  EXPECT_EQ(text_outline_pieces(doc, *find_by_id(doc, "onpath")).size(), 2u);
  EXPECT_TRUE(text_outline_pieces(doc, *find_by_id(doc, "line")).empty());
  // A baseline shift on the text element itself moves nothing.
  EXPECT_EQ(text_outline_pieces(doc, *find_by_id(doc, "shifted"))[0].d, pieces[0].d);
  // Around and between paths, each piece keeps its source; a textPath to no
  // path gives none.
  const Node& mixed = *find_by_id(doc, "mixed");
  std::vector<OutlinePiece> all = text_outline_pieces(doc, mixed);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].source, &mixed.children[0]);
  EXPECT_EQ(all[1].source, &mixed.children[1].children[0]);
  EXPECT_EQ(all[2].source, &mixed.children[3].children[0]);
  EXPECT_EQ(all[3].source, &mixed.children[4].children[0]);
}

// With no font installed, text draws nothing and is reported. Run in a
// child process: fontconfig reads its configuration once per process.
namespace {

// The columns holding ink of the given colour (alpha over 128 and the
// channel test), as first and last column; -1 when none.
std::pair<int, int> ink_columns(rtest::Raster& r, int w, int h, bool (*match)(uint32_t)) {
  int first = -1, last = -1;
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y) {
      const uint32_t c = r.at(x, y);
      if ((c >> 24) > 128 && match(c)) {
        if (first < 0) first = x;
        last = x;
        break;
      }
    }
  return {first, last};
}

bool is_dark(uint32_t c) { return ((c >> 16) & 0xFF) < 80 && (c & 0xFF) < 80; }
bool is_red(uint32_t c) { return ((c >> 16) & 0xFF) > 150 && ((c >> 8) & 0xFF) < 80; }

}  // namespace

// Spans of one font shape as one text: kerning across their boundary (the
// span's V tucks under the A as in one run), and right-to-left words split
// over spans read in their visual order (the later span's letters to the left).
TEST(TextShaping, SpansOfOneFontShapeAsOneText) {
  if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present";
  auto one = render_svg(R"svg(<svg><text x="5" y="40" font-family="Noto Sans" font-size="40">AVA</text></svg>)svg",
                        120, 50);
  auto spans = render_svg(R"svg(<svg><text x="5" y="40" font-family="Noto Sans" font-size="40">A<tspan
    fill="black">V</tspan>A</text></svg>)svg", 120, 50);
  EXPECT_EQ(ink_columns(one, 120, 50, is_dark), ink_columns(spans, 120, 50, is_dark));
  // A span of another weight keeps its own font: shaped apart.
  auto bold = render_svg(R"svg(<svg><text x="5" y="40" font-family="Noto Sans" font-size="40">A<tspan
    font-weight="bold">V</tspan>A</text></svg>)svg", 120, 50);
  EXPECT_NE(ink_columns(one, 120, 50, is_dark).second, ink_columns(bold, 120, 50, is_dark).second);
  auto rtl = render_svg(R"svg(<svg><text x="5" y="40" font-family="Noto Sans" font-size="30">&#x5e9;&#x5dc;<tspan
    fill="red">&#x5d5;&#x5dd;</tspan></text></svg>)svg", 120, 50);
  const auto black = ink_columns(rtl, 120, 50, is_dark), red = ink_columns(rtl, 120, 50, is_red);
  ASSERT_GE(black.first, 0);
  ASSERT_GE(red.first, 0);
  EXPECT_LT(red.second, black.first);
}

// Visibility is inherited, and a span may set it back: a span made visible
// inside a hidden text is drawn where it stands, after the hidden letters'
// place; a text hidden throughout draws nothing.
TEST(TextVisibility, AVisibleSpanOfAHiddenTextIsDrawnInItsPlace) {
  if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present";
  auto shown = render_svg(R"svg(<svg><text x="5" y="40" font-family="Noto Sans" font-size="30">HHH<tspan
    fill="red">HH</tspan></text></svg>)svg", 160, 50);
  auto hidden = render_svg(R"svg(<svg><text x="5" y="40" font-family="Noto Sans" font-size="30" visibility="hidden">HHH<tspan
    fill="red" visibility="visible">HH</tspan></text></svg>)svg", 160, 50);
  const auto red = ink_columns(shown, 160, 50, is_red);
  ASSERT_GE(red.first, 40);
  EXPECT_EQ(ink_columns(hidden, 160, 50, is_red), red);
  EXPECT_EQ(ink_columns(hidden, 160, 50, is_dark).first, -1);
  auto none = render_svg(R"svg(<svg><text x="5" y="40" font-family="Noto Sans" font-size="30" visibility="hidden">HHH<tspan
    fill="red" visibility="inherit">HH</tspan></text></svg>)svg", 160, 50);
  EXPECT_EQ(ink_columns(none, 160, 50, is_red).first, -1);
}

// A text whose character data stands in two neighbouring text nodes draws
// as the same text in one node, pixel for pixel: the strokes and the glyph
// coverage of letters on either side of the split meet as in one run.
TEST(TextElements, NeighbouringTextNodesDrawAsOne) {
  if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present";
  struct Case {
    const char* svg;
    const char* id;
    size_t at;
  } cases[] = {
      {R"svg(<svg><text id="t" x="2" y="14" font-family="Noto Sans" font-size="13" fill="green" stroke="blue")svg"
       R"svg( stroke-width="1.5">TextText</text></svg>)svg", "t", 4},
      {R"svg(<svg><text id="t" x="2" y="14" font-family="Noto Sans" font-size="9" fill="none" stroke="black")svg"
       R"svg(>AVAWAV</text></svg>)svg", "t", 3},
      {R"svg(<svg><text id="t" x="2" y="14" font-family="Noto Sans" font-size="11">a<tspan id="s" fill="red")svg"
       R"svg( stroke="black" stroke-dasharray="1 1" baseline-shift="2">TT TT</tspan>b</text></svg>)svg", "s", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.svg);
    auto whole = rtest::make_scene(c.svg);
    auto split = with_split_text(c.svg, c.id, c.at);
    SceneRenderer wr(whole.get()), sr(split.get());
    auto one = render(wr, 80, 20), two = render(sr, 80, 20);
    int inked = 0, differ = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 80; ++x) {
        inked += (one.at(x, y) >> 24) != 0;
        differ += one.at(x, y) != two.at(x, y);
      }
    EXPECT_GT(inked, 20);
    EXPECT_EQ(differ, 0);
  }
}

// A clip path, a mask and a filter hold for the whole text, straight or on a
// path, with the text's box as their bounding box.
TEST(TextEffects, ClipPathMaskAndFilterHoldForTheText) {
  if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present";
  const std::string defs = R"svg(<svg><defs>
    <clipPath id="left"><rect width="50" height="60"/></clipPath>
    <clipPath id="half" clipPathUnits="objectBoundingBox"><rect width="0.5" height="1"/></clipPath>
    <mask id="m" maskUnits="userSpaceOnUse" x="0" y="0" width="120" height="60"><rect width="50" height="60"
      fill="white"/></mask>
    <filter id="flood" x="0" y="0" width="1" height="1"><feFlood flood-color="red"/></filter>
    <path id="p" d="M 10 45 L 115 45"/></defs>)svg";
  auto straight = [&](const std::string& attrs, const std::string& more = "") {
    return render_svg(defs + more + R"svg(<text x="10" y="45" font-family="Noto Sans" font-size="24" )svg" + attrs +
                          ">HHHHH</text></svg>", 120, 60);
  };
  auto on_path = [&](const std::string& attrs, const std::string& more = "") {
    return render_svg(defs + more + R"svg(<text font-family="Noto Sans" font-size="24" )svg" + attrs +
                          R"svg(><textPath href="#p">HHHHH</textPath></text></svg>)svg", 120, 60);
  };
  auto whole = straight("");
  const auto ink = ink_columns(whole, 120, 60, is_dark);
  ASSERT_GT(ink.second, 80);
  for (const char* attrs : {R"x(clip-path="url(#left)")x", R"x(style="mask:url(#m)")x"}) {
    auto cut = straight(attrs);
    EXPECT_EQ(ink_columns(cut, 120, 60, is_dark), std::make_pair(ink.first, 49)) << attrs;
  }
  // A flood over the filter region 0 0 1 1 fills the text's box: it starts at
  // the text's x, spans its glyphs and nothing below the line.
  auto flooded = straight(R"x(filter="url(#flood)")x");
  const auto box = ink_columns(flooded, 120, 60, is_red);
  EXPECT_EQ(box.first, 10);
  EXPECT_GE(box.second, ink.second);
  EXPECT_LE(box.second, ink.second + 5);
  EXPECT_TRUE(is_red(flooded.at(20, 20)));
  EXPECT_EQ(flooded.at(20, 58), 0u);
  // A clip path in bounding-box units takes that box, on a path as well: half
  // of it cuts where a clip at the box's middle in user units does.
  auto same_cut = [&](auto&& draw) {
    auto flood = draw(R"x(filter="url(#flood)")x", "");
    const auto b = ink_columns(flood, 120, 60, is_red);
    ASSERT_GE(b.first, 0);
    const std::string middle = std::to_string((b.first + b.second + 1) / 2.0);
    auto half = draw(R"x(clip-path="url(#half)")x", "");
    auto user = draw(R"x(clip-path="url(#u)")x", "<clipPath id=\"u\"><rect width=\"" + middle + "\" height=\"60\"/></clipPath>");
    const auto h = ink_columns(half, 120, 60, is_dark), u = ink_columns(user, 120, 60, is_dark);
    EXPECT_GT(h.second, 0);
    EXPECT_NEAR(h.second, u.second, 1);
    EXPECT_LT(h.second, ink_columns(flood, 120, 60, is_red).second - 20);
  };
  same_cut(straight);
  same_cut(on_path);
  // A group holding only text (through a nested group, a hidden one
  // included) or only a picture has the box of what it holds for its
  // effects: a filter in the default bounding-box region and a clip path in
  // its units keep the text instead of losing it to an empty box.
  const auto grouped = [&](const std::string& groupAttrs, const std::string& content) {
    return render_svg(defs + "<g " + groupAttrs + R"svg( font-family="Noto Sans" font-size="24"><g>)svg" + content +
                          "</g></g></svg>",
                      120, 60);
  };
  const std::string text = R"svg(<text x="10" y="45">HHHHH</text>)svg";
  auto plainGroup = grouped("", text), floodGroup = grouped(R"x(filter="url(#flood)")x", text),
       halfGroup = grouped(R"x(clip-path="url(#half)")x", text),
       hiddenGroup = grouped(R"x(clip-path="url(#half)")x",
                             text + R"svg(<text x="10" y="45" visibility="hidden">HHHHHHHHHHHH</text>)svg");
  EXPECT_EQ(ink_columns(plainGroup, 120, 60, is_dark), ink);
  EXPECT_GT(ink_columns(floodGroup, 120, 60, is_red).second, 80);
  const auto half = ink_columns(halfGroup, 120, 60, is_dark);
  EXPECT_EQ(half.first, ink.first);
  EXPECT_NEAR(half.second, (ink.first + ink.second) / 2, 3);
  // The hidden text widens the box.
  EXPECT_GT(ink_columns(hiddenGroup, 120, 60, is_dark).second, half.second + 10);
  auto picture = render_svg(defs + R"svg(<g filter="url(#flood)"><image x="20" y="10" width="30" height="20"
      href="data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAYAAACp8Z5+AAAAHUlEQVR4nGP4z8DwH4QZFkAxhgCUDwQMDSCMIQAACMIgZQn9nKgAAAAASUVORK5CYII="/></g></svg>)svg",
                            120, 60);
  EXPECT_TRUE(is_red(picture.at(35, 20)));
  EXPECT_EQ(picture.at(55, 20), 0u);
}

// Text stretched by its scales shows as the same text under a transform
// that stretches it about its anchor point: a gradient in bounding-box units
// keeps its stops on the stretched glyphs, and a clip path and a mask in
// those units, a filter region and a group's filter take the stretched box.
TEST(TextEffects, ScaledTextIsBoxedAsShown) {
  if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present";
  const std::string defs = R"svg(<svg><defs>
    <linearGradient id="h"><stop offset="0" stop-color="red"/><stop offset="0.5" stop-color="red"/>
      <stop offset="0.5" stop-color="blue"/><stop offset="1" stop-color="blue"/></linearGradient>
    <linearGradient id="v" x2="0" y2="1"><stop offset="0" stop-color="red"/><stop offset="0.5" stop-color="red"/>
      <stop offset="0.5" stop-color="blue"/><stop offset="1" stop-color="blue"/></linearGradient>
    <clipPath id="half" clipPathUnits="objectBoundingBox"><rect width="0.5" height="0.6"/></clipPath>
    <mask id="m" maskContentUnits="objectBoundingBox"><rect width="0.5" height="0.6" fill="white"/></mask>
    <filter id="flood" x="0" y="0" width="1" height="1"><feFlood flood-color="red"/></filter></defs>)svg";
  struct Scale {
    const char* attrs;      // on the text
    const char* transform;  // the same stretch about the anchor point
    const char* at;         // x, y and anchor
  } scales[] = {
      {R"x(data-vxm-hscale="200")x", "translate(10 60) scale(2 1) translate(-10 -60)", R"x(x="10" y="60")x"},
      {R"x(data-vxm-vscale="150")x", "translate(10 60) scale(1 1.5) translate(-10 -60)", R"x(x="10" y="60")x"},
      {R"x(data-vxm-hscale="50" data-vxm-vscale="120")x", "translate(230 60) scale(0.5 1.2) translate(-230 -60)",
       R"x(x="230" y="60" text-anchor="end")x"},
  };
  const char* effects[] = {R"x(fill="url(#h)")x", R"x(fill="url(#v)")x", R"x(clip-path="url(#half)")x",
                           R"x(mask="url(#m)")x", R"x(filter="url(#flood)")x", "group"};
  auto draw = [&](const Scale& sc, const std::string& effect, bool stretched) {
    const bool group = effect == "group";
    const std::string text = std::string(R"svg(<text font-family="Noto Sans" font-size="24" )svg") + sc.at + " " +
                             (group ? "" : effect) + " " +
                             (stretched ? std::string(sc.attrs) : std::string("transform=\"") + sc.transform + "\"") +
                             ">HHHHH</text>";
    return render_svg(defs + (group ? R"svg(<g filter="url(#flood)">)svg" + text + "</g>" : text) + "</svg>", 240,
                      100);
  };
  auto blue = [](uint32_t c) { return (c & 0xFF) > 150 && ((c >> 16) & 0xFF) < 80; };
  auto any = [](uint32_t) { return true; };
  // First and last column, then first and last row, of the matching ink.
  auto extent = [](rtest::Raster& r, bool (*match)(uint32_t)) {
    std::array<int, 4> e{-1, -1, -1, -1};
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 240; ++x) {
        const uint32_t c = r.at(x, y);
        if ((c >> 24) <= 128 || !match(c)) continue;
        e[0] = e[0] < 0 ? x : std::min(e[0], x);
        e[1] = std::max(e[1], x);
        e[2] = e[2] < 0 ? y : e[2];
        e[3] = y;
      }
    return e;
  };
  for (const Scale& sc : scales)
    for (const char* effect : effects) {
      SCOPED_TRACE(std::string(sc.attrs) + " " + effect);
      auto shown = draw(sc, effect, true), expected = draw(sc, effect, false);
      for (bool (*match)(uint32_t) : {+any, +is_red, +blue}) {
        const std::array<int, 4> a = extent(shown, match), b = extent(expected, match);
        for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(a[k], b[k], 1) << k;
      }
    }
}

// A gradient in the user space of the text stays there when the characters
// are turned: by a rotate, standing upright or lying on their side down a
// vertical line, and on the decoration of a text on a path. Red before
// x (or y) 100, blue after it.
TEST(TextEffects, AGradientStaysInTheTextsSpaceUnderTurnedCharacters) {
  if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present";
  const std::string defs = R"svg(<svg font-family="Noto Sans" font-size="36"><defs>
    <linearGradient id="h" gradientUnits="userSpaceOnUse" x1="0" x2="200"><stop offset="0.5" stop-color="red"/>
      <stop offset="0.5" stop-color="blue"/></linearGradient>
    <linearGradient id="v" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="0" y2="200">
      <stop offset="0.5" stop-color="red"/><stop offset="0.5" stop-color="blue"/></linearGradient>
    <path id="p" d="M 10 150 L 190 150"/></defs>)svg";
  auto blue = [](uint32_t c) { return (c & 0xFF) > 150 && ((c >> 16) & 0xFF) < 80; };
  struct Case {
    const char* text;
    bool acrossY;  // the colours part at y 100, else at x 100
  } cases[] = {
      {"<text x='10' y='60' rotate='8' fill='url(#h)'>HHHHHHH</text>", false},
      {"<text x='40' y='10' writing-mode='tb' fill='url(#v)'>HHHHHHH</text>", true},
      {"<text x='60' y='10' writing-mode='tb' style='text-orientation:upright' fill='url(#v)'>HHHHHH</text>", true},
      // Only the underline of "....": its dots show nothing of either colour.
      {"<text fill='url(#h)' text-decoration='underline' font-size='90'><textPath href='#p'>....</textPath></text>",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = render_svg(defs + c.text + "</svg>", 200, 200);
    int wrong = 0, right = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 200; ++x) {
        const uint32_t px = r.at(x, y);
        const int at = c.acrossY ? y : x;
        if ((px >> 24) < 250 || std::abs(at - 100) < 3) continue;
        const bool red = is_red(px), isBlue = blue(px);
        if (!red && !isBlue) continue;
        ++(at < 100 ? (red ? right : wrong) : (isBlue ? right : wrong));
      }
    EXPECT_GT(right, 200);
    EXPECT_EQ(wrong, 0);
  }
}

// Letter spacing is not added after the letters of a cursive script, so
// Arabic words stay joined; after a space it is.
TEST(TextShaping, NoLetterSpacingAfterCursiveLetters) {
  if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present";
  const char* word = "&#x628;&#x639;&#x636;";
  auto plain = render_svg(std::string(R"svg(<svg><text x="5" y="40" font-family="Amiri" font-size="30">)svg") + word +
                              "</text></svg>", 150, 50);
  auto spaced = render_svg(std::string(R"svg(<svg><text x="5" y="40" font-family="Amiri" font-size="30"
    letter-spacing="10">)svg") + word + "</text></svg>", 150, 50);
  const auto a = ink_columns(plain, 150, 50, is_dark), b = ink_columns(spaced, 150, 50, is_dark);
  ASSERT_GE(a.first, 0);
  EXPECT_NEAR(b.second - b.first, a.second - a.first, 1);
  auto two = render_svg(std::string(R"svg(<svg><text x="5" y="40" font-family="Amiri" font-size="30">)svg") + word +
                            " " + word + "</text></svg>", 150, 50);
  auto twoSpaced = render_svg(std::string(R"svg(<svg><text x="5" y="40" font-family="Amiri" font-size="30"
    letter-spacing="10">)svg") + word + " " + word + "</text></svg>", 150, 50);
  const auto c = ink_columns(two, 150, 50, is_dark), d = ink_columns(twoSpaced, 150, 50, is_dark);
  EXPECT_NEAR(d.second - d.first, c.second - c.first + 10, 1);  // once, after the space
}

// Letter spacing parts the letters an optional ligature would join (ffi
// in a serif face sets as three glyphs), while words of a script whose
// letters join, which take no spacing, keep their ligatures.
TEST(TextShaping, LetterSpacingPartsOptionalLigatures) {
  if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present";
  TextEngine& engine = shared_text_engine();
  auto glyphs = [&](const char* family, const std::string& text, double spacing) {
    TextRun run;
    run.text = text;
    run.font.familyList = family;
    run.font.size = 30;
    run.letterSpacing = spacing;
    return layout_run(engine, run, text, 0).glyphs.size();
  };
  ASSERT_LT(glyphs("Noto Serif", "ffi", 0), 3u) << "the serif face joins ffi";
  EXPECT_EQ(glyphs("Noto Serif", "ffi", 5), 3u);
  EXPECT_EQ(glyphs("Noto Serif", "ffi", -1), 3u);
  const std::string arabic = "\u0627\u0644\u0644\u0647 \u0645\u062D\u0645\u062F";
  EXPECT_EQ(glyphs("Amiri", arabic, 5), glyphs("Amiri", arabic, 0));
}

// The font-variant shorthand's other variants turn the font's OpenType
// features on and off: oldstyle and tabular figures, a slashed zero,
// ligatures taken away; a span inherits them, its own shorthand sets them
// all again, and a value with a word the shorthand lacks is void (the
// inherited features stay). The capitals' own property and the font
// shorthand leave none of them.
TEST(TextShaping, FontVariantsTurnTheFontsFeatures) {
  if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present";
  TextEngine& engine = shared_text_engine();
  // The glyph ids, in order, of a serif text with the attributes and content.
  auto ids = [&](const std::string& attrs, const std::string& content) {
    Collected got = collect("<svg><text id='t' font-family='Noto Serif' font-size='30' " + attrs + ">" + content +
                            "</text></svg>");
    std::vector<uint16_t> out;
    if (got.chunks.size() != 1) {
      ADD_FAILURE() << attrs << content;
      return out;
    }
    const std::vector<std::string> t = chunk_texts(got.chunks[0]);
    for (const LaidRun& r : layout_chunk(engine, got.chunks[0], t, 0))
      for (const LaidGlyph& g : r.glyphs) out.push_back(g.glyph);
    return out;
  };
  const std::vector<uint16_t> plain = ids("", "ffi 0");
  ASSERT_EQ(plain.size(), 3u) << "the serif face joins ffi";
  EXPECT_EQ(ids("font-variant='no-common-ligatures'", "ffi 0").size(), 5u);
  const std::vector<uint16_t> oldstyle = ids("font-variant='oldstyle-nums'", "ffi 0");
  ASSERT_EQ(oldstyle.size(), 3u);
  EXPECT_EQ(oldstyle.front(), plain.front());
  EXPECT_NE(oldstyle.back(), plain.back());
  EXPECT_NE(ids("font-variant='slashed-zero'", "0"), ids("", "0"));
  EXPECT_EQ(ids("style='font-variant: small-caps oldstyle-nums'", "0"), ids("font-variant='oldstyle-nums'", "0"));

  const std::vector<uint16_t> old0 = ids("font-variant='oldstyle-nums'", "0"), plain0 = ids("", "0");
  ASSERT_NE(old0, plain0);
  struct Case {
    const char* attrs;
    const char* content;
    bool oldstyle;  // the figure takes the oldstyle form
  } cases[] = {
      {"font-variant='oldstyle-nums'", "<tspan>0</tspan>", true},
      {"font-variant='oldstyle-nums'", "<tspan font-variant='normal'>0</tspan>", false},
      {"font-variant='oldstyle-nums'", "<tspan font-variant='oldstyle-nums bogus'>0</tspan>", true},
      {"font-variant='oldstyle-nums'", "<tspan style='font-variant-caps: normal'>0</tspan>", true},
      {"font-variant='oldstyle-nums' style='font: 30px Noto Serif'", "0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.attrs) + c.content);
    EXPECT_EQ(ids(c.attrs, c.content), c.oldstyle ? old0 : plain0);
  }
}

// font-variant-caps takes one of its keywords alone: a second word or one
// of the shorthand's other variants voids the declaration, leaving the
// capitals inherited.
TEST(TextCollection, TheCapitalsPropertyTakesOneKeyword) {
  struct Case {
    const char* style;
    bool small, all;
  } cases[] = {
      {"font-variant-caps: small-caps", true, false},
      {"font-variant-caps: all-petite-caps", true, true},
      {"font-variant-caps: small-caps slashed-zero", false, false},
      {"font-variant-caps: all-small-caps all-small-caps", false, false},
      {"font-variant-caps: oldstyle-nums", false, false},
      {"font-variant: small-caps slashed-zero", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    Collected got = collect(std::string("<svg><text id='t' x='0' y='20'><tspan style='") + c.style +
                            "'>a</tspan></text></svg>");
    ASSERT_EQ(got.chunks.size(), 1u);
    ASSERT_EQ(got.chunks[0].runs.size(), 1u);
    EXPECT_EQ(got.chunks[0].runs[0].smallCaps, c.small);
    EXPECT_EQ(got.chunks[0].runs[0].allSmallCaps, c.all);
  }
  Collected kept = collect("<svg><text id='t' x='0' y='20' style='font-variant-caps: small-caps'>"
                           "<tspan style='font-variant-caps: all-small-caps bogus'>a</tspan></text></svg>");
  ASSERT_EQ(kept.chunks.size(), 1u);
  EXPECT_TRUE(kept.chunks[0].runs.back().smallCaps);
  EXPECT_FALSE(kept.chunks[0].runs.back().allSmallCaps);
}

// A rotate turns each character with its marks about the character's own
// origin: one turned character draws as the unturned one under a rotation
// about its start, in the picture and in Create Outlines; and upright
// characters of a vertical line keep their marks on them.
TEST(TextShaping, MarksTurnAndStandWithTheirBase) {
  if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present";
  const std::string head = R"svg(<svg font-family="Noto Sans" font-size="40">)svg";
  const std::string mark = "q&#x308;";  // no precomposed form: the mark is a glyph of its own
  auto turned = render_svg(head + "<text x='40' y='60' rotate='90'>" + mark + "</text></svg>", 120, 120);
  auto rotated =
      render_svg(head + "<g transform='rotate(90 40 60)'><text x='40' y='60'>" + mark + "</text></g></svg>", 120, 120);
  int differ = 0, inked = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 120; ++x) {
      const int a = static_cast<int>(turned.at(x, y) >> 24), b = static_cast<int>(rotated.at(x, y) >> 24);
      inked += a > 128;
      differ += std::abs(a - b) > 96;
    }
  ASSERT_GT(inked, 100);
  EXPECT_LE(differ, 4);

  // The outline's points lie where the unturned outline's turn to.
  auto scene = rtest::make_scene(head + "<text id='t' x='40' y='60' rotate='90'>" + mark +
                                 "</text><text id='u' x='40' y='60'>" + mark + "</text></svg>");
  auto box = [&](const char* id, bool turn) {
    std::array<double, 4> b{1e9, 1e9, -1e9, -1e9};
    for (const OutlinePiece& p : text_outline_pieces(scene->root(), *find_by_id(scene->root(), id))) {
      std::vector<double> v;
      for (const char* s = p.d.c_str(); *s;) {
        char* end = nullptr;
        const double d = std::strtod(s, &end);
        if (end == s) ++s;
        else v.push_back(d), s = end;
      }
      for (size_t i = 0; i + 1 < v.size(); i += 2) {
        const double x = turn ? 40 - (v[i + 1] - 60) : v[i], y = turn ? 60 + (v[i] - 40) : v[i + 1];
        b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
      }
    }
    return b;
  };
  const auto t = box("t", false), u = box("u", true);
  ASSERT_LT(t[0], t[2]);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(t[static_cast<size_t>(i)], u[static_cast<size_t>(i)], 0.05) << i;

  // Upright in a vertical line: the marked q spans the columns the bare q
  // does (the mark stands over it, not beside it).
  auto upright = [&](const std::string& text) {
    auto r = render_svg(head + "<text x='60' y='10' writing-mode='tb' style='text-orientation:upright'>" + text +
                            "</text></svg>", 120, 120);
    return ink_columns(r, 120, 120, is_dark);
  };
  const auto bare = upright("q"), marked = upright(mark);
  ASSERT_GE(bare.first, 0);
  EXPECT_GE(marked.first, bare.first - 1);
  EXPECT_LE(marked.second, bare.second + 1);
}

// White space collapses across the end of a text on a path: the space
// before the text after it stays.
TEST(TextElements, WhiteSpaceCollapsesAcrossTextOnAPath) {
  if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present";
  auto joined = render_svg(R"svg(<svg><path id="p" d="M0 40 H200"/><text font-family="Noto Sans" font-size="20"><textPath
    href="#p">ab</textPath>cd</text></svg>)svg", 200, 50);
  auto spaced = render_svg(R"svg(<svg><path id="p" d="M0 40 H200"/><text font-family="Noto Sans" font-size="20"><textPath
    href="#p">ab </textPath>  cd</text></svg>)svg", 200, 50);
  const auto j = ink_columns(joined, 200, 50, is_dark), s = ink_columns(spaced, 200, 50, is_dark);
  ASSERT_GE(j.first, 0);
  EXPECT_EQ(j.first, s.first);
  EXPECT_GT(s.second, j.second + 3);  // one space wide, not two, not none
  EXPECT_LT(s.second, j.second + 10);
}

TEST(TextElementsWithoutFonts, DrawNothingAndReportText) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(
      {
        ttest::use_no_fonts();
        auto out = render_svg(R"svg(<svg><text x="2" y="10" font-size="10">Hello</text></svg>)svg", 20, 20);
        bool blank = true;
        for (int y = 0; y < 20; ++y)
          for (int x = 0; x < 20; ++x) blank = blank && out.at(x, y) == 0;
        std::exit(blank && out.result.unsupported["text"] == 1 && out.result.textsDrawn == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

namespace {

class TextGolden : public testing::TestWithParam<const char*> {};

}  // namespace

// Anchors and tspans with their own fill; decorations, spacing, small
// capitals, baseline shift and strokes; text on paths (start offset, flip,
// end offset, hanging baseline); a gradient over the text's own box and
// group opacity.
TEST_P(TextGolden, MatchesImage) {
  if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present";
  rtest::expect_golden(GetParam());
}

INSTANTIATE_TEST_SUITE_P(SceneRender, TextGolden,
                         testing::Values("text_anchors", "text_styles", "text_path", "text_paint"));

// Generic families, inherit down spans, weights between the named ones,
// kerning across spans of one font; opacity on the root and links inside
// text. unseen_structure.png is the picture rsvg-convert draws under the
// corpus fonts; unseen_text.png is ours, checked against rsvg-convert's,
// which places every glyph alike but rasterises them hinted.
INSTANTIATE_TEST_SUITE_P(Unseen, TextGolden, testing::Values("unseen_text", "unseen_structure"));

// The shared text tests of the SVG corpus: the pass count must not drop
// below what the text engine reached. Tests that use constructs the renderer
// leaves out (position lists, dx, dy, rotate, textLength, tref, vertical
// writing, baseline alignment of straight text) stay failing by design.
// Glyphs on a path stand where the suite's drawings put them, not only
// within its threshold: each file leaves at most a tenth of the pixels the
// threshold allows unexplained. Under a large scale (tiny coordinates) the
// places are as fine as the scale makes them.
TEST(TextCorpus, GlyphsOnAPathStandWhereTheReferencesPutThem) {
  const std::string corpusDir = std::string(VXM_SHARED_DIR) + "/corpora/resvg-tests";
  if (!std::filesystem::exists(corpusDir + "/tests/text/textPath") || !have_fonts())
    GTEST_SKIP() << "corpus not present";
  for (const char* id : {"simple-case", "two-paths", "dy-with-tiny-coordinates", "startOffset=10percent",
                         "with-underline", "path-with-ClosePath"}) {
    const std::string base = corpusDir + "/tests/text/textPath/" + id;
    std::vector<uint32_t> ref;
    int w = 0, h = 0;
    ASSERT_TRUE(corpus::decode_png(base + ".png", ref, w, h)) << id;
    corpus::Rendered r = corpus::render_svg_file(base + ".svg", w, h);
    ASSERT_TRUE(r.surface) << id;
    std::vector<uint32_t> out(size_t(w) * h);
    r.surface->readPixels(out.data(), size_t(w) * 4, 0, 0, w, h);
    int64_t over32 = 0, over16 = 0;
    corpus::unexplained_pixels(ref.data(), out.data(), w, h, over32, over16);
    EXPECT_LE(double(over16), 0.001 * w * h) << id;
  }
}

// The same text on the same path, once in tiny units under a large scale
// and once in plain units: the glyphs stand alike.
TEST(TextElements, APathsScaleLeavesItsGlyphsPlaces) {
  if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present";
  auto tiny = render_svg(R"svg(<svg><g transform="scale(100)"><path id="p" d="M 0.1 0.5 C 0.3 1.1 0.9 1.1 1.1 0.5"
    fill="none"/><text font-family="Noto Sans" font-size="0.2"><textPath href="#p">Some long text</textPath></text>
    </g></svg>)svg", 120, 120);
  auto plain = render_svg(R"svg(<svg><path id="p" d="M 10 50 C 30 110 90 110 110 50" fill="none"/><text
    font-family="Noto Sans" font-size="20"><textPath href="#p">Some long text</textPath></text></svg>)svg", 120, 120);
  ASSERT_GT(inked_pixels(plain, 0, 0, 120, 120), 200);
  std::vector<uint32_t> a(120 * 120), b(120 * 120);
  tiny.surface->readPixels(a.data(), 120 * 4, 0, 0, 120, 120);
  plain.surface->readPixels(b.data(), 120 * 4, 0, 0, 120, 120);
  EXPECT_TRUE(corpus::same_picture(a.data(), b.data(), 120, 120));
}

TEST(TextCorpus, SharedTextTestsKeepPassing) {
  constexpr int kMinimumPasses = 212;
  const std::string corpusDir = std::string(VXM_SHARED_DIR) + "/corpora/resvg-tests";
  if (!std::filesystem::exists(corpusDir + "/tests/text") || !have_fonts()) GTEST_SKIP() << "corpus not present";
  std::vector<std::string> ids =
      corpus::read_id_list(std::string(VXM_FIXTURES_DIR) + "/scene_render/corpus_text_shared.txt");
  ASSERT_EQ(ids.size(), 235u);
  std::vector<char> passed = corpus::passes(corpusDir, ids);
  int count = 0;
  for (size_t i = 0; i < ids.size(); ++i) {
    count += passed[i];
    if (!passed[i] && std::getenv("VXM_CORPUS_LIST_FAILURES")) std::printf("fail %s\n", ids[i].c_str());
  }
  std::printf("text corpus: %d of %zu pass\n", count, ids.size());
  EXPECT_GE(count, kMinimumPasses);
}

// Under the corpus configuration the engine sees only the corpus fonts:
// corpus families resolve to themselves; generic keywords take fixed families
// the configuration lacks, and so the faces it gives the keywords; installed
// families it does not hold, like unknown ones, fall back to a serif face.
TEST(TextFontsThroughFontconfig, OnlyTheConfiguredFonts) {
  if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present";
  TextEngine engine;
  auto family = [&](const char* list) {
    TextFont f;
    f.familyList = list;
    gfx::TypefaceRef tf = engine.resolve_typeface(f);
    return tf ? tf->familyName() : std::string();
  };
  EXPECT_EQ(family("'No Such', Yellowtail"), "Yellowtail");
  EXPECT_EQ(family("Noto Serif"), "Noto Serif");
  EXPECT_EQ(family("DejaVu Sans"), "Noto Serif");  // installed, but not configured
  EXPECT_EQ(family(""), "Noto Serif");
  EXPECT_EQ(family("cursive, Noto Sans"), "Yellowtail");
  EXPECT_EQ(family("'No Such', MONOSPACE"), "Noto Mono");
  EXPECT_EQ(family("serif"), "Noto Serif");
  EXPECT_EQ(family("fantasy"), "Sedgwick Ave Display");
  EXPECT_EQ(family("sans-serif"), "Noto Sans");
}

// A weight between a family's faces takes the face the CSS rule finds (below
// 400 the nearest lighter one, above 500 the nearest heavier one), whether
// the family is named or is the one a generic keyword stands for.
TEST(TextFontsThroughFontconfig, GenericFamiliesMatchWeightsAsNamedOnes) {
  if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present";
  TextEngine engine;
  auto face = [&](const char* list, int weight) {
    TextFont f;
    f.familyList = list;
    f.cssWeight = weight;
    gfx::TypefaceRef tf = engine.resolve_typeface(f);
    return tf ? tf->postScriptName() : std::string();
  };
  const std::pair<int, const char*> cases[] = {
      {250, "NotoSans-Thin"}, {350, "NotoSans-Light"}, {450, "NotoSans-Regular"},
      {550, "NotoSans-Bold"}, {750, "NotoSans-Black"}, {1000, "NotoSans-Black"},
  };
  for (const auto& [weight, name] : cases) {
    SCOPED_TRACE(weight);
    EXPECT_EQ(face("Noto Sans", weight), name);
    EXPECT_EQ(face("sans-serif", weight), name);
    EXPECT_EQ(face("'No Such', sans-serif", weight), name);
  }
}

TEST(TextFontsThroughFontconfig, StretchAndAxesOfVariableFonts) {
  if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present";
  TextEngine engine;
  const uint32_t wdth = font_tag_from_string("wdth");
  auto width_axis = [&](const TextFont& f) {
    gfx::TypefaceRef tf = engine.resolve_typeface(f);
    for (const auto& c : tf->variationPosition())
      if (c.tag == wdth) return c.value;
    return -1.0;
  };
  TextFont flex;
  flex.familyList = "Roboto Flex";
  EXPECT_DOUBLE_EQ(width_axis(flex), 100);
  flex.stretchPct = 75;
  EXPECT_DOUBLE_EQ(width_axis(flex), 75);
  flex.axes = {{wdth, 80}};  // an explicit axis wins over the stretch
  EXPECT_DOUBLE_EQ(width_axis(flex), 80);
  TextFont sans;
  sans.familyList = "Noto Sans";
  sans.stretchPct = 75;  // no width axis: the font as it is
  EXPECT_EQ(engine.resolve_typeface(sans)->variationPosition().size(), 0u);
  std::vector<FontAxisInfo> axes = engine.variation_axes("Roboto Flex", 400, 0);
  ASSERT_FALSE(axes.empty());
  EXPECT_TRUE(std::any_of(axes.begin(), axes.end(), [&](const FontAxisInfo& a) {
    return a.tag == static_cast<int32_t>(wdth) && a.min == 25 && a.max == 151;
  }));
  EXPECT_TRUE(engine.variation_axes("Noto Sans", 400, 0).empty());
  EXPECT_TRUE(engine.variation_axes("", 400, 0).empty());
}

// On a variable face the axes the settings do not name follow the font: the
// size sets the optical size and the weight the weight, each within its
// axis's range (opsz 8 to 144, wght 100 to 1000, slnt -10 to 0 in Roboto
// Flex), and an oblique style the slant; the other axes are kept and an
// explicit setting wins.
TEST(TextFontsThroughFontconfig, SizeWeightAndStyleSetTheirAxes) {
  if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present";
  TextEngine engine;
  const uint32_t opsz = font_tag_from_string("opsz"), wdth = font_tag_from_string("wdth"),
                 wght = font_tag_from_string("wght"), slnt = font_tag_from_string("slnt");
  auto axis = [](const gfx::TypefaceRef& tf, uint32_t tag) {
    for (const auto& c : tf->variationPosition())
      if (c.tag == tag) return c.value;
    return -1.0;
  };
  struct Case {
    double size;
    int weight, slant;
    std::vector<FontVarAxis> settings;
    double opsz, wght, slnt;
  } cases[] = {
      {40, 400, 0, {}, 40, 400, 0},
      {12.5, 350, 0, {}, 12.5, 350, 0},  // between the named instances (300, 400)
      {3, 1000, 0, {}, 8, 1000, 0},
      {300, 50, 2, {}, 144, 100, -10},
      {40, 700, 2, {{opsz, 20}, {wght, 250}, {slnt, -4}}, 20, 250, -4},
      {40, 400, 1, {}, 40, 400, 0},  // italic: the face has no italic axis
  };
  for (const Case& c : cases) {
    TextFont f;
    f.familyList = "Roboto Flex";
    f.size = c.size;
    f.cssWeight = c.weight;
    f.slant = c.slant;
    f.stretchPct = 75;
    f.axes = c.settings;
    gfx::TypefaceRef tf = engine.resolve_typeface(f);
    ASSERT_TRUE(tf);
    EXPECT_DOUBLE_EQ(axis(tf, opsz), c.opsz) << c.size << " " << c.weight;
    EXPECT_DOUBLE_EQ(axis(tf, wght), c.wght) << c.size << " " << c.weight;
    EXPECT_DOUBLE_EQ(axis(tf, slnt), c.slnt) << c.size << " " << c.weight;
    EXPECT_DOUBLE_EQ(axis(tf, wdth), 75) << c.size << " " << c.weight;
    EXPECT_EQ(engine.resolve_typeface(f), tf) << "cached";
  }
  TextFont sans;
  sans.familyList = "Noto Sans";
  sans.size = 40;  // no optical-size axis: the font as it is
  EXPECT_EQ(engine.resolve_typeface(sans)->variationPosition().size(), 0u);
}

namespace {

// The box fonts of the fixtures (A to D filled boxes 1400 units high, 2048
// units to the em) under "test:box" (ascent 1638, descent 410) and
// "test:boxtall" (1800 and 600) while a test runs.
class BoxFontText : public testing::Test {
 protected:
  void SetUp() override {
    // The text engine stands up only on a default font, which the corpus fonts give here.
    if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present (no default font for the text engine)";
    for (auto [name, file] : {std::pair{"test:box", "box_font.ttf"}, {"test:boxtall", "box_font_tall.ttf"}}) {
      gfx::TypefaceRef tf = gfx::Typeface::MakeFromFile(std::string(VXM_FIXTURES_DIR) + "/scene/text/" + file);
      ASSERT_TRUE(tf) << file;
      TextEngine::register_typeface(name, tf);
    }
  }
  void TearDown() override {
    TextEngine::unregister_typefaces("test:box");
    TextEngine::unregister_typefaces("test:boxtall");
  }

  static std::vector<uint32_t> pixels(const std::string& body, int w = 200, int h = 200) {
    auto r = render_svg("<svg xmlns='http://www.w3.org/2000/svg' font-family='test:box'>" + body + "</svg>", w, h);
    std::vector<uint32_t> px;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px.push_back(r.at(x, y));
    return px;
  }
  static int inked(const std::vector<uint32_t>& px) {
    return static_cast<int>(std::count_if(px.begin(), px.end(), [](uint32_t p) { return (p >> 24) > 128; }));
  }
  // The box of the inked pixels of a 200-pixel-wide picture (right < left when none).
  struct InkBox {
    int left = 200, right = -1, top = 200, bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
  };
  static InkBox ink_box(const std::vector<uint32_t>& px) {
    InkBox b;
    for (int i = 0; i < static_cast<int>(px.size()); ++i)
      if ((px[static_cast<size_t>(i)] >> 24) > 128) {
        b.left = std::min(b.left, i % 200), b.right = std::max(b.right, i % 200);
        b.top = std::min(b.top, i / 200), b.bottom = std::max(b.bottom, i / 200);
      }
    return b;
  }
};

}  // namespace

// A textPath lays its text on the path it names and on nothing else: path
// data of its own is not read, with or without a reference beside it, and
// method stretch lays each glyph as align does, whole and turned to the path
// at its middle.
TEST_F(BoxFontText, ATextPathTakesOnlyThePathItNamesAndAlignsItsGlyphs) {
  const std::string defs = "<defs><path id='line' d='M 10 120 H 190'/><path id='low' d='M 10 180 H 190'/>"
                           "<path id='arc' d='M 70 100 A 30 30 0 0 1 130 100'/></defs>";
  auto on = [&](const std::string& attrs, const std::string& text = "ABC") {
    return pixels(defs + "<text font-size='40'><textPath " + attrs + ">" + text + "</textPath></text>");
  };
  const std::vector<uint32_t> named = on("href='#line'");
  ASSERT_GT(inked(named), 1000);
  EXPECT_NE(named, on("href='#low'"));
  EXPECT_EQ(inked(on("path='M 10 120 H 190'")), 0);
  EXPECT_EQ(on("path='M 10 120 H 190' href='#low'"), on("href='#low'"));
  const std::vector<uint32_t> aligned = on("href='#arc'", "A");
  ASSERT_GT(inked(aligned), 200);
  EXPECT_EQ(on("href='#arc' method='stretch'", "A"), aligned);
  EXPECT_EQ(on("href='#arc' method='align'", "A"), aligned);
}

// With spacing auto glyphs lie apart by their advances along the line
// through their middles (6 above the path at size 20: the em box runs from
// 16 above to 4 below): on the outer side of a circle of radius 30 their
// middles come closer by 30 / 36, on its inner side they go apart by 30 / 24;
// on a straight path, and with spacing exact, they lie by their advances
// (A 11.7 and B 12.7 wide: their middles 12.2 apart).
TEST_F(BoxFontText, AutoSpacingKeepsTheGlyphsMiddlesApartByTheirAdvances) {
  auto gap = [](const std::string& d, const std::string& spacing) {
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' font-family='test:box' font-size='20'>"
                            "<path id='p' d='" + d + "'/><text id='t'><textPath href='#p' " + spacing +
                            ">AB</textPath></text></svg>";
    auto scene = rtest::make_scene(svg);
    std::vector<TextPathLaid> paths;
    std::vector<TextChunk> straight;
    EXPECT_TRUE(text_element_path_layout(shared_text_engine(), scene->root(), *find_by_id(scene->root(), "t"),
                                         paths, straight));
    if (paths.size() != 1 || paths[0].glyphs.size() != 2) return -1.0;
    return std::abs(paths[0].glyphs[1].distance - paths[0].glyphs[0].distance);
  };
  const double advances = (1200 + 1300) / 2048.0 * 20 / 2;
  const std::string over = "M 70 100 A 30 30 0 0 1 130 100", under = "M 70 100 A 30 30 0 0 0 130 100";
  const std::string line = "M 10 100 H 190";
  EXPECT_NEAR(gap(over, ""), advances, 1e-6);
  EXPECT_NEAR(gap(over, "spacing='exact'"), advances, 1e-6);
  EXPECT_NEAR(gap(over, "spacing='auto'"), advances * 30 / 36, 0.15);
  EXPECT_NEAR(gap(under, "spacing='auto'"), advances * 30 / 24, 0.15);
  EXPECT_NEAR(gap(line, "spacing='auto'"), advances, 1e-6);
  // Flipped to the other side of the path, the outer side is the inner one.
  EXPECT_NEAR(gap(over, "spacing='auto' side='right'"), advances * 30 / 24, 0.15);
}

// An upright character of a vertical line centres the font's ascent-to-
// descent box in its em, on a straight line and on a path alike: at size 100
// the tall font's box (87.9 above the baseline, 29.3 below) puts the
// baseline 79.3 down the em, so A's box (68.4 high) inks rows 21 to 89 of a
// line from y 10; the ascent's share of the em would put it 4.3 higher.
TEST_F(BoxFontText, UprightCharactersCentreTheFontsBoxInTheirEm) {
  auto rows = [&](const std::string& body) {
    const std::vector<uint32_t> px = pixels(body, 120, 200);
    int top = -1, bottom = -1;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 120; ++x)
        if ((px[size_t(y) * 120 + size_t(x)] >> 24) > 128) {
          if (top < 0) top = y;
          bottom = y;
        }
    return std::pair{top, bottom};
  };
  const std::string style = "font-family='test:boxtall' font-size='100' writing-mode='tb' style='text-orientation:upright'";
  const auto straight = rows("<text x='60' y='10' " + style + ">A</text>");
  EXPECT_NEAR(straight.first, 21, 1);
  EXPECT_NEAR(straight.second, 89, 1);
  const auto onPath =
      rows("<defs><path id='p' d='M 60 10 V 200'/></defs><text " + style + "><textPath href='#p'>A</textPath></text>");
  EXPECT_NEAR(onPath.first, straight.first, 1);
  EXPECT_NEAR(onPath.second, straight.second, 1);
}

// On a straight path, a baseline named on the textPath sets its glyphs
// across the path where it sets a straight line's across its y: hanging
// and middle are the font's, not the top edge and the centre.
TEST_F(BoxFontText, ABaselineOnATextPathDropsItAsOnAStraightLine) {
  const std::string line = "<defs><path id='line' d='M 20 100 H 190'/></defs>";
  for (const char* baseline : {"alphabetic", "hanging", "middle", "central", "mathematical", "ideographic",
                               "text-before-edge", "text-after-edge"}) {
    SCOPED_TRACE(baseline);
    const std::string b = baseline;
    const InkBox straight =
        ink_box(pixels("<text x='20' y='100' font-size='50' dominant-baseline='" + b + "'>AB</text>"));
    const InkBox onPath = ink_box(
        pixels(line + "<text font-size='50'><textPath href='#line' dominant-baseline='" + b + "'>AB</textPath></text>"));
    ASSERT_GE(straight.bottom, 0);
    EXPECT_NEAR(onPath.top, straight.top, 1);
    EXPECT_NEAR(onPath.bottom, straight.bottom, 1);
  }
}

// A textPath has no positions of its own: x, y, dx, dy and rotate on it
// move nothing, while a span inside it still places its characters.
TEST_F(BoxFontText, ATextPathsOwnPositionsMoveNothing) {
  const std::string defs = "<defs><path id='line' d='M 10 120 H 190'/></defs>";
  auto on = [&](const std::string& attrs, const std::string& content = "ABC") {
    return pixels(defs + "<text font-size='40'><textPath href='#line' " + attrs + ">" + content + "</textPath></text>");
  };
  const std::vector<uint32_t> plain = on("");
  ASSERT_GT(inked(plain), 1000);
  for (const char* attrs : {"x='60'", "y='30'", "dx='15 5'", "dy='-20'", "rotate='30'", "x='50' y='40 50' dx='3'"}) {
    SCOPED_TRACE(attrs);
    EXPECT_EQ(on(attrs), plain);
  }
  EXPECT_NE(on("", "A<tspan dx='15'>BC</tspan>"), plain);
}

// A rotate turns upright characters of a vertical line too: a quarter
// turn swaps the width and height of the box an upright A inks.
TEST_F(BoxFontText, ARotateTurnsUprightCharactersOfAVerticalLine) {
  auto box = [&](const std::string& rotate) {
    const InkBox b = ink_box(pixels("<text x='100' y='40' font-size='60' writing-mode='vertical-rl' "
                                    "style='text-orientation:upright' " + rotate + ">A</text>"));
    return std::pair{b.width(), b.height()};
  };
  const auto plain = box(""), turned = box("rotate='90'");
  ASSERT_GT(plain.first, 5);
  ASSERT_GT(std::abs(plain.first - plain.second), 4) << "the box is no square";
  EXPECT_NEAR(turned.first, plain.second, 1);
  EXPECT_NEAR(turned.second, plain.first, 1);
  // It turns about where the pen stands: the top of its em on the middle of
  // the line, (100, 100); the ink's middle goes round that point.
  auto middle = [&](const std::string& rotate) {
    const InkBox b = ink_box(pixels("<text x='100' y='100' font-size='60' writing-mode='vertical-rl' "
                                    "style='text-orientation:upright' " + rotate + ">A</text>"));
    return std::pair{(b.left + b.right + 1) / 2.0, (b.top + b.bottom + 1) / 2.0};
  };
  const auto [cx, cy] = middle("");
  ASSERT_GT(cy, 105) << "the upright A stands below the pen";
  const auto quarter = middle("rotate='90'"), half = middle("rotate='180'");
  EXPECT_NEAR(quarter.first, 100 - (cy - 100), 1.5);
  EXPECT_NEAR(quarter.second, 100 + (cx - 100), 1.5);
  EXPECT_NEAR(half.first, 200 - cx, 1.5);
  EXPECT_NEAR(half.second, 200 - cy, 1.5);
}

// On a path a glyph turns about the middle of its own advance: the letter
// spacing after it moves the glyphs after it, never its own place.
TEST_F(BoxFontText, SpacingAfterAGlyphOnAPathLeavesItsMiddle) {
  const std::string arc = "<defs><path id='arc' d='M 20 150 A 80 80 0 0 1 180 150'/></defs>";
  auto on = [&](const std::string& attrs, const std::string& content) {
    return pixels(arc + "<text font-size='40'" + attrs + "><textPath href='#arc' startOffset='60'>" + content +
                  "</textPath></text>");
  };
  const std::vector<uint32_t> plain = on("", "A");
  ASSERT_GT(inked(plain), 300);
  EXPECT_EQ(on(" letter-spacing='40'", "A"), plain);
  EXPECT_NE(on(" letter-spacing='40'", "AB"), on("", "AB"));
}

// Upright characters of a vertical line keep standing with a dx or dy of
// their own (which moves them across or down the line), and letter spacing
// goes between them down the line.
TEST_F(BoxFontText, UprightCharactersTakePositionsAndSpacing) {
  auto box = [&](const std::string& attrs) {
    const InkBox b = ink_box(pixels("<text x='100' y='20' font-size='40' writing-mode='vertical-rl' "
                                    "style='text-orientation:upright' " + attrs + ">AB</text>"));
    return std::array<int, 2>{b.width(), b.height()};
  };
  const auto plain = box("");
  ASSERT_GT(plain[0], 5);
  struct Case {
    const char* attrs;
    int wider, taller;
  } cases[] = {{"dx='0 30'", 30, 0}, {"dy='0 30'", 0, 30}, {"letter-spacing='20'", 0, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attrs);
    const auto b = box(c.attrs);
    EXPECT_NEAR(b[0], plain[0] + c.wider, 1);
    EXPECT_NEAR(b[1], plain[1] + c.taller, 1);
  }
}

// A startOffset is a distance in the measure of the path's own pathLength: on
// a path 160 long that declares 40, an offset of 10 starts the text 40 along,
// as an offset of 40 does on the same path without it. A percentage is of
// the path whatever it declares, and a negative pathLength or one that is
// not a number leaves the path's own measure. A pathLength of 0 scales every
// distance but zero to infinity: an offset of zero starts at the start, any
// other puts the whole text off the path.
TEST_F(BoxFontText, AStartOffsetIsMeasuredInThePathsOwnLength) {
  auto on = [&](const std::string& pathLength, const std::string& offset) {
    return pixels("<defs><path id='line' d='M 20 120 H 180'" + pathLength +
                  "/></defs><text font-size='20'><textPath href='#line' startOffset='" + offset +
                  "'>AB</textPath></text>");
  };
  const std::vector<uint32_t> at40 = on("", "40");
  ASSERT_GT(inked(at40), 200);
  EXPECT_EQ(ink_box(at40).left, ink_box(on("", "0")).left + 40);
  EXPECT_EQ(on(" pathLength='40'", "10"), at40);
  EXPECT_EQ(on(" pathLength='320'", "80"), at40);
  EXPECT_EQ(on(" pathLength='40'", "25%"), at40);
  for (const char* ignored : {" pathLength='-40'", " pathLength='x'", " pathLength='40px'"}) {
    SCOPED_TRACE(ignored);
    EXPECT_EQ(on(ignored, "40"), at40);
  }
  EXPECT_EQ(on(" pathLength='0'", "0"), on("", "0"));
  EXPECT_EQ(inked(on(" pathLength='0'", "40")), 0);
  EXPECT_EQ(inked(on(" pathLength='0'", "-5")), 0);
}

// Viewport units in a font size are of the drawing's viewport, as in any
// other length: 10vw of a 200-wide drawing is a size of 20 (they read as
// bare numbers once).
TEST_F(BoxFontText, ViewportUnitsSizeTheFontOfTheViewport) {
  auto box = [&](const std::string& size) {
    auto r = render_svg("<svg xmlns='http://www.w3.org/2000/svg' width='200' height='200' font-family='test:box'>"
                        "<text x='10' y='100' font-size='" + size + "'>A</text></svg>", 200, 200);
    std::vector<uint32_t> px;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 200; ++x) px.push_back(r.at(x, y));
    return ink_box(px);
  };
  const InkBox at20 = box("20");
  ASSERT_GT(at20.height(), 10);
  for (const char* size : {"10vw", "10vh", "10vmin", "10vmax", "10VW"}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(box(size).height(), at20.height());
  }
  EXPECT_EQ(box("5vw").height(), box("10").height());
}

// A span that names no alignment baseline of its own sits on the baseline of
// the characters around it, however deep: under a text aligned by its
// hanging baseline, B in a span (or a span in a span) stands where B beside
// A does, while a span aligned by its alphabetic baseline stands apart.
TEST_F(BoxFontText, ASpanIsAlignedAsTheCharactersAroundIt) {
  auto on = [&](const std::string& align, const std::string& content) {
    return pixels("<text x='20' y='100' font-size='40' alignment-baseline='" + align + "'>" + content + "</text>");
  };
  for (const char* align : {"hanging", "central", "text-after-edge"}) {
    SCOPED_TRACE(align);
    const std::vector<uint32_t> plain = on(align, "AB");
    ASSERT_GT(inked(plain), 500);
    EXPECT_NE(plain, on("baseline", "AB"));
    for (const char* content : {"A<tspan>B</tspan>", "A<tspan><tspan fill='black'>B</tspan></tspan>",
                                "A<tspan alignment-baseline='auto'>B</tspan>"}) {
      SCOPED_TRACE(content);
      EXPECT_EQ(on(align, content), plain);
    }
    EXPECT_NE(on(align, "A<tspan alignment-baseline='alphabetic'>B</tspan>"), plain);
  }
}

// A textLength fits an Arabic word whose letters lie in several spans as it
// fits the word in one: the group reaches from its leftmost to its rightmost
// letter, whichever span holds them (the first span's letters stand on the
// right).
TEST(TextShaping, ATextLengthFitsArabicAcrossSpans) {
  if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present";
  auto on = [&](const std::string& adjust, const std::string& content) {
    auto r = render_svg(R"svg(<svg><text x="10" y="40" font-family="Amiri" font-size="30" textLength="150" )svg"
                        "lengthAdjust='" + adjust + "'>" + content + "</text></svg>", 180, 50);
    return ink_columns(r, 180, 50, is_dark);
  };
  for (const char* adjust : {"spacing", "spacingAndGlyphs"}) {
    SCOPED_TRACE(adjust);
    const auto whole = on(adjust, "\u0627\u0644\u0648\u064A\u0628");
    ASSERT_GE(whole.first, 0);
    EXPECT_NEAR(whole.second - whole.first, 145, 10);  // 150, less side bearings
    for (const char* content : {"\u0627\u0644<tspan>\u0648\u064A\u0628</tspan>",
                                "<tspan>\u0627\u0644</tspan><tspan>\u0648\u064A\u0628</tspan>"}) {
      SCOPED_TRACE(content);
      const auto split = on(adjust, content);
      EXPECT_NEAR(split.first, whole.first, 1);
      EXPECT_NEAR(split.second, whole.second, 1);
    }
  }
}

// Small capitals shape across spans of one style as plain text does: the
// kerning between T and a small E holds when the E opens a span. Capitals
// set small where the font has none (the monospaced face) are characters of
// their own: under a rotate each turns about its own origin, not about the
// capital before it.
TEST(TextShaping, SmallCapitalsShapeAcrossSpans) {
  if (!have_fonts()) GTEST_SKIP() << "corpus fonts not present";
  auto on = [&](const std::string& caps, const std::string& content) {
    auto r = render_svg(R"svg(<svg><text x="10" y="60" font-family="Noto Sans" font-size="64" font-variant=")svg" +
                            caps + "\">" + content + "</text></svg>", 200, 80);
    return ink_columns(r, 200, 80, is_dark);
  };
  for (const char* caps : {"small-caps", "all-small-caps", "normal"}) {
    SCOPED_TRACE(caps);
    const auto whole = on(caps, "Text");
    ASSERT_GE(whole.first, 0);
    for (const char* content : {"T<tspan>ext</tspan>", "<tspan>T</tspan><tspan>ex</tspan>t"}) {
      SCOPED_TRACE(content);
      EXPECT_EQ(on(caps, content), whole);
    }
  }
  auto turned = [&](const std::string& content) {
    auto r = render_svg(R"svg(<svg><text x="10" y="60" font-family="Noto Mono" font-size="40" rotate="90" )svg"
                        R"svg(font-variant="small-caps">)svg" + content + "</text></svg>", 200, 80);
    std::vector<uint32_t> px;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 200; ++x) px.push_back(r.at(x, y));
    return px;
  };
  EXPECT_EQ(turned("Ab"), turned("A<tspan>b</tspan>"));
  EXPECT_EQ(turned("Ab"), turned("A<tspan rotate='90'>b</tspan>"));
}

// The white space on either side of a textPath that shows nothing stays
// apart under position lists too: a rotate of 0, a dx of 0 or a dy of 0 on
// the text leave it as it is.
TEST_F(BoxFontText, WhiteSpaceAroundAnUnshownTextPathUnderPositionLists) {
  auto on = [&](const std::string& attrs) {
    return pixels("<text x='10' y='100' font-size='20'" + attrs + ">A <textPath>B</textPath> C</text>");
  };
  const std::vector<uint32_t> plain = on("");
  ASSERT_GT(inked(plain), 100);
  EXPECT_NE(plain, pixels("<text x='10' y='100' font-size='20'>A C</text>"));
  for (const char* attrs : {" rotate='0'", " dx='0'", " dy='0 0'"}) {
    SCOPED_TRACE(attrs);
    EXPECT_EQ(on(attrs), plain);
  }
}

// On a path too, a span without an alignment baseline of its own stands as
// the characters around it: under a textPath aligned by its hanging or
// central baseline, ABC with B in a span draws as ABC.
TEST_F(BoxFontText, ASpanOnAPathIsAlignedAsTheCharactersAroundIt) {
  auto on = [&](const std::string& align, const std::string& content) {
    return pixels("<defs><path id='line' d='M 10 100 H 190'/></defs><text font-size='40'><textPath href='#line' "
                  "alignment-baseline='" + align + "'>" + content + "</textPath></text>");
  };
  for (const char* align : {"hanging", "central"}) {
    SCOPED_TRACE(align);
    const std::vector<uint32_t> plain = on(align, "ABC");
    ASSERT_GT(inked(plain), 500);
    EXPECT_NE(plain, on("baseline", "ABC"));
    EXPECT_EQ(on(align, "A<tspan>B</tspan>C"), plain);
  }
}
