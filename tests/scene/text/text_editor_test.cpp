// The text editor: what it reads from each kind of text element, caret
// stops before and after cluster stops, selection, caret moves and point
// text hit testing.
#include <gtest/gtest.h>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/text/text_editor.h"

using namespace svgscene;

namespace {

struct Fixture {
  Scene scene;
  uint64_t text = 0;
  explicit Fixture(const std::string& textMarkup)
      : scene(parse_svg("<svg xmlns=\"http://www.w3.org/2000/svg\">" + textMarkup + "</svg>")) {
    const Node* svg = scene.svg_root();
    for (const Node& c : svg->children)
      if (c.is_element()) text = c.nid;
  }
};

}  // namespace

TEST(TextEditor, ReadsEachKindOfText) {
  struct Case {
    const char* markup;
    bool editable;
    std::string content;
    bool styled;
  };
  const Case cases[] = {
      {"<text/>", true, "", false},
      {"<text>a &amp; b</text>", true, "a & b", false},
      {"<text>a<!--c-->b</text>", false, "", false},
      {"<text>a<tspan>b</tspan>c</text>", true, "abc", false},
      {"<text>a<tspan font-weight=\"bold\">b</tspan></text>", true, "ab", true},
      // As a loaded drawing carries it: the span's id and node number are no style.
      {"<text>a<tspan fill=\"red\" id=\"svg_1\" data-vxm-nid=\"3\">b</tspan>c</text>", true, "abc", true},
      {"<text><tspan x=\"0\" y=\"0\">one</tspan><tspan x=\"0\" y=\"9\">t<tspan fill=\"red\">w</tspan>o</tspan></text>",
       true, "one\ntwo", true},
      {"<text><tspan x=\"0\" y=\"0\">one</tspan><tspan fill=\"red\">w</tspan></text>", false, "", false},
      {"<text><tspan x=\"0\">one</tspan></text>", false, "", false},
      {"<text><textPath href=\"#p\">on <tspan font-style=\"italic\">path</tspan></textPath></text>", true,
       "on path", true},
      {"<text><textPath href=\"#p\">a<a><tspan>b</tspan></a>c</textPath></text>", true, "abc", false},
      {"<text> <textPath href=\"#p\">x</textPath><textPath href=\"#q\">y</textPath></text>", false, "", false},
      // Area text reads its story; without one, every text node of the lines.
      {"<text data-vxm-area=\"100,50\" data-vxm-text=\"a &lt; b\"><tspan>x</tspan></text>", true, "a < b", false},
      {"<text data-vxm-area=\"100,50\"><tspan x=\"0\" y=\"0\">one <tspan font-weight=\"bold\">two</tspan> three"
       "</tspan><tspan x=\"0\" y=\"9\">four</tspan></text>",
       true, "one two three four", true},
      // The drawing model's id and node number on a span (every element it
      // loads has them) leave it a styled run in each kind of text.
      {"<text>a<tspan font-weight=\"bold\" id=\"svg_1\" data-vxm-nid=\"4\">b</tspan></text>", true, "ab", true},
      {"<text><tspan x=\"0\" y=\"0\" id=\"svg_1\" data-vxm-nid=\"4\">o<tspan fill=\"red\" id=\"svg_2\" "
       "data-vxm-nid=\"5\">n</tspan>e</tspan><tspan x=\"0\" y=\"9\">two</tspan></text>",
       true, "one\ntwo", true},
      {"<text><textPath href=\"#p\">on <tspan font-style=\"italic\" id=\"svg_1\" data-vxm-nid=\"4\">path</tspan>"
       "</textPath></text>",
       true, "on path", true},
      {"<text data-vxm-area=\"100,50\"><tspan x=\"0\" y=\"0\">one <tspan font-weight=\"bold\" id=\"svg_1\" "
       "data-vxm-nid=\"4\">two</tspan> three</tspan></text>",
       true, "one two three", true},
      {"<text>a<tspan font-weight=\"bold\" data-vxm-other=\"4\">b</tspan></text>", false, "", false},
      {"<rect/>", false, "", false},
  };
  for (const Case& c : cases) {
    Fixture f(c.markup);
    TextEditor ed(&f.scene, f.text);
    EXPECT_EQ(ed.editable(), c.editable) << c.markup;
    EXPECT_EQ(ed.content(), c.content) << c.markup;
    EXPECT_EQ(ed.hasCharStyles(), c.styled) << c.markup;
  }
  Fixture area("<text data-vxm-area=\"100,50\"><tspan x=\"0\" y=\"0\">one <tspan font-weight=\"bold\">two</tspan>"
               "</tspan></text>");
  TextEditor ed(&area.scene, area.text);
  EXPECT_TRUE(ed.charStyleAt(0).empty());
  EXPECT_EQ(ed.charStyleAt(4).at("fw"), "bold");
  EXPECT_EQ(ed.charStyleAt(6).at("fw"), "bold");
}

