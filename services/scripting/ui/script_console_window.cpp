/*
 * Builds the script console windows and keeps one per script file. The manager maps each
 * normalised path to a controller, which owns a view model and a window holding the view. User
 * actions go from the view's widgets into the model; the model answers through onChanged, and
 * render() then copies its whole state back into the widgets. Closing and the check before
 * quitting share one question about unsaved edits, and its answer decides whether either goes
 * ahead. When a script gets another path, the controller's key and the manager's map entry have to
 * change together, since closing looks the console up by that key.
 */
#include "services/scripting/ui/script_console_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>

#include "app/controller/palette_manager.h"
#include "app/icons/icon_lookup.h"
#include "app/menus/responder.h"
#include "platform/qt/user_defaults.h"
#include "services/ai/ai_prefs.h"
#include "services/ai/ui/script_console_view.h"
#include "services/scripting/scripts_vm.h"
#include "services/scripting/ui/js_code_editor.h"

namespace vxm::scripting {

namespace {

using Role = VXMAIConsoleLine::Role;
// One size is shared by all consoles, so the console last resized or closed sets the size of the
// next one opened.
constexpr const char* kConsoleSizeKey = "vxm_script_console_size";

// Holds the single installed answerer for the process. It is empty until one is set, and an empty
// one means the alert is really shown.
ScriptConsoleAlertAnswer& consoleAlertAnswer() {
  static ScriptConsoleAlertAnswer answer;
  return answer;
}

QFont consoleMono(int points, QFont::Weight weight = QFont::Normal) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(points);
  font.setWeight(weight);
  return font;
}

// The line has no parent yet; the layout it is added to hands it to that layout's widget, which
// then owns it.
QFrame* consoleDivider() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setFixedHeight(1);
  return line;
}

// The label that elides its text in the middle to fit its width.
class ConsoleMiddleElided : public QLabel {
 public:
  // The full text is kept apart from the shown one, since each new width needs the elision done
  // afresh from the whole name. The tooltip carries the name that may be cut. updateGeometry() is
  // needed because the size hint depends on the full text.
  void setFullText(const QString& text) {
    full_ = text;
    setToolTip(text);
    updateGeometry();
    elide();
  }
  // A small fixed minimum lets the header shrink below the length of a long file name, which would
  // otherwise hold the window wide.
  QSize minimumSizeHint() const override { return QSize(40, QLabel::minimumSizeHint().height()); }
  // Measured on the full text, not on the shown one. With the elided text as its measure, a label
  // once narrowed would ask for the narrow width and have no reason to grow back.
  QSize sizeHint() const override { return QSize(fontMetrics().horizontalAdvance(full_) + 4, QLabel::sizeHint().height()); }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    elide();
  }

 private:
  void elide() { setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, width())); }
  QString full_;
};

// The last part of the path with its extension: "/scripts/tidy.js" gives "tidy.js".
QString consoleFileName(const VXMScript& script) { return QString::fromStdString(script.url.filename().string()); }

// A warning alert with its texts, answered through the installed answerer.
QAbstractButton* consoleWarn(QMessageBox& box, const QString& text, const QString& informative) {
  // The caller adds its buttons before this call, because the box is answered here. The result is
  // one of those buttons or null, so callers compare it with the pointers they kept. The box owns
  // the buttons, so the pointers are good only while it lives.
  box.setIcon(QMessageBox::Warning);
  box.setWindowTitle(QStringLiteral("Script Console"));
  box.setText(text);
  box.setInformativeText(informative);
  return answerScriptConsoleAlert(box);
}

}  // namespace

// Replaces the answerer for all later alerts; an empty function brings the real dialogs back.
void setScriptConsoleAlertAnswer(ScriptConsoleAlertAnswer answer) { consoleAlertAnswer() = std::move(answer); }

// With an answerer installed the box is never executed, so nothing blocks and the answerer picks
// the button itself. Otherwise exec() runs a nested event loop until the user answers, and other
// events are handled meanwhile.
QAbstractButton* answerScriptConsoleAlert(QMessageBox& box) {
  if (consoleAlertAnswer()) return consoleAlertAnswer()(box);
  box.exec();
  return box.clickedButton();
}

