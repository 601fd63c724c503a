/*
 * Shows the script console's state and passes the user's input back to it. The console object owns
 * the lines, the draft, the prompt and the busy flag; its onChanged hook calls render(), which
 * brings the transcript, draft bar and input row in line with them. Buttons and the Return key
 * call the console's methods and change no widgets themselves. Typing goes the other way, from the
 * field into vm_.prompt, and syncingPrompt_ keeps the two directions from feeding each other. The
 * transcript is extended rather than rebuilt where possible, which is what the shown... fields
 * keep track of.
 */
#include "services/ai/ui/script_console_view.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

#include "app/icons/icon_lookup.h"
#include "platform/qt/user_defaults.h"
#include "services/ai/ai_backend.h"
#include "services/ai/script_console.h"

namespace {

using Role = VXMAIConsoleLine::Role;

QFont scriptConsoleMono(int points, QFont::Weight weight = QFont::Normal) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(points);
  font.setWeight(weight);
  return font;
}

// The role's mark is added for display alone: a user line "draw a box" reads "> draw a box", while
// an info line stays as it is.
QString scriptConsoleRowText(const VXMAIConsoleLine& line) {
  const QString text = QString::fromStdString(line.text);
  switch (line.role) {
    case Role::user: return "> " + text;
    case Role::assistant: return QString::fromUtf8("\u25c6 ") + text;
    case Role::error: return QString::fromUtf8("\u2717 ") + text;
    case Role::info: break;
  }
  return text;
}

// User and info colours come from the palette and follow the theme; those for assistant and error
// are fixed.
QColor scriptConsoleRowColour(Role role, const QPalette& palette) {
  switch (role) {
    case Role::user: return palette.color(QPalette::WindowText);
    case Role::assistant: return QColor(0x28, 0xa7, 0x45);
    case Role::error: return QColor(0xe0, 0x3e, 0x36);
    case Role::info: break;
  }
  return palette.color(QPalette::PlaceholderText);
}

QLabel* scriptConsoleLabel(const QString& text, const QColor& colour) {
  auto* label = new QLabel(text);
  // By default QLabel guesses the format and would render text that looks like HTML. Plain text
  // keeps script source such as "<b>" visible as written.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  label->setFont(scriptConsoleMono(11));
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
  return label;
}

}  // namespace

// Gives the same look as the rows here but never boxes a long line; a caller that wants that must
// do it itself.
QLabel* aiTranscriptRowLabel(const VXMAIConsoleLine& line, const QPalette& palette) {
  return scriptConsoleLabel(scriptConsoleRowText(line), scriptConsoleRowColour(line.role, palette));
}

namespace {

// One transcript row: plain text, or a box of its own for a long line.
QWidget* scriptConsoleRow(const VXMAIConsoleLine& line, const QPalette& palette) {
  QLabel* label = scriptConsoleLabel(scriptConsoleRowText(line), scriptConsoleRowColour(line.role, palette));
  label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
  if (!aiScriptIsLongLine(line.text)) {
    // Both kinds of row share this object name; the "boxed" property tells them apart.
    label->setObjectName("vxm.aiscript.line");
    label->setProperty("boxed", false);
    return label;
  }
  auto* box = new QScrollArea;
  box->setObjectName("vxm.aiscript.line");
  box->setProperty("boxed", true);
  box->setWidgetResizable(true);
  box->setFrameShape(QFrame::NoFrame);
  // Beyond this height the box scrolls on its own, so one long script can't push the rest of the
  // transcript far away.
  box->setMaximumHeight(260);
  box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  label->setContentsMargins(6, 4, 6, 4);
  label->setAutoFillBackground(true);
  QPalette tinted = label->palette();
  QColor fill = palette.color(QPalette::WindowText);
  // A faint layer of the text colour darkens a light theme and lightens a dark one, so no second
  // colour is needed.
  fill.setAlphaF(0.06);
  tinted.setColor(QPalette::Window, fill);
  label->setPalette(tinted);
  box->setWidget(label);
  // The dots of the object name are escaped because a bare dot in a style sheet starts a class
  // selector and the rule would not match.
  box->setStyleSheet("QScrollArea#vxm\\.aiscript\\.line { border-radius: 4px; }");
  return box;
}

}  // namespace

