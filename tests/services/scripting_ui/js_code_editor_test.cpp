// The JavaScript code editor on its real widgets offscreen: the colours of
// each token kind, including multi-line tokens opened and closed by typing;
// the comment toggle (the pure rewrite and Ctrl+/ in the view as one undo
// step); the host's synchronisation by version; Ctrl+S; the find bar.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest/QTest>

#include "services/scripting/ui/js_code_editor.h"
#include "tests/services/scripting_ui/scripting_ui_test_util.h"

namespace {

using vxm::scripting::JSColours;
using vxm::scripting::toggledLineComments;
using vxm::scripting::VXMJSCodeEditor;
using vxm::scripting::VXMJSFindBar;

// One letter a character: r string, g comment, o directive, p number, k
// keyword, "." plain; line feeds stay.
std::string jsColourMap(QTextDocument* doc) {
  // Built from the formats the highlighter put on each block's layout, one letter for each UTF-16
  // unit, so a map lines up with the text it was made from.
  std::string out;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    if (b != doc->begin()) out += '\n';
    const QList<QTextLayout::FormatRange> formats = b.layout()->formats();
    // A block's length includes its separator, which has no letter of its own, hence the minus
    // one.
    for (int i = 0; i < b.length() - 1; ++i) {
      char letter = '.';
      for (const QTextLayout::FormatRange& r : formats) {
        // Ranges count from the start of their block and exclude their end. Where ranges overlap,
        // the later one sets the letter.
        if (i < r.start || i >= r.start + r.length) continue;
        const QColor c = r.format.foreground().color();
        // Colours are told apart by value alone, so the map works only while the five differ; of
        // two equal ones the first in this chain would win.
        if (c == JSColours::string()) letter = 'r';
        else if (c == JSColours::comment()) letter = 'g';
        else if (c == JSColours::directive()) letter = 'o';
        else if (c == JSColours::number()) letter = 'p';
        else if (c == JSColours::keyword()) letter = 'k';
      }
      out += letter;
    }
  }
  return out;
}

struct EditorRig {
  VXMJSCodeEditor editor;
  EditorRig() {
    ctltest::app();
    editor.resize(480, 320);
    editor.show();
  }
  QTextDocument* doc() const { return editor.textView()->document(); }
  std::string map() {
    // Gives pending events, repainting and recolouring among them, their turn before the formats
    // are read.
    QApplication::processEvents();
    return jsColourMap(doc());
  }
  // Types text at the position, as a user does.
  void typeAt(int position, const char* text) {
    // textCursor() returns a copy, so moving it has no effect on the view until it is set back.
    QTextCursor c = editor.textView()->textCursor();
    c.setPosition(position);
    editor.textView()->setTextCursor(c);
    editor.textView()->setFocus();
    QTest::keyClicks(editor.textView(), QString::fromUtf8(text));
  }
  // toPlainText turns no-break spaces into ordinary ones; a test that cares about them has to read
  // the text given to `onChange`.
  QString text() const { return doc()->toPlainText(); }
};

TEST(JSCodeEditorColours, EachTokenKindHasItsColour) {
  // Each map is as long as its text. In "typeof yield get letter" the first three words are
  // keywords, but "letter" stays plain although it begins with "let". A directive may follow
  // blanks at the head of a line, while "#y" after other text is plain.
  struct Case {
    const char* text;
    const char* colours;
  } cases[] = {
      {"\"abc\nvar", "rrrr\nkkk"},                    // an unterminated string stops at its line's end
      {"'a\\'b' + 1", "rrrrrr...p"},                  // an escaped quote stays inside
      {"0x1F .5 3.14 x1 -2", "pppp.pp.pppp.....p"},  // whole numbers; x1 none; the minus plain
      {"#target illustrator\nx #y", "ooooooo............\n...."},
      {"  #target", "..ooooooo"},
      {"typeof yield get letter", "kkkkkk.kkkkk.kkk......."},
      {"a // b var\nvar", "..gggggggg\nkkk"},
      {"a /* b */ if", "..ggggggg.kk"},
      {"x = `a\nb` + do", "....rr\nrr...kk"},
      {"/* a\nvar b\n*/ new", "gggg\nggggg\ngg.kkk"},
      {"a / b", "....."},
  };
  for (const Case& c : cases) {
    // A new editor each time, because synchronise() with a version already seen would be ignored.
    EditorRig rig;
    rig.editor.synchronise(c.text, 1, false);
    EXPECT_EQ(rig.map(), c.colours) << c.text;
  }
}

