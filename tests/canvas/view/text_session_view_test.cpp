// Editing drawing text on the canvas as a user does: the text tools' click
// and drag, typing with QTest key events, caret moves, Escape, double and
// triple clicks, the clipboard, an input method's preedit and commit, the
// session's size and tracking keys, and the caret and highlight on screen.
// Every session is checked in the model's undo history and its saved bytes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QPalette>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "canvas/view/skia_view.h"
#include "canvas/view/tool_test_support.h"
#include "models/vector/skia_model.h"
#include "scene/core/scene.h"
#include "scene/render/text_runs.h"
#include "scene/structure/symbols.h"
#include "scene/text/run_layout.h"
#include "scene/text/text_editor.h"

namespace {

const char* kTextSessionDrawing =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200">)"
    R"(<g id="layer1"><rect x="350" y="150" width="10" height="10" fill="#0a0"/>)"
    R"(<text id="t" x="40" y="60" font-family="sans-serif" font-size="20">foo  bar</text>)"
    R"(<text id="p" x="40" y="140" font-family="sans-serif" font-size="20">one</text></g></svg>)";

class TextSessionViewTest : public VXMToolViewTest {
 protected:
  void SetUp() override {
    bindDrawing(kTextSessionDrawing, 400, 200);
    loaded = *model->serializeMasterForSave();
    view->onMasterCommit = [this] { ++commits; };
    view->onNativeTextEditBegin = [this](const std::string& nid, int64_t) { begins.push_back(nid); };
    view->onNativeTextEditEnd = [this](const std::string& nid) { ends.push_back(nid); };
    view->onTextEditMetric = [this](const std::string&, const std::string& metric, double amount) {
      metrics.push_back(metric + " " + std::to_string(static_cast<int>(amount)));
    };
    view->onTextEditParaAlign = [this](const std::string&, const std::string& code) { metrics.push_back("align " + code); };
    view->setFocus();
  }
  svgscene::Scene& scene() { return *model->masterScene(); }
  uint64_t nidOf(const char* id) { return view->findMasterElementById(id); }
  std::string saved() { return *model->serializeMasterForSave(); }
  const svgscene::TextEditor& editor() { return *view->textSessionEditor(); }
  std::vector<std::string> undoLabels() {
    std::vector<std::string> out;
    const svgscene::History& h = scene().history();
    for (uint64_t i = 0; i < h.cursor(); ++i) out.push_back(h.entries()[i].label());
    return out;
  }
  void typeKeys(const char* text) { QTest::keyClicks(view.get(), text); }
  void press(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(view.get(), k, mods); }
  void undoAll() {
    while (scene().can_undo()) scene().undo();
    vxmDrainMainQueue();
  }
  // Enters the text with id t at a point on its glyphs.
  void enterExisting(const char* id) {
    view->enterTextEditNode(nidOf(id), {0, 0}, false);
    ASSERT_TRUE(view->textEdit);
  }

  std::string loaded;
  int commits = 0;
  std::vector<std::string> begins, ends, metrics;
};

TEST_F(TextSessionViewTest, ClickMakesPointTextAndTypingReplacesThePlaceholder) {
  view->setActiveTool("text");
  click(at(100, 100));
  ASSERT_TRUE(view->textEdit);
  const uint64_t made = view->textEditNode();
  EXPECT_EQ(editor().content(), "The quick brown fox jumps over the lazy dog");
  EXPECT_EQ(editor().caret().anchor, 0u);  // the placeholder is selected
  EXPECT_EQ(editor().caret().focus, editor().charCount());
  ASSERT_EQ(begins.size(), 1u);
  typeKeys("abc");
  EXPECT_EQ(editor().content(), "abc");
  press(Qt::Key_Escape);
  EXPECT_FALSE(view->textEdit);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0], begins[0]);
  EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Create text", "Text"}));
  EXPECT_EQ(view->selection(), std::vector<uint64_t>{made});  // selected again
  const std::string file = saved();
  EXPECT_NE(file.find(">abc</text>"), std::string::npos) << file;
  undoAll();
  EXPECT_EQ(saved(), loaded);
}

TEST_F(TextSessionViewTest, AbandonedNewTextIsRemoved) {
  view->setActiveTool("text");
  click(at(100, 100));  // left without typing
  ASSERT_TRUE(view->textEdit);
  press(Qt::Key_Escape);
  EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Create text", "Delete text"}));
  EXPECT_EQ(saved().find("quick brown fox"), std::string::npos);
  EXPECT_TRUE(view->selection().empty());

  click(at(100, 100));  // typed, then deleted again
  typeKeys("x");
  press(Qt::Key_Backspace);
  EXPECT_EQ(editor().content(), "");
  view->exitTextEdit();
  EXPECT_EQ(undoLabels(),
            (std::vector<std::string>{"Create text", "Delete text", "Create text", "Text", "Delete text"}));
  EXPECT_EQ(saved().find("<text id=\"svg_"), std::string::npos) << saved();
  undoAll();
  EXPECT_EQ(saved(), loaded);
}

TEST_F(TextSessionViewTest, EachBurstIsOneStepReportedOnce) {
  enterExisting("p");
  view->textSessionEditor()->setCaret(3);
  commits = 0;
  typeKeys("xy");
  press(Qt::Key_Left);  // seals the first burst
  typeKeys("z");
  view->exitTextEdit();
  EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Text", "Text"}));
  EXPECT_EQ(commits, 2);
  EXPECT_NE(saved().find(">onexzy</text>"), std::string::npos);
  undoAll();
  EXPECT_EQ(saved(), loaded);
}

TEST_F(TextSessionViewTest, UndoThatRemovesTheTextEndsTheSessionQuietly) {
  view->setActiveTool("text");
  click(at(100, 100));
  typeKeys("a");
  view->textSessionEditor()->flushPending();
  ends.clear();
  scene().undo();  // the typing
  scene().undo();  // the creation: the element goes
  vxmDrainMainQueue();
  EXPECT_FALSE(view->textEdit);
  EXPECT_TRUE(ends.empty());
}

