/*
 * Scans JavaScript line by line for colouring, rewrites line comments, and ties a plain-text view,
 * a find bar and a host's model together. Keys caught by the text view leave through on_save and
 * on_find, which VXMJSCodeEditor wires to its own onSave and to the bar. The bar keeps no list of
 * matches: the view's selection is the shared state, moved by search and compared by status. Host
 * text enters through synchronise, gated by a version number, and leaves through onChange with its
 * line endings restored.
 */
#include "services/scripting/ui/js_code_editor.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <climits>
#include <cstring>
#include <map>
#include <vector>

namespace vxm::scripting {

namespace {

// Everything above 127 counts as part of a word, so an accented letter next to "for" makes a
// longer word and not a keyword.
bool jsIdentChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '$' || u == '_' || u > 127;
}

bool jsDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// Takes in the hex digits and the x, so "0xFF" and "1.5e3" are each one run. The caller has
// already seen a digit, or a point with a digit after it, before it asks this.
bool jsNumberChar(QChar c) {
  const char16_t u = c.unicode();
  return jsDigit(c) || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f') || u == 'X' || u == 'x' || u == '.';
}

// The end of a template literal whose body starts at `from` (just past its
// closing backquote), or -1 when the line ends inside it.
int jsTemplateEnd(const QString& text, int from) {
  const int n = int(text.size());
  for (int q = from; q < n; ++q) {
    // The character after a backslash is skipped, so an escaped backquote does not close the
    // literal. A backslash at the line's end steps past n and the answer is -1, still open.
    if (text[q] == u'\\') {
      ++q;
      continue;
    }
    if (text[q] == u'`') return q + 1;
  }
  return -1;
}

// The text of the document with "\n" between its lines, every character as typed.
QString jsDocumentText(const QTextDocument* document) {
  // The raw text keeps no-break spaces, which toPlainText would turn into ordinary blanks;
  // synchronise compares this text with the model's, so such a change would count as a difference.
  QString text = document->toRawText();
  text.replace(QChar::ParagraphSeparator, u'\n');
  return text;
}

// The keywords by length, looked up without making a string.
bool jsKeyword(QStringView word) {
  static const std::vector<std::vector<QString>> byLength = [] {
    const char* words[] = {"var",   "let",    "const",  "function", "return",    "if",     "else",   "for",
                           "while", "do",     "break",  "continue", "switch",    "case",   "default", "new",
                           "delete", "typeof", "instanceof", "in",  "of",        "this",   "null",   "undefined",
                           "true",  "false",  "try",    "catch",    "finally",   "throw",  "void",   "with",
                           "class", "extends", "super", "import",   "export",    "yield",  "async",  "await",
                           "static", "get",   "set"};
    // The index is the word's length, so the table needs one slot more than the longest word:
    // "instanceof" has 10 letters, hence 11. A longer keyword needs a larger table, or the
    // push_back below writes outside it.
    std::vector<std::vector<QString>> table(11);
    for (const char* w : words) table[std::strlen(w)].push_back(QString::fromLatin1(w));
    return table;
  }();
  // Lengths outside the table are turned away before indexing; most identifiers then meet a
  // handful of comparisons at most.
  if (word.size() < 2 || word.size() >= qsizetype(byLength.size())) return false;
  for (const QString& w : byLength[size_t(word.size())])
    if (word == w) return true;
  return false;
}

// The formats of the token kinds, made once.
const QTextCharFormat& jsFormat(QColor (*colour)()) {
  // Keyed by the address of the colour function, which is called once and its colour kept from
  // then on. A std::map does not move its entries when others are added, so the references
  // highlightBlock holds in its statics stay valid.
  static std::map<QColor (*)(), QTextCharFormat> made;
  auto it = made.find(colour);
  if (it == made.end()) {
    QTextCharFormat f;
    f.setForeground(colour());
    it = made.emplace(colour, f).first;
  }
  return it->second;
}

}  // namespace

QColor JSColours::string() { return QColor(0xFF, 0x3B, 0x30); }
QColor JSColours::comment() { return QColor(0x28, 0xA7, 0x45); }
QColor JSColours::directive() { return QColor(0xFF, 0x95, 0x00); }
QColor JSColours::number() { return QColor(0xAF, 0x52, 0xDE); }
QColor JSColours::keyword() { return QColor(0xFF, 0x2D, 0x55); }