TEST(JSCodeEditorColours, TypedMultiLineTokensRecolourTheRestAndBack) {
  EditorRig rig;
  rig.editor.synchronise("a var\nif 1", 1, false);
  ASSERT_EQ(rig.map(), "..kkk\nkk.p");
  // The text is now a backtick, "a var", and "if 1" on the next line: six and four letters, all
  // string, though the second line itself was not touched.
  rig.typeAt(0, "`");
  EXPECT_EQ(rig.map(), "rrrrrr\nrrrr") << "an opened template literal runs to the end";
  // Position 2 lies just behind the "a", so the literal shrinks to three characters and "var" and
  // "if" become keywords again.
  rig.typeAt(2, "`");
  EXPECT_EQ(rig.map(), "rrr.kkk\nkk.p") << "closing it restores what follows";

  // Needs a new version number, or the text left by the first half would stay.
  rig.editor.synchronise("a\nvar b\nif", 2, false);
  rig.typeAt(0, "/*");
  EXPECT_EQ(rig.map(), "ggg\nggggg\ngg");
  // Typed one key at a time: after the star alone the comment is still open, and only the slash
  // frees the two lines below.
  rig.typeAt(3, "*/");
  EXPECT_EQ(rig.map(), "ggggg\nkkk..\nkk");
}

TEST(JSCodeEditorComments, ToggleRewritesTheLines) {
  // The marker goes in at the smallest indent among the lines that are not blank: 4, 2 and 6
  // spaces give column 2, so "    a" becomes "  //   a". Markers come off only if each non-blank
  // line has one; otherwise even a commented line gets a second. Taking off removes one space
  // after the slashes at most.
  struct Case {
    const char* before;
    const char* after;  // nullptr: nothing changes
  } cases[] = {
      {"    a\n  b\n\n      c", "  //   a\n  // b\n\n  //     c"},
      {"  //   a\n  // b\n\n  //     c", "    a\n  b\n\n      c"},
      {"x\r\n", "// x\r\n"},
      {"// x\r\ny\r", "// // x\r\n// y\r"},
      {"//a\n//  b", "a\n b"},
      {"\t\tq\n\tr", "\t// \tq\n\t// r"},
      {"", nullptr},
      {"\n  \n", nullptr},
  };
  for (const Case& c : cases) {
    // An empty optional means there was no line to comment, which tells the caller to leave the
    // document and its undo history alone.
    const std::optional<QString> out = toggledLineComments(QString::fromUtf8(c.before));
    if (!c.after) {
      EXPECT_FALSE(out) << c.before;
    } else {
      ASSERT_TRUE(out) << c.before;
      EXPECT_EQ(out->toStdString(), c.after) << c.before;
    }
  }
}

TEST(JSCodeEditorComments, CtrlSlashIsOneUndoStepOverTheSelectedLines) {
  EditorRig rig;
  rig.editor.synchronise("top\n    a\n  b\n\n      c\nend", 1, false);
  QTextCursor c(rig.doc());
  // "top" and its line feed take 4 characters, so 6 falls between the blanks before "a".
  c.setPosition(6);  // inside "    a"
  // The selection ends right before the "c", covering its line only in part. Lines merely touched
  // are still rewritten whole, and "top" and "end" stay out.
  c.setPosition(int(rig.text().indexOf("c")), QTextCursor::KeepAnchor);
  rig.editor.textView()->setTextCursor(c);
  rig.editor.textView()->setFocus();
  QTest::keyClick(rig.editor.textView(), Qt::Key_Slash, Qt::ControlModifier);
  EXPECT_EQ(rig.text().toStdString(), "top\n  //   a\n  // b\n\n  //     c\nend");
  // Sizes are compared, not texts: selectedText() gives line breaks as U+2029, which is one
  // character just like the line feed.
  EXPECT_EQ(rig.editor.textView()->textCursor().selectedText().size(),
            QString("  //   a\n  // b\n\n  //     c").size())
      << "the rewritten lines are selected";
  rig.editor.textView()->undo();
  EXPECT_EQ(rig.text().toStdString(), "top\n    a\n  b\n\n      c\nend") << "one Undo";
}

