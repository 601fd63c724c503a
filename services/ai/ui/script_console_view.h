// The "AI Script Console" palette's view over VXMAIScriptConsoleVM: the
// transcript (one selectable row per line, long lines in a box of their own,
// the busy row while a request runs), the draft bar and the prompt row. It
// holds no state of its own and re-renders on every change of the model.
#pragma once

#include <QColor>
#include <QFrame>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <string>

class QLabel;
class QScrollArea;
class QTimer;
class QToolButton;
class QPushButton;
class QVBoxLayout;
class VXMAIScriptConsoleVM;

namespace platform {
class UserDefaults;
}

// The prompt field: Return sends, Shift+Return starts a new line; it grows
// with its text from one to six lines.
class VXMAIScriptPromptField : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit VXMAIScriptPromptField(QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  void submitted();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

class VXMAIScriptConsoleView : public QWidget {
  Q_OBJECT
 public:
  VXMAIScriptConsoleView(VXMAIScriptConsoleVM& vm, platform::UserDefaults& defaults, QWidget* parent = nullptr);
  ~VXMAIScriptConsoleView() override;

  // The busy row's text for now ("Writing the script… 3s").
  QString busyText() const;
  // Redraws from the model.
  void render();

 private:
  void renderTranscript();
  void renderInput();
  void scrollToBottom();

  VXMAIScriptConsoleVM& vm_;
  platform::UserDefaults& defaults_;
  QScrollArea* transcript_ = nullptr;
  QWidget* rows_ = nullptr;
  QVBoxLayout* rowsLayout_ = nullptr;
  QWidget* busyRow_ = nullptr;
  QLabel* busyLabel_ = nullptr;
  QTimer* busyTimer_ = nullptr;
  QWidget* draftBar_ = nullptr;
  QLabel* draftName_ = nullptr;
  VXMAIScriptPromptField* prompt_ = nullptr;
  QToolButton* clear_ = nullptr;
  QToolButton* send_ = nullptr;
  size_t shownLines_ = 0;
  std::string shownFirstId_;
  bool shownBusy_ = false;
  bool syncingPrompt_ = false;
};

// A transcript row as the consoles show it: the line's text behind its
// role's prefix ("> ", "◆ ", "✗ ", none), selectable, wrapped, in the role's
// colour; the script consoles' transcripts show lines the same way.
struct VXMAIConsoleLine;
QLabel* aiTranscriptRowLabel(const VXMAIConsoleLine& line, const QPalette& palette);

// The palette's root: the view over the shared console.
QWidget* vxmMakeAIScriptConsoleRoot();