TEST_F(TextSessionViewTest, TextWithoutNidIsEditedLocally) {
  scene().find(nidOf("p"))->attrs.erase(
      std::remove_if(scene().find(nidOf("p"))->attrs.begin(), scene().find(nidOf("p"))->attrs.end(),
                     [](const svgscene::Attr& a) { return a.name == "data-vxm-nid"; }),
      scene().find(nidOf("p"))->attrs.end());
  enterExisting("p");
  EXPECT_TRUE(begins.empty());
  view->textSessionEditor()->setCaret(0);
  typeKeys("Z");
  view->exitTextEdit();
  EXPECT_TRUE(ends.empty());
  EXPECT_NE(saved().find(">Zone</text>"), std::string::npos);
}

TEST_F(TextSessionViewTest, DoubleAndTripleClicksAndTheClipboard) {
  enterExisting("t");
  // Stops of "foo  bar" on screen: a click between two stops' x. The two
  // spaces draw as one (the second takes no room).
  auto worldAtStop = [&](uint64_t k, double dx) {
    double x = 0;
    EXPECT_TRUE(view->teCaretLocalX(&x, k));
    return gfx::Point{x + dx, 55};
  };
  const gfx::Point onB = worldAtStop(5, 2), onSpace = worldAtStop(3, 1);
  view->setActiveTool("select");
  doubleClick(at(onB.x, onB.y));
  ASSERT_TRUE(view->textEdit);
  EXPECT_EQ(editor().caret().anchor, 5u);
  EXPECT_EQ(editor().caret().focus, 8u);
  doubleClick(at(onSpace.x, onSpace.y));
  EXPECT_EQ(editor().caret().anchor, 3u);
  EXPECT_EQ(editor().caret().focus, 5u);

  press(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "  ");
  view->textSessionEditor()->setSelection(0, 3);
  QGuiApplication::clipboard()->setText(QString::fromUtf8("a\tb\r\nc"));
  press(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(editor().content(), "a b\nc  bar");

  // Triple click: the paragraph without its line feed.
  view->rebuildTextMetrics();
  const svgscene::Node* t = scene().find(nidOf("t"));
  ASSERT_TRUE(t);
  mouse(QEvent::MouseButtonPress, at(onB.x, onB.y), Qt::NoModifier, clock + 1000);
  mouse(QEvent::MouseButtonRelease, at(onB.x, onB.y));
  mouse(QEvent::MouseButtonPress, at(onB.x, onB.y), Qt::NoModifier, clock + 50);
  mouse(QEvent::MouseButtonRelease, at(onB.x, onB.y));
  mouse(QEvent::MouseButtonPress, at(onB.x, onB.y), Qt::NoModifier, clock + 50);
  mouse(QEvent::MouseButtonRelease, at(onB.x, onB.y));
  const uint64_t lo = std::min(editor().caret().anchor, editor().caret().focus);
  const uint64_t hi = std::max(editor().caret().anchor, editor().caret().focus);
  const std::string& text = editor().content();
  const std::string picked = text.substr(editor().graphemeOffsets()[lo], editor().graphemeOffsets()[hi] - editor().graphemeOffsets()[lo]);
  EXPECT_TRUE(picked == "a b" || picked == "c  bar") << picked;

  // Copied drawing elements on the clipboard: a paste inside the session
  // inserts nothing.
  auto* data = new QMimeData();
  data->setData("com.vexmira.svg-elements", "<rect/>");
  data->setText("not this");
  QGuiApplication::clipboard()->setMimeData(data);
  const std::string before = editor().content();
  press(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(editor().content(), before);
  view->exitTextEdit();
  undoAll();
  EXPECT_EQ(saved(), loaded);
}

TEST_F(TextSessionViewTest, InputMethodComposesOverTheCaret) {
  enterExisting("p");
  view->textSessionEditor()->setCaret(0);
  EXPECT_TRUE(view->testAttribute(Qt::WA_InputMethodEnabled));
  typeKeys("ab");
  QInputMethodEvent pre(QString::fromUtf8("\xE3\x81\x8B\xE3\x81\xAA\xE3\x81\x82"),
                        {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 1, 1)});
  QCoreApplication::sendEvent(view.get(), &pre);
  EXPECT_TRUE(view->hasMarkedText());
  EXPECT_EQ(view->markedRange(), (std::pair<int64_t, int64_t>{2, 3}));
  EXPECT_EQ(view->selectedRange(), (std::pair<int64_t, int64_t>{3, 0}));
  EXPECT_EQ(editor().content(), "abone");  // marked text is not in the text yet
  EXPECT_TRUE(static_cast<QWidget*>(view.get())->inputMethodQuery(Qt::ImEnabled).toBool());
  EXPECT_EQ(static_cast<QWidget*>(view.get())->inputMethodQuery(Qt::ImCursorPosition).toLongLong(), 2);
  EXPECT_GT(static_cast<QWidget*>(view.get())->inputMethodQuery(Qt::ImCursorRectangle).toRectF().height(), 0);

  // Escape goes to the input method first: the composition ends, the session stays.
  press(Qt::Key_Escape);
  EXPECT_TRUE(view->textEdit);
  EXPECT_FALSE(view->hasMarkedText());

  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("\xE6\xBC\xA2"));
  QCoreApplication::sendEvent(view.get(), &commit);
  EXPECT_EQ(editor().content(), "ab\xE6\xBC\xA2one");

  // Ending the session commits held marked text, without its line feed.
  QInputMethodEvent held(QString::fromUtf8("x\ny"), {});
  QCoreApplication::sendEvent(view.get(), &held);
  view->exitTextEdit();
  EXPECT_NE(saved().find(">ab\xE6\xBC\xA2xyone</text>"), std::string::npos) << saved();
  EXPECT_FALSE(view->testAttribute(Qt::WA_InputMethodEnabled));
}

