// Typing into text elements: each burst of typing is one "Text" undo step
// whose undo gives the file's bytes, and the element is written back as
// point text, lines or area text.
#include <gtest/gtest.h>

#include <random>

#include "../geometry/undo_step.h"
#include "scene/core/base64.h"
#include "scene/structure/layers.h"
#include "scene/render/text_runs.h"
#include "scene/text/area_layout.h"
#include "scene/text/paragraph_engine.h"
#include "scene/text/text_editor.h"
#include "scene/text/text_engine.h"
#include "text_test_util.h"

using namespace svgscene;

namespace {

const char* kHead = R"(<svg xmlns="http://www.w3.org/2000/svg">)";

double text_typing_ten_per_char(const std::string& s, const AreaFont&) {
  double n = 0;
  for (size_t i = 0; i < s.size(); i += utf8_step(s, i)) ++n;
  return 10 * n;
}

}  // namespace

TEST(TextTyping, PointTextIsOneStep) {
  SceneDoc doc(std::string(kHead) + R"(<text id="t" x="1" y="2">ab</text></svg>)");
  const std::string before = doc.text();
  {
    TextEditor ed(&doc.scene, doc.nid("t"));
    ed.setCaret(1);
    ed.insertText("x");
    ed.insertText("<");
    ed.insertText("y");
    ed.deleteBackward();
    EXPECT_TRUE(ed.hasPending());
    ed.moveCaret(1, 0);
    EXPECT_FALSE(ed.hasPending());
    EXPECT_EQ(ed.content(), "ax<b");
  }
  EXPECT_NE(doc.text().find(R"(<text id="t" x="1" y="2">ax&lt;b</text>)"), std::string::npos) << doc.text();
  expect_one_undo_step(doc, before, "Text");
}

TEST(TextTyping, LinesOfPointText) {
  SceneDoc doc(std::string(kHead) + R"(<text id="t" x="10" y="20" font-size="10">a</text></svg>)");
  const std::string before = doc.text();
  {
    TextEditor ed(&doc.scene, doc.nid("t"));
    ed.setCaret(1);
    ed.insertText("\nb&\n");
  }
  const std::string after = doc.text();
  EXPECT_EQ(doc.attr("t", "data-vxm-text"), "a\nb&amp;\n");
  EXPECT_NE(after.find(R"(<tspan x="10" y="20" xml:space="preserve">a</tspan>)"
                       R"(<tspan x="10" y="32" xml:space="preserve">b&amp;</tspan>)"
                       R"(<tspan x="10" y="44" xml:space="preserve"></tspan>)"),
            std::string::npos)
      << after;
  expect_one_undo_step(doc, before, "Text");
}

// Spans written back keep the ids of the spans they were read from, each id
// once: two bold spans that an edit joins become one span with the first id;
// a run in a style no span had gets none.
TEST(TextTyping, WrittenSpansKeepTheirIds) {
  SceneDoc doc(std::string(kHead) + R"(<text id="t">a<tspan font-weight="bold" id="b1">b</tspan>c)"
                                    R"(<tspan font-weight="bold" id="b2">d</tspan><tspan fill="red">e</tspan></text></svg>)");
  const std::string before = doc.text();
  {
    TextEditor ed(&doc.scene, doc.nid("t"));
    ed.setCaret(4);
    ed.insertText("x");
    ed.setCaret(2);
    ed.insertText("y");
    ed.flushPending();
    EXPECT_NE(doc.text().find(R"(a<tspan style="font-weight:bold;" xml:space="preserve" id="b1">by</tspan>c)"
                              R"(<tspan style="font-weight:bold;" xml:space="preserve" id="b2">dx</tspan>)"
                              R"(<tspan fill="red" xml:space="preserve">e</tspan></text>)"),
              std::string::npos)
        << doc.text();
    ed.setSelection(3, 4);  // the "c" between them
    ed.deleteBackward();
  }
  EXPECT_NE(doc.text().find(R"(a<tspan style="font-weight:bold;" xml:space="preserve" id="b1">bydx</tspan>)"
                            R"(<tspan fill="red" xml:space="preserve">e</tspan></text>)"),
            std::string::npos)
      << doc.text();
  EXPECT_EQ(doc.text().find("b2"), std::string::npos);
}

namespace {

// The ids of the element children of a node, in order ("" for none).
std::vector<std::string> text_typing_child_ids(const SceneDoc& doc, uint64_t nid) {
  std::vector<std::string> ids;
  if (const Node* n = std::as_const(doc.scene).find(nid))
    for (const Node& c : n->children)
      if (c.is_element()) ids.push_back(c.attr("id"));
  return ids;
}

// Checks the ids against the expected ones, where "*" stands for a fresh id:
// one the document holds once that none of the other lines has.
void text_typing_expect_ids(const SceneDoc& doc, const std::vector<std::string>& got,
                            const std::vector<std::string>& want) {
  ASSERT_EQ(got.size(), want.size()) << doc.text();
  for (size_t i = 0; i < want.size(); ++i) {
    if (want[i] != "*") {
      EXPECT_EQ(got[i], want[i]) << "line " << i << "\n" << doc.text();
      continue;
    }
    EXPECT_FALSE(got[i].empty()) << "line " << i;
    EXPECT_EQ(count_of(doc.text(), "id=\"" + got[i] + "\""), 1u) << got[i] << "\n" << doc.text();
  }
}

}  // namespace

