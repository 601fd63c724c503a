/*
 * Appends posted texts to one process-wide, read-only log, each under a dated rule, and brings the
 * window up. A text from another thread goes through the main queue, so the widgets are touched on
 * the main thread only. appendNow drops quick repeats, writes the block, restores the stored frame
 * once and then shows the panel; frameRestored_ ties that first append to the later saves on hide
 * and on quit.
 */
#include "app/shell/error_window.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>
#include <chrono>

#include "app/window/window_frame.h"
#include "app/window/widget_parts.h"
#include "platform/core/main_queue.h"

namespace {

// 24 em dashes.
QString errorWindowRule() { return QString(24, QChar(0x2014)); }

double errorWindowClock() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

// Made on the first call and never deleted. post calls this only in code that runs on the main
// thread, which the widget's constructor needs.
VXMErrorWindow& VXMErrorWindow::shared() {
  static auto* window = new VXMErrorWindow;
  return *window;
}

VXMErrorWindow::VXMErrorWindow()
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), now(errorWindowClock) {
  setObjectName("VXMErrorWindow");
  setWindowTitle("Errors");
  setAttribute(Qt::WA_ShowWithoutActivating);
  auto* layout = vxmFlushColumn(this);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(8, 6, 8, 6);
  buttons->setSpacing(8);
  auto* copy = new QPushButton("Copy", this);
  auto* clear = new QPushButton("Clear", this);
  copy->setObjectName("VXMErrorWindow.copy");
  clear->setObjectName("VXMErrorWindow.clear");
  connect(copy, &QPushButton::clicked, this, [this] { copy_all(); });
  connect(clear, &QPushButton::clicked, this, [this] { clear_all(); });
  buttons->addWidget(copy);
  buttons->addWidget(clear);
  buttons->addStretch();
  layout->addLayout(buttons);

  text_view = new QPlainTextEdit(this);
  text_view->setObjectName("VXMErrorWindow.text");
  text_view->setReadOnly(true);
  text_view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  text_view->setFrameShape(QFrame::NoFrame);
  text_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text_view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  text_view->document()->setDocumentMargin(4);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSizeF(11);
  text_view->setFont(mono);
  QPalette palette = text_view->palette();
  palette.setColor(QPalette::Text, QColor::fromRgbF(0.78f, 0.10f, 0.06f, 1.0f));
  text_view->setPalette(palette);
  layout->addWidget(text_view, 1);
  resize(640, 360);
  // The frame of a panel still up when the application quits.
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
    if (frameRestored_ && isVisible()) vxmSaveWindowFrame(this, kAutosaveName);
  });
}

void VXMErrorWindow::post(const std::string& text) {
  if (platform::MainQueue::is_main_thread()) {
    shared().appendNow(text);
  } else {
    // The text is captured by value, since the caller's string may be gone when the queue runs
    // this.
    platform::MainQueue::shared().post([text] { shared().appendNow(text); });
  }
}

void VXMErrorWindow::appendNow(const std::string& text) {
  const double t = now ? now() : errorWindowClock();
  // last_time moves only when a text is written, so repeats do not stretch the window: written at
  // 10.0, a repeat at 10.6 is dropped and one at 11.2 is written again. A different text in
  // between also ends the suppression.
  if (last_text && *last_text == text && t - last_time < kDedupeWindow) return;
  last_text = text;
  last_time = t;
  const QString stamp = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss");
  const QString block = errorWindowRule() + " " + stamp + " " + errorWindowRule() + "\n" +
                        QString::fromStdString(text) + "\n";
  // A cursor of its own puts the block at the end wherever the user has clicked or selected.
  QTextCursor cursor(text_view->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(block);
  text_view->moveCursor(QTextCursor::End);
  text_view->verticalScrollBar()->setValue(text_view->verticalScrollBar()->maximum());
  // The stored frame is read before the first show. Until then nothing is saved, so a panel that
  // never showed a text cannot overwrite the stored frame with its default 640 by 360.
  if (!frameRestored_) {
    frameRestored_ = true;
    vxmRestoreWindowFrame(this, kAutosaveName);
  }
  show();
  raise();
}

std::string VXMErrorWindow::text() const { return text_view->toPlainText().toStdString(); }

void VXMErrorWindow::copy_all() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(text_view->toPlainText());
}

void VXMErrorWindow::clear_all() {
  text_view->clear();
  // Without this, the same text posted within a second after Clear would be dropped and the panel
  // would stay empty.
  last_text.reset();
}

void VXMErrorWindow::hideEvent(QHideEvent* event) {
  if (frameRestored_) vxmSaveWindowFrame(this, kAutosaveName);
  QWidget::hideEvent(event);
}