// Compares the whole word with its case: "var" is a keyword, "Var" and "variable" are not.
bool isJSKeyword(const QString& word) { return jsKeyword(QStringView(word)); }

const QFont& jsEditorFont() {
  static const QFont font = [] {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSize(12);
    f.setWeight(QFont::Normal);
    return f;
  }();
  return font;
}

VXMJSHighlighter::VXMJSHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

// Walks the line once from left to right, each branch colouring one token and moving p past it.
// The order of the branches matters: quotes and comment openers are tested before words, so a
// keyword inside a string is never looked at.
void VXMJSHighlighter::highlightBlock(const QString& text) {
  static const QTextCharFormat& stringFormat = jsFormat(&JSColours::string);
  static const QTextCharFormat& commentFormat = jsFormat(&JSColours::comment);
  static const QTextCharFormat& directiveFormat = jsFormat(&JSColours::directive);
  static const QTextCharFormat& numberFormat = jsFormat(&JSColours::number);
  static const QTextCharFormat& keywordFormat = jsFormat(&JSColours::keyword);
  const int n = int(text.size());
  int p = 0;
  // The first line has no line before it and gets -1, which matches neither open state, so it
  // starts as plain code.
  const int before = previousBlockState();
  // The state is set to plain up front and overwritten just where a token stays open. Without this
  // reset a line whose comment has since been closed would keep its old state and colour the lines
  // below it.
  setCurrentBlockState(plain);
  // A token left open by the line before goes on here.
  if (before == inTemplate) {
    const int end = jsTemplateEnd(text, 0);
    if (end < 0) {
      setFormat(0, n, stringFormat);
      setCurrentBlockState(inTemplate);
      return;
    }
    setFormat(0, end, stringFormat);
    p = end;
  } else if (before == inBlockComment) {
    const int close = int(text.indexOf(QStringLiteral("*/")));
    if (close < 0) {
      setFormat(0, n, commentFormat);
      setCurrentBlockState(inBlockComment);
      return;
    }
    setFormat(0, close + 2, commentFormat);
    p = close + 2;
  }
  // True when the scan starts at the line's first character. After the tail of a template or
  // comment p is above 0, so a "#" further along such a line is not taken for a directive.
  bool blanksOnly = p == 0;
  while (p < n) {
    const QChar c = text[p];
    if (c == u'"' || c == u'\'') {
      int q = p + 1;
      while (q < n) {
        if (text[q] == u'\\') {
          // Skipping two characters can overshoot: in a line of three characters, a quote, a
          // letter and a backslash, q goes from 2 to 4. The std::min after the loop brings it back
          // to 3.
          q += 2;
          continue;
        }
        if (text[q++] == c) break;
      }
      // A quoted string without its closing quote ends with the line and leaves no state behind,
      // unlike a template literal.
      q = std::min(q, n);
      setFormat(p, q - p, stringFormat);
      p = q;
    } else if (c == u'`') {
      const int end = jsTemplateEnd(text, p + 1);
      if (end < 0) {
        setFormat(p, n - p, stringFormat);
        setCurrentBlockState(inTemplate);
        return;
      }
      setFormat(p, end - p, stringFormat);
      p = end;
    } else if (c == u'/' && p + 1 < n && text[p + 1] == u'/') {
      setFormat(p, n - p, commentFormat);
      return;
    } else if (c == u'/' && p + 1 < n && text[p + 1] == u'*') {
      const int close = int(text.indexOf(QStringLiteral("*/"), p + 2));
      if (close < 0) {
        setFormat(p, n - p, commentFormat);
        setCurrentBlockState(inBlockComment);
        return;
      }
      setFormat(p, close + 2 - p, commentFormat);
      p = close + 2;
    } else if (c == u'#' && blanksOnly && p + 1 < n && jsIdentChar(text[p + 1])) {
      int q = p + 1;
      while (q < n && jsIdentChar(text[q])) ++q;
      setFormat(p, q - p, directiveFormat);
      p = q;
    } else if (jsDigit(c) || (c == u'.' && p + 1 < n && jsDigit(text[p + 1]))) {
      // Reached before the word branch, so a run that starts with a digit is a number, while "a1"
      // starts with a letter and is consumed whole as a word.
      int q = p + 1;
      while (q < n && jsNumberChar(text[q])) ++q;
      setFormat(p, q - p, numberFormat);
      p = q;
    } else if (jsIdentChar(c)) {
      int q = p + 1;
      while (q < n && jsIdentChar(text[q])) ++q;
      // The run is taken to its end before the lookup, so "format" is not coloured for the "for"
      // it starts with. The view into text avoids a string for each word.
      if (jsKeyword(QStringView(text).mid(p, q - p))) setFormat(p, q - p, keywordFormat);
      p = q;
    } else {
      // Blanks and tabs leave blanksOnly alone, so an indented "#target" is still a directive; any
      // other character ends that chance for the rest of the line.
      if (c != u' ' && c != u'\t') blanksOnly = false;
      ++p;
      continue;
    }
    blanksOnly = false;
  }
}