VXMAIScriptPromptField::VXMAIScriptPromptField(QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName("vxm.aiscript.prompt");
  setFrameShape(QFrame::NoFrame);
  setFont(scriptConsoleMono(12));
  // Tab moves on to the buttons instead of entering a tab character.
  setTabChangesFocus(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QPalette p = palette();
  p.setColor(QPalette::Base, Qt::transparent);
  setPalette(p);
  // Makes the layout ask for sizeHint() again, which is how the field grows and shrinks while
  // typing.
  connect(this, &QPlainTextEdit::textChanged, this, [this] { updateGeometry(); });
}

// The height follows the number of lines, held between 1 and 6. With a line spacing of 15 and a
// margin of 4, three lines give 45 + 8 + 2 = 55, and nine lines stop at 90 + 8 + 2 = 100 and
// scroll.
QSize VXMAIScriptPromptField::sizeHint() const {
  const int lines = std::clamp(static_cast<int>(document()->lineCount()), 1, 6);
  const int height = fontMetrics().lineSpacing() * lines + 2 * static_cast<int>(document()->documentMargin()) + 2;
  return {QPlainTextEdit::sizeHint().width(), height};
}

// Using the hint's height as the minimum keeps the layout from squeezing the field below the lines
// it should show.
QSize VXMAIScriptPromptField::minimumSizeHint() const { return {60, sizeHint().height()}; }

void VXMAIScriptPromptField::keyPressEvent(QKeyEvent* event) {
  // Return and the keypad's Enter submit and are not passed on, so no line break gets into the
  // prompt. With Shift held they fall through to the editor, which inserts one.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !(event->modifiers() & Qt::ShiftModifier)) {
    Q_EMIT submitted();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

VXMAIScriptConsoleView::VXMAIScriptConsoleView(VXMAIScriptConsoleVM& vm, platform::UserDefaults& defaults,
                                               QWidget* parent)
    : QWidget(parent), vm_(vm), defaults_(defaults) {
  setObjectName("vxm.aiscript.view");
  setMinimumSize(440, 220);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Window);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  transcript_ = new QScrollArea;
  transcript_->setObjectName("vxm.aiscript.transcript");
  transcript_->setWidgetResizable(true);
  transcript_->setFrameShape(QFrame::NoFrame);
  transcript_->setBackgroundRole(QPalette::Base);
  rows_ = new QWidget;
  rows_->setAutoFillBackground(true);
  rows_->setBackgroundRole(QPalette::Base);
  rowsLayout_ = new QVBoxLayout(rows_);
  rowsLayout_->setContentsMargins(10, 10, 10, 10);
  rowsLayout_->setSpacing(6);
  // This stretch stays the last item of the layout and holds a short transcript at the top. Rows
  // are inserted at count() - 1, just before it.
  rowsLayout_->addStretch(1);
  transcript_->setWidget(rows_);
  column->addWidget(transcript_, 1);

  auto* divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  divider->setFixedHeight(1);
  column->addWidget(divider);

  draftBar_ = new QWidget;
  draftBar_->setObjectName("vxm.aiscript.draftBar");
  draftBar_->setAutoFillBackground(true);
  draftBar_->setBackgroundRole(QPalette::Window);
  auto* bar = new QHBoxLayout(draftBar_);
  bar->setContentsMargins(10, 6, 10, 6);
  bar->setSpacing(8);
  auto* braces = new QLabel;
  braces->setPixmap(vxm::icons::icon("curlybraces").pixmap(14, 14));
  bar->addWidget(braces);
  draftName_ = new QLabel;
  draftName_->setObjectName("vxm.aiscript.draftName");
  draftName_->setFont(scriptConsoleMono(11, QFont::DemiBold));
  // Ignoring the label's width lets a long script name be cut off instead of widening the window.
  draftName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  bar->addWidget(draftName_, 1);
  auto* save = new QPushButton("Save to Scripts");
  save->setObjectName("vxm.aiscript.save");
  save->setToolTip("Save the script in the Scripts palette (Imported), ready to Run");
  auto* copy = new QPushButton("Copy");
  copy->setObjectName("vxm.aiscript.copy");
  copy->setToolTip("Copy the script source to the clipboard");
  for (QPushButton* b : {save, copy}) {
    QFont f = b->font();
    f.setPointSize(11);
    b->setFont(f);
    bar->addWidget(b);
  }
  connect(save, &QPushButton::clicked, this, [this] { vm_.saveDraft(); });
  connect(copy, &QPushButton::clicked, this, [this] { vm_.copyDraft(); });
  column->addWidget(draftBar_);

  auto* input = new QWidget;
  auto* row = new QHBoxLayout(input);
  row->setContentsMargins(10, 8, 10, 8);
  row->setSpacing(6);
  prompt_ = new VXMAIScriptPromptField;
  row->addWidget(prompt_, 1);
  clear_ = new QToolButton;
  clear_->setObjectName("vxm.aiscript.clear");
  clear_->setAutoRaise(true);
  clear_->setIcon(vxm::icons::icon("trash"));
  clear_->setToolTip("Clear the session");
  send_ = new QToolButton;
  send_->setObjectName("vxm.aiscript.send");
  send_->setAutoRaise(true);
  send_->setIcon(vxm::icons::icon("paperplane.fill"));
  row->addWidget(clear_);
  row->addWidget(send_);
  column->addWidget(input);
  connect(clear_, &QToolButton::clicked, this, [this] { vm_.clear(); });
  connect(send_, &QToolButton::clicked, this, [this] { vm_.send(); });
  connect(prompt_, &VXMAIScriptPromptField::submitted, this, [this] { vm_.send(); });
  connect(prompt_, &QPlainTextEdit::textChanged, this, [this] {
    // Set while renderInput() writes the field; the text then comes from vm_.prompt and must not
    // be stored back.
    if (syncingPrompt_) return;
    vm_.prompt = prompt_->toPlainText().toStdString();
    // Assigning the prompt doesn't call onChanged, so the send button is updated from here.
    renderInput();
  });

  busyTimer_ = new QTimer(this);
  busyTimer_->setInterval(1000);
  connect(busyTimer_, &QTimer::timeout, this, [this] {
    // Only the seconds are rewritten at a tick; the label exists just while a busy row is shown.
    if (busyLabel_) busyLabel_->setText(busyText());
  });

  // The console can outlive this view, so its hook holds a guarded pointer that turns null when
  // the view is destroyed.
  QPointer<VXMAIScriptConsoleView> self(this);
  vm_.onChanged = [self] {
    if (self) self->render();
  };
  render();
}

// Drops the hook so that the console stops calling into a view that is gone.
VXMAIScriptConsoleView::~VXMAIScriptConsoleView() { vm_.onChanged = nullptr; }

// Whole seconds since the start, rounded down: 2.9 s reads "2s". The system clock can be set back
// during a run, hence the floor of 0, which is also shown when no start time is known.
QString VXMAIScriptConsoleView::busyText() const {
  long long seconds = 0;
  if (vm_.busy_started) {
    seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() - *vm_.busy_started).count();
    seconds = std::max(0LL, seconds);
  }
  return QString::fromUtf8("Writing the script\u2026 ") + QString::number(seconds) + "s";
}