// Lines of point text keep their ids when written back: line i takes the id
// line i had, each id once; a line added to lines with ids gets a fresh one,
// and lines without ids stay without (the bytes of such text are unchanged,
// as LinesOfPointText shows).
TEST(TextTyping, LinesKeepTheirIds) {
  auto line = [](int i, const char* id, const char* text) {
    std::string out = R"(<tspan x="10" y=")" + std::to_string(20 + 12 * i) + R"(" xml:space="preserve")";
    if (*id) out += std::string(R"( id=")") + id + "\"";
    return out + ">" + text + "</tspan>";
  };
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> lines;  // id, text
    uint64_t from, to;
    const char* typed;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"typing in a line", {{"l1", "ab"}, {"l2", "cd"}}, 1, 1, "x", {"l1", "l2"}},
      {"a line added at the end", {{"l1", "ab"}, {"l2", "cd"}}, 5, 5, "\n", {"l1", "l2", "*"}},
      {"a line broken in two", {{"l1", "ab"}, {"l2", "cd"}}, 1, 1, "\n", {"l1", "l2", "*"}},
      {"two lines joined", {{"l1", "ab"}, {"l2", "cd"}, {"l3", "ef"}}, 2, 3, "", {"l1", "l2"}},
      {"an id twice", {{"l1", "ab"}, {"l1", "cd"}}, 1, 1, "x", {"l1", ""}},
      {"a line without an id", {{"l1", "ab"}, {"", "cd"}}, 1, 1, "x", {"l1", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string lines;
    for (size_t i = 0; i < c.lines.size(); ++i) lines += line(int(i), c.lines[i].first, c.lines[i].second);
    SceneDoc doc(std::string(kHead) + R"(<text id="t" x="10" y="20" font-size="10">)" + lines + "</text></svg>");
    const std::string before = doc.text();
    {
      TextEditor ed(&doc.scene, doc.nid("t"));
      ASSERT_TRUE(ed.editable());
      ed.setSelection(c.from, c.to);
      if (*c.typed) {
        ed.insertText(c.typed);
      } else {
        ed.deleteBackward();
      }
      ed.insertText("y");  // a second write in the same step gives the same ids
    }
    const std::vector<std::string> ids = text_typing_child_ids(doc, doc.nid("t"));
    text_typing_expect_ids(doc, ids, c.want);
    if (c.want == std::vector<std::string>{"l1", "l2"} && c.lines.size() == 2) {
      EXPECT_NE(doc.text().find(line(0, "l1", "axyb") + line(1, "l2", "cd")), std::string::npos) << doc.text();
    }
    expect_one_undo_step(doc, before, "Text");
    // Opened again, the lines keep the ids through another edit.
    SceneDoc again(doc.text());
    {
      TextEditor ed(&again.scene, again.nid("t"));
      ed.setCaret(0);
      ed.insertText("z");
    }
    EXPECT_EQ(text_typing_child_ids(again, again.nid("t")), ids);
  }
}

// A line's own attributes (its styles, a class) stay on it when the text is
// written back, as its id does: typing loses nothing the file held there.
TEST(TextTyping, LinesKeepTheirOwnAttributes) {
  SceneDoc doc(std::string(kHead) + R"(<text id="t" x="10" y="20" font-size="10"><tspan x="10" y="20" fill="red">)"
                                    R"(ab</tspan><tspan x="10" y="32" font-size="30" class='big'>cd</tspan></text></svg>)");
  const std::string before = doc.text();
  {
    TextEditor ed(&doc.scene, doc.nid("t"));
    ed.setCaret(1);
    ed.insertText("x");
  }
  EXPECT_NE(doc.text().find(R"(<tspan x="10" y="20" xml:space="preserve" fill="red">axb</tspan>)"
                            R"(<tspan x="10" y="32" xml:space="preserve" font-size="30" class='big'>cd</tspan>)"),
            std::string::npos)
      << doc.text();
  expect_one_undo_step(doc, before, "Text");
}

TEST(TextTyping, DeletesByStops) {
  // "a" then a two-code-point emoji (woman + ZWJ + ... cut to two points).
  SceneDoc doc(std::string(kHead) + "<text id=\"t\">a\xF0\x9F\x91\xA9\xE2\x80\x8D</text></svg>");
  TextEditor ed(&doc.scene, doc.nid("t"));
  ed.setCaret(3);
  ed.deleteBackward();  // code point stops: only the joiner goes
  EXPECT_EQ(ed.content(), "a\xF0\x9F\x91\xA9");
  ed.insertText("\xE2\x80\x8D");
  ed.setGraphemeOffsets({0, 1, 8});
  ed.setCaret(2);
  ed.deleteBackward();  // cluster stops: the whole cluster
  EXPECT_EQ(ed.content(), "a");
  ed.deleteForward();  // at the end: nothing
  ed.setCaret(0);
  ed.deleteBackward();
  EXPECT_EQ(ed.content(), "a");
}