// Reads the form that storeSize() writes: "{620, 520}" gives 620 by 520. Gives nothing when no
// size is stored, when two numbers can't be read, or when a side is out of range, and the caller
// then falls back to its default. Fractions are cut off, so 640.7 becomes 640.
std::optional<QSize> storedConsoleSize(const platform::UserDefaults& defaults) {
  const std::optional<std::string> text = defaults.string(kConsoleSizeKey);
  if (!text) return std::nullopt;
  double w = 0, h = 0;
  if (std::sscanf(text->c_str(), " {%lf , %lf}", &w, &h) != 2) return std::nullopt;
  // Written as "not greater" so that a NaN is refused too, as it fails any comparison. The lower
  // bounds are exclusive: a width of 300 is refused and 301 passes. The upper bounds keep the
  // conversion to int within range.
  if (!(w > 300) || !(h > 260) || w > 100000 || h > 100000) return std::nullopt;
  return QSize(int(w), int(h));
}

// ---- The console view -------------------------------------------------------------------------------------------

VXMScriptConsoleContentView::VXMScriptConsoleContentView(VXMScriptConsoleVM& vm, QWidget* parent)
    : QWidget(parent), vm_(vm) {
  // The widgets are stacked from top to bottom: header, editor, output, then the AI part. Only the
  // editor has a stretch factor, so it takes the height that the fixed areas leave.
  setObjectName("vxm.scriptconsole.root");
  setMinimumSize(460, 360);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget;
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(10, 7, 10, 7);
  row->setSpacing(8);
  auto* braces = new QLabel;
  braces->setPixmap(icons::icon("curlybraces").pixmap(16, 16));
  row->addWidget(braces);
  auto* name = new ConsoleMiddleElided;
  fileName_ = name;
  fileName_->setObjectName("vxm.scriptconsole.file");
  fileName_->setFont(consoleMono(12, QFont::DemiBold));
  row->addWidget(fileName_, 1);
  edited_ = new QLabel(QStringLiteral("Edited"));
  edited_->setObjectName("vxm.scriptconsole.edited");
  QFont small = edited_->font();
  small.setPointSize(10);
  edited_->setFont(small);
  edited_->setForegroundRole(QPalette::PlaceholderText);
  row->addWidget(edited_);
  row->addSpacing(8);
  row->addStretch(0);
  QFont buttonFont;
  buttonFont.setPointSize(12);
  run_ = new QPushButton(icons::icon("play.fill"), QStringLiteral("Run"));
  run_->setObjectName("vxm.scriptconsole.run");
  run_->setToolTip(QStringLiteral("Run the script as it is in this editor (asks for its declared parameters first)"));
  save_ = new QPushButton(QStringLiteral("Save"));
  save_->setObjectName("vxm.scriptconsole.save");
  revert_ = new QPushButton(QStringLiteral("Revert"));
  revert_->setObjectName("vxm.scriptconsole.revert");
  revert_->setToolTip(QStringLiteral("Discard the edits and reload the file from disk"));
  // Without a focus policy the buttons don't take the keyboard focus, so the caret stays in the
  // editor when one is clicked.
  for (QPushButton* b : {run_, save_, revert_}) {
    b->setFont(buttonFont);
    b->setFocusPolicy(Qt::NoFocus);
    row->addWidget(b);
  }
  column->addWidget(header);
  column->addWidget(consoleDivider());

  editor_ = new VXMJSCodeEditor;
  editor_->setObjectName("vxm.scriptconsole.editor");
  column->addWidget(editor_, 1);

  // The divider and the output area share one box, so render() hides both with a single call when
  // there is no output.
  outputBox_ = new QWidget;
  auto* outputColumn = new QVBoxLayout(outputBox_);
  outputColumn->setContentsMargins(0, 0, 0, 0);
  outputColumn->setSpacing(0);
  outputColumn->addWidget(consoleDivider());
  auto* outputArea = new QScrollArea;
  outputArea->setFixedHeight(84);
  outputArea->setWidgetResizable(true);
  outputArea->setFrameShape(QFrame::NoFrame);
  outputArea->setBackgroundRole(QPalette::Base);
  output_ = new QLabel;
  output_->setObjectName("vxm.scriptconsole.output");
  // Plain text keeps script output that looks like markup from being parsed as rich text.
  output_->setTextFormat(Qt::PlainText);
  output_->setFont(consoleMono(11));
  output_->setWordWrap(true);
  output_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  output_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  output_->setContentsMargins(6, 6, 6, 6);
  outputArea->setWidget(output_);
  outputColumn->addWidget(outputArea);
  column->addWidget(outputBox_);
  column->addWidget(consoleDivider());

  auto* ai = new QWidget;
  ai->setBackgroundRole(QPalette::Window);
  ai->setAutoFillBackground(true);
  auto* aiColumn = new QVBoxLayout(ai);
  aiColumn->setContentsMargins(0, 0, 0, 0);
  aiColumn->setSpacing(0);
  transcript_ = new QScrollArea;
  transcript_->setObjectName("vxm.scriptconsole.transcript");
  transcript_->setFixedHeight(120);
  transcript_->setWidgetResizable(true);
  transcript_->setFrameShape(QFrame::NoFrame);
  transcript_->setBackgroundRole(QPalette::Base);
  auto* rowsBox = new QWidget;
  rows_ = new QVBoxLayout(rowsBox);
  rows_->setContentsMargins(8, 8, 8, 8);
  rows_->setSpacing(5);
  busyRow_ = new QWidget;
  busyRow_->setObjectName("vxm_script_console_busy");
  auto* busyLine = new QHBoxLayout(busyRow_);
  busyLine->setContentsMargins(0, 0, 0, 0);
  busyLine->setSpacing(8);
  auto* spinner = new QProgressBar;
  // An empty range makes Qt draw a moving busy indicator instead of a percentage.
  spinner->setRange(0, 0);
  spinner->setFixedSize(16, 8);
  spinner->setTextVisible(false);
  busyLine->addWidget(spinner);
  auto* writing = new QLabel(QString::fromUtf8("Writing\u2026"));
  writing->setFont(consoleMono(11, QFont::Medium));
  writing->setForegroundRole(QPalette::PlaceholderText);
  busyLine->addWidget(writing);
  busyLine->addStretch(1);
  // The busy row sits after the transcript lines and marks the place where renderTranscript()
  // inserts new ones. The stretch below it keeps a short transcript at the top.
  rows_->addWidget(busyRow_);
  rows_->addStretch(1);
  transcript_->setWidget(rowsBox);
  aiColumn->addWidget(transcript_);
  auto* promptRow = new QHBoxLayout;
  promptRow->setContentsMargins(10, 8, 10, 8);
  promptRow->setSpacing(6);
  prompt_ = new VXMAIScriptPromptField;
  prompt_->setObjectName("vxm.scriptconsole.prompt");
  prompt_->setFont(consoleMono(12));
  promptRow->addWidget(prompt_, 1);
  send_ = new QToolButton;
  send_->setObjectName("vxm.scriptconsole.send");
  send_->setIcon(icons::icon("paperplane.fill"));
  send_->setAutoRaise(true);
  promptRow->addWidget(send_);
  aiColumn->addLayout(promptRow);
  column->addWidget(ai);

  QObject::connect(run_, &QPushButton::clicked, this, [this] {
    // The shared pointer is held in a local so that the document lives at least until run()
    // returns, which gets only the raw pointer. That pointer is null when no document is active.
    std::shared_ptr<VXMDocManager> doc = VXMPaletteManager::shared().active_doc();
    vm_.run(doc.get());
  });
  QObject::connect(save_, &QPushButton::clicked, this, [this] { vm_.save(); });
  QObject::connect(revert_, &QPushButton::clicked, this, [this] { vm_.revert(); });
  editor_->onChange = [this](const std::string& text) { vm_.set_source(text); };
  editor_->onSave = [this] { vm_.save(); };
  QObject::connect(prompt_, &QPlainTextEdit::textChanged, this, [this] {
    // Skips the change that render() itself makes to the field; only the user's typing is to reach
    // the model.
    if (syncingPrompt_) return;
    vm_.prompt = prompt_->toPlainText().toStdString();
    // Typing must refresh the send button, which depends on the prompt. The model already holds
    // the same text by now, so render() leaves the field alone and the caret stays put.
    render();
  });
  QObject::connect(prompt_, &VXMAIScriptPromptField::submitted, this, [this] { vm_.send_prompt(); });
  QObject::connect(send_, &QToolButton::clicked, this, [this] { vm_.send_prompt(); });
  // Shows the model's first state, as onChanged is connected only after the view exists.
  render();
}