void VXMAIScriptConsoleView::render() {
  renderTranscript();
  draftBar_->setVisible(vm_.draft.has_value());
  if (vm_.draft) draftName_->setText(QString::fromStdString(vm_.draft->name + ".jsx"));
  renderInput();
}

// Appends only what is new: with 5 lines shown and 7 in the console, rows 5 and 6 are added. An
// empty list, another first id or fewer lines than shown means a new session, and the rows start
// over. Rows already shown are not redrawn, so the console must add lines and not alter old ones.
void VXMAIScriptConsoleView::renderTranscript() {
  const bool restart = vm_.lines.empty() || vm_.lines.front().id != shownFirstId_ || vm_.lines.size() < shownLines_;
  if (restart) {
    while (rowsLayout_->count() > 1) {
      QLayoutItem* item = rowsLayout_->takeAt(0);
      if (item->widget() && item->widget() != busyRow_) delete item->widget();
      delete item;
    }
    shownLines_ = 0;
    busyRow_ = nullptr;
    busyLabel_ = nullptr;
  }
  // Taken after the reset above, so a refilled transcript also counts as grown.
  const bool grew = vm_.lines.size() != shownLines_;
  // The busy row goes before lines are added and is made anew afterwards, which keeps it below the
  // newest line.
  if (busyRow_) {
    rowsLayout_->removeWidget(busyRow_);
    delete busyRow_;
    busyRow_ = nullptr;
    busyLabel_ = nullptr;
  }
  for (size_t i = shownLines_; i < vm_.lines.size(); ++i)
    rowsLayout_->insertWidget(rowsLayout_->count() - 1, scriptConsoleRow(vm_.lines[i], palette()));
  shownLines_ = vm_.lines.size();
  shownFirstId_ = vm_.lines.empty() ? std::string() : vm_.lines.front().id;
  if (vm_.busy) {
    busyRow_ = new QWidget;
    busyRow_->setObjectName("vxm_ai_script_busy_row");
    auto* row = new QHBoxLayout(busyRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* spinner = new QProgressBar;
    // An empty range of 0 to 0 makes the bar run without showing a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(48, 8);
    row->addWidget(spinner, 0, Qt::AlignVCenter);
    busyLabel_ = scriptConsoleLabel(busyText(), palette().color(QPalette::PlaceholderText));
    busyLabel_->setFont(scriptConsoleMono(11, QFont::Medium));
    busyLabel_->setObjectName("vxm.aiscript.busyText");
    row->addWidget(busyLabel_, 1, Qt::AlignVCenter);
    rowsLayout_->insertWidget(rowsLayout_->count() - 1, busyRow_);
    if (!busyTimer_->isActive()) busyTimer_->start();
  } else {
    busyTimer_->stop();
  }
  // True only at the change from idle to busy. Scrolling at every render while busy would pull a
  // user who is reading further up back to the end.
  const bool busyRose = vm_.busy && !shownBusy_;
  shownBusy_ = vm_.busy;
  if ((grew && !vm_.lines.empty()) || busyRose) scrollToBottom();
}

void VXMAIScriptConsoleView::scrollToBottom() {
  rows_->adjustSize();
  // The scroll bar's range is updated as the new rows are laid out, so the jump waits for the
  // event loop. With this as the context, the call is dropped if the view is destroyed first.
  QTimer::singleShot(0, this, [this] {
    QScrollBar* bar = transcript_->verticalScrollBar();
    bar->setValue(bar->maximum());
  });
}

void VXMAIScriptConsoleView::renderInput() {
  // Read from the defaults at each render, so the hint follows a change of the settings.
  const QString hint = QString::fromStdString(aiKeyHint(defaults_));
  // While the user types, both sides are equal and the field is left alone, which keeps cursor and
  // undo history. It is written when the console itself changed the prompt.
  if (prompt_->toPlainText().toStdString() != vm_.prompt) {
    syncingPrompt_ = true;
    prompt_->setPlainText(QString::fromStdString(vm_.prompt));
    prompt_->moveCursor(QTextCursor::End);
    syncingPrompt_ = false;
  }
  prompt_->setPlaceholderText(vm_.needs_key ? hint : QString::fromUtf8("Describe the script to write\u2026"));
  prompt_->setReadOnly(vm_.busy || vm_.needs_key);
  prompt_->setEnabled(!vm_.busy && !vm_.needs_key);
  clear_->setEnabled(!vm_.busy);
  const std::string& text = vm_.prompt;
  // npos comes back for an empty prompt as well as for one of spaces and tabs, so both leave Send
  // disabled.
  const bool blank = text.find_first_not_of(" \t") == std::string::npos;
  send_->setEnabled(!vm_.busy && !vm_.needs_key && !blank);
  send_->setToolTip(vm_.needs_key ? hint : QString("Send"));
}