TEST(TextTyping, AreaTextBreaksAtTheFrameWidth) {
  SceneDoc doc(std::string(kHead) +
               R"(<text id="t" x="0" y="0" data-vxm-area="55,100" data-vxm-text="ab cd">)"
               R"(<tspan x="0" y="12.8" xml:space="preserve">ab cd</tspan></text></svg>)");
  const std::string before = doc.text();
  {
    TextEditor ed(&doc.scene, doc.nid("t"));
    ed.setAreaMeasure(text_typing_ten_per_char);
    ed.setCaret(2);
    ed.insertText("x");
    ed.insertText("y");
    ed.insertText("z");
    ed.moveCaret(0, 0);
  }
  const std::string after = doc.text();
  EXPECT_EQ(doc.attr("t", "data-vxm-text"), "abxyz cd");
  EXPECT_NE(after.find(R"(<tspan x="0" y="12.8" xml:space="preserve">abxyz</tspan>)"
                       R"(<tspan x="0" y="32" xml:space="preserve">cd</tspan>)"),
            std::string::npos)
      << after;
  expect_one_undo_step(doc, before, "Text");
}

TEST(TextTyping, ChangeCaseInTheEditor) {
  SceneDoc doc(std::string(kHead) + "<text id=\"t\">stra<tspan font-weight=\"bold\">\xC3\x9F</tspan>e</text></svg>");
  const std::string before = doc.text();
  {
    TextEditor ed(&doc.scene, doc.nid("t"));
    EXPECT_FALSE(ed.changeCase("shout"));
    EXPECT_FALSE(ed.hasPending());
    ASSERT_TRUE(ed.changeCase("upper"));
    EXPECT_EQ(ed.content(), "STRASSE");
    EXPECT_TRUE(ed.charStyleAt(3).empty());
    EXPECT_EQ(ed.charStyleAt(4).at("fw"), "bold");
    EXPECT_EQ(ed.charStyleAt(5).at("fw"), "bold");
    EXPECT_TRUE(ed.charStyleAt(6).empty());
    EXPECT_EQ(ed.caret().anchor, 0u);
    EXPECT_EQ(ed.caret().focus, 7u);
    EXPECT_FALSE(ed.changeCase("upper"));  // already upper: nothing more
  }
  EXPECT_NE(doc.text().find("STRA<tspan style=\"font-weight:bold;\" xml:space=\"preserve\">SS</tspan>E"),
            std::string::npos)
      << doc.text();
  expect_one_undo_step(doc, before, "Change Case");
}

TEST(TextTyping, ChangeCaseOnElements) {
  SceneDoc doc(std::string(kHead) + "<text id=\"a\">caf\xC3\xA9</text>" +
               "<text id=\"b\" data-vxm-area=\"100,20\" data-vxm-text=\"\xC3\xA9lan vital\">"
               "<tspan x=\"0\" y=\"12.8\" xml:space=\"preserve\">\xC3\xA9lan <tspan fill=\"red\">vital</tspan></tspan>"
               "</text><text id=\"c\">x<tspan>ab</tspan></text><rect id=\"r\"/></svg>");
  const std::string before = doc.text();
  EXPECT_FALSE(change_text_case(doc.scene, {doc.nid("a")}, "loud"));
  EXPECT_FALSE(change_text_case(doc.scene, {}, "upper"));
  EXPECT_FALSE(change_text_case(doc.scene, {doc.nid("r")}, "upper"));
  ASSERT_TRUE(change_text_case(doc.scene, {doc.nid("a"), doc.nid("c"), doc.nid("r")}, "upper"));
  EXPECT_NE(doc.text().find("<text id=\"a\">CAF\xC3\x89</text>"), std::string::npos);
  EXPECT_NE(doc.text().find("<text id=\"c\">x<tspan>AB</tspan></text>"), std::string::npos);  // the bare x stays
  expect_one_undo_step(doc, before, "Change Case");

  ASSERT_TRUE(change_text_case(doc.scene, {doc.nid("b")}, "title"));
  EXPECT_EQ(doc.attr("b", "data-vxm-text"), "\xC3\x89lan Vital");
  EXPECT_NE(doc.text().find("xml:space=\"preserve\">\xC3\x89lan Vital</tspan>"), std::string::npos) << doc.text();
}

TEST(TextTyping, StyledAreaStoryKeepsItsSpans) {
  SceneDoc doc(std::string(kHead) +
               R"(<text id="t" data-vxm-area="200,100"><tspan x="0" y="12.8" xml:space="preserve">one )"
               R"(<tspan font-weight="bold">two</tspan></tspan></text></svg>)");
  const std::string before = doc.text();
  {
    TextEditor ed(&doc.scene, doc.nid("t"));
    ed.setAreaMeasure(text_typing_ten_per_char);
    ed.setCaret(7);
    ed.insertText("s");  // takes the style of the bold character before it
  }
  EXPECT_EQ(doc.attr("t", "data-vxm-charstyles"), base64_encode(R"([{"s":4,"e":8,"st":{"fw":"bold"}}])"));
  EXPECT_EQ(doc.attr("t", "data-vxm-text"), "one twos");
  EXPECT_NE(doc.text().find(R"(one <tspan style="font-weight:bold;" xml:space="preserve">twos</tspan></tspan>)"),
            std::string::npos)
      << doc.text();
  expect_one_undo_step(doc, before, "Text");
}