// Sets every widget from the model's present state, whatever has changed, so it may be called at
// any time and repeatedly.
void VXMScriptConsoleContentView::render() {
  const bool builtin = vm_.script.builtin;
  // The cast holds because the constructor stores a ConsoleMiddleElided in this field; another
  // label type there would break it.
  static_cast<ConsoleMiddleElided*>(fileName_)->setFullText(consoleFileName(vm_.script));
  edited_->setVisible(vm_.dirty);
  run_->setText(vm_.busy ? QString::fromUtf8("Running\u2026") : QStringLiteral("Run"));
  run_->setEnabled(!vm_.busy);
  save_->setText(builtin ? QStringLiteral("Save a Copy") : QStringLiteral("Save"));
  save_->setToolTip(builtin ? QStringLiteral("Demo scripts are read-only: Ctrl+S saves a copy into your Scripts folder")
                            : QStringLiteral("Write the editor content back to the script file (Ctrl+S)"));
  save_->setEnabled(vm_.dirty);
  revert_->setEnabled(vm_.dirty);
  editor_->synchronise(vm_.source, vm_.editor_version, vm_.editor_undoable);
  outputBox_->setVisible(!vm_.output.empty());
  output_->setText(QString::fromStdString(vm_.output));
  renderTranscript();
  const QString hint = QString::fromStdString(vm_.key_hint());
  const QString wanted = QString::fromStdString(vm_.prompt);
  // Written only when it differs, because setPlainText() resets the caret and the undo history.
  // The flag is needed as textChanged fires inside that call and would start a nested render.
  if (prompt_->toPlainText() != wanted) {
    syncingPrompt_ = true;
    prompt_->setPlainText(wanted);
    syncingPrompt_ = false;
  }
  prompt_->setPlaceholderText(vm_.needs_key ? hint : QString::fromUtf8("Ask the AI to change this script\u2026"));
  prompt_->setEnabled(!vm_.ai_busy && !vm_.needs_key);
  // A prompt of blanks or line breaks alone counts as empty, so "  " leaves the button disabled.
  send_->setEnabled(!vm_.ai_busy && !vm_.needs_key && !QString::fromStdString(vm_.prompt).trimmed().isEmpty());
  send_->setToolTip(vm_.needs_key ? hint : QStringLiteral("Send"));
}