TEST_F(TextSessionViewTest, SessionKeys) {
  enterExisting("p");
  press(Qt::Key_Period, Qt::ControlModifier);
  press(Qt::Key_Greater, Qt::ControlModifier | Qt::ShiftModifier);
  press(Qt::Key_Period, Qt::ControlModifier | Qt::AltModifier);
  press(Qt::Key_Left, Qt::AltModifier);
  press(Qt::Key_Left, Qt::ControlModifier | Qt::AltModifier);
  press(Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(metrics, (std::vector<std::string>{"size 3", "size 1", "size 5", "tracking -20", "tracking -100",
                                                "align jl"}));
  // Up in one-line text goes to its start; Return inserts a line feed.
  view->textSessionEditor()->setCaret(2);
  press(Qt::Key_Up);
  EXPECT_EQ(editor().caret().focus, 0u);
  press(Qt::Key_Return);
  EXPECT_EQ(editor().content(), "\none");
  // The session claims its keys before any menu shortcut.
  QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_A, Qt::ControlModifier);
  QCoreApplication::sendEvent(view.get(), &override);
  EXPECT_TRUE(override.isAccepted());
  press(Qt::Key_Return, Qt::ControlModifier);  // ends the session
  EXPECT_FALSE(view->textEdit);
  EXPECT_NE(saved().find("one"), std::string::npos);
}

TEST_F(TextSessionViewTest, DragMakesAreaTextAndAClickADefaultBox) {
  view->setActiveTool("textparagraph");
  drag(at(100, 100), at(40, 20));
  ASSERT_TRUE(view->textEdit);
  const svgscene::Node* n = scene().find(view->textEditNode());
  ASSERT_TRUE(n);
  EXPECT_NEAR(n->attr_num("x", 0), 40, 1e-9);
  EXPECT_NEAR(n->attr_num("y", 0), 20, 1e-9);
  double w = 0, h = 0;
  ASSERT_EQ(std::sscanf(n->attr("data-vxm-area").c_str(), "%lf,%lf", &w, &h), 2);
  EXPECT_NEAR(w, 60, 1e-9);
  EXPECT_NEAR(h, 80, 1e-9);
  EXPECT_EQ(editor().caret().focus, editor().charCount());  // the frame's text selected
  EXPECT_EQ(editor().caret().anchor, 0u);
  typeKeys("area words");
  view->exitTextEdit();
  EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Create Area Text", "Text"}));
  click(at(200, 50));
  ASSERT_TRUE(view->textEdit);
  ASSERT_EQ(std::sscanf(scene().find(view->textEditNode())->attr("data-vxm-area").c_str(), "%lf,%lf", &w, &h), 2);
  EXPECT_NEAR(w, 200, 1e-9);
  EXPECT_NEAR(h, 100, 1e-9);
  view->exitTextEdit();  // an area frame of its own size stays
  undoAll();
  EXPECT_EQ(saved(), loaded);
}

// The caret is a 2-point black line that blinks; a range shows the palette's
// highlight at half opacity instead.
TEST_F(TextSessionViewTest, CaretAndHighlightOnScreen) {
  enterExisting("p");
  view->textSessionEditor()->setCaret(editor().charCount());
  view->renderNow();
  double x = 0;
  ASSERT_TRUE(view->teCaretLocalX(&x, editor().charCount()));
  const svgscene::TextMetrics* m = view->teFocusLineMetrics();
  ASSERT_TRUE(m);
  const QPointF c = at(x, m->top + m->height / 2);
  const double bs = view->backingScale();
  const QImage lit = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  view->caretBlinkTick();  // the blink hides the caret
  EXPECT_FALSE(view->caretVisible());
  view->renderNow();
  const QImage off = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The caret's width in device pixels: the darkness it adds across its row.
  double width = 0;
  const int y = static_cast<int>(c.y() * bs);
  for (int px = static_cast<int>(c.x() * bs) - 8; px <= static_cast<int>(c.x() * bs) + 8; ++px)
    width += (qGray(off.pixel(px, y)) - qGray(lit.pixel(px, y))) / 255.0;
  EXPECT_NEAR(width, 2 * bs, 0.35);

  // Shift-Home selects the line: the highlight is the palette's highlight at
  // half opacity over the white page, and a range does not blink.
  press(Qt::Key_Home, Qt::ShiftModifier);
  EXPECT_TRUE(view->caretVisible());
  EXPECT_EQ(view->textSelectionColor() >> 24, 0x80u);
  const QColor hl = view->palette().color(QPalette::Highlight);
  EXPECT_EQ(view->textSelectionColor() & 0xFFFFFF,
            (static_cast<uint32_t>(hl.red()) << 16) | (static_cast<uint32_t>(hl.green()) << 8) |
                static_cast<uint32_t>(hl.blue()));
  view->renderNow();
  const QImage sel = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int tinted = 0;
  for (int py = 0; py < sel.height(); ++py)
    for (int px = 0; px < sel.width(); ++px) {
      const QRgb p = sel.pixel(px, py);
      if (std::abs(qRed(p) - (255 + hl.red()) / 2) <= 2 && std::abs(qGreen(p) - (255 + hl.green()) / 2) <= 2 &&
          std::abs(qBlue(p) - (255 + hl.blue()) / 2) <= 2)
        ++tinted;
    }
  EXPECT_GT(tinted, 30);
  view->caretBlinkTick();
  EXPECT_TRUE(view->caretVisible());
}

// Styles in a session on area text: reports, previews that never reach the
// history, applying after typing, Change Case, a paragraph style carrying
// character settings, and inserting a special character.
const char* kTextStylesDrawing =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200">)"
    R"(<g id="layer1"><text id="a" x="40" y="20" font-family="sans-serif" font-size="12" )"
    R"(data-vxm-area="300,150" data-vxm-text="one two&#10;three four"/></g></svg>)";

