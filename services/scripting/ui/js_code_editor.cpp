#include "services/scripting/ui/js_code_editor.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <climits>
#include <cstring>
#include <map>
#include <vector>

namespace vxm::scripting {

namespace {

bool jsIdentChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '$' || u == '_' || u > 127;
}

bool jsDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

bool jsNumberChar(QChar c) {
  const char16_t u = c.unicode();
  return jsDigit(c) || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f') || u == 'X' || u == 'x' || u == '.';
}

// The end of a template literal whose body starts at `from` (just past its
// closing backquote), or -1 when the line ends inside it.
int jsTemplateEnd(const QString& text, int from) {
  const int n = int(text.size());
  for (int q = from; q < n; ++q) {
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
    std::vector<std::vector<QString>> table(11);
    for (const char* w : words) table[std::strlen(w)].push_back(QString::fromLatin1(w));
    return table;
  }();
  if (word.size() < 2 || word.size() >= qsizetype(byLength.size())) return false;
  for (const QString& w : byLength[size_t(word.size())])
    if (word == w) return true;
  return false;
}

// The formats of the token kinds, made once.
const QTextCharFormat& jsFormat(QColor (*colour)()) {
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

void VXMJSHighlighter::highlightBlock(const QString& text) {
  static const QTextCharFormat& stringFormat = jsFormat(&JSColours::string);
  static const QTextCharFormat& commentFormat = jsFormat(&JSColours::comment);
  static const QTextCharFormat& directiveFormat = jsFormat(&JSColours::directive);
  static const QTextCharFormat& numberFormat = jsFormat(&JSColours::number);
  static const QTextCharFormat& keywordFormat = jsFormat(&JSColours::keyword);
  const int n = int(text.size());
  int p = 0;
  const int before = previousBlockState();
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
  bool blanksOnly = p == 0;
  while (p < n) {
    const QChar c = text[p];
    if (c == u'"' || c == u'\'') {
      int q = p + 1;
      while (q < n) {
        if (text[q] == u'\\') {
          q += 2;
          continue;
        }
        if (text[q++] == c) break;
      }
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
      int q = p + 1;
      while (q < n && jsNumberChar(text[q])) ++q;
      setFormat(p, q - p, numberFormat);
      p = q;
    } else if (jsIdentChar(c)) {
      int q = p + 1;
      while (q < n && jsIdentChar(text[q])) ++q;
      if (jsKeyword(QStringView(text).mid(p, q - p))) setFormat(p, q - p, keywordFormat);
      p = q;
    } else {
      if (c != u' ' && c != u'\t') blanksOnly = false;
      ++p;
      continue;
    }
    blanksOnly = false;
  }
}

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
    start = next;
  } while (start < n);

  bool any = false, allCommented = true;
  qsizetype least = LLONG_MAX;
  for (const Line& l : parsed) {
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
        l.content.remove(0, 2);
        if (l.content.startsWith(u' ')) l.content.remove(0, 1);
      } else {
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
  setTabChangesFocus(false);
  setFont(jsEditorFont());
  document()->setDefaultFont(jsEditorFont());
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setViewportMargins(4, 6, 4, 6);
  resize(480, 320);
}

bool VXMJSTextView::event(QEvent* event) {
  // Ctrl+S and Ctrl+/ are this view's own while it has the keyboard.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() == Qt::ControlModifier && (key->key() == Qt::Key_S || key->key() == Qt::Key_Slash)) {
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
      return event->accept();
    }
    if (event->key() == Qt::Key_Slash) {
      toggleComments();
      return event->accept();
    }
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
  const int start = first.position(), end = last.position() + last.length() - 1;
  QTextCursor edit(doc);
  edit.setPosition(start);
  edit.setPosition(end, QTextCursor::KeepAnchor);
  edit.beginEditBlock();
  edit.insertText(*toggled);
  edit.endEditBlock();
  QTextCursor rewritten(doc);
  rewritten.setPosition(start);
  rewritten.setPosition(start + int(toggled->size()), QTextCursor::KeepAnchor);
  setTextCursor(rewritten);
}

VXMJSCodeEditor::VXMJSCodeEditor(QWidget* parent)
    : QWidget(parent), view_(new VXMJSTextView(this)), highlighter_(new VXMJSHighlighter(view_->document())),
      version_(LLONG_MIN) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  view_->setObjectName("vxm.jseditor.text");
  view_->on_save = [this] {
    if (onSave) onSave();
  };
  QObject::connect(view_, &QPlainTextEdit::textChanged, this, [this] {
    if (onChange) onChange(text().toStdString());
  });
}

void VXMJSCodeEditor::synchronise(const std::string& text, long long version, bool undoable) {
  if (version == version_) return;
  version_ = version;
  QString wanted = QString::fromStdString(text);
  // The view keeps lines, not their terminators: a text whose every line ends
  // in CR LF gets them back in everything the editor hands on.
  const qsizetype feeds = wanted.count(u'\n');
  crlf_ = feeds > 0 && wanted.count(QStringLiteral("\r\n")) == feeds;
  if (crlf_) wanted.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (jsDocumentText(view_->document()) == wanted) return;
  if (undoable && !view_->document()->isEmpty()) {
    QTextCursor all(view_->document());
    all.beginEditBlock();
    all.select(QTextCursor::Document);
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