// Works in three passes: split into indentation, content and terminator, decide the direction over
// all lines, then put them together again. With mixed lines the commented ones get a second "// ",
// so a further toggle brings back exactly what was there.
std::optional<QString> toggledLineComments(const QString& lines) {
  struct Line {
    QString indent, content, terminator;
  };
  std::vector<Line> parsed;
  const int n = int(lines.size());
  int start = 0;
  do {
    int end = start;
    while (end < n && lines[end] != u'\n' && lines[end] != u'\r') ++end;
    // Accepts LF, CR and CR LF and keeps whichever it found with its line. For "a\r\nb", end is 1
    // and next becomes 3, so the terminator is the two characters between.
    int next = end;
    if (next < n && lines[next] == u'\r') ++next;
    if (next < n && lines[next] == u'\n' && (next == end || lines[end] == u'\r')) ++next;
    Line line;
    line.terminator = lines.mid(end, next - end);
    const QString body = lines.mid(start, end - start);
    int i = 0;
    while (i < body.size() && (body[i] == u' ' || body[i] == u'\t')) ++i;
    line.indent = body.left(i);
    line.content = body.mid(i);
    parsed.push_back(std::move(line));
    // The loop body runs at least once, so an empty text gives one empty line and ends as none. A
    // closing terminator adds no extra line: after "a\n" start is 2, which equals n.
    start = next;
  } while (start < n);

  bool any = false, allCommented = true;
  qsizetype least = LLONG_MAX;
  for (const Line& l : parsed) {
    // Blank lines have no say in the direction or the smallest indentation; otherwise one empty
    // line would pull the comment marks to column 0.
    if (l.content.isEmpty()) continue;
    any = true;
    allCommented = allCommented && l.content.startsWith(QStringLiteral("//"));
    least = std::min(least, l.indent.size());
  }
  if (!any) return std::nullopt;
  QString out;
  for (Line& l : parsed) {
    if (!l.content.isEmpty()) {
      if (allCommented) {
        // Takes off a single blank after the slashes, matching the one that commenting puts in;
        // deeper blanks belong to the code and stay.
        l.content.remove(0, 2);
        if (l.content.startsWith(u' ')) l.content.remove(0, 1);
      } else {
        // The marks line up in one column and the remaining indentation follows them. With
        // indentations of 2 and 4, least is 2: "  a" becomes "  // a" and "    b" becomes "  //
        // b", which uncommenting turns back into four blanks and b.
        l.indent = l.indent.left(least) + QStringLiteral("// ") + l.indent.mid(least);
      }
    }
    out += l.indent + l.content + l.terminator;
  }
  if (out == lines) return std::nullopt;
  return out;
}

VXMJSTextView::VXMJSTextView(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setUndoRedoEnabled(true);
  // Tab types a tab character here and does not move the keyboard to the next widget.
  setTabChangesFocus(false);
  setFont(jsEditorFont());
  document()->setDefaultFont(jsEditorFont());
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setViewportMargins(4, 6, 4, 6);
  resize(480, 320);
}