void VXMScriptConsoleContentView::renderTranscript() {
  // A single line alone doesn't open the transcript; it appears with the second line or while a
  // request runs.
  transcript_->setVisible(vm_.lines.size() > 1 || vm_.ai_busy);
  busyRow_->setVisible(vm_.ai_busy);
  // Most of the model's changes don't touch the transcript, so the rows are left alone unless the
  // line count or the busy state differs from what was last shown.
  if (vm_.lines.size() == shownLines_ && vm_.ai_busy == shownBusy_) return;
  const bool more = vm_.lines.size() != shownLines_;
  // Rows are only ever appended: the console's transcript grows and is never cleared.
  for (size_t i = shownLines_; i < vm_.lines.size(); ++i) {
    const VXMAIConsoleLine& line = vm_.lines[i];
    QLabel* label = aiTranscriptRowLabel(line, palette());
    label->setObjectName("vxm.scriptconsole.line");
    label->setProperty("lineId", QString::fromStdString(line.id));
    // Inserted just before the busy row, which stays last. The index is looked up each time
    // because every insertion moves that row down by one.
    rows_->insertWidget(rows_->indexOf(busyRow_), label);
  }
  shownLines_ = vm_.lines.size();
  shownBusy_ = vm_.ai_busy;
  // Scrolls only when lines were added, so other renders don't pull a reader away from older
  // lines. It waits for the event loop because the scroll bar's maximum grows only once the new
  // rows are laid out. The guarded pointer covers a console gone by then.
  if (more)
    QTimer::singleShot(0, transcript_, [area = QPointer<QScrollArea>(transcript_)] {
      if (area) area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    });
}

// ---- The window -------------------------------------------------------------------------------------------------