// A relayout of area text keeps the ids of the lines and styled spans that
// survive it: a rewritten line takes the id of the line it replaces, a
// styled span the id of a span of its style (one that moved to another line
// too), a line added to lines with ids a fresh one.
TEST(TextTyping, AreaRelayoutKeepsLineAndSpanIds) {
  SceneDoc doc(std::string(kHead) + R"(<g id="L"><text id="t" x="0" y="0" data-vxm-area="55,100" )" +
               R"(data-vxm-text="ab cd ef gh" data-vxm-charstyles=")" +
               base64_encode(R"([{"s":3,"e":5,"st":{"fw":"bold"}}])") + R"("/></g></svg>)");
  {
    TextEditor ed(&doc.scene, doc.nid("t"));
    ed.setAreaMeasure(text_typing_ten_per_char);
    ed.openSession();
    ed.relayoutArea();
    ed.flushPending();
  }
  // Ids as the drawing model gives them when it opens the drawing.
  ASSERT_TRUE(identify_layers(doc.scene, CountingIds{}));
  doc.scene.clear_history();
  const std::vector<std::string> lines = text_typing_child_ids(doc, doc.nid("t"));
  ASSERT_EQ(lines.size(), 2u) << doc.text();  // "ab cd" and "ef gh"
  const Node* first = std::as_const(doc.scene).find(doc.nid("t"));
  ASSERT_GE(first->children[0].children.size(), 2u);
  const std::string bold = first->children[0].children[1].attr("id");
  ASSERT_FALSE(bold.empty()) << doc.text();
  const std::string before = doc.text();
  {
    TextEditor ed(&doc.scene, doc.nid("t"));
    ed.setAreaMeasure(text_typing_ten_per_char);
    ed.setCaret(1);
    ed.insertText("x");  // "axb" / "cd ef" / "gh": the bold "cd" moves down a line
  }
  const std::vector<std::string> after = text_typing_child_ids(doc, doc.nid("t"));
  text_typing_expect_ids(doc, after, {lines[0], lines[1], "*"});
  const Node* text = std::as_const(doc.scene).find(doc.nid("t"));
  ASSERT_EQ(text->children.size(), 3u);
  const Node& second = text->children[1];
  ASSERT_FALSE(second.children.empty());
  EXPECT_EQ(second.children[0].attr("id"), bold) << doc.text();
  EXPECT_EQ(count_of(doc.text(), "id=\"" + bold + "\""), 1u);
  expect_one_undo_step(doc, before, "Text");
  // Opened again, a relayout that keeps the first line as it was keeps all.
  SceneDoc again(doc.text());
  {
    TextEditor ed(&again.scene, again.nid("t"));
    ed.setAreaMeasure(text_typing_ten_per_char);
    ed.setCaret(11);
    ed.insertText("i");
  }
  EXPECT_EQ(text_typing_child_ids(again, again.nid("t")), after) << again.text();
  EXPECT_NE(again.text().find("id=\"" + bold + "\""), std::string::npos);
}

// Under grapheme stops a style belongs to a whole cluster; edits that put the
// stops back to code points keep every style on its characters.
TEST(TextTyping, StylesStayOnTheirCharactersUnderClusterStops) {
  // "e" + combining acute, "x" in bold, "y".
  SceneDoc doc(std::string(kHead) + R"(<text id="t" data-vxm-area="200,100" data-vxm-text="e&#x301;xy" )" +
               R"(data-vxm-charstyles=")" + base64_encode(R"([{"s":2,"e":3,"st":{"fw":"bold"}}])") + R"("/></svg>)");
  TextEditor ed(&doc.scene, doc.nid("t"));
  ed.setAreaMeasure(text_typing_ten_per_char);
  ASSERT_TRUE(ed.hasCharStyles());
  ed.setGraphemeOffsets({0, 3, 4, 5});
  EXPECT_EQ(ed.charStyleAt(1).count("fw"), 1u);  // the second cluster is "x"
  ed.setCaret(1);
  ed.insertText("z");
  EXPECT_EQ(ed.content(), "e\xCC\x81zxy");
  EXPECT_EQ(doc.attr("t", "data-vxm-charstyles"), base64_encode(R"([{"s":3,"e":4,"st":{"fw":"bold"}}])"));
  ed.setGraphemeOffsets({0, 3, 4, 5, 6});
  ed.setSelection(0, 2);  // "é" and "z" replaced
  ed.insertText("w");
  EXPECT_EQ(ed.content(), "wxy");  // at the start, new text takes the style of the first character left
  EXPECT_EQ(doc.attr("t", "data-vxm-charstyles"), base64_encode(R"([{"s":0,"e":2,"st":{"fw":"bold"}}])"));
  ed.setGraphemeOffsets({0, 1, 2, 3});
  ed.setCaret(1);
  ed.deleteBackward();
  EXPECT_EQ(doc.attr("t", "data-vxm-charstyles"), base64_encode(R"([{"s":0,"e":1,"st":{"fw":"bold"}}])"));
}