namespace {

// The find command of a key: Ctrl+F, Ctrl+G, Ctrl+Shift+G, F3, Shift+F3.
std::optional<VXMJSTextView::Find> jsFindKey(const QKeyEvent& key) {
  // The keypad flag is dropped and the rest compared for equality, so Ctrl+Alt+G is not a find
  // key. The text view and the find bar both use this function and so agree on the keys.
  const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
  if (mods == Qt::ControlModifier && key.key() == Qt::Key_F) return VXMJSTextView::Find::show;
  if ((mods == Qt::ControlModifier && key.key() == Qt::Key_G) || (mods == Qt::NoModifier && key.key() == Qt::Key_F3))
    return VXMJSTextView::Find::next;
  if ((mods == (Qt::ControlModifier | Qt::ShiftModifier) && key.key() == Qt::Key_G) ||
      (mods == Qt::ShiftModifier && key.key() == Qt::Key_F3))
    return VXMJSTextView::Find::previous;
  return std::nullopt;
}

}  // namespace

// Qt offers a key as ShortcutOverride before it tries shortcuts. Accepting it makes the key arrive
// as an ordinary press in keyPressEvent, where the work is done; a menu shortcut on the same key
// does not fire.
bool VXMJSTextView::event(QEvent* event) {
  // Ctrl+S, Ctrl+/ and the find keys are this view's own while it has the keyboard.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() == Qt::ControlModifier && (key->key() == Qt::Key_S || key->key() == Qt::Key_Slash)) ||
        jsFindKey(*key)) {
      event->accept();
      return true;
    }
  }
  return QPlainTextEdit::event(event);
}

void VXMJSTextView::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() == Qt::ControlModifier) {
    if (event->key() == Qt::Key_S) {
      if (on_save) on_save();
      // Accepted even when on_save is empty, so the key neither reaches the base class nor travels
      // up to the parent widget.
      return event->accept();
    }
    if (event->key() == Qt::Key_Slash) {
      toggleComments();
      return event->accept();
    }
  }
  if (const std::optional<Find> find = jsFindKey(*event)) {
    if (on_find) on_find(*find);
    return event->accept();
  }
  QPlainTextEdit::keyPressEvent(event);
}

void VXMJSTextView::toggleComments() {
  const QTextCursor selection = textCursor();
  QTextDocument* doc = document();
  QTextBlock first = doc->findBlock(selection.selectionStart());
  QTextBlock last = doc->findBlock(selection.selectionEnd());
  // A selection that ends at a line's start does not take that line in.
  if (selection.hasSelection() && last != first && selection.selectionEnd() == last.position())
    last = last.previous();
  QString lines;
  for (QTextBlock b = first;; b = b.next()) {
    lines += b.text();
    if (b == last) break;
    lines += u'\n';
  }
  const std::optional<QString> toggled = toggledLineComments(lines);
  if (!toggled) return;
  // A block's length counts its separator, so one is taken off and the end lies after the last
  // line's text. The separator itself stays, as lines has none at its end either.
  const int start = first.position(), end = last.position() + last.length() - 1;
  QTextCursor edit(doc);
  edit.setPosition(start);
  edit.setPosition(end, QTextCursor::KeepAnchor);
  // The edit block joins the removal of the old lines and the insertion of the new ones into a
  // single undo step.
  edit.beginEditBlock();
  edit.insertText(*toggled);
  edit.endEditBlock();
  QTextCursor rewritten(doc);
  rewritten.setPosition(start);
  // Each "\n" becomes one block separator and takes up one position, so the string's size is also
  // the length in the document. The rewritten lines end up selected, and pressing Ctrl+/ again
  // acts on the same ones.
  rewritten.setPosition(start + int(toggled->size()), QTextCursor::KeepAnchor);
  setTextCursor(rewritten);
}