VXMScriptConsoleWindow::VXMScriptConsoleWindow()
    : QWidget(nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowMaximizeButtonHint | Qt::WindowStaysOnTopHint) {
  // The controller owns the window through a unique_ptr, so Qt must not delete it on close as
  // well.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setObjectName("vxm.scriptconsole.window");
  // Ctrl+S anywhere in the window (the editor handles its own first, the same way).
  auto* save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
  save->setContext(Qt::WindowShortcut);
  QObject::connect(save, &QShortcut::activated, this, [this] {
    if (on_save) on_save();
  });
  // Hidden while the application is inactive, back when it is active again.
  QObject::connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    // The flag records that the hiding was done here, so a window hidden for another reason isn't
    // brought back on activation. hide() raises no close event, so the user isn't asked about
    // unsaved edits. The offscreen platform is left out and keeps its windows shown.
    if (state != Qt::ApplicationActive && isVisible() && QGuiApplication::platformName() != "offscreen") {
      hiddenWhileInactive_ = true;
      hide();
    } else if (state == Qt::ApplicationActive && hiddenWhileInactive_) {
      hiddenWhileInactive_ = false;
      show();
    }
  });
}

// A refusal from should_close leaves the window open. The will_close callback is moved into a
// local and cleared before the call, so it runs once at most, even if the window gets another
// close event, and its captures live until it returns.
void VXMScriptConsoleWindow::closeEvent(QCloseEvent* event) {
  if (should_close && !should_close()) return event->ignore();
  event->accept();
  if (std::function<void()> closing = std::move(will_close)) {
    will_close = nullptr;
    closing();
  }
}

void VXMScriptConsoleWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (did_resize) did_resize();
}

// ---- The controller ---------------------------------------------------------------------------------------------

VXMScriptConsoleController::VXMScriptConsoleController(const VXMScript& script, std::string text, int index,
                                                       VXMScriptsVM& library, platform::UserDefaults& defaults,
                                                       platform::KeyStore& keys)
    : defaults_(defaults) {
  // The model has to exist before the view, which keeps a reference to it and renders in its
  // constructor.
  vm = std::make_unique<VXMScriptConsoleVM>(script, std::move(text), library, defaults, keys);
  // Normalised the same way as the manager's map keys, since windowWillClose() reports this key
  // for the lookup.
  key = script.url.lexically_normal();
  window = std::make_unique<VXMScriptConsoleWindow>();
  view = new VXMScriptConsoleContentView(*vm, window.get());
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);
  window->setMinimumSize(460, 360);
  window->resize(storedConsoleSize(defaults_).value_or(QSize(620, 520)));
  refreshTitle();
  // The window owns the view, so the model holds only a guarded pointer and skips the render once
  // the view is gone.
  vm->onChanged = [v = QPointer<VXMScriptConsoleContentView>(view)] {
    if (v) v->render();
  };
  vm->confirmReplace = [](const std::string& file) {
    QMessageBox box(VXMResponderChain::dialogParent());
    QPushButton* replace = box.addButton(QStringLiteral("Replace"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(replace);
    // Any answer other than the Replace button, null included, counts as Cancel.
    return consoleWarn(box, QString::fromUtf8("A script named \u201c") + QString::fromStdString(file) +
                                QString::fromUtf8("\u201d already exists"),
                       QStringLiteral("Replace it with the version edited here?")) == replace;
  };
  window->on_save = [this] {
    if (vm->dirty) vm->save();
  };
  // Takes the place of the handler that the view set, so Ctrl+S in the editor follows the same
  // rule as in the rest of the window: without edits it does nothing.
  view->editor()->onSave = window->on_save;
  vm->on_state_change = [this] { refreshTitle(); };
  vm->on_rebind = [this](const std::filesystem::path& from, const std::filesystem::path& to) {
    // The key changes before the manager hears of it, so a later close reports the path under
    // which the manager files the console.
    key = to;
    if (on_rebound) on_rebound(from, to, this);
  };
  window->should_close = [this] { return windowShouldClose(); };
  window->will_close = [this] { windowWillClose(); };
  window->did_resize = [this] {
    // Sizes set while the window is hidden, such as the one given before it is first shown, are
    // not the user's choice and aren't stored.
    if (window->isVisible()) storeSize();
  };

  // Cascaded from the top middle of the main window's screen, 26 points a console, eight apart.
  QScreen* screen = nullptr;
  if (QWidget* main = QApplication::activeWindow()) screen = main->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  // Without a screen the window isn't placed here; all callbacks are already set by this point.
  if (!screen) return;
  const QRect v = screen->availableGeometry();
  // The offset starts again after eight consoles: index 9 gives 1 * 26 = 26. On an available area
  // of 1920 by 1040 at the origin, a 620 by 520 window then lands at x = 959 - 310 + 26 = 675 and
  // y = 40 + 26 = 66.
  const int w = window->width(), h = window->height(), d = (index % 8) * 26;
  int x = v.center().x() - w / 2 + d;
  x = std::min(x, v.right() - w - 8);
  int y = v.top() + 40 + d;
  // Moves the window up when it would reach the lower edge. With an area 700 high, index 7 gives y
  // = 222, and 222 + 520 passes 691, so y becomes 691 - 520 = 171.
  if (y + h >= v.bottom() - 8) y = v.bottom() - 8 - h;
  window->move(x, y);
}

// The callbacks capture this controller, so they are cut before its members go. Tearing down the
// window then asks no question, stores no size and reports no close.
VXMScriptConsoleController::~VXMScriptConsoleController() {
  if (window) {
    window->should_close = nullptr;
    window->will_close = nullptr;
    window->did_resize = nullptr;
  }
  if (vm) {
    vm->onChanged = nullptr;
    vm->on_state_change = nullptr;
    vm->on_rebind = nullptr;
  }
}

void VXMScriptConsoleController::refreshTitle() {
  // Qt shows its modified mark in place of "[*]" and drops the placeholder when nothing is
  // modified; setWindowModified() needs it in the title.
  window->setWindowTitle(QString::fromUtf8("AI Script Console \u2014 ") +
                         QString::fromStdString(vm->script.displayName()) + QStringLiteral("[*]"));
  window->setWindowModified(vm->dirty);
}

void VXMScriptConsoleController::storeSize() {
  const QSize s = window->size();
  defaults_.set_string(kConsoleSizeKey, "{" + std::to_string(s.width()) + ", " + std::to_string(s.height()) + "}");
}

// Answers whether the console may go, without closing it; the manager also asks this before
// quitting. "Don't Save" leaves the edits and the dirty mark as they are.
bool VXMScriptConsoleController::windowShouldClose() {
  if (!vm->dirty) return true;
  QMessageBox box(window.get());
  // One role for all three, so they stand in this order on every desktop.
  QPushButton* save = box.addButton(vm->script.builtin ? QStringLiteral("Save a Copy") : QStringLiteral("Save"),
                                    QMessageBox::ActionRole);
  QPushButton* discard = box.addButton(QStringLiteral("Don't Save"), QMessageBox::ActionRole);
  QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::ActionRole);
  box.setDefaultButton(save);
  // Escape has to be given its button by hand, because none of the three has the reject role.
  box.setEscapeButton(cancel);
  QAbstractButton* chosen =
      consoleWarn(box, QString::fromUtf8("Save the changes to \u201c") + consoleFileName(vm->script) +
                           QString::fromUtf8("\u201d?"),
                  QStringLiteral("Your edits will be lost if you don't save them."));
  // A save that fails or is called off returns false, so the console stays open with its edits.
  if (chosen == save) return vm->save();
  return chosen == discard;
}