class TextStylesViewTest : public TextSessionViewTest {
 protected:
  void SetUp() override {
    bindDrawing(kTextStylesDrawing, 400, 200);
    loaded = *model->serializeMasterForSave();
    view->onMasterCommit = [this] { ++commits; };
    view->setFocus();
    enterExisting("a");
    ASSERT_TRUE(view->textEditHasParagraph());
  }
  svgscene::TextEditor& ed() { return *view->textSessionEditor(); }
  QImage shot() {
    view->renderNow();
    return view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
};

TEST_F(TextStylesViewTest, ReportsPreviewsAndApplying) {
  // Typing, then a style: two steps.
  ed().setCaret(0);
  typeKeys("x");
  ed().setSelection(0, 4);
  ASSERT_TRUE(view->textEditApplyCharStyle({{"fs", "30"}}));
  EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Text", "Text"}));
  ed().setSelection(2, 7);
  const VXMSkiaView::StyleMap report = view->textEditCharStyleReport();
  EXPECT_EQ(report.at("fs"), " mixed");
  EXPECT_EQ(report.at("fw"), "normal");
  EXPECT_EQ(report.at("ff"), "sans-serif");

  // Two previews: only the second shows, nothing reaches the history, and
  // clearing gives the earlier look and bytes back exactly.
  const std::string before = saved();
  const QImage look = shot();
  const uint64_t cursor = scene().history().cursor();
  ASSERT_TRUE(view->textEditPreviewCharStyle({{"fill", "#ff0000"}}));
  ASSERT_TRUE(view->textEditPreviewCharStyle({{"fill", "#00ff00"}}));
  EXPECT_EQ(saved().find("#ff0000"), std::string::npos);
  EXPECT_NE(saved().find("#00ff00"), std::string::npos);
  EXPECT_NE(shot(), look);
  EXPECT_EQ(scene().history().cursor(), cursor);
  view->textEditClearCharStylePreview();
  EXPECT_EQ(saved(), before);
  EXPECT_EQ(shot(), look);
  EXPECT_EQ(scene().history().cursor(), cursor);
  EXPECT_FALSE(scene().can_redo());

  // The paragraph report of the caret's paragraph, and refusals.
  ed().setCaret(10);
  EXPECT_EQ(view->textEditParaStyleReport().size(), 8u);
  EXPECT_FALSE(view->textEditApplyCharStyle({{"fs", "20"}}));  // no range
  EXPECT_FALSE(view->textEditInsertString(""));

  view->exitTextEdit();
  undoAll();
  EXPECT_EQ(saved(), loaded);
}

TEST_F(TextStylesViewTest, CaseParagraphStylesAndSpecialCharacters) {
  // A collapsed caret converts the whole text; title case on title case
  // changes nothing but still answers yes.
  ed().setCaret(2);
  ASSERT_TRUE(view->textEditChangeCase("title"));
  EXPECT_EQ(ed().content(), "One Two\nThree Four");
  EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Change Case"}));
  ed().setCaret(2);
  EXPECT_TRUE(view->textEditChangeCase("title"));
  EXPECT_EQ(undoLabels().size(), 1u);

  // A paragraph style with character settings, the caret inside "Three":
  // every character of that paragraph, and only those, takes the weight.
  ed().setCaret(10);
  ASSERT_TRUE(view->textEditApplyParagraphStyle({{"align", "center"}}, {{"fw", "bold"}}));
  EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Change Case", "Text"}));
  for (uint64_t i = 0; i < ed().charCount(); ++i) {
    const svgscene::CharStyle st = ed().charStyleAt(i);
    const auto fw = st.find("fw");
    const bool bold = fw != st.end() && fw->second == "bold";
    EXPECT_EQ(bold, i >= 8) << i;
  }
  EXPECT_EQ(view->textEditParaStyleReport().at("align"), "center");
  ed().setCaret(0);
  EXPECT_NE(view->textEditParaStyleReport().at("align"), "center");
  EXPECT_FALSE(view->textEditApplyParagraphStyle({}, {}));

  // A degree sign goes in at the caret and the caret moves past it.
  ed().setCaret(3);
  ASSERT_TRUE(view->textEditInsertString("\xC2\xB0"));
  EXPECT_EQ(ed().content().substr(0, 6), "One\xC2\xB0 ");
  EXPECT_EQ(ed().caret().focus, 4u);

  view->exitTextEdit();
  undoAll();
  EXPECT_EQ(saved(), loaded);
}

// Type on a path by a click with the type-on-a-path tool: the text is made
// on the path with its placeholder selected, typing replaces it, and Return
// ends a session on a path.
const char* kTextOnPathDrawing =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200">)"
    R"(<g id="layer1"><path id="p" d="M20 150 L380 150" stroke="#000" stroke-width="2" fill="none"/></g></svg>)";

class TextOnPathViewTest : public TextSessionViewTest {
 protected:
  void SetUp() override {
    bindDrawing(kTextOnPathDrawing, 400, 200);
    loaded = *model->serializeMasterForSave();
    view->onMasterCommit = [this] { ++commits; };
    view->setFocus();
  }
};

TEST_F(TextOnPathViewTest, AClickOnAPathSetsTypeOnIt) {
  view->setActiveTool("textpath");
  click(at(200, 150));
  ASSERT_TRUE(view->textEdit);
  ASSERT_TRUE(editor().isTextPath());
  EXPECT_EQ(editor().caret().anchor, 0u);
  EXPECT_EQ(editor().caret().focus, editor().charCount());  // the placeholder selected
  typeKeys("abc");
  EXPECT_EQ(editor().content(), "abc");
  press(Qt::Key_Return);  // ends a session on a path, inserts nothing
  EXPECT_FALSE(view->textEdit);
  EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Type on path", "Text"}));
  const std::string text = saved();
  const size_t tp = text.find("<textPath");
  ASSERT_NE(tp, std::string::npos);
  EXPECT_NE(text.find(">abc</textPath>", tp), std::string::npos);
  EXPECT_NE(text.find("#p\"", tp), std::string::npos);
  undoAll();
  EXPECT_EQ(saved(), loaded);
}

// Tab and Shift-Tab between the cells of a page-layout table; Tab in the last
// cell ends the session; in other text Tab inserts nothing.
const char* kTextCellsDrawing =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><g id="layer1">)"
    R"(<g data-idml-table="t1">)"
    R"(<text id="c1" x="20" y="40" font-size="14" data-idml-cell="u1">one</text>)"
    R"(<text id="c2" x="120" y="40" font-size="14" data-idml-cell="u2">two</text></g>)"
    R"(<text id="o" x="20" y="140" font-size="14">other</text></g></svg>)";

class TextCellsViewTest : public TextSessionViewTest {
 protected:
  void SetUp() override {
    bindDrawing(kTextCellsDrawing, 400, 200);
    loaded = *model->serializeMasterForSave();
    view->setFocus();
  }
};