TEST(JSCodeEditorSync, VersionDecidesAndOnlyLaterReplacementsUndo) {
  EditorRig rig;
  std::vector<std::string> changes;
  rig.editor.onChange = [&](const std::string& t) { changes.push_back(t); };
  // Asks for an undoable replacement and still gets none, so that Undo cannot lead back to an
  // empty editor.
  rig.editor.synchronise("first", 0, true);
  EXPECT_EQ(rig.text(), "first");
  EXPECT_FALSE(rig.doc()->isUndoAvailable()) << "the first synchronisation is never undoable";
  // Hosts may synchronise again with text that is out of date; as long as the version is the same,
  // what the user typed is not overwritten.
  rig.editor.synchronise("other", 0, true);
  EXPECT_EQ(rig.text(), "first") << "an unchanged version leaves the view alone";
  rig.typeAt(5, "!");
  EXPECT_EQ(changes.back(), "first!");
  rig.editor.synchronise("second", 1, true);
  EXPECT_EQ(rig.text(), "second");
  EXPECT_EQ(changes.back(), "second") << "the host hears of the replacement";
  // The replacement is a step of its own on top of the typing, so Undo returns to "first!" and not
  // to "first".
  rig.editor.textView()->undo();
  EXPECT_EQ(rig.text(), "first!") << "one Undo takes the replacement back";
  // With false as the last argument the replacement also drops the earlier undo steps.
  rig.editor.synchronise("third", 2, false);
  EXPECT_EQ(rig.text(), "third");
  EXPECT_FALSE(rig.doc()->isUndoAvailable());
}

TEST(JSCodeEditorSync, TextKeepsWhatWasTyped) {
  EditorRig rig;
  std::string last;
  // Read through the callback because toPlainText would hide the loss of a no-break space.
  rig.editor.onChange = [&](const std::string& t) { last = t; };
  rig.editor.synchronise("a\u00a0b\r\nc", 1, false);
  rig.typeAt(0, "x");
  EXPECT_EQ(last, "xa\u00a0b\r\nc") << "no-break spaces and carriage returns survive";
  // The cursor is in the first line, so that line alone is commented, with the marker at its start
  // and the carriage return still at its end.
  QTest::keyClick(rig.editor.textView(), Qt::Key_Slash, Qt::ControlModifier);
  EXPECT_EQ(last, "// xa\u00a0b\r\nc") << "a commented CR LF line keeps its content and terminator";
}