// The size is stored first, since on_closed takes the console out of the manager and arranges its
// release.
void VXMScriptConsoleController::windowWillClose() {
  storeSize();
  if (on_closed) on_closed(key);
}

// ---- The manager ------------------------------------------------------------------------------------------------

VXMScriptConsoleManager::VXMScriptConsoleManager(VXMScriptsVM& library, platform::UserDefaults& defaults,
                                                 platform::KeyStore& keys)
    : library_(library), defaults_(defaults), keys_(keys) {}

VXMScriptConsoleManager::~VXMScriptConsoleManager() = default;

namespace {

VXMScriptConsoleManager*& sharedConsoleManager() {
  static VXMScriptConsoleManager* manager = nullptr;
  return manager;
}

}  // namespace

// Created at the first call, on the main thread like the rest of the console.
VXMScriptConsoleManager& VXMScriptConsoleManager::shared() {
  if (!sharedConsoleManager())
    sharedConsoleManager() =
        new VXMScriptConsoleManager(VXMScriptsVM::shared(), platform::UserDefaults::standard(), vxmAIKeyStoreOnUse());
  return *sharedConsoleManager();
}

bool VXMScriptConsoleManager::reviewBeforeQuitting() {
  // Looks at the pointer instead of calling shared(), so quitting doesn't create a manager just to
  // find that it has no consoles.
  return !sharedConsoleManager() || sharedConsoleManager()->reviewUnsavedConsoles();
}