TEST_F(TextCellsViewTest, TabMovesBetweenCellsAndStopsAtTheLast) {
  enterExisting("c1");
  press(Qt::Key_Tab);
  ASSERT_TRUE(view->textEdit);
  EXPECT_EQ(view->textEditNode(), nidOf("c2"));
  EXPECT_EQ(editor().caret().focus, 0u);
  press(Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_TRUE(view->textEdit);
  EXPECT_EQ(view->textEditNode(), nidOf("c1"));
  press(Qt::Key_Tab);
  press(Qt::Key_Tab);  // the last cell: the session ends, no other opens
  EXPECT_FALSE(view->textEdit);
  enterExisting("o");
  press(Qt::Key_Tab);
  EXPECT_TRUE(view->textEdit);
  EXPECT_EQ(editor().content(), "other");
  view->exitTextEdit();
  EXPECT_EQ(saved(), loaded);
}

}  // namespace

namespace {

// Texts whose carets the renderer's layout places otherwise than a plain
// measure of the edited characters would: a trailing space the renderer
// trims under an end anchor, a font size in points, two spaces drawn as one,
// lines of their own size, and spacing in em.
const char* kTextCaretDrawing =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="600" height="400"><g id="layer1">)"
    R"(<text id="end" x="500" y="300" font-family="sans-serif" font-size="40" text-anchor="end">To </text>)"
    R"(<text id="pt" x="40" y="360" font-family="sans-serif" font-size="30pt">AVA</text>)"
    R"(<text id="dbl" x="300" y="60" font-family="sans-serif" font-size="40">A  VA</text>)"
    R"(<text id="lines" x="300" y="120" font-family="sans-serif" font-size="40"><tspan x="300" y="120">AVA</tspan>)"
    R"(<tspan x="300" y="170" font-size="30pt">To</tspan></text>)"
    R"(<text id="ls" x="300" y="250" font-family="sans-serif" font-size="40" letter-spacing="0.2em">AVA</text>)"
    R"(<text id="sp" x="40" y="210" font-family="sans-serif" font-size="40">T<tspan font-weight="bold">oV</tspan>)"
    R"(<tspan font-size="20">A</tspan></text>)"
    R"(</g></svg>)";

class TextCaretViewTest : public TextSessionViewTest {
 protected:
  void SetUp() override {
    bindDrawing(kTextCaretDrawing, 600, 400);
    loaded = saved();
    view->setFocus();
  }
  // The x of every glyph the renderer lays out for the text, line after
  // line, each line followed by its end.
  std::vector<double> drawnXs(const char* id) {
    std::vector<double> out;
    svgscene::TextEngine* engine = svgscene::shared_usable_text_engine();
    const svgscene::Node* t = svgscene::find_element_by_id(scene().root(), id);
    std::vector<svgscene::TextChunk> chunks;
    if (!engine || !t || !svgscene::text_element_chunks(scene().root(), *t, chunks)) return out;
    const std::vector<svgscene::TextLine> lines = svgscene::text_lines(*engine, chunks);
    for (size_t c = 0; c < chunks.size(); ++c) {
      if (!lines[c].inked) continue;
      for (const svgscene::LaidRun& r :
           svgscene::layout_chunk(*engine, chunks[c], svgscene::chunk_texts(chunks[c]), 0))
        for (const svgscene::LaidGlyph& g : r.glyphs) out.push_back(lines[c].left + g.x);
      out.push_back(lines[c].left + lines[c].width);
    }
    return out;
  }
  // The band of the text's first drawn line: top and height.
  std::pair<double, double> drawnBand(const char* id) {
    svgscene::TextEngine* engine = svgscene::shared_usable_text_engine();
    const svgscene::Node* t = svgscene::find_element_by_id(scene().root(), id);
    std::vector<svgscene::TextChunk> chunks;
    if (!engine || !t || !svgscene::text_element_chunks(scene().root(), *t, chunks)) return {};
    for (const svgscene::TextLine& l : svgscene::text_lines(*engine, chunks))
      if (l.inked) return {l.y + l.top, l.bottom - l.top};
    return {};
  }
  double caretX(uint64_t k) {
    double x = -1;
    EXPECT_TRUE(view->teCaretLocalX(&x, k)) << k;
    return x;
  }
};

}  // namespace