// The bar works on a view it is handed and which must outlive it. It starts hidden; the buttons,
// the field's signal and the event filter all lead to search, findMatch or dismiss.
VXMJSFindBar::VXMJSFindBar(QPlainTextEdit* view, QWidget* parent)
    : QWidget(parent), view_(view), field_(new QLineEdit(this)), status_(new QLabel(this)),
      previous_(new QToolButton(this)), next_(new QToolButton(this)), done_(new QPushButton(QStringLiteral("Done"), this)) {
  setObjectName("vxm.jseditor.find");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 4, 6, 4);
  row->setSpacing(6);
  field_->setObjectName("vxm.jseditor.find.field");
  field_->setPlaceholderText(QStringLiteral("Find"));
  field_->setClearButtonEnabled(true);
  status_->setObjectName("vxm.jseditor.find.status");
  previous_->setObjectName("vxm.jseditor.find.previous");
  previous_->setArrowType(Qt::LeftArrow);
  previous_->setToolTip(QStringLiteral("Previous"));
  next_->setObjectName("vxm.jseditor.find.next");
  next_->setArrowType(Qt::RightArrow);
  next_->setToolTip(QStringLiteral("Next"));
  done_->setObjectName("vxm.jseditor.find.done");
  // Inside a dialog, Return could otherwise press Done as the default button.
  done_->setAutoDefault(false);
  // Clicking a button leaves the keyboard in the field, so typing can go on at once.
  for (QWidget* w : std::initializer_list<QWidget*>{previous_, next_, done_}) w->setFocusPolicy(Qt::NoFocus);
  row->addWidget(field_, 1);
  row->addWidget(status_);
  row->addWidget(previous_);
  row->addWidget(next_);
  row->addWidget(done_);
  field_->installEventFilter(this);
  // Typing searches on from where the last match starts, so the match grows with the query.
  connect(field_, &QLineEdit::textChanged, this, [this] {
    QTextCursor from = view_->textCursor();
    // Setting the position drops the selection. Qt searches from the end of a selection, so
    // without this, typing "fo" and then "foo" would skip past the place already found.
    from.setPosition(from.selectionStart());
    search(from, false);
  });
  connect(previous_, &QToolButton::clicked, this, [this] { findMatch(true); });
  connect(next_, &QToolButton::clicked, this, [this] { findMatch(false); });
  connect(done_, &QPushButton::clicked, this, &VXMJSFindBar::dismiss);
  connect(view_->document(), &QTextDocument::contentsChanged, this, [this] {
    // Counting goes through the whole text, so edits made while the bar is hidden skip it; open
    // brings the status up to date.
    if (!isHidden()) showStatus();
  });
  hide();
}

void VXMJSFindBar::open() {
  const QTextCursor selection = view_->textCursor();
  const QString selected = selection.selectedText();
  // A selection of more than one line holds paragraph separators.
  if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator)) {
    // Blocks textChanged, so that filling the field does not start a search and the view's
    // selection stays as the user made it.
    const QSignalBlocker quiet(field_);
    field_->setText(selected);
  }
  show();
  field_->setFocus(Qt::ShortcutFocusReason);
  // With the query selected, the next character typed replaces it.
  field_->selectAll();
  showStatus();
}

void VXMJSFindBar::dismiss() {
  hide();
  view_->setFocus(Qt::OtherFocusReason);
}

bool VXMJSFindBar::findMatch(bool backward) {
  if (field_->text().isEmpty()) {
    showStatus();
    return false;
  }
  return search(view_->textCursor(), backward);
}

bool VXMJSFindBar::search(const QTextCursor& from, bool backward) {
  const QString query = field_->text();
  QTextDocument* doc = view_->document();
  bool found = false;
  if (!query.isEmpty()) {
    const QTextDocument::FindFlags flags = backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    QTextCursor hit = doc->find(query, from, flags);
    // Nothing was found between the cursor and the text's end (or its start, going backward), so
    // one more search starts from the opposite end. If the sole match is already selected, this
    // finds it again and the answer is true.
    if (hit.isNull()) {
      QTextCursor wrap(doc);
      wrap.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
      hit = doc->find(query, wrap, flags);
    }
    if (!hit.isNull()) {
      view_->setTextCursor(hit);
      view_->ensureCursorVisible();
      found = true;
    }
  }
  // Selecting a match changes no content, so the contentsChanged handler does not run and the
  // status has to be renewed here, also after a miss.
  showStatus();
  return found;
}

// Steps from hit to hit through the whole text, each search starting after the previous hit, so
// hits do not overlap: "aa" in "aaaa" counts 2. With three hits and the second one selected the
// answer is "2 of 3"; with the caret elsewhere current stays 0 and it is "3 matches".
QString VXMJSFindBar::status() const {
  const QString query = field_->text();
  if (query.isEmpty()) return {};
  QTextDocument* doc = view_->document();
  const QTextCursor selection = view_->textCursor();
  int total = 0, current = 0;
  for (QTextCursor hit = doc->find(query, QTextCursor(doc)); !hit.isNull(); hit = doc->find(query, hit)) {
    ++total;
    if (hit.selectionStart() == selection.selectionStart() && hit.selectionEnd() == selection.selectionEnd())
      current = total;
  }
  if (total == 0) return QStringLiteral("Not found");
  if (current > 0) return QStringLiteral("%1 of %2").arg(current).arg(total);
  return total == 1 ? QStringLiteral("1 match") : QStringLiteral("%1 matches").arg(total);
}