// The path is normalised by its text alone: "/s/./a.js" and "/s/a.js" find the same console, but a
// symbolic link and its target don't. Null when none is open; the manager keeps ownership.
VXMScriptConsoleController* VXMScriptConsoleManager::console(const std::filesystem::path& url) const {
  const auto it = consoles_.find(url.lexically_normal());
  return it == consoles_.end() ? nullptr : it->second.get();
}

bool VXMScriptConsoleManager::reviewUnsavedConsoles() {
  // The keys are copied first because saving a copy can file a console under another path, which
  // changes the map in the middle of a walk.
  std::vector<std::filesystem::path> keys;
  for (const auto& [key, controller] : consoles_)
    if (controller && controller->vm && controller->vm->dirty) keys.push_back(key);
  for (const std::filesystem::path& key : keys) {
    VXMScriptConsoleController* c = console(key);
    // Looked up and tested again, since the questions before this one ran an event loop in which a
    // console may have been closed, moved or saved.
    if (!c || !c->vm->dirty) continue;
    c->window->show();
    c->window->raise();
    c->window->activateWindow();
    // The first refusal ends the review and stops the quit; consoles saved before it stay saved.
    if (!c->windowShouldClose()) return false;
  }
  return true;
}

void VXMScriptConsoleManager::open_console(const VXMScript& script) {
  const std::filesystem::path key = script.url.lexically_normal();
  // An open console is only brought forward. The file isn't read again, so unsaved edits stay.
  if (VXMScriptConsoleController* open = console(key)) {
    open->window->show();
    open->window->raise();
    open->window->activateWindow();
    return;
  }
  const std::optional<std::string> text = readScriptText(script.url);
  if (!text) {
    QMessageBox box(VXMResponderChain::dialogParent());
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    consoleWarn(box,
                QString::fromUtf8("Could not open \u201c") + QString::fromStdString(script.url.filename().string()) +
                    QString::fromUtf8("\u201d"),
                QStringLiteral("The script could not be read as UTF-8 text."));
    // Nothing was registered or counted, so a failed open doesn't use up a place in the cascade.
    return;
  }
  auto controller =
      std::make_unique<VXMScriptConsoleController>(script, *text, opened_, library_, defaults_, keys_);
  ++opened_;
  // Lets the callbacks return before they touch the manager once its life_ is gone.
  std::weak_ptr<int> alive = life_;
  controller->on_closed = [this, alive](const std::filesystem::path& closed) {
    if (alive.expired()) return;
    auto it = consoles_.find(closed);
    if (it == consoles_.end()) return;
    // Released once the window's close has finished.
    std::shared_ptr<VXMScriptConsoleController> gone(std::move(it->second));
    consoles_.erase(it);
    QTimer::singleShot(0, qApp, [gone] {});
  };
  controller->on_rebound = [this, alive](const std::filesystem::path& from, const std::filesystem::path& to,
                                         VXMScriptConsoleController* c) {
    if (alive.expired()) return;
    auto it = consoles_.find(from);
    // Only the console that reported the change is moved; an entry by now held by another console
    // is left alone.
    if (it == consoles_.end() || it->second.get() != c) return;
    // Only the owning pointer moves, not the controller, so callbacks that captured its address
    // stay valid.
    std::unique_ptr<VXMScriptConsoleController> held = std::move(it->second);
    consoles_.erase(it);
    consoles_[to] = std::move(held);
  };
  // Taken before the controller is moved into the map, after which the local pointer is null.
  VXMScriptConsoleWindow* window = controller->window.get();
  consoles_[key] = std::move(controller);
  window->show();
  window->raise();
  window->activateWindow();
}

// Follows a script file that got a new path. Does nothing when both paths normalise to the same
// one or no console is open for the old one.
void VXMScriptConsoleManager::rekey_console(const std::filesystem::path& old_url,
                                            const std::filesystem::path& new_url) {
  const std::filesystem::path from = old_url.lexically_normal(), to = new_url.lexically_normal();
  if (from == to) return;
  auto it = consoles_.find(from);
  if (it == consoles_.end()) return;
  std::unique_ptr<VXMScriptConsoleController> held = std::move(it->second);
  consoles_.erase(it);
  held->key = to;
  // While the model moves, the map has no entry for the old path and the local pointer alone owns
  // the console. It is filed under the new path afterwards.
  held->vm->move_to(new_url);
  consoles_[to] = std::move(held);
}

}  // namespace vxm::scripting