// Every stop's caret stands at the glyph after it as the renderer lays it
// out (a space it drops at the next glyph, the stop before a space it trims
// at the line's end), and reaches over the drawn line's glyphs; a trimmed
// space still moves the caret after it on, past the line's end.
TEST_F(TextCaretViewTest, CaretsStandAtTheDrawnGlyphs) {
  struct Case {
    const char* id;
    std::vector<size_t> glyphOfStop;  // index into the drawn x values
  };
  const Case cases[] = {
      {"end", {0, 1, 2}},
      {"pt", {0, 1, 2, 3}},
      {"dbl", {0, 1, 2, 2, 3, 4}},
      {"lines", {0, 1, 2, 3, 4, 5, 6}},
      {"ls", {0, 1, 2, 3}},
      {"sp", {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    view->enterTextEditNode(nidOf(c.id), {0, 0}, false);
    ASSERT_TRUE(view->textEdit);
    const std::string& content = editor().content();
    const uint64_t trimmed = content.size() - content.find_last_not_of(' ') - 1;
    ASSERT_EQ(editor().charCount() + 1, c.glyphOfStop.size() + trimmed);
    const std::vector<double> drawn = drawnXs(c.id);
    for (uint64_t k = 0; k < c.glyphOfStop.size(); ++k) {
      ASSERT_LT(c.glyphOfStop[k], drawn.size());
      EXPECT_NEAR(caretX(k), drawn[c.glyphOfStop[k]], 1e-3) << "stop " << k;
    }
    for (uint64_t k = c.glyphOfStop.size(); k <= editor().charCount(); ++k)
      EXPECT_GT(caretX(k), caretX(k - 1) + 5) << "stop " << k;  // a space of 40 units is about 12.7 wide
    // The caret (at stop 0) is as tall as the drawn line's glyphs.
    const svgscene::TextMetrics* m = view->teFocusLineMetrics();
    ASSERT_TRUE(m);
    const auto [top, height] = drawnBand(c.id);
    EXPECT_NEAR(m->top, top, 1e-3);
    EXPECT_NEAR(m->height, height, 1e-3);
    view->exitTextEdit();
  }
  EXPECT_EQ(saved(), loaded);
}

// Clicks, Shift+arrows and a double click pick the glyphs drawn under the
// pointer: just inside the first glyph is before it, just inside the line's
// end is before the trimmed space, and the word after two spaces drawn as
// one is the word under the pointer.
TEST_F(TextCaretViewTest, ClicksAndSelectionsFollowTheDrawnGlyphs) {
  const std::vector<double> end = drawnXs("end");  // T, o, the line's end
  ASSERT_EQ(end.size(), 3u);
  view->enterTextEditNode(nidOf("end"), {0, 0}, false);
  ASSERT_TRUE(view->textEdit);
  click(at(end[0] + 2, 290));
  EXPECT_EQ(editor().caret().focus, 0u);
  click(at(end[2] - 2, 290));
  EXPECT_EQ(editor().caret().focus, 2u);
  press(Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(editor().caret().anchor, 2u);
  EXPECT_EQ(editor().caret().focus, 1u);
  // The highlight on screen covers the drawn "o": from its glyph to the
  // line's end (the columns tinted over the white page, in device pixels).
  view->renderNow();
  const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QColor hl = view->palette().color(QPalette::Highlight);
  int first = -1, last = -1;
  for (int px = 0; px < shot.width(); ++px)
    for (int py = 0; py < shot.height(); ++py) {
      const QRgb p = shot.pixel(px, py);
      if (std::abs(qRed(p) - (255 + hl.red()) / 2) <= 2 && std::abs(qGreen(p) - (255 + hl.green()) / 2) <= 2 &&
          std::abs(qBlue(p) - (255 + hl.blue()) / 2) <= 2) {
        if (first < 0) first = px;
        last = px;
        break;
      }
    }
  const double bs = view->backingScale();
  ASSERT_GE(first, 0);
  EXPECT_NEAR(first, at(end[1], 290).x() * bs, 1.5);
  EXPECT_NEAR(last + 1, at(end[2], 290).x() * bs, 1.5);
  view->exitTextEdit();

  const std::vector<double> dbl = drawnXs("dbl");  // A, space, V, A, end
  ASSERT_EQ(dbl.size(), 5u);
  view->enterTextEditNode(nidOf("dbl"), {0, 0}, false);
  view->setActiveTool("select");
  doubleClick(at(dbl[2] + 2, 50));
  ASSERT_TRUE(view->textEdit);
  EXPECT_EQ(view->textEditNode(), nidOf("dbl"));
  EXPECT_EQ(editor().caret().anchor, 3u);
  EXPECT_EQ(editor().caret().focus, 5u);
  view->exitTextEdit();
  EXPECT_EQ(saved(), loaded);
}


namespace {

// Text on straight paths whose glyphs are not one to a character: a
// ligature (also centred on the middle of its path), a letter with a
// combining mark, and two spaces drawn as one.
const char* kTextPathCaretDrawing =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="600" height="400"><g id="layer1">)"
    R"(<path id="p1" d="M20 100 H580" fill="none"/><path id="p2" d="M20 200 H580" fill="none"/>)"
    R"(<path id="p3" d="M20 300 H580" fill="none"/>)"
    R"(<text id="lig" font-family="sans-serif" font-size="40"><textPath href="#p1">office</textPath></text>)"
    R"(<text id="mark" font-family="sans-serif" font-size="40"><textPath href="#p2">e&#x301;xe</textPath></text>)"
    R"(<text id="ws" font-family="sans-serif" font-size="40"><textPath href="#p3">A  VA</textPath></text>)"
    R"(<path id="p4" d="M20 370 H580" fill="none"/><text id="mid" font-family="sans-serif" font-size="40" )"
    R"(text-anchor="middle"><textPath href="#p4" startOffset="50%">office</textPath></text>)"
    R"(</g></svg>)";

class TextPathCaretViewTest : public TextSessionViewTest {
 protected:
  void SetUp() override {
    bindDrawing(kTextPathCaretDrawing, 600, 400);
    loaded = saved();
    view->setFocus();
  }
  // The left edges of the glyphs the renderer places on the text's path,
  // then the end of the last (the paths run left to right).
  std::vector<double> drawnEdges(const char* id) {
    std::vector<double> out;
    svgscene::TextEngine* engine = svgscene::shared_usable_text_engine();
    const svgscene::Node* t = svgscene::find_element_by_id(scene().root(), id);
    svgscene::TextChunk chunk;
    svgscene::TextPathGeom geom;
    svgscene::TextPathOpts opts;
    if (!engine || !t || !svgscene::text_element_path_run(scene().root(), *t, chunk, geom, opts)) return out;
    std::vector<svgscene::TextPathGlyph> glyphs;
    engine->layout_on_path(nullptr, chunk, geom, opts, &glyphs, nullptr, false);
    for (const svgscene::TextPathGlyph& g : glyphs)
      if (g.placed) out.push_back(g.x - (g.x1 - g.x0) / 2);
    if (!glyphs.empty()) out.push_back(glyphs.back().x + (glyphs.back().x1 - glyphs.back().x0) / 2);
    return out;
  }
};

}  // namespace

// A click on a glyph on a path puts the caret before that glyph's
// characters, and what is typed goes in there: the carets follow the glyphs
// the renderer placed, not one glyph per character.
TEST_F(TextPathCaretViewTest, ClicksAndTypingFollowTheDrawnGlyphs) {
  struct Case {
    const char* id;
    double y;
    size_t glyphFromEnd;  // the glyph clicked, counted from the path's end (1 = the last)
    uint64_t caret;       // the stop before its characters
    std::string typed;    // the content after typing "Z" there
  };
  const Case cases[] = {
      {"lig", 100, 2, 4, "offiZce"},             // the "c" after the ligature
      {"mark", 200, 2, 1, "e\xCC\x81Zxe"},        // the "x" after the marked letter
      {"ws", 300, 1, 4, "A  VZA"},               // the last "A" after two spaces drawn as one
      {"mid", 370, 2, 4, "offiZce"},             // the same, centred at the path's middle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::vector<double> edges = drawnEdges(c.id);
    ASSERT_GT(edges.size(), c.glyphFromEnd);
    enterExisting(c.id);
    ASSERT_TRUE(editor().isTextPath());
    const size_t g = edges.size() - 1 - c.glyphFromEnd;
    ASSERT_GT(edges[g + 1] - edges[g], 8);
    click(at(edges[g] + 2, c.y - 10));
    ASSERT_TRUE(view->textEdit);
    EXPECT_EQ(editor().caret().focus, c.caret);
    typeKeys("Z");
    EXPECT_EQ(editor().content(), c.typed);
    // Just inside the end of the last glyph is the end.
    const std::vector<double> typed = drawnEdges(c.id);
    ASSERT_FALSE(typed.empty());
    click(at(typed.back() - 2, c.y - 10));
    ASSERT_TRUE(view->textEdit);
    EXPECT_EQ(editor().caret().focus, editor().charCount());
    view->exitTextEdit();
  }
  undoAll();
  EXPECT_EQ(saved(), loaded);
}


// Styled spans in a drawing as the application holds it: loaded (a saved
// file opened again) and seeded, so that every span carries the model's id
// and node number. Each kind of text is entered, typed into, cut across the
// span's end, undone to the tree it was, redone, saved and opened again.
TEST_F(TextSessionViewTest, StyledSpansOfASeededDrawingEditAndRoundTrip) {
  struct Case {
    const char* name;
    const char* text;
    std::string content;  // as read: the bold word at 6..9
  } cases[] = {
      {"point", R"(<text id="s" x="40" y="60" font-family="sans-serif" font-size="20">Hello )"
                R"(<tspan font-weight="bold">bold</tspan> world</text>)",
       "Hello bold world"},
      {"lines", R"(<text id="s" x="40" y="60" font-family="sans-serif" font-size="20"><tspan x="40" y="60">)"
                R"(Hello <tspan font-weight="bold">bold</tspan></tspan><tspan x="40" y="90">world</tspan></text>)",
       "Hello bold\nworld"},
      {"path", R"(<defs><path id="p" d="M40 60 H380"/></defs><text id="s" font-family="sans-serif" )"
               R"(font-size="20"><textPath href="#p">Hello <tspan font-weight="bold">bold</tspan> world</textPath>)"
               R"(</text>)",
       "Hello bold world"},
  };
  auto boldAt = [&](uint64_t i) {
    const svgscene::CharStyle st = editor().charStyleAt(i);
    const auto fw = st.find("fw");
    return fw != st.end() && fw->second == "bold";
  };
  auto boldSpan = [&]() -> const svgscene::Node* {
    std::vector<const svgscene::Node*> stack{&scene().root()};
    while (!stack.empty()) {
      const svgscene::Node* n = stack.back();
      stack.pop_back();
      if (n->is_element() && n->name == "tspan" && svgscene::text_content_of(*n).starts_with("bo") &&
          n->children.size() == 1)
        return n;
      for (const svgscene::Node& c : n->children) stack.push_back(&c);
    }
    return nullptr;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bindDrawing(std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><g id="layer1">)") +
                    c.text + "</g></svg>",
                400, 200);
    view->setFocus();
    const svgscene::Node* span = boldSpan();
    ASSERT_TRUE(span);
    const std::string spanId = span->attr("id");
    ASSERT_FALSE(spanId.empty());
    ASSERT_FALSE(span->attr("data-vxm-nid").empty());
    const std::string tree = *model->serializeMaster();

    if (std::string(c.name) == "point") {
      view->setActiveTool("text");
      click(at(100, 55));  // on the bold word
    } else {
      enterExisting("s");
    }
    ASSERT_TRUE(view->textSessionEditor());
    EXPECT_EQ(view->textEditNode(), nidOf("s"));
    EXPECT_EQ(editor().content(), c.content);
    for (uint64_t i = 0; i < editor().charCount(); ++i) EXPECT_EQ(boldAt(i), i >= 6 && i < 10) << i;

    view->textSessionEditor()->setCaret(8);
    typeKeys("Q");
    view->textSessionEditor()->setSelection(9, 13);  // "ld w", or "ld", the line feed and "w"
    press(Qt::Key_Backspace);
    EXPECT_EQ(editor().content(), "Hello boQorld");
    for (uint64_t i = 0; i < editor().charCount(); ++i) EXPECT_EQ(boldAt(i), i >= 6 && i < 9) << i;
    view->exitTextEdit();
    const std::string edited = saved();
    EXPECT_NE(edited.find(">boQ</tspan>orld"), std::string::npos) << edited;
    span = boldSpan();
    ASSERT_TRUE(span);
    EXPECT_EQ(span->attr("id"), spanId);  // the span written back is the one read

    // The engine numbers new elements after commits: the written span gets a
    // node number of its own, and stays a styled run.
    model->masterSeedUnmarkedNids();
    span = boldSpan();
    ASSERT_TRUE(span);
    EXPECT_FALSE(span->attr("data-vxm-nid").empty());
    enterExisting("s");
    EXPECT_EQ(editor().content(), "Hello boQorld");
    EXPECT_TRUE(boldAt(8));
    view->exitTextEdit();

    ASSERT_EQ(undoLabels(), (std::vector<std::string>{"Text", "Text"}));
    while (model->canUndo()) model->undo();
    EXPECT_EQ(*model->serializeMaster(), tree);
    while (model->canRedo()) model->redo();
    EXPECT_EQ(saved(), edited);

    // Opened again: the same text and styles, and the span keeps its id.
    bindDrawing(edited, 400, 200);
    view->setFocus();
    enterExisting("s");
    EXPECT_EQ(editor().content(), "Hello boQorld");
    for (uint64_t i = 0; i < editor().charCount(); ++i) EXPECT_EQ(boldAt(i), i >= 6 && i < 9) << i;
    view->exitTextEdit();
    span = boldSpan();
    ASSERT_TRUE(span);
    EXPECT_EQ(span->attr("id"), spanId);
  }
}

// A double click picks the word drawn under the pointer on a path, also
// where white space collapses before it, as on a straight line.
TEST_F(TextPathCaretViewTest, ADoubleClickPicksTheWordUnderThePointer) {
  const std::vector<double> ws = drawnEdges("ws");  // A, space, V, A, end
  ASSERT_EQ(ws.size(), 5u);
  enterExisting("ws");
  view->setActiveTool("select");
  doubleClick(at(ws[2] + 2, 290));  // inside the "V"
  ASSERT_TRUE(view->textEdit);
  EXPECT_EQ(editor().caret().anchor, 3u);
  EXPECT_EQ(editor().caret().focus, 5u);
  doubleClick(at(ws[1] + 2, 290));  // inside the space drawn: both spaces
  EXPECT_EQ(editor().caret().anchor, 1u);
  EXPECT_EQ(editor().caret().focus, 3u);
  view->exitTextEdit();
  const std::vector<double> lig = drawnEdges("lig");  // o, ffi, c, e, end
  enterExisting("lig");
  doubleClick(at(lig[1] + 2, 90));  // inside the ligature
  ASSERT_TRUE(view->textEdit);
  EXPECT_EQ(editor().caret().anchor, 0u);
  EXPECT_EQ(editor().caret().focus, 6u);
  view->exitTextEdit();
  EXPECT_EQ(saved(), loaded);
}

// Text composed with an input method on a path is drawn at the caret on the
// path, and the input method is told where that caret stands.
TEST_F(TextPathCaretViewTest, ComposingStandsAtTheCaretOnThePath) {
  const std::vector<double> edges = drawnEdges("ws");
  ASSERT_FALSE(edges.empty());
  enterExisting("ws");
  click(at(edges.back() - 2, 290));
  ASSERT_EQ(editor().caret().focus, editor().charCount());
  QInputMethodEvent pre(QStringLiteral("WW"), {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 0, 1)});
  QCoreApplication::sendEvent(view.get(), &pre);
  ASSERT_TRUE(view->hasMarkedText());
  const QPointF end = at(edges.back(), 300);
  const QRectF r = static_cast<QWidget*>(view.get())->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
  EXPECT_NEAR(r.left(), end.x(), 1.5);
  EXPECT_LT(r.top(), end.y() - 10);
  EXPECT_GT(r.bottom(), end.y());
  // The marked text's ink lies after the caret, over the path.
  view->renderNow();
  const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const double bs = view->backingScale();
  int ink = 0;
  for (int px = int((end.x() + 2) * bs); px < int((end.x() + 60) * bs) && px < shot.width(); ++px)
    for (int py = int((end.y() - 40) * bs); py < int((end.y() + 4) * bs) && py < shot.height(); ++py)
      if (qGray(shot.pixel(px, py)) < 100) ++ink;
  EXPECT_GT(ink, int(40 * bs * bs));
  press(Qt::Key_Escape);  // the composition ends
  view->exitTextEdit();
  EXPECT_EQ(saved(), loaded);
}