TEST(JSCodeEditorKeys, CtrlSAsksToSaveAndTypesNothing) {
  EditorRig rig;
  rig.editor.synchronise("x", 1, false);
  rig.editor.textView()->setFocus();
  // No `onSave` is set yet: the key must be taken all the same, and the empty callback must not be
  // called.
  QTest::keyClick(rig.editor.textView(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(rig.text(), "x") << "handled without a save action";
  int saves = 0;
  rig.editor.onSave = [&] { ++saves; };
  QTest::keyClick(rig.editor.textView(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(rig.text(), "x");
}

// The find bar as a user meets it: Ctrl+F in the text, typing, Return,
// Shift+Return and Ctrl+G round the text (case ignored), the place kept
// while the query is edited, Escape back to the text with the match selected.
TEST(JSCodeEditorFind, TheBarFindsRoundTheTextAndGivesTheKeyboardBack) {
  EditorRig rig;
  rig.editor.activateWindow();
  // Widgets have keyboard focus only in an active window, so the focus checks below would fail
  // without this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.editor, 30000));
  // Each of the first two lines is 11 characters with its line feed, so the matches of "let" start
  // at 0, 11 and 22.
  rig.editor.synchronise("let a = 1;\nLET b = a;\nlet c = b;\n", 1, false);
  VXMJSFindBar* bar = rig.editor.findBar();
  QLineEdit* field = bar->field();
  ASSERT_TRUE(bar->isHidden());
  QTextCursor at = rig.editor.textView()->textCursor();
  // Behind the first "let", so a search onward from the cursor must reach 11 and not 0.
  at.setPosition(4);
  rig.editor.textView()->setTextCursor(at);
  rig.editor.textView()->setFocus();
  QTest::keyClick(rig.editor.textView(), Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(bar->isVisible());
  EXPECT_TRUE(field->hasFocus());
  EXPECT_EQ(rig.text(), "let a = 1;\nLET b = a;\nlet c = b;\n") << "the key typed nothing";
  const auto selected = [&] { return rig.editor.textView()->textCursor().selectionStart(); };
  // Each letter searches from the same starting place. Were the search to move on with every
  // letter, the match would already have left 11 by the end of the word.
  QTest::keyClicks(field, "let");
  EXPECT_EQ(selected(), 11) << "on from the cursor, case ignored";
  EXPECT_EQ(bar->status(), "2 of 3");
  EXPECT_EQ(bar->findChild<QLabel*>("vxm.jseditor.find.status")->text(), "2 of 3");
  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int at;
    const char* status;
  };
  // The positions run 22, 0, 22, 0, 22, 0: forward past the last match wraps to the first,
  // backward from the first wraps to the last. The keys go to the field, so they have to work
  // while it has the focus.
  for (const Step& step : {Step{Qt::Key_Return, Qt::NoModifier, 22, "3 of 3"}, Step{Qt::Key_Return, Qt::NoModifier, 0, "1 of 3"},
                           Step{Qt::Key_Return, Qt::ShiftModifier, 22, "3 of 3"},
                           Step{Qt::Key_G, Qt::ControlModifier, 0, "1 of 3"},
                           Step{Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier, 22, "3 of 3"},
                           Step{Qt::Key_F3, Qt::NoModifier, 0, "1 of 3"}}) {
    QTest::keyClick(field, step.key, step.mods);
    EXPECT_EQ(selected(), step.at) << step.status;
    EXPECT_EQ(bar->status(), step.status);
  }
  // The match stands at 0 before this. "let " still fits there, and the "c" moves it to 22, the
  // only place where "let c" occurs.
  QTest::keyClicks(field, " c");
  EXPECT_EQ(selected(), 22) << "a longer query searches on from the match";
  EXPECT_EQ(bar->status(), "1 of 1");
  QTest::keyClicks(field, "x");
  EXPECT_EQ(bar->status(), "Not found");
  EXPECT_EQ(selected(), 22) << "nothing found leaves the selection";
  // Restores "let c", so Escape leaves with a query that matches and its five characters selected
  // in the text.
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_TRUE(bar->isHidden());
  EXPECT_TRUE(rig.editor.textView()->hasFocus());
  EXPECT_EQ(rig.editor.textView()->textCursor().selectedText(), "let c");
  // With the bar hidden, Ctrl+G in the text finds the next of the same query.
  QTest::keyClick(rig.editor.textView(), Qt::Key_G, Qt::ControlModifier);
  EXPECT_TRUE(bar->isHidden());
  // From its only match the search goes round the whole text and lands on the same place.
  EXPECT_EQ(selected(), 22) << "the only one: round to itself";
}

// Ctrl+F takes a selection within one line as the query, never one of more
// lines; the count follows edits of the text; Done hides the bar.
TEST(JSCodeEditorFind, TheQueryComesFromASelectionOfOneLineAndTheCountFollowsEdits) {
  EditorRig rig;
  rig.editor.synchronise("alpha beta\nbeta alpha\n", 1, false);
  VXMJSFindBar* bar = rig.editor.findBar();
  QTextCursor word = rig.editor.textView()->textCursor();
  // Positions 6 to 10 are the "beta" of the first line.
  word.setPosition(6);
  word.setPosition(10, QTextCursor::KeepAnchor);
  rig.editor.textView()->setTextCursor(word);
  QTest::keyClick(rig.editor.textView(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(bar->field()->text(), "beta");
  EXPECT_EQ(bar->field()->selectedText(), "beta") << "ready to be typed over";
  // The selected word is itself the current match, so the bar shows a place among the matches and
  // not just their number.
  EXPECT_EQ(bar->status(), "1 of 2");
  QTest::mouseClick(bar->findChild<QPushButton*>("vxm.jseditor.find.done"), Qt::LeftButton);
  EXPECT_TRUE(bar->isHidden());
  QTextCursor lines = rig.editor.textView()->textCursor();
  lines.setPosition(0);
  // The first line takes 11 characters with its line feed, so 14 lies three letters into the
  // second.
  lines.setPosition(14, QTextCursor::KeepAnchor);
  rig.editor.textView()->setTextCursor(lines);
  QTest::keyClick(rig.editor.textView(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(bar->field()->text(), "beta") << "a selection over two lines is not a query";
  // The selection is no match of "beta", so there is a total but no current place to name.
  EXPECT_EQ(bar->status(), "2 matches");
  // Typing into the text, with no key pressed in the bar, must bring the count from 2 to 3.
  rig.typeAt(0, "beta ");
  EXPECT_EQ(bar->findChild<QLabel*>("vxm.jseditor.find.status")->text(), "3 matches");
}

}  // namespace