TEST(TextEditor, DeepNestingReadsWithoutRecursion) {
  std::string open, close;
  for (int i = 0; i < 200000; ++i) {
    open += "<tspan>";
    close += "</tspan>";
  }
  Fixture f("<text><textPath href=\"#p\">a<a>" + open + "z" + close + "</a></textPath></text>");
  TextEditor ed(&f.scene, f.text);
  EXPECT_EQ(ed.content(), "az");
}

TEST(TextEditor, CaretStopsAndClusters) {
  // "e" + combining acute, then "😀".
  Fixture f("<text>e\xCC\x81\xF0\x9F\x98\x80</text>");
  TextEditor ed(&f.scene, f.text);
  EXPECT_EQ(ed.graphemeOffsets(), (std::vector<uint64_t>{0, 1, 3, 7}));
  ed.moveCaret(1, 0);
  ed.moveCaret(1, 0);
  EXPECT_EQ(ed.caret().focus, 2u);
  EXPECT_EQ(ed.utf16OffsetOfCaret(3), 4u);
  ed.setGraphemeOffsets({0, 3, 5});  // not ending at the text's length: ignored
  EXPECT_EQ(ed.charCount(), 3u);
  ed.setGraphemeOffsets({0, 3, 7});
  EXPECT_EQ(ed.charCount(), 2u);
  EXPECT_EQ(ed.caret().focus, 2u);
  ed.setCaret(1000);
  EXPECT_EQ(ed.caret().focus, 2u);
  ed.selectAll();
  EXPECT_EQ(ed.caret().anchor, 0u);
  EXPECT_EQ(ed.caret().focus, 2u);
}

TEST(TextEditor, CaretMoves) {
  Fixture f("<text><tspan x=\"0\" y=\"0\">word, second</tspan><tspan x=\"0\" y=\"9\">x</tspan>"
            "<tspan x=\"0\" y=\"18\">third line</tspan></text>");
  TextEditor ed(&f.scene, f.text);
  ASSERT_EQ(ed.content(), "word, second\nx\nthird line");
  struct Case {
    uint64_t from;
    int direction, flags;
    uint64_t to;
  };
  const Case cases[] = {
      {0, 1, 2, 4},    // word right stops before the comma
      {4, 1, 2, 6},    // from the comma past the space
      {6, 1, 2, 13},   // over the line feed to the next word
      {12, 0, 2, 6},   // word left
      {6, 0, 2, 4},    // back over the space to the comma's start
      {3, 2, 0, 0},    // start of paragraph
      {3, 3, 0, 12},   // end of paragraph
      {14, 3, 0, 14},  // the one-letter paragraph ends after x
      {0, 0, 0, 0},
      {25, 1, 0, 25},
      {3, 9, 0, 3},
  };
  for (const Case& c : cases) {
    ed.setCaret(c.from);
    ed.moveCaret(c.direction, c.flags);
    EXPECT_EQ(ed.caret().focus, c.to) << c.from << " " << c.direction << " " << c.flags;
    EXPECT_EQ(ed.caret().anchor, c.to);
  }
  ed.setSelection(2, 8);
  ed.moveCaret(0, 0);
  EXPECT_EQ(ed.caret().focus, 2u);
  ed.setSelection(8, 2);
  ed.moveCaret(1, 0);
  EXPECT_EQ(ed.caret().anchor, 8u);
  ed.setCaret(3);
  ed.moveCaret(1, 1);
  EXPECT_EQ(ed.caret().anchor, 3u);
  EXPECT_EQ(ed.caret().focus, 4u);

  // Down twice across the short middle paragraph keeps the first x.
  MultiLineMetrics m;
  m.lines.push_back(make_text_metrics(std::vector<double>(12, 10), 0, 0, 10));
  m.lines.push_back(make_text_metrics(std::vector<double>(1, 10), 0, 10, 10));
  m.lines.push_back(make_text_metrics(std::vector<double>(10, 10), 0, 20, 10));
  ed.setCaret(7);
  ed.moveCaretVertical(true, 0, m);
  EXPECT_EQ(ed.caret().focus, 14u);
  ed.moveCaretVertical(true, 0, m);
  EXPECT_EQ(ed.caret().focus, 15u + 7);
  ed.moveCaretVertical(true, 0, m);
  EXPECT_EQ(ed.caret().focus, 25u);
  ed.setCaret(5);
  ed.moveCaretVertical(false, 0, m);
  EXPECT_EQ(ed.caret().focus, 0u);
}

