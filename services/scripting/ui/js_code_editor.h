// The JavaScript code editor of the script consoles: a plain-text view in the
// shared monospaced font with colouring that follows every edit, Ctrl+/ to
// toggle line comments and Ctrl+S to ask for a save, and a wrapper that keeps
// the view in step with a model through a replacement counter, so that the
// host's updates never disturb what the user types. Main thread only.
//
// Colouring is a QSyntaxHighlighter over the view's document: each line is
// scanned alone, and a template literal or block comment still open at a
// line's end is the line's state, so the next line starts inside it (Qt then
// recolours the following lines for as long as their states change).
#pragma once

#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <functional>
#include <optional>
#include <string>

class QTextDocument;

namespace vxm::scripting {

// The editor's token colours.
struct JSColours {
  static QColor string();     // strings and template literals
  static QColor comment();    // line and block comments
  static QColor directive();  // "#target" and its kind at a line's start
  static QColor number();
  static QColor keyword();
};

// The 43 words coloured as keywords.
bool isJSKeyword(const QString& word);

class VXMJSHighlighter : public QSyntaxHighlighter {
  Q_OBJECT
 public:
  // Block states: a line that ends inside a template literal or a block comment.
  enum State { plain = 0, inTemplate = 1, inBlockComment = 2 };
  explicit VXMJSHighlighter(QTextDocument* document);

 protected:
  void highlightBlock(const QString& text) override;
};

// The comment toggle of a run of whole lines (each with its terminator): the
// rewritten text, or none when nothing changes. Lines without content are
// left alone; when every other line starts with "//" after its indentation,
// "//" and one blank after it are taken off; otherwise "// " goes in at the
// smallest indentation of those lines.
std::optional<QString> toggledLineComments(const QString& lines);

// The text view: Ctrl+S calls onSave (handled even without one), Ctrl+/
// toggles the comments of the selected lines as one undoable edit.
class VXMJSTextView : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit VXMJSTextView(QWidget* parent = nullptr);
  std::function<void()> on_save;
  void toggleComments();

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

// The wrapper: synchronise() takes the model's text over only when its
// version moved; a replacement with undoable set (and a view that holds text)
// is one undoable edit, any other replacement leaves no undo step. Every
// edit made in the view reaches onChange with the whole text.
class VXMJSCodeEditor : public QWidget {
  Q_OBJECT
 public:
  explicit VXMJSCodeEditor(QWidget* parent = nullptr);

  std::function<void(const std::string&)> onChange;
  std::function<void()> onSave;

  void synchronise(const std::string& text, long long version, bool undoable);
  VXMJSTextView* textView() const { return view_; }
  // The whole text as the host sees it (CR LF lines when the text had them).
  QString text() const;
  VXMJSHighlighter* highlighter() const { return highlighter_; }

 private:
  VXMJSTextView* view_;
  VXMJSHighlighter* highlighter_;
  long long version_;
  bool crlf_ = false;
};

// The editor font: the system monospaced font at 12 points, made once.
const QFont& jsEditorFont();

}  // namespace vxm::scripting