void VXMJSFindBar::showStatus() { status_->setText(status()); }

// Handles the bar's keys before the line edit sees them; keys that are not the bar's go on to the
// field as usual.
bool VXMJSFindBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched != field_ || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
    return QWidget::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
  const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  const std::optional<VXMJSTextView::Find> find = jsFindKey(*key);
  const bool ours = key->key() == Qt::Key_Escape || (enter && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) ||
                    find.has_value();
  if (!ours) return QWidget::eventFilter(watched, event);
  event->accept();
  // The override just claims the key. The press follows as an event of its own, and acting on both
  // would move two matches for one Return.
  if (event->type() == QEvent::ShortcutOverride) return true;
  // Once Escape and Return are ruled out, ours can be true just because find holds a value, which
  // is what makes dereferencing it below valid.
  if (key->key() == Qt::Key_Escape) dismiss();
  else if (enter) findMatch(mods == Qt::ShiftModifier);
  else if (*find == VXMJSTextView::Find::show) field_->selectAll();
  else findMatch(*find == VXMJSTextView::Find::previous);
  return true;
}

// The find bar and the highlighter are built from view_, so view_ has to stay declared before
// them. version_ starts at the smallest value so that the first synchronise with any other version
// is taken over.
VXMJSCodeEditor::VXMJSCodeEditor(QWidget* parent)
    : QWidget(parent), view_(new VXMJSTextView(this)), find_(new VXMJSFindBar(view_, this)),
      highlighter_(new VXMJSHighlighter(view_->document())), version_(LLONG_MIN) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(find_);
  layout->addWidget(view_);
  view_->setObjectName("vxm.jseditor.text");
  view_->on_save = [this] {
    if (onSave) onSave();
  };
  // Next and previous without a query open the bar to ask for one.
  view_->on_find = [this](VXMJSTextView::Find find) {
    if (find == VXMJSTextView::Find::show || find_->field()->text().isEmpty()) return find_->open();
    find_->findMatch(find == VXMJSTextView::Find::previous);
  };
  // Fires for replacements made by synchronise as well as for typing, so a host can get its own
  // text back through onChange.
  QObject::connect(view_, &QPlainTextEdit::textChanged, this, [this] {
    if (onChange) onChange(text().toStdString());
  });
}

void VXMJSCodeEditor::synchronise(const std::string& text, long long version, bool undoable) {
  if (version == version_) return;
  // Stored before the view is touched: the replacement below can reach the host through onChange,
  // and a nested call with the same version then returns at once.
  version_ = version;
  QString wanted = QString::fromStdString(text);
  // The view keeps lines, not their terminators: a text whose every line ends
  // in CR LF gets them back in everything the editor hands on.
  const qsizetype feeds = wanted.count(u'\n');
  // "a\r\nb\r\n" has two line feeds and two pairs, so the flag is set; one bare line feed among
  // them, or no line feed at all, leaves it off. It is set before the replacement because text()
  // reads it during onChange.
  crlf_ = feeds > 0 && wanted.count(QStringLiteral("\r\n")) == feeds;
  if (crlf_) wanted.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // Equal text is left in place, which keeps the caret, the selection and the undo history.
  if (jsDocumentText(view_->document()) == wanted) return;
  if (undoable && !view_->document()->isEmpty()) {
    QTextCursor all(view_->document());
    all.beginEditBlock();
    all.select(QTextCursor::Document);
    // Inserting over a full selection is an ordinary edit that Ctrl+Z takes back, whereas
    // setPlainText in the other branch clears the undo history.
    all.insertText(wanted);
    all.endEditBlock();
  } else {
    view_->setPlainText(wanted);
  }
}

QString VXMJSCodeEditor::text() const {
  QString plain = jsDocumentText(view_->document());
  if (crlf_) plain.replace(u'\n', QStringLiteral("\r\n"));
  return plain;
}

}  // namespace vxm::scripting
