// The JavaScript code editor of the script consoles: a plain-text view in the
// shared monospaced font with colouring that follows every edit, Ctrl+/ to
// toggle line comments, Ctrl+S to ask for a save and Ctrl+F for a find bar
// above the text, and a wrapper that keeps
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

class QLabel;
class QLineEdit;
class QTextCursor;
class QTextDocument;
class QToolButton;
class QPushButton;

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
// toggles the comments of the selected lines as one undoable edit; Ctrl+F,
// Ctrl+G and Ctrl+Shift+G (F3 and Shift+F3 too) go to on_find (show, next,
// previous), handled even without one.
class VXMJSTextView : public QPlainTextEdit {
  Q_OBJECT
 public:
  enum class Find { show, next, previous };
  explicit VXMJSTextView(QWidget* parent = nullptr);
  std::function<void()> on_save;
  std::function<void(Find)> on_find;
  void toggleComments();

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

// The find bar of a text view, hidden until asked for: a search field, the
// previous and next buttons, where the found text stands among all of them
// ("2 of 5", "Not found") and Done. The search ignores case and wraps round
// the text; typing searches on from the start of the view's selection, so a
// longer query keeps the same place. Return (and Ctrl+G) finds the next,
// Shift+Return (and Ctrl+Shift+G) the previous; Escape and Done hide the bar
// and give the keyboard back to the text, its selection on the last found.
class VXMJSFindBar : public QWidget {
  Q_OBJECT
 public:
  explicit VXMJSFindBar(QPlainTextEdit* view, QWidget* parent = nullptr);
  // Shows the bar with the keyboard in its field, the field's text selected;
  // a selection within one line of the view becomes the query.
  void open();
  void dismiss();
  // Selects the next (or previous) match from the view's selection; false
  // when the query is empty or nowhere in the text.
  bool findMatch(bool backward);
  QLineEdit* field() const { return field_; }
  // "2 of 5", "Not found", or empty for an empty query.
  QString status() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool search(const QTextCursor& from, bool backward);
  void showStatus();
  QPlainTextEdit* view_;
  QLineEdit* field_;
  QLabel* status_;
  QToolButton* previous_;
  QToolButton* next_;
  QPushButton* done_;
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
  VXMJSFindBar* findBar() const { return find_; }

 private:
  VXMJSTextView* view_;
  VXMJSFindBar* find_;
  VXMJSHighlighter* highlighter_;
  long long version_;
  bool crlf_ = false;
};

// The editor font: the system monospaced font at 12 points, made once.
const QFont& jsEditorFont();

}  // namespace vxm::scripting