TEST(TextEditor, PointHitTesting) {
  Fixture f("<text>abc</text>");
  TextEditor ed(&f.scene, f.text);
  TextMetrics line = make_text_metrics({10, 10, 10}, 5, 0, 12);
  struct Case {
    double x;
    uint64_t caret;
  };
  for (const Case& c : {Case{-3, 0}, Case{10, 0}, Case{10.01, 1}, Case{24, 2}, Case{99, 3}})
    EXPECT_EQ(ed.caretAtX(line, c.x), c.caret) << c.x;
  // Carets of a right-to-left run fall, not rise: the nearest one wins.
  TextMetrics rtl{0, 12, {30, 20, 10, 0}};
  EXPECT_EQ(ed.caretAtX(rtl, 12), 2u);
  EXPECT_EQ(ed.caretAtX(rtl, 29), 0u);

  MultiLineMetrics m{{line}};
  EXPECT_EQ(ed.caretAtPoint(m, 26, 50), 2u);
  ed.setSelection(1, 3);
  std::optional<SelRect> span = ed.selectionSpan(line);
  ASSERT_TRUE(span);
  EXPECT_DOUBLE_EQ(span->x, 15);
  EXPECT_DOUBLE_EQ(span->w, 20);
  std::vector<SelRect> rects = ed.selectionRects(m);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_DOUBLE_EQ(rects[0].w, 20);
  EXPECT_DOUBLE_EQ(ed.focusCaret(line).x, 35);
  ed.setCaret(1);
  EXPECT_FALSE(ed.selectionSpan(line));
}

TEST(TextEditor, CharacterStyles) {
  Fixture f("<text font-size=\"20\" letter-spacing=\"2\">a<tspan font-weight=\"bold\">b</tspan></text>");
  TextEditor ed(&f.scene, f.text);
  CharStyle r = ed.charStyleReport(2, 2);  // a caret at the end reports the last character
  EXPECT_EQ(r["fw"], "bold");
  EXPECT_EQ(r["fs"], "20");
  EXPECT_EQ(r["ts"], "100");  // 2 px at 20 px is a tenth of an em
  EXPECT_EQ(ed.charStyleReport(0, 2)["fw"], " mixed");
  EXPECT_EQ(ed.charStyleReport(0, 0)["fw"], "normal");

  {
    Transaction preview = f.scene.begin("preview", true);
    ASSERT_TRUE(ed.previewCharStyle(0, 1, {{"fi", "italic"}}, preview));
    ASSERT_TRUE(ed.previewCharStyle(1, 2, {{"td", "underline"}}, preview));
    EXPECT_TRUE(ed.charStyleAt(0).empty());  // previews never accumulate
    EXPECT_EQ(ed.charStyleAt(1).at("td"), "underline");
    ed.endCharStylePreview();
    EXPECT_EQ(ed.charStyleAt(1), (CharStyle{{"fw", "bold"}}));
  }  // the preview is rolled back

  ed.applyCharStyle(0, 2, {{"fw", ""}});  // removing the only styled key clears styling
  EXPECT_FALSE(ed.hasCharStyles());
  ed.flushPending();
  EXPECT_EQ(f.scene.undo_label(), "Text");
}

TEST(TextEditor, SummaryAndCharacterClasses) {
  Fixture f("<text fill=\"#000\" font-weight=\"bold\">a<tspan fill=\"red\">b<tspan font-style=\"italic\">c</tspan></tspan>"
            "<tspan fill=\"blue\"> </tspan></text>");
  const Node* el = f.scene.find(f.text);
  CharStyle s = text_char_summary(*el);
  EXPECT_EQ(s["fill"], " mixed");  // the blank blue run does not count
  EXPECT_EQ(s["fw"], "bold");
  EXPECT_EQ(s["fi"], " mixed");
  Fixture plain("<text fill=\"red\">  </text>");
  EXPECT_EQ(text_char_summary(*plain.scene.find(plain.text))["fill"], "red");
  struct Case {
    const char* text;
    int cls;
  };
  for (const Case& c : {Case{"_", 0}, Case{"\xC3\xA9", 0}, Case{"\t", 1}, Case{"\f", 1}, Case{"\n", 1}, Case{",", 2},
                        Case{"\x01", 2}, Case{"", 1}})
    EXPECT_EQ(area_char_class(c.text, 0), c.cls) << c.text;
}