// The lines of point text in a drawing as the application holds it (each
// line has the model's id) keep their ids through typing, a new line gets
// an id of its own, and saving and opening again keeps them all.
TEST_F(TextSessionViewTest, LinesOfASeededDrawingKeepTheirIds) {
  bindDrawing(R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><g id="layer1">)"
              R"(<text id="s" x="40" y="60" font-family="sans-serif" font-size="20"><tspan x="40" y="60">one</tspan>)"
              R"(<tspan x="40" y="84">two</tspan></text></g></svg>)",
              400, 200);
  view->setFocus();
  auto lineIds = [&] {
    std::vector<std::string> ids;
    for (const svgscene::Node& c : scene().find(nidOf("s"))->children)
      if (c.is_element()) ids.push_back(c.attr("id"));
    return ids;
  };
  const std::vector<std::string> before = lineIds();
  ASSERT_EQ(before.size(), 2u);
  ASSERT_FALSE(before[0].empty());
  ASSERT_FALSE(before[1].empty());
  const std::string tree = *model->serializeMaster();

  enterExisting("s");
  ASSERT_EQ(editor().content(), "one\ntwo");
  view->textSessionEditor()->setCaret(7);
  typeKeys("s");
  press(Qt::Key_Return);
  typeKeys("three");
  view->exitTextEdit();
  const std::vector<std::string> after = lineIds();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], before[1]);
  ASSERT_FALSE(after[2].empty());
  const std::string edited = saved();
  EXPECT_NE(edited.find(">twos</tspan>"), std::string::npos) << edited;
  for (const std::string& id : after) {
    const std::string attr = "id=\"" + id + "\"";
    EXPECT_NE(edited.find(attr), std::string::npos) << id;
    EXPECT_EQ(edited.find(attr), edited.rfind(attr)) << id;  // once in the file
  }

  model->masterSeedUnmarkedNids();
  while (model->canUndo()) model->undo();
  EXPECT_EQ(*model->serializeMaster(), tree);
  while (model->canRedo()) model->redo();
  EXPECT_EQ(saved(), edited);

  // Opened again: the same text, and the lines keep their ids.
  bindDrawing(edited, 400, 200);
  view->setFocus();
  enterExisting("s");
  EXPECT_EQ(editor().content(), "one\ntwos\nthree");
  view->exitTextEdit();
  EXPECT_EQ(lineIds(), after);
}