TEST(TextTyping, AreaCaretHitsAndSelection) {
  SceneDoc doc(std::string(kHead) +
               R"(<text id="t" x="5" y="0" data-vxm-area="55,100" data-vxm-text="ab cd efg" data-vxm-align="r"/></svg>)");
  TextEditor ed(&doc.scene, doc.nid("t"));
  EXPECT_FALSE(ed.areaCaretRect());  // no measure yet
  ed.setAreaMeasure(text_typing_ten_per_char);
  // Lines "ab cd" (right edge 60) and "efg".
  ed.setCaret(5);
  std::optional<CaretRect> c = ed.areaCaretRect();
  ASSERT_TRUE(c);
  EXPECT_DOUBLE_EQ(c->x, 60);
  EXPECT_DOUBLE_EQ(c->top, 0);
  EXPECT_DOUBLE_EQ(c->height, 16);
  const int64_t layouts = ed.areaReflowCount();
  ed.areaCaretRect();
  EXPECT_EQ(ed.areaReflowCount(), layouts);  // cached
  EXPECT_EQ(ed.areaCaretAtPoint(36, 10), 3u);  // nearest caret x of "ab cd" starting at 10
  EXPECT_EQ(ed.areaCaretAtPoint(-50, 30), 6u);  // start of the second line
  ed.setSelection(1, 7);
  std::vector<SelRect> r = ed.areaSelectionRects();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_DOUBLE_EQ(r[0].x, 20);
  EXPECT_DOUBLE_EQ(r[0].w, 50);  // the line span takes its trailing space
  EXPECT_DOUBLE_EQ(r[1].x, 30);
  EXPECT_DOUBLE_EQ(r[1].w, 10);
  ed.setCaret(1);
  ed.moveAreaCaretVertical(true, 0);
  EXPECT_EQ(ed.caret().focus, 6u);  // x 20 lies left of "efg" (30..60)
  ed.moveAreaCaretVertical(true, 0);
  EXPECT_EQ(ed.caret().focus, 9u);
  EXPECT_FALSE(ed.areaOverflows());
}

// A line holding a Latin and an Arabic word: carets sit on the glyphs' edges
// in each run's direction, a click takes the nearest caret and a selection
// across the direction change is one rectangle per visual run.
TEST(TextTyping, AreaCaretsInMixedDirectionLines) {
  if (!ttest::register_corpus_font("vxm-test-amiri", "Amiri-Regular.ttf")) GTEST_SKIP() << "no corpus fonts";
  TextEngine* engine = shared_usable_text_engine();
  ASSERT_TRUE(engine);
  const std::string story = "abc \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7";  // "abc " and a five-letter word
  SceneDoc doc(std::string(kHead) + R"(<text id="t" x="0" y="0" data-vxm-area="400,100" font-size="20" )"
               R"(font-family="vxm-test-amiri" data-vxm-text=")" + story + R"("/>)"
               R"(<text id="u" x="0" y="0" data-vxm-area="400,100" font-size="20" font-family="vxm-test-amiri" )"
               R"(data-vxm-text="abc def"/></svg>)");
  AreaFont font;
  font.family = "vxm-test-amiri";
  font.size = 20;
  auto width = [&](const std::string& s) { return engine->measure(s, area_text_font(font)).advance; };
  auto measure = [&](const std::string& s, const AreaFont& f) { return engine->measure(s, area_text_font(f)).advance; };
  auto clusters = [&](const std::string& s, const AreaFont& f) {
    std::vector<AreaCluster> out;
    for (const TextCluster& c : engine->measure(s, area_text_font(f)).clusters) out.push_back({c.start, c.end, c.x0, c.x1});
    return out;
  };
  const double all = width(story), latin = width("abc"), latinSpace = width("abc ");
  ASSERT_GT(all, latinSpace);

  TextEditor ed(&doc.scene, doc.nid("t"));
  ed.setAreaMeasure(measure);
  ed.setAreaClusterMeasure(clusters);
  auto caret_x = [&](uint64_t c) {
    ed.setCaret(c);
    std::optional<CaretRect> r = ed.areaCaretRect();
    return r ? r->x : -1.0;
  };
  EXPECT_NEAR(caret_x(0), 0, 1e-6);
  EXPECT_NEAR(caret_x(3), latin, 0.01);
  EXPECT_NEAR(caret_x(4), all, 0.01);         // before the Arabic word: its right edge
  EXPECT_NEAR(caret_x(9), latinSpace, 0.01);  // after it: its left edge
  const double y = ed.areaLayout().at(0).y;
  EXPECT_EQ(ed.areaCaretAtPoint(all - 0.5, y), 4u);
  EXPECT_EQ(ed.areaCaretAtPoint(latinSpace + 0.5, y), 9u);
  ed.setSelection(2, 6);  // "c", the space and the Arabic word's first two letters
  const std::vector<SelRect> rects = ed.areaSelectionRects();
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_NEAR(rects[0].x, width("ab"), 0.01);
  EXPECT_NEAR(rects[0].x + rects[0].w, latinSpace, 0.01);
  EXPECT_NEAR(rects[1].x + rects[1].w, all, 0.01);

  // Left-to-right lines keep the sums of advances.
  TextEditor lat(&doc.scene, doc.nid("u"));
  lat.setAreaMeasure(measure);
  lat.setAreaClusterMeasure(clusters);
  lat.setCaret(5);
  ASSERT_TRUE(lat.areaCaretRect());
  EXPECT_DOUBLE_EQ(lat.areaCaretRect()->x, width("abc d"));
}

// Carets of left-to-right area text stand where the line's glyphs are drawn:
// after a letter kerned toward the next one, at that one's edge (its place in
// the whole line as shaped), with styled characters as without, and a
// selection's edges with them.
TEST(TextTyping, AreaCaretsStandAtTheKernedGlyphs) {
  TextEngine* engine = shared_usable_text_engine();
  ASSERT_TRUE(engine);
  AreaFont font;
  font.family = "Helvetica";
  font.size = 40;
  const std::string story = "AVAVA";
  const TextMeasure line = engine->measure(story, area_text_font(font));
  ASSERT_EQ(line.clusters.size(), 5u);
  const double unkerned = engine->measure("A", area_text_font(font)).advance;
  if (std::fabs(line.clusters[1].x0 - unkerned) < 0.5) GTEST_SKIP() << "the font here does not kern AV";
  auto measure = [&](const std::string& s, const AreaFont& f) { return engine->measure(s, area_text_font(f)).advance; };
  auto clusters = [&](const std::string& s, const AreaFont& f) {
    std::vector<AreaCluster> out;
    for (const TextCluster& c : engine->measure(s, area_text_font(f)).clusters) out.push_back({c.start, c.end, c.x0, c.x1});
    return out;
  };
  const std::string red = R"( data-vxm-charstyles=")" + base64_encode(R"([{"s":1,"e":2,"st":{"fill":"#f00"}}])") + "\"";
  for (const std::string& styles : {std::string(), red}) {
    SCOPED_TRACE(styles.empty() ? "plain" : "a letter styled");
    SceneDoc doc(std::string(kHead) + R"(<text id="t" x="0" y="0" data-vxm-area="400,100" font-size="40" )"
                 R"(font-family="Helvetica" data-vxm-text=")" + story + "\"" + styles + "/></svg>");
    TextEditor ed(&doc.scene, doc.nid("t"));
    ed.setAreaMeasure(measure);
    ed.setAreaClusterMeasure(clusters);
    for (uint64_t c = 1; c < 5; ++c) {
      ed.setCaret(c);
      ASSERT_TRUE(ed.areaCaretRect());
      EXPECT_NEAR(ed.areaCaretRect()->x, line.clusters[c].x0, 0.01) << c;
    }
    ed.setCaret(5);
    EXPECT_NEAR(ed.areaCaretRect()->x, line.advance, 0.01);
    ed.setSelection(1, 3);
    const std::vector<SelRect> rects = ed.areaSelectionRects();
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_NEAR(rects[0].x, line.clusters[1].x0, 0.01);
    EXPECT_NEAR(rects[0].x + rects[0].w, line.clusters[3].x0, 0.01);
  }
}