// Text holding a styled span, loaded as the application loads a file (the span
// gets an id and a node number): the text tool's click enters it, typing goes
// in beside the span, and undo gives the loaded bytes back.
class StyledSpanTextViewTest : public TextSessionViewTest {
 protected:
  void SetUp() override {
    bindDrawing(R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200">)"
                R"(<rect width="400" height="200" fill="#fff"/>)"
                R"(<text id="s" x="40" y="60" font-family="sans-serif" font-size="20">Hello )"
                R"(<tspan fill="red">brave</tspan> world</text></svg>)",
                400, 200);
    loaded = *model->serializeMasterForSave();
    view->setFocus();
  }
};

TEST_F(StyledSpanTextViewTest, TheTextToolEntersItAndTypingKeepsTheSpan) {
  const svgscene::Node* span = nullptr;
  for (const svgscene::Node& c : scene().find(nidOf("s"))->children)
    if (c.is_element()) span = &c;
  ASSERT_NE(span, nullptr);
  ASSERT_TRUE(span->has_attr("data-vxm-nid")) << "the fixture's span is numbered as a loaded one is";
  view->setActiveTool("text");
  click(at(45, 55));  // on the "H"
  ASSERT_TRUE(view->textEdit);
  EXPECT_EQ(editor().content(), "Hello brave world");
  view->textSessionEditor()->setCaret(17);
  typeKeys("!");
  press(Qt::Key_Escape);
  EXPECT_FALSE(view->textEdit);
  const std::string file = saved();
  EXPECT_NE(file.find(R"(>Hello <tspan fill="red" xml:space="preserve" id="svg_2">brave</tspan> world!</text>)"), std::string::npos)
      << file;
  undoAll();
  EXPECT_EQ(saved(), loaded);
}