TEST(TextTyping, ParagraphAttributes) {
  SceneDoc doc(std::string(kHead) +
               R"(<text id="t" data-vxm-area="200,100" data-vxm-text="one&#10;two&#10;three" data-vxm-indent-left="10"/></svg>)");
  const std::string before = doc.text();
  {
    TextEditor ed(&doc.scene, doc.nid("t"));
    ed.setAreaMeasure(text_typing_ten_per_char);
    EXPECT_EQ(ed.paraStyleReport(0, 5)["il"], "10");
    ASSERT_TRUE(ed.applyParaStyle(9, 9, {{"align", "c"}, {"il", "12"}}));  // the third paragraph only
    EXPECT_EQ(ed.paraStyleReport(0, 9)["il"], " mixed");
    EXPECT_EQ(ed.paraStyleReport(0, 9)["align"], " mixed");
    EXPECT_EQ(ed.paraStyleReport(9, 9)["lead"], "auto");
  }
  bool ok = false;
  EXPECT_EQ(base64_decode(doc.attr("t", "data-vxm-para"), ok), R"([null,null,{"align":"c","il":12}])");
  expect_one_undo_step(doc, before, "Text");
  {
    TextEditor ed(&doc.scene, doc.nid("t"));
    ed.setAreaMeasure(text_typing_ten_per_char);
    EXPECT_TRUE(ed.applyParaStyle(9, 9, {{"align", "c"}, {"il", "12"}}));  // nothing changes
    EXPECT_FALSE(ed.hasPending());
  }
}

TEST(TextTyping, ClearingStyleKeysRewritesTheText) {
  SceneDoc doc(std::string(kHead) +
               R"(<text id="t">a<tspan font-weight="bold">b</tspan><tspan font-style="italic">c</tspan></text></svg>)");
  TextEditor ed(&doc.scene, doc.nid("t"));
  Transaction tx = doc.scene.begin("Font Weight");
  EXPECT_FALSE(ed.clearCharStyleKeys({"fs"}, tx));  // nothing to remove
  ASSERT_TRUE(ed.clearCharStyleKeys({"fw"}, tx));
  doc.scene.commit(tx);
  EXPECT_NE(doc.text().find(R"(<text id="t">ab<tspan style="font-style:italic;" xml:space="preserve">c</tspan></text>)"),
            std::string::npos)
      << doc.text();
  Transaction tx2 = doc.scene.begin("Rewrite");
  EXPECT_FALSE(ed.rewriteInto(tx2));  // one paragraph of point text
}

TEST(TextTyping, FitToContentAndHeadline) {
  {
    SceneDoc threaded(std::string(kHead) + R"(<text id="t" data-vxm-area="25,40" data-vxm-text="a"/>)"
                                           R"(<text id="n" data-vxm-area="25,40" data-vxm-thread-next="t"/></svg>)");
    TextEditor ed(&threaded.scene, threaded.nid("t"));
    ed.setAreaMeasure(text_typing_ten_per_char);
    EXPECT_FALSE(ed.area_can_fit());  // "n" threads into it
    EXPECT_FALSE(ed.fitAreaToContent());
  }
  SceneDoc doc(std::string(kHead) +
               R"(<text id="t" data-vxm-area="25,40" data-vxm-area-shape="s" data-vxm-text="aa bb cc"/>)"
               R"(<rect id="s" x="0.5" y="0.5" width="24" height="39"/>)"
               R"(<text id="h" data-vxm-area="200,40" data-vxm-text="Hello  "/></svg>)");
  const std::string before = doc.text();
  {
    TextEditor ed(&doc.scene, doc.nid("t"));
    ed.setAreaMeasure(text_typing_ten_per_char);
    EXPECT_DOUBLE_EQ(ed.areaContentHeight(), 57.6);
    ASSERT_TRUE(ed.fitAreaToContent());
  }
  EXPECT_EQ(doc.attr("t", "data-vxm-area"), "25,57.6");
  EXPECT_EQ(doc.attr("s", "height"), "56.6");
  expect_one_undo_step(doc, before, "Text");

  const std::string unfitted = doc.text();
  {
    TextEditor ed(&doc.scene, doc.nid("h"));
    ed.setAreaMeasure([](const std::string& s, const AreaFont& f) { return 0.5 * f.size * text_typing_ten_per_char(s, f) / 10; });
    EXPECT_DOUBLE_EQ(ed.headlineFontSize(), 80);  // five letters at half an em fill 200
    ASSERT_TRUE(ed.fitHeadline());
  }
  EXPECT_EQ(doc.attr("h", "font-size"), "80");
  EXPECT_EQ(doc.scene.undo_label(), "Fit Headline");
  {
    TextEditor ed(&doc.scene, doc.nid("h"));
    ed.setAreaMeasure([](const std::string& s, const AreaFont& f) { return 0.5 * f.size * text_typing_ten_per_char(s, f) / 10; });
    EXPECT_FALSE(ed.fitHeadline());  // already fits
  }
  doc.scene.undo();
  EXPECT_EQ(doc.text(), unfitted);
}

TEST(TextTyping, AreaTypeOptions) {
  SceneDoc doc(std::string(kHead) +
               R"(<text id="t" data-vxm-area="100,50" data-vxm-inset="1,2,3,4" data-vxm-valign="center")"
               R"( data-vxm-firstbaseline="fixed:12.5" data-vxm-text="a"/></svg>)");
  TextEditor ed(&doc.scene, doc.nid("t"));
  ed.setAreaMeasure(text_typing_ten_per_char);
  AreaTypeOptions o = ed.areaTypeOptions();
  EXPECT_EQ(o.width, 100);
  EXPECT_EQ(o.insetLeft, 4);
  EXPECT_EQ(o.vAlign, "center");
  EXPECT_EQ(o.firstBaseline, "fixed");
  EXPECT_EQ(o.firstBaselineMin, 12.5);

  AreaTypeOptionsUpdate same;
  same.vAlign = "center";
  same.width = 100;
  EXPECT_FALSE(ed.setAreaTypeOptions(same));  // nothing changes
  AreaTypeOptionsUpdate u;
  u.insetTop = u.insetRight = u.insetBottom = u.insetLeft = 4;
  u.vAlign = "top";
  u.firstBaseline = "legacy";
  ASSERT_TRUE(ed.setAreaTypeOptions(u));
  ed.flushPending();
  EXPECT_EQ(doc.attr("t", "data-vxm-inset"), "4");
  EXPECT_FALSE(doc.has("t", "data-vxm-valign"));
  EXPECT_FALSE(doc.has("t", "data-vxm-firstbaseline"));
  AreaTypeOptionsUpdate none;
  none.inset = 0;
  none.firstBaseline = "fixed";
  none.firstBaselineMin = 12.5;
  ASSERT_TRUE(ed.setAreaTypeOptions(none));
  ed.flushPending();
  EXPECT_FALSE(doc.has("t", "data-vxm-inset"));
  EXPECT_EQ(doc.attr("t", "data-vxm-firstbaseline"), "fixed:12.5");
}

// After every edit the frames hold exactly what laying the story out into
// empty frames writes, although only the lines near the edit were laid out
// again and only the lines that changed were rewritten: threaded frames
// around a wrap object, and frames with vertical alignment, paragraph
// overrides, hyphenation and a first-line indent.
TEST(TextTyping, EditsWriteWhatAFullRelayoutWrites) {
  const std::string paraOverrides = base64_encode(R"([null,{"align":"r","ifi":12},null,{"hy":1}])");
  const std::vector<std::string> files = {
      std::string(kHead) +
          R"(<text id="a" x="0" y="0" data-vxm-area="120,60" data-vxm-thread-next="b" data-vxm-wrap-targets="w" )"
          R"(data-vxm-text="one two three four five six seven eight nine ten eleven twelve"/>)"
          R"(<text id="b" x="200" y="0" data-vxm-area="120,60" data-vxm-thread-next="c"/>)"
          R"(<text id="c" x="400" y="0" data-vxm-area="90,200"/>)"
          R"(<rect id="w" x="60" y="10" width="20" height="15"/></svg>)",
      std::string(kHead) +
          R"(<text id="a" x="0" y="0" data-vxm-area="150,90" data-vxm-thread-next="b" data-vxm-valign="center" )"
          R"(data-vxm-hyphenate="1" data-vxm-indent-first="20" data-vxm-para=")" + paraOverrides + R"(" )"
          R"(data-vxm-text="alpha beta gamma&#10;delta epsilon zeta eta theta&#10;iota kappa&#10;lambda mu nu"/>)"
          R"(<text id="b" x="200" y="0" data-vxm-area="110,80" data-vxm-thread-next="c" data-vxm-valign="justify"/>)"
          R"(<text id="c" x="400" y="0" data-vxm-area="90,300" data-vxm-valign="bottom"/></svg>)",
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(file.substr(0, 160));
    SceneDoc doc(file);
    const std::string before = doc.text();
    auto full_relayout = [](const std::string& text) {
      SceneDoc fresh(text);
      Transaction tx = fresh.scene.begin("full");
      for (const char* id : {"a", "b", "c"}) {
        std::vector<uint64_t> kids;
        for (const Node& k : fresh.el(id).children) kids.push_back(k.nid);
        for (uint64_t k : kids) tx.remove_node(k);
      }
      TextEditor ed(&fresh.scene, fresh.nid("a"));
      ed.setAreaMeasure(text_typing_ten_per_char);
      EXPECT_TRUE(ed.rewriteInto(tx));
      fresh.scene.commit(tx);
      return fresh.text();
    };
    std::mt19937 rng(39);
    TextEditor ed(&doc.scene, doc.nid("a"));
    ed.setAreaMeasure(text_typing_ten_per_char);
    static const char* kPieces[] = {"x", "wide ", " ", "\npasted paragraph\n", "é", "longerwordthanaline", "\n"};
    int incremental = 0;
    for (int step = 0; step < 150; ++step) {
      const uint64_t n = ed.charCount();
      const uint64_t at = n ? rng() % (n + 1) : 0;
      switch (rng() % 5) {
        case 0:
        case 1:
          // A caret move commits the burst; typing goes on from the lines
          // the committed step wrote.
          if (rng() % 3 == 0) ed.setCaret(at);
          ed.insertText(kPieces[rng() % 7]);
          break;
        case 2:
          ed.setSelection(at, std::min<uint64_t>(n, at + rng() % 8));
          ed.deleteBackward();
          break;
        case 3:
          ed.deleteForward();
          break;
        default:
          ed.applyCharStyle(at, std::min<uint64_t>(n, at + 1 + rng() % 10),
                            {{"fw", step % 2 ? "bold" : ""}, {"fs", step % 3 ? "" : "20"}});
          break;
      }
      if (!ed.lastRelayoutStats().full) ++incremental;
      const std::string now = doc.text();
      ASSERT_EQ(now, full_relayout(now)) << "step " << step;
    }
    EXPECT_GT(incremental, 100);
    ed.flushPending();
    while (doc.scene.can_undo()) doc.scene.undo();
    EXPECT_EQ(doc.text(), before);
  }
}

// A line that begins with right-to-left text: its first letter's glyph lies
// at the right end of its word, so the measure's first cluster starts there
// (it was taken as 0), and each caret before a letter of the word lies left
// of the one before it.
TEST(TextTyping, AreaCaretsInLinesThatBeginRightToLeft) {
  if (!ttest::register_corpus_font("vxm-test-amiri", "Amiri-Regular.ttf")) GTEST_SKIP() << "no corpus fonts";
  TextEngine* engine = shared_usable_text_engine();
  ASSERT_TRUE(engine);
  const std::string word = "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7";  // five letters
  AreaFont font;
  font.family = "vxm-test-amiri";
  font.size = 20;
  const TextMeasure m = engine->measure(word + " abc", area_text_font(font));
  ASSERT_GE(m.clusters.size(), 5u);
  EXPECT_GT(m.clusters[0].x0, m.clusters[1].x0);  // the first letter is drawn rightmost
  SceneDoc doc(std::string(kHead) + R"(<text id="t" x="0" y="0" data-vxm-area="400,100" font-size="20" )"
               R"(font-family="vxm-test-amiri" data-vxm-text=")" + word + R"( abc"/></svg>)");
  TextEditor ed(&doc.scene, doc.nid("t"));
  ed.setAreaMeasure([&](const std::string& s, const AreaFont& f) { return engine->measure(s, area_text_font(f)).advance; });
  ed.setAreaClusterMeasure([&](const std::string& s, const AreaFont& f) {
    std::vector<AreaCluster> out;
    for (const TextCluster& c : engine->measure(s, area_text_font(f)).clusters) out.push_back({c.start, c.end, c.x0, c.x1});
    return out;
  });
  // Stops 0 to 4 lie before each letter: on its right (leading) edge.
  std::vector<double> xs;
  for (uint64_t c = 0; c <= 4; ++c) {
    ed.setCaret(c);
    ASSERT_TRUE(ed.areaCaretRect());
    xs.push_back(ed.areaCaretRect()->x);
  }
  for (size_t i = 1; i < xs.size(); ++i) EXPECT_LT(xs[i], xs[i - 1]) << i;
}

// A text placed character by character (as converted page text is) edits as
// point text: the typed word lands in it, its position lists stay, and the
// drawing's other elements keep their bytes; one undo gives the file back.
TEST(TextTyping, PositionedTextEditsAndTheRestKeepsItsBytes) {
  const std::string other = R"(<text id="u" x="5 15 25" y="9" rotate="0 10">keep</text>)";
  SceneDoc doc(std::string(kHead) + R"(<text id="t" x="10 20 30 40" y="20" dy="0 1">abcd</text>)" + other +
               "</svg>");
  const std::string before = doc.text();
  {
    TextEditor ed(&doc.scene, doc.nid("t"));
    ed.setCaret(4);
    ed.insertText(" word");
    EXPECT_EQ(ed.content(), "abcd word");
  }
  const std::string after = doc.text();
  EXPECT_NE(after.find(other), std::string::npos) << after;
  EXPECT_NE(after.find("abcd word"), std::string::npos) << after;
  EXPECT_EQ(doc.attr("t", "x"), "10 20 30 40");
  EXPECT_EQ(doc.attr("t", "dy"), "0 1");
  expect_one_undo_step(doc, before, "Text");
}
